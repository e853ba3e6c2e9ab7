/*
 * Derives the main dialog so that a test can replace or watch its steps. Each overridden view,
 * prompt and handler calls Run with its Step. Run looks the step up in m_standIns, which Record
 * and StandIn fill, and then logs a name in `calls`, runs a test body, runs the real step through
 * RunReal, or does nothing. The other overrides call the test's std::function when it is set and
 * fall back to CKVTDlg otherwise. A few also collect their arguments (`bars`, `renders`) or count
 * Qt show events for later checks.
 */
#include "tests/support/main_dialog/TestMainDialog.h"

#include <QEvent>
#include <QWidget>
#include <utility>

#include "app/ModuleVersion.h"
#include "tests/support/fake_ulvex/FakeUlvexLibrary.h"

namespace vxtest
{
// Starting libraryPath at the fake library's path makes CreateDeviceWrapper load the fake unless a
// test empties it.
TestMainDialog::TestMainDialog(LANGID language) : CKVTDlg(language), libraryPath(FakeUlvexPath()) {}

// Record logs the name and still runs the real step. Any later Record or StandIn for the same step
// overwrites this entry, because operator[] replaces it.
void TestMainDialog::Record(Step step, std::string name)
{
    m_standIns[step] = StandInStep{std::move(name), true, {}};
}

// With a name only, the step is logged in `calls` but the real step does not run.
void TestMainDialog::StandIn(Step step, std::string name)
{
    m_standIns[step] = StandInStep{std::move(name), false, {}};
}

// With a body and no name, nothing goes into `calls`; the body runs in place of the real step.
void TestMainDialog::StandIn(Step step, std::function<void()> body)
{
    m_standIns[step] = StandInStep{{}, false, std::move(body)};
}

void TestMainDialog::Run(Step step)
{
    const auto found = m_standIns.find(step);
    if (found == m_standIns.end())
    {
        RunReal(step);
        return;
    }
    // A copy: the body may replace what stands in for its own step.
    const StandInStep standIn = found->second;
    // The name is logged first, then the body runs if there is one, otherwise the real step when
    // runReal is set. For example, Record(Step::OnClose, "close") logs "close" and then calls
    // CKVTDlg::OnClose.
    if (!standIn.name.empty())
        calls.push_back(standIn.name);
    if (standIn.body)
        standIn.body();
    else if (standIn.runReal)
        RunReal(step);
}

void TestMainDialog::RunReal(Step step)
{
    // Qualified base calls are not virtual, so they skip the overrides below; an unqualified call
    // would come back into Run and recurse.
    switch (step)
    {
    case Step::HomeView:
        CKVTDlg::ShowHomeView();
        return;
    case Step::RunsView:
        CKVTDlg::ShowRunsView();
        return;
    case Step::GoalView:
        CKVTDlg::ShowGoalView();
        return;
    case Step::ProfileView:
        CKVTDlg::ShowProfileView();
        return;
    case Step::SupportView:
        CKVTDlg::ShowSupportView();
        return;
    case Step::LogOutConfirmView:
        CKVTDlg::ShowLogOutConfirmView();
        return;
    case Step::NewAccountView:
        CKVTDlg::ShowNewAccountView();
        return;
    case Step::LoginView:
        CKVTDlg::ShowLoginView();
        return;
    case Step::LoginErrorView:
        CKVTDlg::ShowLoginErrorView();
        return;
    case Step::ReloginView:
        CKVTDlg::ShowReloginView();
        return;
    case Step::DeviceSettingView:
        CKVTDlg::ShowDeviceSettingView();
        return;
    case Step::UploadPromptView:
        CKVTDlg::ShowUploadPromptView();
        return;
    case Step::DeviceMismatchView:
        CKVTDlg::ShowDeviceMismatchView();
        return;
    case Step::RetrieveErrorView:
        CKVTDlg::ShowRetrieveErrorView();
        return;
    case Step::UploadDisconnectedView:
        CKVTDlg::ShowUploadDisconnectedView();
        return;
    case Step::SaveErrorView:
        CKVTDlg::ShowSaveErrorView();
        return;
    case Step::ShareConfirmView:
        CKVTDlg::ShowShareConfirmView();
        return;
    case Step::PromptDeviceNotDetected:
        CKVTDlg::PromptDeviceNotDetected();
        return;
    case Step::PromptDongleOnly:
        CKVTDlg::PromptDongleOnly();
        return;
    case Step::PromptDeviceNotReady:
        CKVTDlg::PromptDeviceNotReady();
        return;
    case Step::AskLastRunDate:
        CKVTDlg::AskLastRunDate();
        return;
    case Step::OnLogin:
        CKVTDlg::OnLogin();
        return;
    case Step::OnConfirmViewSwitch:
        CKVTDlg::OnConfirmViewSwitch();
        return;
    case Step::ShareToWebApp:
        CKVTDlg::ShareToWebApp();
        return;
    case Step::OpenWebAppPage:
        CKVTDlg::OpenWebAppPage();
        return;
    case Step::BuildRunGraph:
        CKVTDlg::BuildRunGraph();
        return;
    case Step::UpdateRunDetails:
        CKVTDlg::UpdateRunDetails();
        return;
    case Step::ActivateProgramWindow:
        CKVTDlg::ActivateProgramWindow();
        return;
    case Step::OnStartupLogin:
        CKVTDlg::OnStartupLogin();
        return;
    case Step::OnClose:
        CKVTDlg::OnClose();
        return;
    }
}

void TestMainDialog::ShowHomeView()
{
    Run(Step::HomeView);
}

void TestMainDialog::ShowRunsView()
{
    Run(Step::RunsView);
}

void TestMainDialog::ShowGoalView()
{
    Run(Step::GoalView);
}

void TestMainDialog::ShowProfileView()
{
    Run(Step::ProfileView);
}

void TestMainDialog::ShowSupportView()
{
    Run(Step::SupportView);
}

void TestMainDialog::ShowLogOutConfirmView()
{
    Run(Step::LogOutConfirmView);
}

void TestMainDialog::ShowNewAccountView()
{
    Run(Step::NewAccountView);
}

void TestMainDialog::ShowLoginView()
{
    Run(Step::LoginView);
}

void TestMainDialog::ShowLoginErrorView()
{
    Run(Step::LoginErrorView);
}

void TestMainDialog::ShowReloginView()
{
    Run(Step::ReloginView);
}

void TestMainDialog::ShowDeviceSettingView()
{
    Run(Step::DeviceSettingView);
}

void TestMainDialog::ShowUploadPromptView()
{
    Run(Step::UploadPromptView);
}

void TestMainDialog::ShowDeviceMismatchView()
{
    Run(Step::DeviceMismatchView);
}

void TestMainDialog::ShowRetrieveErrorView()
{
    Run(Step::RetrieveErrorView);
}

void TestMainDialog::ShowUploadDisconnectedView()
{
    Run(Step::UploadDisconnectedView);
}

void TestMainDialog::ShowSaveErrorView()
{
    Run(Step::SaveErrorView);
}

void TestMainDialog::ShowShareConfirmView()
{
    Run(Step::ShareConfirmView);
}

void TestMainDialog::PromptDeviceNotDetected()
{
    Run(Step::PromptDeviceNotDetected);
}

void TestMainDialog::PromptDongleOnly()
{
    Run(Step::PromptDongleOnly);
}

void TestMainDialog::PromptDeviceNotReady()
{
    Run(Step::PromptDeviceNotReady);
}

void TestMainDialog::AskLastRunDate()
{
    Run(Step::AskLastRunDate);
}

void TestMainDialog::OnLogin()
{
    Run(Step::OnLogin);
}

void TestMainDialog::OnConfirmViewSwitch()
{
    Run(Step::OnConfirmViewSwitch);
}

void TestMainDialog::ShareToWebApp()
{
    Run(Step::ShareToWebApp);
}

void TestMainDialog::OpenWebAppPage()
{
    Run(Step::OpenWebAppPage);
}

void TestMainDialog::BuildRunGraph()
{
    Run(Step::BuildRunGraph);
}

void TestMainDialog::UpdateRunDetails()
{
    Run(Step::UpdateRunDetails);
}

void TestMainDialog::ActivateProgramWindow()
{
    Run(Step::ActivateProgramWindow);
}

void TestMainDialog::OnStartupLogin()
{
    Run(Step::OnStartupLogin);
}

void TestMainDialog::OnClose()
{
    Run(Step::OnClose);
}

bool TestMainDialog::WriteDeviceSettings(bool freshHeader)
{
    // When the test's function is set, it replaces the real write entirely. The overrides down to
    // OnDeviceChange follow the same either-or rule unless they say otherwise.
    return writeDeviceSettings ? writeDeviceSettings(freshHeader) : CKVTDlg::WriteDeviceSettings(freshHeader);
}

int TestMainDialog::ImportWorkouts()
{
    return importWorkouts ? importWorkouts() : CKVTDlg::ImportWorkouts();
}

int TestMainDialog::IsInternetReachable(int pauseMs, int tries)
{
    return isInternetReachable ? isInternetReachable(pauseMs, tries)
                               : CKVTDlg::IsInternetReachable(pauseMs, tries);
}

int TestMainDialog::OpenUrlInBrowser(const std::u16string &address)
{
    return openUrlInBrowser ? openUrlInBrowser(address) : CKVTDlg::OpenUrlInBrowser(address);
}

void TestMainDialog::LoginWithPassword(const char16_t *userId, const char16_t *password)
{
    if (loginWithPassword)
        loginWithPassword(userId, password);
    else
        CKVTDlg::LoginWithPassword(userId, password);
}

void TestMainDialog::BuildNavigationBar(BOOL home, BOOL deviceSetting, BOOL myRuns, BOOL myGoal, BOOL ignored,
                                        BOOL myProfile, BOOL mySupport)
{
    // With recordNavigationBars set, each call's flags are kept in `bars` in call order, and the
    // real bar is not built.
    if (recordNavigationBars)
        bars.push_back({home, deviceSetting, myRuns, myGoal, ignored, myProfile, mySupport});
    else
        CKVTDlg::BuildNavigationBar(home, deviceSetting, myRuns, myGoal, ignored, myProfile, mySupport);
}

BOOL TestMainDialog::IsChildPageModified() const
{
    return isChildPageModified ? isChildPageModified() : CKVTDlg::IsChildPageModified();
}

void TestMainDialog::SetChildPageModified(BOOL modified)
{
    if (setChildPageModified)
        setChildPageModified(modified);
    else
        CKVTDlg::SetChildPageModified(modified);
}

int TestMainDialog::RenderSharePicture(BOOL goalMode)
{
    // Every goalMode is kept in `renders`, and the real rendering still runs, so its result is the
    // program's own.
    renders.push_back(goalMode);
    return CKVTDlg::RenderSharePicture(goalMode);
}

BOOL TestMainDialog::OnInitDialog()
{
    const BOOL result = CKVTDlg::OnInitDialog();
    // The Show filter is installed only after the base has set the dialog up, and only when the
    // dialog has a widget.
    if (QWidget *widget = GetWidget())
        widget->installEventFilter(&m_showCounter);
    return result;
}

LRESULT TestMainDialog::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam)
{
    // beforeMessage and afterMessage see each message on either side of the real handling but
    // cannot change its result.
    if (beforeMessage)
        beforeMessage(msg);
    const LRESULT result = CKVTDlg::WindowProc(msg, wParam, lParam);
    if (afterMessage)
        afterMessage(msg);
    return result;
}

BOOL TestMainDialog::OnCommand(WPARAM wParam, LPARAM lParam)
{
    // When beforeCommand answers true, the command is swallowed: the base never sees it,
    // afterCommand is not called, and TRUE is returned as if it had been handled.
    if (beforeCommand && beforeCommand(wParam, lParam))
        return TRUE;
    const BOOL handled = CKVTDlg::OnCommand(wParam, lParam);
    if (afterCommand)
        afterCommand(wParam, lParam);
    return handled;
}

BOOL TestMainDialog::OnDeviceChange(UINT eventType, DWORD_PTR data)
{
    return deviceChange ? deviceChange(eventType, data) : CKVTDlg::OnDeviceChange(eventType, data);
}

int TestMainDialog::LoadProgramVersion(CModuleVersion *version)
{
    // A non-empty versionModule makes the version load from that module instead of through the
    // base.
    return versionModule.empty() ? CKVTDlg::LoadProgramVersion(version)
                                 : version->Load(versionModule.c_str());
}

std::shared_ptr<UlvexDevice> TestMainDialog::CreateDeviceWrapper()
{
    // An empty libraryPath hands the choice of library back to the base.
    return libraryPath.empty() ? CKVTDlg::CreateDeviceWrapper() : std::make_shared<UlvexDevice>(libraryPath);
}

bool TestMainDialog::ReservePageControls(std::size_t room)
{
    // With noMemoryForPageControls set, the reservation reports failure without calling the base
    // at all.
    return !noMemoryForPageControls && CKVTDlg::ReservePageControls(room);
}

bool TestMainDialog::AllocateGoalRecords(std::vector<GoalRecord> *records, std::size_t count)
{
    // With noMemoryForGoalRecords set, the allocation reports failure without calling the base, so
    // `records` is left as it was.
    return !noMemoryForGoalRecords && CKVTDlg::AllocateGoalRecords(records, count);
}

std::shared_ptr<DeviceWatcherBinding> TestMainDialog::CreateWatcherBinding()
{
    // The real binding is always made first; wrapWatcherBinding can only wrap or replace it, for
    // example with a ForwardingBinding subclass that holds or counts a step.
    auto real = CKVTDlg::CreateWatcherBinding();
    return wrapWatcherBinding ? wrapWatcherBinding(std::move(real)) : real;
}

bool TestMainDialog::ShowCounter::eventFilter(QObject *, QEvent *event)
{
    // Only Show events are counted into *m_count. Returning false lets the widget still handle
    // every event.
    if (event->type() == QEvent::Show)
        ++*m_count;
    return false;
}
} // namespace vxtest
