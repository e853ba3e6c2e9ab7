#include "device/WorkoutImporter.h"

#include "device/DeviceMutex.h"
#include "device/MonitorLink.h"
#include "device/WorkoutHeader.h"
#include "store/DateTime.h"
#include "store/KvtDatabase.h"
#include "store/RunRecord.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <optional>
#include <set>
#include <vector>

// The validation's results are handed on as the import's own.
static_assert(kWorkoutValid == kImportDone && kWorkoutMalformed == kImportMalformed &&
              kWorkoutDatesRejected == kImportDatesRejected && kWorkoutStoreFailed == kImportStoreFailed &&
              kWorkoutRedatingImpossible == kImportRedatingImpossible);

namespace
{
constexpr uint8_t kWeightUnitPounds = 6;

// A record's day past its month's end counts on into the next month, as the validation took it.
DateParts CarriedOverDate(const WorkoutRecord &record)
{
    const DateParts asRecorded{record.day, record.month, record.year};
    const DateParts first{1, record.month, record.year};
    int64_t ticks = 0;
    if (record.day < 1 || !vxtime::LocalDateToFileTime(&first, &ticks))
        return asRecorded;
    DateParts carried{};
    vxtime::FileTimeToDate(ticks + static_cast<int64_t>(record.day - 1) * vxtime::kTicksPerDay, &carried);
    return carried;
}

RunRecord RunFromRecord(const WorkoutRecord &record)
{
    RunRecord run{};
    run.date = CarriedOverDate(record);
    run.time = TimeParts{record.hour, record.minute, record.second};
    run.duration = record.duration;
    run.walkSteps = record.walkingSteps;
    run.runSteps = record.runningSteps;
    run.runDistance = record.runningDistance;
    run.walkDistance = record.walkingDistance;
    run.calories = record.calories;
    run.temperature = 0;
    run.heartRateBefore = record.heartRateBefore;
    run.heartRateAfter = record.heartRateAfter;
    return run;
}

bool SameFigures(const RunRecord &a, const RunRecord &b)
{
    return a.duration == b.duration && a.walkSteps == b.walkSteps && a.runSteps == b.runSteps &&
           a.runDistance == b.runDistance && a.walkDistance == b.walkDistance && a.calories == b.calories &&
           a.heartRateBefore == b.heartRateBefore && a.heartRateAfter == b.heartRateAfter;
}

// The start a record's run is stored with; none for a record the validation would reject as malformed.
std::optional<int64_t> StoredStart(const WorkoutRecord &record, const RunRecord &run)
{
    if (record.month < 1 || record.month > 12 || record.day < 1 || record.day > 31 || record.hour > 23 ||
        record.minute > 59 || record.second > 59)
        return std::nullopt;
    int64_t start = 0;
    if (!vxtime::LocalTimeToFileTime(&run.date, &run.time, &start))
        return std::nullopt;
    return start;
}

class Import
{
  public:
    explicit Import(WorkoutImportContext &context) : m_c(context), m_db(*context.database) {}
    ~Import();
    Import(const Import &) = delete;
    Import &operator=(const Import &) = delete;

    // Runs the import; an allocation failure part-way ends it like a failed step.
    int Run();

  private:
    int Steps();
    int Fetch();
    int SkipStoredRecords();
    int StoreRuns();
    // The start the monitor recorded for the record at index, when re-dating stored its run at another.
    std::optional<int64_t> RecordedStart(int index, const RunRecord &run) const;
    std::vector<uint8_t> WriteBackImage() const;
    // Reads the monitor's file afresh from the device and compares it with the one this import
    // started from.
    bool HoldsOriginal();
    int WriteBackFailed();
    void Finish();

    WorkoutImportContext &m_c;
    KvtDatabase &m_db;
    std::unique_ptr<MonitorLink> m_link;
    std::vector<uint8_t> m_image;
    std::vector<uint8_t> m_original;
    std::vector<uint8_t> m_recorded; // the records the validation was given, with the starts recorded
    bool m_runsAdded = false;
    int64_t m_lastRunId = -1;
    bool m_writeBackBegun = false;
    // The emptied file never reached the monitor (it was gone, another one answered, or its file is no
    // longer the one that was read).
    bool m_emptiedNeverSent = false;
};

Import::~Import()
{
    Finish();
}

int Import::Run()
{
    try
    {
        return Steps();
    }
    catch (const std::bad_alloc &)
    {
        // Nothing was committed unless the write-back had begun; then the monitor's file is uncertain
        // and the stored runs stay.
        return m_writeBackBegun ? kImportWriteBackFailed : kImportMalformed;
    }
}

int Import::Steps()
{
    // Only the weight unit of the user's record is used: it decides the unit bit of the header.
    constexpr uint32_t kNameSize = 128;
    char16_t first[kNameSize]{}, last[kNameSize]{};
    uint8_t gender = 0, age = 0, heightUnit = 0, weight = 0, weightUnit = 0;
    uint16_t height = 0;
    DateParts birth{};
    const bool haveUser = m_db.GetUser(first, kNameSize, last, kNameSize, &gender, &birth, &age, &height,
                                       &heightUnit, &weight, &weightUnit) != 0;

    m_link = OpenMonitorLink(m_c.monitor, m_c.dataFolder);
    int result = Fetch();
    if (result != kImportDone)
        return result;
    m_original = m_image;

    result = SkipStoredRecords();
    if (result != kImportDone)
        return result;

    m_c.validation.extendedHeader = m_c.monitor.extendedHeader;
    m_c.validation.readLastRun = [db = &m_db](DateParts *date, TimeParts *time) {
        return db->GetLastRunTime(date, time);
    };
    // Re-dating rewrites the records' starts in the image; each stored run keeps the one recorded.
    m_recorded = m_image;
    result = ValidateWorkoutFile(m_c.validation, m_image.data(), m_image.size());
    if (result != kWorkoutValid)
        return result; // the file stays on the monitor untouched; Finish ends the transaction

    if (m_c.monitor.extendedHeader)
        TakeWorkoutHeaderSettings(m_image, m_c.profile, m_c.settings, m_c.monitor.firmware);
    if (haveUser)
        m_c.profile.metric = weightUnit != kWeightUnitPounds ? 1 : 0;
    PatchWorkoutHeader(m_image, m_c.monitor.extendedHeader, m_c.owner, m_c.profile, m_c.settings,
                       m_c.monitor.firmware);

    result = StoreRuns();
    if (result != kImportDone)
        return result;

    // The runs are stored for good before the monitor's records are erased.
    if (m_runsAdded)
    {
        if (!m_db.Commit())
            return kImportStoreFailed; // the monitor's file was not touched
    }
    else
    {
        m_db.Rollback(); // nothing was written
    }

    m_writeBackBegun = true;
    switch (m_link->Store(WriteBackImage(), MonitorLink::Place::OverTheFileRead))
    {
    case MonitorLink::Stored::Written:
        return kImportDone;
    case MonitorLink::Stored::Untouched:
    case MonitorLink::Stored::WrongMonitor:
        m_emptiedNeverSent = true;
        break;
    case MonitorLink::Stored::Failed:
        break;
    }
    return WriteBackFailed();
}

int Import::Fetch()
{
    switch (m_link->Fetch(m_image))
    {
    case MonitorLink::Fetched::Whole:
        break;
    case MonitorLink::Fetched::TooLong:
        // No monitor writes a file this long; the validation would reject it as malformed.
        return kImportMalformed;
    case MonitorLink::Fetched::Unavailable:
        return kImportNoDevice;
    case MonitorLink::Fetched::WrongMonitor:
        return kImportWrongMonitor;
    case MonitorLink::Fetched::NoFile:
    case MonitorLink::Fetched::Failed:
        return kImportReadFailed;
    }
    if (std::optional<DeviceLanguageList> languages = m_link->Languages(m_c.monitor.firmware))
        m_c.languages = std::move(*languages);
    return kImportDone;
}

// Records the user's store already holds (the same start and the same figures) come out of the image
// before it is validated. A write-back that never reached the monitor, or a crash between the COMMIT
// and the write-back, leaves the records in both places: they are neither stored a second time nor
// taken for a clock gone wrong, and the records behind them are checked as usual. A run that re-dating
// stored at another start is found by the start the monitor recorded as well. Each stored run stands
// for one record only, whichever start finds it; another account's runs stand for none.
//
// A file whose check byte does not fit is left for the validation to reject, unless every record its
// header announces is one of the stored runs: that is a write-back cut short on a drive (the new header
// written in part over the old), and the records are safe in the store; the file is emptied like any
// other whose records are all stored.
int Import::SkipStoredRecords()
{
    const std::size_t header = WorkoutHeaderLength(m_c.monitor.extendedHeader);
    if (m_image.size() < header)
        return kImportDone;
    const bool whole = VerifyWorkoutChecksum(m_image.data() + 1, m_image.size() - 1,
                                             m_image[WorkoutHeaderOffset::CheckByte]);
    const int count = m_image[WorkoutHeaderOffset::RecordCount];
    if (m_image.size() < header + kWorkoutRecordSize * static_cast<std::size_t>(count))
        return kImportDone;

    const auto at = [&](int index) {
        return m_image.data() + header + kWorkoutRecordSize * static_cast<std::size_t>(index);
    };
    std::vector<RunRecord> runs(static_cast<std::size_t>(count));
    std::vector<std::optional<int64_t>> starts(static_cast<std::size_t>(count));
    int64_t first = INT64_MAX, last = INT64_MIN;
    for (int i = 0; i < count; ++i)
    {
        WorkoutRecord record{};
        if (!ReadWorkoutRecord(std::span<const uint8_t>(at(i), kWorkoutRecordSize), &record))
            continue;
        const std::size_t k = static_cast<std::size_t>(i);
        runs[k] = RunFromRecord(record);
        starts[k] = StoredStart(record, runs[k]);
        if (starts[k])
        {
            first = std::min(first, *starts[k]);
            last = std::max(last, *starts[k]);
        }
    }
    if (first > last)
        return kImportDone;

    // One read for the file's whole span, inside the transaction the validation reads the latest run in;
    // a run the date prompt moved is found by the start the monitor had recorded for it as well.
    struct Held
    {
        int64_t start; // the start a record must have to be this run's
        RunRecord run;
        int64_t runId;
    };
    std::vector<Held> held;
    {
        std::vector<RunRecord> found, redated;
        std::vector<int64_t> foundStarts, foundIds, recordedStarts, redatedIds;
        if (!m_db.Begin() || !m_db.ListRunsBetween(first, last, &found, &foundStarts, &foundIds) ||
            !m_db.ListRedatedRunsBetween(first, last, &redated, &recordedStarts, &redatedIds))
            return kImportStoreFailed;
        for (std::size_t j = 0; j < found.size(); ++j)
            held.push_back(Held{foundStarts[j], found[j], foundIds[j]});
        for (std::size_t j = 0; j < redated.size(); ++j)
            held.push_back(Held{recordedStarts[j], redated[j], redatedIds[j]});
        std::stable_sort(held.begin(), held.end(),
                         [](const Held &a, const Held &b) { return a.start < b.start; });
    }
    std::set<int64_t> taken;
    std::vector<bool> stored(static_cast<std::size_t>(count), false);
    int matched = 0;
    for (std::size_t k = 0; k < runs.size(); ++k)
    {
        if (!starts[k])
            continue;
        for (auto it = std::lower_bound(held.begin(), held.end(), *starts[k],
                                        [](const Held &h, int64_t start) { return h.start < start; });
             it != held.end() && it->start == *starts[k]; ++it)
        {
            if (!taken.contains(it->runId) && SameFigures(it->run, runs[k]))
            {
                taken.insert(it->runId);
                stored[k] = true;
                ++matched;
                break;
            }
        }
    }
    if (matched == 0 || (!whole && matched != count))
        return kImportDone;

    // The records left keep their order at the front; the file keeps its length.
    int kept = 0;
    for (int i = 0; i < count; ++i)
    {
        if (stored[static_cast<std::size_t>(i)])
            continue;
        if (kept != i)
            std::memmove(at(kept), at(i), kWorkoutRecordSize);
        ++kept;
    }
    m_image[WorkoutHeaderOffset::RecordCount] = static_cast<uint8_t>(kept);
    m_image[WorkoutHeaderOffset::CheckByte] = WorkoutChecksum(m_image.data() + 1, m_image.size() - 1);
    return kImportDone;
}

int Import::StoreRuns()
{
    if (!m_db.GetLastRunId(&m_lastRunId))
        return kImportStoreFailed;
    const std::size_t header = WorkoutHeaderLength(m_c.monitor.extendedHeader);
    for (int i = 0; i < m_c.validation.recordCount; ++i)
    {
        WorkoutRecord record{};
        const std::size_t at = header + kWorkoutRecordSize * static_cast<std::size_t>(i);
        if (at + kWorkoutRecordSize > m_image.size() ||
            !ReadWorkoutRecord(std::span<const uint8_t>(m_image).subspan(at, kWorkoutRecordSize), &record))
            return kImportStoreFailed;
        const RunRecord run = RunFromRecord(record);
        const std::optional<int64_t> recorded = RecordedStart(i, run);
        if (!(recorded ? m_db.AddRedatedRun(&run, *recorded) : m_db.AddRun(&run)))
            return kImportStoreFailed; // Finish rolls back what was added
        m_runsAdded = true;
    }
    return kImportDone;
}

// A re-dated record's run is stored with the start the monitor recorded, in the same transaction, so
// that the import after a write-back that never happened (the monitor pulled out, the program ended
// before it) knows the record, which the monitor still holds under that start, as stored.
std::optional<int64_t> Import::RecordedStart(int index, const RunRecord &run) const
{
    if (!m_c.validation.userDateSet)
        return std::nullopt;
    const std::size_t at = WorkoutHeaderLength(m_c.monitor.extendedHeader) +
                           kWorkoutRecordSize * static_cast<std::size_t>(index);
    WorkoutRecord record{};
    if (at + kWorkoutRecordSize > m_recorded.size() ||
        !ReadWorkoutRecord(std::span<const uint8_t>(m_recorded).subspan(at, kWorkoutRecordSize), &record))
        return std::nullopt;
    const std::optional<int64_t> recorded = StoredStart(record, RunFromRecord(record));
    int64_t moved = 0;
    if (!recorded || !vxtime::LocalTimeToFileTime(&run.date, &run.time, &moved) || moved == *recorded)
        return std::nullopt;
    return recorded;
}

// The header with the record count and the reserved byte cleared. A file-based monitor gets its whole
// file back at its length (the records stay as bytes behind the count of 0) with the check byte over
// all of it; the HID monitor takes the header block alone. Behind the header go the monitor's own
// bytes, not the records as this import moved (stored ones taken out) or re-dated them: a write cut
// anywhere past the header then leaves exactly the emptied file, and one cut inside the header leaves
// the records the monitor recorded, which the next import knows as stored.
std::vector<uint8_t> Import::WriteBackImage() const
{
    std::vector<uint8_t> out = m_original;
    const std::size_t header = std::min(WorkoutHeaderLength(m_c.monitor.extendedHeader), out.size());
    if (m_image.size() == out.size())
        std::copy(m_image.begin(), m_image.begin() + static_cast<std::ptrdiff_t>(header), out.begin());
    else
        out = m_image;
    if (const std::optional<std::size_t> block = m_link->BlockLength())
        out.resize(*block, 0);
    out[WorkoutHeaderOffset::Reserved] = 0;
    out[WorkoutHeaderOffset::RecordCount] = 0;
    out[WorkoutHeaderOffset::CheckByte] = WorkoutChecksum(out.data() + 1, out.size() - 1);
    return out;
}

bool Import::HoldsOriginal()
{
    std::vector<uint8_t> now;
    return m_link->ReadBack(now) && now == m_original;
}

// The monitor may hold part of the new file. Its own file goes back (for HID its original header
// block, whose record count makes the records count again), and the runs come out of the store only
// once the monitor is known to hold every record again: the restore went through whole (written,
// flushed, closed) and a fresh read from the device gives the original. Anything less keeps the runs:
// a record stored twice can be deleted, one lost from both places cannot be brought back.
int Import::WriteBackFailed()
{
    // Nothing was changed on the monitor: whatever file it holds now stays, and so do the runs. Putting
    // the original back would overwrite a file this import never read.
    if (m_emptiedNeverSent)
        return kImportWriteBackFailed;
    const bool restored =
        m_link->Store(m_original, MonitorLink::Place::PutBack) == MonitorLink::Stored::Written;
    if (m_runsAdded && restored && HoldsOriginal())
        m_db.DeleteRunsAbove(m_lastRunId);
    return kImportWriteBackFailed;
}

void Import::Finish()
{
    // The link tidies up after the monitor (a drive's file hidden again, a local copy removed).
    m_link.reset();
    // Whatever ended the import, the transaction the validation opened ends with it; an import that did
    // not commit stores nothing.
    if (m_db.InTransaction())
        m_db.Rollback();
}
} // namespace

int ImportWorkouts(WorkoutImportContext &context)
{
    if (!context.deviceFound)
        return kImportNoDevice;
    if (!context.loggedIn || !context.database || !context.database->IsLoggedIn())
        return kImportMalformed;

    DeviceLock lock(DeviceMutex());
    Import import(context);
    return import.Run();
}
