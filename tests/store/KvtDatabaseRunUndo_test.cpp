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

namespace
{
// A run the date prompt moved is listed by the start the monitor had recorded for it, with the start
// it is stored at; only the logged-in user's, both ends of the span included, oldest recorded first.
TEST_F(RunUndoTest, ListsTheUsersRedatedRunsByTheStartTheMonitorRecorded)
{
    const int64_t recorded = Ticks(Day(1, 1, 1970), At(0, 0, 5));
    const RunRecord moved = MakeRun(Day(15, 6, 2012), At(10, 30), 4100, 510);
    ASSERT_EQ(1, m_db.AddRedatedRun(&moved, recorded)); // 0
    const RunRecord movedToo = MakeRun(Day(15, 6, 2012), At(10, 29, 59), 4200, 520);
    ASSERT_EQ(1, m_db.AddRedatedRun(&movedToo, recorded + 20000000)); // 1, two seconds later
    ASSERT_EQ(1, m_db.Commit());
    StoreAt(Day(1, 1, 1970), At(0, 0, 6)); // 2, stored at its own start
    LoginAs(u"bob");
    const RunRecord bobs = MakeRun(Day(16, 6, 2012), At(9), 4300, 530);
    ASSERT_EQ(1, m_db.AddRedatedRun(&bobs, recorded));
    ASSERT_EQ(1, m_db.Commit());
    LoginAs(u"ann");

    std::vector<RunRecord> runs(2);
    std::vector<int64_t> starts(3, 7), ids(1, 9);
    ASSERT_EQ(1, m_db.ListRedatedRunsBetween(recorded, recorded + 20000000, &runs, &starts, &ids));
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(starts, (std::vector<int64_t>{recorded, recorded + 20000000}));
    EXPECT_EQ(ids, (std::vector<int64_t>{0, 1}));
    EXPECT_EQ(runs[0].date.year, 2012);
    EXPECT_EQ(runs[0].time.hour, 10);
    EXPECT_EQ(runs[0].time.minute, 30);
    EXPECT_EQ(runs[0].runDistance, 4100u);
    EXPECT_EQ(runs[1].time.second, 59);
    EXPECT_EQ(runs[1].walkDistance, 520u);
    ASSERT_EQ(1, m_db.ListRedatedRunsBetween(recorded + 1, recorded + 20000000, &runs, &starts, &ids));
    EXPECT_EQ(ids, (std::vector<int64_t>{1}));

    // The runs as stored are listed at their stored starts as ever, now with their numbers.
    ASSERT_EQ(1,
              m_db.ListRunsBetween(Ticks(Day(15, 6, 2012)), Ticks(Day(16, 6, 2012)), &runs, &starts, &ids));
    EXPECT_EQ(ids, (std::vector<int64_t>{1, 0}));

    ASSERT_EQ(1, m_db.Logout());
    EXPECT_EQ(0, m_db.ListRedatedRunsBetween(recorded, recorded, &runs, &starts, &ids));
}

// The recorded start goes with its run: the import's undo of the runs above a number, the removal of
// the account. Another account's rows stay. A row whose run is gone (taken out by a program that does
// not know the table) counts for no run that is later given the same number at another start.
TEST_F(RunUndoTest, ARecordedStartGoesWithItsRunAndItsAccount)
{
    const int64_t recorded = Ticks(Day(1, 1, 1970), At(0, 0, 5));
    const RunRecord moved = MakeRun(Day(15, 6, 2012), At(10, 30));
    ASSERT_EQ(1, m_db.AddRedatedRun(&moved, recorded)); // 0
    ASSERT_EQ(1, m_db.Commit());
    int64_t before = 0;
    ASSERT_EQ(1, m_db.GetLastRunId(&before));
    ASSERT_EQ(1, m_db.AddRedatedRun(&moved, recorded + 1)); // 1
    ASSERT_EQ(1, m_db.Commit());
    LoginAs(u"bob");
    ASSERT_EQ(1, m_db.AddRedatedRun(&moved, recorded)); // 2
    ASSERT_EQ(1, m_db.Commit());
    LoginAs(u"ann");
    EXPECT_EQ(Count(u"Select count(*) from RedatedRun"), 3);

    ASSERT_EQ(1, m_db.DeleteRunsAbove(before));
    EXPECT_EQ(Count(u"Select count(*) from RedatedRun where RunID = 1"), 0);
    EXPECT_EQ(Count(u"Select count(*) from RedatedRun"), 2);

    ASSERT_EQ(1, m_db.DeleteUser());
    EXPECT_EQ(Count(u"Select count(*) from RedatedRun where RunID = 0"), 0);
    EXPECT_EQ(Count(u"Select count(*) from RedatedRun where RunID = 2"), 1);
    EXPECT_EQ(Count(u"Select count(*) from Run"), 1);

    // Bob's run taken out behind the store's back; the number comes again, for a run stored elsewhere.
    LoginAs(u"bob");
    {
        Peek other(m_db.GetPath());
        ASSERT_EQ(1, other.Run(u"Delete from RunInfo"));
        ASSERT_EQ(1, other.Run(u"Delete from Run"));
        ASSERT_EQ(1, other.Run(u"Update RedatedRun set RunID = 0"));
    }
    StoreAt(Day(20, 6, 2012), At(8)); // 0
    std::vector<RunRecord> runs;
    std::vector<int64_t> starts, ids;
    ASSERT_EQ(1, m_db.ListRedatedRunsBetween(recorded, recorded, &runs, &starts, &ids));
    EXPECT_TRUE(ids.empty());
}

// A refused row of a re-dated run refuses the run: the transaction goes back whole.
TEST_F(RunUndoTest, ARunWhoseRecordedStartCannotBeKeptIsNotStored)
{
    {
        Peek other(m_db.GetPath());
        ASSERT_EQ(1, other.Run(u"Create trigger refuse before insert on RedatedRun begin select raise(abort, "
                               u"'refused'); end"));
    }
    StoreAt(Day(1, 5, 2012), At(8));
    const RunRecord moved = MakeRun(Day(15, 6, 2012), At(10, 30));
    EXPECT_EQ(0, m_db.AddRedatedRun(&moved, Ticks(Day(1, 1, 1970))));
    EXPECT_FALSE(m_db.InTransaction());
    EXPECT_EQ(Count(u"Select count(*) from Run"), 1);
    EXPECT_EQ(Count(u"Select count(*) from RunInfo"), 1);
}
} // namespace

namespace
{
// User ids with quotes and statement text in them reach the re-dated rows as values only: each account
// lists and deletes its own rows and no other account's.
TEST_F(RunUndoTest, RedatedRowsOfAccountsWithQuotesInTheirIdsStayApart)
{
    const DateParts dob = Day(1, 2, 1980);
    const char16_t *const users[] = {u"o'ann", u"x' or '1'='1", u"ann'--"};
    for (const char16_t *user : users)
        ASSERT_EQ(1, m_db.AddUser(user, u"pw", u"F", u"L", 1, &dob, 40, 170, 3, 60, 5));
    const int64_t recorded = Ticks(Day(1, 1, 1970), At(0, 0, 5));
    int32_t distance = 5000;
    for (const char16_t *user : users)
    {
        LoginAs(user);
        const RunRecord moved = MakeRun(Day(15, 6, 2012), At(10, 30), static_cast<uint32_t>(distance++));
        ASSERT_EQ(1, m_db.AddRedatedRun(&moved, recorded));
        ASSERT_EQ(1, m_db.Commit());
    }
    std::vector<RunRecord> runs;
    std::vector<int64_t> starts, ids;
    distance = 5000;
    for (const char16_t *user : users)
    {
        SCOPED_TRACE(U8(user));
        LoginAs(user);
        ASSERT_EQ(1, m_db.ListRedatedRunsBetween(recorded, recorded, &runs, &starts, &ids));
        ASSERT_EQ(runs.size(), 1u);
        EXPECT_EQ(runs[0].runDistance, static_cast<uint32_t>(distance++));
    }
    LoginAs(u"x' or '1'='1");
    ASSERT_EQ(1, m_db.DeleteUser());
    EXPECT_EQ(Count(u"Select count(*) from RedatedRun"), 2);
    LoginAs(u"o'ann");
    ASSERT_EQ(1, m_db.ListRedatedRunsBetween(recorded, recorded, &runs, &starts, &ids));
    EXPECT_EQ(runs.size(), 1u);
}
} // namespace
