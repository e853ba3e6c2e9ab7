#include "tests/store/RunStoreTestSupport.h"

using namespace storetest;

namespace
{
class RunUndoTest : public RunStoreTest
{
};

TEST_F(RunUndoTest, LastRunIdIsMinusOneWithoutRunsAndCountsOverAllUsers)
{
    int64_t id = 99;
    ASSERT_EQ(1, m_db.GetLastRunId(&id));
    EXPECT_EQ(id, -1);
    StoreAt(Day(1, 5, 2012), At(8));
    LoginAs(u"bob");
    StoreAt(Day(2, 5, 2012), At(8));
    ASSERT_EQ(1, m_db.GetLastRunId(&id));
    EXPECT_EQ(id, 1);
    EXPECT_EQ(0, m_db.GetLastRunId(nullptr));
}

// Only the logged-in user's runs above the number go, with their details; other users' runs and the
// user's older ones stay.
TEST_F(RunUndoTest, DeletesTheUsersRunsAboveTheNumber)
{
    StoreAt(Day(1, 5, 2012), At(8)); // 0
    int64_t before = 0;
    ASSERT_EQ(1, m_db.GetLastRunId(&before));
    LoginAs(u"bob");
    StoreAt(Day(2, 5, 2012), At(8)); // 1, bob's
    LoginAs(u"ann");
    StoreAt(Day(3, 5, 2012), At(8)); // 2
    StoreAt(Day(4, 5, 2012), At(8)); // 3

    ASSERT_EQ(1, m_db.DeleteRunsAbove(before));
    EXPECT_FALSE(m_db.InTransaction());
    EXPECT_EQ(Count(u"Select count(*) from Run where UserID = 'ann'"), 1);
    EXPECT_EQ(Count(u"Select count(*) from Run where UserID = 'bob'"), 1);
    EXPECT_EQ(Count(u"Select count(*) from RunInfo"), 2);
    EXPECT_EQ(Count(u"Select count(*) from RunInfo where RunID in ( 2, 3 )"), 0);
}

TEST_F(RunUndoTest, JoinsAnOpenTransactionAndNeedsAUser)
{
    StoreAt(Day(1, 5, 2012), At(8));
    const RunRecord run = MakeRun(Day(2, 5, 2012), At(8));
    ASSERT_EQ(1, m_db.AddRun(&run));
    ASSERT_TRUE(m_db.InTransaction());
    ASSERT_EQ(1, m_db.DeleteRunsAbove(0));
    EXPECT_FALSE(m_db.InTransaction());
    EXPECT_EQ(Count(u"Select count(*) from Run"), 1);

    ASSERT_EQ(1, m_db.Logout());
    EXPECT_EQ(0, m_db.DeleteRunsAbove(-1));
    EXPECT_EQ(Count(u"Select count(*) from Run"), 1);
}
} // namespace

namespace
{
// The span's runs of the logged-in user only, both ends included, oldest first, each figure as it was
// stored (a figure above the signed 32-bit range too); a cell no import could have written matches
// nothing and is left out.
TEST_F(RunUndoTest, ListsTheUsersRunsOfASpanWithTheirStarts)
{
    RunRecord big = MakeRun(Day(3, 5, 2012), At(8), 3000000000u, 7);
    big.calories = 4294967295u;
    StoreAt(Day(1, 5, 2012), At(8)); // before the span
    ASSERT_EQ(1, m_db.AddRun(&big));
    ASSERT_EQ(1, m_db.Commit());
    StoreAt(Day(2, 5, 2012), At(8)); // the span's first instant
    StoreAt(Day(4, 5, 2012), At(8)); // its last
    StoreAt(Day(4, 5, 2012), At(8, 0, 1));
    LoginAs(u"bob");
    StoreAt(Day(3, 5, 2012), At(9));
    LoginAs(u"ann");

    std::vector<RunRecord> runs(1);
    std::vector<int64_t> starts(5, 1);
    const int64_t first = Ticks(Day(2, 5, 2012), At(8));
    const int64_t last = Ticks(Day(4, 5, 2012), At(8));
    ASSERT_EQ(1, m_db.ListRunsBetween(first, last, &runs, &starts));
    ASSERT_EQ(runs.size(), 3u);
    ASSERT_EQ(starts, (std::vector<int64_t>{first, Ticks(Day(3, 5, 2012), At(8)), last}));
    EXPECT_EQ(runs[1].date.day, 3);
    EXPECT_EQ(runs[1].time.hour, 8);
    EXPECT_EQ(runs[1].runDistance, 3000000000u);
    EXPECT_EQ(runs[1].walkDistance, 7u);
    EXPECT_EQ(runs[1].calories, 4294967295u);
    EXPECT_EQ(runs[1].duration, big.duration);
    EXPECT_EQ(runs[1].walkSteps, big.walkSteps);
    EXPECT_EQ(runs[1].runSteps, big.runSteps);
    EXPECT_EQ(runs[1].heartRateBefore, big.heartRateBefore);
    EXPECT_EQ(runs[1].heartRateAfter, big.heartRateAfter);

    Peek other(m_db.GetPath());
    ASSERT_EQ(1, other.Run(U16("Update RunInfo set RunCalories = 'many' where RunDateTime = " +
                               std::to_string(first))));
    ASSERT_EQ(1, m_db.ListRunsBetween(first, last, &runs, &starts));
    EXPECT_EQ(runs.size(), 2u);

    ASSERT_EQ(1, m_db.Logout());
    EXPECT_EQ(0, m_db.ListRunsBetween(first, last, &runs, &starts));
}
} // namespace
