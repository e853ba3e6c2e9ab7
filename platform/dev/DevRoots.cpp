/*
 * Resolves the sysfs, device-node and procfs roots from environment overrides with fixed defaults,
 * recomputed on every call, and maps an open descriptor to the path procfs reports for it.
 */
#include "platform/dev/DevRoots.h"

#include "platform/sys/Environment.h"

#include <climits>
#include <unistd.h>

namespace vxdev
{
namespace
{
std::string RootFromEnv(const char *name, const char *fallback)
{
    const char *value = vxsys::EnvironmentOverride(name);
    std::string root = value ? value : fallback;
    // Trailing slashes are stripped so callers can append "/..." directly, e.g. "/tmp/fix//"
    // becomes "/tmp/fix"; the size check keeps a lone "/".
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
std::optional<std::string> DescriptorTarget(int fd)
{
    if (fd < 0)
        return std::nullopt;
    const std::string link = ProcRoot() + "/self/fd/" + std::to_string(fd);
    char target[PATH_MAX];
    // readlink does not terminate the text, so the string is built from the returned length.
    const ssize_t length = ::readlink(link.c_str(), target, sizeof target - 1);
    if (length <= 0)
        return std::nullopt;
    return std::string(target, static_cast<std::size_t>(length));
}
} // namespace vxdev
