// Goal progress (`store/GoalProgress.h`, `vxgoal`)
// - Plain functions without Qt (`tests/store/GoalProgress_test.cpp`): from a goal's targets and the sums the
//   store read for its days, the kind (the first target above 0: distance, time, calories), target, done,
//   remaining and reached (`Progress`, `ProgressOfTargets`, `ProgressOfRecord`); the share done in steps
//   (`ShareDone`: the home page's marker), the figures of the home page's goal block and the My Runs goal
//   line (`SummaryFigures`: whole hours, single-precision distance factors) and what is still to go in the
//   user's unit (`ToGo`, with the "less than" test of the texts). The goal list, the home page, the My Runs
//   goal line and the share picture only word and place what it gives.

#pragma once

// How far a goal has come, worked out once for every page that shows it: the home page's marker
// and "to go" label, the My Runs goal line, the goal list's "to go" and the share picture. The store
// gives the targets and the sums done inside the goal's days (store/KvtDatabaseGoals.cpp); the pages
// only word and place what these functions give.

#include <cstdint>
#include <optional>

#include "store/GoalRecord.h"
#include "store/Units.h"

namespace vxgoal
{
// A goal's progress in the units the store keeps: metres, seconds or calories.
struct GoalProgress
{
    GoalKind kind = GoalKind::Distance;
    std::uint32_t target = 0;
    std::uint32_t done = 0;
    std::uint32_t remaining = 0; // target less done; 0 once reached
    bool reached = false;        // done is not below the target
};

GoalProgress Progress(GoalKind kind, std::uint32_t target, std::uint32_t done);

// The kind is that of the first target above 0, in the order distance, time, calories; a goal
// without any target is a calories goal of 0 (reached).
GoalProgress ProgressOfTargets(std::uint32_t distance, std::uint32_t time, std::uint32_t calories,
                               std::uint32_t doneDistance, std::uint32_t doneTime,
                               std::uint32_t doneCalories);
GoalProgress ProgressOfRecord(const GoalRecord &record);

// The share of the target done (the percentage, with `steps` 100), in `steps` parts, cut rather
// than rounded up to a part not yet reached; none when it cannot be told from the two numbers
// (nothing left, or more left than the target). The home page's progress marker travels 162 such
// parts along its bar.
std::optional<std::uint32_t> ShareDone(std::uint32_t target, std::uint32_t remaining, std::uint32_t steps);

// The current goal as the home page and the My Runs goal line show it. Distances are converted at
// single precision, hours are whole hours (so less than an hour left is 0 hours).
struct GoalSummaryFigures
{
    GoalKind kind = GoalKind::Distance;
    std::uint32_t target = 0;    // metres, whole hours or calories
    std::uint32_t remaining = 0; // in the same unit
    double targetDistance = 0.0; // distance goals: in kilometres or miles
    double remainingDistance = 0.0;
    bool reached = false;
};
// None for a goal without any target: it is not shown, and its record keeps its status.
std::optional<GoalSummaryFigures> SummaryFigures(const GoalRecord &record, bool metric);

// What is still to go of an open goal in the unit the user reads it in: kilometres or miles
// (`metric` stands for the goal's own distance unit in the goal list), whole hours, calories.
struct StillToGo
{
    double distance = 0.0;   // distance goals
    std::uint32_t whole = 0; // time goals: whole hours; calories goals: calories
    // Less than the smallest amount the "to go" texts write: 0.1 of a distance unit, one hour or
    // one calorie.
    bool belowStep = false;
};
StillToGo ToGo(const GoalProgress &progress, bool metric);

// The "less than" test of the "to go" texts on figures already in the user's unit.
constexpr bool DistanceBelowStep(double distanceInUnit)
{
    return !(distanceInUnit >= 0.1);
}
} // namespace vxgoal
