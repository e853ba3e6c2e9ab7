// The progress towards the current goal that the home, My Runs and My Goal pages and the share
// picture show, and the My Runs page's goal line.

#include <memory>
#include <new>

#include "app/KVTDlg.h"
#include "resources/StringIds.h"
#include "store/KvtDatabase.h"
#include "store/PackedDate.h"

namespace
{
// Metres to the goal's distance units, in the single precision the graph also takes.
constexpr float kGraphKmPerMetre = 0.001f;
constexpr float kGraphMilesPerMetre = 0.000621371192f;
} // namespace

void CKVTDlg::UpdateGoalSummary()
{
    // Nothing of the previous read may show through a failed one.
    m_GoalSummary = GoalSummary{};
    m_GoalSummary.unitText = LoadStringText(kStrUnitKm);
    auto goal = std::unique_ptr<GoalRecord>(new (std::nothrow) GoalRecord{});
    if (!goal)
        return;
    // The first goal ever stored has id 0: only -1 means that there is none.
    goal->goalId = -1;
    if (!m_pDatabase || !m_pDatabase->GetCurrentGoal(goal.get()))
        return;
    GoalSummary &s = m_GoalSummary;
    GoalRecord &g = *goal;
    if (g.distance > 0)
    {
        s.kind = GoalKind::Distance;
        s.target = g.distance;
        s.remaining = s.target > g.doneDistance ? s.target - g.doneDistance : 0;
        g.status = s.target > g.doneDistance ? 0 : 1;
        const float factor = m_bMetric ? kGraphKmPerMetre : kGraphMilesPerMetre;
        s.unitText = LoadStringText(m_bMetric ? kStrUnitKm : kStrUnitMiles);
        s.targetDistance = static_cast<double>(s.target) * factor;
        s.remainingDistance = static_cast<double>(s.remaining) * factor;
    }
    else if (g.time != 0)
    {
        s.kind = GoalKind::Time;
        s.unitText = LoadStringText(kStrUnitHours);
        s.target = g.time / 3600;
        s.remaining = g.time > g.doneDuration ? (g.time - g.doneDuration) / 3600 : 0;
        g.status = g.time > g.doneDuration ? 0 : 1;
    }
    else if (g.calories > 0)
    {
        s.kind = GoalKind::Calories;
        s.unitText = LoadStringText(kStrUnitCal);
        s.target = g.calories;
        s.remaining = s.target > g.doneCalories ? s.target - g.doneCalories : 0;
        g.status = s.target > g.doneCalories ? 0 : 1;
    }
    int days = 0;
    int count = 0;
    vxtime::DaysBetweenPackedDates(vxtime::PackDate(g.start), vxtime::PackDate(g.end), &days, &count);
    s.periodLength = static_cast<uint32_t>(days);
    s.periodUnit = PeriodUnit::Day;
    s.periodText = LoadStringText(s.periodLength < 2 ? kStrUnitDay : kStrUnitDays);
    s.goal = std::move(goal);
}

CString CKVTDlg::GoalLineText() const
{
    const GoalSummary &s = m_GoalSummary;
    if (!s.HasGoal() || (s.target == 0 && !(s.targetDistance > 0.0)))
        return CString();
    CString text = LoadStringText(kStrGoalColon);
    CString piece;
    if (s.kind == GoalKind::Distance)
        piece.Format(u"<%.1f%s/%d%s> ", s.targetDistance, s.unitText.GetString(), s.periodLength,
                     s.periodText.GetString());
    else
        piece.Format(u"<%d%s/%d%s> ", s.target, s.unitText.GetString(), s.periodLength,
                     s.periodText.GetString());
    text += piece;
    CString status;
    if (s.goal->status)
        status = LoadStringText(kStrFinished);
    else if (s.kind == GoalKind::Distance && s.remainingDistance >= 0.1)
        status.Format(LoadStringText(kStrTenthsToGo).GetString(), s.remainingDistance,
                      s.unitText.GetString());
    else if (s.kind == GoalKind::Distance)
        status.Format(LoadStringText(kStrLessThanTenthToGo).GetString(), s.unitText.GetString());
    else if (s.remaining >= 1)
        status.Format(LoadStringText(kStrWholeToGo).GetString(), s.remaining, s.unitText.GetString());
    else
        status.Format(LoadStringText(kStrLessThanOneToGo).GetString(), s.unitText.GetString());
    text += status;
    return text;
}
