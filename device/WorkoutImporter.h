// Device link: workout import (`device/`)
// - `WorkoutImporter.h`: `ImportWorkouts(WorkoutImportContext&)` is the main dialog's import, free of UI. The
//   context holds the connected monitor (`ConnectedMonitor`: device type, drive letter, USB IDs, table flag,
//   HID session, binding, firmware, the owner's monitor identity) and the dialog's fields the import reads
//   and writes (whether a monitor was found, login, database, owner profile, data folder,
//   `UserProfileSettings` and `DeviceSettings` from `DeviceSettings.h`, language list, validation context).
//   Its steps read as the order below over the monitor's link (`OpenMonitorLink`, `device/MonitorLink.h`); no
//   step tells the transports apart. Results 1, 0, -1..-7.
// - The monitor the transfer opens must carry `ownerIdentity`, else -7 (`kImportWrongMonitor`) with nothing
//   read or written: over MTP the serial of the device the read opened (the write-back then only at that
//   monitor's location), on a drive the identity of the USB device of the disk behind the letter
//   (`DriveMonitorIdentity`, over `vxdev::UsbDevicePathOfDrive`, by the device check's own rule
//   `MassStorageIdentityOfPath`), checked once the file is open, the write-back going through that open file;
//   over HID the identity the monitor gives in its device information, asked right before the record read and
//   again right before each block sent back (a different answer there: the block is not sent, -5, the runs
//   stay).
// - The file comes, through the link of the monitor's type, over MTP (to "FR.TMP" in the data folder, removed
//   on every path), from a drive's root else its "workout" folder (through `TranslateDrivePath`), or over HID
//   (880 bytes). `WorkoutFileAccess` reads a file whole or fails and writes it back with every byte, the
//   flush and the close checked; `ReadAllFromDevice` flushes and drops the file's cached pages
//   (`vxsys::DropCachedPages`, `posix_fadvise(DONTNEED)`) before reading, so the bytes come from the drive.
//   Its positioned reads, writes, flush and cache drop (`platform/sys/Files.h` by default) are a seam for
//   tests.
// - Order: validate, take the extended settings, patch the header (`PatchWorkoutHeader` in `WorkoutHeader.h`,
//   shared with the settings write-back), add the runs, COMMIT, and only then empty the monitor's file (whole
//   file at its length for MTP and drives, the 220-byte block for HID; behind the new header the file's own
//   bytes as read, never the records as the import took stored ones out or re-dated them, so a write cut past
//   the header leaves exactly the emptied file). The COMMIT comes first because the write-back is what erases
//   the records from the monitor: whatever fails after the COMMIT (the monitor pulled out, a refused write)
//   can leave the records in both places, never in neither. The other order loses them when the COMMIT fails
//   after the monitor was emptied. Records left in both places are not stored twice: before the validation,
//   the import takes out of the image every record whose start and figures (duration, steps, distances,
//   calories, heart rates) equal one of the logged-in user's stored runs, one run standing for one record
//   (`KvtDatabase::ListRunsBetween`: one statement for the file's span, inside the import's transaction;
//   another account's runs never count). The records left keep their order and are validated as usual, so
//   records already stored cause no date prompt, and the write-back empties the whole file. Nothing is noted
//   in between: what decides is the committed store itself, which is all a crash between the COMMIT and the
//   write-back leaves. A record with a stored run's start but other figures is no duplicate: it meets the
//   validation (not newer: -4). A file whose check byte fails is left whole for the validation to reject,
//   unless every record its header announces is one of the user's stored runs: that is a drive's write-back
//   cut short (part of the new header over the old), and the file is emptied like any other whose records are
//   all stored.
// - A re-dated record is stored at its new start, and the monitor keeps it under the start it recorded until
//   the write-back empties the file. So each re-dated run is stored with that recorded start
//   (`KvtDatabase::AddRedatedRun`, table `RedatedRun`), in the import's own transaction: whatever keeps the
//   write-back from the monitor afterwards (it fails, the monitor is pulled out, the program ends), the
//   committed store holds what recognises the records. The look-up above takes, besides the runs stored at a
//   record's start, the user's re-dated runs recorded at it (`ListRedatedRunsBetween`, same span, same
//   transaction), matched by the same figures and one run for one record whichever start it is found by. A
//   run stored at its recorded start (re-dating moved nothing) gets no row. The rows stay as long as their
//   runs: a later record would have to carry a re-dated run's recorded start and every one of its figures to
//   be taken for it.
// - Re-dating (the date prompt's entered date) keeps every record in its order: one that cannot keep its gap
//   to the next (no gap, a clock that went back, a place at or before the latest stored run or before 2009)
//   goes one second before the next. When even that falls at or before the latest stored run (the entered
//   date is that run's own, so the newest lands one second after it), no record is moved, the import ends
//   with -6 (`kImportRedatingImpossible`) and the monitor's file stays as it was; the dialog shows the
//   retrieve-error page (string 243, "Error retrieving data from Vormatik device."), whose Retry leads to the
//   date prompt again.
// - A write-back that never reached the monitor (`MonitorLink::Stored::Untouched`; over MTP
//   `WmdmWriteOutcome::Untouched`: the monitor gone, or its file no longer the object that was read) puts
//   nothing back: the runs stay and so does whatever file the monitor holds.
// - A failed write-back puts the original file back (over MTP into the folder it was read from) and takes the
//   runs out (`KvtDatabase::DeleteRunsAbove` with the run number noted before the first run) only when
//   putting it back succeeded (written, flushed, closed; for HID the monitor's status) and a read from the
//   device (past the page cache on a drive, the very object over MTP) gives the original again. Otherwise the
//   runs stay, the only sure copy. The store's transaction is ended on every path; the device mutex is held
//   throughout.
// - The validation fails with -3 (`kWorkoutStoreFailed`, the import's "store failed") when the latest stored
//   run cannot be read: taken as "no runs", records already stored would pass as new.

#pragma once

#include "device/ConnectedMonitor.h"
#include "device/DeviceCommandSession.h"
#include "device/DeviceSettings.h"
#include "device/WorkoutFile.h"
#include "device/WorkoutValidator.h"

#include <string>

class KvtDatabase;

// The main dialog's fields that the workout import reads and writes. The dialog keeps one of these for
// the connected monitor and its user; ImportWorkouts works on it and nothing else.
struct WorkoutImportContext
{
    bool deviceFound = false;
    // The connected monitor; the import refreshes its firmware from the extended header.
    ConnectedMonitor monitor;

    // The user.
    bool loggedIn = false;
    KvtDatabase *database = nullptr;
    WorkoutProfile owner;      // name, age, gender, height and weight written into the header
    std::u16string dataFolder; // holds the local copy "FR.TMP" of an MTP monitor's file

    // The settings the extended header carries: taken from the monitor's file, then written back with
    // it. profile.metric follows the user's weight unit (pounds: inches), never the file.
    UserProfileSettings profile;
    DeviceSettings settings;
    // The languages the device settings page offers; refreshed from an HID monitor.
    DeviceLanguageList languages;

    // The validation's request (re-dating) and what it leaves (record count, latest stored run).
    WorkoutValidationContext validation;
};

// Results of ImportWorkouts.
constexpr int kImportDone = 1;                // every record stored, the monitor's file emptied
constexpr int kImportMalformed = 0;           // the file was rejected as malformed, or no user is logged in
constexpr int kImportReadFailed = -1;         // the file could not be fetched or read
constexpr int kImportNoDevice = -2;           // no monitor, or the HID monitor answered busy
constexpr int kImportStoreFailed = -3;        // the store could not be read or a run could not be stored
constexpr int kImportDatesRejected = -4;      // a record's date was rejected
constexpr int kImportWriteBackFailed = -5;    // the emptied file could not be written back
constexpr int kImportRedatingImpossible = -6; // the entered date leaves no room for every record
constexpr int kImportWrongMonitor = -7;       // the monitor opened is not the user's: nothing read or written

// Fetches the monitor's workout file "FR.DAT" over the transport of its type, validates it, stores
// every record as a run of the logged-in user and writes the file back with a record count of 0.
// Records the user's store holds already (the same start and figures: left by an import whose
// write-back did not happen) are not validated or stored again; the file is emptied all the same. A
// record the date prompt re-dated is known by the start the monitor recorded, which its run keeps.
//
// The monitor's records are erased only once the runs are committed: the store's transaction is
// committed before the file is written back. When the write-back then fails, the original file is
// put back and, once that succeeded and a read from the device gives it again, the runs are taken out
// of the store again; when that cannot be confirmed (or the write-back never reached the monitor) the
// runs stay, so no record exists only on a monitor that may have lost it. The store's transaction is
// ended on every path.
//
// Holds the device mutex from the fetch to the last exchange with the monitor.
int ImportWorkouts(WorkoutImportContext &context);
