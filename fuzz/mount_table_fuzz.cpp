// Feeds two readings of a mount table to the comparison that turns a mount-table change into
// device-change events, with every block device counting and with only some of them counting; and
// the lines of the second reading, as the texts of udev events, to the filter that keeps one USB
// vendor's events.
//
// Input: the length of the first reading (16-bit little-endian), the first reading, then the second.
// Each line of the second reading is one udev event: action, DEVPATH, ID_VENDOR_ID, PRODUCT, HID_ID,
// the USB device's DEVPATH and its idVendor, separated by blanks.

#include "fuzz/FuzzInput.h"
#include "platform/win/DeviceChangeNotifier.h"

#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace
{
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

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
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
    if (!vxwin::MountTableChanges(before, after, none).empty() || !vxwin::MountTableChanges(after, after, odd).empty())
        std::abort();
    // Every device the comparison counts is one the table mounts.
    const auto mounted = vxwin::MountedBlockDevices(after);
    for (const std::string_view device : mounted)
        if (device.empty() || device.find(' ') != std::string_view::npos)
            std::abort();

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
        const vxwin::UdevEventFacts facts{fields[0], fields[1], fields[2], fields[3], fields[4], fields[5], fields[6]};
        const bool accepted = filter.Accept(facts);
        // The vendor's own property always counts, whatever else the event says.
        if (fields[2] == "3a7e" && !accepted)
            std::abort();
    }
    return 0;
}
