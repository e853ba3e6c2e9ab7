/*
 * Builds the three login pages and the handlers behind their buttons: the first login page, the
 * error page after a failed login, and the re-login page after a log-out. The pages draw on the
 * shared rectangles and on the two edit fields from AddLoginFields. Each page sets Enter to call
 * OnLogin through m_pfnEnterAction. The button handlers reach the dialog through FromMainWindow
 * rather than through this, and do nothing when it returns null. OnReloginContinue logs the user
 * out, clears the session and shows the re-login page, or shows the log-out error page when the
 * log-out fails.
 */
#include "app/ControlIds.h"
#include "app/KVTDlg.h"
#include "resources/ImageIds.h"
#include "resources/StringIds.h"

#include "store/KvtDatabase.h"
#include "ui/UIEdit.h"
#include "ui/UIStatic.h"

namespace
{
constexpr UINT kLoginTitle = kStrHello;
constexpr UINT kReloginTitle = kStrLogIn;
constexpr UINT kLoginText = kStrLogin;
constexpr UINT kSignUpText = kStrSignUp;
constexpr UINT kExitText = kStrExit;
constexpr UINT kNameText = kStrName;
constexpr UINT kLoginNameText = kStrLoginName;
constexpr UINT kPasswordText = kStrPassword;

const CRect kPictureRect(350, 150, 450, 250);
const CRect kLoginButtonRect(515, 256, 600, 276);
const CRect kSecondButtonRect(515, 306, 600, 326);
const CRect kNameFieldRect(442, 185, 597, 203);
const CRect kPasswordFieldRect(442, 210, 597, 228);
const CRect kSidePictureRect(16, 345, 216, 475);
const CRect kHeadingRect(442, 152, 690, 172);
const CRect kNameLabelRect(300, 186, 436, 204);
const CRect kPasswordLabelRect(300, 211, 436, 229);

// A free function, so that it fits m_pfnEnterAction, which is handed the dialog rather than called
// on it.
void EnterLogsIn(CKVTDlg *dialog)
{
    dialog->OnLogin();
}
} // namespace

void CKVTDlg::OnLoginButton()
{
    if (CKVTDlg *dlg = FromMainWindow())
        dlg->OnLogin();
}

void CKVTDlg::AddLoginFields()
{
    // The password field first, as on every login page.
    for (const UINT id : {kCtlPassword, kCtlLoginName})
    {
        // Each field goes into the page's control list through AddPageControl, so it is destroyed
        // with the rest of the page.
        auto field = std::make_unique<UIEdit>();
        const bool password = id == kCtlPassword;
        field->SetTextColor(ArgbToColorRef(vxcolour::kBlueSlate));
        field->SetFontSize(12);
        // Only the name field gets the rounded frame; the password field keeps the plain one.
        if (!password)
            field->SetRoundFrame(8, 8);
        // ES_PASSWORD masks the typed characters in the password field only; ES_AUTOHSCROLL lets
        // text longer than the box scroll.
        field->Create(WS_CHILD | ES_AUTOHSCROLL | (password ? ES_PASSWORD : 0),
                      password ? kPasswordFieldRect : kNameFieldRect, this, id);
        // Caps what can be typed into either field at kLoginFieldLimit characters.
        field->LimitText(kLoginFieldLimit);
        field->ShowWindow(SW_SHOW);
        AddPageControl(std::move(field));
    }
    // The name is typed first; left to itself, Qt would give the caret to the first field made.
    if (CWnd *name = GetDlgItem(kCtlLoginName))
        name->SetFocus();
}

void CKVTDlg::ShowLoginView()
{
    // Nobody is logged in: a device that arrives now has nobody to belong to.
    BeginPage(TRUE, kLoginTitle);
    AddPagePicture(kImgLoginPicture, kPictureRect, kCtlLoginPicture);
    AddPageButton(kLoginText, kLoginButtonRect, kCtlLoginButton, kImgLoginNormal, kImgLoginNormal,
                  kImgLoginPressed, kImgLoginHover, &CKVTDlg::OnLoginButton);
    // The button's caption is replaced by the loaded sign-up text plus " >"; when the button could
    // not be made, it is left out silently.
    if (UIButton *signUp =
            AddPageButton(kSignUpText, kSecondButtonRect, kCtlSignUp, kImgContinueNormal, kImgContinueNormal,
                          kImgContinuePressed, kImgContinueHover, &CKVTDlg::OnStartNewAccount))
        signUp->SetText((LoadStringText(kSignUpText) + u" >").GetString());
    AddLoginFields();
    AddPagePicture(kImgSidePicture, kSidePictureRect, kCtlSidePicture);
    AddCloseButton();
    AddPageLabel(kStrPleaseLogIn, kHeadingRect, kCtlLoginHeading, vxcolour::kGrey, 12);
    if (UIStatic *name = AddPageLabel(0, kNameLabelRect, kCtlLoginNameLabel, vxcolour::kGrey, 12, 2))
        name->SetText((LoadStringText(kNameText) + u":").GetString());
    if (UIStatic *password = AddPageLabel(0, kPasswordLabelRect, kCtlPasswordLabel, vxcolour::kGrey, 12, 2))
        password->SetText((LoadStringText(kPasswordText) + u":").GetString());
    AddPageLabel(kStrCreateAccountIfNew, CRect(250, 284, 600, 302), kCtlCreateAccountHint, vxcolour::kGrey,
                 12, 2);
    // Enter on this page acts as the Log In button.
    m_pfnEnterAction = &EnterLogsIn;
    EndPage();
}

void CKVTDlg::ShowLoginErrorView()
{
    // A new page over the login page: its fields start empty. The title stays as it is.
    m_bSavedIgnoreDeviceArrival = m_bIgnoreDeviceArrival;
    // The value before is kept in the saved flag, and arrivals are ignored while this page is up.
    m_bIgnoreDeviceArrival = TRUE;
    // Only the page's controls are torn down, not the whole page through BeginPage, so the title
    // stays; the new fields start empty.
    DestroyPageControls();
    AddPagePicture(kImgLoginFailedPicture, kPictureRect, kCtlLoginFailedPicture);
    AddPageButton(kLoginText, kLoginButtonRect, kCtlLoginButton, kImgLoginNormal, kImgLoginNormal,
                  kImgLoginPressed, kImgLoginHover, &CKVTDlg::OnLoginButton);
    // Here the second button exits through OnCloseButton, where the first login page offers
    // sign-up.
    AddPageButton(kExitText, kSecondButtonRect, kCtlExit, kImgExitNormal, kImgExitNormal, kImgExitPressed,
                  kImgExitHover, &CKVTDlg::OnCloseButton);
    AddLoginFields();
    AddPagePicture(kImgSidePicture, kSidePictureRect, kCtlSidePicture);
    AddCloseButton();
    AddPageLabel(kStrErrorOccurred, kHeadingRect, kCtlLoginHeading, vxcolour::kRed, 12);
    if (UIStatic *name = AddPageLabel(0, kNameLabelRect, kCtlLoginNameLabel, vxcolour::kGrey, 12, 2))
        name->SetText((LoadStringText(kNameText) + u":").GetString());
    if (UIStatic *password = AddPageLabel(0, kPasswordLabelRect, kCtlPasswordLabel, vxcolour::kGrey, 12, 2))
        password->SetText((LoadStringText(kPasswordText) + u":").GetString());
    // The wrong-name-or-password message runs across the top of the page, above the picture.
    AddPageLabel(kStrWrongIdOrPassword, CRect(60, 112, 660, 132), kCtlLoginErrorText, vxcolour::kRed, 12, 1);
    m_pfnEnterAction = &EnterLogsIn;
    EndPage();
}

void CKVTDlg::ShowReloginView()
{
    // The arrival flag stays as the page before left it.
    BeginPage(m_bIgnoreDeviceArrival, kReloginTitle);
    AddPagePicture(kImgReloginPicture, kPictureRect, kCtlReloginPicture);
    AddPageButton(kLoginText, kLoginButtonRect, kCtlLoginButton, kImgLoginNormal, kImgLoginNormal,
                  kImgLoginPressed, kImgLoginHover, &CKVTDlg::OnLoginButton);
    // Unlike the other two login pages, no side picture and no second button are added.
    AddLoginFields();
    AddCloseButton();
    AddPageLabel(kStrLoginInfo, kHeadingRect, kCtlLoginHeading, vxcolour::kGrey, 12);
    // This page captions the name field with the login-name text, not the plain name text.
    if (UIStatic *name = AddPageLabel(0, kNameLabelRect, kCtlLoginNameLabel, vxcolour::kGrey, 12, 2))
        name->SetText((LoadStringText(kLoginNameText) + u":").GetString());
    if (UIStatic *password = AddPageLabel(0, kPasswordLabelRect, kCtlPasswordLabel, vxcolour::kGrey, 12, 2))
        password->SetText((LoadStringText(kPasswordText) + u":").GetString());
    m_pfnEnterAction = &EnterLogsIn;
    EndPage();
}

void CKVTDlg::OnStartNewAccount()
{
    CKVTDlg *dlg = FromMainWindow();
    if (!dlg)
        return;
    // The sign-up form always opens in imperial units.
    dlg->SetDistanceUnit(FALSE);
    dlg->ShowNewAccountView();
}

void CKVTDlg::OnReloginContinue()
{
    CKVTDlg *dlg = FromMainWindow();
    if (!dlg)
        return;
    // An open prompt is ended first, so its modal loop returns before the page under it changes.
    if (dlg->m_pPromptDlg)
        dlg->m_pPromptDlg->EndDialog(IDOK);
    // A missing database counts as a failed log-out, and the user stays on the error page.
    if (!dlg->m_pDatabase || !dlg->m_pDatabase->Logout())
    {
        dlg->ShowLogOutErrorView();
        return;
    }
    // The flags are cleared before ResetUserSession, which rebuilds the graph and wipes the stored
    // user fields and password.
    dlg->m_bLoggedIn = FALSE;
    dlg->m_bImported = FALSE;
    dlg->ResetUserSession();
    dlg->ShowReloginView();
}
