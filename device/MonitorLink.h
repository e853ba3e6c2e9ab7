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
        Failed,       // anything else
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
