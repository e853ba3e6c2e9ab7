/*
 * Tests the runs page of the main dialog: the totals row, the goal line, the title, the graph
 * buttons, the chart for each measure, period and form, and how the chart and the calendar follow
 * each other. A fixture on the shared main-dialog harness creates the dialog in the Berlin time
 * zone and logs in a user. It stores runs through the dialog's own database and replaces the
 * navigation bar and the detail-panel update with records, so tests count panel updates instead of
 * drawing them. Most tests store runs, call ShowRunsView or BuildAt, then read control captions
 * and the settings the chart was last given. Cases that need a clean slate log in a new user id
 * first.
 */
#include "app/KVTDlg.h"

#include <gtest/gtest.h>

#include <QTest>
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "platform/gdiplus/Gdiplus.h"
#include "platform/sys/LocalTime.h"
#include "store/DateTime.h"
#include "store/KvtDatabase.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/gui/GuiTestHelpers.h"
#include "tests/support/main_dialog/MainDialogTest.h"
#include "tests/support/main_dialog/TestDates.h"
#include "ui/Calendar.h"
#include "ui/DataGraph.h"
#include "ui/GraphSettings.h"
#include "ui/UIButton.h"
#include "ui/UIStatic.h"

namespace
{
using vxtest::Day;
using vxtest::LocalTime;

// Builds a run at 9:00 on the given day; by default it lasts half an hour and has 250 calories and
// a heart rate of 150. A zero heartRateAfter also zeroes heartRateBefore, which the tests use for
// a run with no heart-rate reading at all.
RunRecord MakeRun(DateParts date, uint32_t runDistance, uint32_t walkDistance = 0, uint32_t duration = 1800,
                  uint32_t calories = 250, uint8_t heartRateAfter = 150)
{
    RunRecord run{};
    run.date = date;
    run.time = TimeParts{9, 0, 0};
    run.duration = duration;
    run.runDistance = runDistance;
    run.walkDistance = walkDistance;
    run.calories = calories;
    run.heartRateBefore = heartRateAfter ? 70 : 0;
    run.heartRateAfter = heartRateAfter;
    return run;
}

// What the graph shows for a distance in metres, in kilometres.
float Km(uint32_t metres)
{
    // The factor is the float 0.001f widened to double, not an exact thousandth. EXPECT_EQ
    // compares floats exactly, so expected values must round along this same path.
    return static_cast<float>(static_cast<double>(metres) * static_cast<double>(0.001f));
}

// The main dialog with the detail panel and the navigation bar replaced by records of the calls.
class RunsPageTest : public vxtest::MainDialogTest
{
  protected:
    // Every local time in the tests, including the daylight-saving cases, is read in this zone.
    RunsPageTest() : MainDialogTest("Europe/Berlin") {}
    // The navigation bar and the detail panel's updates are recorded instead of built.
    void Prepare(vxtest::TestMainDialog &dialog) override
    {
        dialog.recordNavigationBars = true;
        // Each detail-panel update the dialog makes only bumps detailUpdates; tests compare the
        // count before and after an action to see whether the panel was refreshed.
        dialog.StandIn(vxtest::TestMainDialog::Step::UpdateRunDetails, [this] { ++detailUpdates; });
    }
    void SetUp() override
    {
        // Every test starts metric and logged in as ann; ann is also what the title shows when no
        // first name is set.
        ASSERT_TRUE(CreateDialog(1033));
        ASSERT_TRUE(dlg->m_pDatabase && dlg->m_pDatabase->IsOpen());
        dlg->m_bMetric = TRUE;
        // Index 0 is Sunday; the weekday labels of the day chart read these names back.
        for (int k = 0; k < 7; ++k)
            dlg->m_strDayNames[static_cast<std::size_t>(k)] = CString(std::u16string(kDays[k]));
        User(u"ann");
    }
    // A new user of the store, logged in and named in the dialog.
    void User(const std::u16string &id) { LogInUser({id.c_str()}); }
    // Each run must be added with result 1, and the batch is committed once. An empty list returns
    // before Commit, so a user with no runs is left as logged in.
    void Store(const std::vector<RunRecord> &runs)
    {
        if (runs.empty())
            return;
        for (const RunRecord &run : runs)
            ASSERT_EQ(dlg->m_pDatabase->AddRun(&run), 1);
        ASSERT_EQ(dlg->m_pDatabase->Commit(), 1);
    }

    // Sends a real left click at (5,5) inside the control's widget, so the dialog's own handler
    // runs; a missing control fails with its id.
    void Click(UINT id)
    {
        CWnd *item = dlg->GetDlgItem(static_cast<int>(id));
        ASSERT_TRUE(item && item->GetWidget()) << id;
        QTest::mouseClick(item->GetWidget(), Qt::LeftButton, {}, QPoint(5, 5));
    }

    // Reads what the chart was last given, so every check sees the most recent build.
    const GraphSettings &Graph() const { return dlg->m_pRunGraph->GetLastSettings(); }
    // Reads only series 0; second picks the lower label line, such as the weekday on the day chart
    // or the week number on the week chart.
    std::vector<std::u16string> Labels(bool second = false) const
    {
        std::vector<std::u16string> labels;
        for (const GraphPoint &p : Graph().m_series.at(0).m_points)
            labels.push_back(second ? p.m_strSecondLabel.str() : p.m_strFirstLabel.str());
        return labels;
    }
    // at() throws when the series is absent, for example series 2 on a two-series chart.
    std::vector<float> Values(std::size_t series) const
    {
        std::vector<float> values;
        for (const GraphPoint &p : Graph().m_series.at(series).m_points)
            values.push_back(p.m_fValue);
        return values;
    }
    // A run on every day of the last two weeks up to today.
    void MakeStore()
    {
        // Distances grow with the day: d km on 1–10 December and d/2 km on 20–30 November, so each
        // day's point has a value of its own.
        std::vector<RunRecord> runs;
        for (int day = 1; day <= 10; ++day)
            runs.push_back(MakeRun(Day(2026, 12, day), 1000u * static_cast<uint32_t>(day)));
        for (int day = 20; day <= 30; ++day)
            runs.push_back(MakeRun(Day(2026, 11, day), 500u * static_cast<uint32_t>(day)));
        Store(runs);
    }

    // The graph built for a newest point, as a date pick leaves it.
    void BuildAt(int64_t anchor)
    {
        // The chart is created only when missing, so a selection set beforehand survives into the
        // build.
        if (!dlg->m_pRunGraph)
            dlg->CreateRunGraph();
        dlg->m_tGraphAnchor = anchor;
        dlg->m_bResetGraphScroll = FALSE;
        dlg->BuildRunGraph();
    }

    static constexpr const char16_t *kDays[7] = {u"Su", u"Mo", u"Tu", u"We", u"Th", u"Fr", u"Sa"};
    int detailUpdates = 0;
};

// The totals row: 1051, 1053 and 1055 are captions, and 1052, 1054 and 1056 hold the count, the
// distance and the time.
constexpr UINT kTotalLabels[] = {1051, 1052, 1053, 1054, 1055, 1056};

// ---- the page ----------------------------------------------------------------------------------

TEST_F(RunsPageTest, WithoutRunsDistanceOrTimeThePageSaysSorryNoDataAndNothingElse)
{
    struct Case
    {
        const char16_t *user;
        std::vector<RunRecord> runs;
    };
    // Three users: one with no runs, one whose only run covers zero metres, one whose only run
    // lasts zero seconds. Each must give the same empty page.
    const std::vector<Case> cases = {
        {u"none", {}},
        {u"nodistance", {MakeRun(Day(2026, 12, 1), 0, 0, 1800)}},
        {u"notime", {MakeRun(Day(2026, 12, 1), 4000, 0, 0)}},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(std::string(c.user, c.user + std::char_traits<char16_t>::length(c.user)));
        User(c.user);
        Store(c.runs);
        dlg->ShowRunsView();
        EXPECT_EQ(Caption(1156), u"Sorry, no data!");
        EXPECT_EQ(dlg->m_nCurrentView, KvtView::Runs);
        EXPECT_FALSE(dlg->m_bIgnoreDeviceArrival);
        EXPECT_NE(Item<CWnd>(CKVTDlg::kCloseButtonId), nullptr);
        // None of the totals labels, the days button 1095 or the calendar exist, and the detail
        // panel is never filled.
        for (UINT id : kTotalLabels)
            EXPECT_EQ(Item<CWnd>(id), nullptr) << id;
        EXPECT_EQ(Item<CWnd>(1095), nullptr);
        EXPECT_EQ(dlg->m_pCalendar, nullptr);
        EXPECT_EQ(detailUpdates, 0);
    }
}

TEST_F(RunsPageTest, AFailedTotalsReadAfterAGoodOneShowsNoDataNotTheOldTotals)
{
    Store({MakeRun(Day(2026, 12, 1), 4000, 500, 3725)});
    dlg->ShowRunsView();
    EXPECT_EQ(Caption(1052), u"1");
    // 3725 seconds is 1 h 2 min 5 s; minutes and seconds are padded to two digits.
    EXPECT_EQ(Caption(1056), u"1Hr02Min05Sec");
    // After logout the next totals read fails, and the page must drop the earlier labels rather
    // than show them again.
    ASSERT_EQ(dlg->m_pDatabase->Logout(), 1);
    dlg->ShowRunsView();
    EXPECT_EQ(Caption(1156), u"Sorry, no data!");
    EXPECT_EQ(Item<CWnd>(1052), nullptr);
}

TEST_F(RunsPageTest, TotalsShowCountDistanceInTheUsersUnitAndTimeAndShrinkWhenLarge)
{
    struct Case
    {
        const char16_t *user;
        int runs;
        uint32_t distanceEach;
        uint32_t durationEach;
        BOOL metric;
        const char16_t *count, *distance, *time;
        int size;
    };
    // Worked cases: 12345 m shows as 12.3 km or 7.7 miles. 999 runs of 1 m and 1 s sum to 999 m
    // and 16 min 39 s at 16 px, while a thousandth run makes the count four digits and the values
    // drop to 14 px. The same step from 16 to 14 comes at 10000 km and at 1000 hours (3600000 s).
    const Case cases[] = {
        {u"a", 1, 12345, 3725, TRUE, u"1", u"12.3km", u"1Hr02Min05Sec", 16},
        {u"b", 1, 12345, 3725, FALSE, u"1", u"7.7miles", u"1Hr02Min05Sec", 16},
        {u"c", 999, 1, 1, TRUE, u"999", u"1.0km", u"0Hr16Min39Sec", 16},
        {u"d", 1000, 1, 1, TRUE, u"1000", u"1.0km", u"0Hr16Min40Sec", 14},
        {u"e", 1, 9999000, 60, TRUE, u"1", u"9999.0km", u"0Hr01Min00Sec", 16},
        {u"f", 1, 10000000, 60, TRUE, u"1", u"10000.0km", u"0Hr01Min00Sec", 14},
        {u"g", 1, 5, 3599999, TRUE, u"1", u"0.0km", u"999Hr59Min59Sec", 16},
        {u"h", 1, 5, 3600000, TRUE, u"1", u"0.0km", u"1000Hr00Min00Sec", 14},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.runs);
        User(c.user);
        std::vector<RunRecord> runs;
        for (int i = 0; i < c.runs; ++i)
            runs.push_back(MakeRun(Day(2026, 1 + i % 12, 1 + i % 28), c.distanceEach, 0, c.durationEach));
        Store(runs);
        dlg->m_bMetric = c.metric;
        dlg->ShowRunsView();
        EXPECT_EQ(Caption(1051), u"total \nruns:");
        EXPECT_EQ(Caption(1052), c.count);
        EXPECT_EQ(Caption(1054), c.distance);
        EXPECT_EQ(Caption(1056), c.time);
        // All three values expect one size, so a single long value shrinks the other two as well;
        // caption 1051 stays at 10.
        for (UINT id : {1052u, 1054u, 1056u})
            EXPECT_EQ(Item<UIStatic>(id)->GetFontSize(), c.size) << id;
        EXPECT_EQ(Item<UIStatic>(1051)->GetFontSize(), 10);
    }
}

// Where a label's text ends: its left edge plus its widest line, measured in its own font.
int TextRight(CWnd &parent, UIStatic &label)
{
    // The rect is taken into the parent's client coordinates so it can be compared with sibling
    // controls measured the same way.
    CRect rect;
    label.GetWindowRect(&rect);
    parent.ScreenToClient(&rect);
    // A tiny scratch bitmap only supplies a Graphics to measure with; nothing is drawn on it.
    Gdiplus::Bitmap scratch(4, 4, Gdiplus::PixelFormat32bppARGB);
    Gdiplus::Graphics g(&scratch);
    Gdiplus::FontFamily family(u"Arial");
    Gdiplus::Font font(&family, static_cast<Gdiplus::REAL>(label.GetFontSize()), label.GetFontStyle(),
                       Gdiplus::UnitPixel);
    Gdiplus::StringFormat format;
    float widest = 0;
    const std::u16string text(label.GetText());
    std::size_t from = 0;
    // The loop runs once per line, including an empty last line after a trailing newline. find
    // gives npos after the last break, and min clamps it to the end. For "total \nruns:" it
    // measures "total " and "runs:" and keeps the wider.
    while (from <= text.size())
    {
        const std::size_t end = std::min(text.find(u'\n', from), text.size());
        Gdiplus::RectF box;
        EXPECT_EQ(g.MeasureString(text.c_str() + from, static_cast<INT>(end - from), &font,
                                  Gdiplus::PointF(0, 0), &format, &box),
                  Gdiplus::Ok);
        widest = std::max(widest, box.Width);
        from = end + 1;
    }
    // The width is rounded up, so a fraction of a pixel of text still counts as covered.
    return rect.left + static_cast<int>(std::ceil(widest));
}

// The totals row's captions and values stand apart: the distance value after its caption's
// longest line, the time caption after the distance value, the time value after its caption, in
// each language, for metric and imperial users up to the largest distance shown at 16 pixels
// (9,999 km).
TEST_F(RunsPageTest, TheTotalsRowsTextsStandApart)
{
    const struct
    {
        LANGID language;
        BOOL metric;
        uint32_t metres;
    } cases[] = {
        {1033, TRUE, 61000},   {1031, TRUE, 61000},    {2052, TRUE, 61000},    {1028, TRUE, 61000},
        {1033, TRUE, 9999000}, {1033, FALSE, 9999000}, {2052, FALSE, 9999000}, {1028, FALSE, 9999000},
        {1031, TRUE, 9999000}, {1031, FALSE, 1609000},
    };
    // The dialog is rebuilt in each case's language. Each case logs in its own user, named from
    // the case's index (ua, ub, …), so only that case's run is counted.
    for (const auto &c : cases)
    {
        SCOPED_TRACE(::testing::Message()
                     << c.language << (c.metric ? " metric " : " imperial ") << c.metres);
        CloseDialog();
        ASSERT_TRUE(CreateDialog(c.language));
        User(u"u" + std::u16string(1, static_cast<char16_t>(u'a' + (&c - cases))));
        Store({MakeRun(Day(2026, 12, 1), c.metres, 0, 3725)});
        dlg->m_bMetric = c.metric;
        dlg->ShowRunsView();
        // Each pair compares where the first label's text ends with the left edge of the next
        // label.
        for (auto [before, after] :
             {std::pair{1053u, 1054u}, std::pair{1054u, 1055u}, std::pair{1055u, 1056u}})
        {
            UIStatic *first = Item<UIStatic>(before), *second = Item<UIStatic>(after);
            ASSERT_TRUE(first && second);
            CRect rect;
            second->GetWindowRect(&rect);
            dlg->ScreenToClient(&rect);
            EXPECT_LT(TextRight(*dlg, *first), rect.left) << before << " runs into " << after;
        }
    }
}

// The Share with friend button takes its picture's size; the picture is as wide as the caption
// in every language, so the caption is drawn whole on one line, and it ends before Log Out.
TEST_F(RunsPageTest, TheShareButtonHoldsItsCaptionOnOneLine)
{
    int n = 0;
    // The dialog is rebuilt for each language, so the button is laid out for that language's
    // caption.
    for (LANGID language : {1033, 1031, 2052, 1028})
    {
        SCOPED_TRACE(language);
        CloseDialog();
        ASSERT_TRUE(CreateDialog(language));
        User(u"s" + std::u16string(1, static_cast<char16_t>(u'a' + n++)));
        Store({MakeRun(Day(2026, 12, 1), 4000, 0, 1800)});
        dlg->ShowRunsView();
        auto *share = Item<UIButton>(1092);
        ASSERT_NE(share, nullptr);
        CRect button, logOut;
        share->GetWindowRect(&button);
        dlg->ScreenToClient(&button);
        Item<UIButton>(1093)->GetWindowRect(&logOut);
        dlg->ScreenToClient(&logOut);
        // The corner and the height are fixed; only the width follows the caption.
        EXPECT_EQ(button.TopLeft(), CPoint(455, 436));
        EXPECT_EQ(button.Height(), 20);
        // Two pixels of the face on each side of the caption.
        EXPECT_LE(TextRight(*dlg, *share) + 2 + 2, button.right);
        EXPECT_LT(button.right, logOut.left);
    }
}

// Lifetime sums pass 32 bits where no single run does; they show in full, and one that would wrap to
// exactly 0 is not taken for no data.
TEST_F(RunsPageTest, LifetimeTotalsBeyond32BitsShowInFull)
{
    struct Case
    {
        const char16_t *user;
        std::vector<RunRecord> runs;
        const char16_t *distance, *time;
    };
    // Worked sums: three runs of 2,000,000,000 m make 6,000,000,000 m, past 2^32 = 4,294,967,296.
    // Two runs of 2^31 m sum to exactly 2^32, which is 0 in 32 bits. One run of 4,294,967,295 m
    // plus a 1 m walk reaches 2^32 the same way. Two runs of 2^31 s make 4,294,967,296 s, which is
    // 1,193,046 h 28 min 16 s.
    const std::vector<Case> cases = {
        {u"three", std::vector<RunRecord>(3, MakeRun(Day(2026, 12, 1), 2000000000u, 0, 60)), u"6000000.0km",
         u"0Hr03Min00Sec"},
        {u"distancewraps", std::vector<RunRecord>(2, MakeRun(Day(2026, 12, 1), 2147483648u, 0, 60)),
         u"4294967.3km", u"0Hr02Min00Sec"},
        {u"runandwalk", {MakeRun(Day(2026, 12, 1), 4294967295u, 1, 60)}, u"4294967.3km", u"0Hr01Min00Sec"},
        {u"timewraps", std::vector<RunRecord>(2, MakeRun(Day(2026, 12, 1), 1000, 0, 2147483648u)), u"2.0km",
         u"1193046Hr28Min16Sec"},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(std::string(c.user, c.user + std::char_traits<char16_t>::length(c.user)));
        User(c.user);
        Store(c.runs);
        dlg->ShowRunsView();
        EXPECT_EQ(Item<CWnd>(1156), nullptr) << "no \"Sorry, no data!\"";
        EXPECT_EQ(Caption(1054), c.distance);
        EXPECT_EQ(Caption(1056), c.time);
        // Each of these totals is long enough to take the smaller 14 px font.
        for (UINT id : {1054u, 1056u})
            EXPECT_EQ(Item<UIStatic>(id)->GetFontSize(), 14) << id;
    }
}

TEST_F(RunsPageTest, TheGoalLineShowsTargetPeriodAndWhatIsLeft)
{
    enum Kind
    {
        Distance,
        Time,
        Calories
    };
    struct Case
    {
        const char16_t *user;
        Kind kind;
        uint32_t target;
        BOOL metric;
        uint32_t doneDistance, doneSeconds, doneCalories;
        int days;
        const char16_t *line;
    };
    // The first goal stored in the file has id 0, and it is a goal like any other.
    const Case cases[] = {
        {u"g1", Distance, 5000, TRUE, 2340, 60, 10, 7, u"Goal:<5.0km/7days> 2.7km to go"},
        {u"g2", Distance, 5000, FALSE, 2340, 60, 10, 7, u"Goal:<3.1miles/7days> 1.7miles to go"},
        {u"g3", Distance, 5000, TRUE, 4950, 60, 10, 7, u"Goal:<5.0km/7days> less than 0.1km to go"},
        {u"g4", Distance, 5000, TRUE, 4900, 60, 10, 7, u"Goal:<5.0km/7days> 0.1km to go"},
        {u"g5", Distance, 5000, TRUE, 5200, 60, 10, 1, u"Goal:<5.0km/1day> Finished"},
        {u"g6", Time, 36000, TRUE, 100, 33600, 10, 14, u"Goal:<10hours/14days> less than 1hours to go"},
        {u"g7", Time, 36000, TRUE, 100, 36000, 10, 14, u"Goal:<10hours/14days> Finished"},
        {u"g8", Time, 36000, TRUE, 100, 28000, 10, 14, u"Goal:<10hours/14days> 2hours to go"},
        {u"g9", Calories, 1000, TRUE, 100, 60, 250, 28, u"Goal:<1000cal/28days> 750cal to go"},
        {u"g10", Calories, 1000, TRUE, 100, 60, 1000, 28, u"Goal:<1000cal/28days> Finished"},
    };
    // Worked lines: 5000 m less 2340 m leaves 2660 m, shown as 2.7 km or 1.7 miles. 50 m left
    // reads "less than 0.1km", while 100 m reads 0.1 km. 36000 s less 33600 s leaves 2400 s, under
    // an hour, and 8000 s left shows as 2 hours. Reaching or passing the target shows Finished,
    // and a single day is written "day".
    bool first = true;
    for (const Case &c : cases)
    {
        SCOPED_TRACE(std::string(c.line, c.line + std::char_traits<char16_t>::length(c.line)));
        User(c.user);
        dlg->m_bMetric = c.metric;
        const DateParts start = Day(2026, 11, 1);
        // Each goal starts on 1 November and lasts c.days days. The one run falls on that first
        // day, so all of it counts toward the goal.
        const DateParts end = Day(2026, 11, 1 + c.days);
        const int added = c.kind == Distance ? dlg->m_pDatabase->AddDistanceGoal(c.target, 1, &start, &end)
                          : c.kind == Time   ? dlg->m_pDatabase->AddTimeGoal(c.target, &start, &end)
                                             : dlg->m_pDatabase->AddCaloriesGoal(c.target, &start, &end);
        ASSERT_EQ(added, 1);
        Store({MakeRun(Day(2026, 11, 1), c.doneDistance, 0, c.doneSeconds, c.doneCalories)});
        dlg->ShowRunsView();
        ASSERT_TRUE(dlg->m_GoalSummary.goal);
        // Only the first goal added since the dialog opened is checked for id 0; the later cases
        // check just the line.
        if (first)
        {
            EXPECT_EQ(dlg->m_GoalSummary.goal->goalId, 0);
        }
        first = false;
        EXPECT_EQ(Caption(1157), c.line);
    }
}

TEST_F(RunsPageTest, NoGoalIsIdMinusOneAndAFailedGoalReadLeavesNothingOfTheLastOne)
{
    Store({MakeRun(Day(2026, 11, 2), 4000, 0, 1800)});
    dlg->ShowRunsView();
    ASSERT_TRUE(dlg->m_GoalSummary.goal);
    // With runs but no goal, the summary still holds a goal record with id -1, and no goal line is
    // shown.
    EXPECT_EQ(dlg->m_GoalSummary.goal->goalId, -1);
    EXPECT_EQ(Item<CWnd>(1157), nullptr);

    const DateParts start = Day(2026, 11, 1), end = Day(2026, 11, 8);
    ASSERT_EQ(dlg->m_pDatabase->AddDistanceGoal(5000, 1, &start, &end), 1);
    // The 4000 m run on 2 November against a 5000 m goal for 1–8 November leaves 1000 m over 7
    // days.
    dlg->UpdateGoalSummary();
    EXPECT_EQ(dlg->m_GoalSummary.target, 5000u);
    EXPECT_EQ(dlg->m_GoalSummary.remaining, 1000u);
    EXPECT_EQ(dlg->m_GoalSummary.periodLength, 7u);

    // A failed read after logout must reset every field to its empty default, distance in km for
    // this metric user, and keep none of the last goal's numbers.
    ASSERT_EQ(dlg->m_pDatabase->Logout(), 1);
    dlg->UpdateGoalSummary();
    EXPECT_FALSE(dlg->m_GoalSummary.goal);
    EXPECT_EQ(dlg->m_GoalSummary.target, 0u);
    EXPECT_EQ(dlg->m_GoalSummary.remaining, 0u);
    EXPECT_EQ(dlg->m_GoalSummary.targetDistance, 0.0);
    EXPECT_EQ(dlg->m_GoalSummary.periodLength, 0u);
    EXPECT_EQ(dlg->m_GoalSummary.kind, GoalKind::Distance);
    EXPECT_EQ(dlg->m_GoalSummary.unitText.str(), u"km");
    EXPECT_TRUE(dlg->GoalLineText().IsEmpty());
}

TEST_F(RunsPageTest, TheGraphButtonsInForceAreDisabledAndHeartRateNeedsReadings)
{
    struct Case
    {
        int measure, period, form;
        bool heartRates;
        bool days, weeks, months, bars, lines, heart, calories;
    };
    // The button of the setting in force is disabled. Measure and period share one group: with
    // measure 0 the period's button is off; otherwise the measure's button (1100 or 1101) is off
    // and the days button is on. Form 0 disables 1098 and form 1 disables 1099. The heart button
    // 1100 is also off when no run has a heart rate, as in the last case.
    const Case cases[] = {
        {0, 0, 0, true, false, true, true, false, true, true, true},
        {0, 1, 0, true, true, false, true, false, true, true, true},
        {0, 2, 1, true, true, true, false, true, false, true, true},
        {1, 0, 0, true, true, true, true, false, true, false, true},
        {2, 0, 1, true, true, true, true, true, false, true, false},
        {0, 0, 0, false, false, true, true, false, true, false, true},
    };
    int n = 0;
    for (const Case &c : cases)
    {
        SCOPED_TRACE(n);
        User(u"u" + std::u16string(1, static_cast<char16_t>(u'a' + n++)));
        // heartRateAfter 0 stores the run with no heart-rate reading.
        Store({MakeRun(Day(2026, 12, 1), 4000, 0, 1800, 250, c.heartRates ? 150 : 0)});
        dlg->m_nGraphMeasure = c.measure;
        dlg->m_nGraphPeriod = c.period;
        dlg->m_nGraphForm = c.form;
        dlg->ShowRunsView();
        EXPECT_EQ(Enabled(1095), c.days);
        EXPECT_EQ(Enabled(1096), c.weeks);
        EXPECT_EQ(Enabled(1097), c.months);
        EXPECT_EQ(Enabled(1098), c.bars);
        EXPECT_EQ(Enabled(1099), c.lines);
        EXPECT_EQ(Enabled(1100), c.heart);
        EXPECT_EQ(Enabled(1101), c.calories);
        EXPECT_EQ(Caption(1095), u"days");
        EXPECT_EQ(Caption(1094), u"By:");
    }
}

TEST_F(RunsPageTest, ThePageAsksForTheBarWithMyRunsOffAndFillsTheDetailPanel)
{
    Store({MakeRun(Day(2026, 12, 1), 4000)});
    const std::u16string name = u"A name longer than twenty-two units";
    // The name is longer than twenty-two units, yet the greeting shows it whole at 14 px.
    std::copy(name.begin(), name.end(), dlg->m_szFirstName.begin());
    dlg->ShowRunsView();
    ASSERT_EQ(dlg->bars.size(), 1u);
    // One navigation bar was asked for; of its seven flags the second and third are off.
    EXPECT_EQ(dlg->bars[0], (std::vector<BOOL>{TRUE, FALSE, FALSE, TRUE, TRUE, TRUE, TRUE}));
    EXPECT_EQ(detailUpdates, 1);
    EXPECT_EQ(std::u16string(dlg->m_pGreeting->GetText()), name);
    EXPECT_EQ(dlg->m_pGreeting->GetFontSize(), 14);
    ASSERT_TRUE(dlg->m_pCalendar);
    EXPECT_EQ(dlg->m_pCalendar->GetDlgCtrlID(), 1011);
    // The new chart starts with the calendar's date (today) as its newest, selected point.
    EXPECT_EQ(dlg->m_pRunGraph->GetSelectedPoint(), 6);
    // now comes from the harness; the newest day label 10 means today falls on the 10th.
    EXPECT_EQ(dlg->m_tGraphAnchor, now);
    EXPECT_EQ(Labels().back(), u"10");
}

// ---- the graph ---------------------------------------------------------------------------------

TEST_F(RunsPageTest, EachMeasurePeriodAndFormHasItsPreset)
{
    using Maker = std::unique_ptr<GraphSettings> (*)(WORD);
    struct Case
    {
        int measure, period, form;
        Maker preset;
    };
    // The last three cases have no preset of their own (heart rate or calories by week or month,
    // and form 2), and they fall back to the two-series week chart.
    const Case cases[] = {
        {0, 0, 0, &GraphSettings::CreateTwoSeriesWeek},    {0, 1, 0, &GraphSettings::CreateTwoSeriesMonth},
        {0, 2, 0, &GraphSettings::CreateTwoSeriesYear},    {1, 0, 0, &GraphSettings::CreateHeartRate},
        {2, 0, 0, &GraphSettings::CreateCalories},         {0, 0, 1, &GraphSettings::CreateThreeSeriesWeek},
        {0, 1, 1, &GraphSettings::CreateThreeSeriesMonth}, {0, 2, 1, &GraphSettings::CreateThreeSeriesYear},
        {1, 0, 1, &GraphSettings::CreateHeartRateStyle1},  {2, 0, 1, &GraphSettings::CreateCaloriesStyle1},
        {1, 1, 0, &GraphSettings::CreateTwoSeriesWeek},    {2, 2, 1, &GraphSettings::CreateTwoSeriesWeek},
        {0, 0, 2, &GraphSettings::CreateTwoSeriesWeek},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.measure << c.period << c.form);
        dlg->m_nGraphMeasure = c.measure;
        dlg->m_nGraphPeriod = c.period;
        dlg->m_nGraphForm = c.form;
        BuildAt(now);
        // The preset built in the same language is the reference; the chart must match its series
        // and point counts, style, title and first colour.
        const auto expected = c.preset(1033);
        ASSERT_EQ(Graph().m_series.size(), expected->m_series.size());
        for (std::size_t s = 0; s < expected->m_series.size(); ++s)
            EXPECT_EQ(Graph().m_series[s].m_points.size(), expected->m_series[s].m_points.size());
        EXPECT_EQ(Graph().m_nStyle, expected->m_nStyle);
        EXPECT_EQ(Graph().m_strTitle.str(), expected->m_strTitle.str());
        EXPECT_EQ(Graph().m_series[0].m_crColor, expected->m_series[0].m_crColor);
    }
}

TEST_F(RunsPageTest, DaySeriesCarryDayAndWeekdayLabelsAndTheDaysValues)
{
    // The two runs on 4 December sum into one point. The runs on 3 and 11 December fall outside
    // the 4–10 window and carry large values, so any leak into the window would show.
    std::vector<RunRecord> runs = {MakeRun(Day(2026, 12, 4), 4000, 500, 1800, 300, 140),
                                   MakeRun(Day(2026, 12, 4), 1000, 0, 600, 100, 120),
                                   MakeRun(Day(2026, 12, 6), 2500, 250, 900, 80, 160),
                                   MakeRun(Day(2026, 12, 3), 9999, 9999, 60, 999, 99),
                                   MakeRun(Day(2026, 12, 11), 9999, 9999, 60, 999, 99)};
    // The second 4 December run is later in the day, so it is that day's last run when the heart
    // rate is read.
    runs[1].time = TimeParts{18, 0, 0};
    Store(runs);
    dlg->m_nGraphForm = 1;
    BuildAt(now);
    EXPECT_EQ(Labels(), (std::vector<std::u16string>{u"4", u"5", u"6", u"7", u"8", u"9", u"10"}));
    EXPECT_EQ(Labels(true), (std::vector<std::u16string>{u"Fr", u"Sa", u"Su", u"Mo", u"Tu", u"We", u"Th"}));
    EXPECT_EQ(Values(0), (std::vector<float>{Km(5000), 0, Km(2500), 0, 0, 0, 0}));
    EXPECT_EQ(Values(1), (std::vector<float>{Km(500), 0, Km(250), 0, 0, 0, 0}));
    // Series 2 is run plus walk: 5000 + 500 = 5500 m on the 4th.
    EXPECT_EQ(Values(2), (std::vector<float>{Km(5500), 0, Km(2750), 0, 0, 0, 0}));
    EXPECT_EQ(Graph().m_strUnit.str(), u"km");

    dlg->m_bMetric = FALSE;
    dlg->m_nGraphForm = 0;
    BuildAt(now);
    ASSERT_EQ(Graph().m_series.size(), 2u);
    // Imperial values use the float factor 0.000621371192f widened to double, so 5000 m gives
    // about 3.107 miles.
    EXPECT_EQ(Values(0)[0], static_cast<float>(5000 * static_cast<double>(0.000621371192f)));
    EXPECT_EQ(Graph().m_strUnit.str(), u"Mil");

    dlg->m_nGraphMeasure = 2;
    BuildAt(now);
    // Calories add up per day: 300 + 100 = 400 on the 4th.
    EXPECT_EQ(Values(0), (std::vector<float>{400, 0, 80, 0, 0, 0, 0}));
    dlg->m_nGraphMeasure = 1;
    BuildAt(now);
    // The day's last run gives the heart rate.
    EXPECT_EQ(Values(0), (std::vector<float>{120, 0, 160, 0, 0, 0, 0}));
}

TEST_F(RunsPageTest, WithoutAStoreToReadEveryHeartRateAndCaloriesPointIsZero)
{
    Store({MakeRun(Day(2026, 12, 4), 4000, 500, 1800, 300, 140)});
    // With the store open, both charts show the run's value, so the zeros after logout can only
    // come from the failed reads.
    for (int measure : {1, 2})
    {
        dlg->m_nGraphMeasure = measure;
        BuildAt(now);
        EXPECT_NE(Values(0)[0], 0.0f);
    }
    ASSERT_EQ(dlg->m_pDatabase->Logout(), 1);
    for (int measure : {1, 2})
    {
        SCOPED_TRACE(measure);
        dlg->m_nGraphMeasure = measure;
        BuildAt(now);
        EXPECT_EQ(Values(0), std::vector<float>(7, 0.0f));
    }
}

TEST_F(RunsPageTest, AUserAgedFortyHasTheHeartRateZoneFrom90To153)
{
    // The expected bounds equal 50% and 85% of 220 minus the age: 220 - 40 = 180, which gives 90
    // and 153.
    dlg->m_nAge = 40;
    dlg->m_nGraphMeasure = 1;
    BuildAt(now);
    EXPECT_TRUE(Graph().m_bZone);
    EXPECT_EQ(Graph().m_fZoneUpper, 153.0f);
    EXPECT_EQ(Graph().m_fZoneLower, 90.0f);
    EXPECT_EQ(Graph().m_strZoneCaption.str(), u"Target HR Zone");
}

// The week's label and its data name the same seven days, and the store's number for them.
TEST_F(RunsPageTest, WeekLabelsAndDataAgreeAtYearEnds)
{
    struct Case
    {
        int64_t anchor;
        std::vector<std::u16string> days, weeks;
        std::vector<DateParts> mondays;
    };
    // The anchors sit at year ends, where the week count reaches 52 or 53 before Week 1. Each
    // label gives the first and last day of a Monday-to-Sunday week, for example 28-3 for 28
    // December 2009 to 3 January 2010.
    const Case cases[] = {
        {LocalTime(2010, 1, 3),
         {u"23-29", u"30-6", u"7-13", u"14-20", u"21-27", u"28-3"},
         {u"Week 48", u"Week 49", u"Week 50", u"Week 51", u"Week 52", u"Week 1"},
         {Day(2009, 11, 23), Day(2009, 11, 30), Day(2009, 12, 7), Day(2009, 12, 14), Day(2009, 12, 21),
          Day(2009, 12, 28)}},
        {LocalTime(2018, 12, 31),
         {u"26-2", u"3-9", u"10-16", u"17-23", u"24-30", u"31-6"},
         {u"Week 49", u"Week 50", u"Week 51", u"Week 52", u"Week 53", u"Week 1"},
         {Day(2018, 11, 26), Day(2018, 12, 3), Day(2018, 12, 10), Day(2018, 12, 17), Day(2018, 12, 24),
          Day(2018, 12, 31)}},
        {LocalTime(2024, 12, 30),
         {u"25-1", u"2-8", u"9-15", u"16-22", u"23-29", u"30-5"},
         {u"Week 49", u"Week 50", u"Week 51", u"Week 52", u"Week 53", u"Week 1"},
         {Day(2024, 11, 25), Day(2024, 12, 2), Day(2024, 12, 9), Day(2024, 12, 16), Day(2024, 12, 23),
          Day(2024, 12, 30)}},
    };
    int n = 0;
    for (const Case &c : cases)
    {
        SCOPED_TRACE(n);
        User(u"w" + std::u16string(1, static_cast<char16_t>(u'a' + n++)));
        // Each week gets its own distances on its Monday and its Sunday.
        std::vector<RunRecord> runs;
        for (std::size_t k = 0; k < c.mondays.size(); ++k)
        {
            const DateParts monday = c.mondays[k];
            // Sunday is found by day arithmetic, so the week's walk may land in the next month or
            // year.
            const vxtime::CivilDate sunday =
                vxtime::CivilFromDays(vxtime::DaysFromCivil(monday.year, monday.month, monday.day) + 6);
            runs.push_back(MakeRun(monday, 1000 * static_cast<uint32_t>(k + 1)));
            runs.push_back(MakeRun(Day(static_cast<int>(sunday.year), static_cast<int>(sunday.month),
                                       static_cast<int>(sunday.day)),
                                   0, 100 * static_cast<uint32_t>(k + 1)));
        }
        Store(runs);
        dlg->m_nGraphPeriod = 1;
        dlg->m_nGraphForm = 1;
        BuildAt(c.anchor);
        EXPECT_EQ(Labels(), c.days);
        EXPECT_EQ(Labels(true), c.weeks);
        for (std::size_t k = 0; k < 6; ++k)
        {
            const auto w = static_cast<uint32_t>(k + 1);
            EXPECT_EQ(Values(0)[k], Km(1000 * w)) << k;
            EXPECT_EQ(Values(1)[k], Km(100 * w)) << k;
            EXPECT_EQ(Values(2)[k], Km(1100 * w)) << k;
        }
        // Weeks 1-52 are the store's own weeks.
        for (std::size_t k = 0; k < 6; ++k)
        {
            // The number is read after the five characters of "Week ".
            const int number = std::stoi(std::string(c.weeks[k].begin() + 5, c.weeks[k].end()));
            if (number == 53)
                continue;
            // Week 1 belongs to the year after the last Monday when that Monday is in December; 28
            // December 2009, for example, starts week 1 of 2010.
            const int year = number == 1 ? c.mondays[5].year + (c.mondays[5].month == 12) : c.mondays[k].year;
            DateParts first{}, last{};
            ASSERT_EQ(KvtDatabase::GetWeekRange(year, number, &first, &last), 1);
            EXPECT_EQ(first.day, c.mondays[k].day) << k;
            EXPECT_EQ(first.month, c.mondays[k].month) << k;
        }
    }
}

TEST_F(RunsPageTest, AnchorOnASundayEndsTheNewestWeekThereOnAMondaySixDaysLater)
{
    dlg->m_nGraphPeriod = 1;
    // 6 December 2026 is a Sunday, so the newest week is 30 November to 6 December; the Monday
    // after starts 7–13.
    BuildAt(LocalTime(2026, 12, 6));
    EXPECT_EQ(Labels().back(), u"30-6");
    BuildAt(LocalTime(2026, 12, 7));
    EXPECT_EQ(Labels().back(), u"7-13");
}

TEST_F(RunsPageTest, MonthLabelsRunAcrossTheYearAndTheMonthsSumsFollow)
{
    // The run on 28 February 2026 falls one month before the March-to-February window and must not
    // count. The others land in slots 9, 10 and 11 (Dec, Jan, Feb).
    Store({MakeRun(Day(2026, 12, 31), 3000, 100), MakeRun(Day(2027, 1, 1), 2000, 0),
           MakeRun(Day(2027, 2, 28), 1000, 0), MakeRun(Day(2026, 2, 28), 9999, 0)});
    dlg->m_nGraphPeriod = 2;
    BuildAt(LocalTime(2027, 2, 15));
    EXPECT_EQ(Labels(), (std::vector<std::u16string>{u"Mar", u"Apr", u"May", u"Jun", u"Jul", u"Aug", u"Sep",
                                                     u"Oct", u"Nov", u"Dec", u"Jan", u"Feb"}));
    // Month points have no second label line.
    EXPECT_EQ(Labels(true), std::vector<std::u16string>(12));
    std::vector<float> run(12, 0.0f);
    run[9] = Km(3000);
    run[10] = Km(2000);
    run[11] = Km(1000);
    EXPECT_EQ(Values(0), run);
    EXPECT_EQ(Values(1)[9], Km(100));
}

TEST_F(RunsPageTest, AnAnchorBeforeTheEarliestWindowIsClampedAndThePointSelected)
{
    struct Case
    {
        int period;
        int64_t anchor;
        int64_t clamped;
        int selected;
    };
    // Anchors earlier than the first window move to its newest point: 7 March 1970 for days, 30
    // March 1970 for weeks and 1 February 1971 for months. The selection then marks the old anchor
    // inside that window; 3 March, for example, is index 2 of 1–7 March, and 16 March is index 3
    // of the six weeks from 23 February. An anchor older than the window selects the newest point,
    // except for months, where the earlier selection stays.
    const Case cases[] = {
        {0, LocalTime(1970, 3, 3), LocalTime(1970, 3, 7, 0), 2},
        {0, LocalTime(1970, 3, 6), LocalTime(1970, 3, 7, 0), 5},
        {0, 0, LocalTime(1970, 3, 7, 0), 6},
        {0, LocalTime(1970, 3, 7, 0), LocalTime(1970, 3, 7, 0), 4}, // not earlier: nothing changes
        {1, LocalTime(1970, 3, 16), LocalTime(1970, 3, 30, 0), 3},
        {1, LocalTime(1970, 3, 29), LocalTime(1970, 3, 30, 0), 4},
        {1, LocalTime(1970, 1, 10), LocalTime(1970, 3, 30, 0), 5},
        {2, LocalTime(1971, 1, 10), LocalTime(1971, 2, 1, 0), 10},
        {2, LocalTime(1970, 5, 10), LocalTime(1971, 2, 1, 0), 2},
        {2, LocalTime(1970, 2, 10), LocalTime(1971, 2, 1, 0), 4}, // left as it was
        {2, LocalTime(1970, 12, 31), LocalTime(1971, 2, 1, 0), 9},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.period << " " << c.anchor);
        dlg->m_nGraphPeriod = c.period;
        // A fresh chart has point 4 selected before each build, so each case shows whether the
        // selection moved.
        dlg->CreateRunGraph();
        dlg->m_pRunGraph->SetSelectedPoint(4);
        BuildAt(c.anchor);
        EXPECT_EQ(dlg->m_tGraphAnchor, c.clamped);
        EXPECT_EQ(dlg->m_pRunGraph->GetSelectedPoint(), c.selected);
    }
}

TEST_F(RunsPageTest, DaysAndWeeksStepOnTheCalendarAcrossDaylightSavingChanges)
{
    struct Case
    {
        int period;
        int64_t anchor;
        std::vector<std::u16string> labels;
    };
    // Days step by calendar date even when a day has 23 or 25 hours. The 29 March point is
    // present, and an anchor of 26 October at 23:30 still ends on the 26th.
    const Case cases[] = {
        // Spring forward on 29 March 2026, autumn back on 25 October 2026.
        {0, LocalTime(2026, 3, 30, 0), {u"24", u"25", u"26", u"27", u"28", u"29", u"30"}},
        {0, LocalTime(2026, 10, 26, 23, 30), {u"20", u"21", u"22", u"23", u"24", u"25", u"26"}},
        {0, LocalTime(2026, 10, 25, 0), {u"19", u"20", u"21", u"22", u"23", u"24", u"25"}},
        {1, LocalTime(2026, 3, 30, 0), {u"23-1", u"2-8", u"9-15", u"16-22", u"23-29", u"30-5"}},
        {1, LocalTime(2026, 11, 1, 23, 30), {u"21-27", u"28-4", u"5-11", u"12-18", u"19-25", u"26-1"}},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.period << " " << c.anchor);
        dlg->m_nGraphPeriod = c.period;
        BuildAt(c.anchor);
        EXPECT_EQ(Labels(), c.labels);
    }
}

// ---- the buttons -------------------------------------------------------------------------------

TEST_F(RunsPageTest, PeriodAndMeasureButtonsReanchorOnTheCalendarAndRefreshThePanel)
{
    // The run has a heart rate, so the heart button can be enabled.
    Store({MakeRun(Day(2026, 12, 1), 4000, 0, 1800, 250, 150)});
    dlg->ShowRunsView();
    struct Case
    {
        UINT button;
        int measure, period, viewMode;
        std::size_t points;
    };
    // Weeks give 6 points and switch the calendar to view mode 1; months give 12; days, heart rate
    // and calories give 7. The newest point is selected each time.
    const Case cases[] = {
        {1096, 0, 1, 1, 6}, {1097, 0, 2, 0, 12}, {1100, 1, 0, 0, 7}, {1101, 2, 0, 0, 7}, {1095, 0, 0, 0, 7},
    };
    const UINT group[] = {1095, 1096, 1097, 1100, 1101};
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.button);
        const int details = detailUpdates;
        // Before each click the calendar selection is set to 20 November; every period or measure
        // button must move the anchor there.
        dlg->m_pCalendar->m_tSelected = LocalTime(2026, 11, 20);
        Click(c.button);
        EXPECT_EQ(dlg->m_nGraphMeasure, c.measure);
        EXPECT_EQ(dlg->m_nGraphPeriod, c.period);
        EXPECT_EQ(dlg->m_pCalendar->GetViewMode(), c.viewMode);
        EXPECT_EQ(detailUpdates, details + 1);
        EXPECT_EQ(dlg->m_tGraphAnchor, LocalTime(2026, 11, 20));
        EXPECT_FALSE(dlg->m_bResetGraphScroll);
        ASSERT_EQ(Graph().m_series[0].m_points.size(), c.points);
        EXPECT_EQ(dlg->m_pRunGraph->GetSelectedPoint(), static_cast<int>(c.points) - 1);
        // Of the five buttons, only the clicked one is disabled.
        for (UINT id : group)
            EXPECT_EQ(Enabled(id), id != c.button) << id;
    }

    // Without heart-rate readings the heart button stays off whatever is clicked.
    User(u"nohr");
    Store({MakeRun(Day(2026, 12, 1), 4000, 0, 1800, 250, 0)});
    dlg->ShowRunsView();
    Click(1101);
    EXPECT_FALSE(Enabled(1100));
    EXPECT_TRUE(Enabled(1095));
}

TEST_F(RunsPageTest, SwitchingTheFormKeepsWindowAndSelectionAndLeavesThePanel)
{
    Store({MakeRun(Day(2026, 12, 8), 4000, 500)});
    dlg->ShowRunsView();
    dlg->m_pRunGraph->SetSelectedPoint(3);
    dlg->m_pCalendar->m_tSelected = LocalTime(2026, 11, 1);
    const int details = detailUpdates;
    const int64_t anchor = dlg->m_tGraphAnchor;

    // Form 1 rebuilds with three series over the same window and selection without refreshing the
    // panel. Index 4 is 8 December: 4000 + 500 = 4500 m.
    Click(1099);
    EXPECT_EQ(dlg->m_nGraphForm, 1);
    EXPECT_EQ(dlg->m_tGraphAnchor, anchor);
    EXPECT_EQ(dlg->m_pRunGraph->GetSelectedPoint(), 3);
    EXPECT_EQ(detailUpdates, details);
    ASSERT_EQ(Graph().m_series.size(), 3u);
    EXPECT_EQ(Values(2)[4], Km(4500));
    EXPECT_FALSE(Enabled(1099));
    EXPECT_TRUE(Enabled(1098));

    Click(1098);
    EXPECT_EQ(dlg->m_nGraphForm, 0);
    EXPECT_EQ(Graph().m_series.size(), 2u);
    EXPECT_EQ(dlg->m_tGraphAnchor, anchor);
    EXPECT_TRUE(Enabled(1099));
    EXPECT_FALSE(Item<UIButton>(1099)->GetCheck());
}

// ---- log-out -----------------------------------------------------------------------------------

TEST_F(RunsPageTest, TheNextUserStartsOnTheFirstViewNotOnTheLastUsers)
{
    Store({MakeRun(Day(2026, 12, 1), 4000, 0, 1800, 250, 150)});
    dlg->ShowRunsView();
    // Months and form 1 are chosen with real clicks, then the selection and the calendar are
    // moved, so the reset has state to undo.
    Click(1097);
    Click(1099);
    dlg->m_pRunGraph->SetSelectedPoint(2);
    dlg->m_pCalendar->m_tSelected = LocalTime(2025, 5, 5);
    dlg->m_pCalendar->m_tShown = LocalTime(2025, 5, 5);
    ASSERT_EQ(dlg->m_nGraphPeriod, 2);
    ASSERT_EQ(dlg->m_nGraphForm, 1);

    dlg->ResetUserSession();
    EXPECT_EQ(dlg->m_nGraphMeasure, 0);
    EXPECT_EQ(dlg->m_nGraphPeriod, 0);
    EXPECT_EQ(dlg->m_nGraphForm, 0);
    EXPECT_EQ(dlg->m_tGraphAnchor, 0);
    EXPECT_EQ(dlg->m_pRunGraph->GetSelectedPoint(), -1);
    EXPECT_EQ(dlg->m_pCalendar->m_tSelected, now);
    EXPECT_EQ(dlg->m_pCalendar->m_tShown, now);
    EXPECT_EQ(dlg->m_pCalendar->GetViewMode(), 0);

    // The next user's page must rebuild the seven-day chart on today with the newest point
    // selected and form 0 in force.
    User(u"next");
    Store({MakeRun(Day(2026, 12, 2), 4000)});
    dlg->ShowRunsView();
    EXPECT_EQ(Graph().m_series[0].m_points.size(), 7u);
    EXPECT_EQ(dlg->m_tGraphAnchor, now);
    EXPECT_EQ(dlg->m_pRunGraph->GetSelectedPoint(), 6);
    EXPECT_FALSE(Enabled(1098));
}
} // namespace

namespace
{
// ---- the chart's and the calendar's messages ---------------------------------------------------

TEST_F(RunsPageTest, ADatePickedOnTheCalendarBecomesTheNewestSelectedPoint)
{
    MakeStore();
    dlg->ShowRunsView();
    const int details = detailUpdates;
    dlg->m_pRunGraph->SetSelectedPoint(2);
    dlg->m_pCalendar->m_tSelected = LocalTime(2026, 11, 3);
    // The static callback is called as the calendar would call it, with the calendar's id and
    // selected time; the old selection 2 gives way to the newest point 6.
    CKVTDlg::CalendarDateCallback(CKVTDlg::kCalendarId, dlg->m_pCalendar->m_tSelected);
    EXPECT_EQ(dlg->m_tGraphAnchor, LocalTime(2026, 11, 3));
    EXPECT_EQ(dlg->m_pRunGraph->GetSelectedPoint(), 6);
    EXPECT_EQ(Labels().back(), u"3");
    EXPECT_EQ(detailUpdates, details + 1);
}

TEST_F(RunsPageTest, APointPickedOnTheChartMovesTheCalendarAndKeepsTheWindow)
{
    MakeStore();
    dlg->ShowRunsView();
    const int details = detailUpdates;
    // Point 3 of the 4–10 December window is 7 December; the click lands on the point's centre in
    // the chart widget.
    const Gdiplus::RectF point = dlg->m_pRunGraph->GetPointRect(3, 0);
    ASSERT_GT(point.Width, 0.0f);
    QTest::mouseClick(
        dlg->m_pRunGraph->GetWidget(), Qt::LeftButton, {},
        QPoint(static_cast<int>(point.X + point.Width / 2), static_cast<int>(point.Y + point.Height / 2)));
    EXPECT_EQ(dlg->m_pRunGraph->GetSelectedPoint(), 3);
    EXPECT_EQ(dlg->m_pCalendar->m_tSelected, LocalTime(2026, 12, 7));
    EXPECT_EQ(dlg->m_tGraphAnchor, now);
    EXPECT_EQ(Labels().back(), u"10");
    EXPECT_EQ(detailUpdates, details + 1);
}

// A person's click lands on the window and goes to whatever control lies under the pointer: the
// calendar and the chart take theirs, and the dialog behind them (which would start a drag) does not.
TEST_F(RunsPageTest, ClicksOnTheWindowReachTheCalendarAndTheChart)
{
    MakeStore();
    dlg->ShowRunsView();
    dlg->ShowWindow(SW_SHOW);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dlg->GetWidget()));
    QWindow *window = dlg->GetWidget()->windowHandle();
    ASSERT_NE(window, nullptr);
    // Maps a point inside the control to dialog coordinates and clicks the top-level window there,
    // so Qt delivers it to whatever widget lies under it; pending events are run before the
    // checks.
    auto clickAt = [&](CWnd *control, QPointF inside) {
        const QPoint at = control->GetWidget()->mapTo(dlg->GetWidget(), inside.toPoint());
        QTest::mouseClick(window, Qt::LeftButton, {}, at);
        vxtest::ProcessEvents();
    };

    const int details = detailUpdates;
    const Gdiplus::RectF day = dlg->m_pCalendar->GetDayCellRect(LocalTime(2026, 12, 3));
    ASSERT_GT(day.Width, 0.0f);
    clickAt(dlg->m_pCalendar.get(), QPointF(day.X + day.Width / 2, day.Y + day.Height / 2));
    EXPECT_EQ(dlg->m_pCalendar->m_tSelected, LocalTime(2026, 12, 3, 0));
    EXPECT_EQ(dlg->m_tGraphAnchor, LocalTime(2026, 12, 3, 0));
    EXPECT_EQ(Labels().back(), u"3");
    EXPECT_EQ(detailUpdates, details + 1);

    // After the pick the window is 27 November to 3 December, so point 2 is 29 November.
    const Gdiplus::RectF point = dlg->m_pRunGraph->GetPointRect(2, 0);
    ASSERT_GT(point.Width, 0.0f);
    clickAt(dlg->m_pRunGraph.get(), QPointF(point.X + point.Width / 2, point.Y + point.Height / 2));
    EXPECT_EQ(dlg->m_pRunGraph->GetSelectedPoint(), 2);
    EXPECT_EQ(dlg->m_pCalendar->m_tSelected, LocalTime(2026, 11, 29, 0));
}
} // namespace

namespace
{
TEST_F(RunsPageTest, TheTitleShowsTheFirstNameOrTheUserIdAsStoredAndSizesByLength)
{
    Store({MakeRun(Day(2026, 12, 1), 4000)});
    struct Case
    {
        std::u16string first;
        std::u16string shown;
        int size;
    };
    // kTextSize units of x fill the name buffer with no closing zero.
    const std::u16string full(CKVTDlg::kTextSize, u'x');
    // An empty first name falls back to the user id. Quotes and % sequences show as text, not as
    // format specifiers, and a lone surrogate is kept, while an embedded zero ends the name at ab.
    // 18 units drop the font to 16, and 45 units drop it to 12.
    const Case cases[] = {
        {u"", u"ann", 18},
        {u"O'Neil \"Q\" %s%d", u"O'Neil \"Q\" %s%d", 18},
        {std::u16string(u"a\xD800"
                        u"b"),
         std::u16string(u"a\xD800"
                        u"b"),
         18},
        {std::u16string(u"ab\0cd", 5), u"ab", 18},
        {std::u16string(18, u'n'), std::u16string(18, u'n'), 16},
        {std::u16string(45, u'n'), std::u16string(45, u'n'), 12},
        // A buffer without its closing zero is read no further than its own end; the label keeps
        // as much as it holds.
        {full, full.substr(0, UIStatic::kMaxText), 12},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.shown.size());
        // The font is set back to 18 and the buffer zeroed, so each case's size and text come only
        // from its own ShowRunsView.
        dlg->m_pGreeting->SetFontSize(18);
        dlg->m_szFirstName.fill(0);
        std::copy(c.first.begin(), c.first.end(), dlg->m_szFirstName.begin());
        dlg->ShowRunsView();
        EXPECT_EQ(std::u16string(dlg->m_pGreeting->GetText()), c.shown);
        EXPECT_EQ(dlg->m_pGreeting->GetFontSize(), c.size);
    }
}
} // namespace
