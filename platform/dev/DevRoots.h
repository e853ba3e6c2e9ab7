#pragma once

#include <optional>
#include <string>

// Where the device layer looks for sysfs, device nodes and procfs. Each root is read
// from the environment on every call, so nothing is cached between calls and tests can
// point the layer at a fixture tree; a process started with raised privileges takes the defaults.
namespace vxdev
{
std::string SysfsRoot(); // VORMATIK_SYSFS_ROOT, default "/sys"
std::string DevRoot();   // VORMATIK_DEV_ROOT, default "/dev"
std::string ProcRoot();  // VORMATIK_PROC_ROOT, default "/proc"

// The path an open descriptor of this process stands for, as procfs shows it; none when procfs
// cannot tell.
std::optional<std::string> DescriptorTarget(int fd);
} // namespace vxdev
