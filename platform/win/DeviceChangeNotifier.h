// - Device changes (`platform/win/DeviceChangeNotifier.h`) stand in for WM_DEVICECHANGE broadcasts: a udev
//   monitor (source "udev"; subsystems usb, block, hidraw, scsi_generic) and `<proc root>/self/mountinfo`
//   (watched for POLLPRI/POLLERR, then read from its start) are watched by Qt socket notifiers on the UI
//   thread, and each event is sent to the window as WM_DEVICECHANGE with lParam 0: udev "add"
//   DBT_DEVICEARRIVAL, "remove" DBT_DEVICEREMOVECOMPLETE, any other action DBT_DEVNODES_CHANGED; a read of
//   the mount table gives one of each that fits among block-device mounts (a mount ID gone, new, or its line
//   changed); mounts of device major 0 (tmpfs, proc, overlay, FUSE) give none. Where neither exists nothing
//   is watched and nothing fails. Each event costs the user the 1.5 s pause of the device check, so the main
//   dialog starts the notifier with the monitors' vendor ID (`Start(hwnd, vendor)`) and only that vendor's
//   events come through: `UsbVendorEventFilter` lets an event count when its `ID_VENDOR_ID`, the vendor part
//   of `PRODUCT` (USB devices and interfaces) or of `HID_ID` (HID devices), or the `idVendor` of the USB
//   device it lies under in sysfs is the vendor's, or when it lies under a USB device of the vendor seen
//   before; a removal comes once sysfs no longer shows the device, so the filter remembers the vendor's USB
//   devices (by DEVPATH, each until its own removal, at most 32) and the removals of their hidraw, disk and
//   interface nodes still count. The mount table watch asks `IsBlockDeviceOfUsbVendor` (the block device's
//   sysfs folder, the USB device above it, its `idVendor`) once per mounted device and keeps the answer while
//   the device stays in the table, so a mount that goes after its device was pulled out still counts; a loop
//   device (a snap), another USB disk or an internal one gives no event. The main dialog starts it in
//   `OnInitDialog` and stops it at closing and in its destructor. Tests replace the sources
//   (`SetDeviceEventSourceFactory`, `tests/support/DeviceEventFeed.h`). What the events mean
//   (`DeviceChangeEvents.cpp`, the vendor filter among it) needs neither Qt nor udev; `fuzz/mount_table_fuzz`
//   feeds it mount tables and event texts.

#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/win/WinTypes.h"

// Stands in for the device-change broadcasts a window receives: device events of the system
// become WM_DEVICECHANGE messages sent to one window on the UI thread, with the event type in
// wParam (DBT_DEVICEARRIVAL, DBT_DEVICEREMOVECOMPLETE, DBT_DEVNODES_CHANGED) and lParam 0.
namespace vxwin
{
// One source of device events: a descriptor the UI thread watches, and what to read once it
// signals.
class DeviceEventSource
{
  public:
    virtual ~DeviceEventSource() = default;
    virtual int Descriptor() const = 0;
    // The descriptor signals with priority data (POLLPRI, POLLERR), as the mount table does,
    // rather than by being readable.
    virtual bool SignalsByPriority() const = 0;
    // Takes what the signal announced and appends the event types it means (none for an
    // event of no interest). false when the source is broken; it is watched no more.
    virtual bool Read(std::vector<UINT> &types) = 0;
};

// What one udev event tells of whose device it is about. Empty where the event does not carry it.
struct UdevEventFacts
{
    std::string_view action;
    std::string_view devpath;         // DEVPATH, "/devices/pci0000:00/.../1-2/1-2:1.0/..."
    std::string_view vendorProperty;  // ID_VENDOR_ID, udev's four hexadecimal digits
    std::string_view product;         // PRODUCT of a USB device or interface: "3a7e/5d01/100"
    std::string_view hidId;           // HID_ID of a HID device: "0003:00003A7E:00005D01"
    std::string_view usbDevicePath;   // DEVPATH of the USB device at or above it, while sysfs shows one
    std::string_view usbDeviceVendor; // that USB device's idVendor attribute
};

// Tells the events of one USB vendor's devices (the devices, their interfaces, HID, hidraw, disk and
// generic SCSI children) from every other device's. A removal comes when sysfs no longer shows the
// device: it counts by the properties it carries, or because the device it lies under was seen to be
// the vendor's before. Only those devices are remembered, each until its own removal.
class UsbVendorEventFilter
{
  public:
    explicit UsbVendorEventFilter(std::uint16_t vendorId) : m_vendorId(vendorId) {}
    bool Accept(const UdevEventFacts &facts);

  private:
    bool Remembered(std::string_view devpath) const;

    std::uint16_t m_vendorId;
    std::vector<std::string> m_devices; // DEVPATHs of the vendor's USB devices
};

// The kernel's device events as udev announces them, for the subsystems usb, block, hidraw and
// scsi_generic; null where there is no udev (containers, build machines). With a vendor, only the
// events UsbVendorEventFilter accepts for it are passed on.
std::unique_ptr<DeviceEventSource> OpenUdevMonitor(std::optional<std::uint16_t> usbVendorId = std::nullopt);
// The event type of a udev action: "add" an arrival, "remove" a completed removal, any other
// action a change of device nodes; 0 for no action.
UINT DeviceChangeOfUdevAction(std::string_view action);

// What changed between two texts of a mount table (the format of /proc/self/mountinfo) among the
// mounts of block devices (a device major other than 0; tmpfs, proc, overlay and FUSE mounts are
// no device events), told apart by their mount ID (a line's first field):
// DBT_DEVICEREMOVECOMPLETE when a mount went, then DBT_DEVICEARRIVAL when one came, then
// DBT_DEVNODES_CHANGED when a line changed; each at most once, none for the same table.
std::vector<UINT> MountTableChanges(std::string_view before, std::string_view after);

// Whether the mounts of a block device count, given its "major:minor" as the table writes it.
using BlockDeviceFilter = std::function<bool(std::string_view device)>;
// As above, among the mounts of the block devices the filter lets count.
std::vector<UINT> MountTableChanges(std::string_view before, std::string_view after,
                                    const BlockDeviceFilter &counts);
// The block devices ("major:minor") the table mounts, each once.
std::vector<std::string_view> MountedBlockDevices(std::string_view table);

// A mount table file watched for changes (MountTableChanges between its last two readings). Null
// when the file cannot be opened. With a filter, only the mounts of the devices it lets count are
// compared; it is asked once about a device while the device stays in the table (so a mount that
// goes after its device has gone still counts as it did).
std::unique_ptr<DeviceEventSource> OpenMountTableWatch(const std::string &path,
                                                       BlockDeviceFilter counts = {});

// Whether block device "major:minor" lies on a USB device of this vendor (read from sysfs).
bool IsBlockDeviceOfUsbVendor(std::string_view device, std::uint16_t vendorId);

// The sources Start(hwnd) watches: udev and <proc root>/self/mountinfo, those of them that
// open. Tests replace them (an empty function restores the default).
using DeviceEventSourceFactory = std::function<std::vector<std::unique_ptr<DeviceEventSource>>()>;
void SetDeviceEventSourceFactory(DeviceEventSourceFactory factory);

// Delivers the events of its sources to one window while it runs. Each event is sent (not
// posted) as it is read, as the broadcasts are; a window that is gone gets nothing. A
// handler may stop the notifier, or run a nested loop in which further events arrive.
class DeviceChangeNotifier
{
  public:
    DeviceChangeNotifier();
    ~DeviceChangeNotifier();
    DeviceChangeNotifier(const DeviceChangeNotifier &) = delete;
    DeviceChangeNotifier &operator=(const DeviceChangeNotifier &) = delete;

    // Starts watching the default sources for hwnd (stopping a previous run). Nothing to watch
    // is not an error: the notifier then just delivers nothing. Must run on the UI thread.
    void Start(HWND hwnd);
    // As above, with only the events of that USB vendor's devices and of their volumes' mounts
    // (every other device event would only cost a check of the monitor).
    void Start(HWND hwnd, std::uint16_t usbVendorId);
    void Start(HWND hwnd, std::vector<std::unique_ptr<DeviceEventSource>> sources);
    // Stops delivering at once, also between the events of one read.
    void Stop();
    // The sources being watched (those not found broken).
    int WatchedSources() const;

  private:
    struct Run;
    std::shared_ptr<Run> m_run;
};
} // namespace vxwin
