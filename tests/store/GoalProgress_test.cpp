/*
 * Tests the goal progress figures taken from a GoalRecord. ProgressOfRecord picks the goal kind
 * from the first target above zero and gives target, done, remaining and reached. ShareDone turns
 * target and remaining into a count of steps done. SummaryFigures and ToGo put these into the
 * user's unit: kilometres or miles, whole hours, or calories. The vxunits helpers do the rounding
 * and unit conversion, and the static_asserts fix the single-precision distance factors at compile
 * time.
 */
#include "store/GoalProgress.h"

#include "store/GoalRecord.h"
#include "store/Units.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>

using namespace vxgoal;

namespace
{
// The factors as the Parts give them, and as the single-precision factors come out.
constexpr double kKmSingle = 0.0010000000474974513;
// These are the double values of the float factors; for example 0.001f widened to double is
// 0.0010000000474974513.
constexpr double kMilesSingle = 0.000621371204033494;

// The first argument picks metric (true) or miles (false); these checks run at compile time, so
// DistancePerMetre must be constexpr.
static_assert(vxunits::DistancePerMetre(true, vxunits::Precision::Single) == kKmSingle);
static_assert(vxunits::DistancePerMetre(false, vxunits::Precision::Single) == kMilesSingle);
// The single-precision factors are those of the float literals the graph was first written with.
static_assert(static_cast<float>(vxunits::kMilesPerMetre) == 0.000621371192f);
static_assert(static_cast<float>(vxunits::kKilometresPerMetre) == 0.001f);

// Three targets (distance in metres, time in seconds, calories) are followed by the three done
// figures in the same order; goalId has no bearing on any result.
GoalRecord Record(uint32_t distance, uint32_t time, uint32_t calories, uint32_t doneDistance,
                  uint32_t doneTime, uint32_t doneCalories)
{
    GoalRecord r{};
    r.goalId = 7;
    r.distance = distance;
    r.time = time;
    r.calories = calories;
    r.doneDistance = doneDistance;
    r.doneDuration = doneTime;
    r.doneCalories = doneCalories;
    return r;
}

// remaining is target minus done, kept at zero once done reaches target, for example 5000 - 2660 =
// 2340; reached is done >= target.
TEST(GoalProgress, TargetDoneRemainingReached)
{
    const struct
    {
        const char *name;
        GoalRecord record;
        GoalKind kind;
        uint32_t target, done, remaining;
        bool reached;
    } cases[] = {
        {"distance open", Record(5000, 0, 0, 2660, 9999, 999), GoalKind::Distance, 5000, 2660, 2340, false},
        {"distance one metre short", Record(5000, 0, 0, 4999, 0, 0), GoalKind::Distance, 5000, 4999, 1,
         false},
        {"distance reached exactly", Record(5000, 0, 0, 5000, 0, 0), GoalKind::Distance, 5000, 5000, 0, true},
        {"distance overshot", Record(5000, 0, 0, 12000, 0, 0), GoalKind::Distance, 5000, 12000, 0, true},
        {"distance nothing done", Record(5000, 0, 0, 0, 0, 0), GoalKind::Distance, 5000, 0, 5000, false},
        {"time open", Record(0, 36000, 0, 9999, 33600, 0), GoalKind::Time, 36000, 33600, 2400, false},
        {"time reached exactly", Record(0, 36000, 0, 0, 36000, 0), GoalKind::Time, 36000, 36000, 0, true},
        {"time overshot", Record(0, 3600, 0, 0, 4000000000u, 0), GoalKind::Time, 3600, 4000000000u, 0, true},
        {"calories open", Record(0, 0, 300, 0, 0, 299), GoalKind::Calories, 300, 299, 1, false},
        {"calories reached exactly", Record(0, 0, 300, 0, 0, 300), GoalKind::Calories, 300, 300, 0, true},
        {"calories overshot", Record(0, 0, 300, 0, 0, 301), GoalKind::Calories, 300, 301, 0, true},
        // The first target above 0 decides, in the order distance, time, calories.
        {"distance before time", Record(1000, 3600, 300, 10, 20, 30), GoalKind::Distance, 1000, 10, 990,
         false},
        {"time before calories", Record(0, 3600, 300, 10, 20, 30), GoalKind::Time, 3600, 20, 3580, false},
        // No target at all: a calories goal of nothing, reached by nothing.
        {"zero target", Record(0, 0, 0, 10, 20, 30), GoalKind::Calories, 0, 30, 0, true},
        {"largest target", Record(0xFFFFFFFFu, 0, 0, 0, 0, 0), GoalKind::Distance, 0xFFFFFFFFu, 0,
         0xFFFFFFFFu, false},
    };
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.name);
        // Figures not for the chosen kind, such as doneDuration in a distance goal, are ignored.
        const GoalProgress p = ProgressOfRecord(c.record);
        EXPECT_EQ(p.kind, c.kind);
        EXPECT_EQ(p.target, c.target);
        EXPECT_EQ(p.done, c.done);
        EXPECT_EQ(p.remaining, c.remaining);
        EXPECT_EQ(p.reached, c.reached);
    }
}

TEST(GoalProgress, ShareDoneIsCutAndUnknownWithoutAnythingLeft)
{
    const struct
    {
        uint32_t target, remaining, steps;
        // No value when nothing is left, when remaining exceeds target, or when target is 0.
        std::optional<uint32_t> share;
    } cases[] = {
        {10, 10, 162, 0u},          // just begun
        {10, 5, 162, 81u},          // half way
        {10, 1, 162, 145u},         // 145.8: cut, never rounded up
        {3, 1, 162, 108u},          // 108 exactly
        {5000, 2340, 162, 86u},     // 86.184
        {5000, 1, 100, 99u},        // all but done
        {10, 0, 162, std::nullopt}, // nothing left: reached, or less than one whole hour to go
        {10, 11, 162, std::nullopt}, {0, 0, 162, std::nullopt},
        {0xFFFFFFFFu, 1, 162, 161u}, // no overflow on the way
    };
    for (const auto &c : cases)
    {
        // The trace names the failing case by target and remaining.
        SCOPED_TRACE(testing::Message() << c.target << " " << c.remaining);
        EXPECT_EQ(ShareDone(c.target, c.remaining, c.steps), c.share);
    }
}

// Time targets are shown in whole hours, cut down: 36000 s is 10, and 36000 - 28860 = 7140 s left
// is 1.
TEST(GoalProgress, SummaryInTheUsersUnit)
{
    const struct
    {
        const char *name;
        GoalRecord record;
        bool metric;
        GoalKind kind;
        uint32_t target, remaining;
        // Distances are compared with EXPECT_EQ, so SummaryFigures must multiply by exactly the
        // single-precision factors above.
        double targetDistance, remainingDistance;
        bool reached;
    } cases[] = {
        {"km", Record(5000, 0, 0, 2660, 0, 0), true, GoalKind::Distance, 5000, 2340, 5000 * kKmSingle,
         2340 * kKmSingle, false},
        {"miles", Record(5000, 0, 0, 2660, 0, 0), false, GoalKind::Distance, 5000, 2340, 5000 * kMilesSingle,
         2340 * kMilesSingle, false},
        {"km reached exactly", Record(5000, 0, 0, 5000, 0, 0), true, GoalKind::Distance, 5000, 0,
         5000 * kKmSingle, 0.0, true},
        {"miles overshot", Record(1609, 0, 0, 99999, 0, 0), false, GoalKind::Distance, 1609, 0,
         1609 * kMilesSingle, 0.0, true},
        // Whole hours, cut: 40 minutes left is 0 hours.
        {"time 40 minutes left", Record(0, 36000, 0, 0, 33600, 0), true, GoalKind::Time, 10, 0, 0.0, 0.0,
         false},
        {"time 1 h 59 min left", Record(0, 36000, 0, 0, 28860, 0), false, GoalKind::Time, 10, 1, 0.0, 0.0,
         false},
        {"time reached exactly", Record(0, 36000, 0, 0, 36000, 0), true, GoalKind::Time, 10, 0, 0.0, 0.0,
         true},
        {"time under an hour", Record(0, 1800, 0, 0, 0, 0), true, GoalKind::Time, 0, 0, 0.0, 0.0, false},
        {"calories", Record(0, 0, 500, 0, 0, 120), false, GoalKind::Calories, 500, 380, 0.0, 0.0, false},
        {"calories overshot", Record(0, 0, 500, 0, 0, 501), true, GoalKind::Calories, 500, 0, 0.0, 0.0, true},
    };
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::optional<GoalSummaryFigures> s = SummaryFigures(c.record, c.metric);
        // ASSERT_TRUE leaves the whole test at the first case without figures, so later cases
        // never read an empty optional.
        ASSERT_TRUE(s);
        EXPECT_EQ(s->kind, c.kind);
        EXPECT_EQ(s->target, c.target);
        EXPECT_EQ(s->remaining, c.remaining);
        EXPECT_EQ(s->targetDistance, c.targetDistance);
        EXPECT_EQ(s->remainingDistance, c.remainingDistance);
        EXPECT_EQ(s->reached, c.reached);
    }
    // A goal without any target has nothing to show.
    EXPECT_FALSE(SummaryFigures(Record(0, 0, 0, 5, 5, 5), true));
    EXPECT_FALSE(SummaryFigures(Record(0, 0, 0, 0, 0, 0), false));
}

// belowStep is set when less than one display step is left: 0.1 km or 0.1 mile for distance, one
// hour for time.
TEST(GoalProgress, StillToGoInTheUsersUnit)
{
    const struct
    {
        const char *name;
        GoalProgress progress;
        bool metric;
        double distance;
        uint32_t whole;
        // For example, 100 m is 0.1 km and not below the step, while 99 m is; in miles, 161 m is
        // about 0.10004 and 160 m about 0.0994.
        bool belowStep;
    } cases[] = {
        {"5 km", Progress(GoalKind::Distance, 5000, 0), true, 5.0, 0, false},
        {"0.1 km", Progress(GoalKind::Distance, 5000, 4900), true, 0.1, 0, false},
        {"0.099 km", Progress(GoalKind::Distance, 5000, 4901), true, 0.099, 0, true},
        {"0.05 km", Progress(GoalKind::Distance, 5000, 4950), true, 0.05, 0, true},
        {"2500 m in miles", Progress(GoalKind::Distance, 5000, 2500), false, 2500 * 0.000621371192, 0, false},
        {"161 m in miles", Progress(GoalKind::Distance, 5000, 4839), false, 161 * 0.000621371192, 0, false},
        {"160 m in miles", Progress(GoalKind::Distance, 5000, 4840), false, 160 * 0.000621371192, 0, true},
        {"reached", Progress(GoalKind::Distance, 5000, 6000), true, 0.0, 0, true},
        {"2 hours", Progress(GoalKind::Time, 7200, 0), true, 0.0, 2, false},
        {"1 h 59 min", Progress(GoalKind::Time, 7140, 0), true, 0.0, 1, false},
        {"30 minutes", Progress(GoalKind::Time, 7200, 5400), false, 0.0, 0, true},
        {"1 calorie", Progress(GoalKind::Calories, 300, 299), true, 0.0, 1, false},
        {"300 calories", Progress(GoalKind::Calories, 300, 0), true, 0.0, 300, false},
    };
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.name);
        // For time, whole is the remaining seconds in whole hours, cut down; for calories it is
        // the remaining calories themselves.
        const StillToGo left = ToGo(c.progress, c.metric);
        EXPECT_DOUBLE_EQ(left.distance, c.distance);
        EXPECT_EQ(left.whole, c.whole);
        EXPECT_EQ(left.belowStep, c.belowStep);
    }
}

// WholeDistance rounds half up: 1500 m is 1.5 km and gives 2, while 804 m is 0.4996 miles and
// gives 0.
TEST(Units, WholeFiguresOfTheSharePicture)
{
    const struct
    {
        uint32_t metres;
        bool metric;
        int whole;
    } cases[] = {
        {10000, false, 6}, // 6.21 miles
        {10000, true, 10}, // 10 km
        {1499, true, 1},   // 1.499 km
        {1500, true, 2},   // half up
        {804, false, 0},   // 0.4996 miles
        {805, false, 1},   // 0.5002 miles
        {0, true, 0},
    };
    for (const auto &c : cases)
        EXPECT_EQ(vxunits::WholeDistance(c.metres, c.metric), c.whole)
            << c.metres << (c.metric ? " km" : " miles");
    EXPECT_EQ(vxunits::WholeHours(3599), 0u);
    EXPECT_EQ(vxunits::WholeHours(3600), 1u);
    EXPECT_EQ(vxunits::WholeHours(7199), 1u);
    // WholeHours cuts down: 4294967295 / 3600 = 1193046.47, which gives 1193046.
    EXPECT_EQ(vxunits::WholeHours(0xFFFFFFFFu), 1193046u);
    EXPECT_DOUBLE_EQ(vxunits::DistanceInUnit(1609.344, false), 1609.344 * 0.000621371192);
    // The metric conversion is a plain multiplication by 0.001, so it is compared exactly.
    EXPECT_EQ(vxunits::DistanceInUnit(2340, true), 2340 * 0.001);
}
} // namespace
