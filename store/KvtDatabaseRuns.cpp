/*
 * Stores runs and answers the current user's questions about them: totals, counts, lists, heart
 * rates and sums over days, weeks, months and ranges. AddRun and AddRedatedRun share AddRunRow,
 * which picks the covering goal and the next run number, inserts the rows and feeds the in-memory
 * summary. Readers ask that summary first and fall back to a statement, read from m_table right
 * after Exec, only when it cannot answer. Figures are stored as signed 32-bit integers and read
 * back as their low 32 bits. Period statistics all pass through SumDays, SumPeriod and ReportSums.
 */
#include "store/DateTime.h"
#include "store/KvtDatabase.h"

#include <algorithm>
#include <cstdint>

namespace
{
// The period-sum statement: every day, week, month, range and goal progress is read through it.
const char16_t kPeriodSums[] =
    u"Select Sum(RunInfo.RunDistanceRun), Sum(RunInfo.RunDistanceWalk), Sum(RunInfo.RunDuration), "
    u"Sum(RunInfo.RunStepWalk), Sum(RunInfo.RunStepRun), Sum(RunInfo.RunCalories), count(*) "
    u"from RunInfo "
    u"INNER JOIN Run ON Run.RunID = RunInfo.RunID and Run.UserID = '%s' "
    u"and RunDateTime >= %I64i and RunDateTime < %I64i";

// Counts and sums keep the low 32 bits of the engine's 64-bit integers; a cell that is not an integer
// (a sum over no runs is NULL) reads as 0.
uint32_t Low32(const CellTable &table, uint32_t row, uint32_t column)
{
    // A stored -1 reads as 4294967295, and a sum of 5000000000 reads as 705032704.
    int64_t value = 0;
    if (!table.GetInt64(row, column, &value))
        return 0;
    return static_cast<uint32_t>(static_cast<uint64_t>(value));
}

// A sum cell in full; not an integer (a sum over no runs is NULL), or negative, reads as 0.
uint64_t Sum64(const CellTable &table, uint32_t row, uint32_t column)
{
    int64_t value = 0;
    if (!table.GetInt64(row, column, &value) || value < 0)
        return 0;
    return static_cast<uint64_t>(value);
}

// The one row of a run-totals statement (distance run, distance walked, duration, count), each sum read
// by cell; no row back reads as no runs.
template <typename Total>
void ReadRunTotalsRow(const CellTable &table, Total (*cell)(const CellTable &, uint32_t, uint32_t),
                      Total *distance, Total *duration, uint32_t *count)
{
    // Anything but exactly one row zeroes all three outputs. With one row, the distance is run
    // plus walked, and the count is always read with Low32 whichever reader the sums use.
    if (table.GetRowCount() != 1)
    {
        *distance = 0;
        *duration = 0;
        *count = 0;
        return;
    }
    *distance = cell(table, 0, 0) + cell(table, 0, 1);
    *duration = cell(table, 0, 2);
    *count = Low32(table, 0, 3);
}

// Passes an unsigned figure as the signed 32-bit value it is stored as: 4294967295 goes in as -1,
// which Low32 and ReadRunRows turn back into 4294967295.
int32_t I32(uint32_t value)
{
    return static_cast<int32_t>(value);
}
} // namespace

int KvtDatabase::LocalDateToFileTime(const DateParts *date, int64_t *value)
{
    return vxtime::LocalDateToFileTime(date, value);
}

int KvtDatabase::LocalTimeToFileTime(const DateParts *date, const TimeParts *time, int64_t *value)
{
    return vxtime::LocalTimeToFileTime(date, time, value);
}

int KvtDatabase::GetWeekRange(int year, int week, DateParts *first, DateParts *last)
{
    return vxtime::GetWeekRange(year, week, first, last);
}

int KvtDatabase::AddRun(const RunRecord *run)
{
    return AddRunRow(run, nullptr);
}

// Like AddRun, but also records recordedStart against the new run in RedatedRun, which is the
// table the redated listing filters on.
int KvtDatabase::AddRedatedRun(const RunRecord *run, int64_t recordedStart)
{
    return AddRunRow(run, &recordedStart);
}

// The start is the run's local date and time as a file time. It decides the goal, the run's day in
// the summary and what every later period query compares.
int KvtDatabase::AddRunRow(const RunRecord *run, const int64_t *recordedStart)
{
    if (!IsLoggedIn() || !run || !Begin())
        return 0;
    int64_t start = 0;
    if (!LocalTimeToFileTime(&run->date, &run->time, &start))
        return 0;

    // Both ends of a goal's days count as inside it here.
    if (!Exec(u"Select GoalInfo.GoalID from GoalInfo "
              u"INNER JOIN Goal ON Goal.GoalID = GoalInfo.GoalID and Goal.UserID = '%s' "
              u"and GoalInfo.GoalTimeFrameFrom <= %I64i and GoalInfo.GoalTimeFrameTo >= %I64i",
              {CurrentUser(), start, start}))
        return 0;
    int64_t goal = -1;
    // If no goal covers the start, the cell is not read and the run is stored with goal -1. If
    // several goals cover it, the first row returned is taken.
    m_table.GetInt64(0, 0, &goal);

    // Run numbers are unique over all users: the highest plus 1, or 0 for the first run of the file. The
    // maximum alone tells both (no runs give NULL); counting the rows first would read the whole table for
    // every run of an import.
    if (!Exec(u"Select max( RunID ) from Run"))
        return 0;
    int64_t max = -1;
    m_table.GetInt64(0, 0, &max);
    // With no runs the maximum is NULL, max stays -1 and the first run gets 0; with runs 0 to 9
    // stored, the next gets 10.
    const int64_t runId = max + 1;
    // The number is stored as 32 bits: past the top it would repeat a number in use and join this run's
    // values with another run's.
    if (runId > INT32_MAX)
    {
        Rollback();
        return 0;
    }

    // All inserts share the transaction begun above, so a failure in RunInfo or RedatedRun also
    // rolls back the Run row.
    if (!Exec(u"Insert into Run values ( '%s', %i, %i )",
              {CurrentUser(), static_cast<int32_t>(runId), static_cast<int32_t>(goal)}) ||
        !Exec(u"Insert into RunInfo values ( %i, %I64i, %i, %i, %i, %i, %i, %i, %i, %i, %i )",
              {static_cast<int32_t>(runId), start, I32(run->duration), I32(run->walkSteps),
               I32(run->runSteps), I32(run->runDistance), I32(run->walkDistance), I32(run->calories),
               run->temperature, run->heartRateBefore, run->heartRateAfter}) ||
        (recordedStart &&
         (!EnsureRedatedRunTable() || !Exec(u"Insert into RedatedRun values ( %i, %I64i, %I64i )",
                                            {static_cast<int32_t>(runId), start, *recordedStart}))))
    {
        Rollback();
        return 0;
    }
    // The summary is fed only after every insert succeeded, with the same start and values that
    // were stored.
    SummaryAddRun(start, *run);
    return 1;
}

// Reports the latest stored start of the user's runs, or an all-zero date and time when there are
// none. The summary's days map is ordered by day number, so its last entry is the latest day and
// its lastStart is the latest start.
int KvtDatabase::GetLastRunTime(DateParts *date, TimeParts *time)
{
    if (!IsLoggedIn() || !date || !time)
        return 0;
    Begin();
    if (SummaryReady())
    {
        if (m_summary.days.empty())
        {
            *date = DateParts{0, 0, 0};
            *time = TimeParts{0, 0, 0};
        }
        else
        {
            vxtime::FileTimeToDateTime(m_summary.days.rbegin()->second.lastStart, date, time);
        }
        return 1;
    }
    if (!Exec(u"Select max(RunInfo.RunDateTime) from RunInfo "
              u"INNER JOIN Run ON Run.RunID=RunInfo.RunID and Run.UserID='%s'",
              {CurrentUser()}))
        return 0;
    int64_t last = 0;
    if (m_table.GetInt64(0, 0, &last))
    {
        vxtime::FileTimeToDateTime(last, date, time);
    }
    else
    {
        *date = DateParts{0, 0, 0};
        *time = TimeParts{0, 0, 0};
    }
    return 1;
}

// The end is the largest whole-day multiple below INT64_MAX, because the summary only answers
// ranges that start and end on day boundaries. The statement masks each value with 4294967295 so
// the sums add the unsigned figures, which Sum64 then reads in full.
int KvtDatabase::GetRunTotals(uint64_t *distance, uint64_t *duration, uint32_t *count)
{
    if (!IsLoggedIn() || !distance || !duration || !count)
        return 0;
    DaySums all;
    if (SummaryDaySums(0, INT64_MAX / vxtime::kTicksPerDay * vxtime::kTicksPerDay, &all))
    {
        *distance = all.unsignedRunDistance + all.unsignedWalkDistance;
        *duration = all.unsignedDuration;
        *count = static_cast<uint32_t>(static_cast<uint64_t>(all.count));
        return 1;
    }
    // Each value as the unsigned 32-bit number it was stored from.
    if (!Exec(u"Select Sum(RunInfo.RunDistanceRun & 4294967295), Sum(RunInfo.RunDistanceWalk & 4294967295), "
              u"Sum(RunInfo.RunDuration & 4294967295), count(*) "
              u"from RunInfo "
              u"INNER JOIN Run ON Run.RunID = RunInfo.RunID and Run.UserID = '%s'",
              {CurrentUser()}))
        return 0;
    ReadRunTotalsRow(m_table, Sum64, distance, duration, count);
    return 1;
}

// These 32-bit totals keep only the low 32 bits of each sum, whether they come from the summary or
// from the statement through Low32.
int KvtDatabase::GetRunTotals(uint32_t *distance, uint32_t *duration, uint32_t *count)
{
    if (!IsLoggedIn() || !distance || !duration || !count)
        return 0;
    PeriodSums all;
    if (SummaryPeriod(0, INT64_MAX / vxtime::kTicksPerDay * vxtime::kTicksPerDay, &all))
    {
        *distance = all.runDistance + all.walkDistance;
        *duration = all.duration;
        *count = all.count;
        return 1;
    }
    if (!Exec(u"Select Sum(RunInfo.RunDistanceRun), Sum(RunInfo.RunDistanceWalk), Sum(RunInfo.RunDuration), "
              u"count(*) "
              u"from RunInfo "
              u"INNER JOIN Run ON Run.RunID = RunInfo.RunID and Run.UserID = '%s'",
              {CurrentUser()}))
        return 0;
    ReadRunTotalsRow(m_table, Low32, distance, duration, count);
    return 1;
}

// Counts the user's runs that start strictly after the given local Unix time, converted first to
// the stored file-time scale.
int KvtDatabase::CountRunsSince(int32_t unixSeconds, uint32_t *count)
{
    if (!IsLoggedIn() || !count)
        return 0;
    int64_t since = 0;
    vxtime::UnixLocalToFileTime(unixSeconds, &since);
    if (!Exec(u" Select count(*) from RunInfo "
              u"INNER JOIN Run ON Run.RunID=RunInfo.RunID and Run.UserID='%s' "
              u"and RunInfo.RunDateTime > %I64i",
              {CurrentUser(), since}))
        return 0;
    *count = m_table.GetRowCount() == 1 ? Low32(m_table, 0, 0) : 0;
    return 1;
}

// Fills runs, and startUnixSeconds when given, with up to maxRuns runs that start strictly after
// the given time, earliest first, and returns how many it filled. Both arrays need room for
// maxRuns entries. Temperature is not selected, so it stays 0.
int KvtDatabase::ListRunsSince(int32_t unixSeconds, int32_t maxRuns, RunRecord *runs,
                               int32_t *startUnixSeconds)
{
    if (!IsLoggedIn() || !runs || maxRuns <= 0)
        return 0;
    int64_t since = 0;
    vxtime::UnixLocalToFileTime(unixSeconds, &since);
    if (!Exec(u"Select RunInfo.RunDistanceRun, RunInfo.RunDistanceWalk, RunInfo.RunDuration, "
              u"RunInfo.RunStepRun, "
              u"RunInfo.RunStepWalk, RunInfo.RunCalories, RunInfo.RunHeartBeatBeforeRun, "
              u"RunInfo.RunHeartBeatAfterRun, RunInfo.RunDateTime "
              u"from RunInfo "
              u"INNER JOIN Run ON Run.RunID=RunInfo.RunID and Run.UserID = '%s' and RunDateTime > %I64i "
              u"ORDER BY RunInfo.RunDateTime "
              u"LIMIT %i",
              {CurrentUser(), since, maxRuns}))
        return 0;
    // The min keeps the writes within maxRuns whatever row count comes back.
    const uint32_t rows = std::min<uint32_t>(m_table.GetRowCount(), static_cast<uint32_t>(maxRuns));
    for (uint32_t i = 0; i < rows; ++i)
    {
        RunRecord run{};
        run.runDistance = Low32(m_table, i, 0);
        run.walkDistance = Low32(m_table, i, 1);
        run.duration = Low32(m_table, i, 2);
        run.runSteps = Low32(m_table, i, 3);
        run.walkSteps = Low32(m_table, i, 4);
        run.calories = Low32(m_table, i, 5);
        run.heartRateBefore = static_cast<uint8_t>(Low32(m_table, i, 6));
        run.heartRateAfter = static_cast<uint8_t>(Low32(m_table, i, 7));
        int64_t start = 0;
        int32_t startUnix = 0;
        // A start cell that is not an integer leaves the date, time and Unix start at zero.
        if (m_table.GetInt64(i, 8, &start))
        {
            vxtime::FileTimeToDateTime(start, &run.date, &run.time);
            vxtime::FileTimeToUnixLocal(start, &startUnix);
        }
        runs[i] = run;
        if (startUnixSeconds)
            startUnixSeconds[i] = startUnix;
    }
    return static_cast<int>(rows);
}

int KvtDatabase::HasHeartRates()
{
    if (!IsLoggedIn())
        return 0;
    // On the summary path, the answer is 1 as soon as any day holds a run whose heart rate before
    // or after is above 0.
    if (SummaryReady())
    {
        for (const auto &day : m_summary.days)
            if (day.second.withHeartRate > 0)
                return 1;
        return 0;
    }
    // Only a file holding values that are not integers comes here, where the largest value decides.
    if (!Exec(u"Select max(RunInfo.RunHeartBeatBeforeRun), max(RunInfo.RunHeartBeatAfterRun) from RunInfo "
              u"INNER JOIN Run ON RunInfo.RunID=Run.RunID "
              u"where Run.UserID='%s'",
              {CurrentUser()}) ||
        m_table.GetRowCount() != 1)
        return 0;
    int64_t before = 0;
    int64_t after = 0;
    if (m_table.GetInt64(0, 0, &before) && before > 0)
        return 1;
    return m_table.GetInt64(0, 1, &after) && after > 0 ? 1 : 0;
}

// Reports the last run of the given local day, over [midnight, midnight plus one day): its start
// time, duration and both heart rates. With no run that day, time and duration are left untouched,
// the rates come back 0 and the result is still 1.
int KvtDatabase::GetHeartRateOfDay(const DateParts *date, TimeParts *time, uint32_t *duration,
                                   uint8_t *heartRateBefore, uint8_t *heartRateAfter)
{
    if (!IsLoggedIn() || !date || !time)
        return 0;
    int64_t start = 0;
    if (!LocalDateToFileTime(date, &start))
        return 0;
    // Ordered by start, so the last row is the day's last run whatever order the rows were stored in.
    if (!Exec(u"Select RunInfo.RunHeartBeatBeforeRun, RunInfo.RunHeartBeatAfterRun, RunInfo.RunDateTime, "
              u"RunInfo.RunDuration "
              u"from RunInfo "
              u"INNER JOIN Run ON Run.RunID = RunInfo.RunID and Run.UserID = '%s' "
              u"and RunDateTime >= %I64i and RunDateTime < %I64i "
              u"ORDER BY RunInfo.RunDateTime",
              {CurrentUser(), start, start + vxtime::kTicksPerDay}))
        return 0;
    const uint32_t rows = m_table.GetRowCount();
    uint8_t before = 0;
    uint8_t after = 0;
    if (rows > 0)
    {
        const uint32_t last = rows - 1;
        before = static_cast<uint8_t>(Low32(m_table, last, 0));
        after = static_cast<uint8_t>(Low32(m_table, last, 1));
        int64_t value = 0;
        TimeParts startTime{0, 0, 0};
        if (m_table.GetInt64(last, 2, &value))
            vxtime::FileTimeToDateTime(value, nullptr, &startTime);
        *time = startTime;
        if (duration)
            *duration = Low32(m_table, last, 3);
    }
    if (heartRateBefore)
        *heartRateBefore = before;
    if (heartRateAfter)
        *heartRateAfter = after;
    return 1;
}

// Sums the half-open range [start, end). The statement always returns one row; with no runs its
// sums are NULL, which Low32 reads as 0, and its count is 0.
int KvtDatabase::SumPeriod(int64_t start, int64_t end, PeriodSums *sums)
{
    if (!IsLoggedIn())
        return 0;
    if (SummaryPeriod(start, end, sums))
        return 1;
    if (!Exec(kPeriodSums, {CurrentUser(), start, end}))
        return 0;
    PeriodSums read;
    read.runDistance = Low32(m_table, 0, 0);
    read.walkDistance = Low32(m_table, 0, 1);
    read.duration = Low32(m_table, 0, 2);
    read.walkSteps = Low32(m_table, 0, 3);
    read.runSteps = Low32(m_table, 0, 4);
    read.calories = Low32(m_table, 0, 5);
    read.count = Low32(m_table, 0, 6);
    *sums = read;
    return 1;
}

// Copies each figure only to outputs that are not null, so callers pass nullptr for the figures
// they skip.
void KvtDatabase::ReportSums(const PeriodSums &sums, uint32_t *duration, uint32_t *walkSteps,
                             uint32_t *runSteps, uint32_t *runDistance, uint32_t *walkDistance,
                             uint32_t *calories, uint32_t *count)
{
    if (duration)
        *duration = sums.duration;
    if (walkSteps)
        *walkSteps = sums.walkSteps;
    if (runSteps)
        *runSteps = sums.runSteps;
    if (runDistance)
        *runDistance = sums.runDistance;
    if (walkDistance)
        *walkDistance = sums.walkDistance;
    if (calories)
        *calories = sums.calories;
    if (count)
        *count = sums.count;
}

// Sums whole days from local midnight of first: 7 days give [start, start + 7 * kTicksPerDay).
// Zero or negative days, or a date that cannot be converted, give 0.
int KvtDatabase::SumDays(const DateParts *first, int64_t days, PeriodSums *sums)
{
    int64_t start = 0;
    if (days < 1 || !LocalDateToFileTime(first, &start))
        return 0;
    // Dates end in year 30827, far below where the end could overflow.
    if (days > 20000000)
        return 0;
    return SumPeriod(start, start + days * vxtime::kTicksPerDay, sums);
}

int KvtDatabase::GetDayStats(const DateParts *date, uint32_t *duration, uint32_t *walkSteps,
                             uint32_t *runSteps, uint32_t *runDistance, uint32_t *walkDistance,
                             uint32_t *calories)
{
    PeriodSums sums;
    if (!IsLoggedIn() || !SumDays(date, 1, &sums))
        return 0;
    ReportSums(sums, duration, walkSteps, runSteps, runDistance, walkDistance, calories, nullptr);
    return 1;
}

int KvtDatabase::GetWeekStats(int week, int year, uint32_t *duration, uint32_t *walkSteps, uint32_t *runSteps,
                              uint32_t *runDistance, uint32_t *walkDistance, uint32_t *calories,
                              uint32_t *count)
{
    DateParts first{};
    DateParts last{};
    if (!IsLoggedIn() || !GetWeekRange(year, week, &first, &last))
        return 0;
    PeriodSums sums;
    if (!SumDays(&first, 7, &sums))
        return 0;
    ReportSums(sums, duration, walkSteps, runSteps, runDistance, walkDistance, calories, count);
    return 1;
}

int KvtDatabase::GetMonthStats(int month, int year, uint32_t *duration, uint32_t *walkSteps,
                               uint32_t *runSteps, uint32_t *runDistance, uint32_t *walkDistance,
                               uint32_t *calories, uint32_t *count)
{
    DateParts first{};
    DateParts last{};
    if (!IsLoggedIn() || !vxtime::DaysInMonth(year, month, &first, &last))
        return 0;
    PeriodSums sums;
    // last.day is the last day of the month and so its length, for example 29 for February in a
    // leap year.
    if (!SumDays(&first, last.day, &sums))
        return 0;
    ReportSums(sums, duration, walkSteps, runSteps, runDistance, walkDistance, calories, count);
    return 1;
}

int KvtDatabase::GetRangeStats(const DateParts *firstDay, uint32_t days, uint32_t *duration,
                               uint32_t *walkSteps, uint32_t *runSteps, uint32_t *runDistance,
                               uint32_t *walkDistance, uint32_t *calories, uint32_t *count)
{
    PeriodSums sums;
    // A days of 0 fails in SumDays.
    if (!IsLoggedIn() || !SumDays(firstDay, days, &sums))
        return 0;
    ReportSums(sums, duration, walkSteps, runSteps, runDistance, walkDistance, calories, count);
    return 1;
}

int KvtDatabase::GetDayDistances(const DateParts *date, uint32_t *runDistance, uint32_t *walkDistance)
{
    // Both outputs are required here, although GetDayStats would accept nulls.
    if (!runDistance || !walkDistance)
        return 0;
    return GetDayStats(date, nullptr, nullptr, nullptr, runDistance, walkDistance, nullptr);
}

int KvtDatabase::GetDayCalories(const DateParts *date, uint32_t *calories)
{
    if (!calories)
        return 0;
    return GetDayStats(date, nullptr, nullptr, nullptr, nullptr, nullptr, calories);
}

// Fills n consecutive weeks' distances starting from the given week. Week 52 is followed by week 1
// of the next year, so week 51 with n = 3 reads weeks 51, 52 and 1. The first failing week stops
// the loop with 0, leaving earlier entries already written; n = 0 returns 1.
int KvtDatabase::GetWeekSeries(int week, int year, int n, uint32_t *runDistances, uint32_t *walkDistances)
{
    if (!IsLoggedIn() || !runDistances || !walkDistances || n < 0)
        return 0;
    for (int i = 0; i < n; ++i)
    {
        if (!GetWeekStats(week, year, nullptr, nullptr, nullptr, &runDistances[i], &walkDistances[i], nullptr,
                          nullptr))
            return 0;
        if (++week > 52)
        {
            week = 1;
            ++year;
        }
    }
    return 1;
}

// Works the same way for months: December is followed by January of the next year, so month 11
// with n = 3 reads November, December and January.
int KvtDatabase::GetMonthSeries(int month, int year, int n, uint32_t *runDistances, uint32_t *walkDistances)
{
    if (!IsLoggedIn() || !runDistances || !walkDistances || n < 0)
        return 0;
    for (int i = 0; i < n; ++i)
    {
        if (!GetMonthStats(month, year, nullptr, nullptr, nullptr, &runDistances[i], &walkDistances[i],
                           nullptr, nullptr))
            return 0;
        if (++month > 12)
        {
            month = 1;
            ++year;
        }
    }
    return 1;
}
