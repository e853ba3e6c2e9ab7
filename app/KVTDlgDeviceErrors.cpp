/*
 * Builds the pages and prompts that end a device or account step. The three error pages share one
 * layout and differ only in their text and in what Retry calls. The three device prompts share one
 * modal dialog and differ only in their strings. Log-out goes from a confirmation page through the
 * store to the login page, or to an error page when the store refuses. Every page is built between
 * BeginPage and EndPage, and its buttons reach the main dialog through WithMainDialog.
 */
#include "app/ControlIds.h"
#include "app/KVTDlg.h"
#include "resources/ImageIds.h"
#include "resources/StringIds.h"

#include <string_view>

#include "app/DialogText.h"
#include "store/KvtDatabase.h"
#include "ui/PromptDialogs.h"
#include "ui/UIStatic.h"

// The pages and prompts that end a device or account step: the import and save error pages, the
// prompts shown after a log-in that found no usable monitor, and the log-out confirmation.

namespace
{
// Texts.
constexpr UINT kRetrieveErrorText = kStrErrorRetrievingData;
constexpr UINT kDisconnectedText = kStrUploadDisconnected;
constexpr UINT kSaveErrorText = kStrErrorSavingToDevice;
constexpr UINT kLogOutText = kStrLogOut;
constexpr UINT kRetryText = kStrRetry;
constexpr UINT kContinueText = kStrContinue;
constexpr UINT kByeText = kStrBye;
constexpr UINT kLogOutQuestionText = kStrConfirmLogOut;
constexpr UINT kYesText = kStrYes;
constexpr UINT kNoText = kStrNo;
constexpr UINT kLetMeInText = kStrLetMeIn;

// Colours.

// Controls.

// Pictures (language 1033).
constexpr UINT kSidePicture = kImgSidePicture;
constexpr UINT kByePicture = kImgDeviceIcon;

const CRect kErrorTextRect(160, 150, 640, 210);
const CRect kSidePictureRect(480, 330, 680, 460);

// The title's usual size, and smaller ones for longer greetings: above 44, 22 and 17 characters.
constexpr int kTitleSize = 18;
// The thresholds are tried in order and the first one the length exceeds wins, so they must stay
// sorted from longest down. For example, a 30-character greeting is not above 44 but is above 22,
// so it gets size 14.
constexpr struct
{
    std::size_t longerThan;
    int size;
} kGreetingSizes[] = {{44, 12}, {22, 14}, {17, 16}};

// What the three error pages do not share.
struct ErrorPage
{
    // The string shown in red on the page, and the handler the page's Retry button calls.
    UINT textId;
    ButtonClickCallback retry;
};
// The retrieve-error and disconnected pages retry the same way; only the save-error page calls
// OnSaveErrorRetry.
constexpr ErrorPage kRetrieveErrorPage{kRetrieveErrorText,
                                       [] { CKVTDlg::WithMainDialog(&CKVTDlg::OnErrorRetry); }};
constexpr ErrorPage kDisconnectedPage{kDisconnectedText,
                                      [] { CKVTDlg::WithMainDialog(&CKVTDlg::OnErrorRetry); }};
constexpr ErrorPage kSaveErrorPage{kSaveErrorText,
                                   [] { CKVTDlg::WithMainDialog(&CKVTDlg::OnSaveErrorRetry); }};

// Characters, not UTF-16 units: a character beyond the BMP is one character of the name; a lone
// surrogate counts as one too.
std::size_t CharacterCount(std::u16string_view text)
{
    // For example, u"A" followed by a surrogate pair counts 2, and so does u"AB".
    std::size_t count = 0;
    for (std::size_t i = 0; i < text.size(); ++i, ++count)
    {
        // Only a high surrogate directly followed by a low one skips the second unit. A lone low
        // surrogate, or a high one at the end, is counted by the loop's own step.
        if (text[i] >= 0xD800 && text[i] <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF)
            ++i;
    }
    return count;
}

// For example, 20 characters exceed only 17 and give 16, 50 characters give 12, and 17 or fewer
// keep kTitleSize.
int GreetingSize(std::u16string_view greeting)
{
    const std::size_t length = CharacterCount(greeting);
    for (const auto &step : kGreetingSizes)
    {
        if (length > step.longerThan)
            return step.size;
    }
    return kTitleSize;
}
} // namespace

// ---- the error pages ----------------------------------------------------------------------------

void CKVTDlg::ShowUserGreeting()
{
    // The greeting control may not exist or may have no window yet; the title is then left alone.
    if (!m_pGreeting || !m_pGreeting->m_hWnd)
        return;
    const std::u16string greeting = TextOrElse(m_szFirstName, m_szUserId);
    m_pGreeting->SetText(greeting.c_str());
    // The size is taken from the same text that is shown, so a long name shrinks the font it is
    // drawn in.
    m_pGreeting->SetFontSize(GreetingSize(greeting));
    m_pGreeting->ShowWindow(SW_SHOW);
    m_pGreeting->Invalidate(TRUE);
}

void CKVTDlg::ShowDeviceErrorPage(UINT textId, ButtonClickCallback retry)
{
    // Every error page has the same Log Out, Retry and Continue buttons; only the text and the
    // Retry handler come from the caller.
    BeginPage(TRUE, 0);
    ShowUserGreeting();
    AddPageLabel(textId, kErrorTextRect, kCtlStatusLine, vxcolour::kRed, 12, 0, TRUE);
    AddPageButton(kLogOutText, CRect(160, 300, 245, 323), kCtlLogOut, kImgPushNormal, kImgPushHover,
                  kImgPushPressed, kImgPushHover, [] { WithMainDialog(&CKVTDlg::DoLogOut); });
    AddPageButton(kRetryText, CRect(260, 300, 345, 323), kCtlRetry, kImgLoginNormal, kImgLoginNormal,
                  kImgLoginPressed, kImgLoginHover, retry);
    AddPageButton(kContinueText, CRect(360, 300, 445, 323), kCtlContinue, kImgContinueNormal,
                  kImgContinueNormal, kImgContinuePressed, kImgContinueHover,
                  [] { WithMainDialog(&CKVTDlg::OnContinueToHome); });
    AddPagePicture(kSidePicture, kSidePictureRect, kCtlSidePicture);
    AddCloseButton();
    BuildNavigationBarFor(NavigationPage::Blocked);
    EndPage();
}

void CKVTDlg::ShowRetrieveErrorView()
{
    // The text and Retry handler come from the table entry, so the three views cannot drift apart
    // in layout.
    ShowDeviceErrorPage(kRetrieveErrorPage.textId, kRetrieveErrorPage.retry);
}

void CKVTDlg::ShowUploadDisconnectedView()
{
    ShowDeviceErrorPage(kDisconnectedPage.textId, kDisconnectedPage.retry);
}

void CKVTDlg::ShowSaveErrorView()
{
    ShowDeviceErrorPage(kSaveErrorPage.textId, kSaveErrorPage.retry);
}

// ---- the device prompts -------------------------------------------------------------------------

void CKVTDlg::RunDevicePrompt(UINT titleId, UINT firstMessageId, UINT secondMessageId)
{
    // A prompt opened inside another's loop hands the pointer back when it ends, so that the outer
    // prompt's buttons can still end it.
    CDialog *const outerPrompt = m_pPromptDlg;
    // The token expires when the dialog is destroyed, which tells the code after DoModal whether
    // the dialog may still be touched.
    const std::weak_ptr<int> life = LifeToken();
    CReloginContinueDlg prompt(m_nLanguage, this);
    prompt.m_nTitleId = titleId;
    prompt.m_nFirstMessageId = firstMessageId;
    prompt.m_nSecondMessageId = secondMessageId;
    // The first button continues the re-login, and the second leads home just as Continue does on
    // the error pages.
    prompt.SetFirstButtonCallback(&CKVTDlg::OnReloginContinue);
    prompt.SetSecondButtonCallback([] { WithMainDialog(&CKVTDlg::OnContinueToHome); });
    // m_pPromptDlg points at this stack object only while its modal loop runs; it is put back
    // below before the object goes away.
    m_pPromptDlg = &prompt;
    prompt.DoModal();
    // The prompt's loop may have ended the dialog; nothing of it is touched then.
    if (life.expired())
        return;
    // Restoring the outer prompt lets that prompt's buttons end it again once this one has closed.
    m_pPromptDlg = outerPrompt;
}

void CKVTDlg::PromptDeviceNotDetected()
{
    // All three prompts use the same second message; only the title and the first message differ.
    RunDevicePrompt(kStrDeviceNotDetected, kStrConnectDevice, kLetMeInText);
}

void CKVTDlg::PromptDongleOnly()
{
    RunDevicePrompt(kStrDongleOnly, kStrConnectDeviceAndDongle, kLetMeInText);
}

void CKVTDlg::PromptDeviceNotReady()
{
    RunDevicePrompt(kStrDeviceNotReady, kStrChargeDevice, kLetMeInText);
}

// ---- log-out --------------------------------------------------------------------------------------

void CKVTDlg::ShowLogOutConfirmView()
{
    BeginPage(TRUE, kByeText);
    // While the confirmation is up, other code sees LogOut as the current view.
    m_nCurrentView = KvtView::LogOut;
    AddPagePicture(kByePicture, CRect(350, 156, 450, 256), kCtlByePicture);
    AddPageButton(kYesText, CRect(290, 325, 375, 348), kCtlYes, kImgContinueNormal, kImgContinueNormal,
                  kImgContinuePressed, kImgContinueHover, [] { WithMainDialog(&CKVTDlg::DoLogOut); });
    AddPageButton(kNoText, CRect(385, 325, 470, 348), kCtlNo, kImgExitNormal, kImgExitNormal, kImgExitPressed,
                  kImgExitHover, [] { WithMainDialog(&CKVTDlg::OnLogOutCancel); });
    AddPagePicture(kSidePicture, kSidePictureRect, kCtlSidePicture);
    AddCloseButton();
    AddPageLabel(kLogOutText, CRect(200, 262, 600, 287), kCtlLogOutTitle, vxcolour::kNearBlack, 18, 1);
    AddPageLabel(kLogOutQuestionText, CRect(150, 292, 650, 312), kCtlLogOutQuestion, vxcolour::kGrey, 12, 1);
    BuildNavigationBarFor(NavigationPage::Blocked);
    EndPage();
}

void CKVTDlg::DoLogOut()
{
    bool loggedOut = false;
    {
        // The wait cursor is scoped to the store call, so it is gone before the error or login
        // page is built.
        CWaitCursor wait;
        // Only a result of exactly 1 counts as logged out; a missing database counts as a failure.
        loggedOut = m_pDatabase && m_pDatabase->Logout() == 1;
    }
    if (!loggedOut)
    {
        ShowLogOutErrorView();
        return;
    }
    // The session flags are cleared only after the store confirms the log-out. A failure leaves
    // the user logged in, on the error page.
    m_bLoggedIn = FALSE;
    m_bImported = FALSE;
    ResetUserSession();
    ShowLoginView();
}

void CKVTDlg::OnLogOutCancel()
{
    // Rebuilds the page named by the current view. The four plain views go through
    // BuildPageOfView, and the device settings go through their own builder, which also makes the
    // child page.
    switch (m_nCurrentView)
    {
    case KvtView::Runs:
    case KvtView::Goal:
    case KvtView::Profile:
    case KvtView::Support:
        BuildPageOfView(m_nCurrentView);
        break;
    case KvtView::DeviceSetting:
        ShowDeviceSettingView();
        break;
    default:
        // The confirmation has set the state to its own: No leads home.
        ShowHomeView();
        break;
    }
}

void CKVTDlg::ShowLogOutErrorView()
{
    // No navigation bar is built here, so Exit and the close button are the page's only ways out.
    BeginPage(TRUE, kStrLogOutError);
    AddPagePicture(kImgDeviceIcon, CRect(80, 150, 144, 214), kCtlLogOutErrorPicture);
    AddPageLabel(kStrErrorOccurred, CRect(160, 160, 600, 190), kCtlLogOutTitle, vxcolour::kRed, 18);
    AddPageLabel(kStrLogoutErrorOccurred, CRect(160, 200, 600, 240), kCtlStatusLine, vxcolour::kGrey, 12, 0,
                 TRUE);
    AddPageButton(kStrExit, CRect(300, 300, 385, 323), kCtlExit, kImgExitNormal, kImgExitNormal,
                  kImgExitPressed, kImgExitHover, &CKVTDlg::OnCloseButton);
    AddPagePicture(kImgSidePicture, CRect(480, 330, 680, 460), kCtlSidePicture);
    AddCloseButton();
    EndPage();
}
