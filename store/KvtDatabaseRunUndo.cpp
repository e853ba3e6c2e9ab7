/*
 * Undoes runs and lists them for matching. The highest run number over all users marks a point,
 * and the current user's runs above it are deleted from all three run tables in one transaction.
 * Runs are listed by stored start or, for redated runs, by recorded start. Both listings run a
 * statement into m_table and decode it with ReadRunRows, so each must select the same twelve
 * columns: the start to report, the stored start, nine figures and the run number.
 */
#include "store/DateTime.h"
#include "store/KvtDatabase.h"

// Returns 0 only for a missing output or a closed file; otherwise it returns 1, with -1 when there
// are no runs. The maximum is over every user, so with runs 0 to 4 stored by anyone it gives 4.
int KvtDatabase::GetLastRunId(int64_t *runId)
{
    if (!runId || !m_db.IsOpen())
        return 0;
    if (!Exec(u"Select max( RunID ) from Run"))
        return 0;
    int64_t max = -1;
    // No runs give NULL, which is not an integer.
    if (!m_table.GetInt64(0, 0, &max))
        max = -1;
    *runId = max;
    return 1;
}

// Deletes the current user's runs numbered above runId, so -1 removes all of them. RedatedRun and
// RunInfo go first because their sub-selects find the runs through Run rows, which would already
// be gone if Run were emptied first. Any failed statement rolls all three back.
int KvtDatabase::DeleteRunsAbove(int64_t runId)
{
    if (!IsLoggedIn() || !Begin())
        return 0;
    // Read again at the next use; an undo is rare.
    DropSummary();
    if (!EnsureRedatedRunTable() ||
        !Exec(u"Delete from RedatedRun "
              u"where RedatedRun.RunID in ( select Run.RunID from Run "
              u"where Run.UserID = '%s' and Run.RunID > %I64i )",
              {CurrentUser(), runId}) ||
        !Exec(u"Delete from RunInfo "
              u"where RunInfo.RunID in ( select Run.RunID from Run "
              u"where Run.UserID = '%s' and Run.RunID > %I64i )",
              {CurrentUser(), runId}) ||
        !Exec(u"Delete from Run where UserID = '%s' and RunID > %I64i", {CurrentUser(), runId}))
    {
        Rollback();
        return 0;
    }
    return Commit();
}

// Lists runs whose stored start lies in [first, last], both ends included, earliest first.
// RunDateTime is selected twice so that column 0 (pushed to starts) and column 1 (decoded into the
// record) match the redated layout; runIds is optional.
int KvtDatabase::ListRunsBetween(int64_t first, int64_t last, std::vector<RunRecord> *runs,
                                 std::vector<int64_t> *starts, std::vector<int64_t> *runIds)
{
    if (!IsLoggedIn() || !runs || !starts)
        return 0;
    runs->clear();
    starts->clear();
    if (runIds)
        runIds->clear();
    if (!Exec(
            u"Select RunInfo.RunDateTime, RunInfo.RunDateTime, RunInfo.RunDuration, RunInfo.RunStepWalk, "
            u"RunInfo.RunStepRun, RunInfo.RunDistanceRun, RunInfo.RunDistanceWalk, RunInfo.RunCalories, "
            u"RunInfo.RunTemperature, RunInfo.RunHeartBeatBeforeRun, RunInfo.RunHeartBeatAfterRun, Run.RunID "
            u"from RunInfo "
            u"INNER JOIN Run ON Run.RunID = RunInfo.RunID and Run.UserID = '%s' "
            u"and RunInfo.RunDateTime >= %I64i and RunInfo.RunDateTime <= %I64i "
            u"ORDER BY RunInfo.RunDateTime",
            {CurrentUser(), first, last}))
        return 0;
    ReadRunRows(runs, starts, runIds);
    return 1;
}

// Uses the same layout but filters and orders by the recorded start: column 0 is RecordedDateTime,
// while the record gets the start the run is stored at. All three outputs are required.
int KvtDatabase::ListRedatedRunsBetween(int64_t first, int64_t last, std::vector<RunRecord> *runs,
                                        std::vector<int64_t> *recordedStarts, std::vector<int64_t> *runIds)
{
    if (!IsLoggedIn() || !runs || !recordedStarts || !runIds)
        return 0;
    runs->clear();
    recordedStarts->clear();
    runIds->clear();
    if (!EnsureRedatedRunTable())
        return 0;
    // A row whose run number was handed out again to a run stored at another start (its own run taken
    // out by a program that does not know this table) does not count.
    if (!Exec(u"Select RedatedRun.RecordedDateTime, RunInfo.RunDateTime, RunInfo.RunDuration, "
              u"RunInfo.RunStepWalk, RunInfo.RunStepRun, RunInfo.RunDistanceRun, RunInfo.RunDistanceWalk, "
              u"RunInfo.RunCalories, RunInfo.RunTemperature, RunInfo.RunHeartBeatBeforeRun, "
              u"RunInfo.RunHeartBeatAfterRun, Run.RunID "
              u"from RedatedRun "
              u"INNER JOIN RunInfo ON RunInfo.RunID = RedatedRun.RunID "
              u"and RunInfo.RunDateTime = RedatedRun.RunDateTime "
              u"INNER JOIN Run ON Run.RunID = RedatedRun.RunID and Run.UserID = '%s' "
              u"where RedatedRun.RecordedDateTime >= %I64i and RedatedRun.RecordedDateTime <= %I64i "
              u"ORDER BY RedatedRun.RecordedDateTime",
              {CurrentUser(), first, last}))
        return 0;
    ReadRunRows(runs, recordedStarts, runIds);
    return 1;
}

// Decodes every row of the last statement into runs, starts and, if given, runIds; all three are
// pushed together so they stay aligned.
void KvtDatabase::ReadRunRows(std::vector<RunRecord> *runs, std::vector<int64_t> *starts,
                              std::vector<int64_t> *runIds)
{
    // Each figure as the 32-bit number it was stored from (8 bits for the heart rates). A row with a
    // cell that is no such number was not written by an import and is left out: it matches no record.
    constexpr uint32_t kColumns = 12;
    for (uint32_t row = 0; row < m_table.GetRowCount(); ++row)
    {
        int64_t v[kColumns] = {};
        bool fits = true;
        for (uint32_t column = 0; column < kColumns && fits; ++column)
        {
            const bool figure = column >= 2 && column < 11;
            // Columns 0, 1 and 11 take any 64-bit value. Columns 2 to 7 take INT32_MIN to
            // UINT32_MAX, so a duration stored as -1 passes and is cast back to 4294967295.
            // Columns 8 to 10 take 0 to 255, so a temperature of 300 drops the row.
            const int64_t low = !figure ? INT64_MIN : column < 8 ? INT32_MIN : 0;
            const int64_t high = !figure ? INT64_MAX : column < 8 ? UINT32_MAX : UINT8_MAX;
            fits = m_table.GetInt64(row, column, &v[column]) && v[column] >= low && v[column] <= high;
        }
        if (!fits)
            continue;
        RunRecord run{};
        vxtime::FileTimeToDateTime(v[1], &run.date, &run.time);
        run.duration = static_cast<uint32_t>(v[2]);
        run.walkSteps = static_cast<uint32_t>(v[3]);
        run.runSteps = static_cast<uint32_t>(v[4]);
        run.runDistance = static_cast<uint32_t>(v[5]);
        run.walkDistance = static_cast<uint32_t>(v[6]);
        run.calories = static_cast<uint32_t>(v[7]);
        run.temperature = static_cast<uint8_t>(v[8]);
        run.heartRateBefore = static_cast<uint8_t>(v[9]);
        run.heartRateAfter = static_cast<uint8_t>(v[10]);
        runs->push_back(run);
        starts->push_back(v[0]);
        if (runIds)
            runIds->push_back(v[11]);
    }
}
