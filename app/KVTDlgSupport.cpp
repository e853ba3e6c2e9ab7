// The My Support page with the program's name and version; its Remove Account leads to the
// removal's pages (KVTDlgRemoveAccount.cpp).

#include "app/KVTDlg.h"
#include "app/ModuleVersion.h"
#include "store/KvtDatabase.h"
#include "ui/UIButton.h"
#include "ui/UIStatic.h"

namespace
{
constexpr ARGB kTextColour = 0xFF4D4948;

constexpr UINT kSupportTitle = 198;
constexpr UINT kRemoveAccountText = 214;
constexpr UINT kVersionWord = 207;
constexpr UINT kVersionUnavailable = 715;
constexpr UINT kLogOutText = 378;

constexpr UINT kLogOutButtonId = 1093;
constexpr UINT kRemoveAccountButtonId = 1142;
constexpr UINT kVersionLabelId = 1143;
const CRect kLogOutRect(555, 66, 640, 89);

void AddLogOutButton(CKVTDlg &dlg)
{
    dlg.AddPageButton(kLogOutText, kLogOutRect, kLogOutButtonId, 472, 471, 470, 471, &CKVTDlg::OnLogOut, 10);
}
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
    AddLogOutButton(*this);
    // Never disabled here: whether the account may go is the button's own question.
    AddPageButton(kRemoveAccountText, CRect(220, 170, 337, 200), kRemoveAccountButtonId, 493, 493, 491, 492,
                  &CKVTDlg::OnRemoveAccount, 11);
    if (UIStatic *version = AddPageLabel(0, CRect(220, 100, 720, 140), kVersionLabelId, kTextColour, 18))
        version->SetText(VersionText().GetString());
    AddCloseButton();
    EndPage();
}
