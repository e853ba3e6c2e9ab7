/*
 * Finds the not-yet-mounted volumes of USB devices with a given vendor and product id, reading
 * only sysfs attributes and the drive-letter lookup. UnmountedVolumesOfDevices walks class/block,
 * keeps the non-virtual blocks whose USB ancestor has the ids, and sorts them into whole disks and
 * partitions. It then offers each partition of a disk that holds a medium, or the disk itself when
 * it has no partitions. UnmountedVolumes returns only the device nodes of that list.
 */
#include "platform/udisks/VolumeMount.h"

#include "platform/dev/DevRoots.h"
#include "platform/dev/DeviceInterface.h"
#include "platform/dev/Storage.h"
#include "platform/dev/Sysfs.h"

#include <cstdio>

// The volumes to mount, from sysfs and the mount table alone: no D-Bus here, so a fuzzer can feed it.

namespace vxudisks
{
namespace
{
// Succeeds only when exactly two numbers are matched: any character after the minor number is read
// by %c, so "8:1x" gives 3 and fails.
bool ParseDevNumbers(const std::string &text, unsigned &major, unsigned &minor)
{
    char tail = 0;
    return std::sscanf(text.c_str(), "%u:%u%c", &major, &minor, &tail) == 2;
}

// A missing or malformed dev attribute counts as not mounted.
bool IsMounted(const std::string &blockDir)
{
    unsigned major = 0, minor = 0;
    return ParseDevNumbers(vxdev::ReadAttr(blockDir, "dev").value_or(""), major, minor) &&
           vxdev::DriveLetterOfBlock(major, minor).has_value();
}

// A block without a readable size is assumed to hold a medium; only size 0, such as an empty card
// reader, counts as none.
bool HoldsMedium(const std::string &blockDir)
{
    return vxdev::ReadDecAttr(blockDir, "size").value_or(1) != 0;
}
} // namespace

std::vector<std::string> UnmountedVolumes(std::uint16_t vendorId, std::uint16_t productId)
{
    std::vector<std::string> nodes;
    for (const UnmountedVolume &volume : UnmountedVolumesOfDevices(vendorId, productId))
        nodes.push_back(volume.node);
    return nodes;
}

std::vector<UnmountedVolume> UnmountedVolumesOfDevices(std::uint16_t vendorId, std::uint16_t productId)
{
    const vxdev::SysfsCallScope scope;
    const std::string classBlock = vxdev::SysfsRoot() + "/class/block";
    const std::vector<std::string> names = vxdev::ListDir(classBlock);

    // The device's whole disks, then the volumes on them.
    struct Block
    {
        std::string name;
        std::string dir;
        std::string plug;
    };
    std::vector<Block> disks, partitions;
    for (const std::string &name : names)
    {
        const auto dir = vxdev::Canonical(classBlock + "/" + name);
        // Strips the 16-character "devices/virtual/" prefix test's targets: loop and RAM disks
        // have no USB ancestor to match.
        if (!dir || vxdev::RelativeToSysfs(*dir).compare(0, 16, "devices/virtual/") == 0)
            continue;
        const bool partition = vxdev::HasEntry(*dir, "partition");
        // A partition's directory lies below its disk, so the search for the USB device starts
        // from the disk.
        const auto usb = vxdev::FindUsbDeviceAncestor(partition ? vxdev::DirName(*dir) : *dir);
        if (!usb || vxdev::ReadHexAttr(*usb, "idVendor") != vendorId ||
            vxdev::ReadHexAttr(*usb, "idProduct") != productId)
            continue;
        // Bus and device numbers make a replug of the same port a different plug.
        const std::string plug = *usb + "@" + vxdev::ReadAttr(*usb, "busnum").value_or("") + "-" +
                                 vxdev::ReadAttr(*usb, "devnum").value_or("");
        (partition ? partitions : disks).push_back({name, *dir, plug});
    }

    const auto volume = [](const Block &block) {
        return UnmountedVolume{vxdev::DevRoot() + "/" + block.name, block.plug,
                               vxdev::ReadAttr(block.dir, "dev").value_or("")};
    };
    std::vector<UnmountedVolume> volumes;
    for (const Block &disk : disks)
    {
        // A disk without a medium offers neither itself nor its partitions.
        if (!HoldsMedium(disk.dir))
            continue;
        bool partitioned = false;
        for (const Block &part : partitions)
        {
            if (vxdev::DirName(part.dir) != disk.dir)
                continue;
            partitioned = true;
            if (HoldsMedium(part.dir) && !IsMounted(part.dir))
                volumes.push_back(volume(part));
        }
        // A partitioned disk is never offered whole, even when none of its partitions qualifies.
        if (!partitioned && !IsMounted(disk.dir))
            volumes.push_back(volume(disk));
    }
    return volumes;
}

} // namespace vxudisks
