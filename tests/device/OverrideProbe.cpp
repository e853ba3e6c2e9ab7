// Prints where this process would look for what the VORMATIK_* overrides can redirect, one item a
// line, and whether the library file named by its argument is loaded after the Ulvex binding was
// made; a test runs copies of it with raised privileges.
#include "device/UlvexDevice.h"
#include "platform/dev/DevRoots.h"
#include "platform/sys/Registry.h"

#include <cstdio>
#include <dlfcn.h>

int main(int argc, char **argv)
{
    std::printf("sysfs=%s\n", vxdev::SysfsRoot().c_str());
    std::printf("dev=%s\n", vxdev::DevRoot().c_str());
    std::printf("proc=%s\n", vxdev::ProcRoot().c_str());
    std::printf("registry=%s\n", vxsys::RegistryDirectory().c_str());
    UlvexDevice device;
    const bool named = argc > 1 && dlopen(argv[1], RTLD_NOLOAD | RTLD_NOW) != nullptr;
    std::printf("library=%s\n", named ? "loaded" : "absent");
    return 0;
}
