#pragma once

#include "device/DeviceSettings.h"
#include "device/UlvexDevice.h"

#include <string>

class DeviceCommandSession;

// The connected monitor as the device check left it: what the import, the settings write and the
// clock need to reach it. The main dialog fills one from its fields in one place
// (CKVTDlg::ConnectedMonitorRecord); OpenMonitorLink (MonitorLink.h) turns it into the link of its type.
struct ConnectedMonitor
{
    DeviceType deviceType = DeviceType::None;
    char driveLetter = 0;        // mass storage
    UsbIdPair usbIds;            // MTP: the monitor's vendor and product ID
    bool extendedHeader = false; // the matched supported-device entry's flag: 220-byte header
    DeviceCommandSession *hidSession = nullptr;
    // The binding that detected the monitor: the clock commands of MTP and mass storage go through it.
    UlvexDevice *binding = nullptr;
    FirmwareVersion firmware; // of the HID monitor; the import refreshes it from the extended header
    // The identity of the user's monitor, as the device check gives identities (single-byte text). The
    // monitor a transfer actually opens (the MTP device's serial, the USB device of the disk behind the
    // drive letter, the HID monitor's own identity) must carry it; another monitor found there is
    // neither read nor written.
    std::string ownerIdentity;
};
