#include "app/KVTDlg.h"

#include <gtest/gtest.h>

#include <QTest>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "app/ModuleVersion.h"
#include "platform/sys/InstanceLock.h"
#include "platform/sys/LocalTime.h"
#include "store/KvtDatabase.h"
#include "tests/store/StoreTestSupport.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/gui/GuiTestHelpers.h"
#include "tests/support/main_dialog/MainDialogTest.h"
#include "tests/support/main_dialog/TestDates.h"
#include "ui/PromptDialogs.h"
#include "ui/UIButton.h"
#include "ui/UIStatic.h"

namespace
{
// Control IDs the tests click or read; other IDs appear inline only where a caption or the
// control's presence is checked.
constexpr UINT kRemoveAccountButton = 1142;
constexpr UINT kVersionLabel = 1143;
constexpr UINT kProceedButton = 1145;
constexpr UINT kCancelButton = 1146;
constexpr UINT kRegisterNowButton = 1148;
constexpr UINT kLaterButton = 1149;
constexpr UINT kLogOutButton = 1093;

// The main dialog with the pages of other work, the navigation bar and the version block replaced by
// records of the calls.
using vxtest::Day;

// Builds a run on the given day with the given distance; start time, duration and calories are
// fixed, so two runs differ only in date and distance.
RunRecord MakeRun(DateParts date, uint32_t distance)
{
    RunRecord run{};
    run.date = date;
    run.time = TimeParts{9, 0, 0};
    run.duration = 1800;
    run.runDistance = distance;
    run.calories = 100;
    return run;
}

// What the six tables hold: of the user, and in all.
struct Rows
{
    // Counts keyed by table name, limited to the user's ID; RunInfo and GoalInfo are reached
    // through the user's RunIDs and GoalIDs.
    std::map<std::string, int64_t> user;
    // Whole-table counts with the same keys as user, so before and after can be compared table by
    // table.
    std::map<std::string, int64_t> all;
};

// Fixture whose dialog is built in English by SetUp; Make can rebuild it in another language
// within one test.
class SupportPageTest : public vxtest::MainDialogTest
{
  protected:
    SupportPageTest() : MainDialogTest("Europe/Berlin") {}
    void SetUp() override { Make(1033); }
    // The navigation bar, the pages the support page leads to and the dialog's private messages are
    // recorded.
    void Prepare(vxtest::TestMainDialog &dialog) override
    {
        using Step = vxtest::TestMainDialog::Step;
        // Navigation-bar states land in bars as seven flags per bar shown, which the tests compare
        // whole.
        dialog.recordNavigationBars = true;
        dialog.StandIn(Step::LogOutConfirmView, "log out confirmation");
        dialog.StandIn(Step::NewAccountView, "new account");
        dialog.StandIn(Step::LoginView, "login");
        dialog.beforeMessage = [this](UINT msg) {
            // Only messages from WM_USER + 104 to WM_USER + 119 are kept, so the log holds the
            // dialog's private messages and not ordinary window traffic.
            if (msg >= WM_USER + 104 && msg <= WM_USER + 119)
                privateMessages.push_back(msg);
        };
    }

    void Make(LANGID language)
    {
        // Closing first lets Make rebuild the dialog for each language case of a single test.
        CloseDialog();
        ASSERT_TRUE(CreateDialog(language));
        ASSERT_TRUE(dlg->m_pDatabase && dlg->m_pDatabase->IsOpen());
        // Clearing calls means later checks see only the steps the test itself triggered.
        dlg->calls.clear(); // the start shows the login page
        // Default page state: with m_bImported TRUE the Device Setting flag of the bar is on, as
        // the first test checks.
        dlg->m_bMetric = TRUE;
        dlg->m_nDeviceTableFlag = 1;
        dlg->m_bImported = TRUE;
    }

    // A user of the store with two runs, a goal and stored social-site credentials.
    void AddUserWithRecords(const std::u16string &id)
    {
        const DateParts dob = {1, 2, 1980};
        ASSERT_EQ(dlg->m_pDatabase->AddUser(id.c_str(), u"pw", u"First", u"Last", 1, &dob, 40, 170, 0, 60, 0),
                  1);
        // Login comes before AddRun and AddDistanceGoal because those calls take no user ID and
        // write for the logged-in user.
        ASSERT_EQ(dlg->m_pDatabase->Login(id.c_str(), u"pw"), 1);
        for (const RunRecord &run : {MakeRun(Day(2026, 11, 2), 4000), MakeRun(Day(2026, 11, 3), 3000)})
            ASSERT_EQ(dlg->m_pDatabase->AddRun(&run), 1);
        // The runs are committed before the goal is added; the goal of 5000 spans both run days.
        ASSERT_EQ(dlg->m_pDatabase->Commit(), 1);
        const DateParts start = Day(2026, 11, 1), end = Day(2026, 12, 1);
        ASSERT_EQ(dlg->m_pDatabase->AddDistanceGoal(5000, 1, &start, &end), 1);
        // Gives FacebookInfo a row for this user, so the deletion is also checked for removing
        // stored credentials.
        ASSERT_EQ(dlg->m_pDatabase->SaveFacebookInfo(u"it's@example.com", u"secret"), 1);
    }
    // Logs the user in as the login page does.
    void LogIn(const std::u16string &id)
    {
        // Mirrors the login page: the ID buffer is zeroed before the copy, so the ID stays
        // terminated and no trace of a longer earlier ID remains.
        ASSERT_EQ(dlg->m_pDatabase->Login(id.c_str(), u"pw"), 1);
        dlg->m_szUserId.fill(0);
        std::copy(id.begin(), id.end(), dlg->m_szUserId.begin());
        // m_bLoggedIn and m_szUserId are what a successful deletion is later checked to reset.
        dlg->m_bLoggedIn = TRUE;
    }

    Rows Count(const std::u16string &id)
    {
        // Counts are read through a separate Peek on the database file, not through the dialog's
        // store.
        storetest::Peek peek(dlg->m_pDatabase->GetPath());
        // The ID is spliced into SQL between single quotes, so it must not itself contain a quote;
        // the test IDs are plain words.
        const std::u16string user = u"'" + id + u"'";
        Rows rows;
        rows.user["UserInfo"] = peek.Count(u"select count(*) from UserInfo where UserID = " + user);
        rows.user["Run"] = peek.Count(u"select count(*) from Run where UserID = " + user);
        // RunInfo has no user column, so its rows are counted through the RunIDs of the user's
        // runs; GoalInfo below works the same way through GoalIDs.
        rows.user["RunInfo"] =
            peek.Count(u"select count(*) from RunInfo where RunID in (select RunID from Run where UserID = " +
                       user + u")");
        rows.user["Goal"] = peek.Count(u"select count(*) from Goal where UserID = " + user);
        rows.user["GoalInfo"] = peek.Count(
            u"select count(*) from GoalInfo where GoalID in (select GoalID from Goal where UserID = " + user +
            u")");
        rows.user["FacebookInfo"] = peek.Count(u"select count(*) from FacebookInfo where UserID = " + user);
        // U8 turns each table name into the std::string key used in user, so both maps have the
        // same keys.
        for (const char16_t *table : {u"UserInfo", u"Run", u"RunInfo", u"Goal", u"GoalInfo", u"FacebookInfo"})
            rows.all[storetest::U8(table)] = peek.Count(u"select count(*) from " + std::u16string(table));
        return rows;
    }

    void Click(UINT id)
    {
        // A failed ASSERT returns only from Click; the streamed id names the missing control in
        // the failure message.
        CWnd *item = dlg->GetDlgItem(static_cast<int>(id));
        ASSERT_TRUE(item && item->GetWidget()) << id;
        // Clicks at (5,5) inside the widget, then processes events so the dialog's handler has run
        // before the caller checks state.
        QTest::mouseClick(item->GetWidget(), Qt::LeftButton, {}, QPoint(5, 5));
        vxtest::ProcessEvents();
    }
    // The page title is read from the greeting label, which each page rewrites.
    std::u16string Title() const { return dlg->m_pGreeting->GetText(); }

    // Filled by the beforeMessage hook set in Prepare; tests clear it just before the action they
    // check.
    std::vector<UINT> privateMessages;
};

// ---- My Support ------------------------------------------------------------------------------

TEST_F(SupportPageTest, ThePageShowsTheProductVersionAndAnEnabledRemoveAccount)
{
    // Load(nullptr) reads the running program's own version block, the same source the label uses
    // when versionModule is empty.
    CModuleVersion own;
    ASSERT_EQ(own.Load(nullptr), 1);
    const std::u16string version = own.GetProductVersion();
    ASSERT_FALSE(version.empty());

    // Set to TRUE first so the test shows that opening the support page clears it.
    dlg->m_bIgnoreDeviceArrival = TRUE;
    dlg->ShowSupportView();
    EXPECT_EQ(dlg->m_nCurrentView, KvtView::Support);
    EXPECT_EQ(dlg->m_bIgnoreDeviceArrival, FALSE);
    EXPECT_EQ(Title(), u"My Support");
    EXPECT_EQ(dlg->m_pGreeting->GetFontSize(), 18);
    ASSERT_EQ(dlg->bars.size(), 1u);
    // On this page the seventh flag is off; the warning page reverses the last two flags.
    EXPECT_EQ(dlg->bars[0], (std::vector<BOOL>{TRUE, TRUE, TRUE, TRUE, TRUE, TRUE, FALSE}));

    // The label is the fixed prefix followed by the product version read above.
    EXPECT_EQ(Caption(kVersionLabel), u"Vormatik Version " + version);
    auto *label = Item<UIStatic>(kVersionLabel);
    ASSERT_TRUE(label);
    EXPECT_EQ(label->GetFontSize(), 18);
    EXPECT_EQ(label->GetCurrentTextColor(), 0xFF4D4948u);
    CRect rect;
    label->GetWindowRect(&rect);
    dlg->ScreenToClient(&rect);
    // The label's rectangle is checked in dialog client coordinates, converted from screen
    // coordinates.
    EXPECT_EQ(rect, CRect(220, 100, 720, 140));

    EXPECT_EQ(Caption(kRemoveAccountButton), u"Remove Account");
    EXPECT_TRUE(Item<UIButton>(kRemoveAccountButton)->IsWindowEnabled());
    EXPECT_EQ(Item<UIButton>(kRemoveAccountButton)->GetFontSize(), 11);
    EXPECT_EQ(Caption(kLogOutButton), u"Log Out");
    EXPECT_TRUE(Has(CKVTDlg::kCloseButtonId));

    // Device Setting only after an import from a monitor with extended settings.
    dlg->bars.clear();
    // With m_bImported FALSE only the second flag changes; bars was cleared, so bars[0] is this
    // second showing.
    dlg->m_bImported = FALSE;
    dlg->ShowSupportView();
    EXPECT_EQ(dlg->bars[0], (std::vector<BOOL>{TRUE, FALSE, TRUE, TRUE, TRUE, TRUE, FALSE}));
}

TEST_F(SupportPageTest, WithoutAReadableVersionBlockThePageSaysSo)
{
    // Each case gives a language, a module to read the version from, and either a prefix the text
    // must start with or the exact fallback text.
    struct Case
    {
        LANGID language;
        const char16_t *module; // empty: the program's own block
        const char16_t *prefix, *unavailable;
    };
    // Cases with a prefix expect a real version after it; cases with a null prefix expect that
    // language's fallback text exactly.
    const Case cases[] = {
        {1033, u"", u"Vormatik Version ", nullptr},
        {1033, u"libvx-never-built.so", nullptr, u"Version info not available"},
        // A library that is loaded but carries no block.
        {1033, u"libc.so.6", nullptr, u"Version info not available"},
        {1031, u"", u"Vormatik Version ", nullptr},
        {1031, u"libvx-never-built.so", nullptr, u"Versionsinformationen nicht verfügbar"},
        {2052, u"libvx-never-built.so", nullptr, u"版本信息不可用"},
        {1028, u"", u"Vormatik 版本 ", nullptr},
        {1028, u"libvx-never-built.so", nullptr, u"無法取得版本資訊"},
    };
    for (const Case &c : cases)
    {
        // Both traces tag any failure with the case's language and module.
        SCOPED_TRACE(c.language);
        SCOPED_TRACE(storetest::U8(c.module));
        // Rebuilding through Make gives each case a dialog in its language and in the default
        // state.
        Make(c.language);
        dlg->versionModule = c.module;
        dlg->ShowSupportView();
        const std::u16string text = Caption(kVersionLabel);
        if (c.prefix)
        {
            // rfind at position 0 tests for the prefix at the start; the size check then requires
            // at least one character of version after it.
            EXPECT_EQ(text.rfind(c.prefix, 0), 0u) << storetest::U8(text);
            EXPECT_GT(text.size(), std::char_traits<char16_t>::length(c.prefix));
        }
        else
        {
            EXPECT_EQ(text, c.unavailable);
        }
    }
}

// ---- Remove Account ------------------------------------------------------------------------------

TEST_F(SupportPageTest, RemoveAccountShowsTheWarningUnlessTheOtherProgramRuns)
{
    AddUserWithRecords(u"ann");
    LogIn(u"ann");
    std::vector<UINT> prompts;
    // Every modal dialog is ended with IDCANCEL at once; message boxes also record their message
    // ID, so the test sees which prompt appeared.
    vxwin::SetModalHook([&](CDialog &d) {
        if (auto *prompt = dynamic_cast<CMessageDlg *>(&d))
            prompts.push_back(prompt->m_nMessageId);
        d.EndDialog(IDCANCEL);
    });

    dlg->ShowSupportView();
    dlg->bars.clear();
    privateMessages.clear();
    Click(kRemoveAccountButton);
    // Without the other program there is neither a private message nor a prompt; the warning page
    // is drawn in place.
    EXPECT_TRUE(privateMessages.empty());
    EXPECT_TRUE(prompts.empty());
    EXPECT_EQ(Title(), u"Remove Account");
    EXPECT_EQ(dlg->m_bIgnoreDeviceArrival, TRUE);
    EXPECT_EQ(dlg->m_nCurrentView, KvtView::Support); // the warning page keeps the state
    ASSERT_EQ(dlg->bars.size(), 1u);
    // On the warning page the sixth flag is off and the seventh on, the reverse of the support
    // page.
    EXPECT_EQ(dlg->bars[0], (std::vector<BOOL>{TRUE, TRUE, TRUE, TRUE, TRUE, FALSE, TRUE}));
    EXPECT_EQ(Caption(1253), u"Warning!");
    EXPECT_EQ(Caption(1254), u"All of your account information will be deleted and resert to zero");
    EXPECT_EQ(Caption(1255), u"Are you sure you want to proceed?");
    EXPECT_EQ(Caption(kProceedButton), u"Proceed");
    EXPECT_EQ(Caption(kCancelButton), u"Cancel");
    EXPECT_EQ(Caption(kLogOutButton), u"Log Out");
    EXPECT_TRUE(Has(1144));
    EXPECT_TRUE(Has(CKVTDlg::kCloseButtonId));

    // The maker's other program holds its title: only its message comes, and the page stays.
    ASSERT_EQ(vxsys::AcquireInstanceLock(u"TX Conduit"), vxsys::InstanceLockResult::First);
    // From the support page the click now leads only to WM_KVT_OTHER_APP_RUNNING and prompt 725,
    // and the user's row stays.
    dlg->ShowSupportView();
    privateMessages.clear();
    Click(kRemoveAccountButton);
    EXPECT_EQ(privateMessages, std::vector<UINT>{WM_KVT_OTHER_APP_RUNNING});
    EXPECT_EQ(prompts, std::vector<UINT>{725});
    EXPECT_EQ(Title(), u"My Support");
    EXPECT_TRUE(Has(kRemoveAccountButton));
    EXPECT_FALSE(Has(kProceedButton));
    EXPECT_EQ(dlg->m_pDatabase->IsLoggedIn(), 1);
    EXPECT_EQ(Count(u"ann").user.at("UserInfo"), 1);
}

TEST_F(SupportPageTest, CancelReturnsToSupportAndLogOutAsksForConfirmation)
{
    AddUserWithRecords(u"ann");
    LogIn(u"ann");
    // Opens the warning page directly rather than by clicking.
    dlg->ShowRemoveAccountView();
    Click(kCancelButton);
    EXPECT_EQ(Title(), u"My Support");
    EXPECT_EQ(dlg->m_nCurrentView, KvtView::Support);
    EXPECT_TRUE(Has(kRemoveAccountButton));

    // The click path to the warning page must still work after a cancel.
    Click(kRemoveAccountButton);
    ASSERT_TRUE(Has(kProceedButton));
    Click(kLogOutButton);
    EXPECT_EQ(dlg->calls, std::vector<std::string>{"log out confirmation"});
    EXPECT_EQ(dlg->m_pDatabase->IsLoggedIn(), 1);
}

TEST_F(SupportPageTest, ProceedRemovesEveryRowOfTheUserAndTheNameIsFreeAgain)
{
    // A second user, bob, shows the deletion removes only ann's rows.
    AddUserWithRecords(u"bob");
    AddUserWithRecords(u"ann");
    LogIn(u"ann");
    const Rows before = Count(u"ann");
    // Every table must hold rows of ann beforehand, or the zero counts afterwards would prove
    // nothing.
    for (const auto &[table, count] : before.user)
        ASSERT_GT(count, 0) << table;

    dlg->ShowRemoveAccountView();
    // Cleared so the checks below show the account-deleted page adds no navigation bar.
    dlg->bars.clear();
    Click(kProceedButton);

    // Run, for example, goes from four rows to two, both of them bob's.
    const Rows after = Count(u"ann");
    for (const auto &[table, count] : after.user)
        EXPECT_EQ(count, 0) << table;
    // Nothing of the user is left behind, and nothing of anyone else is gone.
    for (const auto &[table, count] : after.all)
        EXPECT_EQ(count, before.all.at(table) - before.user.at(table)) << table;
    for (const auto &[table, count] : Count(u"bob").user)
        EXPECT_GT(count, 0) << table;

    // Deletion logs the store out and resets the dialog's login flag, import flag and user ID
    // buffer.
    EXPECT_EQ(dlg->m_pDatabase->IsLoggedIn(), 0);
    EXPECT_EQ(dlg->m_bLoggedIn, FALSE);
    EXPECT_EQ(dlg->m_bImported, FALSE);
    EXPECT_EQ(dlg->m_szUserId[0], u'\0');

    // The account-deleted page.
    EXPECT_EQ(Title(), u"Data Edit");
    // The account-deleted page sets m_bIgnoreDeviceArrival again and shows no navigation bar.
    EXPECT_EQ(dlg->m_bIgnoreDeviceArrival, TRUE);
    EXPECT_TRUE(dlg->bars.empty());
    EXPECT_EQ(Caption(1253), u"Account Deleted");
    EXPECT_EQ(Caption(1254), u"Your account has been successfully removed and reset to zero");
    EXPECT_EQ(Caption(1255), u"Now you can re-register to create a new account. Register Now?");
    EXPECT_EQ(Caption(kRegisterNowButton), u"Register Now");
    EXPECT_EQ(Caption(kLaterButton), u"Later");
    EXPECT_TRUE(Has(1147));
    EXPECT_TRUE(Has(CKVTDlg::kCloseButtonId));
    EXPECT_FALSE(Has(kProceedButton));

    // The name can sign up again, and starts with nothing.
    const DateParts dob = {1, 2, 1980};
    // AddUser succeeding for "ann" shows the ID is free again; empty first and last names are
    // accepted here.
    ASSERT_EQ(dlg->m_pDatabase->AddUser(u"ann", u"new", u"", u"", 1, &dob, 40, 170, 0, 60, 0), 1);
    ASSERT_EQ(dlg->m_pDatabase->Login(u"ann", u"new"), 1);
    // The outputs start at 1, so a zero count proves GetRunTotals wrote it.
    uint32_t distance = 1, duration = 1, count = 1;
    ASSERT_EQ(dlg->m_pDatabase->GetRunTotals(&distance, &duration, &count), 1);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(dlg->m_pDatabase->HasFacebookInfo(), 0);
}

TEST_F(SupportPageTest, AFailedDeletionSaysSoAndKeepsTheUser)
{
    AddUserWithRecords(u"ann");
    LogIn(u"ann");
    const Rows before = Count(u"ann");
    {
        // A separate connection adds a trigger that aborts any delete on UserInfo, forcing the
        // deletion to fail; the Peek's scope ends before the click.
        storetest::Peek peek(dlg->m_pDatabase->GetPath());
        ASSERT_EQ(
            1,
            peek.Run(u"create trigger keep before delete on UserInfo begin select raise(ABORT, 'x'); end"));
    }
    dlg->ShowRemoveAccountView();
    Click(kProceedButton);

    // The failure goes to the status line, while the warning page, its Proceed button and the
    // whole login state remain.
    EXPECT_EQ(Caption(CKVTDlg::kStatusLineId),
              u"Erase account failed! Please exit the application and try again.");
    EXPECT_TRUE(Has(kProceedButton));
    EXPECT_EQ(Title(), u"Remove Account");
    EXPECT_EQ(dlg->m_bLoggedIn, TRUE);
    EXPECT_EQ(dlg->m_bImported, TRUE);
    EXPECT_EQ(std::u16string(dlg->m_szUserId.data()), u"ann");
    EXPECT_EQ(dlg->m_pDatabase->IsLoggedIn(), 1);
    const Rows after = Count(u"ann");
    // Equal counts in every table show the failed deletion left no partial removal behind.
    EXPECT_EQ(after.user, before.user);
    EXPECT_EQ(after.all, before.all);
}

TEST_F(SupportPageTest, AfterTheDeletionRegisterNowAndLaterLeadOn)
{
    AddUserWithRecords(u"ann");
    LogIn(u"ann");
    // Imperial units are set first, so the check below shows Register Now does not reset them.
    dlg->m_bMetric = FALSE;
    dlg->ShowRemoveAccountView();
    Click(kProceedButton);
    ASSERT_TRUE(Has(kRegisterNowButton));
    Click(kRegisterNowButton);
    EXPECT_EQ(dlg->calls, std::vector<std::string>{"new account"});
    EXPECT_EQ(dlg->m_bMetric, FALSE); // the units stay as they were

    dlg->calls.clear();
    // Reopens the account-deleted page directly, because Register Now has already left it.
    dlg->ShowAccountDeletedView();
    Click(kLaterButton);
    EXPECT_EQ(dlg->calls, std::vector<std::string>{"login"});
}
} // namespace
