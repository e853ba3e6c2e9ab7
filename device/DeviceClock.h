// - Clock: `SetClockMtp` (0x9D03 with a 36-byte record, only after 0x9D04 succeeded, see `ReadMtpInfo`),
//   `SetClockScsi` (CDB `E0 01`, built by the header-only `ScsiClockCommand.h`, which the clock helper
//   shares), and `SetDeviceClock` (`DeviceClock.h`), which under the device mutex sets the clock through the
//   link of the detected type (`MonitorLink::SetClock`, `device/MonitorLink.h`: MTP asks `ReadMtpInfo` before
//   `SetClockMtp`, a drive sends `SetClockScsi`, HID goes through `DeviceCommandSession::SetClock`; a monitor
//   of no type gets nothing). Every MTP device reference is released and every handle closed on every path; a
//   leap second goes out as second 59. The time fields all three commands send come from `MonitorClockNow`
//   (`MonitorClockTime.h`), below the session, the binding and `DeviceClock`, so the dependencies run one
//   way: `DeviceClock` uses the session and the binding, never the reverse. A test walks the includes of
//   `device/` and fails on any unit pair that needs each other.

#pragma once

class UlvexDevice;
class DeviceCommandSession;

// Sets the monitor's clock to the computer's local time over the transport of the device
// type the wrapper detected: the HID command for HID, the MTP pair (the clock only after the
// preparing operation succeeded) for MTP, the SCSI command for mass storage; nothing for no
// type. True when the clock was set. The device mutex is held throughout, so the MTP pair is
// not split by another device operation.
bool SetDeviceClock(UlvexDevice &device, DeviceCommandSession &session);
