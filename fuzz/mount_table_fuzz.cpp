// Feeds two readings of a mount table to the comparison that turns a mount-table change into
// device-change events, with every block device counting and with only some of them counting; and
// the lines of the second reading, as the texts of udev events, to the filter that keeps one USB
// vendor's events.
//
// Input: the length of the first reading (16-bit little-endian), the first reading, then the second.
// Each line of the second reading is one udev event: action, DEVPATH, ID_VENDOR_ID, PRODUCT, HID_ID,
// the USB device's DEVPATH and its idVendor, separated by blanks. The block devices the second reading
// mounts are looked up over a fixed fixture tree: the monitor's disk and partition (8:16, 8:17),
// another USB disk's (8:32, 8:33) and an internal disk (8:0).

#include "fuzz/FuzzInput.h"
#include "platform/win/DeviceChangeNotifier.h"
#include "tests/support/fake_sysfs/FakeSysfs.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace
{
constexpr std::uint16_t kVendor = 0x3A7E;

struct Tree
{
    Tree()
    {
        sysfs.AddRootHub(1);
        sysfs.AddInternalDisk();
        const std::string monitor =
            sysfs.AddUsbDevice("usb1", 1, vxtest::UsbDevice(kVendor, 0x5D01, "SER42"));
        const std::string disk = sysfs.AddUsbDisk(monitor, 0);
        ours = {sysfs.BlockDevNumbers(disk), sysfs.BlockDevNumbers(sysfs.AddPartition(disk, 1))};
        const std::string stick = sysfs.AddUsbDevice("usb1", 2, vxtest::UsbDevice(0x0781, 0x5567, "STICK"));
        sysfs.AddPartition(sysfs.AddUsbDisk(stick, 0), 1);
    }
    vxtest::FakeSysfs sysfs;
    std::vector<std::string> ours; // "major:minor" of the monitor's block devices
};

Tree &TheTree()
{
    static Tree tree;
    return tree;
}

bool Contains(const std::vector<UINT> &types, UINT type)
{
    for (const UINT t : types)
        if (t == type)
            return true;
    return false;
}

// Each type at most once, in the order removal, arrival, change of nodes.
void CheckShape(const std::vector<UINT> &types)
{
    const UINT order[] = {DBT_DEVICEREMOVECOMPLETE, DBT_DEVICEARRIVAL, DBT_DEVNODES_CHANGED};
    std::size_t at = 0;
    for (const UINT type : types)
    {
        while (at < 3 && order[at] != type)
            ++at;
        if (at == 3)
            std::abort();
        ++at;
    }
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    TheTree();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const Tree &tree = TheTree();
    vxfuzz::InputReader input(data, size);
    const std::string before = vxfuzz::AsString(input.Bytes(input.U16()));
    const std::string after = vxfuzz::AsString(input.Rest());

    const std::vector<UINT> forward = vxwin::MountTableChanges(before, after);
    const std::vector<UINT> backward = vxwin::MountTableChanges(after, before);
    CheckShape(forward);
    CheckShape(backward);
    // A mount that came one way went the other; a changed line changed both ways.
    if (Contains(forward, DBT_DEVICEARRIVAL) != Contains(backward, DBT_DEVICEREMOVECOMPLETE) ||
        Contains(forward, DBT_DEVICEREMOVECOMPLETE) != Contains(backward, DBT_DEVICEARRIVAL) ||
        Contains(forward, DBT_DEVNODES_CHANGED) != Contains(backward, DBT_DEVNODES_CHANGED))
        std::abort();
    if (!vxwin::MountTableChanges(before, before).empty() || !vxwin::MountTableChanges(after, after).empty())
        std::abort();

    // Only devices whose text ends in an odd digit count; nothing counting gives no event.
    const vxwin::BlockDeviceFilter odd = [](std::string_view device) {
        return !device.empty() && ((device.back() - '0') & 1) != 0;
    };
    const vxwin::BlockDeviceFilter none = [](std::string_view) { return false; };
    CheckShape(vxwin::MountTableChanges(before, after, odd));
    if (!vxwin::MountTableChanges(before, after, none).empty() ||
        !vxwin::MountTableChanges(after, after, odd).empty())
        std::abort();
    // Every device the comparison counts is one the table mounts.
    const auto mounted = vxwin::MountedBlockDevices(after);
    for (const std::string_view device : mounted)
    {
        if (device.empty() || device.find(' ') != std::string_view::npos)
            std::abort();
        // Only the monitor's own block devices are the vendor's, however the text spells a number.
        if (vxwin::IsBlockDeviceOfUsbVendor(device, kVendor))
        {
            unsigned major = 0, minor = 0;
            char tail = 0;
            if (std::sscanf(std::string(device).c_str(), "%u:%u%c", &major, &minor, &tail) != 2)
                std::abort();
            const std::string canonical = std::to_string(major) + ":" + std::to_string(minor);
            if (std::find(tree.ours.begin(), tree.ours.end(), canonical) == tree.ours.end())
                std::abort();
        }
    }

    vxwin::UsbVendorEventFilter filter(0x3A7E);
    std::string_view lines = after;
    while (!lines.empty())
    {
        const std::size_t end = lines.find('\n');
        std::string_view line = lines.substr(0, end);
        lines = end == std::string_view::npos ? std::string_view() : lines.substr(end + 1);
        std::string_view fields[7];
        for (std::string_view &field : fields)
        {
            const std::size_t blank = line.find(' ');
            field = line.substr(0, blank);
            line = blank == std::string_view::npos ? std::string_view() : line.substr(blank + 1);
        }
        const vxwin::UdevEventFacts facts{fields[0], fields[1], fields[2], fields[3],
                                          fields[4], fields[5], fields[6]};
        const bool accepted = filter.Accept(facts);
        // The vendor's own property always counts, whatever else the event says.
        if (fields[2] == "3a7e" && !accepted)
            std::abort();
    }
    return 0;
}
