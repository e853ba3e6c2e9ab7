#pragma once
// The fixture of the tests that drive the main dialog: a private data and runtime folder, the time
// zone pinned, a fixed clock, the fake Ulvex library, the application object, guards that put
// back every process-wide hook the test sets, and the dialog itself (`dlg`, a TestMainDialog).

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

#include "platform/win/App.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/fake_ulvex/FakeUlvexLibrary.h"
#include "tests/support/main_dialog/ProcessHooks.h"
#include "tests/support/main_dialog/TestMainDialog.h"

namespace vxtest
{
// A person of the records store; what the tests do not care about has the usual values.
struct TestUser
{
    const char16_t *id = u"ann";
    const char16_t *password = u"pw";
    const char16_t *firstName = u"";
    const char16_t *lastName = u"";
    std::uint8_t age = 40;
    std::uint8_t heightUnit = 0;
    std::uint8_t weightUnit = 0;
};

class MainDialogTest : public ::testing::Test
{
  protected:
    // The clock stands at noon of 10 December 2026 in `timeZone` until the test moves `now`.
    explicit MainDialogTest(const char *timeZone = "UTC");
    // Closes the dialog while the test's hooks still answer its prompts, then puts the hooks back.
    void TearDown() override;

    // Makes `dlg` in `language` (in place of an earlier one) and lets Prepare set it up; its window
    // is not made yet (DoModal makes it).
    TestMainDialog &MakeDialog(LANGID language = 1033);
    // MakeDialog, then creates the window as the application's main window; what the creation answered.
    bool CreateDialog(LANGID language = 1033);
    // What stands in for the dialog's steps in a suite: runs on each new dialog before it is created.
    virtual void Prepare(TestMainDialog &) {}
    // Ends `dlg` and lets its deferred work run.
    void CloseDialog();

    // Stores the user in the dialog's records store, logs it in there and names it in the dialog.
    void LogInUser(const TestUser &user);

    // Noon of a day in the pinned time zone.
    static std::int64_t LocalNoon(int year, int month, int day);

    // The dialog's control `id` as a T; null when there is none or it is another kind.
    template <class T> T *Item(UINT id) const
    {
        return dynamic_cast<T *>(dlg->GetDlgItem(static_cast<int>(id)));
    }
    bool Has(UINT id) const { return dlg->GetDlgItem(static_cast<int>(id)) != nullptr; }
    // The label's text; "<none>" when there is no label `id`.
    std::u16string Caption(UINT id) const;
    // Whether control `id` is there and enabled.
    bool Enabled(UINT id) const;
    // Where control `id` stands in the dialog's client area; empty when there is none.
    CRect RectOf(UINT id) const;

    ScopedTimeZone zone;
    std::string dataHome = MakeTempDir("xdg");
    ScopedEnv dataEnv{"XDG_DATA_HOME", dataHome.c_str()};
    std::string runtime = MakeTempDir("run");
    ScopedEnv runtimeEnv{"XDG_RUNTIME_DIR", runtime.c_str()};
    std::int64_t now = 0;
    ScopedClock clock{&now};
    ScopedProcessHooks hooks;
    FakeUlvexLibrary fake;
    CWinApp app;
    std::unique_ptr<TestMainDialog> dlg;
};
} // namespace vxtest
