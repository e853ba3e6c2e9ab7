// The progress towards the current goal that the home, My Runs and My Goal pages and the share
// picture show, and the My Runs page's goal line.

#include <memory>
#include <new>
#include <optional>

#include "app/KVTDlg.h"
#include "resources/StringIds.h"
#include "store/GoalProgress.h"
#include "store/KvtDatabase.h"
#include "store/PackedDate.h"

// Rebuilds the cached goal summary from the database's current goal and formats it as text when
// asked. UpdateGoalSummary must run first, because TargetText, GoalLineText and GoalToGoText only
// read m_GoalSummary, which owns the goal record it was built from. Figures and unit text come
// from vxgoal::SummaryFigures when it returns a value. The period comes from the goal's start and
// end dates.
void CKVTDlg::UpdateGoalSummary()
{
    // Nothing of the previous read may show through a failed one.
    m_GoalSummary = GoalSummary{};
    m_GoalSummary.unitText = LoadStringText(kStrUnitKm);
    // If this allocation fails, the summary stays empty apart from the kilometre unit text.
    auto goal = std::unique_ptr<GoalRecord>(new (std::nothrow) GoalRecord{});
    if (!goal)
        return;
    // The first goal ever stored has id 0: only -1 means that there is none.
    goal->goalId = -1;
    if (!m_pDatabase || !m_pDatabase->GetCurrentGoal(goal.get()))
        return;
    GoalSummary &s = m_GoalSummary;
    GoalRecord &g = *goal;
    // Without figures, kind and targets keep their defaults, but the goal and its period are still
    // stored.
    if (const std::optional<vxgoal::GoalSummaryFigures> figures = vxgoal::SummaryFigures(g, m_bMetric != 0))
    {
        s.kind = static_cast<GoalKind>(figures->kind);
        s.target = figures->target;
        s.remaining = figures->remaining;
        s.targetDistance = figures->targetDistance;
        s.remainingDistance = figures->remainingDistance;
        // The reached flag is written back into the owned record, where GoalLineText reads it as
        // status.
        g.status = figures->reached ? 1 : 0;
        if (figures->kind == GoalKind::Distance)
            s.unitText = LoadStringText(m_bMetric ? kStrUnitKm : kStrUnitMiles);
        else
            s.unitText = LoadStringText(figures->kind == GoalKind::Time ? kStrUnitHours : kStrUnitCal);
    }
    int days = 0;
    int count = 0;
    // Only the day count is used; count is discarded.
    vxtime::DaysBetweenPackedDates(vxtime::PackDate(g.start), vxtime::PackDate(g.end), &days, &count);
    s.periodLength = static_cast<uint32_t>(days);
    s.periodUnit = PeriodUnit::Day;
    // A period of 0 or 1 takes the singular text, and 7 takes the plural.
    s.periodText = LoadStringText(s.periodLength < 2 ? kStrUnitDay : kStrUnitDays);
    s.goal = std::move(goal);
}

// For example, a 5.0 distance target over 7 days with "/" as the separator gives 5.0, unit, "/",
// 7, period text.
CString GoalSummary::TargetText(const char16_t *between) const
{
    CString text;
    if (kind == GoalKind::Distance)
        text.Format(u"%.1f%s%s%d%s", targetDistance, unitText.GetString(), between, periodLength,
                    periodText.GetString());
    else
        text.Format(u"%d%s%s%d%s", target, unitText.GetString(), between, periodLength,
                    periodText.GetString());
    return text;
}

CString CKVTDlg::GoalLineText() const
{
    const GoalSummary &s = m_GoalSummary;
    // Yields no line when there is no goal or when neither target is set.
    if (!s.HasGoal() || (s.target == 0 && !(s.targetDistance > 0.0)))
        return CString();
    CString text = LoadStringText(kStrGoalColon);
    text += u"<";
    text += s.TargetText(u"/");
    text += u"> ";
    text += s.goal->status ? LoadStringText(kStrFinished) : GoalToGoText();
    return text;
}

CString CKVTDlg::GoalToGoText() const
{
    const GoalSummary &s = m_GoalSummary;
    CString left;
    // Distances that fall below the step show the less-than text instead of tenths.
    if (s.kind == GoalKind::Distance && !vxgoal::DistanceBelowStep(s.remainingDistance))
        left.Format(LoadStringText(kStrTenthsToGo).GetString(), s.remainingDistance, s.unitText.GetString());
    else if (s.kind == GoalKind::Distance)
        left.Format(LoadStringText(kStrLessThanTenthToGo).GetString(), s.unitText.GetString());
    else if (s.remaining >= 1)
        left.Format(LoadStringText(kStrWholeToGo).GetString(), s.remaining, s.unitText.GetString());
    else
        left.Format(LoadStringText(kStrLessThanOneToGo).GetString(), s.unitText.GetString());
    return left;
}
