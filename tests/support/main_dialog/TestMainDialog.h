#pragma once
// The main dialog as the tests drive it: the one subclass of CKVTDlg the tests use. Every step a
// test may stand in for or watch is a seam here, unset by default, so that a dialog nobody
// configured behaves as the program's own (apart from the Ulvex library it loads).

#include <QObject>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/KVTDlg.h"

namespace vxtest
{
class TestMainDialog : public CKVTDlg
{
  public:
    explicit TestMainDialog(LANGID language = 1033);

    // The Ulvex library the device wrapper loads: the fake module by default; empty, the
    // program's own choice (the one VORMATIK_ULVEX_LIBRARY names, as SimUlvexLibrary sets it).
    std::string libraryPath;

    // ---- the steps without values ----
    enum class Step
    {
        HomeView,
        RunsView,
        GoalView,
        ProfileView,
        SupportView,
        LogOutConfirmView,
        NewAccountView,
        LoginView,
        LoginErrorView,
        ReloginView,
        DeviceSettingView,
        UploadPromptView,
        DeviceMismatchView,
        RetrieveErrorView,
        UploadDisconnectedView,
        SaveErrorView,
        ShareConfirmView,
        PromptDeviceNotDetected,
        PromptDongleOnly,
        PromptDeviceNotReady,
        AskLastRunDate,
        OnLogin,
        OnConfirmViewSwitch,
        ShareToWebApp,
        OpenWebAppPage,
        BuildRunGraph,
        UpdateRunDetails,
        ActivateProgramWindow,
        OnStartupLogin,
        OnClose,
    };
    // The step adds `name` to `calls` each time it runs, then runs as the program's own.
    void Record(Step step, std::string name);
    // The step only adds `name` to `calls`.
    void StandIn(Step step, std::string name);
    // `body` runs in place of the step (it may go on to RunReal).
    void StandIn(Step step, std::function<void()> body);
    // The program's own step, whatever stands in for it.
    void RunReal(Step step);

    // What the recorded and stood-in steps added, in order.
    std::vector<std::string> calls;

    // ---- the steps with values: each set one runs in place of the program's own ----
    std::function<bool(bool freshHeader)> writeDeviceSettings;
    std::function<int()> importWorkouts;
    std::function<int(int pauseMs, int tries)> isInternetReachable;
    std::function<int(const std::u16string &address)> openUrlInBrowser;
    std::function<void(const char16_t *userId, const char16_t *password)> loginWithPassword;
    std::function<BOOL()> isChildPageModified;
    std::function<void(BOOL modified)> setChildPageModified;
    // Wraps the watcher's binding the program makes.
    std::function<std::shared_ptr<DeviceWatcherBinding>(std::shared_ptr<DeviceWatcherBinding> real)>
        wrapWatcherBinding;
    // The module whose version block stands for the program's; empty: the program itself.
    std::u16string versionModule;
    // No memory for the page controls, or for the goal list's records.
    bool noMemoryForPageControls = false;
    bool noMemoryForGoalRecords = false;
    // With it, the navigation bars are recorded in `bars` (home, device setting, runs, goal, the
    // ignored one, profile, support) instead of built.
    bool recordNavigationBars = false;
    std::vector<std::vector<BOOL>> bars;

    // ---- watching ----
    // Each message before the dialog handles it, and after.
    std::function<void(UINT msg)> beforeMessage;
    std::function<void(UINT msg)> afterMessage;
    // Each WM_COMMAND before the dialog handles it (true: handled, the dialog does not see it), and
    // after.
    std::function<bool(WPARAM wParam, LPARAM lParam)> beforeCommand;
    std::function<void(WPARAM wParam, LPARAM lParam)> afterCommand;
    // Each WM_DEVICECHANGE in place of the dialog's handling.
    std::function<BOOL(UINT eventType, DWORD_PTR data)> deviceChange;
    // The mode of each rendering of the share picture.
    std::vector<BOOL> renders;
    // How often the dialog's window has been shown.
    int shows = 0;

    // ---- the steps above, and state the tests look at ----
    bool WriteDeviceSettings(bool freshHeader) override;
    int ImportWorkouts() override;
    int IsInternetReachable(int pauseMs, int tries) override;
    void ShareToWebApp() override;
    void OpenWebAppPage() override;
    int OpenUrlInBrowser(const std::u16string &address) override;
    void BuildNavigationBar(BOOL home, BOOL deviceSetting, BOOL myRuns, BOOL myGoal, BOOL ignored,
                            BOOL myProfile, BOOL mySupport) override;
    void OnConfirmViewSwitch() override;
    void ShowLoginErrorView() override;
    void ShowReloginView() override;
    BOOL IsChildPageModified() const override;
    void SetChildPageModified(BOOL modified) override;
    void ShowRunsView() override;
    void BuildRunGraph() override;
    void ShowDeviceSettingView() override;
    void ShowUploadPromptView() override;
    void ShowDeviceMismatchView() override;
    void LoginWithPassword(const char16_t *userId, const char16_t *password) override;
    void OnLogin() override;
    void AskLastRunDate() override;
    void ShowHomeView() override;
    void ShowSupportView() override;
    void ShowNewAccountView() override;
    void ShowGoalView() override;
    void ShowProfileView() override;
    void ShowLogOutConfirmView() override;
    void PromptDeviceNotDetected() override;
    void PromptDongleOnly() override;
    void PromptDeviceNotReady() override;
    void ShowRetrieveErrorView() override;
    void ShowUploadDisconnectedView() override;
    void ShowSaveErrorView() override;
    void UpdateRunDetails() override;
    void ShowShareConfirmView() override;
    int RenderSharePicture(BOOL goalMode) override;
    void ShowLoginView() override;
    void OnStartupLogin() override;
    void ActivateProgramWindow() override;

    BOOL OnInitDialog() override;
    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

    using CKVTDlg::m_bWatcherLetGo;
    using CKVTDlg::m_nCloseWaitMs;
    using CKVTDlg::m_pWatcher;

  protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    BOOL OnDeviceChange(UINT eventType, DWORD_PTR data) override;
    void OnClose() override;
    int LoadProgramVersion(CModuleVersion *version) override;
    std::shared_ptr<UlvexDevice> CreateDeviceWrapper() override;
    bool ReservePageControls(std::size_t room) override;
    bool AllocateGoalRecords(std::vector<GoalRecord> *records, std::size_t count) override;
    std::shared_ptr<DeviceWatcherBinding> CreateWatcherBinding() override;

  private:
    struct StandInStep
    {
        std::string name;
        bool runReal = false;
        std::function<void()> body;
    };
    // Runs what stands in for the step, or the step itself.
    void Run(Step step);

    class ShowCounter : public QObject
    {
      public:
        explicit ShowCounter(int *count) : m_count(count) {}
        bool eventFilter(QObject *watched, QEvent *event) override;

      private:
        int *m_count;
    };

    std::map<Step, StandInStep> m_standIns;
    ShowCounter m_showCounter{&shows};
};
} // namespace vxtest
