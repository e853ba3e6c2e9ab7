#include "device/clockhelper/ClockHelper.h"

#include "device/MonitorClockTime.h"
#include "device/ScsiClockCommand.h"
#include "device/SupportedDevices.h"
#include "platform/dev/ScsiPassThrough.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace vxclock
{
namespace
{
constexpr std::uint8_t kSenseLength = 18;
constexpr std::uint32_t kTimeoutSeconds = 120;

// Closes the node on every path.
struct Descriptor
{
    int fd = -1;
    ~Descriptor()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

std::string Canonical(const std::string &path)
{
    char resolved[PATH_MAX];
    return ::realpath(path.c_str(), resolved) ? std::string(resolved) : std::string();
}

// One line of a sysfs attribute, without its newline; empty when it cannot be read.
std::string ReadAttribute(const std::string &dir, const char *name)
{
    const int fd = ::open((dir + "/" + name).c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return {};
    char buffer[64];
    const ssize_t got = ::read(fd, buffer, sizeof buffer - 1);
    ::close(fd);
    if (got <= 0)
        return {};
    std::string text(buffer, static_cast<std::size_t>(got));
    while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
        text.pop_back();
    return text;
}

bool Exists(const std::string &dir, const char *name)
{
    struct stat info = {};
    return ::lstat((dir + "/" + name).c_str(), &info) == 0;
}

// Four hexadecimal digits, as the kernel writes idVendor and idProduct.
bool ParseId(const std::string &text, unsigned &value)
{
    if (text.size() != 4)
        return false;
    value = 0;
    for (const char c : text)
    {
        const int digit = (c >= '0' && c <= '9')   ? c - '0'
                          : (c >= 'a' && c <= 'f') ? c - 'a' + 10
                          : (c >= 'A' && c <= 'F') ? c - 'A' + 10
                                                   : -1;
        if (digit < 0)
            return false;
        value = value * 16 + static_cast<unsigned>(digit);
    }
    return true;
}

std::string Parent(const std::string &dir)
{
    const auto slash = dir.rfind('/');
    return slash == std::string::npos || slash == 0 ? std::string() : dir.substr(0, slash);
}

// The block device of these numbers is the whole SCSI disk on a USB mass-storage interface of a
// supported monitor: <usb device>/<interface>/host/target/<scsi device>/block/<disk>.
bool IsMonitorDisk(const std::string &sysfsRoot, dev_t device)
{
    const std::string root = Canonical(sysfsRoot);
    if (root.empty())
        return false;
    const std::string block =
        Canonical(root + "/dev/block/" + std::to_string(major(device)) + ":" + std::to_string(minor(device)));
    if (block.empty() || block.rfind(root + "/devices/", 0) != 0)
        return false;
    // The numbers the folder names must be the node's own, and a partition is not the disk.
    if (ReadAttribute(block, "dev") != std::to_string(major(device)) + ":" + std::to_string(minor(device)) ||
        Exists(block, "partition"))
        return false;
    const std::string blockFolder = Parent(block);
    if (blockFolder.size() < 6 || blockFolder.compare(blockFolder.size() - 6, 6, "/block") != 0)
        return false;
    const std::string scsiDevice = Parent(blockFolder);
    const std::string type = ReadAttribute(scsiDevice, "type");
    if (type != "0" && type != "7" && type != "14")
        return false;
    // Up to the first folder that is a USB interface: it must be mass storage, and its parent the
    // USB device whose IDs are checked.
    for (std::string dir = Parent(scsiDevice); dir.size() > root.size(); dir = Parent(dir))
    {
        if (!Exists(dir, "bInterfaceClass"))
            continue;
        if (ReadAttribute(dir, "bInterfaceClass") != "08")
            return false;
        const std::string usbDevice = Parent(dir);
        unsigned vendorId = 0;
        unsigned productId = 0;
        return ParseId(ReadAttribute(usbDevice, "idVendor"), vendorId) &&
               ParseId(ReadAttribute(usbDevice, "idProduct"), productId) &&
               IsSupportedMonitorId(vendorId, productId);
    }
    return false;
}
} // namespace

bool IsSupportedMonitorId(unsigned vendorId, unsigned productId)
{
    if (vendorId != VORMATIK_MONITOR_VENDOR_ID)
        return false;
    for (const SupportedDeviceEntry &entry : kSupportedDevices)
    {
        unsigned product = 0;
        if (ParseId(entry.szProductId, product) && product == productId)
            return true;
    }
    return false;
}

HelperStatus RunClockHelper(int argc, const char *const *argv, const HelperSystem &system)
{
    if (argc != 2 || argv == nullptr || argv[1] == nullptr)
        return HelperStatus::Usage;
    const std::string node = argv[1];
    // An absolute path with no link, no "." or ".." and no doubled slash anywhere in it: the node is
    // named as it is, so what is checked is what is opened.
    if (node.empty() || node[0] != '/' || Canonical(node) != node)
        return HelperStatus::Usage;

    // Opened with the caller's own rights (the capability does not reach file permissions), for
    // writing as well: the helper sends nothing to a node its caller may not write to.
    Descriptor disk;
    disk.fd = ::open(node.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY);
    if (disk.fd < 0)
        return HelperStatus::NotOpened;
    // What is checked is the node that was opened, whatever the path names by now.
    struct stat info = {};
    const bool stated = system.statNode ? system.statNode(disk.fd, info) : ::fstat(disk.fd, &info) == 0;
    if (!stated || !S_ISBLK(info.st_mode) || !IsMonitorDisk(system.sysfsRoot, info.st_rdev))
        return HelperStatus::NotMonitor;

    vxsys::LocalFields local{};
    if (!MonitorClockNow(local))
        return HelperStatus::NoLocalTime;
    const auto cdb = ScsiClockCdb(local);
    unsigned char answer[kScsiClockReadLength] = {};
    unsigned char sense[kSenseLength] = {};
    vxdev::ScsiCommand command;
    command.cdb = cdb.data();
    command.cdbLength = static_cast<std::uint8_t>(cdb.size());
    command.direction = vxdev::ScsiDirection::FromDevice;
    command.data = answer;
    command.dataLength = sizeof answer;
    command.sense = sense;
    command.senseLength = kSenseLength;
    command.timeoutSeconds = kTimeoutSeconds;
    vxdev::ScsiResult result;
    errno = 0;
    const bool delivered = vxdev::ScsiPassThrough(disk.fd, command, result);
    if (!delivered && (errno == EPERM || errno == EACCES))
        return HelperStatus::NoPrivilege;
    return delivered && result.scsiStatus == 0 ? HelperStatus::Sent : HelperStatus::NotSent;
}
} // namespace vxclock
