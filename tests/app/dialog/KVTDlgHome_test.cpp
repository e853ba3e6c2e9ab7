/*
 * Drives the home page of the main dialog through ShowHomeView and checks which controls it adds,
 * with their captions, font sizes and rectangles. It covers the lifetime totals read from the run
 * store and the goal block read from the goals. Every test starts from the shared fixture's
 * dialog, with an open store, metric units and the logged-in user ann. The helpers add runs and
 * goals through the dialog's own database and must see each call succeed before the page is shown.
 * Table-driven tests switch to a new user id per case, so runs and goals stored for earlier cases
 * never reach a later case's totals.
 */
#include "app/KVTDlg.h"

#include <gtest/gtest.h>

#include <QTest>
#include <cstdint>
#include <string>
#include <vector>

#include "store/KvtDatabase.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/gui/GuiTestHelpers.h"
#include "tests/support/main_dialog/MainDialogTest.h"
#include "tests/support/main_dialog/TestDates.h"
#include "ui/UIButton.h"
#include "ui/UIStatic.h"

namespace
{
using vxtest::Day;

// Starts the run at 9:00 on the given day and stores distance and duration as given, so the
// expected totals are plain sums: 5000 and 500 make 5500, shown as 5.5km.
RunRecord MakeRun(DateParts date, uint32_t distance, uint32_t duration, uint32_t calories = 250)
{
    RunRecord run{};
    run.date = date;
    run.time = TimeParts{9, 0, 0};
    run.duration = duration;
    run.runDistance = distance;
    run.calories = calories;
    return run;
}

// Picks which of the store's three goal-adding calls Goal makes.
enum class Kind
{
    Distance,
    Time,
    Calories
};

// Every control the totals and the goal block may add.
constexpr UINT kTotalsIds[] = {1051, 1052, 1053, 1054, 1055, 1056};
// Ids the goal block adds whenever a goal with a target is shown; 1058, 1160 and 1161 depend on
// the goal's state and are checked on their own.
constexpr UINT kGoalIds[] = {1050, 1057, 1059, 1060, 1061};

class HomePageTest : public vxtest::MainDialogTest
{
  protected:
    HomePageTest() : MainDialogTest("Europe/Berlin") {}
    // The navigation bar and the log-out confirmation are recorded instead of shown.
    void Prepare(vxtest::TestMainDialog &dialog) override
    {
        dialog.recordNavigationBars = true;
        dialog.StandIn(vxtest::TestMainDialog::Step::LogOutConfirmView, [this] { ++logOutConfirmations; });
    }
    void SetUp() override
    {
        // A fatal failure here ends SetUp and gtest then skips the test body, so no test runs
        // without an open store.
        ASSERT_TRUE(CreateDialog(1033));
        ASSERT_TRUE(dlg->m_pDatabase && dlg->m_pDatabase->IsOpen());
        // Metric by default; the miles cases turn it off per case.
        dlg->m_bMetric = TRUE;
        // The greeting fallback check and the failed-read test's second login both rely on this
        // id.
        User(u"ann");
    }
    // A new user of the store, logged in and named in the dialog.
    void User(const std::u16string &id)
    {
        LogInUser({id.c_str()});
        // An empty display name makes the greeting fall back to the user id, which the first test
        // compares with each case's id.
        dlg->m_szDisplayName.fill(0);
        dlg->m_bLoggedIn = TRUE;
    }
    // Each AddRun and the one Commit must return 1; an ASSERT failing in this helper returns only
    // from the helper, so the calling test still runs on and reports its own mismatches.
    void Store(const std::vector<RunRecord> &runs)
    {
        for (const RunRecord &run : runs)
            ASSERT_EQ(dlg->m_pDatabase->AddRun(&run), 1);
        ASSERT_EQ(dlg->m_pDatabase->Commit(), 1);
    }
    void Goal(Kind kind, uint32_t target, DateParts start, DateParts end)
    {
        // Only the distance call takes the extra argument 1; whichever call is made must return 1.
        const int added = kind == Kind::Distance ? dlg->m_pDatabase->AddDistanceGoal(target, 1, &start, &end)
                          : kind == Kind::Time   ? dlg->m_pDatabase->AddTimeGoal(target, &start, &end)
                                                 : dlg->m_pDatabase->AddCaloriesGoal(target, &start, &end);
        ASSERT_EQ(added, 1);
    }

    int logOutConfirmations = 0;
};

// ---- what the page shows -----------------------------------------------------------------------

TEST_F(HomePageTest, TheTotalsShowWithRunsOrAGoalAndTheGoalBlockOnlyWithAGoal)
{
    // A null count, distance and time mean the totals block must be absent; otherwise they are the
    // three expected value captions.
    struct Case
    {
        const char16_t *user;
        bool runs;
        bool goal;
        BOOL metric;
        const char16_t *count, *distance, *time;
    };
    // Traced numbers: the two runs make 5000 + 500 = 5500 m, shown as 5.5km or, divided by about
    // 1.609, as 3.4miles; their durations make 3000 + 725 = 3725 s, which is 1 h 2 min 5 s. A goal
    // on its own still brings the totals, as zeros, while runs on their own bring no goal block.
    const Case cases[] = {
        {u"new", false, false, TRUE, nullptr, nullptr, nullptr},
        {u"goal only", false, true, TRUE, u"0", u"0.0km", u"0Hr00Min00Sec"},
        {u"goal only, miles", false, true, FALSE, u"0", u"0.0miles", u"0Hr00Min00Sec"},
        {u"runs only", true, false, TRUE, u"2", u"5.5km", u"1Hr02Min05Sec"},
        {u"runs only, miles", true, false, FALSE, u"2", u"3.4miles", u"1Hr02Min05Sec"},
        {u"both", true, true, TRUE, u"2", u"5.5km", u"1Hr02Min05Sec"},
    };
    for (const Case &c : cases)
    {
        // Copies each char16_t into a char to make the trace label, which keeps these ASCII ids
        // readable.
        SCOPED_TRACE(std::string(c.user, c.user + std::char_traits<char16_t>::length(c.user)));
        // A fresh user per case keeps the earlier cases' runs and goals out of this case.
        User(c.user);
        dlg->m_bMetric = c.metric;
        if (c.runs)
            Store({MakeRun(Day(2026, 11, 2), 5000, 3000), MakeRun(Day(2026, 11, 3), 500, 725)});
        if (c.goal)
            Goal(Kind::Distance, 20000, Day(2026, 11, 1), Day(2026, 12, 31));
        dlg->ShowHomeView();

        // Always: the greeting, both pictures and both lines.
        EXPECT_EQ(Caption(1046), c.user);
        // These four controls are present in every case, even for a user with no runs and no goal.
        for (UINT id : {1047u, 1008u, 1048u, 1049u})
            EXPECT_TRUE(Has(id)) << id;
        // The totals controls are present exactly when the case expects a run count.
        for (UINT id : kTotalsIds)
            EXPECT_EQ(Has(id), c.count != nullptr) << id;
        for (UINT id : kGoalIds)
            EXPECT_EQ(Has(id), c.goal) << id;
        if (c.count)
        {
            EXPECT_EQ(Caption(1051), u"total \nruns:");
            EXPECT_EQ(Caption(1053), u"total \ndistance:");
            EXPECT_EQ(Caption(1055), u"total \ntime:");
            EXPECT_EQ(Caption(1052), c.count);
            EXPECT_EQ(Caption(1054), c.distance);
            EXPECT_EQ(Caption(1056), c.time);
            // The value captions use size 16 here; the next tests show large values dropping to
            // 14.
            for (UINT id : {1052u, 1054u, 1056u})
                EXPECT_EQ(Item<UIStatic>(id)->GetFontSize(), 16) << id;
            EXPECT_TRUE(Item<UIStatic>(1051)->IsMultiLine());
            EXPECT_EQ(Item<UIStatic>(1051)->GetFontSize(), 10);
        }
        if (c.goal)
        {
            EXPECT_EQ(Caption(1059), u"Goal:");
            // Control 1050 is a strip one pixel high, running from x 220 to 670 at y 208.
            EXPECT_EQ(RectOf(1050), CRect(220, 208, 670, 209));
        }
    }
}

TEST_F(HomePageTest, LargeTotalsTakeTheSmallerSize)
{
    struct Case
    {
        const char16_t *user;
        uint32_t distance, duration;
        const char16_t *distanceText, *time;
        int size;
    };
    // Limits traced: 9999000 m is 9999.0km and 3599999 s is 999 h 59 min 59 s, and both still take
    // size 16. One metre more still prints 9999.0km but drops all three values to 14, and 3600000
    // s reaches 1000 h, which does the same. So the size follows the raw totals, not the printed
    // text.
    const Case cases[] = {
        {u"a", 9999000, 3599999, u"9999.0km", u"999Hr59Min59Sec", 16},
        {u"b", 9999001, 60, u"9999.0km", u"0Hr01Min00Sec", 14},
        {u"c", 1000, 3600000, u"1.0km", u"1000Hr00Min00Sec", 14},
    };
    for (const Case &c : cases)
    {
        // Each user id here is one character, so copying one unit names the case.
        SCOPED_TRACE(std::string(c.user, c.user + 1));
        User(c.user);
        Store({MakeRun(Day(2026, 11, 2), c.distance, c.duration)});
        dlg->ShowHomeView();
        EXPECT_EQ(Caption(1054), c.distanceText);
        EXPECT_EQ(Caption(1056), c.time);
        for (UINT id : {1052u, 1054u, 1056u})
            EXPECT_EQ(Item<UIStatic>(id)->GetFontSize(), c.size) << id;
    }
}

TEST_F(HomePageTest, LifetimeTotalsBeyond32BitsShowInFull)
{
    struct Case
    {
        const char16_t *user;
        uint32_t distanceEach, durationEach;
        int runs;
        const char16_t *distanceText, *time;
    };
    // The sums pass 2^32 = 4294967296. 3 × 2000000000 m prints as 6000000.0km. 2 × 2147483648 m is
    // exactly 2^32, 4294967.296 km, printed as 4294967.3km. 2 × 2147483648 s is 1193046 h with
    // 1696 s left over, which is 28 min 16 s. A sum kept in 32 bits would wrap in each of these
    // cases.
    const Case cases[] = {
        {u"a", 2000000000u, 60, 3, u"6000000.0km", u"0Hr03Min00Sec"},
        {u"b", 2147483648u, 60, 2, u"4294967.3km", u"0Hr02Min00Sec"},
        {u"c", 1000, 2147483648u, 2, u"2.0km", u"1193046Hr28Min16Sec"},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(std::string(c.user, c.user + 1));
        User(c.user);
        // All copies share one date and time; the expected totals count every copy, so the store
        // keeps them as separate runs.
        Store(std::vector<RunRecord>(static_cast<std::size_t>(c.runs),
                                     MakeRun(Day(2026, 11, 2), c.distanceEach, c.durationEach)));
        dlg->ShowHomeView();
        EXPECT_EQ(Caption(1054), c.distanceText);
        EXPECT_EQ(Caption(1056), c.time);
        // Only distance and time are checked, since the run count of 2 or 3 stays small.
        for (UINT id : {1054u, 1056u})
            EXPECT_EQ(Item<UIStatic>(id)->GetFontSize(), 14) << id;
    }
}

TEST_F(HomePageTest, ThousandRunsTakeTheSmallerSize)
{
    std::vector<RunRecord> runs;
    // 336 = 12 × 28 runs per year and 28 per month, with days 1 to 28, so every date is valid and
    // no two runs share one; the last run, i = 999, falls on 2022-12-20.
    for (int i = 0; i < 1000; ++i)
        runs.push_back(MakeRun(Day(2020 + i / 336, 1 + i / 28 % 12, 1 + i % 28), 10, 10));
    Store(runs);
    dlg->ShowHomeView();
    EXPECT_EQ(Caption(1052), u"1000");
    // A count of 1000 alone drops the count caption to size 14, as large distances and times do.
    EXPECT_EQ(Item<UIStatic>(1052)->GetFontSize(), 14);
}

TEST_F(HomePageTest, TheGreetingIsTheDisplayNameOrTheIdInASizeByItsLength)
{
    struct Case
    {
        std::size_t length;
        int size;
    };
    // Size steps traced from the cases: up to 44 units take 18, 45 to 49 take 16, 50 to 54 take
    // 14, 55 to 64 take 12, and 65 or more take 10.
    const Case cases[] = {{1, 18},  {44, 18}, {45, 16}, {49, 16}, {50, 14},
                          {54, 14}, {55, 12}, {64, 12}, {65, 10}, {200, 10}};
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.length);
        // Quotes and an unpaired surrogate are shown as they are; each counts as one unit.
        std::u16string name = u"O'Neil \"Jo\" \xD800";
        // The base text has 13 units. resize cuts it down for a length of 1 and pads it with 'x'
        // for longer lengths, so the quotes and the surrogate take part only from a length of 13
        // up.
        name.resize(c.length, u'x');
        // Clearing first leaves a terminator after the copied text, so a shorter name does not
        // pick up the tail of an earlier, longer one.
        dlg->m_szDisplayName.fill(0);
        std::copy(name.begin(), name.end(), dlg->m_szDisplayName.begin());
        dlg->ShowHomeView();
        EXPECT_EQ(Caption(1046), name);
        auto *greeting = Item<UIStatic>(1046);
        ASSERT_TRUE(greeting);
        EXPECT_EQ(greeting->GetFontSize(), c.size);
        EXPECT_EQ(greeting->GetFontStyle(), 1);
        // The greeting keeps one fixed rectangle whatever its font size.
        EXPECT_EQ(RectOf(1046), CRect(220, 100, 670, 122));
    }
    // Without a display name the user id greets.
    dlg->m_szDisplayName.fill(0);
    dlg->ShowHomeView();
    EXPECT_EQ(Caption(1046), u"ann");
    // The three units of ann fall in the largest size step.
    EXPECT_EQ(Item<UIStatic>(1046)->GetFontSize(), 18);
}

TEST_F(HomePageTest, ThePageTitleStateBarAndButtons)
{
    // Set before the page is shown, so the test can see ShowHomeView clear it.
    dlg->m_bIgnoreDeviceArrival = TRUE;
    dlg->m_nCurrentView = KvtView::Runs;
    // Three combinations of the device table flag and the import mark; only the one with both set
    // should turn on the bar's second entry.
    for (const auto &[flag, imported] : {std::pair{1u, TRUE}, std::pair{0u, TRUE}, std::pair{1u, FALSE}})
    {
        // bars gets one entry per navigation bar shown, so clearing it lets the size check prove
        // there was one show per call.
        dlg->bars.clear();
        dlg->m_nDeviceTableFlag = flag;
        dlg->m_bImported = imported;
        dlg->ShowHomeView();
        ASSERT_EQ(dlg->bars.size(), 1u);
        const BOOL device = flag && imported ? TRUE : FALSE;
        // The home page's bar has its first entry off and its last five on; the second entry
        // follows device.
        EXPECT_EQ(dlg->bars[0], (std::vector<BOOL>{FALSE, device, TRUE, TRUE, TRUE, TRUE, TRUE}));
    }
    // Showing the page moves the current view from Runs to Home and stops the dialog ignoring
    // device arrivals.
    EXPECT_EQ(dlg->m_nCurrentView, KvtView::Home);
    EXPECT_EQ(dlg->m_bIgnoreDeviceArrival, FALSE);
    EXPECT_EQ(std::u16string(dlg->m_pGreeting->GetText()), u"Welcome!");
    EXPECT_EQ(dlg->m_pGreeting->GetFontSize(), 18);
    ASSERT_TRUE(Has(CKVTDlg::kCloseButtonId));
    auto *logOut = Item<UIButton>(1093);
    ASSERT_TRUE(logOut);
    EXPECT_EQ(Caption(1093), u"Log Out");
    // The click goes through Qt to the button's widget; processing events delivers it before the
    // count is read.
    QTest::mouseClick(logOut->GetWidget(), Qt::LeftButton, {}, QPoint(5, 5));
    vxtest::ProcessEvents();
    EXPECT_EQ(logOutConfirmations, 1);
}

// ---- the goal block ----------------------------------------------------------------------------

TEST_F(HomePageTest, TheGoalBlockShowsTargetProgressAndWhatIsLeft)
{
    struct Case
    {
        const char16_t *user;
        Kind kind;
        uint32_t target;
        BOOL metric;
        uint32_t doneDistance, doneSeconds, doneCalories;
        const char16_t *targetText, *status;
        int marker; // -1: the reached look
    };
    // Runs of 1 November count for goals of 1 to 29 November; today is 10 December.
    const Case cases[] = {
        {u"g1", Kind::Distance, 5000, TRUE, 2340, 60, 10, u"5.0km 28days", u"2.7km to go", 75},
        {u"g2", Kind::Distance, 5000, FALSE, 2340, 60, 10, u"3.1miles 28days", u"1.7miles to go", 75},
        {u"g3", Kind::Distance, 5000, TRUE, 4950, 60, 10, u"5.0km 28days", u"less than 0.1km to go", 160},
        {u"g4", Kind::Distance, 5000, TRUE, 4900, 60, 10, u"5.0km 28days", u"0.1km to go", 158},
        {u"g5", Kind::Distance, 5000, TRUE, 0, 60, 10, u"5.0km 28days", u"5.0km to go", 0},
        {u"g6", Kind::Distance, 5000, TRUE, 5200, 60, 10, u"5.0km 28days", u"Finished", -1},
        {u"g7", Kind::Time, 36000, TRUE, 100, 33600, 10, u"10hours 28days", u"less than 1hours to go", 100},
        {u"g8", Kind::Time, 36000, TRUE, 100, 18000, 10, u"10hours 28days", u"5hours to go", 81},
        {u"g9", Kind::Time, 36000, TRUE, 100, 36000, 10, u"10hours 28days", u"Finished", -1},
        {u"g10", Kind::Calories, 1000, TRUE, 100, 60, 250, u"1000cal 28days", u"750cal to go", 40},
        {u"g11", Kind::Calories, 1000, TRUE, 100, 60, 1000, u"1000cal 28days", u"Finished", -1},
    };
    // Traced status lines: for g1, 5000 − 2340 = 2660 m are left, printed as 2.7km with marker 75,
    // and g3 leaves 50 m, under a tenth, printed as less than 0.1km. Time goals count whole hours,
    // so g7's 2400 s left are 0 hours, printed as less than 1hours, and its marker takes the 100
    // given for a zero remainder. For g10, 1000 − 250 = 750 cal are left and the marker is 40.
    for (const Case &c : cases)
    {
        SCOPED_TRACE(std::string(c.status, c.status + std::char_traits<char16_t>::length(c.status)));
        User(c.user);
        dlg->m_bMetric = c.metric;
        // 1 to 29 November is printed as 28days, the difference of the two day numbers.
        Goal(c.kind, c.target, Day(2026, 11, 1), Day(2026, 11, 29));
        // The run falls on the goal's first day, so it counts toward the goal.
        Store({MakeRun(Day(2026, 11, 1), c.doneDistance, c.doneSeconds, c.doneCalories)});
        dlg->ShowHomeView();
        EXPECT_EQ(Caption(1060), c.targetText);
        EXPECT_EQ(Caption(1061), c.status);
        auto *status = Item<UIStatic>(1061);
        ASSERT_TRUE(status);
        EXPECT_EQ(status->GetFontSize(), 10);
        // A negative marker in the table stands for a goal that has been reached.
        const bool reached = c.marker < 0;
        // Either the reached mark 1058 or the progress marker 1161 is present, never both.
        EXPECT_EQ(Has(1058), reached);
        EXPECT_EQ(Has(1161), !reached);
        if (reached)
        {
            // In the reached layout the target caption sits 4 pixels further left than in the
            // unreached one.
            EXPECT_EQ(RectOf(1057), CRect(220, 174, 638, 197));
            EXPECT_EQ(RectOf(1058), CRect(612, 165, 625, 180));
            EXPECT_EQ(status->GetCurrentTextColor(), 0xFF007CC3u);
            EXPECT_FALSE(Has(1160)); // a reached goal is never "Not Finished"
        }
        else
        {
            EXPECT_EQ(RectOf(1057), CRect(224, 174, 642, 197));
            // The marker is 13 by 15 pixels and moves right from x 454 by the offset, so a marker
            // of 75 spans x 529 to 542.
            EXPECT_EQ(RectOf(1161), CRect(454 + c.marker, 170, 467 + c.marker, 185));
            EXPECT_EQ(status->GetCurrentTextColor(), 0xFFDA251Du);
        }
    }
}

TEST_F(HomePageTest, AnUnreachedGoalWhoseLastDateHasComeIsNotFinished)
{
    struct Case
    {
        const char16_t *user;
        DateParts end;
        bool notFinished;
    };
    // Today is 10 December 2026, so an end date of today already counts as not finished. The last
    // two cases show the comparison uses the whole date, not the month or the day alone.
    const Case cases[] = {
        {u"past", Day(2026, 12, 9), true},
        {u"today", Day(2026, 12, 10), true},
        {u"tomorrow", Day(2026, 12, 11), false},
        {u"next year", Day(2027, 1, 1), false},
        {u"last year, later month", Day(2025, 12, 31), true},
        {u"earlier month, later day", Day(2026, 11, 30), true},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(std::string(c.user, c.user + std::char_traits<char16_t>::length(c.user)));
        User(c.user);
        // No runs are stored, so the goal is never reached and only its end date decides.
        Goal(Kind::Distance, 5000, Day(2025, 11, 1), c.end);
        dlg->ShowHomeView();
        EXPECT_EQ(Has(1160), c.notFinished);
        if (c.notFinished)
        {
            EXPECT_EQ(Caption(1160), u"Not Finished");
            EXPECT_EQ(RectOf(1160), CRect(246, 160, 366, 172));
            EXPECT_EQ(Item<UIStatic>(1160)->GetCurrentTextColor(), 0xFFDA251Du);
            EXPECT_EQ(Item<UIStatic>(1160)->GetFontSize(), 10);
        }
    }
}

TEST_F(HomePageTest, TheMarkerFollowsTheShareDoneWhileSomethingOfTheTargetIsLeft)
{
    struct Case
    {
        uint32_t target, remaining;
        int offset;
    };
    // While the remainder lies between 1 and the target, the offsets fit (target − remaining) ×
    // 162 / target rounded down: 2340 × 162 / 5000 = 75.8 gives 75, and 1 × 162 / 3 = 54. A zero
    // remainder, a remainder above the target and a zero target all give 100. UINT32_MAX with 1
    // left giving 161 needs the product computed wider than 32 bits.
    const Case cases[] = {
        {5000, 5000, 0}, {5000, 2500, 81}, {5000, 2660, 75},     {5000, 1, 161},
        {3, 2, 54},      {3, 1, 108},      {5000, 0, 100},       {5000, 5001, 100},
        {0, 0, 100},     {0, 1, 100},      {UINT32_MAX, 1, 161}, {UINT32_MAX, UINT32_MAX, 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(CKVTDlg::GoalMarkerOffset(c.target, c.remaining), c.offset)
            << c.target << " " << c.remaining;
}

TEST_F(HomePageTest, AGoalWithoutATargetShowsNoGoalBlock)
{
    // A time goal under an hour has a target of 0 whole hours.
    Goal(Kind::Time, 1800, Day(2026, 11, 1), Day(2026, 12, 31));
    // No runs are stored here, so the totals stay away too: a goal whose target is zero does not
    // bring the zero totals that a goal otherwise brings.
    dlg->ShowHomeView();
    for (UINT id : kGoalIds)
        EXPECT_FALSE(Has(id)) << id;
    for (UINT id : kTotalsIds)
        EXPECT_FALSE(Has(id)) << id;
}

// ---- the totals are read afresh ----------------------------------------------------------------

TEST_F(HomePageTest, AFailedTotalsReadShowsNothingOfTheReadBefore)
{
    // Two runs are stored, so a stale count of 2 would still be visible after the failed read.
    Store({MakeRun(Day(2026, 11, 2), 5000, 3000), MakeRun(Day(2026, 11, 3), 500, 725)});
    dlg->ShowHomeView();
    ASSERT_EQ(Caption(1052), u"2");
    EXPECT_EQ(dlg->m_nRunCount, 2u);

    // The store can no longer read the user's runs.
    ASSERT_EQ(dlg->m_pDatabase->Logout(), 1);
    dlg->ShowHomeView();
    // The failed read zeroes all three totals rather than keeping 2, 5500 and 3725, and it adds
    // none of the totals controls.
    EXPECT_EQ(dlg->m_nRunCount, 0u);
    EXPECT_EQ(dlg->m_nTotalDistance, 0u);
    EXPECT_EQ(dlg->m_nTotalDuration, 0u);
    for (UINT id : kTotalsIds)
        EXPECT_FALSE(Has(id)) << id;

    // My Runs reads into the same totals: it too says it has nothing.
    ASSERT_EQ(dlg->m_pDatabase->Login(u"ann", u"pw"), 1);
    dlg->ShowHomeView();
    // Logging in again restores the totals first, so the zero after the runs view comes from that
    // view's own failed read.
    ASSERT_EQ(dlg->m_nRunCount, 2u);
    ASSERT_EQ(dlg->m_pDatabase->Logout(), 1);
    dlg->ShowRunsView();
    EXPECT_EQ(dlg->m_nRunCount, 0u);
    EXPECT_EQ(Caption(1156), u"Sorry, no data!");
}
} // namespace
