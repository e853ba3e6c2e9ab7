/*
 * Takes the dialog from a log-in or a found monitor to the home page, choosing each next page from
 * what the device check, the import and the web check report. OnLogin and LoginWithPassword load
 * the user through LoadLoggedInUser, take the found device and pass it to MeetFoundMonitor. The
 * upload prompt's Yes, the date prompt and the error retry all end in ImportOrShowFailure, which
 * either marks the data imported or sends the import's result through ShowImportFailure to an
 * error page. An import that succeeds, or one the user declines, ends in SyncRunsAndShowHome,
 * which checks the stored web credentials and uploads runs before showing home. Steps that may
 * destroy the dialog are bracketed by a LifeToken weak pointer, and members are touched afterwards
 * only while that pointer has not expired.
 */
#include "app/ControlIds.h"
#include "app/KVTDlg.h"
#include "platform/sys/Languages.h"
#include "resources/ImageIds.h"
#include "resources/StringIds.h"

#include <algorithm>
#include <string>

#include "app/DialogText.h"
#include "device/DeviceClock.h"
#include "device/WorkoutImporter.h"
#include "sharing/RunUpload.h"
#include "sharing/WebService.h"
#include "store/KvtDatabase.h"
#include "store/PackedDate.h"
#include "ui/ContinueCancelDlg2.h"
#include "ui/UIStatic.h"

// The road from a log-in or a connected monitor to the home page: the device check, the upload
// prompt, the import, the web sync, the date prompt and the pages that erase abnormal data.

namespace
{
// A pending device check is waited for over at most this many sleeps of kDeviceWaitStepMs, so at
// most 20 × 500 ms = 10 seconds.
constexpr int kDeviceWaitSleeps = 20;
constexpr DWORD kDeviceWaitStepMs = 500;
// The login fields are read up to this many characters.
constexpr int kLoginFieldChars = 20;
// LoadLoggedInUser treats this stored weight unit as imperial; every other value selects
// kilometres.
constexpr std::uint8_t kWeightUnitPounds = 6;
// PostNoDevicePrompt turns this answered HID state into the not-ready message; any other answered
// state gives the dongle-only message.
constexpr std::uint8_t kHidStateNotReady = 3;

// Texts.
constexpr UINT kKmText = kStrUnitKm;
constexpr UINT kMilesText = kStrUnitMiles;
constexpr UINT kHelloText = kStrHello;
constexpr UINT kUploadTitleText = kStrUploadData;
constexpr UINT kUploadQuestionText = kStrUploadQuestion;
constexpr UINT kYesText = kStrYes;
constexpr UINT kNoText = kStrNo;
constexpr UINT kMismatchTitleText = kStrDeviceMismatch;
constexpr UINT kMismatchText = kStrDeviceMismatchText;
constexpr UINT kReloginQuestionText = kStrReloginQuestion;
constexpr UINT kAddDeviceText = kStrAddDeviceToAccount;
constexpr UINT kReloginText = kStrRelogin;
constexpr UINT kExitText = kStrExit;
constexpr UINT kAbnormalDataText = kStrUploadAbnormalData;
constexpr UINT kLogOutText = kStrLogOut;
constexpr UINT kEraseText = kStrErase;
constexpr UINT kWarningTitleText = kStrWarning;
constexpr UINT kEraseWarningText = kStrEraseWarning;
constexpr UINT kProceedText = kStrProceed;
constexpr UINT kCancelText = kStrCancel;
constexpr UINT kWrongWebCredentialsText = kStrIncorrectFacebookLogin;
constexpr UINT kDatePromptTitle = kStrDeviceDateWrong;
constexpr UINT kDatePromptText = kStrAskLastRunDate;
constexpr UINT kEraseDisconnectedText = kStrEraseDisconnected;
constexpr UINT kEraseFailedText = kStrEraseFailed;

// Colours.

// Pictures (language 1033) and the button faces: normal, disabled, pressed, hover.
constexpr UINT kDevicePicture = kImgDeviceIcon;
constexpr UINT kSidePicture = kImgSidePicture;
constexpr UINT kWarningPicture = kImgWarningBadge;
constexpr UINT kFaceNormal = kImgExitNormal;
constexpr UINT kFaceDisabled = kImgExitNormal;
constexpr UINT kFacePressed = kImgExitPressed;
constexpr UINT kFaceHover = kImgExitHover;

// Controls of the flow's pages. The upload prompt's title and question have no fixed ids elsewhere;
// they take the two below its buttons.

// The stored identity is read into a buffer of this many characters.
constexpr std::uint32_t kStoredIdentitySize = 100;
} // namespace

// ---- steps the flows share ------------------------------------------------------------------

void CKVTDlg::WaitWhileDeviceCheckPending()
{
    // The loop ends as soon as no check is pending or after kDeviceWaitSleeps sleeps, whichever
    // comes first. A check still pending at that point is not waited for any longer, and the
    // caller goes on.
    CWaitCursor wait;
    for (int sleeps = 0; PendingDeviceChecks() != 0 && sleeps < kDeviceWaitSleeps; ++sleeps)
        Sleep(kDeviceWaitStepMs);
}

void CKVTDlg::RequestDeviceCheckAndWait()
{
    // Without a watcher no check can be requested, so the caller goes on with the device state it
    // already holds.
    if (!m_pWatcher)
        return;
    CWaitCursor wait;
    // The check is requested first and then waited for, so a TakeFoundDevice after this call sees
    // the result if it arrived within the wait.
    m_pWatcher->RequestCheck();
    WaitWhileDeviceCheckPending();
}

void CKVTDlg::PostNoDevicePrompt()
{
    // With no HID answer, the plain not-detected message is posted. With an answer,
    // kHidStateNotReady gives not-ready and any other state gives dongle-only.
    UINT message = WM_KVT_DEVICE_NOT_DETECTED;
    if (m_bHidAnswered)
        message = m_nHidState == kHidStateNotReady ? WM_KVT_DEVICE_NOT_READY : WM_KVT_DONGLE_ONLY;
    // Posted rather than sent, so the prompt is handled only after the current handler returns.
    PostMessage(message);
}

void CKVTDlg::SetClockByDeviceType()
{
    // Both the device and its command session are needed; without either, the clock is left as it
    // is.
    if (!m_pDevice || !m_pCommandSession)
        return;
    CWaitCursor wait;
    // A clock that could not be set is not worth telling the user about.
    SetDeviceClock(*m_pDevice, *m_pCommandSession);
}

// Joins the two names with one space, family name first for Chinese. For example, first Ann and
// last Lee give "Ann Lee", or "Lee Ann" when the language is Chinese. The result goes into
// m_szDisplayName.
void CKVTDlg::SetDisplayName(const char16_t *firstName, const char16_t *lastName)
{
    // Chinese names put the family name first.
    const bool familyFirst = IsChinese(m_nLanguage);
    CString name;
    name.Format(u"%s %s", familyFirst ? lastName : firstName, familyFirst ? firstName : lastName);
    CopyText(m_szDisplayName, name.str());
}

void CKVTDlg::SetDistanceUnit(BOOL metric)
{
    // Any non-zero BOOL is stored as TRUE, and the unit text follows the same choice.
    m_bMetric = metric ? TRUE : FALSE;
    m_strDistanceUnit = LoadStringText(metric ? kKmText : kMilesText);
}

void CKVTDlg::LoadLoggedInUser()
{
    // The user counts as logged in even when the profile cannot be read; in that case only the
    // display name is set, from the user id.
    m_bLoggedIn = TRUE;
    std::array<char16_t, kTextSize> first{};
    std::array<char16_t, kTextSize> last{};
    std::uint8_t gender = 0, age = 0, heightUnit = 0, weight = 0, weightUnit = 0;
    std::uint16_t height = 0;
    DateParts birth{};
    if (m_pDatabase && m_pDatabase->GetUser(first.data(), kTextSize, last.data(), kTextSize, &gender, &birth,
                                            &age, &height, &heightUnit, &weight, &weightUnit))
    {
        // The last element is forced to a terminator in case the database filled the whole buffer.
        first.back() = u'\0';
        last.back() = u'\0';
        m_szFirstName = first;
        m_szLastName = last;
        SetDisplayName(first.data(), last.data());
        m_nGender = gender;
        m_BirthDate = birth;
        m_nHeightUnit = heightUnit;
        m_nWeightUnit = weightUnit;
        // The age is recomputed from the packed birth date rather than taken from the age field
        // that is read.
        m_nAge = vxtime::AgeFromPackedDate(vxtime::PackDate(birth));
        SetDistanceUnit(weightUnit != kWeightUnitPounds ? TRUE : FALSE);
        // The height goes both to the user's record and to m_nHeightCm, the value that
        // ApplyMetricUnits may keep on a trip through the other units.
        m_nUserHeightCm = height;
        m_nHeightCm = height;
        m_nWeightKg = weight;
    }
    else
    {
        m_szDisplayName = m_szUserId;
    }
    // The web credentials are emptied first, so they stay empty for an account without them or
    // when the read fails.
    m_szPassword.back() = u'\0';
    m_szWebUser.fill(u'\0');
    m_szWebPassword.fill(u'\0');
    // The stored-credentials check must answer exactly 1. A failed read empties both fields again,
    // and both are terminated either way.
    if (m_pDatabase && m_pDatabase->HasFacebookInfo() == 1)
    {
        if (!m_pDatabase->GetFacebookInfo(m_szWebUser.data(), kTextSize, m_szWebPassword.data(), kTextSize))
        {
            m_szWebUser.fill(u'\0');
            m_szWebPassword.fill(u'\0');
        }
        m_szWebUser.back() = u'\0';
        m_szWebPassword.back() = u'\0';
    }
}

void CKVTDlg::ShowImportFailure(int result)
{
    // A rejected date asks for the last run date through a posted message. A missing device,
    // malformed data and another user's monitor each get their own page, and every other code gets
    // the generic retrieve error.
    switch (result)
    {
    case kImportDatesRejected:
        PostMessage(WM_KVT_ASK_DATE);
        break;
    case kImportNoDevice:
        ShowUploadDisconnectedView();
        break;
    case kImportMalformed:
        ShowAbnormalDataView();
        break;
    case kImportOtherMonitor:
        ShowDeviceMismatchView();
        break;
    default:
        ShowRetrieveErrorView();
        break;
    }
}

bool CKVTDlg::ImportOrShowFailure(CWaitCursor &wait)
{
    const int result = ImportWorkouts();
    if (result != kImportDone)
    {
        // The cursor is restored before the error page, so the page is not shown under a wait
        // cursor.
        wait.Restore();
        ShowImportFailure(result);
        return false;
    }
    // m_bImported is set only on success. Callers use the returned bool to decide whether to go on
    // to the web sync or the home page.
    m_bImported = TRUE;
    return true;
}

void CKVTDlg::SyncRunsAndShowHome()
{
    // The web step runs only when web credentials are stored and the internet answers as
    // reachable; otherwise home follows at once.
    if (m_pDatabase && m_pDatabase->HasFacebookInfo() == 1 && IsInternetReachable(0, 1) == 1)
    {
        // An answer of zero means the stored credentials were refused. The profile page then
        // replaces home, and the status text is added only if showing that page left the dialog
        // alive.
        const int accepted = WsCheckFacebookLogin(m_szWebUser.data(), m_szWebPassword.data());
        if (accepted == 0)
        {
            const std::weak_ptr<int> life = LifeToken();
            ShowProfileView();
            if (!life.expired())
                ShowStatusText(kWrongWebCredentialsText);
            return;
        }
        // A negative answer skips the upload and goes home. A positive one uploads, and an upload
        // result of 0 posts the update-failed message before home is shown.
        if (accepted > 0 && UploadRuns() == 0)
            PostMessage(WM_KVT_WEBAPP_UPDATE_FAILED);
    }
    ShowHomeView();
}

// ---- the import and the upload ----------------------------------------------------------------

WorkoutProfile CKVTDlg::OwnerProfile() const
{
    // Each value is narrowed to the profile's 8- or 16-bit field, so the members are expected to
    // hold values within those widths.
    return WorkoutProfile{TextOf(m_szFirstName),
                          TextOf(m_szLastName),
                          static_cast<std::uint8_t>(m_nAge),
                          static_cast<std::uint8_t>(m_nGender),
                          static_cast<std::uint16_t>(m_nUserHeightCm),
                          static_cast<std::uint8_t>(m_nWeightKg)};
}

int CKVTDlg::ImportWorkouts()
{
    // The import ends by emptying the monitor's file: never on someone else's monitor, whichever
    // page or retry led here with whichever monitor plugged in since.
    if (FoundMonitorIsAnothers())
        return kImportOtherMonitor;
    // The context carries the device, user, database and settings in, and carries back the updated
    // profile, settings, languages and validation results, which are copied to members below.
    WorkoutImportContext context;
    context.deviceFound = m_bDeviceFound != FALSE;
    context.monitor = ConnectedMonitorRecord();
    context.loggedIn = m_bLoggedIn && m_pDatabase && m_pDatabase->IsLoggedIn();
    context.database = m_pDatabase.get();
    context.owner = OwnerProfile();
    context.dataFolder = TextOf(m_szDataFolder);
    context.profile = m_ProfileSettings;
    context.settings = m_DeviceSettings;
    context.languages = m_aLanguageList;
    context.validation.extendedHeader = context.monitor.extendedHeader;
    context.validation.userDateSet = m_bUserDateSet != FALSE;
    context.validation.userDate = vxtime::UnpackDate(m_nEnteredDate);
    // The entered date belongs to this one import: kept, it would re-date every later import of the
    // connection, and re-dated records pass no date check at all.
    m_bUserDateSet = FALSE;
    // With no database nothing is imported: a found device reports malformed data, and no device
    // reports it as missing. The entered date has already been cleared by then.
    if (!context.database)
        return context.deviceFound ? kImportMalformed : kImportNoDevice;

    int result = ::ImportWorkouts(context);
    // The importer's wrong-monitor result is folded into kImportOtherMonitor, so ShowImportFailure
    // sends both to the mismatch page.
    if (result == kImportWrongMonitor)
        result = kImportOtherMonitor;
    // These are copied back whatever the result, failures included.
    m_ProfileSettings = context.profile;
    m_DeviceSettings = context.settings;
    m_aLanguageList = std::move(context.languages);
    m_FirmwareVersion = context.monitor.firmware;
    m_nWorkoutRecordCount = context.validation.recordCount;
    m_LastRunDate = context.validation.lastRunDate;
    m_LastRunTime = context.validation.lastRunTime;
    return result;
}

int CKVTDlg::UploadRuns()
{
    // The caller treats a return of 0 as a failed upload.
    return ::UploadRuns(m_pDatabase.get(), m_szWebUser.data(), m_szWebPassword.data());
}

// ---- log-in ---------------------------------------------------------------------------------

void CKVTDlg::OnLogin()
{
    // Each field is cut to kLoginFieldChars characters, and a missing control leaves its value
    // empty.
    std::u16string user;
    std::u16string password;
    if (CWnd *field = GetDlgItem(kCtlLoginName))
    {
        CString text;
        field->GetWindowText(text);
        user = text.str().substr(0, kLoginFieldChars);
    }
    if (CWnd *field = GetDlgItem(kCtlPassword))
    {
        CString text;
        field->GetWindowText(text);
        password = text.str().substr(0, kLoginFieldChars);
    }
    CopyText(m_szUserId, user);
    // A refused log-in or a missing database clears the logged-in and imported flags. The password
    // is stored only after Login answers 1.
    if (!m_pDatabase || m_pDatabase->Login(m_szUserId.data(), password.c_str()) != 1)
    {
        m_bLoggedIn = FALSE;
        m_bImported = FALSE;
        ShowLoginErrorView();
        return;
    }
    CopyText(m_szPassword, password);
    LoadLoggedInUser();

    // Unlike LoginWithPassword, this path asks for a fresh device check and waits on it before
    // taking the found device.
    RequestDeviceCheckAndWait();
    TakeFoundDevice();
    // This option set prompts when no monitor is found, goes home when the identity cannot be
    // read, sets the clock, and prompts also for the user's own monitor. Nothing follows, so the
    // return value is not needed.
    MeetFoundMonitor(FoundMonitorWay{.promptWhenNone = true,
                                     .whenUnreadable = UnreadableIdentityStep::Home,
                                     .setClock = true,
                                     .promptWhenUsersOwn = true});
}

void CKVTDlg::LoginWithPassword(const char16_t *userId, const char16_t *password)
{
    // A null argument, a missing database or a refused log-in returns to the log-in page, and
    // nothing is stored.
    if (!userId || !password || !m_pDatabase || m_pDatabase->Login(userId, password) != 1)
    {
        ShowLoginView();
        return;
    }
    CopyText(m_szUserId, userId);
    CopyText(m_szPassword, password);
    LoadLoggedInUser();

    // No new device check is requested here; the device already found is used.
    TakeFoundDevice();
    // The import at once is for the user's own monitor only; one that is not goes to the mismatch
    // page, one that cannot be told to the upload prompt. No clock is set before the import.
    if (!MeetFoundMonitor(FoundMonitorWay{.promptWhenNone = true,
                                          .whenUnreadable = UnreadableIdentityStep::UploadPrompt,
                                          .setClock = false,
                                          .promptWhenUsersOwn = false}))
        return;
    {
        // The wait cursor lives only for the import block, so it is gone before the home page is
        // shown.
        CWaitCursor wait;
        if (!ImportOrShowFailure(wait))
            return;
    }
    ShowHomeView();
}

// ---- the upload prompt and the date prompt -----------------------------------------------------

void CKVTDlg::OnUploadYes()
{
    // The cursor object is passed down so ImportOrShowFailure can restore it before any error
    // page.
    CWaitCursor wait;
    if (ImportOrShowFailure(wait))
        SyncRunsAndShowHome();
}

void CKVTDlg::OnUploadNo()
{
    CWaitCursor wait;
    // SyncRunsAndShowHome can end the dialog, so m_bImported is cleared only while the life token
    // holds.
    const std::weak_ptr<int> life = LifeToken();
    SyncRunsAndShowHome();
    if (!life.expired())
        m_bImported = FALSE;
}

void CKVTDlg::AskLastRunDate()
{
    // The prompt is a local, so m_pDateDlg points at it only while DoModal runs. If the dialog
    // died during DoModal, nothing more is touched, m_pDateDlg included.
    const std::weak_ptr<int> life = LifeToken();
    INT_PTR result = IDCANCEL;
    {
        CContinueCancelDlg2 prompt(m_nLanguage, this);
        prompt.m_nTitleId = kDatePromptTitle;
        prompt.m_nTextId = kDatePromptText;
        m_pDateDlg = &prompt;
        result = prompt.DoModal();
        if (life.expired())
            return;
        m_pDateDlg = nullptr;
    }
    // Anything but OK returns to the upload prompt. OK marks the entered date for the next import,
    // which ImportWorkouts uses once and then clears.
    if (result != IDOK)
    {
        ShowUploadPromptView();
        return;
    }
    CWaitCursor wait;
    m_bUserDateSet = TRUE;
    OnUploadYes();
}

// ---- the error pages' actions -----------------------------------------------------------------

void CKVTDlg::OnErrorRetry()
{
    // A check already asked for (the monitor plugged in again) is waited for; no new one is asked.
    WaitWhileDeviceCheckPending();
    // TakeFoundDevice picks up the state that check left before the import is retried.
    TakeFoundDevice();
    OnUploadYes();
}

void CKVTDlg::OnContinueToHome()
{
    // An open prompt dialog is closed with IDOK before the home page is shown.
    if (m_pPromptDlg)
        m_pPromptDlg->EndDialog(IDOK);
    ShowHomeView();
}

void CKVTDlg::OnSaveErrorRetry()
{
    CWaitCursor wait;
    // On success the upload prompt follows. When the write met another user's monitor the mismatch
    // page follows, and any other failure leaves the current page as it is. OnEraseProceed passes
    // true instead.
    if (WriteDeviceSettings(false))
        ShowUploadPromptView();
    else if (m_bWriteFoundOtherMonitor)
        ShowDeviceMismatchView();
}

void CKVTDlg::OnAddDeviceToAccount()
{
    CWaitCursor wait;
    char16_t stored[kStoredIdentitySize] = {};
    bool registered = false;
    // Taking over another account's monitor is the user's explicit choice here, also for a user who
    // has none registered yet.
    if (m_bDeviceFound && m_pDatabase && m_pDatabase->GetDeviceSerialNo(stored, kStoredIdentitySize) &&
        (stored[0] != u'\0' || CompareWithStoredIdentity() == StoredIdentityAnswer::HeldByAnotherAccount))
    {
        // Reached only with a found device and a readable stored serial. Registration goes ahead
        // when the account already stores one, or when it stores none and the identity belongs to
        // another account. Only an answer of 1 counts as registered.
        registered = m_pDatabase->SetDeviceSerialNo(FoundIdentity().c_str()) == 1;
    }
    // The cursor is restored before either page is shown.
    wait.Restore();
    if (registered)
        ShowUploadPromptView();
    else
        ShowRegisterDeviceFailed();
}

void CKVTDlg::OnErase()
{
    // The erase itself waits for confirmation on the warning page.
    ShowEraseWarningView();
}

void CKVTDlg::OnEraseWarningCancel()
{
    // Cancelling goes back to the abnormal-data page, where navigation stays blocked.
    ShowAbnormalDataView();
}

void CKVTDlg::OnEraseProceed()
{
    CWaitCursor wait;
    // The device is taken again at confirmation time, and an unplugged one gets a status line
    // instead of an erase.
    TakeFoundDevice();
    if (!m_bDeviceFound)
    {
        ShowStatusTextMultiLine(kEraseDisconnectedText);
        return;
    }
    if (!WriteDeviceSettings(true))
    {
        // Someone else's monitor is not erased: it goes where a mismatch at arrival goes.
        if (m_bWriteFoundOtherMonitor)
            ShowDeviceMismatchView();
        else
            ShowStatusTextMultiLine(kEraseFailedText);
        return;
    }
    // A successful erase counts as imported, so home is reached as it would be after an import.
    m_bImported = TRUE;
    wait.Restore();
    ShowHomeView();
}

// ---- the pages ------------------------------------------------------------------------------

void CKVTDlg::ShowUploadPromptView()
{
    // Each page is built between BeginPage and EndPage, with every control placed at a fixed
    // rectangle. Yes and No reach the dialog through WithMainDialog instead of capturing this.
    BeginPage(TRUE, kHelloText);
    AddPageLabel(kUploadTitleText, CRect(160, 160, 600, 190), kCtlUploadTitle, vxcolour::kNearBlack, 18);
    AddPageLabel(kUploadQuestionText, CRect(160, 200, 600, 240), kCtlUploadQuestion, vxcolour::kGrey, 12, 0,
                 TRUE);
    AddPagePicture(kDevicePicture, CRect(80, 150, 144, 214), kCtlUploadPicture);
    AddPageButton(kYesText, CRect(210, 300, 295, 323), kCtlYes, kFaceNormal, kFaceDisabled, kFacePressed,
                  kFaceHover, [] { WithMainDialog(&CKVTDlg::OnUploadYes); });
    AddPageButton(kNoText, CRect(310, 300, 395, 323), kCtlNo, kFaceNormal, kFaceDisabled, kFacePressed,
                  kFaceHover, [] { WithMainDialog(&CKVTDlg::OnUploadNo); });
    AddPagePicture(kSidePicture, CRect(480, 330, 680, 460), kCtlSidePicture);
    AddCloseButton();
    EndPage();
}

void CKVTDlg::ShowDeviceMismatchView()
{
    // The page offers three ways on: register this monitor to the account, log in again, or exit.
    BeginPage(TRUE, 0);
    AddPagePicture(kDevicePicture, CRect(80, 150, 144, 214), kCtlMismatchPicture);
    AddPageLabel(kMismatchTitleText, CRect(160, 160, 600, 190), kCtlMismatchTitle, vxcolour::kRed, 18);
    AddPageLabel(kMismatchText, CRect(160, 200, 640, 220), kCtlMismatchText, vxcolour::kGrey, 12);
    AddPageLabel(kReloginQuestionText, CRect(160, 225, 640, 245), kCtlMismatchQuestion, vxcolour::kGrey, 12);
    AddPageButton(kAddDeviceText, CRect(160, 300, 245, 323), kCtlAddDevice, kFaceNormal, kFaceDisabled,
                  kFacePressed, kFaceHover, [] { WithMainDialog(&CKVTDlg::OnAddDeviceToAccount); });
    AddPageButton(kReloginText, CRect(260, 300, 345, 323), kCtlRelogin, kFaceNormal, kFaceDisabled,
                  kFacePressed, kFaceHover, &CKVTDlg::OnReloginContinue);
    AddPageButton(kExitText, CRect(360, 300, 445, 323), kCtlExit, kFaceNormal, kFaceDisabled, kFacePressed,
                  kFaceHover, &CKVTDlg::OnCloseButton);
    AddCloseButton();
    EndPage();
}

void CKVTDlg::ShowAbnormalDataView()
{
    // From here only log-out or erase lead on.
    BeginPage(TRUE, 0);
    AddPageLabel(kAbnormalDataText, CRect(160, 150, 640, 210), kCtlStatusLine, vxcolour::kRed, 12, 0, TRUE);
    AddPageButton(kLogOutText, CRect(210, 300, 295, 323), kCtlLogOut, kFaceNormal, kFaceDisabled,
                  kFacePressed, kFaceHover, [] { WithMainDialog(&CKVTDlg::DoLogOut); });
    AddPageButton(kEraseText, CRect(310, 300, 395, 323), kCtlErase, kFaceNormal, kFaceDisabled, kFacePressed,
                  kFaceHover, [] { WithMainDialog(&CKVTDlg::OnErase); });
    AddPagePicture(kSidePicture, CRect(480, 330, 680, 460), kCtlSidePicture);
    // The bar is drawn, but no page may be left until the abnormal data is dealt with.
    BuildNavigationBarFor(NavigationPage::Blocked);
    AddCloseButton();
    EndPage();
}

void CKVTDlg::ShowEraseWarningView()
{
    BeginPage(TRUE, 0);
    // Proceed runs OnEraseProceed, and Cancel goes back to the abnormal-data page.
    AddPagePicture(kWarningPicture, CRect(80, 150, 144, 214), kCtlWarningPicture);
    AddPageLabel(kWarningTitleText, CRect(160, 150, 600, 180), kCtlNoticeTitle, vxcolour::kRed, 18);
    AddPageLabel(kEraseWarningText, CRect(160, 190, 640, 270), kCtlEraseWarningText, vxcolour::kGrey, 12, 0,
                 TRUE);
    AddPageButton(kLogOutText, CRect(160, 300, 245, 323), kCtlLogOut, kFaceNormal, kFaceDisabled,
                  kFacePressed, kFaceHover, [] { WithMainDialog(&CKVTDlg::DoLogOut); });
    AddPageButton(kProceedText, CRect(260, 300, 345, 323), kCtlProceed, kFaceNormal, kFaceDisabled,
                  kFacePressed, kFaceHover, [] { WithMainDialog(&CKVTDlg::OnEraseProceed); });
    AddPageButton(kCancelText, CRect(360, 300, 445, 323), kCtlCancel, kFaceNormal, kFaceDisabled,
                  kFacePressed, kFaceHover, [] { WithMainDialog(&CKVTDlg::OnEraseWarningCancel); });
    BuildNavigationBarFor(NavigationPage::Blocked);
    AddCloseButton();
    EndPage();
}
