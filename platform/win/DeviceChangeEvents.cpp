#include "platform/win/DeviceChangeNotifier.h"

#include "platform/dev/DevRoots.h"
#include "platform/dev/DeviceInterface.h"
#include "platform/dev/Sysfs.h"
#include "platform/sys/TextConvert.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <optional>

// What the device events mean, apart from where they come from: no Qt and no udev here (only sysfs
// for whose a block device is), so the mount table's reader can be fed to a fuzzer on its own.

namespace
{
// The line's device ("major:minor", its third field) when it is a block device: major 0 is the
// kernel's own (tmpfs, proc, overlay, FUSE), which comes and goes without any device doing so.
// Empty for any other line.
std::string_view BlockDeviceOfMount(std::string_view line)
{
    for (int field = 0; field < 2; ++field)
    {
        const std::size_t space = line.find(' ');
        if (space == std::string_view::npos)
            return {};
        line.remove_prefix(space + 1);
    }
    const std::size_t colon = line.find(':');
    if (colon == 0 || colon == std::string_view::npos)
        return {};
    bool nonZero = false;
    for (const char c : line.substr(0, colon))
    {
        if (c < '0' || c > '9')
            return {};
        nonZero = nonZero || c != '0';
    }
    if (!nonZero)
        return {};
    return line.substr(0, line.find(' '));
}

// The block-device mounts of a mount table (of the devices that count) by mount ID; a later line of
// the same ID wins.
std::map<std::string_view, std::string_view> MountsById(std::string_view table,
                                                        const vxwin::BlockDeviceFilter *counts)
{
    std::map<std::string_view, std::string_view> mounts;
    while (!table.empty())
    {
        const std::size_t end = table.find('\n');
        const std::string_view line = table.substr(0, end);
        table = end == std::string_view::npos ? std::string_view() : table.substr(end + 1);
        const std::string_view device = BlockDeviceOfMount(line);
        if (!device.empty() && (!counts || (*counts)(device)))
            mounts[line.substr(0, line.find(' '))] = line;
    }
    return mounts;
}

std::vector<UINT> CompareMounts(std::string_view before, std::string_view after,
                                const vxwin::BlockDeviceFilter *counts)
{
    const auto was = MountsById(before, counts);
    const auto now = MountsById(after, counts);
    bool removed = false, added = false, changed = false;
    for (const auto &[id, line] : was)
    {
        const auto it = now.find(id);
        if (it == now.end())
            removed = true;
        else if (it->second != line)
            changed = true;
    }
    for (const auto &entry : now)
        added = added || !was.count(entry.first);
    std::vector<UINT> types;
    if (removed)
        types.push_back(DBT_DEVICEREMOVECOMPLETE);
    if (added)
        types.push_back(DBT_DEVICEARRIVAL);
    if (changed)
        types.push_back(DBT_DEVNODES_CHANGED);
    return types;
}

// The value of 1 to maxDigits hexadecimal digits and nothing else; none for any other text.
std::optional<std::uint32_t> HexValue(std::string_view text, std::size_t maxDigits)
{
    if (text.empty() || text.size() > maxDigits)
        return std::nullopt;
    std::uint32_t value = 0;
    for (const char c : text)
    {
        const int digit = vxsys::HexDigit(c);
        if (digit < 0)
            return std::nullopt;
        value = value * 16 + static_cast<std::uint32_t>(digit);
    }
    return value;
}

// The field'th of the separator-delimited fields of text; none when there are fewer.
std::optional<std::string_view> Field(std::string_view text, char separator, int field)
{
    for (int i = 0; i < field; ++i)
    {
        const std::size_t at = text.find(separator);
        if (at == std::string_view::npos)
            return std::nullopt;
        text.remove_prefix(at + 1);
    }
    return text.substr(0, text.find(separator));
}

bool IsVendor(std::optional<std::string_view> text, std::size_t maxDigits, std::uint16_t vendorId)
{
    if (!text)
        return false;
    const auto value = HexValue(*text, maxDigits);
    return value && *value == vendorId;
}

// path is folder or lies below it.
bool IsAtOrBelow(std::string_view path, std::string_view folder)
{
    return !folder.empty() && path.substr(0, folder.size()) == folder &&
           (path.size() == folder.size() || path[folder.size()] == '/');
}

// Remembered devices are few (the monitors plugged in at once); a source that names thousands is
// not a monitor's, and forgetting them costs only a check that finds nothing.
constexpr std::size_t kMaxRememberedDevices = 32;
} // namespace

namespace vxwin
{
bool IsBlockDeviceOfUsbVendor(std::string_view device, std::uint16_t vendorId)
{
    const std::string text(device);
    unsigned major = 0, minor = 0;
    char tail = 0;
    if (std::sscanf(text.c_str(), "%u:%u%c", &major, &minor, &tail) != 2)
        return false;
    const vxdev::SysfsCallScope scope;
    const auto dir = vxdev::Canonical(vxdev::SysfsRoot() + "/dev/block/" + std::to_string(major) + ":" +
                                      std::to_string(minor));
    if (!dir)
        return false;
    const auto usb = vxdev::FindUsbDeviceAncestor(*dir);
    return usb && vxdev::ReadHexAttr(*usb, "idVendor") == vendorId;
}

UINT DeviceChangeOfUdevAction(std::string_view action)
{
    if (action.empty())
        return 0;
    if (action == "add")
        return DBT_DEVICEARRIVAL;
    if (action == "remove")
        return DBT_DEVICEREMOVECOMPLETE;
    return DBT_DEVNODES_CHANGED;
}

std::vector<UINT> MountTableChanges(std::string_view before, std::string_view after)
{
    return CompareMounts(before, after, nullptr);
}

std::vector<UINT> MountTableChanges(std::string_view before, std::string_view after,
                                    const BlockDeviceFilter &counts)
{
    return CompareMounts(before, after, counts ? &counts : nullptr);
}

std::vector<std::string_view> MountedBlockDevices(std::string_view table)
{
    std::vector<std::string_view> devices;
    while (!table.empty())
    {
        const std::size_t end = table.find('\n');
        const std::string_view line = table.substr(0, end);
        table = end == std::string_view::npos ? std::string_view() : table.substr(end + 1);
        const std::string_view device = BlockDeviceOfMount(line);
        if (!device.empty() && std::find(devices.begin(), devices.end(), device) == devices.end())
            devices.push_back(device);
    }
    return devices;
}

bool UsbVendorEventFilter::Remembered(std::string_view devpath) const
{
    return std::any_of(m_devices.begin(), m_devices.end(),
                       [&](const std::string &device) { return IsAtOrBelow(devpath, device); });
}

bool UsbVendorEventFilter::Accept(const UdevEventFacts &facts)
{
    const bool ownUsbDevice = !facts.usbDevicePath.empty() && IsVendor(facts.usbDeviceVendor, 4, m_vendorId);
    const bool ours = ownUsbDevice || IsVendor(facts.vendorProperty, 4, m_vendorId) ||
                      IsVendor(Field(facts.product, '/', 0), 4, m_vendorId) ||
                      IsVendor(Field(facts.hidId, ':', 1), 8, m_vendorId) ||
                      (!facts.devpath.empty() && Remembered(facts.devpath));
    if (facts.action == "remove")
    {
        // The device and everything below it are gone.
        std::erase_if(m_devices, [&](const std::string &device) {
            return !facts.devpath.empty() && IsAtOrBelow(device, facts.devpath);
        });
    }
    else if (ownUsbDevice && !Remembered(facts.usbDevicePath))
    {
        if (m_devices.size() >= kMaxRememberedDevices)
            m_devices.erase(m_devices.begin());
        m_devices.emplace_back(facts.usbDevicePath);
    }
    return ours;
}
} // namespace vxwin
