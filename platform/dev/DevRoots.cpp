#include "platform/dev/DevRoots.h"

#include "platform/sys/Environment.h"

namespace vxdev
{
namespace
{
std::string RootFromEnv(const char *name, const char *fallback)
{
    const char *value = vxsys::EnvironmentOverride(name);
    std::string root = value ? value : fallback;
    while (root.size() > 1 && root.back() == '/')
        root.pop_back();
    return root;
}
} // namespace

std::string SysfsRoot()
{
    return RootFromEnv("VORMATIK_SYSFS_ROOT", "/sys");
}

std::string DevRoot()
{
    return RootFromEnv("VORMATIK_DEV_ROOT", "/dev");
}

std::string ProcRoot()
{
    return RootFromEnv("VORMATIK_PROC_ROOT", "/proc");
}
} // namespace vxdev
