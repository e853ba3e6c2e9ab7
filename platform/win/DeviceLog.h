#pragma once

#include <string>

namespace vxsys
{
struct DeviceReport;
}

// The program's log of the device layer, on Qt's logging categories: a cause the user must act on
// (no permission, busy, not mounted, a failed or refused command) is a warning, written once while
// it persists; the step-by-step trace is debug, off unless QT_LOGGING_RULES turns it on
// (QT_LOGGING_RULES="vormatik.*.debug=true"). The categories: vormatik.device (detection and the
// watcher), vormatik.usb (USB device nodes), vormatik.mtp (the MTP interface), vormatik.storage
// (disks, volumes, SCSI), vormatik.hid (hidraw), vormatik.clock (the clock commands and helper).

// The line written for a report (without the category).
std::string DeviceLogLine(const vxsys::DeviceReport &report);

// Connects the device layer's reports to the categories above; the program does it at start-up.
void InstallDeviceLog();
