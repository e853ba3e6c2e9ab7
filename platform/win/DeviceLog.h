// - `platform/win/DeviceLog.*` (Qt, so beside the window layer; its header names no Qt type) is the writer,
//   installed first thing in `CKVTApp::InitInstance`: categories `vormatik.device`, `vormatik.usb`,
//   `vormatik.mtp`, `vormatik.storage`, `vormatik.hid`, `vormatik.clock`, each enabled from warnings up
//   (`Q_LOGGING_CATEGORY(…, QtWarningMsg)`), so the step trace (debug) is off unless `QT_LOGGING_RULES` (or a
//   rules file) turns it on. A user cause with `warn` is a warning (Qt's handler writes it to standard error,
//   which a desktop start sends to the journal); a repeated one is dropped at debug level; a step is debug.
//   `DeviceLogLine` words each cause with its remedy; the README's "When the monitor is not found" lists
//   them. No window or prompt shows any of it.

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
