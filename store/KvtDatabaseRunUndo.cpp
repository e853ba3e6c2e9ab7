#include "store/DateTime.h"
#include "store/KvtDatabase.h"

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

int KvtDatabase::DeleteRunsAbove(int64_t runId)
{
    if (!IsLoggedIn() || !Begin())
        return 0;
    // Read again at the next use; an undo is rare.
    DropSummary();
    if (!Exec(
            u"Delete from RunInfo where RunInfo.RunID in ( select Run.RunID from Run where Run.UserID = '%s' "
            u"and Run.RunID > %I64i )",
            {CurrentUser(), runId}) ||
        !Exec(u"Delete from Run where UserID = '%s' and RunID > %I64i", {CurrentUser(), runId}))
    {
        Rollback();
        return 0;
    }
    return Commit();
}

int KvtDatabase::ListRunsBetween(int64_t first, int64_t last, std::vector<RunRecord> *runs,
                                 std::vector<int64_t> *starts)
{
    if (!IsLoggedIn() || !runs || !starts)
        return 0;
    runs->clear();
    starts->clear();
    if (!Exec(
            u"Select RunInfo.RunDateTime, RunInfo.RunDuration, RunInfo.RunStepWalk, RunInfo.RunStepRun, "
            u"RunInfo.RunDistanceRun, RunInfo.RunDistanceWalk, RunInfo.RunCalories, RunInfo.RunTemperature, "
            u"RunInfo.RunHeartBeatBeforeRun, RunInfo.RunHeartBeatAfterRun from RunInfo INNER JOIN Run ON "
            u"Run.RunID = RunInfo.RunID and Run.UserID = '%s' and RunInfo.RunDateTime >= %I64i and "
            u"RunInfo.RunDateTime <= %I64i ORDER BY RunInfo.RunDateTime",
            {CurrentUser(), first, last}))
        return 0;
    // Each figure as the 32-bit number it was stored from (8 bits for the heart rates). A row with a
    // cell that is no such number was not written by an import and is left out: it matches no record.
    for (uint32_t row = 0; row < m_table.GetRowCount(); ++row)
    {
        int64_t v[10] = {};
        bool fits = true;
        for (uint32_t column = 0; column < 10 && fits; ++column)
        {
            const int64_t low = column == 0 ? INT64_MIN : column < 7 ? INT32_MIN : 0;
            const int64_t high = column == 0 ? INT64_MAX : column < 7 ? UINT32_MAX : UINT8_MAX;
            fits = m_table.GetInt64(row, column, &v[column]) && v[column] >= low && v[column] <= high;
        }
        if (!fits)
            continue;
        RunRecord run{};
        vxtime::FileTimeToDateTime(v[0], &run.date, &run.time);
        run.duration = static_cast<uint32_t>(v[1]);
        run.walkSteps = static_cast<uint32_t>(v[2]);
        run.runSteps = static_cast<uint32_t>(v[3]);
        run.runDistance = static_cast<uint32_t>(v[4]);
        run.walkDistance = static_cast<uint32_t>(v[5]);
        run.calories = static_cast<uint32_t>(v[6]);
        run.temperature = static_cast<uint8_t>(v[7]);
        run.heartRateBefore = static_cast<uint8_t>(v[8]);
        run.heartRateAfter = static_cast<uint8_t>(v[9]);
        runs->push_back(run);
        starts->push_back(v[0]);
    }
    return 1;
}
