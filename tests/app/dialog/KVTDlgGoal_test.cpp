/*
 * Checks the goal page of the main dialog against a real goal store, through the controls a user
 * touches and the handlers behind them. The fixture opens the dialog and logs in a user. Its
 * helpers fill the form, click buttons and read back the list, the status line and the store. The
 * tests cover the page's first view, creating goals and each check that can refuse one, editing,
 * and deleting from the form and from the list. They also check when the goal summary is read
 * again, and that the list still matches the store after a failed write.
 */
#include "app/KVTDlg.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QTest>
#include <string>
#include <vector>

#include "store/KvtDatabase.h"
#include "store/PackedDate.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/gui/GuiTestHelpers.h"
#include "tests/support/main_dialog/MainDialogTest.h"
#include "tests/support/main_dialog/TestDates.h"
#include "ui/UIButton.h"
#include "ui/UIEdit.h"
#include "ui/UIListBox.h"
#include "ui/UIStatic.h"

namespace
{
using vxtest::Day;

// Formats a date as year-month-day with no zero padding, so the second day of the twelfth month
// prints as "...-12-2"; the expected strings rely on this.
std::string Str(const DateParts &d)
{
    return std::to_string(d.year) + "-" + std::to_string(d.month) + "-" + std::to_string(d.day);
}

// The order is the index into the kind arrays in Fill, so a reordering here must reorder those
// arrays too.
enum Kind
{
    Distance,
    Time,
    Calories
};
// Also an index into the period arrays of Fill; the list reports these periods as units 1, 2 and
// 3.
enum Period
{
    Days,
    Weeks,
    Months
};

// What the user puts into the form.
struct Entry
{
    // The defaults are a distance of 5 starting on day 10, month 12, year 26 and running 7 days.
    // The date parts are the ones the page itself shows on opening, so a default Entry passes
    // every check of Create New.
    Kind kind = Distance;
    const char16_t *value = u"5";
    const char16_t *day = u"10";
    const char16_t *month = u"12";
    const char16_t *year = u"26";
    Period period = Days;
    const char16_t *count = u"7";
};

// Each test starts on a dialog whose store is open, whose units are metric and whose user "ann" is
// logged in with no goals.
class GoalPageTest : public vxtest::MainDialogTest
{
  protected:
    // The dialog runs in this time zone, so period arithmetic across the start of daylight saving
    // time is tested with real local dates.
    GoalPageTest() : MainDialogTest("Europe/Berlin") {}
    // The navigation bar is recorded instead of built.
    void Prepare(vxtest::TestMainDialog &dialog) override { dialog.recordNavigationBars = true; }
    // Any failure here ends the test before the page is used; metric is set before the first
    // ShowGoalView, so the unit label starts as km.
    void SetUp() override
    {
        ASSERT_TRUE(CreateDialog(1033));
        ASSERT_TRUE(dlg->m_pDatabase && dlg->m_pDatabase->IsOpen());
        dlg->m_bMetric = TRUE;
        User(u"ann");
    }
    void User(const std::u16string &id) { LogInUser({id.c_str()}); }
    // A statement on the store's file through a connection of its own.
    void Sql(const char *statement)
    {
        // A second connection to the store's file: triggers and rows written here live in the
        // file, so the dialog's own connection meets them on its next statement. A failing
        // statement shows its error text in the test output.
        sqlite3 *other = nullptr;
        const std::string file = dataHome + "/Vormatik/KVTDB_NB.dat";
        ASSERT_EQ(sqlite3_open(file.c_str(), &other), SQLITE_OK);
        char *error = nullptr;
        EXPECT_EQ(sqlite3_exec(other, statement, nullptr, nullptr, &error), SQLITE_OK)
            << (error ? error : "");
        sqlite3_free(error);
        sqlite3_close(other);
    }
    // The goal deletions of the store fail from now on.
    void RefuseDeletions()
    {
        // RAISE(ABORT) makes every later DELETE on Goal fail, so the dialog's delete path sees a
        // store error while the rows stay.
        Sql("CREATE TRIGGER keep BEFORE DELETE ON Goal BEGIN SELECT RAISE(ABORT, 'kept'); END");
    }

    // A first call with no buffer returns the count, and a second call fills the buffer. A count
    // of 0 or -1 (no user logged in) gives an empty vector, and the resize trims to however many
    // the second call actually wrote.
    std::vector<GoalRecord> StoredGoals() const
    {
        const int count = dlg->m_pDatabase->GetGoals(nullptr, 0);
        std::vector<GoalRecord> goals(count > 0 ? static_cast<std::size_t>(count) : 0);
        if (count > 0)
            goals.resize(static_cast<std::size_t>(dlg->m_pDatabase->GetGoals(goals.data(), count)));
        return goals;
    }
    std::vector<int> StoredIds() const
    {
        std::vector<int> ids;
        for (const GoalRecord &g : StoredGoals())
            ids.push_back(g.goalId);
        return ids;
    }

    // The goal list of the page, or null when the page has not built it.
    UIListBox *List() const { return Item<UIListBox>(1183); }
    std::vector<int> ListedIds() const
    {
        std::vector<int> ids;
        // List() is checked on each pass, so a page without a list gives an empty vector instead
        // of a crash; only the goal id is asked for, and every other output is null.
        for (int n = 0; List() && n < List()->GetCount(); ++n)
        {
            int id = 0;
            List()->GetItem(n, &id, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                            nullptr, nullptr);
            ids.push_back(id);
        }
        return ids;
    }
    std::u16string Text(UINT id) const
    {
        CString text;
        if (CWnd *item = dlg->GetDlgItem(static_cast<int>(id)))
            item->GetWindowText(text);
        else
            return u"<none>";
        return text.str();
    }
    // The status line's text; empty when the page has none.
    std::u16string Status() const { return Item<UIStatic>(1187) ? Caption(1187) : u""; }
    // A missing button counts as unchecked.
    bool Checked(UINT id) const
    {
        auto *button = Item<UIButton>(id);
        return button && button->GetCheck();
    }
    // Sets the text directly, with no click, so the field's own change handling is what reacts to
    // it.
    void Type(UINT id, const char16_t *text) { dlg->SetDlgItemText(static_cast<int>(id), text); }
    // A press on a radio button of the form, as the user makes it.
    void Choose(UINT id)
    {
        // A real mouse click near the button's corner, so the radio group's handlers run as they
        // would for a user and the enabling of the matching fields follows.
        auto *button = Item<UIButton>(id);
        ASSERT_TRUE(button && button->GetWidget()) << id;
        QTest::mouseClick(button->GetWidget(), Qt::LeftButton, {}, QPoint(3, 3));
    }
    // A real click through Qt, so the test also proves the button reaches its handler, unlike the
    // direct handler calls of most tests.
    void Click(UINT id)
    {
        CWnd *item = dlg->GetDlgItem(static_cast<int>(id));
        ASSERT_TRUE(item && item->GetWidget()) << id;
        QTest::mouseClick(item->GetWidget(), Qt::LeftButton, {}, QPoint(5, 5));
    }
    void Fill(const Entry &e)
    {
        // The kind and the period each pick a radio button and the field it enables, from parallel
        // arrays indexed by the enums. A Time entry, for example, clicks 1167 and types into 1168.
        // The date fields are shared by every kind.
        static constexpr UINT kinds[] = {1163, 1167, 1169};
        static constexpr UINT values[] = {1164, 1168, 1170};
        static constexpr UINT periods[] = {1201, 1202, 1203};
        static constexpr UINT counts[] = {1204, 1205, 1206};
        Choose(kinds[e.kind]);
        Type(values[e.kind], e.value);
        Type(1172, e.day);
        Type(1173, e.month);
        Type(1174, e.year);
        Choose(periods[e.period]);
        Type(counts[e.period], e.count);
    }
    // Selects list item n as a click does.
    void Select(int n)
    {
        // Sets the selection and then calls the selection handler itself, because SetCurSel alone
        // does not run it; the handler loads the goal into the form.
        List()->SetCurSel(n);
        CKVTDlg::OnGoalListSelect(n);
    }
    // Presses the Delete button of one of the list's boxes (0 the top box, which shows the newest goal).
    void PressListDelete(int box)
    {
        // Events are processed before the press, so the list's boxes are laid out and the
        // visibility check holds. They are processed again after the release, so the handler's
        // effects are in place before the caller's asserts.
        vxtest::ProcessEvents();
        UIButton *button = List()->GetDeleteButton(box);
        ASSERT_TRUE(button && button->IsWindowVisible());
        const QPoint centre = button->GetWidget()->rect().center();
        QTest::mousePress(button->GetWidget(), Qt::LeftButton, {}, centre);
        QTest::mouseRelease(button->GetWidget(), Qt::LeftButton, {}, centre);
        vxtest::ProcessEvents();
    }
    // Writes straight to the store, bypassing the form. A unit of 1 is the metric unit and 0 the
    // miles unit, as the Create New cases show; the store returns 1 on success.
    void AddGoal(uint32_t metres, DateParts start, DateParts end, uint8_t unit = 1)
    {
        ASSERT_EQ(dlg->m_pDatabase->AddDistanceGoal(metres, unit, &start, &end), 1);
    }
};

// The Create New, Edit and Delete buttons, in that order.
constexpr UINT kActions[] = {1118, 1119, 1120};

// ---- the page ----------------------------------------------------------------------------------

TEST_F(GoalPageTest, ThePageShowsTheFormWithTodayTheStoredGoalsAndNoActionYet)
{
    // One distance goal and one time goal, stored before the page opens, so the list must read
    // them on opening.
    AddGoal(5000, Day(2026, 11, 1), Day(2026, 11, 8));
    const DateParts start = Day(2026, 12, 1), end = Day(2026, 12, 15);
    ASSERT_EQ(dlg->m_pDatabase->AddTimeGoal(7200, &start, &end), 1);
    dlg->ShowGoalView();

    EXPECT_EQ(dlg->m_nCurrentView, KvtView::Goal);
    EXPECT_FALSE(dlg->m_bIgnoreDeviceArrival);
    // With navigation bars recorded, showing the page must record exactly one bar state of seven
    // flags.
    ASSERT_EQ(dlg->bars.size(), 1u);
    EXPECT_EQ(dlg->bars[0], (std::vector<BOOL>{TRUE, FALSE, TRUE, FALSE, TRUE, TRUE, TRUE}));
    EXPECT_EQ(Caption(1000), u"ann");
    EXPECT_EQ(Caption(1114), u"My Goal");
    EXPECT_EQ(Caption(1116), u"History");
    for (UINT id : {1092u, 1093u, 1193u, 1115u})
        EXPECT_NE(dlg->GetDlgItem(static_cast<int>(id)), nullptr) << id;

    // Distance and Days are the checked rows; the others wait.
    EXPECT_TRUE(Checked(1163));
    EXPECT_FALSE(Checked(1167));
    EXPECT_FALSE(Checked(1169));
    EXPECT_TRUE(Checked(1201));
    EXPECT_FALSE(Checked(1202));
    EXPECT_FALSE(Checked(1203));
    // Only the fields of the checked rows are enabled: the distance value, its companions, the day
    // count and the three date parts.
    for (UINT id : {1164u, 1178u, 1204u, 1207u, 1208u, 1172u, 1173u, 1174u})
        EXPECT_TRUE(Enabled(id)) << id;
    for (UINT id : {1168u, 1170u, 1179u, 1180u, 1205u, 1206u, 1209u, 1210u, 1211u, 1212u})
        EXPECT_FALSE(Enabled(id)) << id;
    // The date parts start as today's day, month and two-digit year, while every value and count
    // field starts empty.
    EXPECT_EQ(Text(1172), u"10");
    EXPECT_EQ(Text(1173), u"12");
    EXPECT_EQ(Text(1174), u"26");
    for (UINT id : {1164u, 1168u, 1170u, 1204u, 1205u, 1206u})
        EXPECT_EQ(Text(id), u"") << id;
    EXPECT_EQ(Caption(1080), u"km");
    for (UINT id : kActions)
        EXPECT_FALSE(Enabled(id)) << id;
    EXPECT_EQ(Caption(1118), u"Create New");
    EXPECT_EQ(Caption(1119), u"Edit");
    EXPECT_EQ(Caption(1120), u"Delete");

    // The list holds the goals in the store's order, each with its length in days.
    ASSERT_NE(List(), nullptr);
    // Ids follow the order the goals were added; the time goal's stored dates are 14 days apart,
    // and the list reports that as a count of 14 in unit 1 (days).
    EXPECT_EQ(ListedIds(), (std::vector<int>{0, 1}));
    UINT count = 0;
    int unit = 0;
    ASSERT_TRUE(List()->GetItem(1, nullptr, nullptr, nullptr, nullptr, &unit, &count, nullptr, nullptr,
                                nullptr, nullptr, nullptr));
    EXPECT_EQ(unit, 1);
    EXPECT_EQ(count, 14u);
    // Nothing is selected on opening, which is why Edit stays disabled even after typing.
    EXPECT_EQ(List()->GetCurSel(), -1);
    CRect where;
    List()->GetWindowRect(&where);
    dlg->ScreenToClient(&where);
    EXPECT_EQ(where, CRect(370, 136, 651, 393));

    // Typing enables Create New; Edit waits for a goal of the list.
    Type(1164, u"5");
    // Any typed value is enough to enable Create New, whereas Edit also needs a selected goal.
    EXPECT_TRUE(Enabled(1118));
    EXPECT_FALSE(Enabled(1119));
}

TEST_F(GoalPageTest, TheUnitLabelAndTheSmallLabelsFollowUnitsAndLanguage)
{
    // For each language and unit system: the unit label's text, and the font sizes of the second
    // period label and of the mark label.
    struct Case
    {
        LANGID language;
        BOOL metric;
        const char16_t *unit;
        int startSize, markSize;
    };
    for (const Case &c :
         {Case{1033, TRUE, u"km", 11, 8}, Case{1033, FALSE, u"miles", 11, 8}, Case{1031, TRUE, u"km", 10, 8},
          Case{2052, FALSE, u"英里", 10, 10}, Case{1028, TRUE, u"公里", 10, 10}})
    {
        SCOPED_TRACE(c.language);
        dlg->m_nLanguage = c.language;
        dlg->m_bMetric = c.metric;
        dlg->ShowGoalView();
        EXPECT_EQ(Caption(1080), c.unit);
        std::vector<UIStatic *> periodLabels;
        for (std::size_t i = 0; i < dlg->PageControlCount(); ++i)
            if (auto *label = dynamic_cast<UIStatic *>(dlg->PageControl(i));
                label && label->GetDlgCtrlID() == 1256)
                periodLabels.push_back(label);
        // Two controls share id 1256, so they are found by walking the page's controls. The first
        // always keeps size 12, and only the second follows the language.
        ASSERT_EQ(periodLabels.size(), 2u);
        EXPECT_EQ(periodLabels[0]->GetFontSize(), 12);
        EXPECT_EQ(periodLabels[1]->GetFontSize(), c.startSize);
        EXPECT_EQ(Item<UIStatic>(1257)->GetFontSize(), c.markSize);
    }
}

TEST_F(GoalPageTest, AFailedGoalCountShowsAnEmptyListAndNoMessage)
{
    // The hook records each message box instead of showing it, and returns OK so the dialog
    // continues.
    AddGoal(5000, Day(2026, 11, 1), Day(2026, 11, 8));
    std::vector<std::u16string> boxes;
    vxwin::SetMessageBoxHook([&](const vxwin::MessageBoxRequest &box) {
        boxes.push_back(box.text);
        return IDOK;
    });
    // Nobody logged in to the store: its count is -1.
    ASSERT_EQ(dlg->m_pDatabase->Logout(), 1);
    ASSERT_EQ(dlg->m_pDatabase->GetGoals(nullptr, 0), -1);
    dlg->ShowGoalView();
    ASSERT_NE(List(), nullptr);
    EXPECT_EQ(List()->GetCount(), 0);
    EXPECT_TRUE(boxes.empty());

    // Without memory for the goals the user is told, and the list stays empty.
    ASSERT_EQ(dlg->m_pDatabase->Login(u"ann", u"pw"), 1);
    // A goal count of -1 is treated as no goals and stays silent, while a failed allocation for
    // the records is reported once by a message box and also leaves the list empty.
    dlg->noMemoryForGoalRecords = true;
    dlg->ShowGoalView();
    ASSERT_NE(List(), nullptr);
    EXPECT_EQ(List()->GetCount(), 0);
    EXPECT_EQ(boxes, (std::vector<std::u16string>{u"Memory Allocation Error"}));
}

// ---- Create New --------------------------------------------------------------------------------

TEST_F(GoalPageTest, ANewDistanceGoalIsStoredInMetresOfTheUsersUnit)
{
    struct Case
    {
        BOOL metric;
        const char16_t *value;
        uint32_t metres;
        uint8_t unit;
    };
    // Miles are converted with 1609.344 metres each and rounded: 3.1 gives 4988.97, stored as
    // 4989, and 0.1 gives 160.93, stored as 161. The unit byte records which unit was typed.
    const Case cases[] = {
        {TRUE, u"5", 5000, 1},
        {FALSE, u"3.1", 4989, 0}, // 4988.97 rounded
        {TRUE, u"2.5", 2500, 1},
        {FALSE, u"0.1", 161, 0},
    };
    // Goals are never deleted between cases, so each case adds the next id: 0, 1, 2, 3.
    int expectedId = 0;
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.metres);
        dlg->m_bMetric = c.metric;
        dlg->ShowGoalView();
        const int before = List()->GetCount();
        Fill(Entry{Distance, c.value});
        Click(1118);

        // Setting the id to -1 first ensures that a read which fills nothing cannot match the
        // expected id 0.
        GoalRecord stored{};
        stored.goalId = -1;
        ASSERT_EQ(dlg->m_pDatabase->GetCurrentGoal(&stored), 1);
        EXPECT_EQ(stored.goalId, expectedId);
        EXPECT_EQ(stored.distance, c.metres);
        EXPECT_EQ(stored.distanceUnit, c.unit);
        EXPECT_EQ(Str(stored.start), "2026-12-10");
        EXPECT_EQ(Str(stored.end), "2026-12-17");
        EXPECT_EQ(Status(), u"");

        // The new goal is appended, selected and numbered in the heading.
        ASSERT_EQ(List()->GetCount(), before + 1);
        EXPECT_EQ(List()->GetCurSel(), before);
        int id = 0, periodUnit = 0, number = 0;
        UINT target = 0, count = 0;
        ASSERT_TRUE(List()->GetItem(before, &id, nullptr, &target, nullptr, &periodUnit, &count, nullptr,
                                    nullptr, nullptr, nullptr, &number));
        EXPECT_EQ(id, expectedId);
        EXPECT_EQ(target, c.metres);
        EXPECT_EQ(periodUnit, 1);
        EXPECT_EQ(count, 7u);
        CString heading;
        // The heading numbers the selected item from 1 in three digits, so the first new goal
        // gives "My Goal 001".
        heading.Format(u"My Goal %03d", before + 1);
        EXPECT_EQ(Caption(1114), heading.str());
        // After creating, the form shows a stored goal, so Create New and Edit wait for new typing
        // while Delete is offered.
        EXPECT_FALSE(Enabled(1118));
        EXPECT_FALSE(Enabled(1119));
        EXPECT_TRUE(Enabled(1120));
        EXPECT_TRUE(Enabled(1092));
        // The summary follows the new current goal.
        ASSERT_TRUE(dlg->m_GoalSummary.HasGoal());
        EXPECT_EQ(dlg->m_GoalSummary.goal->goalId, expectedId);
        EXPECT_EQ(dlg->m_GoalSummary.target, c.metres);
        ++expectedId;
    }
}

TEST_F(GoalPageTest, TimeAndCaloriesGoalsTakeTheirOwnFieldAndEmptyTheOthers)
{
    struct Case
    {
        Entry entry;
        uint32_t time, calories;
    };
    // Time is typed in hours and stored in seconds, so 3 gives 10800; calories are stored as
    // typed.
    const Case cases[] = {
        {Entry{Time, u"3", u"10", u"12", u"26", Weeks, u"2"}, 10800, 0},
        {Entry{Calories, u"1500", u"10", u"12", u"26", Months, u"1"}, 0, 1500},
    };
    for (const Case &c : cases)
    {
        // The page is shown again each pass, so the form starts from its empty state.
        dlg->ShowGoalView();
        // Left-overs of the other kinds go with the entry.
        for (UINT id : {1164u, 1168u, 1170u})
            Type(id, u"9");
        Fill(c.entry);
        Click(1118);
        EXPECT_EQ(Status(), u"");
        GoalRecord stored{};
        ASSERT_EQ(dlg->m_pDatabase->GetCurrentGoal(&stored), 1);
        EXPECT_EQ(stored.distance, 0u);
        EXPECT_EQ(stored.time, c.time);
        EXPECT_EQ(stored.calories, c.calories);
        EXPECT_EQ(Text(1164), u"");
        // After a Time goal only the time field (1168) keeps its text, and after a Calories goal
        // only the calories field (1170) does.
        EXPECT_EQ(Text(c.entry.kind == Time ? 1170 : 1168), u"");
        EXPECT_EQ(Text(c.entry.kind == Time ? 1168 : 1170), c.entry.value);
        int periodUnit = 0;
        UINT count = 0;
        ASSERT_TRUE(List()->GetItem(List()->GetCount() - 1, nullptr, nullptr, nullptr, nullptr, &periodUnit,
                                    &count, nullptr, nullptr, nullptr, nullptr, nullptr));
        // Weeks are reported as unit 2 and months as unit 3, each with the count typed.
        EXPECT_EQ(periodUnit, c.entry.period == Weeks ? 2 : 3);
        EXPECT_EQ(count, c.entry.period == Weeks ? 2u : 1u);
    }
}

TEST_F(GoalPageTest, TheFirstFailingCheckIsReportedAndNothingIsStored)
{
    struct Case
    {
        const char *name;
        Entry entry;
        const char16_t *status;
    };
    const char16_t *distance = u"Error in entry for distance goal.";
    const char16_t *time = u"Error in entry for time goal.";
    const char16_t *calories = u"Error in entry for calories goal.";
    const char16_t *startDate = u"Error in entry for start date.";
    const char16_t *timeFrame = u"Error determining time frame";
    const char16_t *saving = u"Error saving new goal record";
    // The checks run in a fixed order: the value, then the start date, then the period, then the
    // store write. So "distance 0 and a bad date" reports the distance, while "a negative distance
    // and no period" passes the value check and stops at the period. A negative distance, or one
    // below a metre, passes every check and fails only on saving.
    const Case cases[] = {
        {"no distance", Entry{Distance, u""}, distance},
        {"distance 0", Entry{Distance, u"0.0"}, distance},
        {"distance not a number", Entry{Distance, u"abc"}, distance},
        {"distance 0 and a bad date", Entry{Distance, u"0", u"31", u"04", u"26"}, distance},
        {"no time", Entry{Time, u""}, time},
        {"time 0", Entry{Time, u"0"}, time},
        {"calories 0", Entry{Calories, u"0"}, calories},
        {"31 April", Entry{Distance, u"5", u"31", u"04", u"26"}, startDate},
        {"29 February of a common year", Entry{Distance, u"5", u"29", u"02", u"27"}, startDate},
        {"day 0", Entry{Distance, u"5", u"00", u"12", u"26"}, startDate},
        {"no month", Entry{Distance, u"5", u"10", u"", u"26"}, startDate},
        {"a bad date and no period", Entry{Distance, u"5", u"32", u"12", u"26", Days, u""}, startDate},
        {"no days", Entry{Distance, u"5", u"10", u"12", u"26", Days, u""}, timeFrame},
        {"0 weeks", Entry{Distance, u"5", u"10", u"12", u"26", Weeks, u"0"}, timeFrame},
        {"no months", Entry{Calories, u"100", u"10", u"12", u"26", Months, u""}, timeFrame},
        {"a negative distance", Entry{Distance, u"-5"}, saving},
        {"a distance below a metre", Entry{Distance, u"0.0001"}, saving},
        {"a negative distance and no period", Entry{Distance, u"-5", u"10", u"12", u"26", Days, u""},
         timeFrame},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.name);
        dlg->ShowGoalView();
        Fill(c.entry);
        // The handler is called directly, so Create New need not be enabled for the check to run.
        CKVTDlg::OnGoalCreateNew();
        EXPECT_EQ(Status(), c.status);
        EXPECT_TRUE(StoredGoals().empty());
        EXPECT_EQ(List()->GetCount(), 0);
        EXPECT_EQ(Caption(1114), u"My Goal");
    }
    // Edit needs a goal of the list.
    dlg->ShowGoalView();
    // With a valid form but no goal selected, Edit fails at the saving step and stores nothing.
    Fill(Entry{});
    CKVTDlg::OnGoalEdit();
    EXPECT_EQ(Status(), saving);
    EXPECT_TRUE(StoredGoals().empty());
}

TEST_F(GoalPageTest, OddEntriesAreReadWithoutTheLocaleAndWithinTheFieldsLimits)
{
    struct Case
    {
        const char *name;
        Entry entry;
        const char16_t *status; // empty: stored
        uint32_t stored;        // metres, seconds or calories
    };
    // A number stops at the lone surrogate, so only "4.5" is read.
    const char16_t lone[] = {u'4', u'.', u'5', 0xD800, u'9', 0};
    // Numbers are read from the start of the text and stop at the first character that does not
    // belong. So "3,5" reads 3 and "2e3" reads 2, leading blanks are skipped, and inf and nan are
    // refused. The limits are 65535 hours and 65535 calories, with 65535 hours stored as 235926000
    // seconds. 99999999 km would be about 10^11 metres, beyond a 32-bit count.
    const Case cases[] = {
        {"a comma is no decimal point", Entry{Distance, u"3,5"}, u"", 3000},
        {"no exponent", Entry{Distance, u"2e3"}, u"", 2000},
        {"a lone surrogate ends the number", Entry{Distance, lone}, u"", 4500},
        {"leading blanks", Entry{Distance, u"  6"}, u"", 6000},
        {"infinity", Entry{Distance, u"inf"}, u"Error in entry for distance goal.", 0},
        {"not a number", Entry{Distance, u"nan"}, u"Error in entry for distance goal.", 0},
        {"beyond what the store keeps", Entry{Distance, u"99999999"}, u"Error in entry for distance goal.",
         0},
        {"quotes", Entry{Calories, u"'; drop table Goal; --"}, u"Error in entry for calories goal.", 0},
        {"hours beyond the field", Entry{Time, u"70000"}, u"Error in entry for time goal.", 0},
        {"the most hours", Entry{Time, u"65535"}, u"", 65535u * 3600u},
        {"calories beyond the field", Entry{Calories, u"65536"}, u"Error in entry for calories goal.", 0},
        {"a day that would wrap", Entry{Distance, u"5", u"266", u"12", u"26"},
         u"Error in entry for start date.", 0},
        {"a period beyond the field", Entry{Distance, u"5", u"10", u"12", u"26", Days, u"1000"},
         u"Error determining time frame", 0},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.name);
        // Each case starts from an empty store, so the single stored goal below is this case's
        // goal.
        for (int id : StoredIds())
            ASSERT_EQ(dlg->m_pDatabase->DeleteGoal(id), 1);
        dlg->ShowGoalView();
        Fill(c.entry);
        CKVTDlg::OnGoalCreateNew();
        EXPECT_EQ(Status(), c.status);
        const std::vector<GoalRecord> goals = StoredGoals();
        // A non-empty expected status means the entry is refused, so the store must stay empty.
        if (c.status[0])
        {
            EXPECT_TRUE(goals.empty());
            continue;
        }
        ASSERT_EQ(goals.size(), 1u);
        EXPECT_EQ(goals[0].distance + goals[0].time + goals[0].calories, c.stored);
    }
}

TEST_F(GoalPageTest, ThePeriodSetsTheEndDateOnTheCalendar)
{
    struct Case
    {
        Entry entry;
        const char *start, *end;
        uint32_t summaryDays;
    };
    // A month period keeps the start's day of the month when it can, and otherwise ends on the
    // last day of the target month: the 31st plus one month ends on the 29th in a leap year and on
    // the 28th otherwise. The summary's length counts the days between, for example 31 + 31 + 29 =
    // 91 from the 30th of the eleventh month to the end of the second.
    const Case cases[] = {
        {Entry{Distance, u"5", u"31", u"01", u"28", Months, u"1"}, "2028-1-31", "2028-2-29", 29},
        {Entry{Distance, u"5", u"31", u"01", u"27", Months, u"1"}, "2027-1-31", "2027-2-28", 28},
        {Entry{Distance, u"5", u"30", u"11", u"27", Months, u"3"}, "2027-11-30", "2028-2-29", 91},
        {Entry{Distance, u"5", u"30", u"11", u"26", Months, u"3"}, "2026-11-30", "2027-2-28", 90},
        // Over the start of daylight saving time, still whole days.
        {Entry{Distance, u"5", u"16", u"03", u"27", Weeks, u"2"}, "2027-3-16", "2027-3-30", 14},
        {Entry{Time, u"1", u"29", u"02", u"28", Days, u"1"}, "2028-2-29", "2028-3-1", 1},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.start);
        dlg->ShowGoalView();
        Fill(c.entry);
        CKVTDlg::OnGoalCreateNew();
        ASSERT_EQ(Status(), u"");
        GoalRecord stored{};
        ASSERT_EQ(dlg->m_pDatabase->GetCurrentGoal(&stored), 1);
        EXPECT_EQ(Str(stored.start), c.start);
        EXPECT_EQ(Str(stored.end), c.end);
        // The summary reads the new goal as the current one, so its period length is the day count
        // of the dates just stored.
        EXPECT_EQ(dlg->m_GoalSummary.periodLength, c.summaryDays);
    }
}

TEST_F(GoalPageTest, TheNewGoalIsTheOneWithTheHighestIdWhereverTheStoreListsIt)
{
    // A damaged row whose number is not a number: the store lists it after every real one.
    Sql("INSERT INTO Goal VALUES ('ann', 'x');"
        "INSERT INTO GoalInfo VALUES ('x', 777, 1, NULL, NULL, 0, 1, 0, 864000000000, 0)");
    // The damaged row is the only goal, listed with id -1.
    dlg->ShowGoalView();
    ASSERT_EQ(ListedIds(), (std::vector<int>{-1}));
    Fill(Entry{Distance, u"5"});
    CKVTDlg::OnGoalCreateNew();
    // The store lists the new goal first, and the page appends it last and selects it, because it
    // picks the goal with the highest id instead of trusting the store's order.
    ASSERT_EQ(StoredIds(), (std::vector<int>{1, -1}));
    EXPECT_EQ(Status(), u"");
    EXPECT_EQ(ListedIds(), (std::vector<int>{-1, 1}));
    UINT target = 0;
    ASSERT_TRUE(List()->GetItem(1, nullptr, nullptr, &target, nullptr, nullptr, nullptr, nullptr, nullptr,
                                nullptr, nullptr, nullptr));
    EXPECT_EQ(target, 5000u);
    EXPECT_EQ(List()->GetCurSel(), 1);
}

TEST_F(GoalPageTest, AFailedStoreAddIsReported)
{
    // Every insert into GoalInfo is refused from now on, so the add fails after the form has
    // passed every check.
    Sql("CREATE TRIGGER refuse BEFORE INSERT ON GoalInfo BEGIN SELECT RAISE(ABORT, 'no'); END");
    dlg->ShowGoalView();
    Fill(Entry{});
    CKVTDlg::OnGoalCreateNew();
    EXPECT_EQ(Status(), u"Error saving new goal record");
    EXPECT_EQ(List()->GetCount(), 0);
    EXPECT_EQ(Caption(1114), u"My Goal");
}

// ---- Edit ----------------------------------------------------------------------------------------

TEST_F(GoalPageTest, EditRewritesTheSelectedGoalAndMayChangeItsKind)
{
    // Goal 0 and goal 1; goal 1 is the last one and so the current goal of the summary.
    AddGoal(5000, Day(2026, 12, 1), Day(2026, 12, 15));
    AddGoal(8000, Day(2026, 12, 5), Day(2026, 12, 20));
    struct Case
    {
        int item;
        Kind kind;
        const char16_t *value;
        uint32_t distance, time, calories;
        bool summaryFollows;
    };
    // Item 1 is edited twice, and each edit may change the goal's kind. The summary follows only
    // the edits of item 1.
    const Case cases[] = {
        {1, Time, u"3", 0, 10800, 0, true},
        {0, Calories, u"400", 0, 0, 400, false},
        {1, Distance, u"12.5", 12500, 0, 0, true},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.item);
        dlg->ShowGoalView();
        // A mark in the summary shows whether it was read again.
        dlg->UpdateGoalSummary();
        // UpdateGoalSummary loads the summary, and overwriting its target marks it, so any later
        // read replaces 4242.
        dlg->m_GoalSummary.target = 4242;
        Select(c.item);
        int goalId = -2;
        ASSERT_TRUE(List()->GetItem(c.item, &goalId, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                    nullptr, nullptr, nullptr, nullptr));
        // A start on day 2 with 3 weeks ends on day 23.
        Fill(Entry{c.kind, c.value, u"02", u"12", u"26", Weeks, u"3"});
        EXPECT_TRUE(Enabled(1119));
        Click(1119);
        EXPECT_EQ(Status(), u"");

        std::vector<GoalRecord> goals = StoredGoals();
        ASSERT_EQ(goals.size(), 2u);
        // Edit keeps the goal's id and place in the store.
        const GoalRecord &g = goals[static_cast<std::size_t>(c.item)];
        EXPECT_EQ(g.goalId, goalId);
        EXPECT_EQ(g.distance, c.distance);
        EXPECT_EQ(g.time, c.time);
        EXPECT_EQ(g.calories, c.calories);
        EXPECT_EQ(Str(g.start), "2026-12-2");
        EXPECT_EQ(Str(g.end), "2026-12-23");

        int kind = -1, periodUnit = 0;
        UINT target = 0, count = 0;
        ASSERT_TRUE(List()->GetItem(c.item, nullptr, &kind, &target, nullptr, &periodUnit, &count, nullptr,
                                    nullptr, nullptr, nullptr, nullptr));
        EXPECT_EQ(kind, static_cast<int>(c.kind));
        // The list's target is the one non-zero amount of the goal, whichever kind it is.
        EXPECT_EQ(target, c.distance + c.time + c.calories);
        EXPECT_EQ(periodUnit, 2);
        EXPECT_EQ(count, 3u);
        EXPECT_EQ(List()->GetCurSel(), c.item);
        EXPECT_FALSE(Enabled(1118));
        EXPECT_FALSE(Enabled(1119));
        EXPECT_TRUE(Enabled(1120));
        EXPECT_TRUE(Enabled(1092));
        // Only an edit of the current (last) goal changes the summary.
        if (c.summaryFollows)
            EXPECT_EQ(dlg->m_GoalSummary.kind == GoalKind::Time ? dlg->m_GoalSummary.target * 3600
                                                                : dlg->m_GoalSummary.target,
                      c.distance + c.time + c.calories);
        else
            EXPECT_EQ(dlg->m_GoalSummary.target, 4242u);
    }
}

TEST_F(GoalPageTest, AGoalIsShownAndSavedAgainInTheUsersCurrentUnit)
{
    struct Case
    {
        BOOL metric;
        uint32_t stored;
        uint8_t storedUnit;
        const char16_t *shown;
        uint32_t saved;
    };
    // The shown text has one decimal in the user's current unit. 4989 m is 3.0999 miles, shown as
    // 3.1. For a metric user, 4989 m is 4.989 km, shown as 5.0, and saving the form again stores
    // 5000 m in unit 1.
    const Case cases[] = {
        // Entered as 4.989 km; shown to a user of miles as 3.1 miles, which is the same distance.
        {FALSE, 4989, 1, u"3.1", 4989},
        // Entered as 3.1 miles; a user of kilometres sees and keeps 5.0 km.
        {TRUE, 4989, 0, u"5.0", 5000},
        {TRUE, 5000, 1, u"5.0", 5000},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.saved);
        const std::vector<int> before = StoredIds();
        for (int id : before)
            ASSERT_EQ(dlg->m_pDatabase->DeleteGoal(id), 1);
        // The single goal runs 14 days, and the day count typed below matches it, so the edit
        // passes the period check.
        AddGoal(c.stored, Day(2026, 12, 1), Day(2026, 12, 15), c.storedUnit);
        dlg->m_bMetric = c.metric;
        dlg->ShowGoalView();
        Select(0);
        EXPECT_EQ(Text(1164), c.shown);
        EXPECT_EQ(Caption(1080), c.metric ? u"km" : u"miles");
        // Saved again unchanged.
        Type(1204, u"14");
        CKVTDlg::OnGoalEdit();
        EXPECT_EQ(Status(), u"");
        const std::vector<GoalRecord> goals = StoredGoals();
        ASSERT_EQ(goals.size(), 1u);
        EXPECT_EQ(goals[0].distance, c.saved);
        EXPECT_EQ(goals[0].distanceUnit, c.metric ? 1 : 0);
    }
}

// ---- Delete ------------------------------------------------------------------------------------

TEST_F(GoalPageTest, DeleteRemovesTheSelectedGoalAndOnlyTheLastOneRefreshesTheSummary)
{
    // Three goals with ids 0, 1 and 2; goal 2 is the last one and so the summary's goal.
    AddGoal(5000, Day(2026, 12, 1), Day(2026, 12, 15));
    AddGoal(8000, Day(2026, 12, 5), Day(2026, 12, 20));
    AddGoal(9000, Day(2026, 12, 6), Day(2026, 12, 21));
    dlg->ShowGoalView();
    // A mark in the summary shows whether it was read again.
    dlg->UpdateGoalSummary();
    dlg->m_GoalSummary.target = 4242;

    // The typed 9 is a left-over that the delete must clear from the form.
    Select(1);
    Type(1168, u"9");
    CKVTDlg::OnGoalDelete();
    EXPECT_EQ(StoredIds(), (std::vector<int>{0, 2}));
    EXPECT_EQ(ListedIds(), (std::vector<int>{0, 2}));
    // Goal 1 is not the summary's goal, so the summary is not read again and keeps the mark.
    EXPECT_EQ(dlg->m_GoalSummary.target, 4242u);
    // The form is empty again, with today's date and no action.
    EXPECT_EQ(List()->GetCurSel(), -1);
    for (UINT id : {1164u, 1168u, 1170u, 1204u, 1205u, 1206u})
        EXPECT_EQ(Text(id), u"") << id;
    EXPECT_EQ(Text(1172), u"10");
    EXPECT_EQ(Text(1173), u"12");
    EXPECT_EQ(Text(1174), u"26");
    EXPECT_TRUE(Checked(1163));
    EXPECT_TRUE(Enabled(1164));
    for (UINT id : {1118u, 1119u, 1120u, 1092u})
        EXPECT_FALSE(Enabled(id)) << id;
    EXPECT_EQ(Caption(1114), u"My Goal");
    EXPECT_EQ(Status(), u"");

    // Nothing selected: nothing deleted.
    CKVTDlg::OnGoalDelete();
    EXPECT_EQ(StoredIds(), (std::vector<int>{0, 2}));

    // Item 1 is now goal 2, the summary's goal. Deleting it makes goal 0 the last one, and the
    // summary is read again with goal 0's 5000.
    Select(1);
    CKVTDlg::OnGoalDelete();
    EXPECT_EQ(StoredIds(), (std::vector<int>{0}));
    EXPECT_EQ(ListedIds(), (std::vector<int>{0}));
    ASSERT_TRUE(dlg->m_GoalSummary.HasGoal());
    EXPECT_EQ(dlg->m_GoalSummary.goal->goalId, 0);
    EXPECT_EQ(dlg->m_GoalSummary.target, 5000u);

    // Deleting the last goal of all leaves no goal line.
    Select(0);
    // With no goal left, the summary holds none and the goal line is empty.
    CKVTDlg::OnGoalDelete();
    EXPECT_TRUE(StoredIds().empty());
    EXPECT_FALSE(dlg->m_GoalSummary.HasGoal());
    EXPECT_TRUE(dlg->GoalLineText().IsEmpty());
}

TEST_F(GoalPageTest, TheListsDeleteRemovesTheGoalAndRefreshesTheSummaryOfTheCurrentOne)
{
    AddGoal(5000, Day(2026, 12, 1), Day(2026, 12, 15));
    AddGoal(8000, Day(2026, 12, 5), Day(2026, 12, 20));
    AddGoal(9000, Day(2026, 12, 6), Day(2026, 12, 21));
    dlg->ShowGoalView();
    dlg->UpdateGoalSummary();
    dlg->m_GoalSummary.target = 4242;
    // A status text is put up first, so the list delete's clearing of the status line can be seen.
    dlg->ShowStatusText(250);

    // The second box shows the goal before the newest.
    PressListDelete(1);
    EXPECT_EQ(StoredIds(), (std::vector<int>{0, 2}));
    EXPECT_EQ(ListedIds(), (std::vector<int>{0, 2}));
    EXPECT_EQ(dlg->m_GoalSummary.target, 4242u);
    EXPECT_EQ(Status(), u"");

    // Box 0 shows the newest goal, 2, which is the summary's goal, so this delete reads the
    // summary again.
    PressListDelete(0);
    EXPECT_EQ(StoredIds(), (std::vector<int>{0}));
    EXPECT_EQ(ListedIds(), (std::vector<int>{0}));
    ASSERT_TRUE(dlg->m_GoalSummary.HasGoal());
    EXPECT_EQ(dlg->m_GoalSummary.goal->goalId, 0);
    EXPECT_EQ(dlg->m_GoalSummary.target, 5000u);
}

TEST_F(GoalPageTest, ASummaryWithoutAGoalHasNoCurrentGoalToLose)
{
    AddGoal(5000, Day(2026, 12, 1), Day(2026, 12, 15));
    struct Case
    {
        const char *name;
        bool record;
        int32_t id;
    };
    // A summary with no record and a summary whose record has id -1 must both be left alone by a
    // list delete.
    for (const Case &c : {Case{"no record (a failed read)", false, 0}, Case{"no goal", true, -1}})
    {
        SCOPED_TRACE(c.name);
        dlg->ShowGoalView();
        dlg->m_GoalSummary = GoalSummary{};
        if (c.record)
        {
            dlg->m_GoalSummary.goal = std::make_unique<GoalRecord>();
            dlg->m_GoalSummary.goal->goalId = c.id;
        }
        // The mark shows whether the summary was read again after the delete.
        dlg->m_GoalSummary.target = 4242;
        // The goal the list deletes has the summary's id.
        CKVTDlg::OnGoalListDelete(c.id);
        EXPECT_EQ(dlg->m_GoalSummary.target, 4242u);
        EXPECT_EQ(Status(), u"");
    }
}

TEST_F(GoalPageTest, AFailedDeleteIsReportedAndTheListKeepsMatchingTheStore)
{
    AddGoal(5000, Day(2026, 12, 1), Day(2026, 12, 15));
    AddGoal(8000, Day(2026, 12, 5), Day(2026, 12, 20));
    AddGoal(9000, Day(2026, 12, 6), Day(2026, 12, 21));
    // Every delete fails from here, in both the form's path and the list's path.
    RefuseDeletions();
    dlg->ShowGoalView();
    dlg->UpdateGoalSummary();
    dlg->m_GoalSummary.target = 4242;
    const std::vector<int> all = {0, 1, 2};

    // Delete of the form: the selected goal stays, and so does the form.
    Select(2);
    CKVTDlg::OnGoalDelete();
    EXPECT_EQ(Status(), u"Error deleting goal record");
    EXPECT_EQ(StoredIds(), all);
    EXPECT_EQ(ListedIds(), all);
    // The failed delete keeps the selection and the form, whose distance shows goal 2's 9000 m as
    // 9.0 km.
    EXPECT_EQ(List()->GetCurSel(), 2);
    EXPECT_EQ(Text(1164), u"9.0");
    EXPECT_TRUE(Enabled(1120));
    EXPECT_EQ(dlg->m_GoalSummary.target, 4242u);

    // Delete of the list, on the selected goal and on another one: the list shows what is stored.
    for (int box : {0, 1})
    {
        SCOPED_TRACE(box);
        // The status line is cleared first, so each box's error message is its own and not the
        // previous one.
        dlg->ClearStatusLine();
        PressListDelete(box);
        EXPECT_EQ(Status(), u"Error deleting goal record");
        EXPECT_EQ(StoredIds(), all);
        EXPECT_EQ(ListedIds(), all);
        EXPECT_EQ(List()->GetCurSel(), 2);
        EXPECT_EQ(Text(1164), u"9.0");
        EXPECT_EQ(dlg->m_GoalSummary.target, 4242u);
    }
}

// ---- the buttons reach the handlers -------------------------------------------------------------

TEST_F(GoalPageTest, CreateEditAndDeleteWorkFromTheirButtons)
{
    // Creating, editing and deleting through real clicks, with no direct handler calls.
    dlg->ShowGoalView();
    Fill(Entry{Calories, u"800"});
    Click(1118);
    ASSERT_EQ(StoredIds(), (std::vector<int>{0}));
    // Changing the calories of the selected goal enables Edit, and the edit rewrites goal 0 in
    // place.
    Type(1170, u"900");
    ASSERT_TRUE(Enabled(1119));
    Click(1119);
    ASSERT_EQ(StoredGoals().at(0).calories, 900u);
    Click(1120);
    EXPECT_TRUE(StoredIds().empty());
    EXPECT_EQ(List()->GetCount(), 0);
}
} // namespace
