// Device links: one link per transport (`device/MonitorLink.h`)
// - `ConnectedMonitor.h`: the one record of the connected monitor (device type, drive letter, USB IDs, table
//   flag, HID session, binding, firmware, the owner's monitor identity). The main dialog fills it in one
//   place (`CKVTDlg::ConnectedMonitorRecord`, `app/KVTDlgDevice.cpp`); the import (`WorkoutImportContext`),
//   the settings write (`DeviceSettingsWriteContext`) and the clock (`SetDeviceClock`) each carry one.
// - `MonitorLink.h`: what the import, the settings write and the clock need of a monitor: `Fetch` the file
//   (whole, no file, too long, unavailable, another monitor, failed), `Store` an image (`OverTheFileRead`:
//   exactly the file fetched; `PutBack`: the original going back wherever the one read went; `NewFile`: where
//   none was), `ReadBack` from the device itself, `Languages`, `SetClock`, and `BlockLength` (HID keeps a
//   220-byte block instead of a file). A link works for one operation on the monitor carrying the owner's
//   identity and tidies up when destroyed (a drive's file hidden again, the MTP local copy removed).
// - One implementation per transport: `HidLink.cpp` (the record block over `DeviceCommandSession`),
//   `DriveLink.cpp` (the "X:\FR.DAT, else X:\workout\FR.DAT" lookup, the disk behind the letter checked by
//   `DriveMonitorIdentity`), and the MTP link at the end of `WmdmTransfer.cpp` (the local copy "FR.TMP" and
//   the `WmdmReplace` choice), beside the transfer it drives. `FetchOpenFile` is the read the two file-based
//   links share.
// - `MonitorLink.cpp`: `OpenMonitorLink` picks the link from the device type in a table (`kLinks`), the only
//   place that tells the transports apart. A monitor of no type is reached over HID (as the session opens the
//   monitor of the IDs afresh and asks its identity first) and gets no clock.
// - Why a step failed (the PTP operation and response code, the SCSI status, the HID errno) is reported by
//   `platform/` as it happens (`vxsys::DeviceReport`, `platform/sys/DeviceReport.h`); the links pass their
//   calls through unchanged, so the log says what it said before.
// - The walk for "the MTP write-back fails on one phone": `MtpLink::Store` (`device/WmdmTransfer.cpp`, with
//   `WmdmWriteFileAt` and `WriteFileToStorage` in the same file), `MtpDevice::Insert`
//   (`platform/mtp/MtpDeviceManager.cpp`), `PtpSession::SendObject` (`platform/mtp/PtpSession.cpp`).
// - The device check (`DeviceWatcher.cpp`) still tells the transports apart when it asks a found device's
//   identity: it runs before there is a monitor record, over the watcher's own three views
//   (`DeviceWatcherBinding`, `DeviceWatcherHid`, `DeviceWatcherMtp` in `DeviceWatcher.h`) that its tests
//   replace.
// - Adding a transport:
//   1. One new file `device/<Name>Link.cpp`: a class deriving from `MonitorLink` that implements its six
//      members for the new transport, and `Open<Name>Link(const ConnectedMonitor &, const std::u16string
//      &dataFolder)` returning it as a `std::unique_ptr<MonitorLink>`. What it needs of the monitor goes
//      into `ConnectedMonitor` (filled in `CKVTDlg::ConnectedMonitorRecord`).
//   2. One row in `kLinks` (`device/MonitorLink.cpp`) with the new `DeviceType` and that function, declared
//      above the table.
//   3. Run the no-data-loss table (`tests/device/WorkoutImportNoDataLoss_test.cpp`) over it: a `Transport`
//      subclass for its simulated monitor, a `Kind` for it (its name in `KindText`, its case in
//      `MakeTransport` and in the tests that expect something of each transport), and that `Kind` in the
//      instantiation.

#pragma once

// What the import, the settings write and the clock need of a monitor, whatever carries it. Each
// transport has one link (HidLink.cpp, DriveLink.cpp, the MTP link in WmdmTransfer.cpp), and
// OpenMonitorLink picks it from the device type: the one place that tells the transports apart.
//
// A link is opened for one operation (one import, one settings write, one clock setting) and works on
// the monitor that carries the owner's identity only. It keeps what the operation found (the file it
// read and where, the local copy of an MTP monitor's file) until it is destroyed, which tidies up after
// it: a drive's file is hidden again, a local copy removed. The caller holds the device mutex for the
// link's whole life.
//
// Why a step failed (the PTP operation and its response code, the SCSI status, the HID errno) is
// reported by the platform layer underneath as it happens (platform/sys/DeviceReport.h); a link adds
// nothing to it and hides nothing of it.

#include "device/ConnectedMonitor.h"
#include "device/DeviceCommandSession.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

class MonitorLink
{
  public:
    virtual ~MonitorLink() = default;

    enum class Fetched
    {
        Whole,        // the monitor's file (for HID: its record block) was read whole
        NoFile,       // the monitor was reached and holds no file where it keeps it
        TooLong,      // the file is longer than any monitor writes: nothing was read
        Unavailable,  // no monitor to ask, or it answered busy
        WrongMonitor, // the monitor reached carries another identity: nothing of it was read
        // The file is there but could not be opened, and the monitor reached carries another identity.
        UnopenedOnOtherMonitor,
        Failed, // anything else
    };
    // Reads the monitor's workout file as it is now.
    virtual Fetched Fetch(std::vector<std::uint8_t> &image) = 0;

    enum class Place
    {
        OverTheFileRead, // replaces exactly the file Fetch read; anything else there is left alone
        PutBack,         // replaces the monitor's file wherever the one read went (the original going back)
        NewFile,         // a file where Fetch found none
    };
    enum class Stored
    {
        Written,
        Untouched,    // nothing on the monitor was changed (it is gone, or its file is not the one read)
        WrongMonitor, // the monitor reached carries another identity: nothing was written
        Failed,       // the sending failed part-way
    };
    // A monitor that keeps a block of fixed length takes at most that many bytes.
    virtual Stored Store(std::span<const std::uint8_t> bytes, Place place) = 0;

    // Reads the file just stored back from the device itself (past any cache), into bytes.
    virtual bool ReadBack(std::vector<std::uint8_t> &bytes) = 0;

    // The languages the monitor can tell (firmware as the import knows it); nothing for a monitor that
    // tells none over this transport, whose list stays as it was.
    virtual std::optional<DeviceLanguageList> Languages(const FirmwareVersion &firmware) = 0;

    // Sets the monitor's clock to the computer's local time.
    virtual bool SetClock() = 0;

    // The length of the block a monitor keeps instead of a file (HID: its record block); nothing for a
    // monitor whose file goes back whole at its own length.
    virtual std::optional<std::size_t> BlockLength() const = 0;
};

class WorkoutFileAccess;
// The open file read whole, as a file-based link's Fetch answers: whole, too long (nothing read), or
// failed (a short or failed read, or no memory for it).
MonitorLink::Fetched FetchOpenFile(WorkoutFileAccess &file, std::vector<std::uint8_t> &image);

// The link of the monitor's type; dataFolder holds the local copy an MTP monitor's file is moved
// through. A monitor of no type is reached as a HID monitor, but its clock is not set.
std::unique_ptr<MonitorLink> OpenMonitorLink(const ConnectedMonitor &monitor,
                                             const std::u16string &dataFolder);
