// The removal of an account, reached from My Support: the warning page, the deletion itself and
// the page that confirms it.

#include "app/ControlIds.h"
#include "app/KVTDlg.h"
#include "resources/ImageIds.h"
#include "resources/StringIds.h"
#include "store/KvtDatabase.h"
#include "ui/UIButton.h"
#include "ui/UIStatic.h"

namespace
{
constexpr UINT kRemoveAccountText = kStrRemoveAccount;
constexpr UINT kDataEditTitle = kStrDataEdit;

const CRect kWarningPictureRect(80, 150, 144, 214);
} // namespace

void CKVTDlg::OnRemoveAccount()
{
    CKVTDlg *dlg = FromMainWindow();
    if (!dlg)
        return;
    // The maker's other program works on the same records: nothing is removed while it runs.
    if (dlg->IsOtherAppRunning())
    {
        dlg->PostMessage(WM_KVT_OTHER_APP_RUNNING, 0, 0);
        return;
    }
    dlg->ShowRemoveAccountView();
}

void CKVTDlg::ShowRemoveAccountView()
{
    // TRUE: device arrivals are ignored while the warning is shown.
    BeginPage(TRUE, kRemoveAccountText);
    AddLogOutButton();
    AddPagePicture(kImgWarningBadge, kWarningPictureRect, kCtlRemoveWarningPicture);
    AddPageButton(kStrProceed, CRect(260, 300, 345, 323), kCtlRemoveProceed, kImgPushNormal, kImgPushHover,
                  kImgPushPressed, kImgPushHover, &CKVTDlg::OnRemoveAccountProceed);
    AddPageButton(kStrCancel, CRect(360, 300, 445, 323), kCtlRemoveCancel, kImgPushNormal, kImgPushHover,
                  kImgPushPressed, kImgPushHover, &CKVTDlg::OnRemoveAccountCancel);
    AddCloseButton();
    AddPageLabel(kStrWarning, CRect(160, 150, 600, 180), kCtlNoticeTitle, vxcolour::kRed, 18);
    AddPageLabel(kStrAccountWillBeDeleted, CRect(160, 190, 640, 230), kCtlNoticeText, vxcolour::kGrey, 12, 0,
                 TRUE);
    AddPageLabel(kStrConfirmProceed, CRect(160, 240, 640, 270), kCtlNoticeQuestion, vxcolour::kGrey, 12, 0,
                 TRUE);
    BuildNavigationBarFor(NavigationPage::RemoveAccount);
    EndPage();
}

void CKVTDlg::OnRemoveAccountProceed()
{
    CKVTDlg *dlg = FromMainWindow();
    if (!dlg)
        return;
    // A refused deletion leaves every row in place and the user logged in, on this page.
    if (!dlg->m_pDatabase || !dlg->m_pDatabase->DeleteUser())
    {
        dlg->ShowEraseAccountFailed();
        return;
    }
    // The flags are cleared before ResetUserSession, and then the confirmation page is built. That
    // page has no log-out button and no navigation bar, since no one is logged in.
    dlg->m_bLoggedIn = FALSE;
    dlg->m_bImported = FALSE;
    dlg->ResetUserSession();
    dlg->ShowAccountDeletedView();
}

void CKVTDlg::ShowAccountDeletedView()
{
    BeginPage(TRUE, kDataEditTitle);
    AddPagePicture(kImgWarningBadge, kWarningPictureRect, kCtlRemovedPicture);
    // Register Now leads to the New Account page. Later leads to the login page.
    AddPageButton(kStrRegisterNow, CRect(260, 300, 345, 323), kCtlRegisterNow, kImgPushNormal, kImgPushHover,
                  kImgPushPressed, kImgPushHover, &CKVTDlg::OnRegisterNow);
    AddPageButton(kStrLater, CRect(360, 300, 445, 323), kCtlRegisterLater, kImgPushNormal, kImgPushHover,
                  kImgPushPressed, kImgPushHover, &CKVTDlg::OnRegisterLater);
    AddCloseButton();
    AddPageLabel(kStrAccountDeleted, CRect(160, 150, 600, 180), kCtlNoticeTitle, vxcolour::kCharcoal, 18);
    AddPageLabel(kStrAccountRemoved, CRect(160, 190, 640, 230), kCtlNoticeText, vxcolour::kGrey, 12, 0, TRUE);
    AddPageLabel(kStrRegisterAgain, CRect(160, 240, 640, 280), kCtlNoticeQuestion, vxcolour::kGrey, 12, 0,
                 TRUE);
    EndPage();
}

void CKVTDlg::OnRemoveAccountCancel()
{
    // Cancel returns to My Support without touching the store.
    if (CKVTDlg *dlg = FromMainWindow())
        dlg->ShowSupportView();
}

void CKVTDlg::OnRegisterNow()
{
    if (CKVTDlg *dlg = FromMainWindow())
        dlg->ShowNewAccountView();
}

void CKVTDlg::OnRegisterLater()
{
    if (CKVTDlg *dlg = FromMainWindow())
        dlg->ShowLoginView();
}
