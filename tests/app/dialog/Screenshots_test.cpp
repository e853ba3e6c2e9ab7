/*
 * Renders the home and My Runs pages for a seeded user at a fixed local time and grabs each from
 * the offscreen window as an image. The test checks the image sizes, the current view and the
 * title in the runs page's detail panel. When VORMATIK_SCREENSHOT_DIR is set, both images are also
 * saved there as PNG files.
 */
#include "app/KVTDlg.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <cstdlib>
#include <string>

#include "platform/sys/LocalTime.h"
#include "store/KvtDatabase.h"
#include "tests/support/gui/GuiTestHelpers.h"
#include "tests/support/main_dialog/MainDialogTest.h"
#include "tests/support/main_dialog/SampleRun.h"
#include "ui/UIStatic.h"

namespace
{
using vxtest::MakeRun;

class Screenshots : public vxtest::MainDialogTest
{
  protected:
    Screenshots() : MainDialogTest("Europe/Berlin") {}
};

// The home and My Runs pages of a user with a month of runs and a distance goal, grabbed from the
// offscreen window. With VORMATIK_SCREENSHOT_DIR set they are written there (scripts/screenshots
// does that for docs/).
TEST_F(Screenshots, HomeAndMyRunsOfAUserWithRuns)
{
    // A fixed now keeps the drawn dates the same on every run; the goal month below contains it.
    ASSERT_TRUE(vxsys::LocalTimeFromFields({2026, 12, 10, 18, 0, 0, 0}, &now));
    {
        ASSERT_TRUE(CreateDialog(1033));
        KvtDatabase &db = *dlg->m_pDatabase;
        const DateParts dob = {14, 5, 1988};
        ASSERT_EQ(db.AddUser(u"ann", u"pw", u"Ann", u"Lee", 1, &dob, 38, 168, 3, 61, 5), 1);
        ASSERT_EQ(db.Login(u"ann", u"pw"), 1);
        // Odd days 11 to 29 of month 11 give ten runs whose distance grows by 250 a day, from 5750
        // on day 11 to 10250 on day 29.
        for (uint32_t day = 11; day <= 30; day += 2)
        {
            const RunRecord run = MakeRun(static_cast<int>(day), 11, 3000u + 250u * day, 1500u + 40u * day);
            ASSERT_EQ(db.AddRun(&run), 1);
        }
        for (uint32_t day = 1; day <= 10; ++day)
        {
            const RunRecord run = MakeRun(static_cast<int>(day), 12, 4000u + 300u * day, 1800u + 60u * day);
            // Days divisible by three are skipped, so days 3, 6 and 9 have no run and seven of the
            // ten days do.
            if (day % 3 != 0)
            {
                ASSERT_EQ(db.AddRun(&run), 1);
            }
        }
        ASSERT_EQ(db.Commit(), 1);
        const DateParts start = {1, 12, 2026}, end = {1, 1, 2027};
        // A goal of 100000 over the month containing now, so the home page shows progress against
        // that month's runs.
        ASSERT_EQ(db.AddDistanceGoal(100000, 1, &start, &end), 1);
        const std::u16string id = u"ann", first = u"Ann", name = u"Ann Lee";
        // The ID and name buffers are filled as a login would fill them, since the pages read
        // them.
        std::copy(id.begin(), id.end(), dlg->m_szUserId.begin());
        std::copy(first.begin(), first.end(), dlg->m_szFirstName.begin());
        std::copy(name.begin(), name.end(), dlg->m_szDisplayName.begin());
        dlg->m_bMetric = TRUE;
        dlg->m_bLoggedIn = TRUE;
        // Shown so the grabs capture a laid-out window; events are processed after each page
        // switch for the same reason.
        dlg->ShowWindow(SW_SHOW);

        const char *folder = std::getenv("VORMATIK_SCREENSHOT_DIR");
        dlg->ShowHomeView();
        vxtest::ProcessEvents();
        const QImage home = vxtest::GrabWidget(dlg->GetWidget());
        dlg->ShowRunsView();
        vxtest::ProcessEvents();
        const QImage runs = vxtest::GrabWidget(dlg->GetWidget());

        // Both grabs must be the full 720 by 520 window and must differ, so each caught its own
        // page.
        ASSERT_EQ(home.size(), QSize(720, 520));
        ASSERT_EQ(runs.size(), QSize(720, 520));
        EXPECT_EQ(dlg->m_nCurrentView, KvtView::Runs);
        // The detail panel of today beside the graph.
        auto *panel = dynamic_cast<UIStatic *>(dlg->GetDlgItem(1068));
        // The title is looked up inside the panel; if the panel is missing, title stays null and
        // the assert below fails.
        auto *title = panel ? dynamic_cast<UIStatic *>(panel->GetDlgItem(1069)) : nullptr;
        ASSERT_NE(title, nullptr);
        EXPECT_FALSE(std::u16string(title->GetText()).empty());
        EXPECT_NE(home, runs);
        if (folder)
        {
            EXPECT_TRUE(home.save(QString::fromLocal8Bit(folder) + "/home-en.png", "PNG"));
            EXPECT_TRUE(runs.save(QString::fromLocal8Bit(folder) + "/runs-en.png", "PNG"));
        }
        // The dialog is closed inside the block, before the fixture ends.
        CloseDialog();
    }
}
} // namespace
