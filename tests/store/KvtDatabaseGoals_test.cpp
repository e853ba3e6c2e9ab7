/*
 * Tests the goal calls of KvtDatabase through GoalStoreTest, which extends RunStoreTest and
 * reaches its m_db, LoginAs, StoreAt and Count. The tests expect to start logged in as ann, with
 * bob as a second user. Each test changes goals through the public calls, or writes rows straight
 * into the file with Peek, then reads back either the raw GoalInfo columns with Row or the records
 * with Goals. Besides the values they check the goal numbering, who may change a goal, list order
 * and capacity, the progress window, and that no call leaves a transaction open.
 */
#include "store/KvtDatabase.h"

#include "tests/store/RunStoreTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

using namespace storetest;

namespace
{
// Day takes day, month, year, so these are 1 and 8 March 2010.
const DateParts kMar1 = Day(1, 3, 2010);
const DateParts kMar8 = Day(8, 3, 2010);

// A record whose every field is set, to see what an operation leaves alone.
GoalRecord Untouched()
{
    // Value-initialised, so every field is zero except the ones set to 4242 and the start date,
    // which show whether a call wrote into the record.
    GoalRecord goal{};
    goal.goalId = 4242;
    goal.distance = 4242;
    goal.doneDistance = 4242;
    goal.start = Day(2, 2, 2002);
    return goal;
}

// Adds the two readers the goal tests share: the records as GetGoals returns them, and one
// GoalInfo row as the file holds it.
class GoalStoreTest : public RunStoreTest
{
  protected:
    // Sizes the buffer to the capacity, then shrinks it to the returned count; a negative count,
    // such as -1 on failure, gives an empty vector. It also checks that GetGoals did not leave a
    // transaction open.
    std::vector<GoalRecord> Goals(int32_t capacity = 20)
    {
        std::vector<GoalRecord> goals(static_cast<std::size_t>(capacity));
        const int n = m_db.GetGoals(goals.data(), capacity);
        EXPECT_GE(n, 0);
        EXPECT_EQ(0, m_db.InTransaction());
        goals.resize(static_cast<std::size_t>(n < 0 ? 0 : n));
        return goals;
    }

    // Joins the GoalInfo columns of one goal into one comma-separated text; quote() prints a NULL
    // as "NULL", so an unset target can be told from a stored 0. Example: a distance goal of 10000
    // in unit 1 starts "10000,1,NULL,NULL,".
    std::u16string Row(int goalId)
    {
        Peek peek(m_db.GetPath());
        EXPECT_EQ(
            1, peek.Run(u"select quote(GoalDistance) || ',' || GoalDistanceUnit || ',' || "
                        u"quote(GoalTime) || ',' || quote(GoalCalories) || ',' || GoalTimeFrame || ',' || "
                        u"GoalTimeFrameType || ',' || GoalTimeFrameFrom || ',' || GoalTimeFrameTo || ',' || "
                        u"GoalStatus from GoalInfo where GoalID = " +
                        U16(std::to_string(goalId))));
        std::u16string text;
        peek.Table().GetText(0, 0, &text);
        return text;
    }
};

// GoalTimeFrameFrom and GoalTimeFrameTo as the store writes them for kMar1 and kMar8.
const char16_t kMar1To8[] = u"129118752000000000,129124800000000000";
} // namespace

// Each kind fills only its own target column and leaves the other two NULL. A goal that is not a
// distance goal gets unit 255, and all three kinds get time frame 0, frame type 1 (read back as
// PeriodUnit::Day) and status 0.
TEST_F(GoalStoreTest, EachKindIsWrittenWithItsOneTarget)
{
    ASSERT_EQ(1, m_db.AddDistanceGoal(10000, 1, &kMar1, &kMar8));
    ASSERT_EQ(1, m_db.AddTimeGoal(3600, &kMar1, &kMar8));
    ASSERT_EQ(1, m_db.AddCaloriesGoal(900, &kMar1, &kMar8));
    // Goals are numbered 0, 1 and 2 in the order they are added.
    EXPECT_EQ(u"10000,1,NULL,NULL,0,1," + std::u16string(kMar1To8) + u",0", Row(0));
    EXPECT_EQ(u"NULL,255,3600,NULL,0,1," + std::u16string(kMar1To8) + u",0", Row(1));
    EXPECT_EQ(u"NULL,255,NULL,900,0,1," + std::u16string(kMar1To8) + u",0", Row(2));
    EXPECT_EQ(3, Count(u"select count(*) from Goal where UserID = 'ann'"));

    // NULL targets come back as 0 in the records.
    const std::vector<GoalRecord> goals = Goals();
    ASSERT_EQ(3u, goals.size());
    EXPECT_EQ(0, goals[0].goalId);
    EXPECT_EQ(10000u, goals[0].distance);
    EXPECT_EQ(1u, goals[0].distanceUnit);
    EXPECT_EQ(0u, goals[0].time);
    EXPECT_EQ(0u, goals[0].calories);
    EXPECT_EQ(1, goals[1].goalId);
    EXPECT_EQ(0u, goals[1].distance);
    EXPECT_EQ(255u, goals[1].distanceUnit);
    EXPECT_EQ(3600u, goals[1].time);
    EXPECT_EQ(2, goals[2].goalId);
    EXPECT_EQ(900u, goals[2].calories);
    for (const GoalRecord &g : goals)
    {
        EXPECT_EQ(0u, g.timeFrame);
        EXPECT_EQ(PeriodUnit::Day, g.timeFrameType);
        EXPECT_EQ(0u, g.status);
        EXPECT_EQ(1, g.start.day);
        EXPECT_EQ(3, g.start.month);
        EXPECT_EQ(2010, g.start.year);
        EXPECT_EQ(8, g.end.day);
        EXPECT_EQ(3, g.end.month);
        EXPECT_EQ(2010, g.end.year);
    }
}

// The next number is one more than the highest GoalID of any user: ann's goal is 0, so bob's is 1.
// After bob's 1 is deleted the highest is 0 again, so his next goal is again 1.
TEST_F(GoalStoreTest, GoalNumbersAreTheHighestOfAllUsersPlusOne)
{
    ASSERT_EQ(1, m_db.AddTimeGoal(60, &kMar1, &kMar8));
    LoginAs(u"bob");
    ASSERT_EQ(1, m_db.AddTimeGoal(60, &kMar1, &kMar8));
    EXPECT_EQ(1, Count(u"select GoalID from Goal where UserID = 'bob'"));
    // Deleting the highest and adding again reuses its number.
    ASSERT_EQ(1, m_db.DeleteGoal(1));
    ASSERT_EQ(1, m_db.AddTimeGoal(60, &kMar1, &kMar8));
    EXPECT_EQ(1, Count(u"select GoalID from Goal where UserID = 'bob'"));
    EXPECT_EQ(2, Count(u"select count(*) from GoalInfo"));
}

// Goal numbers are 32-bit: past the top a new goal would take a number in use and share its values.
TEST_F(GoalStoreTest, NoGoalIsAddedWhenTheNextNumberDoesNotFit)
{
    LoginAs(u"bob");
    ASSERT_EQ(1, m_db.AddTimeGoal(60, &kMar1, &kMar8));
    {
        Peek peek(m_db.GetPath());
        ASSERT_EQ(1, peek.Run(u"update Goal set GoalID = 2147483647"));
        ASSERT_EQ(1, peek.Run(u"update GoalInfo set GoalID = 2147483647"));
    }
    LoginAs(u"ann");
    EXPECT_EQ(0, m_db.AddTimeGoal(60, &kMar1, &kMar8));
    EXPECT_EQ(0, m_db.AddCaloriesGoal(500, &kMar1, &kMar8));
    EXPECT_EQ(0, m_db.InTransaction());
    EXPECT_EQ(0, Count(u"select count(*) from Goal where UserID = 'ann'"));
    EXPECT_EQ(1, Count(u"select count(*) from GoalInfo"));
    EXPECT_TRUE(Goals().empty());
}

// Refused are a zero distance, an end equal to or before the start, a missing start, 30 February,
// and any add with no user logged in; no row may be written.
TEST_F(GoalStoreTest, AddRefusesAMissingTargetOrAnEmptyPeriod)
{
    const DateParts feb30 = Day(30, 2, 2010);
    EXPECT_EQ(0, m_db.AddDistanceGoal(0, 1, &kMar1, &kMar8));
    EXPECT_EQ(0, m_db.AddTimeGoal(60, &kMar1, &kMar1)); // end equal to the start
    EXPECT_EQ(0, m_db.AddCaloriesGoal(60, &kMar8, &kMar1));
    EXPECT_EQ(0, m_db.AddCaloriesGoal(60, nullptr, &kMar8));
    EXPECT_EQ(0, m_db.AddCaloriesGoal(60, &feb30, &kMar8));
    EXPECT_EQ(0, m_db.InTransaction());
    ASSERT_EQ(1, m_db.Logout());
    EXPECT_EQ(0, m_db.AddTimeGoal(60, &kMar1, &kMar8));
    EXPECT_EQ(0, Count(u"select count(*) from Goal"));
    EXPECT_EQ(0, Count(u"select count(*) from GoalInfo"));
}

// An update rewrites every column: changing the kind sets the old target to NULL and the unit to
// 255 unless the goal is a distance goal. Unlike an add it accepts an end equal to the start, but
// it still refuses a zero target or a missing date.
TEST_F(GoalStoreTest, UpdateMayChangeTheKindAndTakesTheDatesAsGiven)
{
    ASSERT_EQ(1, m_db.AddTimeGoal(3600, &kMar1, &kMar8));
    ASSERT_EQ(1, m_db.UpdateDistanceGoal(0, 5000, 0, &kMar1, &kMar8));
    EXPECT_EQ(u"5000,0,NULL,NULL,0,1," + std::u16string(kMar1To8) + u",0", Row(0));
    ASSERT_EQ(1, m_db.UpdateCaloriesGoal(0, 700, &kMar1, &kMar8));
    EXPECT_EQ(u"NULL,255,NULL,700,0,1," + std::u16string(kMar1To8) + u",0", Row(0));
    // An update may leave an end that is not after the start.
    ASSERT_EQ(1, m_db.UpdateTimeGoal(0, 120, &kMar8, &kMar8));
    // Both dates are now the stored value of kMar8.
    EXPECT_EQ(u"NULL,255,120,NULL,0,1,129124800000000000,129124800000000000,0", Row(0));
    EXPECT_EQ(0, m_db.UpdateTimeGoal(0, 0, &kMar1, &kMar8));
    EXPECT_EQ(0, m_db.UpdateTimeGoal(0, 60, &kMar1, nullptr));
    EXPECT_EQ(0, m_db.InTransaction());
    EXPECT_EQ(1, Count(u"select count(*) from GoalInfo"));
}

// bob tries all three updates and a delete on ann's goal 0; their return values are not checked,
// only that the row is the same. ann's DeleteGoal(1) on bob's goal is expected to return 1, yet
// both of its rows stay.
TEST_F(GoalStoreTest, OnlyTheOwnerChangesOrDeletesAGoal)
{
    ASSERT_EQ(1, m_db.AddDistanceGoal(10000, 1, &kMar1, &kMar8)); // ann's goal 0
    const std::u16string before = Row(0);
    LoginAs(u"bob");
    ASSERT_EQ(1, m_db.AddTimeGoal(60, &kMar1, &kMar8)); // bob's goal 1
    m_db.UpdateTimeGoal(0, 1, &kMar1, &kMar8);
    m_db.UpdateCaloriesGoal(0, 1, &kMar1, &kMar8);
    m_db.UpdateDistanceGoal(0, 1, 0, &kMar1, &kMar8);
    m_db.DeleteGoal(0);
    EXPECT_EQ(before, Row(0));
    EXPECT_EQ(1, Count(u"select count(*) from Goal where GoalID = 0 and UserID = 'ann'"));

    // The owner deletes both rows of the goal; the other user's goal stays.
    LoginAs(u"ann");
    ASSERT_EQ(1, m_db.DeleteGoal(0));
    EXPECT_EQ(0, Count(u"select count(*) from Goal where GoalID = 0"));
    EXPECT_EQ(0, Count(u"select count(*) from GoalInfo where GoalID = 0"));
    ASSERT_EQ(1, m_db.DeleteGoal(1));
    EXPECT_EQ(1, Count(u"select count(*) from Goal where GoalID = 1"));
    EXPECT_EQ(1, Count(u"select count(*) from GoalInfo where GoalID = 1"));
}

// Goals 7, 3, 5, 1 and 9 for ann, and 4 for bob, are written straight into the file. The list must
// hold only ann's goals, sorted by number, and stop at the capacity.
TEST_F(GoalStoreTest, ListComesInGoalNumberOrderUpToTheCapacity)
{
    {
        // Rows stored out of number order, as an edited file may hold them.
        Peek peek(m_db.GetPath());
        for (int id : {7, 3, 5, 1, 9})
        {
            const std::u16string n = U16(std::to_string(id));
            ASSERT_EQ(1, peek.Run(u"insert into Goal values ( 'ann', " + n + u" )"));
            // Appending "00" to the number makes GoalTime the goal number times 100, so goal 3 has
            // 300, as checked for the second record at capacity 2.
            ASSERT_EQ(1, peek.Run(u"insert into GoalInfo values ( " + n + u", NULL, 255, " + n +
                                  u"00, NULL, 0, 1, 129118752000000000, 129124800000000000, 0 )"));
        }
        ASSERT_EQ(1, peek.Run(u"insert into Goal values ( 'bob', 4 )"));
        ASSERT_EQ(1, peek.Run(u"insert into GoalInfo values ( 4, NULL, 255, 400, NULL, 0, 1, 0, 1, 0 )"));
    }
    std::vector<int> ids;
    for (const GoalRecord &g : Goals())
        ids.push_back(g.goalId);
    EXPECT_EQ((std::vector<int>{1, 3, 5, 7, 9}), ids);

    const std::vector<GoalRecord> two = Goals(2);
    ASSERT_EQ(2u, two.size());
    EXPECT_EQ(1, two[0].goalId);
    EXPECT_EQ(300u, two[1].time);

    // A null buffer with capacity 0 returns the full count, 5; a real buffer with capacity 0
    // returns 0.
    EXPECT_EQ(5, m_db.GetGoals(nullptr, 0));
    EXPECT_EQ(0, m_db.InTransaction());
    GoalRecord none[1];
    EXPECT_EQ(0, m_db.GetGoals(none, 0));
    EXPECT_EQ(0, m_db.InTransaction());
}

// With GoalInfo dropped the read fails: both calls return -1 and still close their transaction.
// Logged out, both return -1 as well.
TEST_F(GoalStoreTest, ListEndsItsTransactionAlsoWhenItFails)
{
    {
        Peek peek(m_db.GetPath());
        ASSERT_EQ(1, peek.Run(u"drop table GoalInfo"));
    }
    GoalRecord goals[2];
    EXPECT_EQ(-1, m_db.GetGoals(goals, 2));
    EXPECT_EQ(0, m_db.InTransaction());
    EXPECT_EQ(-1, m_db.GetGoals(nullptr, 0));
    EXPECT_EQ(0, m_db.InTransaction());
    ASSERT_EQ(1, m_db.Logout());
    EXPECT_EQ(-1, m_db.GetGoals(goals, 2));
    EXPECT_EQ(-1, m_db.GetGoals(nullptr, 0));
}

// Only runs from the start day, 1 March at midnight, to the end of 7 March count. doneDistance 115
// is 10 + 100 + 5 from the runs on 1 and 7 March, so the 28 February run, the 8 March run and
// bob's run are left out. Each counted run adds 1800 to the duration and 250 to the calories,
// hence 2 × 1800 and 2 × 250.
TEST_F(GoalStoreTest, ProgressCountsTheStartDayUpToButNotTheEndDay)
{
    ASSERT_EQ(1, m_db.AddDistanceGoal(10000, 1, &kMar1, &kMar8));
    StoreAt(Day(28, 2, 2010), At(23, 59, 59), 1, 0);
    StoreAt(kMar1, At(0), 10, 0);
    StoreAt(Day(7, 3, 2010), At(23, 59, 59), 100, 5);
    StoreAt(kMar8, At(0), 1000, 0); // linked to the goal, but outside its days
    LoginAs(u"bob");
    StoreAt(Day(3, 3, 2010), At(12), 10000, 0);
    LoginAs(u"ann");
    // RunID 3, the fourth run stored, is the 8 March run; its RunGoalID is 0, so it is only its
    // date that keeps it out of the totals.
    EXPECT_EQ(0, Count(u"select RunGoalID from Run where RunID = 3"));

    const std::vector<GoalRecord> goals = Goals();
    ASSERT_EQ(1u, goals.size());
    EXPECT_EQ(115u, goals[0].doneDistance);
    EXPECT_EQ(2u * 1800, goals[0].doneDuration);
    EXPECT_EQ(2u * 250, goals[0].doneCalories);

    GoalRecord current = Untouched();
    ASSERT_EQ(1, m_db.GetCurrentGoal(&current));
    EXPECT_EQ(0, current.goalId);
    EXPECT_EQ(115u, current.doneDistance);
    EXPECT_EQ(3600u, current.doneDuration);
    EXPECT_EQ(500u, current.doneCalories);
}

// The current goal is the logged-in user's highest goal number. bob's goal 2 is higher but is
// ignored, so ann's goal 1 is returned with its calories target and its own dates. With no goal
// the call returns 1 and leaves the record as it was; a null record or no logged-in user returns
// 0.
TEST_F(GoalStoreTest, CurrentGoalIsTheUsersHighestNumber)
{
    GoalRecord goal = Untouched();
    ASSERT_EQ(1, m_db.GetCurrentGoal(&goal));
    EXPECT_EQ(4242, goal.goalId); // no goal: the record is left as it was
    EXPECT_EQ(4242u, goal.doneDistance);
    EXPECT_EQ(2, goal.start.day);

    const DateParts apr1 = Day(1, 4, 2010);
    ASSERT_EQ(1, m_db.AddTimeGoal(600, &kMar1, &kMar8));
    ASSERT_EQ(1, m_db.AddCaloriesGoal(800, &kMar8, &apr1));
    LoginAs(u"bob");
    ASSERT_EQ(1, m_db.AddTimeGoal(900, &kMar1, &kMar8)); // a higher number of another user
    LoginAs(u"ann");
    ASSERT_EQ(1, m_db.GetCurrentGoal(&goal));
    EXPECT_EQ(1, goal.goalId);
    EXPECT_EQ(800u, goal.calories);
    EXPECT_EQ(0u, goal.time);
    EXPECT_EQ(0u, goal.distance);
    EXPECT_EQ(255u, goal.distanceUnit);
    EXPECT_EQ(8, goal.start.day);
    EXPECT_EQ(1, goal.end.day);
    EXPECT_EQ(4, goal.end.month);
    EXPECT_EQ(0u, goal.doneDistance);
    EXPECT_EQ(0, m_db.GetCurrentGoal(nullptr));
    ASSERT_EQ(1, m_db.Logout());
    EXPECT_EQ(0, m_db.GetCurrentGoal(&goal));
}

// A user id holding a quote must be stored as written (the doubled '' is only SQL quoting in
// Count) and must own, list, update and delete its goals.
TEST_F(GoalStoreTest, UserIdWithQuotesOwnsItsGoals)
{
    const DateParts dob = Day(1, 2, 1980);
    ASSERT_EQ(1, m_db.AddUser(u"o'brien", u"pw", u"F", u"L", 1, &dob, 40, 170, 3, 60, 5));
    LoginAs(u"o'brien");
    ASSERT_EQ(1, m_db.AddTimeGoal(60, &kMar1, &kMar8));
    EXPECT_EQ(1, Count(u"select count(*) from Goal where UserID = 'o''brien'"));
    EXPECT_EQ(1, m_db.GetGoals(nullptr, 0));
    ASSERT_EQ(1, m_db.UpdateTimeGoal(0, 120, &kMar1, &kMar8));
    EXPECT_EQ(1, Count(u"select count(*) from GoalInfo where GoalTime = 120"));
    ASSERT_EQ(1, m_db.DeleteGoal(0));
    EXPECT_EQ(0, Count(u"select count(*) from GoalInfo"));
}
