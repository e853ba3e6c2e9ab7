#include "app/KVTDlg.h"
#include "app/MainDialogRunner.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMenu>
#include <QTest>
#include <QWidget>
#include <filesystem>
#include <future>

#include "app/AboutDlg.h"
#include "app/ModuleVersion.h"
#include "device/DeviceMutex.h"
#include "device/SupportedDevices.h"
#include "platform/sys/DataFolder.h"
#include "platform/sys/LocalTime.h"
#include "platform/sys/TextConvert.h"
#include "resources/Resources.h"
#include "store/KvtDatabase.h"
#include "store/PackedDate.h"
#include "store/SQLiteDatabase.h"
#include "tests/support/DeviceEventFeed.h"
#include "tests/support/StoredPassword.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/fake_sysfs/FakeSysfs.h"
#include "tests/support/gui/GuiTestHelpers.h"
#include "tests/support/main_dialog/ForwardingBinding.h"
#include "tests/support/main_dialog/MainDialogTest.h"
#include "tests/support/sim_ulvex/SimUlvex.h"
#include "ui/ContinueCancelDlg2.h"
#include "ui/DataGraph.h"
#include "ui/PromptDialogs.h"
#include "ui/UIStatic.h"

namespace
{
using vxtest::ModalScript;

// For its lifetime, each sleep the dialog asks for is counted, its milliseconds are added to
// total, and onSleep is run; the destructor installs an empty hook.
class SleepCounter
{
  public:
    explicit SleepCounter(std::function<void()> onSleep = {})
    {
        // The hook captures this, so the counter has to outlive every sleep the hook can see.
        vxwin::SetSleepHook([this, onSleep](DWORD ms) {
            ++sleeps;
            total += ms;
            if (onSleep)
                onSleep();
        });
    }
    ~SleepCounter() { vxwin::SetSleepHook({}); }
    int sleeps = 0;
    DWORD total = 0;
};

// Holds the first presence query of the watcher until the test opens the gate, then lets it
// through to the real binding; tells when it has gone through and when the binding is gone.
struct Gate
{
    std::promise<void> open;
    // Shared, so the watcher's thread can wait on it while the test sets open later.
    std::shared_future<void> opened = open.get_future().share();
    std::promise<void> passed;
    std::promise<void> destroyed;
    // Atomic because the watcher's thread sets it while the test's sleep hook polls it.
    std::atomic<bool> held{false};
};

class GatedBinding : public vxtest::ForwardingBinding
{
  public:
    GatedBinding(std::shared_ptr<DeviceWatcherBinding> inner, std::shared_ptr<Gate> gate)
        : ForwardingBinding(std::move(inner)), m_gate(std::move(gate))
    {
    }
    ~GatedBinding() override
    {
        // The real binding is released before destroyed is signalled, so a test waiting on
        // destroyed knows the inner binding is gone too.
        m_inner.reset();
        m_gate->destroyed.set_value();
    }
    bool IsPresent() override
    {
        // Only the first query blocks; m_once also keeps passed from being set twice, which a
        // promise refuses.
        if (!m_once)
        {
            m_once = true;
            m_gate->held = true;
            // Blocks the watcher's thread until the test calls open.set_value.
            m_gate->opened.wait();
            const bool present = m_inner->IsPresent();
            // Set only after the real query returns, so a waiter knows the query ran against the
            // device objects.
            m_gate->passed.set_value();
            return present;
        }
        return m_inner->IsPresent();
    }

  private:
    std::shared_ptr<Gate> m_gate;
    bool m_once = false;
};

class MainDialogTest : public vxtest::MainDialogTest
{
  protected:
    // The start-up steps and the login page are counted as they come, and the watcher's first
    // presence query can be held at a gate (watcherGate).
    void Prepare(vxtest::TestMainDialog &dialog) override
    {
        using Step = vxtest::TestMainDialog::Step;
        // Prepare runs once per dialog, several times in some tests, so every counter and the gate
        // are reset here.
        visibleAtStartup = true;
        startupCalls = 0;
        loginPages = 0;
        pendingAtStartup = -1;
        startupMessages = 0;
        visibleAtStartupMessage = true;
        showsBeforeStartupMessage = -1;
        watcherGate = nullptr;
        changes.clear();
        // The login step is counted and then the real step runs, so the page is still shown.
        dialog.StandIn(Step::LoginView, [this, &dialog] {
            ++loginPages;
            dialog.RunReal(Step::LoginView);
        });
        dialog.StandIn(Step::OnStartupLogin, [this, &dialog] {
            ++startupCalls;
            // Taken before the real step runs, so it tells whether the window was still hidden
            // when the command-line log-in began.
            visibleAtStartup = dialog.IsWindowVisible() != FALSE;
            pendingAtStartup = dialog.PendingDeviceChecks();
            dialog.RunReal(Step::OnStartupLogin);
        });
        dialog.beforeMessage = [this, &dialog](UINT msg) {
            // WM_USER is 1024, so this is message 1140, the value the command-line test checks
            // WM_KVT_STARTUP against.
            if (msg == WM_USER + 116)
            {
                ++startupMessages;
                visibleAtStartupMessage = dialog.IsWindowVisible() != FALSE;
                // shows is the number of times the dialog had been shown so far; 0 means it was
                // never shown before the message.
                showsBeforeStartupMessage = dialog.shows;
            }
        };
        dialog.wrapWatcherBinding =
            [this](std::shared_ptr<DeviceWatcherBinding> real) -> std::shared_ptr<DeviceWatcherBinding> {
            // Without a gate the real binding is used unchanged.
            if (!watcherGate)
                return real;
            return std::make_shared<GatedBinding>(real, watcherGate);
        };
    }

    // The dialog as the program builds it (its own wrapper, no path), with the device messages it
    // gets and what the watcher had found at each.
    void WatchDeviceMessages(vxtest::TestMainDialog &dialog)
    {
        dialog.libraryPath.clear();
        // Replaces the filter that Prepare installs; the test that uses this helper does not call
        // Prepare.
        dialog.beforeMessage = [this, &dialog](UINT msg) {
            if (msg == kDeviceArrivedMessage || msg == kDeviceRemovedMessage)
            {
                deviceMessages.push_back(msg);
                if (dialog.m_pWatcher)
                    found = dialog.m_pWatcher->Found();
                if (dialog.m_pDevice)
                {
                    // The device type is read while holding DeviceMutex, in step with any other
                    // holder of that lock.
                    DeviceLock lock(DeviceMutex());
                    foundType = dialog.m_pDevice->GetDeviceType();
                }
            }
        };
    }
    static constexpr UINT kDeviceArrivedMessage = WM_USER + 104;
    static constexpr UINT kDeviceRemovedMessage = WM_USER + 105;

    bool visibleAtStartup = true;
    int startupCalls = 0;
    int loginPages = 0;
    // Stays -1 until the start-up step records how many device checks were still pending.
    std::int32_t pendingAtStartup = -1;
    // The start-up message as it arrives: how often, whether the window was visible then, and
    // how often it had been shown by then.
    int startupMessages = 0;
    bool visibleAtStartupMessage = true;
    // Stays -1 if the start-up message never comes.
    int showsBeforeStartupMessage = -1;
    std::shared_ptr<Gate> watcherGate;
    // The device changes that reach the dialog, where a test records them.
    std::vector<UINT> changes;
    std::vector<UINT> deviceMessages;
    DeviceType foundType = DeviceType::None;
    // found and foundType keep what was seen at the latest device message.
    FoundDevice found;

    std::filesystem::path DatabaseFile() const
    {
        // The store's file under the test's data home; its absence before start-up and presence
        // after show that the dialog created it.
        return std::filesystem::path(dataHome) / "Vormatik" / "KVTDB_NB.dat";
    }
};

std::u16string Text(const std::array<char16_t, CKVTDlg::kTextSize> &buffer)
{
    // Reads up to the first zero unit, so the buffer has to contain one.
    return std::u16string(buffer.data());
}

TEST_F(MainDialogTest, FirstStartCreatesTheStoreShowsTheLoginPageAndRunsOneDeviceCheck)
{
    ASSERT_FALSE(std::filesystem::exists(DatabaseFile()));
    vxtest::TestMainDialog dlg(1031);
    Prepare(dlg);
    bool checked = false;
    ModalScript script([&](CDialog &d) {
        // Waits until the start-up device check has finished before looking at the store and the
        // pages; checked keeps the outcome for after DoModal returns.
        checked = vxtest::WaitFor([&] { return dlg.PendingDeviceChecks() == 0; });
        EXPECT_TRUE(std::filesystem::is_regular_file(DatabaseFile()));
        EXPECT_TRUE(dlg.m_pDatabase && dlg.m_pDatabase->IsOpen());
        EXPECT_EQ(loginPages, 1);
        EXPECT_TRUE(dlg.IsWindowVisible());
        // There is no command-line user, so the start-up log-in step never runs.
        EXPECT_EQ(startupCalls, 0);
        CString title;
        dlg.GetWindowText(title);
        EXPECT_EQ(title.str(), u"Vormatik");
        ASSERT_NE(dlg.m_pGreeting, nullptr);
        EXPECT_EQ(dlg.m_pGreeting->GetDlgCtrlID(), 1000);
        EXPECT_EQ(std::u16string(dlg.m_pGreeting->GetText()), u"hallo!");
        EXPECT_EQ(dlg.m_strDayNames[0].str(), u"So");
        EXPECT_EQ(Text(dlg.m_szDataFolder), vxsys::AppDataFolder() + u"/Vormatik/");
        EXPECT_EQ(dlg.m_strSharePicturePath.str(), vxsys::AppDataFolder() + u"/Vormatik/Vormatik.jpg");
        // Posting WM_CLOSE ends the modal loop, and DoModal returns IDCANCEL.
        d.PostMessage(WM_CLOSE);
    });
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    EXPECT_TRUE(checked);
    // The device check went as far as opening USB devices in the fake system.
    EXPECT_GT(fake.Calls(vxfake::kOpenUSBDevice), 0);
    EXPECT_TRUE(dlg.m_bClosing);
    // The watcher finished within the close wait, so it was not let go.
    EXPECT_FALSE(dlg.m_bWatcherLetGo);
}

TEST_F(MainDialogTest, StartsAndClosesWhenTheStoreOrTheLibraryIsUnavailable)
{
    struct Case
    {
        bool folderIsAFile;
        bool libraryMissing;
    };
    // Three cases: the store's folder is blocked, the library is missing, or both.
    for (const Case &c : {Case{true, false}, Case{false, true}, Case{true, true}})
    {
        // Each case gets its own data home, so the blocking file of one case never reaches the
        // next.
        const std::string home = vxtest::MakeTempDir("broken");
        vxtest::ScopedEnv brokenHome("XDG_DATA_HOME", home.c_str());
        if (c.folderIsAFile)
            vxtest::WriteFile(std::filesystem::path(home) / "Vormatik", {'x'});
        vxtest::TestMainDialog dlg(1033);
        Prepare(dlg);
        if (c.libraryMissing)
            dlg.libraryPath = home + "/no such folder/libulvex.so";
        ModalScript script([&](CDialog &d) {
            EXPECT_TRUE(vxtest::WaitFor([&] { return dlg.PendingDeviceChecks() == 0; }));
            EXPECT_EQ(loginPages, 1);
            // The store is open exactly when its folder is usable, and the device library is
            // loaded exactly when its path exists; the login page shows in every case.
            EXPECT_EQ(dlg.m_pDatabase && dlg.m_pDatabase->IsOpen(), !c.folderIsAFile);
            EXPECT_EQ(dlg.m_pDevice && dlg.m_pDevice->IsLoaded(), !c.libraryMissing);
            d.PostMessage(WM_CLOSE);
        });
        EXPECT_EQ(dlg.DoModal(), IDCANCEL) << c.folderIsAFile << c.libraryMissing;
        EXPECT_FALSE(dlg.m_bWatcherLetGo);
    }
}

TEST_F(MainDialogTest, ConstructionDefaultsFollowTheLanguage)
{
    struct Case
    {
        LANGID language;
        BOOL notTraditional;
        const char16_t *timeUnit;
    };
    // Of these languages only 1028 leaves m_bNotTraditionalChinese FALSE, and each has its own
    // time unit.
    for (const Case &c : {Case{1033, TRUE, u"hrs"}, Case{1028, FALSE, u"小時"}, Case{2052, TRUE, u"小时"}})
    {
        CKVTDlg dlg(c.language);
        EXPECT_EQ(dlg.m_bNotTraditionalChinese, c.notTraditional) << c.language;
        EXPECT_EQ(dlg.m_strTimeUnit.str(), c.timeUnit) << c.language;
        // These defaults are the same for every language.
        EXPECT_EQ(dlg.m_nCurrentView, KvtView::Home);
        EXPECT_EQ(dlg.m_bIgnoreDeviceArrival, TRUE);
        EXPECT_EQ(dlg.m_nHidState, 2);
        EXPECT_EQ(dlg.m_chDriveLetter, kNoDriveLetter);
        EXPECT_EQ(dlg.PendingDeviceChecks(), 0);
    }
}

// Counted through a plain function, as m_pfnEnterAction holds a function pointer.
int g_enterCalls = 0;
void CountEnter(CKVTDlg *)
{
    ++g_enterCalls;
}

TEST_F(MainDialogTest, EscapeAndEnterNeverEndTheDialogAndEnterRunsThePagesAction)
{
    vxtest::TestMainDialog dlg(1033);
    Prepare(dlg);
    g_enterCalls = 0;
    ModalScript script([&](CDialog &d) {
        QWidget *w = dlg.GetWidget();
        // Escape must not end the modal loop.
        QTest::keyClick(w, Qt::Key_Escape);
        vxtest::ProcessEvents();
        EXPECT_TRUE(dlg.IsModalLoopRunning());
        QTest::keyClick(w, Qt::Key_Return);
        vxtest::ProcessEvents();
        EXPECT_TRUE(dlg.IsModalLoopRunning());
        // Without an enter action, Return does nothing the test can observe.
        EXPECT_EQ(g_enterCalls, 0);
        dlg.m_pfnEnterAction = &CountEnter;
        QTest::keyClick(w, Qt::Key_Return);
        vxtest::ProcessEvents();
        EXPECT_EQ(g_enterCalls, 1);
        EXPECT_TRUE(dlg.IsModalLoopRunning());
        d.PostMessage(WM_CLOSE);
    });
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
}

using vxtest::StoredPasswordText;

TEST_F(MainDialogTest, CommandLineStartWithAStoredUserStaysHiddenUntilTheStartUpMessage)
{
    // Quotes in both texts check that nothing between the command line and the store splits or
    // strips them.
    const std::u16string user = u"alice \"o'neil\"";
    const std::u16string password = u"s\"e'c r";
    {
        KvtDatabase store;
        const DateParts born{3, 4, 1980};
        ASSERT_EQ(
            store.AddUser(user.c_str(), password.c_str(), u"Alice", u"O'Neil", 1, &born, 30, 170, 0, 60, 0),
            1);
    }
    // Reads the password in the form the store keeps for this user, and passes that stored text on
    // the command line as a stored-user start does.
    const std::u16string stored = StoredPasswordText(DatabaseFile(), user);
    ASSERT_FALSE(stored.empty());
    ASSERT_EQ(stored.find_first_not_of(u"0123456789ABCDEF"), std::u16string::npos)
        << "upper-case hexadecimal";

    vxtest::TestMainDialog dlg(1033);
    Prepare(dlg);
    dlg.m_strCmdUser = user;
    dlg.m_strCmdPassword = stored;
    SleepCounter sleeps;
    bool shownAfter = false;
    int loggedIn = 0;
    int devicePrompts = 0;
    ModalScript script([&](CDialog &d) {
        // No monitor is connected: the log-in ends on the prompt that says so.
        if (dynamic_cast<CReloginContinueDlg *>(&d))
        {
            ++devicePrompts;
            d.EndDialog(IDCANCEL);
            return;
        }
        EXPECT_TRUE(vxtest::WaitFor([&] { return startupCalls == 1; }));
        // Read once the start-up log-in has run; the window should be shown by then, though it was
        // hidden both at the message and at the step.
        shownAfter = dlg.IsWindowVisible() != FALSE;
        // The texts reached the dialog as the command line gave them: the dialog's own store
        // takes them for the stored user.
        std::u16string deciphered;
        // Decrypts with the dialog's own store and logs in; a result of 1 shows the texts arrived
        // unchanged.
        if (dlg.m_pDatabase && dlg.m_pDatabase->DecryptPassword(dlg.m_strCmdPassword, &deciphered))
            loggedIn = dlg.m_pDatabase->Login(dlg.m_strCmdUser, deciphered.c_str());
        d.PostMessage(WM_CLOSE);
    });
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    EXPECT_EQ(WM_KVT_STARTUP, 1140u);
    EXPECT_EQ(startupMessages, 1);
    EXPECT_FALSE(visibleAtStartupMessage);
    EXPECT_EQ(showsBeforeStartupMessage, 0) << "never shown, not even for a moment, before the message";
    EXPECT_EQ(startupCalls, 1);
    EXPECT_FALSE(visibleAtStartup);
    EXPECT_TRUE(shownAfter);
    // A command-line start never shows the login page.
    EXPECT_EQ(loginPages, 0);
    EXPECT_EQ(loggedIn, 1);
    EXPECT_EQ(devicePrompts, 1);
    EXPECT_LE(sleeps.sleeps, 20);
}

TEST_F(MainDialogTest, AStuckWatcherBoundsTheStartUpWaitAndDoesNotBlockClosing)
{
    auto gate = std::make_shared<Gate>();
    auto dlg = std::make_unique<vxtest::TestMainDialog>(1033);
    Prepare(*dlg);
    // Set after Prepare, which resets watcherGate to null, so that the dialog's binding gets
    // wrapped.
    watcherGate = gate;
    // A close wait of 0 lets closing go ahead at once while the watcher is still held.
    dlg->m_nCloseWaitMs = 0;
    dlg->m_strCmdUser = u"alice";
    dlg->m_strCmdPassword = u"pw";
    // The watcher is held in its first check for the whole start-up wait.
    SleepCounter sleeps([&] {
        // Each sleep returns only once the watcher sits at the gate, so every step of the wait
        // sees the watcher stuck.
        while (!gate->held)
            std::this_thread::yield();
    });
    ModalScript script([&](CDialog &d) {
        EXPECT_TRUE(vxtest::WaitFor([&] { return startupCalls == 1; }));
        d.PostMessage(WM_CLOSE);
    });
    EXPECT_EQ(dlg->DoModal(), IDCANCEL);
    // The start-up wait gives up after 20 sleeps that add up to 10000 ms.
    EXPECT_EQ(sleeps.sleeps, 20);
    EXPECT_EQ(sleeps.total, 10000u);
    // One device check was still pending when the start-up log-in ran: the held one.
    EXPECT_EQ(pendingAtStartup, 1);
    // Closing did not wait for the held watcher; the dialog let it go instead.
    EXPECT_TRUE(dlg->m_bWatcherLetGo);
    // The window and the dialog object are both destroyed while the watcher still waits at the
    // gate.
    dlg->DestroyWindow();
    dlg.reset();
    // The let-go watcher goes on with the device objects of the dialog that is gone: they
    // must still be there (the sanitizer reports a use after free otherwise).
    auto passed = gate->passed.get_future();
    auto destroyed = gate->destroyed.get_future();
    // Opening the gate lets the watcher's first query run only after the dialog is gone; waiting
    // on passed and destroyed holds the test until that query has returned and the binding has
    // been released.
    gate->open.set_value();
    passed.wait();
    destroyed.wait();
    EXPECT_GT(fake.Calls(vxfake::kOpenUSBDevice), 0);
}

TEST_F(MainDialogTest, LogOutForgetsTheUserAndTheDestructorReleasesNothingTwice)
{
    auto dlg = std::make_unique<vxtest::TestMainDialog>(1033);
    Prepare(*dlg);
    ModalScript script([&](CDialog &d) {
        // Each text field gets one character so that its clearing shows; ResetUserSession must
        // empty them all.
        dlg->m_szUserId[0] = u'u';
        dlg->m_szPassword[0] = u'p';
        dlg->m_szWebPassword[0] = u'w';
        dlg->m_nCurrentView = KvtView::Runs;
        dlg->m_nGraphPeriod = 3;
        dlg->m_bUserDateSet = TRUE;
        dlg->m_nWorkoutRecordCount = 9;
        dlg->ResetUserSession();
        EXPECT_EQ(Text(dlg->m_szUserId), u"");
        EXPECT_EQ(Text(dlg->m_szPassword), u"");
        EXPECT_EQ(Text(dlg->m_szWebPassword), u"");
        EXPECT_EQ(dlg->m_nCurrentView, KvtView::Home);
        EXPECT_EQ(dlg->m_nGraphPeriod, 0);
        EXPECT_EQ(dlg->m_bUserDateSet, FALSE);
        EXPECT_EQ(dlg->m_nWorkoutRecordCount, 0);
        // The time unit is emptied as well, even though construction set it from the language.
        EXPECT_TRUE(dlg->m_strTimeUnit.IsEmpty());
        ASSERT_NE(dlg->m_pRunGraph, nullptr);
        EXPECT_EQ(dlg->m_pRunGraph->GetDlgCtrlID(), 1012);
        // A second log-out re-creates the graph window on the same object.
        CDataGraph *graph = dlg->m_pRunGraph.get();
        dlg->ResetUserSession();
        EXPECT_EQ(dlg->m_pRunGraph.get(), graph);
        // The same graph object has a window again after the second reset.
        EXPECT_NE(graph->GetSafeHwnd(), nullptr);
        d.PostMessage(WM_CLOSE);
    });
    EXPECT_EQ(dlg->DoModal(), IDCANCEL);
    // Destroying the dialog here, after two resets, makes a double release show up inside this
    // test.
    dlg.reset();
}
} // namespace

namespace
{
TEST_F(MainDialogTest, APaintArmsOneRepaintOnTheNextActivationAndTheBackgroundIsErasedOnce)
{
    vxtest::TestMainDialog dlg(1033);
    Prepare(dlg);
    ModalScript script([&](CDialog &d) {
        // Waits until the window is on screen, so that the invalidate leads to a real paint.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dlg.GetWidget()));
        dlg.Invalidate(TRUE);
        dlg.UpdateWindow();
        // The paint arms the repaint and clears the erase flag.
        EXPECT_TRUE(vxtest::WaitFor([&] { return dlg.m_bRepaintOnActivate != FALSE; }));
        EXPECT_EQ(dlg.m_bEraseBackground, FALSE);
        // Deactivation leaves the repaint armed; the next activation uses it up.
        dlg.SendMessage(WM_ACTIVATE, WA_INACTIVE, 0);
        EXPECT_EQ(dlg.m_bRepaintOnActivate, TRUE);
        dlg.SendMessage(WM_ACTIVATE, WA_ACTIVE, 0);
        EXPECT_EQ(dlg.m_bRepaintOnActivate, FALSE);
        d.PostMessage(WM_CLOSE);
    });
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
}
} // namespace

namespace
{
TEST_F(MainDialogTest, RunMainDialogRunsTheDialogAsTheMainWindowWithTheCommandLineTexts)
{
    SleepCounter sleeps;
    CWnd *mainDuringRun = nullptr;
    CKVTDlg *seen = nullptr;
    ModalScript script([&](CDialog &d) {
        seen = dynamic_cast<CKVTDlg *>(&d);
        // Read during the run, while the dialog should be the application's main window.
        mainDuringRun = AfxGetApp()->m_pMainWnd;
        if (seen)
        {
            EXPECT_EQ(seen->m_nLanguage, 2052);
            EXPECT_EQ(seen->m_strCmdUser.str(), u"bob \"quoted\"");
            // The unpaired surrogate in the password reaches the dialog unchanged.
            EXPECT_EQ(seen->m_strCmdPassword.str(), u"p\xD800w");
        }
        d.PostMessage(WM_CLOSE);
    });
    RunMainDialog(2052, CString(u"bob \"quoted\""), CString(std::u16string(u"p\xD800w")));
    ASSERT_NE(seen, nullptr);
    EXPECT_EQ(mainDuringRun, static_cast<CWnd *>(seen));
    // After the run the main-window pointer is cleared.
    EXPECT_EQ(AfxGetApp()->m_pMainWnd, nullptr);
}
} // namespace

namespace
{
bool LookupWithoutTheAboutText(unsigned id, unsigned short language, std::u16string &out)
{
    // Fails only for id 101, the About text, and answers every other lookup from the real table.
    return id != 101 && vxres::LookupString(id, language, out);
}

class StringTable
{
  public:
    // Keeps the lookup in place before installing the new one; the destructor puts the old one
    // back.
    explicit StringTable(vxwin::StringTableLookup lookup) : m_previous(vxwin::GetStringTableLookup())
    {
        vxwin::SetStringTableLookup(lookup);
    }
    ~StringTable() { vxwin::SetStringTableLookup(m_previous); }

  private:
    vxwin::StringTableLookup m_previous;
};

QMenu *OpenPopup()
{
    // Processing events lets a popup opened by a click become the active popup; the result is null
    // if there is none or if it is not a menu.
    vxtest::ProcessEvents();
    return qobject_cast<QMenu *>(QApplication::activePopupWidget());
}

TEST_F(MainDialogTest, TheSystemMenuOffersAboutOnlyWhenItsTextLoads)
{
    struct Case
    {
        LANGID language;
        bool withAboutText;
        const char16_t *item;
    };
    for (const Case &c :
         {Case{1033, true, u"&About Vormatik..."}, Case{1031, true, nullptr}, Case{1033, false, nullptr}})
    {
        StringTable table(c.withAboutText ? &vxres::LookupString : &LookupWithoutTheAboutText);
        std::u16string expected = c.item ? c.item : u"";
        // For 1031 the expected item text is whatever the table holds for id 101.
        if (c.withAboutText && !c.item)
        {
            ASSERT_TRUE(vxres::LookupString(101, c.language, expected));
        }
        vxtest::TestMainDialog dlg(c.language);
        Prepare(dlg);
        // Starts at 99, so a dialog without a system menu fails the item count check.
        UINT items = 99;
        UINT aboutId = 0;
        std::u16string shown;
        ModalScript script([&](CDialog &d) {
            if (CMenu *menu = dlg.GetSystemMenu(FALSE))
            {
                items = menu->GetMenuItemCount();
                aboutId = menu->GetMenuItemID(1);
            }
            // A right click inside the dialog opens the system menu as a popup, whose second
            // action is the About item.
            QTest::mouseClick(dlg.GetWidget(), Qt::RightButton, {}, QPoint(600, 500));
            if (QMenu *popup = OpenPopup())
            {
                if (popup->actions().size() == 2)
                    shown = popup->actions()[1]->text().toStdU16String();
                popup->close();
            }
            d.PostMessage(WM_CLOSE);
        });
        EXPECT_EQ(dlg.DoModal(), IDCANCEL);
        if (c.withAboutText)
        {
            EXPECT_EQ(items, 2u) << c.language;
            EXPECT_EQ(aboutId, IDM_ABOUTBOX);
            EXPECT_EQ(shown, expected) << c.language;
            // Guards against an empty expected text hiding a mismatch.
            EXPECT_FALSE(expected.empty());
        }
        else
        {
            // Without the text the menu is empty and no About entry appears.
            EXPECT_EQ(items, 0u);
            EXPECT_EQ(shown, u"");
        }
    }
}

TEST_F(MainDialogTest, TheAboutItemOpensTheAboutBoxWithTheProductAndItsVersion)
{
    CModuleVersion version;
    // The version read from the module is the reference for the About box's labels.
    ASSERT_EQ(version.Load(nullptr), 1);
    vxtest::TestMainDialog dlg(1031);
    Prepare(dlg);
    int aboutBoxes = 0;
    bool endedByOk = false;
    std::u16string name, versionText, okText, title;
    ModalScript script([&](CDialog &d) {
        if (auto *about = dynamic_cast<CAboutDlg *>(&d))
        {
            ++aboutBoxes;
            EXPECT_EQ(about->GetParent(), static_cast<CWnd *>(&dlg));
            // If a control is missing, the About box is ended, so the main script can go on
            // instead of hanging.
            if (!about->GetProductNameLabel() || !about->GetVersionLabel() || !about->GetOkButton())
            {
                ADD_FAILURE() << "the About box lacks a control";
                about->EndDialog(IDCANCEL);
                return;
            }
            name = about->GetProductNameLabel()->GetText();
            versionText = about->GetVersionLabel()->GetText();
            okText = about->GetOkButton()->GetText();
            CString text;
            about->GetWindowText(text);
            title = text.str();
            // Clicking OK should hide the box; if it does not, the box is ended with cancel so the
            // test does not wait forever.
            QTest::mouseClick(about->GetOkButton()->GetWidget(), Qt::LeftButton, {}, QPoint(10, 10));
            endedByOk = about->IsWindowVisible() == FALSE;
            if (!endedByOk)
                about->EndDialog(IDCANCEL);
            return;
        }
        // Wrapped in a lambda, so a failed ASSERT returns only from the lambda and the WM_CLOSE
        // below is still posted.
        [&] {
            QTest::mouseClick(dlg.GetWidget(), Qt::RightButton, {}, QPoint(600, 500));
            QMenu *popup = OpenPopup();
            ASSERT_NE(popup, nullptr);
            ASSERT_EQ(popup->actions().size(), 2);
            // Triggering the About action opens the About box as a nested modal dialog, and the
            // script callback runs again for it.
            popup->actions()[1]->trigger();
            popup->close();
            EXPECT_TRUE(vxtest::WaitFor([&] { return aboutBoxes == 1; }));
            EXPECT_TRUE(dlg.IsWindowVisible()) << "the About box leaves the main dialog up";
        }();
        d.PostMessage(WM_CLOSE);
    });
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    EXPECT_EQ(aboutBoxes, 1);
    EXPECT_TRUE(endedByOk);
    EXPECT_EQ(name, version.GetProductName());
    EXPECT_EQ(name, u"Vormatik");
    EXPECT_EQ(title, name);
    EXPECT_EQ(versionText, version.GetProductVersion());
    EXPECT_FALSE(versionText.empty());
    // The OK button carries the standard OK text for 1031.
    EXPECT_EQ(okText, vxwin::ButtonText(IDOK, 1031));
}

TEST_F(MainDialogTest, OtherSystemCommandsGoOnToTheDefaultHandling)
{
    vxtest::TestMainDialog dlg(1033);
    Prepare(dlg);
    bool menuShown = false;
    bool closedByCommand = false;
    ModalScript script([&](CDialog &) {
        // Alt+Space asks for the key menu, which only the default handling shows.
        QTest::keyClick(dlg.GetWidget(), Qt::Key_Space, Qt::AltModifier);
        if (QMenu *popup = OpenPopup())
        {
            menuShown = true;
            popup->close();
        }
        // The close command ends the dialog as the close button does.
        dlg.SendMessage(WM_SYSCOMMAND, SC_CLOSE, 0);
        closedByCommand = dlg.m_bClosing != FALSE;
        // If the command did not close the dialog, WM_CLOSE is posted so that DoModal cannot
        // block.
        if (!closedByCommand)
            dlg.PostMessage(WM_CLOSE);
    });
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    EXPECT_TRUE(menuShown);
    EXPECT_TRUE(closedByCommand);
    EXPECT_FALSE(dlg.m_bWatcherLetGo);
}

TEST_F(MainDialogTest, TheIconIsTheWindowsAndTheDragIconAndIsDrawnCentredWhenMinimised)
{
    vxtest::TestMainDialog dlg(1033);
    Prepare(dlg);
    ASSERT_NE(dlg.m_hIcon, nullptr);
    ModalScript script([&](CDialog &d) {
        // A lambda again, so failed ASSERTs still reach the WM_CLOSE below.
        [&] {
            EXPECT_EQ(dlg.GetIcon(TRUE), dlg.m_hIcon);
            EXPECT_EQ(dlg.GetIcon(FALSE), dlg.m_hIcon);
            // The drag-icon query returns the same icon handle.
            EXPECT_EQ(reinterpret_cast<HICON>(dlg.SendMessage(WM_QUERYDRAGICON)), dlg.m_hIcon);
            EXPECT_FALSE(dlg.GetWidget()->windowIcon().isNull());
            ASSERT_TRUE(QTest::qWaitForWindowExposed(dlg.GetWidget()));

            const QImage normal = vxtest::GrabWidget(dlg.GetWidget());
            dlg.ShowWindow(SW_MINIMIZE);
            ASSERT_TRUE(dlg.IsIconic());
            // Cleared just before the grab, so it stays FALSE only if the minimised paint does not
            // take the page's paint path.
            dlg.m_bRepaintOnActivate = FALSE;
            const QImage minimised = vxtest::GrabWidget(dlg.GetWidget());
            EXPECT_EQ(dlg.m_bRepaintOnActivate, FALSE) << "the icon's paint is not the page's";

            const QImage &icon = dlg.m_hIcon->image;
            ASSERT_EQ(icon.size(), QSize(32, 32));
            CRect client;
            dlg.GetClientRect(&client);
            // Centring rounds up: for a client width of 101, (101 − 32 + 1) / 2 = 35, leaving 35
            // pixels on the left and 34 on the right.
            const int left = (client.Width() - 32 + 1) / 2;
            const int top = (client.Height() - 32 + 1) / 2;
            int same = 0, opaque = 0;
            for (int y = 0; y < 32; ++y)
                for (int x = 0; x < 32; ++x)
                {
                    // Only fully opaque icon pixels are compared, since blended edges depend on
                    // the background.
                    if (qAlpha(icon.pixel(x, y)) != 255)
                        continue;
                    ++opaque;
                    same +=
                        vxtest::PixelAt(minimised, left + x, top + y) == QColor::fromRgba(icon.pixel(x, y));
                }
            // More than 100 opaque pixels keeps the check from passing on an almost empty icon.
            EXPECT_GT(opaque, 100);
            EXPECT_EQ(same, opaque);
            // Away from the icon the page is not drawn.
            EXPECT_NE(vxtest::PixelAt(minimised, 100, 300), vxtest::PixelAt(normal, 100, 300));

            // Restoring the window lets later painting and closing run on a normal window.
            dlg.ShowWindow(SW_RESTORE);
            EXPECT_FALSE(dlg.IsIconic());
        }();
        d.PostMessage(WM_CLOSE);
    });
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
}

TEST_F(MainDialogTest, TheDatePromptReachesTheMainDialogWhileItLives)
{
    struct Clock
    {
        // Fixes the current time at 2011-05-18 12:00, so the date prompt runs against a fixed
        // today.
        Clock()
        {
            int64_t now = 0;
            EXPECT_TRUE(vxsys::LocalTimeFromFields({2011, 5, 18, 12, 0, 0, 0}, &now));
            vxsys::SetCurrentTimeSource([now] { return now; });
        }
        // An empty source restores the default clock.
        ~Clock() { vxsys::SetCurrentTimeSource({}); }
    } clock;
    // No main dialog is registered before the test's dialog exists.
    EXPECT_EQ(vxui::GetMainDialogSeam(), nullptr);
    {
        vxtest::TestMainDialog dlg(1031);
        Prepare(dlg);
        MainDialogSeam *seam = vxui::GetMainDialogSeam();
        // Constructing the dialog registers it as the seam.
        ASSERT_EQ(seam, static_cast<MainDialogSeam *>(&dlg));
        EXPECT_EQ(seam->GetLanguage(), 1031);
        // The last run is 10 May 2010 at 23:59:59.
        dlg.m_LastRunDate = DateParts{10, 5, 2010};
        dlg.m_LastRunTime = TimeParts{23, 59, 59};

        struct Case
        {
            const char16_t *day, *month, *year;
            INT_PTR result;
        };
        // Day and month may come with or without a leading zero; both cases parse to the dates
        // expected below.
        const Case cases[] = {{u"10", u"05", u"2010", IDCANCEL}, {u"11", u"5", u"2010", IDOK}};
        std::vector<INT_PTR> results;
        std::vector<DWORD> entered;
        const Case *current = nullptr;
        ModalScript script([&](CDialog &d) {
            if (auto *prompt = dynamic_cast<CContinueCancelDlg2 *>(&d))
            {
                // The open prompt the dialog reports must be the one just shown.
                EXPECT_EQ(dlg.GetOpenDatePrompt(), prompt);
                prompt->GetDayEdit()->SetWindowText(current->day);
                prompt->GetMonthEdit()->SetWindowText(current->month);
                prompt->GetYearEdit()->SetWindowText(current->year);
                // The button's way: through the main dialog's pointer to the open prompt.
                CContinueCancelDlg2::OnContinueClicked();
                // Cancel closes a prompt that continue left open, so its modal loop ends.
                if (prompt->IsWindowVisible())
                    CContinueCancelDlg2::OnCancelClicked();
                return;
            }
            for (const Case &c : cases)
            {
                current = &c;
                // Cleared for each case, so each entered value comes from that case's prompt.
                dlg.m_nEnteredDate = 0;
                CContinueCancelDlg2 prompt(dlg.m_nLanguage, &dlg);
                // Set only while the prompt's DoModal runs and cleared afterwards, so the dialog
                // never points at a destroyed prompt.
                dlg.m_pDateDlg = &prompt;
                results.push_back(prompt.DoModal());
                dlg.m_pDateDlg = nullptr;
                entered.push_back(dlg.m_nEnteredDate);
            }
            d.PostMessage(WM_CLOSE);
        });
        EXPECT_EQ(dlg.DoModal(), IDCANCEL);
        ASSERT_EQ(results.size(), 2u);
        // The run of 2010-05-10 ended that day, so only a later day is taken.
        EXPECT_EQ(results[0], IDCANCEL);
        EXPECT_EQ(entered[0], vxtime::PackDate(2010, 5, 10));
        EXPECT_EQ(results[1], IDOK);
        EXPECT_EQ(entered[1], vxtime::PackDate(2010, 5, 11));

        DWORD date = 0, time = 0;
        dlg.GetLastRunKeys(&date, &time);
        // The keys pack year × 65536 + month × 256 + day, so 2010-05-10 is 131727360 + 1280 + 10 =
        // 131728650. The time packs the same way: 23 × 65536 + 59 × 256 + 59 = 1522491.
        EXPECT_EQ(date, 2010u * 65536 + 5 * 256 + 10);
        EXPECT_EQ(time, 23u * 65536 + 59 * 256 + 59);
    }
    EXPECT_EQ(vxui::GetMainDialogSeam(), nullptr) << "unregistered with the dialog";
}

TEST_F(MainDialogTest, OnlyTheDialogThatIsRegisteredUnregistersItself)
{
    auto first = std::make_unique<CKVTDlg>(1033);
    auto second = std::make_unique<CKVTDlg>(1028);
    // The later construction takes over the registration.
    EXPECT_EQ(vxui::GetMainDialogSeam(), static_cast<MainDialogSeam *>(second.get()));
    // Destroying the first dialog leaves the second one registered.
    first.reset();
    EXPECT_EQ(vxui::GetMainDialogSeam(), static_cast<MainDialogSeam *>(second.get()));
    second.reset();
    EXPECT_EQ(vxui::GetMainDialogSeam(), nullptr);
}
} // namespace
TEST_F(MainDialogTest, DeviceEventsReachTheDialogFromItsStartUntilItCloses)
{
    vxtest::DeviceEventFeed feed;
    // Device event sources come from the feed, so the test sends events as letters.
    vxwin::SetDeviceEventSourceFactory([&feed] { return feed.TakeSources(); });
    vxtest::TestMainDialog dlg(1033);
    Prepare(dlg);
    // Records each change type and reports it as handled.
    dlg.deviceChange = [this](UINT type, DWORD_PTR) {
        changes.push_back(type);
        return TRUE;
    };
    bool stoppedAtClosing = false;
    ModalScript script([&](CDialog &d) {
        // Three letters send three events, which the dialog should see in order as arrival, remove
        // complete and nodes changed.
        EXPECT_TRUE(feed.Send("arn"));
        EXPECT_TRUE(vxtest::WaitFor([&] { return changes.size() == 3; }));
        d.SendMessage(WM_CLOSE);
        // After the close, sending fails because the dialog no longer takes events.
        stoppedAtClosing = !feed.Send("a");
    });
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    // Removes the factory, so later dialogs use the default sources.
    vxwin::SetDeviceEventSourceFactory({});
    EXPECT_EQ(changes,
              (std::vector<UINT>{DBT_DEVICEARRIVAL, DBT_DEVICEREMOVECOMPLETE, DBT_DEVNODES_CHANGED}));
    EXPECT_TRUE(stoppedAtClosing);
}

TEST_F(MainDialogTest, TheFirstCheckFindsASimulatedMonitorThroughTheLibraryTheProgramLoads)
{
    vxtest::SimUlvexLibrary sim;
    ASSERT_TRUE(sim.Loaded());
    vxtest::FakeSysfs sysfs;
    // One root hub on bus 1 and one USB device with the monitor vendor id, the first supported
    // product id and a serial.
    sysfs.AddRootHub(1);
    const std::uint16_t product = HexToU16(kSupportedDevices[0].szProductId);
    sysfs.AddUsbDevice("usb1", 1, vxtest::UsbDevice(VORMATIK_MONITOR_VENDOR_ID, product, "SER42"));
    const std::string model(kModelCodes[0].data(), kModelCodeLength);
    // The simulated monitor reports the first model code followed by a version suffix, and 208
    // zero bytes as its data.
    sim.AddMtpMonitor(VORMATIK_MONITOR_VENDOR_ID, product, "SER42", model + "-2.1.0", 1,
                      std::vector<std::uint8_t>(208));

    vxtest::TestMainDialog dlg(1033);
    WatchDeviceMessages(dlg);
    ModalScript script([&](CDialog &d) {
        EXPECT_TRUE(vxtest::WaitFor([&] { return !deviceMessages.empty(); }));
        d.PostMessage(WM_CLOSE);
    });
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    // Exactly one arrival message and no removal.
    EXPECT_EQ(deviceMessages, std::vector<UINT>{kDeviceArrivedMessage});
    EXPECT_TRUE(found.bDeviceFound);
    EXPECT_EQ(foundType, DeviceType::Mtp);
}
