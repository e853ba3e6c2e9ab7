/*
 * Tests the dialog's social-site steps: the probe of the application page, sharing to the web
 * application and the re-entry dialog that follows a refused log-in. Each test builds the main
 * dialog, runs it modally and, through a ModalScript callback, plays the scenario inside the
 * running dialog while the credential dialogs that come up are filled from a list of entries in
 * order. A fake XML-RPC service answers the log-in check and a loopback HTTP server stands for the
 * application page. Browser launches, no-internet prompts and posts, re-entries and the
 * device-arrival flag seen by each credential dialog are recorded in fixture fields and checked
 * after DoModal returns.
 */
#include "app/KVTDlg.h"

#include <gtest/gtest.h>

#include <QTest>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/sys/TextConvert.h"
#include "sharing/FacebookInfoDlg.h"
#include "sharing/WebService.h"
#include "store/KvtDatabase.h"
#include "tests/sharing/WebServiceTestSupport.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/gui/GuiTestHelpers.h"
#include "tests/support/main_dialog/MainDialogTest.h"
#include "ui/PromptDialogs.h"
#include "ui/UIStatic.h"

using vxtest::FakeXmlRpcService;
using vxtest::LoopbackHttpServer;

namespace
{
// "No internet connection was detected"
constexpr UINT kNoInternetText = 584;

using vxtest::ModalScript;
using vxtest::SleepRecorder;

// Clicks at (10, 10) inside the window's widget; the ASSERT fails the test but returns only from
// Click, so the caller carries on.
void Click(CWnd *wnd)
{
    ASSERT_TRUE(wnd && wnd->GetWidget());
    QTest::mouseClick(wnd->GetWidget(), Qt::LeftButton, {}, QPoint(10, 10));
}

// What the user does in each credential dialog that comes up.
struct Entry
{
    // With cont false the email and password are still typed in before Cancel is clicked.
    bool cont = true; // Continue, else Cancel
    const char16_t *email = u"ann@example.com";
    const char16_t *password = u"secret";
};

class SocialSiteTest : public vxtest::MainDialogTest
{
  protected:
    // Every test starts with the application page on the fixture's own loopback server, which
    // answers.
    SocialSiteTest() { PointAt(m_page.port()); }
    // Clears the service host so that loopback ports from this test do not reach later tests.
    ~SocialSiteTest() override { wstest::SetServiceHost(""); }

    // What the social-site steps call on their way out is recorded, for each new dialog afresh: the
    // browser only notes the address, and the no-internet message and the re-entry are counted.
    void Prepare(vxtest::TestMainDialog &dialog) override
    {
        opened.clear();
        noInternetShown = 0;
        noInternetPosted = 0;
        reentries = 0;
        ignoringDuringDialogs.clear();
        dialog.openUrlInBrowser = [this](const std::u16string &address) {
            opened.push_back(address);
            return 1;
        };
        // Counts each entry into the re-entry step and then runs the real step, so behaviour is
        // unchanged; a refused share that reaches re-entry shows up as reentries 1.
        dialog.StandIn(vxtest::TestMainDialog::Step::OpenWebAppPage, [this, &dialog] {
            ++reentries;
            dialog.RunReal(vxtest::TestMainDialog::Step::OpenWebAppPage);
        });
        // Counts the posts before the dialog handles them; noInternetShown counts only the prompts
        // that actually come up, so a test can tell a post from a shown prompt.
        dialog.beforeMessage = [this](UINT msg) {
            if (msg == WM_KVT_NO_INTERNET)
                ++noInternetPosted;
        };
    }

    // Logs a user in the way the log-in step leaves the dialog.
    void LogIn(const char16_t *user)
    {
        // Without a logged-in user, storing the credentials fails with "Error saving profile.", as
        // the "storing fails" case shows.
        LogInUser({user, u"pw", u"Ann", u"Lee", 30, 3, 5});
        dlg->m_bLoggedIn = TRUE;
    }
    // The page's status line, empty when there is none.
    std::u16string StatusLine()
    {
        // A missing item, or one that is not a UIStatic, gives null here and so an empty line.
        auto *line = dynamic_cast<UIStatic *>(dlg->GetDlgItem(CKVTDlg::kStatusLineId));
        return line ? std::u16string(line->GetText()) : std::u16string();
    }
    std::optional<std::pair<std::u16string, std::u16string>> Stored()
    {
        // The 260-character buffers are what the store fills; a false return means nothing is
        // stored and gives nullopt.
        char16_t email[260] = {}, password[260] = {};
        if (!dlg->m_pDatabase->GetFacebookInfo(email, 260, password, 260))
            return std::nullopt;
        return std::make_pair(std::u16string(email), std::u16string(password));
    }

    // The application page's host: the loopback server, or any other port.
    void PointAt(std::uint16_t appPort)
    {
        // The first host is the XML-RPC service, the second the application page that the probe
        // and the browser address use.
        wstest::SetServiceHost(m_service.Host(), "127.0.0.1:" + std::to_string(appPort));
    }

    // Runs the main dialog, logs a user in (unless told not to), runs the scenario inside it and
    // closes it again; the credential dialogs that come up are answered from entries in order.
    void Run(const std::function<void()> &scenario, std::vector<Entry> entries, bool logIn = true)
    {
        // Every run starts from a store of its own.
        const std::string home = vxtest::MakeTempDir("xdg");
        // A fresh XDG_DATA_HOME for the run gives the database an empty store, so nothing stored
        // by an earlier run can show up in Stored().
        vxtest::ScopedEnv dataHome("XDG_DATA_HOME", home.c_str());
        std::size_t next = 0;
        // Called for each modal dialog: message prompts are counted and closed with OK, any other
        // dialog besides the main one is a credential dialog, and the main dialog itself runs the
        // scenario.
        ModalScript script([&](CDialog &d) {
            if (auto *prompt = dynamic_cast<CMessageDlg *>(&d))
            {
                noInternetShown += prompt->m_nMessageId == kNoInternetText;
                d.EndDialog(IDOK);
                return;
            }
            if (&d != dlg.get())
            {
                ignoringDuringDialogs.push_back(dlg->m_bIgnoreDeviceArrival);
                // The re-entry dialog is a CFacebookInfoErrorDlg and counts as kind 2; any other
                // credential dialog counts as 1.
                kinds.push_back(dynamic_cast<CFacebookInfoErrorDlg *>(&d) ? 2 : 1);
                // More dialogs than entries fails here; the ASSERT ends only this callback.
                ASSERT_LT(next, entries.size()) << "an unexpected credential dialog";
                const Entry entry = entries[next++];
                d.GetDlgItem(CFacebookInfoDlg::kEmailEdit)->SetWindowText(entry.email);
                d.GetDlgItem(CFacebookInfoDlg::kPasswordEdit)->SetWindowText(entry.password);
                Click(d.GetDlgItem(entry.cont ? CFacebookInfoDlg::kContinueButton
                                              : CFacebookInfoDlg::kCancelButton));
                // A dialog that stays open (a refusal, a store that failed) is left with Cancel.
                if (d.IsWindowVisible())
                {
                    stayedOpen = true;
                    Click(d.GetDlgItem(CFacebookInfoDlg::kCancelButton));
                }
                return;
            }
            // Device checks started with the dialog must finish first, or they would change the
            // arrival flag while the scenario runs.
            EXPECT_TRUE(vxtest::WaitFor([&] { return dlg->PendingDeviceChecks() == 0; }));
            if (logIn)
                LogIn(u"ann");
            scenario();
            // Posted messages, such as the no-internet post, are handled before WM_CLOSE ends
            // DoModal.
            vxtest::ProcessEvents();
            d.PostMessage(WM_CLOSE);
        });
        dlg->DoModal();
        // Fewer dialogs than entries fails here.
        EXPECT_EQ(next, entries.size()) << "credential dialogs that never came";
    }

    int CheckCalls() const
    {
        int n = 0;
        // Counts how often the fixture's service received the log-in check.
        for (const auto &method : m_service.Methods())
            n += method == "CheckFacebookLogin";
        return n;
    }

    std::u16string PageUrl() const { return vxsys::Utf8ToUtf16(WebAppPageUrl()); }

    vxtest::NoProxyEnvironment m_noProxy;
    vxtest::FakeXmlRpcService m_service;
    // The page answers 404, yet the probe counts any answer as reachable; 64 connections leave
    // room for repeated probes within one test.
    LoopbackHttpServer m_page{[] {
        LoopbackHttpServer::Options options;
        options.mode = LoopbackHttpServer::Mode::HtmlPage;
        options.statusLine = "HTTP/1.0 404 Not Found";
        options.maxConnections = 64;
        return options;
    }()};
    std::vector<int> kinds; // 1 the first dialog, 2 the re-entry dialog, in the order they came
    bool stayedOpen = false;
    // What the dialog recorded (see Prepare).
    std::vector<std::u16string> opened;
    // The no-internet message prompts that came up.
    int noInternetShown = 0;
    int noInternetPosted = 0;
    int reentries = 0;
    // The arrival flag as each credential dialog saw it.
    std::vector<BOOL> ignoringDuringDialogs;
};
} // namespace

TEST_F(SocialSiteTest, ProbeOfTheApplicationPage)
{
    // A port that refuses connections stands for an application page that is down.
    vxtest::RefusingPort closed;
    struct Case
    {
        const char *name;
        bool pageUp;
        int pauseMs;
        int tries;
        int result;
        std::vector<DWORD> sleeps;
        std::size_t requests;
    };
    // Example: "a closed port, three tries" sleeps 250 ms before each of three failed tries and
    // returns 0 with no request; a single try with a negative pause sleeps 0, while two tries with
    // a negative pause, or zero or negative tries, return 0 before any probe or sleep.
    const Case cases[] = {
        {"an error page answers", true, 0, 1, 1, {}, 1},
        {"a page up with a negative pause", true, -5, 1, 1, {}, 1},
        {"a closed port, one try", false, 0, 1, 0, {0}, 0},
        {"a closed port, three tries", false, 250, 3, 0, {250, 250, 250}, 0},
        {"a closed port, one try with a negative pause", false, -5, 1, 0, {0}, 0},
        {"two tries with a negative pause", true, -1, 2, 0, {}, 0},
        {"zero tries", true, 0, 0, 0, {}, 0},
        {"negative tries", true, 0, -3, 0, {}, 0},
    };
    MakeDialog();
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.name);
        LoopbackHttpServer::Options options;
        options.mode = LoopbackHttpServer::Mode::HtmlPage;
        options.statusLine = "HTTP/1.0 404 Not Found";
        // A server per case keeps the request count to that case's probes.
        LoopbackHttpServer page(options);
        PointAt(c.pageUp ? page.port() : closed.port());
        SleepRecorder sleeps;
        EXPECT_EQ(dlg->IsInternetReachable(c.pauseMs, c.tries), c.result);
        EXPECT_EQ(sleeps.sleeps, c.sleeps);
        const auto requests = page.requests();
        ASSERT_EQ(requests.size(), c.requests);
        for (const auto &request : requests)
        {
            // Each probe is a plain GET with its own User-Agent, whatever the pause or try count.
            EXPECT_EQ(request.requestLine, "GET /vormatik HTTP/1.1");
            EXPECT_EQ(request.header("User-Agent"), "Vormatik");
        }
    }
}

TEST_F(SocialSiteTest, ShareToWebAppPaths)
{
    vxtest::RefusingPort closed;
    struct Case
    {
        const char *name;
        bool pageUp;
        std::optional<FakeXmlRpcService::Answer> answer;
        bool loggedIn;
        std::vector<Entry> entries;
        std::vector<int> kinds;
        int checks;
        bool stored;
        bool browser;
        int noInternet;
        const char16_t *status;
    };
    const Entry cancel{false};
    const Entry next;
    // Example: "a negative answer" makes one log-in check, stores nothing, opens no browser and
    // shows the no-internet prompt once; an answer of 0 is a refusal and brings up the re-entry
    // dialog as kind 2.
    const Case cases[] = {
        {"cancelled", true, FakeXmlRpcService::Int(2), true, {cancel}, {1}, 0, false, false, 0, u""},
        {"unreachable", false, FakeXmlRpcService::Int(2), true, {next}, {1}, 0, false, false, 1, u""},
        {"accepted with 2", true, FakeXmlRpcService::Int(2), true, {next}, {1}, 1, true, true, 0, u""},
        {"accepted with 1", true, FakeXmlRpcService::Int(1), true, {next}, {1}, 1, true, true, 0, u""},
        {"a negative answer", true, FakeXmlRpcService::Int(-1), true, {next}, {1}, 1, false, false, 1, u""},
        {"a fault", true, FakeXmlRpcService::Fault(), true, {next}, {1}, 1, false, false, 1, u""},
        {"no service at all", true, std::nullopt, true, {next}, {1}, 1, false, false, 1, u""},
        {"storing fails",
         true,
         FakeXmlRpcService::Int(2),
         false,
         {next},
         {1},
         1,
         false,
         false,
         0,
         u"Error saving profile."},
        {"the store refuses a lone surrogate",
         true,
         FakeXmlRpcService::Int(2),
         true,
         {Entry{true, u"ann\xD800@example.com", u"secret"}},
         {1},
         1,
         false,
         false,
         0,
         u"Error saving profile."},
        {"refused, re-entry cancelled",
         true,
         FakeXmlRpcService::Int(0),
         true,
         {next, cancel},
         {1, 2},
         1,
         false,
         false,
         0,
         u""},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.name);
        vxtest::FakeXmlRpcService service;
        if (c.answer)
            service.Script("CheckFacebookLogin", {*c.answer});
        // Without a scripted answer the service host points at the closed port, so the log-in
        // check cannot be made at all.
        wstest::SetServiceHost(c.answer ? service.Host() : "127.0.0.1:" + std::to_string(closed.port()),
                               "127.0.0.1:" + std::to_string(c.pageUp ? m_page.port() : closed.port()));
        kinds.clear();
        MakeDialog();
        std::optional<std::pair<std::u16string, std::u16string>> stored;
        // The -1 starting value shows whether the scenario ran at all.
        BOOL after = -1;
        std::u16string status;
        Run(
            [&] {
                dlg->m_bIgnoreDeviceArrival = FALSE;
                dlg->ShareToWebApp();
                after = dlg->m_bIgnoreDeviceArrival;
                status = StatusLine();
                if (c.loggedIn)
                    stored = Stored();
            },
            c.entries, c.loggedIn);
        EXPECT_EQ(kinds, c.kinds);
        // The flag the scenario set to FALSE is back to FALSE after the step, whatever the path.
        EXPECT_EQ(after, FALSE);
        EXPECT_EQ(ignoringDuringDialogs, std::vector<BOOL>(c.kinds.size(), TRUE));
        int checks = 0;
        for (const auto &method : service.Methods())
            checks += method == "CheckFacebookLogin";
        // With no scripted answer the check went to the closed port, so this case's service saw no
        // call.
        EXPECT_EQ(checks, c.answer ? c.checks : 0);
        EXPECT_EQ(stored.has_value(), c.stored);
        if (c.stored)
        {
            EXPECT_EQ(*stored, std::make_pair(std::u16string(u"ann@example.com"), std::u16string(u"secret")));
            EXPECT_EQ(std::u16string(dlg->m_szWebUser.data()), u"ann@example.com");
            EXPECT_EQ(std::u16string(dlg->m_szWebPassword.data()), u"secret");
        }
        else
        {
            // Without a stored log-in the dialog's web user stays empty.
            EXPECT_EQ(dlg->m_szWebUser[0], 0);
        }
        EXPECT_EQ(opened, c.browser ? std::vector<std::u16string>{PageUrl()} : std::vector<std::u16string>{});
        EXPECT_EQ(noInternetShown, c.noInternet);
        EXPECT_EQ(status, c.status);
        EXPECT_EQ(reentries, c.kinds.size() == 2 ? 1 : 0);
        // Every path ends with the wait cursor taken down fully.
        EXPECT_EQ(vxwin::WaitCursorDepth(), 0);
    }
}

// The same answer of 1 is accepted by the share step and stored, but the re-entry dialog refuses
// it: the dialog stays open, nothing is stored and no page opens.
TEST_F(SocialSiteTest, AnAnswerOfOneIsStoredBySharingAndRefusedByTheReentryDialog)
{
    m_service.Script("CheckFacebookLogin", {FakeXmlRpcService::Int(1)});
    MakeDialog();
    Run([&] { dlg->ShareToWebApp(); }, {Entry{}});
    EXPECT_EQ(opened.size(), 1u);
    EXPECT_FALSE(stayedOpen);

    // A second dialog for the re-entry half, with the flag cleared from the first run.
    stayedOpen = false;
    MakeDialog();
    std::optional<std::pair<std::u16string, std::u16string>> stored;
    Run(
        [&] {
            dlg->OpenWebAppPage();
            stored = Stored();
        },
        {Entry{}});
    EXPECT_TRUE(stayedOpen);
    EXPECT_FALSE(stored.has_value());
    EXPECT_TRUE(opened.empty());
}

TEST_F(SocialSiteTest, ReentryAfterARefusalStoresAndOpensThePage)
{
    m_service.Script("CheckFacebookLogin", {FakeXmlRpcService::Int(0), FakeXmlRpcService::Int(2)});
    MakeDialog();
    std::optional<std::pair<std::u16string, std::u16string>> stored;
    Run(
        [&] {
            dlg->m_bIgnoreDeviceArrival = TRUE;
            dlg->ShareToWebApp();
            EXPECT_EQ(dlg->m_bIgnoreDeviceArrival, TRUE);
            stored = Stored();
        },
        {Entry{true, u"ann@example.com", u"wrong"}, Entry{true, u"o'neil\"@example.com", u"it's"}});
    EXPECT_EQ(kinds, (std::vector<int>{1, 2}));
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(*stored, std::make_pair(std::u16string(u"o'neil\"@example.com"), std::u16string(u"it's")));
    EXPECT_EQ(opened, std::vector<std::u16string>{PageUrl()});
    EXPECT_EQ(CheckCalls(), 2);
}

TEST_F(SocialSiteTest, ReentryWithoutInternetPostsTheMessageAndClosesTheDialog)
{
    vxtest::RefusingPort closed;
    // The page cannot be reached, so the re-entry step fails its probe before any log-in check.
    PointAt(closed.port());
    m_service.Script("CheckFacebookLogin", {FakeXmlRpcService::Int(2)});
    MakeDialog();
    Run([&] { dlg->OpenWebAppPage(); }, {Entry{}});
    EXPECT_FALSE(stayedOpen);
    EXPECT_EQ(noInternetPosted, 1);
    EXPECT_EQ(noInternetShown, 1);
    EXPECT_TRUE(opened.empty());
    EXPECT_EQ(CheckCalls(), 0);
}

TEST_F(SocialSiteTest, ReentryWhoseStoreFailsShowsItInTheDialogAndStaysOpen)
{
    m_service.Script("CheckFacebookLogin", {FakeXmlRpcService::Int(2)});
    MakeDialog();
    std::u16string message;
    bool open = false;
    ModalScript script([&](CDialog &d) {
        if (&d == dlg.get())
        {
            EXPECT_TRUE(vxtest::WaitFor([&] { return dlg->PendingDeviceChecks() == 0; }));
            // Nobody logged in: nothing can be stored.
            dlg->OpenWebAppPage();
            d.PostMessage(WM_CLOSE);
            return;
        }
        // A dialog other than the re-entry dialog would make this cast throw and fail the test.
        auto &reentry = dynamic_cast<CFacebookInfoErrorDlg &>(d);
        reentry.GetEmailEdit()->SetWindowText(u"ann@example.com");
        reentry.GetPasswordEdit()->SetWindowText(u"secret");
        Click(reentry.GetContinueButton());
        open = d.IsWindowVisible();
        message = reentry.GetMessageLabel()->GetText();
        Click(reentry.GetCancelButton());
    });
    dlg->DoModal();
    EXPECT_TRUE(open);
    // The re-entry dialog shows the error in its own label, without the period of the status line.
    EXPECT_EQ(message, u"Error saving profile");
    EXPECT_TRUE(opened.empty());
}

TEST_F(SocialSiteTest, DeviceArrivalsAreIgnoredWhileADialogRunsAndTheFlagComesBack)
{
    // Both starting values of the flag are checked, so a step that only ever restores FALSE or
    // TRUE would fail.
    for (BOOL before : {FALSE, TRUE})
    {
        MakeDialog();
        BOOL afterShare = -1, afterReentry = -1;
        Run(
            [&] {
                dlg->m_bIgnoreDeviceArrival = before;
                dlg->ShareToWebApp();
                afterShare = dlg->m_bIgnoreDeviceArrival;
                dlg->OpenWebAppPage();
                afterReentry = dlg->m_bIgnoreDeviceArrival;
            },
            {Entry{false}, Entry{false}});
        EXPECT_EQ(ignoringDuringDialogs, (std::vector<BOOL>{TRUE, TRUE}));
        EXPECT_EQ(afterShare, before);
        EXPECT_EQ(afterReentry, before);
        // Nothing else ran: no probe reached the page, nothing went to the service.
        EXPECT_EQ(CheckCalls(), 0);
    }
    // Across both runs no probe reached the application page.
    EXPECT_TRUE(m_page.requests().empty());
}
