// Diagnostics (`platform/sys/DeviceReport.h`, `platform/win/DeviceLog.*`)
// - Why a device step failed travels up as a report: {area, cause, code, subject, detail}. The areas are the
//   layers (`Device` detection and the watcher, `Usb` usbfs nodes, `Mtp` the initiator, `Storage` disks,
//   volumes and SCSI, `Hid` hidraw, `Clock` the clock commands and the helper); the causes are `Step` (the
//   trace) and the ones the user must act on: `AccessDenied` (EACCES/EPERM opening a node), `Busy` (another
//   program holds the MTP interface after the retries), `NotMounted` (a supported monitor's disk with no
//   mounted volume), `CommandFailed` (a hidraw read or write with its errno, a clock command the device
//   refused with its status), `ClockRefused` (the clock command refused for lack of privilege and the helper
//   missing or refusing). The code is an errno, or a status when the detail says so.
// - Who reports: `vxdev::OpenDeviceNode` and `OpenHidrawNode` (every open of a node with rights; usbfs
//   control transfers go through the former), `ScsiPassThrough` (a failed SG_IO with its errno, a host or
//   driver status, a SCSI status: steps, judged by the caller), `Hidraw` transfers (a time-out is a step, an
//   error a failure), `GetDriveLetterByVidPid` in Ulvex (a step: the IDs' disk is there with nothing of it
//   mounted, `kNoMountedVolumeStep`), `UlvexDevice::DetectType` (not mounted: only once the volume mount
//   request did not mount it; the code a `VolumeMountFailure`, UDisks2 absent, refused with the D-Bus error's
//   name and message, no answer, or not asked when no request is installed or it found nothing to ask for; no
//   warning when the request mounted it), `MtpDeviceManager::EnumerateDevices` (busy or access denied, from
//   the transport's `TransferStatus::Busy`/`AccessDenied`), the device check (its start and end as steps),
//   `UlvexDevice::SetClockScsi` and the helper launch.
// - The lower layers link no Qt and Ulvex must not: every copy of `DeviceReport.cpp` (the program's, and the
//   one inside `libulvex.so`) hands a report to `vxsys_ReportDevice`, a C function every executable linking
//   `vx_platform_sys` exports (link option of that library), found with `dlsym(RTLD_DEFAULT, …)`; a host that
//   exports none keeps its own, with no writer, so the reports go nowhere. The library keeps no state for it:
//   it calls the host. The receiver remembers the last report of the calling thread (`LastDeviceReport`,
//   cleared by `ClearLastDeviceReport`), which is how the program learns why a call into the library failed
//   (the clock's EPERM), and passes each report to the writer with `warn` set for a user cause not written
//   while it persisted. `BeginDeviceCheck`/`EndDeviceCheck` (the watcher, around each check) end every
//   non-clock cause that a whole check did not meet again; `ResolveDeviceArea(Clock)` (a clock set) ends the
//   clock's. So a cause met at every plug event is written once, and again once it came back after a check
//   without it.

#pragma once

#include <optional>
#include <string>

// Why a device step failed, carried from the layers that talk to the device (which link no Qt,
// and one of which is the separately loaded Ulvex library) up to the program, which writes it to
// its log. The layers only report; what is written, at which level and how often is the
// program's writer's business.
//
// Every copy of this code (the program's and the Ulvex library's) hands its reports to the C
// function vxsys_ReportDevice that the executable exports, so that a report made inside the
// library reaches the writer the program installed. A host that exports none keeps its own.
namespace vxsys
{
// Which part of the device layer speaks; the program gives each its logging category.
enum class DeviceArea
{
    Device,  // the program's detection and watcher
    Usb,     // USB device nodes (usbfs)
    Mtp,     // the MTP initiator
    Storage, // disks, volumes, SCSI pass-through
    Hid,     // hidraw
    Clock,   // the clock commands and the clock helper
};

enum class DeviceCause
{
    Step,          // a step of the trace; nothing the user must act on
    AccessDenied,  // a device node could not be opened for lack of permission (code: errno)
    Busy,          // another program holds the device's interface
    NotMounted,    // the monitor's volume is there but not mounted (code: a VolumeMountFailure)
    CommandFailed, // a command failed (code: errno, or the device's status when detail says so)
    ClockRefused,  // the monitor's clock could not be set for lack of privilege
};

// The code of a NotMounted report: why the volume stayed unmounted.
enum class VolumeMountFailure
{
    NotAsked = 0,      // nothing was asked to mount it
    ServiceAbsent = 1, // no system bus, or no UDisks2 on it
    Refused = 2,       // UDisks2 answered with an error (the detail gives its name and message)
    NoAnswer = 3,      // UDisks2 did not answer in time
};

// The detail of the step Ulvex reports when a disk of the IDs asked for is there and nothing of it
// is mounted. Whether that is worth a warning is the program's business: it may still mount it.
inline constexpr const char *kNoMountedVolumeStep = "no mounted volume of ";

struct DeviceReport
{
    DeviceArea area = DeviceArea::Device;
    DeviceCause cause = DeviceCause::Step;
    int code = 0;        // errno, or a status the detail names
    std::string subject; // the node, interface or device concerned
    std::string detail;  // what was being done, in a few words
};

// A cause the user must act on (anything but a step). The writer gets it once while it persists.
bool IsUserCause(DeviceCause cause);

// Reports one event.
void ReportDevice(DeviceArea area, DeviceCause cause, int code, const std::string &subject,
                  const std::string &detail);

// Receives every report: warn is true for a user cause that was not already written while it
// persisted, false for a step and for a cause written before (the writer may drop those).
using DeviceReportWriter = void (*)(const DeviceReport &report, bool warn);
// Installs the writer (null: reports are dropped); returns the previous one.
DeviceReportWriter SetDeviceReportWriter(DeviceReportWriter writer);

// A device check begins or ends. A user cause of the detection not reported again during a whole
// check is over: reported later, it is written again. Clock causes are over only when the clock
// is set (ResolveDeviceArea).
void BeginDeviceCheck();
void EndDeviceCheck();
// The causes of an area are over (say, the clock was set).
void ResolveDeviceArea(DeviceArea area);

// The last report made on this thread since ClearLastDeviceReport, steps included: how a caller
// learns why the call it just made failed.
void ClearLastDeviceReport();
std::optional<DeviceReport> LastDeviceReport();
} // namespace vxsys

extern "C"
{
    // The host's receiver of reports (see above); area and cause are the enums' values.
    void vxsys_ReportDevice(int area, int cause, int code, const char *subject, const char *detail);
}
