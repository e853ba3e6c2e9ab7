/*
 * Routes the dialog's window messages: each WM_KVT_ message goes to its handler, then every
 * message goes on to the base dialog. It also covers login at a command-line start and login
 * passed in by WM_COPYDATA, the error prompts, painting and the icon, the About entry of the
 * system menu, and edit-change routing. Many handlers run nested modal loops that may destroy the
 * dialog. They take a weak_ptr from LifeToken first, and once it has expired they touch no member.
 * Decrypted passwords live only in local strings, which are overwritten with zeros after use.
 */
#include "app/ControlIds.h"
#include "app/KVTDlg.h"
#include "platform/win/Com.h"
#include "resources/StringIds.h"

#include "app/AboutDlg.h"
#include "app/AccountForm.h"
#include "app/CopyDataLogin.h"
#include "app/KVTApp.h"
#include "platform/sys/InstanceLock.h"
#include "store/KvtDatabase.h"
#include "ui/PromptDialogs.h"

#include <algorithm>

namespace
{
using namespace accountform;
constexpr UINT kOtherAppTitle = kStrOtherAppName;
// The goal form's fields, whose changes re-enable its buttons.
constexpr UINT kGoalEdits[] = {kCtlGoalDistance, kCtlGoalTime,       kCtlGoalCalories,
                               kCtlGoalStartDay, kCtlGoalStartMonth, kCtlGoalStartYear,
                               kCtlGoalDays,     kCtlGoalWeeks,      kCtlGoalMonths};
} // namespace

LRESULT CKVTDlg::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam)
{
    // A handler may run a modal prompt or a page change whose nested loop ends the dialog.
    const std::weak_ptr<int> life = LifeToken();
    switch (msg)
    {
    case WM_KVT_DEVICE_ARRIVED:
        OnDeviceArrived();
        break;
    case WM_KVT_DEVICE_REMOVED:
        OnDeviceRemoved();
        break;
    case WM_KVT_CENTER_WINDOW:
        CenterOnScreen();
        break;
    // COM is set up or torn down on the thread that pumps this dialog's messages.
    case WM_KVT_COINIT:
        CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        break;
    case WM_KVT_COUNINIT:
        CoUninitialize();
        break;
    case WM_KVT_CONFIRM_VIEW_SWITCH:
        OnConfirmViewSwitch();
        break;
    case WM_KVT_DEVICE_NOT_DETECTED:
        PromptDeviceNotDetected();
        break;
    case WM_KVT_DONGLE_ONLY:
        PromptDongleOnly();
        break;
    case WM_KVT_DEVICE_NOT_READY:
        PromptDeviceNotReady();
        break;
    case WM_KVT_ASK_DATE:
        AskLastRunDate();
        break;
    case WM_KVT_SHARE_TO_WEBAPP:
        ShareToWebApp();
        break;
    case WM_KVT_OPEN_WEBAPP_PAGE:
        OpenWebAppPage();
        break;
    case WM_KVT_STARTUP:
        OnStartupMessage();
        break;
    case WM_KVT_WEBAPP_UPDATE_FAILED:
        ShowWebAppUpdateFailed();
        break;
    case WM_KVT_NO_INTERNET:
        ShowNoInternetMessage();
        break;
    case WM_KVT_OTHER_APP_RUNNING:
        ShowOtherAppRunningMessage();
        break;
    // lParam carries the index of the chosen graph point.
    case WM_KVT_GRAPH_POINT:
        OnGraphPoint(static_cast<int>(lParam));
        break;
    case WM_KVT_GRAPH_PREV:
        OnGraphArrow(false);
        break;
    case WM_KVT_GRAPH_NEXT:
        OnGraphArrow(true);
        break;
    case WM_KVT_DATE_SELECTED:
        OnDateSelected(lParam);
        break;
    default:
        break;
    }
    // The dialog was destroyed inside a handler, so the base procedure must not run on it.
    if (life.expired())
        return 0;
    return UIDialog::WindowProc(msg, wParam, lParam);
}

LRESULT CKVTDlg::OnStartupMessage()
{
    // A startup message that arrives after closing has begun is dropped.
    if (!m_bClosing)
        OnStartupLogin();
    return 0;
}

BOOL CKVTDlg::OnCopyData(CWnd *, COPYDATASTRUCT *data)
{
    CopyDataLogin request;
    // Only a login that is not yet done and data that parses start a login; any other data only
    // brings the window forward.
    if (!m_bLoggedIn && data && ParseCopyDataLogin(data->dwData, data->lpData, data->cbData, &request))
    {
        std::u16string password;
        // When decryption fails, the fields keep what they held, and OnLogin still runs with it.
        if (m_pDatabase && m_pDatabase->DecryptPassword(request.passwordText.c_str(), &password))
        {
            if (CWnd *name = GetDlgItem(kCtlLoginName))
                name->SetWindowText(request.userId.c_str());
            if (CWnd *field = GetDlgItem(kCtlPassword))
                field->SetWindowText(password.c_str());
            // Wipes the plain password once it is in the field.
            std::fill(password.begin(), password.end(), u'\0');
        }
        const std::weak_ptr<int> life = LifeToken();
        OnLogin();
        // The login ended the dialog: no window is left to activate.
        if (life.expired())
            return TRUE;
    }
    ActivateProgramWindow();
    return TRUE;
}

void CKVTDlg::ActivateProgramWindow()
{
    // Does nothing when the application object is not a CKVTApp.
    if (auto *app = dynamic_cast<CKVTApp *>(AfxGetApp()))
        app->ActivateRunningInstance();
}

void CKVTDlg::OnStartupLogin()
{
    const std::weak_ptr<int> life = LifeToken();
    std::u16string password;
    // A missing database or a password that cannot be decrypted shows the plain login page.
    if (m_pDatabase && m_pDatabase->DecryptPassword(m_strCmdPassword.str().c_str(), &password))
        LoginWithPassword(m_strCmdUser.str().c_str(), password.c_str());
    else
        ShowLoginView();
    std::fill(password.begin(), password.end(), u'\0');
    // OnInitDialog hid the window for the command-line start.
    if (!life.expired() && ::IsWindow(m_hWnd))
        ShowWindow(SW_SHOWNORMAL);
}

namespace
{
constexpr UINT kIdsErrorOccurred = kStrErrorOccurredShare;
constexpr UINT kIdsWebAppUpdateFailed = kStrErrorUpdatingFacebook;
constexpr UINT kIdsNoInternet = kStrNoInternet;
constexpr UINT kIdsOtherAppRunning = kStrOtherAppRunning;
} // namespace

void CKVTDlg::ShowWebAppUpdateFailed()
{
    RunMessagePrompt(kIdsWebAppUpdateFailed, false);
}

void CKVTDlg::ShowNoInternetMessage()
{
    RunMessagePrompt(kIdsNoInternet, true);
}

void CKVTDlg::ShowOtherAppRunningMessage()
{
    RunMessagePrompt(kIdsOtherAppRunning, true);
}

void CKVTDlg::RunMessagePrompt(UINT messageId, bool holdDeviceArrivals)
{
    // Kept here, not in the dialog's saved flag: another prompt may open inside this one's loop
    // and save the flag too.
    const BOOL ignoreBefore = m_bIgnoreDeviceArrival;
    if (holdDeviceArrivals)
        m_bIgnoreDeviceArrival = TRUE;
    // Nested prompts each remember the one outside them and put it back when they close.
    CDialog *const outerPrompt = m_pMessageDlg;
    const std::weak_ptr<int> life = LifeToken();
    {
        CMessageDlg prompt(m_nLanguage, this);
        prompt.m_nTitleId = kIdsErrorOccurred;
        prompt.m_nMessageId = messageId;
        m_pMessageDlg = &prompt;
        prompt.DoModal();
        // Returns before restoring the pointer or the flag, since the dialog no longer exists.
        if (life.expired())
            return;
        m_pMessageDlg = outerPrompt;
    }
    // The flag is restored only when this call set it.
    if (holdDeviceArrivals)
        m_bIgnoreDeviceArrival = ignoreBefore;
}

void CKVTDlg::CenterOnScreen()
{
    const auto screenWidth = static_cast<unsigned>(GetSystemMetrics(SM_CXFULLSCREEN));
    const auto screenHeight = static_cast<unsigned>(GetSystemMetrics(SM_CYFULLSCREEN));
    CRect window;
    GetWindowRect(&window);
    // Centres within the full-screen client area: with a 1920 by 1040 area and a 700 by 500
    // window, x = 960 - 350 = 610 and y = 520 - 250 = 270.
    const int x = static_cast<int>(screenWidth / 2) - window.Width() / 2;
    const int y = static_cast<int>(screenHeight / 2) - window.Height() / 2;
    SetWindowPos(&wndTop, x, y, 0, 0, SWP_NOSIZE | SWP_SHOWWINDOW);
}

void CKVTDlg::OnPaint()
{
    CPaintDC dc(this);
    if (IsIconic())
    {
        SendMessage(WM_ICONERASEBKGND, reinterpret_cast<WPARAM>(dc.GetSafeHdc()), 0);
        CRect client;
        GetClientRect(&client);
        const int x = (client.Width() - GetSystemMetrics(SM_CXICON) + 1) / 2;
        const int y = (client.Height() - GetSystemMetrics(SM_CYICON) + 1) / 2;
        dc.DrawIcon(x, y, m_hIcon);
        return;
    }
    Draw(&dc);
    // After a full draw, the next activation invalidates the whole window once (see OnActivate).
    m_bRepaintOnActivate = TRUE;
}

void CKVTDlg::OnSysCommand(UINT id, LPARAM lParam)
{
    // The low four bits of a system-command id are used by the system, so they are masked before
    // comparing.
    if ((id & 0xFFF0) == IDM_ABOUTBOX)
    {
        CAboutDlg about(m_nLanguage, this);
        about.DoModal();
        return;
    }
    UIDialog::OnSysCommand(id, lParam);
}

void CKVTDlg::GetLastRunKeys(DWORD *dateKey, DWORD *timeKey) const
{
    if (dateKey)
        *dateKey = (static_cast<DWORD>(m_LastRunDate.year) << 16) |
                   (static_cast<DWORD>(m_LastRunDate.month) << 8) | m_LastRunDate.day;
    if (timeKey)
        *timeKey = (static_cast<DWORD>(m_LastRunTime.hour) << 16) |
                   (static_cast<DWORD>(m_LastRunTime.minute) << 8) | m_LastRunTime.second;
}

BOOL CKVTDlg::OnEraseBkgnd(CDC *dc)
{
    // The background is erased only once after the flag is set; TRUE is returned even when it is
    // skipped, so the system does no erase of its own.
    if (m_bEraseBackground)
    {
        UIDialog::OnEraseBkgnd(dc);
        m_bEraseBackground = FALSE;
    }
    return TRUE;
}

void CKVTDlg::OnActivate(UINT state, CWnd *other, BOOL minimized)
{
    UIDialog::OnActivate(state, other, minimized);
    // Repaints only after the dialog has painted since the last activation, and clears the flag so
    // a single activation repaints once.
    if (state != WA_INACTIVE && m_bRepaintOnActivate)
    {
        Invalidate(TRUE);
        m_bRepaintOnActivate = FALSE;
    }
}

HICON CKVTDlg::OnQueryDragIcon()
{
    return m_hIcon;
}

int CKVTDlg::IsOtherAppRunning()
{
    const CString title = LoadStringText(kOtherAppTitle);
    // An empty title string makes the check report that no other program is running.
    if (title.IsEmpty())
        return 0;
    return vxsys::IsInstanceLockTaken(title.str()) ? 1 : 0;
}

// Edit-field changes go to the page that listens to them: the date of birth of the account form, and
// the goal form.
BOOL CKVTDlg::OnCommand(WPARAM wParam, LPARAM lParam)
{
    if (HIWORD(wParam) == EN_CHANGE)
    {
        const UINT id = LOWORD(wParam);
        // The three date-of-birth fields go to the account form's handler.
        if (id == kCtlBirthDay || id == kCtlBirthMonth || id == kCtlBirthYear)
        {
            OnBirthDateChange();
            return TRUE;
        }
        // Any goal-form field goes to the goal handler; other ids and notifications fall through
        // to the base dialog.
        for (UINT edit : kGoalEdits)
            if (id == edit)
            {
                OnGoalEditChange();
                return TRUE;
            }
    }
    return UIDialog::OnCommand(wParam, lParam);
}
