// The My Support page with the program's name and version; its Remove Account leads to the
// removal's pages (KVTDlgRemoveAccount.cpp).

#include "app/ControlIds.h"
#include "app/KVTDlg.h"
#include "app/ModuleVersion.h"
#include "resources/ImageIds.h"
#include "resources/StringIds.h"
#include "store/KvtDatabase.h"
#include "ui/UIButton.h"
#include "ui/UIStatic.h"

namespace
{
constexpr UINT kSupportTitle = kStrMySupport;
constexpr UINT kRemoveAccountText = kStrRemoveAccount;
constexpr UINT kVersionWord = kStrVersion;
constexpr UINT kVersionUnavailable = kStrNoVersionInfo;

} // namespace

int CKVTDlg::LoadProgramVersion(CModuleVersion *version)
{
    return version ? version->Load(nullptr) : 0;
}

CString CKVTDlg::VersionText()
{
    CModuleVersion version;
    if (!LoadProgramVersion(&version))
        return LoadStringText(kVersionUnavailable);
    return CString(version.GetProductName()) + u" " + LoadStringText(kVersionWord) + u" " +
           CString(version.GetProductVersion());
}

void CKVTDlg::ShowSupportView()
{
    BeginPage(FALSE, kSupportTitle);
    m_nCurrentView = KvtView::Support;
    BuildNavigationBarFor(NavigationPage::Support);
    AddLogOutButton();
    // Never disabled here: whether the account may go is the button's own question.
    AddPageButton(kRemoveAccountText, CRect(220, 170, 337, 200), kCtlRemoveAccount, kImgDateContinueNormal,
                  kImgDateContinueNormal, kImgDateContinuePressed, kImgDateContinueHover,
                  &CKVTDlg::OnRemoveAccount, 11);
    if (UIStatic *version =
            AddPageLabel(0, CRect(220, 100, 720, 140), kCtlVersionLabel, vxcolour::kCharcoal, 18))
        version->SetText(VersionText().GetString());
    AddCloseButton();
    EndPage();
}
