#pragma once

#include <QLoggingCategory>

#include <string>

namespace vxsys
{
struct DeviceReport;
}

// The program's log of the device layer, on Qt's logging categories: a cause the user must act on
// (no permission, busy, not mounted, a failed or refused command) is a warning, written once while
// it persists; the step-by-step trace is debug, off unless QT_LOGGING_RULES turns it on
// (QT_LOGGING_RULES="vormatik.*.debug=true").
Q_DECLARE_LOGGING_CATEGORY(lcVormatikDevice)  // vormatik.device: detection and the watcher
Q_DECLARE_LOGGING_CATEGORY(lcVormatikUsb)     // vormatik.usb: USB device nodes
Q_DECLARE_LOGGING_CATEGORY(lcVormatikMtp)     // vormatik.mtp: the MTP interface
Q_DECLARE_LOGGING_CATEGORY(lcVormatikStorage) // vormatik.storage: disks, volumes, SCSI
Q_DECLARE_LOGGING_CATEGORY(lcVormatikHid)     // vormatik.hid: hidraw
Q_DECLARE_LOGGING_CATEGORY(lcVormatikClock)   // vormatik.clock: the clock commands and helper

// The line written for a report (without the category).
std::string DeviceLogLine(const vxsys::DeviceReport &report);

// Connects the device layer's reports to the categories above; the program does it at start-up.
void InstallDeviceLog();
