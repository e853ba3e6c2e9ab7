/*
 * Keeps the logged-in user's goals in two tables: a Goal row ties a goal number to its user, and a
 * GoalInfo row holds the goal's values. Adding, rewriting and deleting follow the store's Begin,
 * statements, Rollback-or-Commit pattern. Only the columns of the goal's kind are filled; the
 * others are NULL. Listing first copies each GoalInfo row into a GoalRecord with ReadGoalRow. Only
 * then does FillGoalProgress add the sums of the runs between the goal's dates, because SumPeriod
 * overwrites m_table.
 */
#include "store/DateTime.h"
#include "store/KvtDatabase.h"

#include <algorithm>
#include <cstdint>

namespace
{
// Time and calories goals carry this in place of a distance unit.
const int32_t kNoUnit = 255;

// The goal-list columns: GoalDistance, GoalDistanceUnit, GoalTime, GoalCalories, GoalTimeFrameFrom,
// GoalTimeFrameTo, GoalStatus, GoalID.
const char16_t kListGoals[] =
    u"Select GoalInfo.GoalDistance, GoalInfo.GoalDistanceUnit, GoalInfo.GoalTime, GoalInfo.GoalCalories, "
    u"GoalInfo.GoalTimeFrameFrom, GoalInfo.GoalTimeFrameTo, GoalInfo.GoalStatus, GoalInfo.GoalID "
    u"from GoalInfo "
    u"INNER JOIN Goal ON Goal.GoalID = GoalInfo.GoalID and Goal.UserID = '%s' "
    u"ORDER BY GoalInfo.GoalID";

// The user's goal with the highest number, which needs the user id twice, once per '%s'. It gives
// no row when the user has no goals, or when that goal's Goal row has no GoalInfo row.
const char16_t kCurrentGoal[] =
    u"Select GoalInfo.GoalDistance, GoalInfo.GoalDistanceUnit, GoalInfo.GoalTime, GoalInfo.GoalCalories, "
    u"GoalInfo.GoalTimeFrameFrom, GoalInfo.GoalTimeFrameTo, GoalInfo.GoalStatus, GoalInfo.GoalID "
    u"from GoalInfo "
    u"INNER JOIN Goal ON Goal.GoalID = GoalInfo.GoalID and Goal.UserID = '%s' "
    u"and GoalInfo.GoalID = (select max(Goal.GoalID) from Goal where Goal.UserID='%s')";

// Passes an unsigned target as the signed 32-bit value that %i binds. For example, 3000000000 is
// stored as -1294967296, and ReadGoalRow's cast back to uint32_t gives 3000000000 again.
int32_t I32(uint32_t value)
{
    return static_cast<int32_t>(value);
}
} // namespace

int KvtDatabase::AddDistanceGoal(uint32_t distance, uint8_t unit, const DateParts *start,
                                 const DateParts *end)
{
    return AddGoal(GoalKind::Distance, distance, unit, start, end);
}

int KvtDatabase::AddTimeGoal(uint32_t seconds, const DateParts *start, const DateParts *end)
{
    // The unit argument does not matter for time and calories goals, since AddGoal stores kNoUnit
    // in its place.
    return AddGoal(GoalKind::Time, seconds, 0, start, end);
}

int KvtDatabase::AddCaloriesGoal(uint32_t calories, const DateParts *start, const DateParts *end)
{
    return AddGoal(GoalKind::Calories, calories, 0, start, end);
}

int KvtDatabase::UpdateDistanceGoal(int32_t goalId, uint32_t distance, uint8_t unit, const DateParts *start,
                                    const DateParts *end)
{
    return UpdateGoal(GoalKind::Distance, goalId, distance, unit, start, end);
}

int KvtDatabase::UpdateTimeGoal(int32_t goalId, uint32_t seconds, const DateParts *start,
                                const DateParts *end)
{
    return UpdateGoal(GoalKind::Time, goalId, seconds, 0, start, end);
}

int KvtDatabase::UpdateCaloriesGoal(int32_t goalId, uint32_t calories, const DateParts *start,
                                    const DateParts *end)
{
    return UpdateGoal(GoalKind::Calories, goalId, calories, 0, start, end);
}

int KvtDatabase::AddGoal(GoalKind kind, uint32_t target, uint8_t unit, const DateParts *start,
                         const DateParts *end)
{
    // A target of 0 is refused before anything is opened. From here on, each failure must close
    // the transaction that Begin opened or joined.
    if (!IsLoggedIn() || target == 0 || !start || !end || !Begin())
        return 0;
    int64_t from = 0;
    int64_t to = 0;
    // Both dates become local midnights as file times. An end on the same day as the start gives
    // to == from and is refused, since the end is the first day after the goal.
    if (!LocalDateToFileTime(start, &from) || !LocalDateToFileTime(end, &to) || to <= from)
    {
        End();
        return 0;
    }

    // Goal numbers are unique over all users.
    int64_t count = 0;
    // The count comes first because max() over an empty table gives NULL, so the very first goal
    // in the file gets number 0.
    if (!Exec(u"Select count(*) from Goal"))
    {
        Rollback();
        return 0;
    }
    m_table.GetInt64(0, 0, &count);
    int64_t goalId = 0;
    if (count != 0)
    {
        int64_t max = 0;
        if (!Exec(u"Select max( GoalID ) from Goal"))
        {
            Rollback();
            return 0;
        }
        m_table.GetInt64(0, 0, &max);
        goalId = max + 1;
    }
    // The number is stored as 32 bits: past the top it would repeat a number in use.
    if (goalId > INT32_MAX)
    {
        Rollback();
        return 0;
    }
    const int32_t id = static_cast<int32_t>(goalId);

    // The owner row goes in before the values. A failed GoalInfo insert then rolls both back, so
    // no goal is left half-written.
    int ok = Exec(u"Insert into Goal values ( '%s', %i )", {CurrentUser(), id});
    if (ok)
    {
        switch (kind)
        {
        case GoalKind::Distance:
            // The values follow the column order that the update statements name: number,
            // distance, unit, time, calories, time frame 0, frame type 1, from, to, status 0.
            ok = Exec(u"Insert into GoalInfo values ( %i, %i, %i, NULL, NULL, %i, %i, %I64i, %I64i, %i )",
                      {id, I32(target), unit, 0, 1, from, to, 0});
            break;
        case GoalKind::Time:
            ok = Exec(u"Insert into GoalInfo values ( %i, NULL, %i, %i, NULL, %i, %i, %I64i, %I64i, %i )",
                      {id, kNoUnit, I32(target), 0, 1, from, to, 0});
            break;
        // Every kind other than Distance and Time is stored as a calories goal.
        default:
            ok = Exec(u"Insert into GoalInfo values ( %i, NULL, %i, NULL, %i, %i, %i, %I64i, %I64i, %i )",
                      {id, kNoUnit, I32(target), 0, 1, from, to, 0});
            break;
        }
    }
    if (!ok)
    {
        Rollback();
        return 0;
    }
    // The goal counts as added only when the commit is accepted.
    return Commit();
}

int KvtDatabase::UpdateGoal(GoalKind kind, int32_t goalId, uint32_t target, uint8_t unit,
                            const DateParts *start, const DateParts *end)
{
    if (!IsLoggedIn() || target == 0 || !start || !end)
        return 0;
    if (!Begin())
    {
        End();
        return 0;
    }
    // The order of the dates is left to the goal page here.
    int64_t from = 0;
    int64_t to = 0;
    // An end before the start is stored as given.
    if (!LocalDateToFileTime(start, &from) || !LocalDateToFileTime(end, &to))
    {
        End();
        return 0;
    }
    // Only a goal of the logged-in user is rewritten.
    int ok;
    switch (kind)
    {
    case GoalKind::Distance:
        // A change of kind happens here: the other kinds' columns are set to NULL. The frame,
        // frame type and status are reset to the values that AddGoal writes.
        ok = Exec(
            u"Update GoalInfo set GoalDistance = %i, GoalDistanceUnit = %i, GoalTime = NULL, "
            u"GoalCalories = NULL, GoalTimeFrame = %i, GoalTimeFrameType = %i, GoalTimeFrameFrom = %I64i, "
            u"GoalTimeFrameTo = %I64i, GoalStatus = %i "
            u"where GoalID = %i and GoalID in (Select Goal.GoalID from Goal where Goal.UserID = '%s')",
            {I32(target), unit, 0, 1, from, to, 0, goalId, CurrentUser()});
        break;
    case GoalKind::Time:
        ok = Exec(
            u"Update GoalInfo set GoalDistance = NULL, GoalDistanceUnit = %i, GoalTime = %i, "
            u"GoalCalories = NULL, GoalTimeFrame = %i, GoalTimeFrameType = %i, GoalTimeFrameFrom = %I64i, "
            u"GoalTimeFrameTo = %I64i, GoalStatus = %i "
            u"where GoalID = %i and GoalID in (Select Goal.GoalID from Goal where Goal.UserID = '%s')",
            {kNoUnit, I32(target), 0, 1, from, to, 0, goalId, CurrentUser()});
        break;
    // As in AddGoal, every kind other than Distance and Time is written as calories.
    default:
        ok =
            Exec(u"Update GoalInfo set GoalDistance = NULL, GoalDistanceUnit = %i, GoalTime = NULL, "
                 u"GoalCalories = %i, GoalTimeFrame = %i, GoalTimeFrameType = %i, GoalTimeFrameFrom = %I64i, "
                 u"GoalTimeFrameTo = %I64i, GoalStatus = %i "
                 u"where GoalID = %i and GoalID in (Select Goal.GoalID from Goal where Goal.UserID = '%s')",
                 {kNoUnit, I32(target), 0, 1, from, to, 0, goalId, CurrentUser()});
        break;
    }
    if (!ok)
    {
        Rollback();
        return 0;
    }
    return Commit();
}

int KvtDatabase::DeleteGoal(int32_t goalId)
{
    if (!IsLoggedIn() || !Begin())
        return 0;
    // The values go first, while the owner row still tells whose they are.
    if (!Exec(u"Delete from GoalInfo "
              u"where GoalID = %i and GoalID in (Select Goal.GoalID from Goal where Goal.UserID = '%s')",
              {goalId, CurrentUser()}) ||
        !Exec(u"Delete from Goal where GoalID = %i and UserID = '%s'", {goalId, CurrentUser()}))
    {
        Rollback();
        return 0;
    }
    return Commit();
}

void KvtDatabase::ReadGoalRow(uint32_t row, GoalRecord *goal) const
{
    // A NULL or unreadable cell gives the fallback. A time goal's NULL distance reads as 0, while
    // a missing goal number reads as -1.
    auto number = [&](uint32_t column, int64_t fallback) {
        int64_t value = fallback;
        m_table.GetInt64(row, column, &value);
        return value;
    };
    // A date that cannot be read stays all zero.
    auto date = [&](uint32_t column) {
        DateParts parts{0, 0, 0};
        int64_t value = 0;
        if (m_table.GetInt64(row, column, &value))
            vxtime::FileTimeToDate(value, &parts);
        return parts;
    };
    GoalRecord read{};
    read.distance = static_cast<uint32_t>(number(0, 0));
    read.distanceUnit = static_cast<uint8_t>(number(1, 0));
    read.time = static_cast<uint32_t>(number(2, 0));
    read.calories = static_cast<uint32_t>(number(3, 0));
    read.start = date(4);
    read.end = date(5);
    read.status = static_cast<uint8_t>(number(6, 0));
    read.goalId = static_cast<int32_t>(number(7, -1));
    // The stored time-frame columns are not read; every record gets 0 and Day.
    read.timeFrame = 0;
    read.timeFrameType = PeriodUnit::Day;
    *goal = read;
}

void KvtDatabase::FillGoalProgress(GoalRecord *goal)
{
    // Progress is zeroed first, so a date that does not convert, or a failed sum, leaves 0 rather
    // than the caller's old values.
    goal->doneDistance = 0;
    goal->doneDuration = 0;
    goal->doneCalories = 0;
    int64_t from = 0;
    int64_t to = 0;
    PeriodSums sums;
    // SumPeriod covers [start, end), and since end is the first day after the goal, the goal's
    // last day is included.
    if (!LocalDateToFileTime(&goal->start, &from) || !LocalDateToFileTime(&goal->end, &to) ||
        !SumPeriod(from, to, &sums))
        return;
    // Distance progress counts running and walking together: 5000 run plus 2000 walk gives 7000.
    goal->doneDistance = sums.runDistance + sums.walkDistance;
    goal->doneDuration = sums.duration;
    goal->doneCalories = sums.calories;
}

int KvtDatabase::GetGoals(GoalRecord *goals, int32_t capacity)
{
    if (!IsLoggedIn())
        return -1;
    // The transaction keeps the list and every progress sum on one state of the file. Its result
    // is not checked; a failed Begin only loses that.
    Begin();
    int result;
    if (!goals)
    {
        int64_t count = 0;
        if (Exec(u"Select count(*) from GoalInfo "
                 u"INNER JOIN Goal ON Goal.GoalID = GoalInfo.GoalID and Goal.UserID = '%s'",
                 {CurrentUser()}))
        {
            m_table.GetInt64(0, 0, &count);
            result = static_cast<int>(count);
        }
        else
        {
            result = -1;
        }
    }
    else if (!Exec(kListGoals, {CurrentUser()}))
    {
        result = -1;
    }
    else
    {
        // The rows are copied out first: each progress sum reuses the result table.
        const uint32_t rows =
            std::min<uint32_t>(m_table.GetRowCount(), capacity > 0 ? static_cast<uint32_t>(capacity) : 0);
        for (uint32_t i = 0; i < rows; ++i)
            ReadGoalRow(i, &goals[i]);
        for (uint32_t i = 0; i < rows; ++i)
            FillGoalProgress(&goals[i]);
        result = static_cast<int>(rows);
    }
    End();
    return result;
}

int KvtDatabase::GetCurrentGoal(GoalRecord *goal)
{
    if (!IsLoggedIn() || !goal)
        return 0;
    // Unlike GetGoals, this runs without Begin, so the goal row and its progress sum are read in
    // separate statements.
    if (!Exec(kCurrentGoal, {CurrentUser(), CurrentUser()}))
        return 0;
    // No row means no current goal; the record stays as it was, and the result is still 1.
    if (m_table.GetRowCount() != 1)
        return 1;
    ReadGoalRow(0, goal);
    FillGoalProgress(goal);
    return 1;
}
