/*
 * Implements the fixture's helpers: making, creating and closing the dialog, putting a user into
 * its records store, and reading back the controls a test checks. CreateDialog also names `dlg`
 * the application's main window, and CloseDialog clears that pointer before the dialog is
 * destroyed, so `app` is not left pointing at a deleted window.
 */
#include "tests/support/main_dialog/MainDialogTest.h"

#include <algorithm>
#include <string>

#include "platform/sys/LocalTime.h"
#include "store/KvtDatabase.h"
#include "tests/support/gui/GuiTestHelpers.h"
#include "ui/UIStatic.h"

namespace vxtest
{
// `zone` is declared before `now`, so the time zone is already pinned when LocalNoon computes the
// starting clock.
MainDialogTest::MainDialogTest(const char *timeZone) : zone(timeZone), now(LocalNoon(2026, 12, 10)) {}

void MainDialogTest::TearDown()
{
    CloseDialog();
    hooks.Restore();
}

TestMainDialog &MainDialogTest::MakeDialog(LANGID language)
{
    // Closing first clears the main-window pointer and lets the earlier dialog's deferred work run
    // before a new dialog replaces it.
    if (dlg)
        CloseDialog();
    dlg = std::make_unique<TestMainDialog>(language);
    Prepare(*dlg);
    return *dlg;
}

bool MainDialogTest::CreateDialog(LANGID language)
{
    MakeDialog(language);
    const bool created = dlg->Create(CKVTDlg::kDialogTemplate, nullptr);
    // The main window is set whatever Create answered, so a test can still inspect a dialog whose
    // creation failed.
    app.m_pMainWnd = dlg.get();
    return created;
}

void MainDialogTest::CloseDialog()
{
    app.m_pMainWnd = nullptr;
    dlg.reset();
    ProcessEvents();
}

void MainDialogTest::LogInUser(const TestUser &user)
{
    const DateParts born = {1, 2, 1980};
    // Both AddUser and Login must answer 1; an ASSERT failure returns only from this helper, so
    // the calling test keeps running unless it checks for fatal failures.
    ASSERT_EQ(dlg->m_pDatabase->AddUser(user.id, user.password, user.firstName, user.lastName, 1, &born,
                                        user.age, 170, user.heightUnit, 60, user.weightUnit),
              1);
    ASSERT_EQ(dlg->m_pDatabase->Login(user.id, user.password), 1);
    const std::u16string id = user.id;
    // Zeroing first and copying at most size minus one characters keeps the buffer terminated;
    // with a 40-character buffer, a 50-character id keeps its first 39.
    dlg->m_szUserId.fill(0);
    std::copy_n(id.begin(), std::min(id.size(), dlg->m_szUserId.size() - 1), dlg->m_szUserId.begin());
}

std::int64_t MainDialogTest::LocalNoon(int year, int month, int day)
{
    std::int64_t t = 0;
    // A conversion failure is recorded as a test failure without stopping the test.
    EXPECT_TRUE(vxsys::LocalTimeFromFields({year, month, day, 12, 0, 0, 0}, &t));
    return t;
}
std::u16string MainDialogTest::Caption(UINT id) const
{
    auto *label = Item<UIStatic>(id);
    return label ? std::u16string(label->GetText()) : u"<none>";
}

bool MainDialogTest::Enabled(UINT id) const
{
    CWnd *item = dlg->GetDlgItem(static_cast<int>(id));
    return item && item->IsWindowEnabled();
}

CRect MainDialogTest::RectOf(UINT id) const
{
    CRect rect;
    CWnd *item = dlg->GetDlgItem(static_cast<int>(id));
    if (!item)
        return rect;
    item->GetWindowRect(&rect);
    // GetWindowRect gives screen coordinates; ScreenToClient turns them into the dialog's client
    // coordinates.
    dlg->ScreenToClient(&rect);
    return rect;
}
} // namespace vxtest
