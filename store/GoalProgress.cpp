/*
 * Turns a goal's targets and the sums done into progress figures, with no state shared between
 * calls. ProgressOfRecord passes a record's targets to ProgressOfTargets, which picks the kind and
 * leaves the arithmetic to Progress. SummaryFigures and ToGo then convert that progress into the
 * units the pages show, and ShareDone gives the marker's position.
 */
#include "store/GoalProgress.h"

#include "store/GoalRecord.h"

namespace vxgoal
{
GoalProgress Progress(GoalKind kind, std::uint32_t target, std::uint32_t done)
{
    GoalProgress p;
    p.kind = kind;
    p.target = target;
    p.done = done;
    p.reached = done >= target;
    // Subtracting only when not reached keeps target - done from wrapping: target 5000 and done
    // 7000 give remaining 0.
    p.remaining = p.reached ? 0 : target - done;
    return p;
}

GoalProgress ProgressOfTargets(std::uint32_t distance, std::uint32_t time, std::uint32_t calories,
                               std::uint32_t doneDistance, std::uint32_t doneTime, std::uint32_t doneCalories)
{
    if (distance > 0)
        return Progress(GoalKind::Distance, distance, doneDistance);
    if (time > 0)
        return Progress(GoalKind::Time, time, doneTime);
    return Progress(GoalKind::Calories, calories, doneCalories);
}

GoalProgress ProgressOfRecord(const GoalRecord &record)
{
    return ProgressOfTargets(record.distance, record.time, record.calories, record.doneDistance,
                             record.doneDuration, record.doneCalories);
}

std::optional<std::uint32_t> ShareDone(std::uint32_t target, std::uint32_t remaining, std::uint32_t steps)
{
    // These checks also guarantee target is above 0 before the division below.
    if (remaining == 0 || remaining > target)
        return std::nullopt;
    // The product is taken in 64 bits so target times steps cannot overflow. For example, target
    // 10000, remaining 2500 and steps 162 give 7500 * 162 / 10000 = 121.5, cut to 121.
    return static_cast<std::uint32_t>(static_cast<std::uint64_t>(target - remaining) * steps / target);
}

std::optional<GoalSummaryFigures> SummaryFigures(const GoalRecord &record, bool metric)
{
    const GoalProgress p = ProgressOfRecord(record);
    // A target of 0 can only come from the calories fallback of a goal with no target at all.
    if (p.target == 0)
        return std::nullopt;
    GoalSummaryFigures s;
    s.kind = p.kind;
    s.reached = p.reached;
    switch (p.kind)
    {
    case GoalKind::Distance:
        s.target = p.target;
        s.remaining = p.remaining;
        s.targetDistance = vxunits::DistanceInUnit(p.target, metric, vxunits::Precision::Single);
        s.remainingDistance = vxunits::DistanceInUnit(p.remaining, metric, vxunits::Precision::Single);
        break;
    case GoalKind::Time:
        s.target = vxunits::WholeHours(p.target);
        s.remaining = vxunits::WholeHours(p.remaining);
        break;
    default:
        s.target = p.target;
        s.remaining = p.remaining;
        break;
    }
    return s;
}

StillToGo ToGo(const GoalProgress &progress, bool metric)
{
    StillToGo left;
    if (progress.kind == GoalKind::Distance)
    {
        // This call passes no precision, unlike SummaryFigures, so the goal list's distance may
        // differ slightly from the summary's.
        left.distance = vxunits::DistanceInUnit(progress.remaining, metric);
        left.belowStep = DistanceBelowStep(left.distance);
        return left;
    }
    left.whole =
        progress.kind == GoalKind::Time ? vxunits::WholeHours(progress.remaining) : progress.remaining;
    left.belowStep = left.whole == 0;
    return left;
}
} // namespace vxgoal
