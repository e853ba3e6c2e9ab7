/*
 * Opens device nodes, either by interface path or by node name, and duplicates and closes
 * descriptors. It also maps a descriptor back to its enumeration record through procfs. A failed
 * open is reported with an area guessed from the node path.
 */
#include "platform/dev/DeviceOpen.h"

#include "platform/dev/DevRoots.h"
#include "platform/sys/DeviceReport.h"

#include <cerrno>
#include <fcntl.h>
#include <limits.h>
#include <unistd.h>

namespace vxdev
{
namespace
{
// Classifies by substring: "/hidraw" is checked before "/bus/usb/", and any other path counts as
// storage.
vxsys::DeviceArea AreaOfNode(const std::string &nodePath)
{
    if (nodePath.find("/hidraw") != std::string::npos)
        return vxsys::DeviceArea::Hid;
    if (nodePath.find("/bus/usb/") != std::string::npos)
        return vxsys::DeviceArea::Usb;
    return vxsys::DeviceArea::Storage;
}
} // namespace

int OpenInterface(InterfaceClass cls, const std::string &interfacePath, OpenAccess access)
{
    auto record = FindInterfaceByPath(cls, interfacePath);
    // A record without a device node cannot be opened, so it yields -1 just like an unknown path.
    if (!record || record->devNode.empty())
        return -1;
    return OpenDeviceNode(record->devNode, access);
}

int OpenDeviceNode(const std::string &nodePath, OpenAccess access)
{
    if (nodePath.empty())
        return -1;
    int flags = O_CLOEXEC | O_NOCTTY;
    switch (access)
    {
    case OpenAccess::None:
        // O_PATH gives a descriptor that names the node without granting reads or writes.
        flags |= O_PATH;
        break;
    case OpenAccess::ReadWrite:
        flags |= O_RDWR;
        break;
    case OpenAccess::ReadWriteNonBlocking:
        flags |= O_RDWR | O_NONBLOCK;
        break;
    }
    const int fd = ::open(nodePath.c_str(), flags);
    if (fd < 0)
    {
        // The udev rule not applied (or not installed) shows here first; anything else is a step.
        const int error = errno;
        // EACCES or EPERM counts as a permission problem; any other error counts as a failed step.
        const bool denied = error == EACCES || error == EPERM;
        vxsys::ReportDevice(AreaOfNode(nodePath),
                            denied ? vxsys::DeviceCause::AccessDenied : vxsys::DeviceCause::Step, error,
                            nodePath, "open");
        // errno is restored after reporting, so callers see the open's own error.
        errno = error;
    }
    return fd;
}

int DuplicateHandleAbove(int fd, int lowest)
{
    if (fd < 0)
        return -1;
    // Returns the lowest free descriptor at or above lowest, with close-on-exec set, or -1 on
    // failure.
    return ::fcntl(fd, F_DUPFD_CLOEXEC, lowest);
}

bool CloseHandle(int fd)
{
    // A negative descriptor counts as already closed, so closing -1 succeeds.
    if (fd < 0)
        return true;
    return ::close(fd) == 0;
}

std::optional<DeviceInterfaceRecord> InterfaceOfHandle(int fd)
{
    const std::optional<std::string> target = DescriptorTarget(fd);
    if (!target)
        return std::nullopt;
    // The match uses the link text procfs gives, so it only succeeds when a record's device node
    // is that same path string.
    return FindInterfaceByDeviceNode(*target);
}
} // namespace vxdev
