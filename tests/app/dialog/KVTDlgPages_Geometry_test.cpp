// The main dialog's size against its pages: the window is as tall as its tallest page (the
// navigation bar along its bottom edge), and every control of every page lies inside it, in each
// of the four languages.

#include "app/KVTDlg.h"

#include <gtest/gtest.h>

#include <QWidget>
#include <functional>
#include <string>
#include <vector>

#include "platform/sys/LocalTime.h"
#include "store/KvtDatabase.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/gui/GuiTestHelpers.h"
#include "tests/support/main_dialog/MainDialogTest.h"
#include "tests/support/main_dialog/SampleRun.h"
#include "ui/ConnectStatusChangeDlg.h"

namespace
{
// The client area is 720 by 520. The bar's buttons end at y 499, leaving the 21 pixels the test
// below accounts for.
constexpr int kDialogWidth = 720;
constexpr int kDialogHeight = 520;
constexpr int kNavigationBarBottom = 499;

using vxtest::MakeRun;

// The dialog is built afresh for each language with a populated user, so pages that need data show
// their full controls.
class PageGeometry : public vxtest::MainDialogTest
{
  protected:
    void SetUp() override
    {
        // A fixed clock at 18:00 on 10 December 2026 keeps the December runs and the December goal
        // current whatever the real date.
        ASSERT_TRUE(vxsys::LocalTimeFromFields({2026, 12, 10, 18, 0, 0, 0}, &now));
        // Whatever prompt a page opens is closed at once: only the pages are measured here.
        vxwin::SetModalHook([](CDialog &d) { d.EndDialog(IDCANCEL); });
    }

    // `dlg`: a logged-in user with ten days of runs and a distance goal, in a data folder of its own.
    void Make(LANGID language)
    {
        // Any previous dialog is closed before one is created for the next language.
        CloseDialog();
        const std::string folder = vxtest::MakeTempDir("xdg");
        // Ending the previous scope before making the new one means the two never overlap.
        languageDataEnv.reset();
        languageDataEnv = std::make_unique<vxtest::ScopedEnv>("XDG_DATA_HOME", folder.c_str());
        EXPECT_TRUE(CreateDialog(language));
        KvtDatabase &db = *dlg->m_pDatabase;
        const DateParts dob = {14, 5, 1988};
        EXPECT_EQ(db.AddUser(u"ann", u"pw", u"Ann", u"Lee", 1, &dob, 38, 168, 3, 61, 5), 1);
        EXPECT_EQ(db.Login(u"ann", u"pw"), 1);
        for (uint32_t day = 1; day <= 10; ++day)
        {
            // Runs fall on days 1 to 10 of month 12, and both amounts grow with the day: day 1
            // gives 4300 and 1860, day 10 gives 7000 and 2400.
            const RunRecord run = MakeRun(static_cast<int>(day), 12, 4000u + 300u * day, 1800u + 60u * day);
            EXPECT_EQ(db.AddRun(&run), 1);
        }
        EXPECT_EQ(db.Commit(), 1);
        const DateParts start = {1, 12, 2026}, end = {1, 1, 2027};
        // The goal spans 1 December 2026 to 1 January 2027, which contains the fixed clock.
        EXPECT_EQ(db.AddDistanceGoal(100000, 1, &start, &end), 1);
        const std::u16string id = u"ann", first = u"Ann", name = u"Ann Lee";
        // The identity is copied straight into the dialog's arrays, so pages show this user
        // without going through the login page.
        std::copy(id.begin(), id.end(), dlg->m_szUserId.begin());
        std::copy(first.begin(), first.end(), dlg->m_szFirstName.begin());
        std::copy(name.begin(), name.end(), dlg->m_szDisplayName.begin());
        // These flags make the pages act as for a logged-in user with a monitor whose records were
        // imported.
        dlg->m_bMetric = TRUE;
        dlg->m_bLoggedIn = TRUE;
        dlg->m_bDeviceFound = TRUE;
        dlg->m_bImported = TRUE;
        dlg->m_nDeviceTableFlag = 1;
        dlg->ShowWindow(SW_SHOW);
    }

    std::unique_ptr<vxtest::ScopedEnv> languageDataEnv;
};

// Every window a page shows, in the dialog's client coordinates, with a name to report it by.
struct Placed
{
    std::string name;
    QRect rect;
};

// Positions are relative to the dialog's top-left. Each name is the Qt class plus the control id,
// with 0 for a widget that has no CWnd.
std::vector<Placed> ShownWindows(CWnd &dlg)
{
    std::vector<Placed> shown;
    QWidget *top = dlg.GetWidget();
    for (QWidget *w : top->findChildren<QWidget *>())
    {
        // isVisibleTo skips widgets that are hidden themselves or under a hidden parent, whether
        // or not the dialog itself is on screen.
        if (!w->isVisibleTo(top))
            continue;
        const QPoint origin = w->mapTo(top, QPoint(0, 0));
        const CWnd *wnd = vxwin::WndFromWidget(w);
        const int id = wnd ? wnd->GetDlgCtrlID() : 0;
        shown.push_back(
            {std::string(w->metaObject()->className()) + " " + std::to_string(id), QRect(origin, w->size())});
    }
    return shown;
}
} // namespace

TEST_F(PageGeometry, TheMainDialogIsAsTallAsItsPagesWithTheBarAlongItsBottomEdge)
{
    Make(1033);
    CRect window;
    dlg->GetWindowRect(&window);
    EXPECT_EQ(window.Width(), kDialogWidth);
    EXPECT_EQ(window.Height(), kDialogHeight);
    dlg->ShowHomeView();
    vxtest::ProcessEvents();
    // The bar's buttons end 21 pixels above the window's bottom edge: the panel's rounded corners
    // and its frame take that, nothing else.
    CRect bar;
    // 1032 is one of the bar's buttons; its rect is turned into client coordinates to compare with
    // the bar bottom.
    ASSERT_NE(dlg->GetDlgItem(1032), nullptr);
    dlg->GetDlgItem(1032)->GetWindowRect(&bar);
    dlg->ScreenToClient(&bar);
    EXPECT_EQ(bar.bottom, kNavigationBarBottom);
    // 520 − 499 = 21, within the 24-pixel allowance for the panel's corners and frame.
    EXPECT_LE(kDialogHeight - bar.bottom, 24);
    app.m_pMainWnd = nullptr;
}

TEST_F(PageGeometry, EveryPageLiesInsideTheDialogInEveryLanguage)
{
    const std::vector<std::pair<const char *, std::function<void(vxtest::TestMainDialog &)>>> pages = {
        {"login", [](vxtest::TestMainDialog &d) { d.ShowLoginView(); }},
        {"login error", [](vxtest::TestMainDialog &d) { d.ShowLoginErrorView(); }},
        {"relogin", [](vxtest::TestMainDialog &d) { d.ShowReloginView(); }},
        {"new account", [](vxtest::TestMainDialog &d) { d.ShowNewAccountView(); }},
        {"home", [](vxtest::TestMainDialog &d) { d.ShowHomeView(); }},
        {"my runs", [](vxtest::TestMainDialog &d) { d.ShowRunsView(); }},
        {"my goal", [](vxtest::TestMainDialog &d) { d.ShowGoalView(); }},
        {"my profile", [](vxtest::TestMainDialog &d) { d.ShowProfileView(); }},
        {"my support", [](vxtest::TestMainDialog &d) { d.ShowSupportView(); }},
        {"remove account", [](vxtest::TestMainDialog &d) { d.ShowRemoveAccountView(); }},
        {"account deleted", [](vxtest::TestMainDialog &d) { d.ShowAccountDeletedView(); }},
        {"device setting", [](vxtest::TestMainDialog &d) { d.ShowDeviceSettingView(); }},
        {"log-out confirmation", [](vxtest::TestMainDialog &d) { d.ShowLogOutConfirmView(); }},
        {"log-out error", [](vxtest::TestMainDialog &d) { d.ShowLogOutErrorView(); }},
        {"retrieve error", [](vxtest::TestMainDialog &d) { d.ShowRetrieveErrorView(); }},
        {"upload disconnected", [](vxtest::TestMainDialog &d) { d.ShowUploadDisconnectedView(); }},
        {"save error", [](vxtest::TestMainDialog &d) { d.ShowSaveErrorView(); }},
        {"abnormal data", [](vxtest::TestMainDialog &d) { d.ShowAbnormalDataView(); }},
        {"erase warning", [](vxtest::TestMainDialog &d) { d.ShowEraseWarningView(); }},
        {"upload prompt", [](vxtest::TestMainDialog &d) { d.ShowUploadPromptView(); }},
        {"device mismatch", [](vxtest::TestMainDialog &d) { d.ShowDeviceMismatchView(); }},
        {"share confirmation",
         [](vxtest::TestMainDialog &d) {
             // Opened the way the runs page reaches it: runs shown, picture rendered, then the
             // confirmation.
             d.ShowRunsView();
             d.RenderSharePicture(FALSE);
             d.ShowShareConfirmView();
         }},
    };
    // Each of the four language ids gets its own dialog and data folder through Make.
    for (LANGID language : {1033, 1031, 2052, 1028})
    {
        Make(language);
        const QRect inside(0, 0, kDialogWidth, kDialogHeight);
        for (const auto &[name, build] : pages)
        {
            // Pages are built in turn on one dialog, so controls a page leaves visible would be
            // measured with the next page.
            build(*dlg);
            vxtest::ProcessEvents();
            int count = 0;
            for (const Placed &p : ShownWindows(*dlg))
            {
                ++count;
                EXPECT_TRUE(inside.contains(p.rect))
                    << name << " in " << language << ": " << p.name << " at " << p.rect.x() << ","
                    << p.rect.y() << " " << p.rect.width() << "x" << p.rect.height();
            }
            // At least two windows are required, so a page that fails to build cannot pass the
            // containment check by showing nothing.
            EXPECT_GT(count, 1) << name << " in " << language;
        }
        app.m_pMainWnd = nullptr;
    }
}

// The connect-status prompt shares the main dialog's picture: its size, and its controls inside.
TEST_F(PageGeometry, TheConnectStatusPromptHoldsItsControls)
{
    CConnectStatusChangeDlg prompt(nullptr);
    prompt.m_nConnected = 1;
    prompt.m_nDisplayTime = 60000;
    bool measured = false;
    // The hook runs inside DoModal with the prompt built. It measures there, then ends the dialog
    // with IDCANCEL, which DoModal returns.
    vxwin::SetModalHook([&](CDialog &d) {
        measured = true;
        CRect window;
        d.GetWindowRect(&window);
        EXPECT_EQ(window.Width(), kDialogWidth);
        EXPECT_EQ(window.Height(), kDialogHeight);
        for (const Placed &p : ShownWindows(d))
            EXPECT_TRUE(QRect(0, 0, kDialogWidth, kDialogHeight).contains(p.rect)) << p.name;
        d.EndDialog(IDCANCEL);
    });
    EXPECT_EQ(prompt.DoModal(), IDCANCEL);
    // This proves the hook ran; without it the checks inside could be skipped unnoticed.
    EXPECT_TRUE(measured);
}
