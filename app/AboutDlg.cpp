/*
 * The About box: set-up draws the background, then takes the product name from the program's
 * version block, falling back to the title string in the dialog's language when that name is
 * empty. It shows the name and version as two labels and adds an OK button, all owned by the
 * dialog. The button's callback is a plain function, so it reaches the open box through
 * g_openAbout, which set-up sets last and both OnDestroy and the destructor clear.
 */
#include "app/AboutDlg.h"

#include "app/ModuleVersion.h"
#include "platform/sys/Languages.h"
#include "resources/ImageIds.h"
#include "resources/StringIds.h"
#include "ui/Palette.h"

namespace
{
constexpr UINT kBackground = kImgSaveChangesBackground;
constexpr UINT kTitleText = kStrMainTitle;

// Button callbacks are plain functions; the box is modal, so at most one is up.
CAboutDlg *g_openAbout = nullptr;
} // namespace

CAboutDlg::CAboutDlg(WORD language, CWnd *parent) : UIDialog(kTemplate, parent), m_wLanguage(language) {}

CAboutDlg::~CAboutDlg()
{
    // The controls go before the dialog's window.
    m_pOk.reset();
    m_pVersion.reset();
    m_pProductName.reset();
    // Cleared here as well as in OnDestroy, so the pointer never outlives the object it names.
    if (g_openAbout == this)
        g_openAbout = nullptr;
}

BOOL CAboutDlg::OnInitDialog()
{
    UIDialog::OnInitDialog();
    SetBackgroundImage(kBackground, kImageLanguage);
    // Font style 0 for Traditional Chinese and 1 for every other language; the name label and the
    // button take it.
    const int style = m_wLanguage == kLangTraditionalChinese ? 0 : 1;

    CModuleVersion version;
    version.Load(nullptr);
    std::u16string name = version.GetProductName();
    // An empty product name would leave the caption and label blank, so the title string stands
    // in.
    if (name.empty())
    {
        CString title;
        title.LoadString(nullptr, kTitleText, m_wLanguage);
        name = title.str();
    }
    SetWindowText(name.c_str());

    m_pProductName = std::make_unique<UIStatic>();
    m_pProductName->SetTextColor(vxcolour::kCharcoal);
    m_pProductName->SetFontSize(18);
    m_pProductName->SetFontStyle(style);
    m_pProductName->SetAlignment(1);
    m_pProductName->Create(name.c_str(), CRect(30, 40, 350, 70), this, kProductNameId, WS_CHILD | WS_VISIBLE);

    m_pVersion = std::make_unique<UIStatic>();
    m_pVersion->SetTextColor(vxcolour::kGrey);
    m_pVersion->SetFontSize(14);
    m_pVersion->SetAlignment(1);
    m_pVersion->Create(version.GetProductVersion().c_str(), CRect(30, 80, 350, 100), this, kVersionId,
                       WS_CHILD | WS_VISIBLE);

    m_pOk = std::make_unique<UIButton>();
    m_pOk->SetTextColors(vxcolour::kNearBlack, vxcolour::kWhite, vxcolour::kWhite, vxcolour::kNearBlack);
    m_pOk->SetFontSize(11);
    m_pOk->SetFontStyle(style);
    m_pOk->SetAlignment(1);
    m_pOk->m_bCacheBackground = TRUE;
    m_pOk->Create(vxwin::ButtonText(IDOK, m_wLanguage).c_str(), CRect(147, 140, 232, 163), this, IDOK);
    m_pOk->SetImages(kImgPushNormal, kImgPushHover, kImgPushPressed, kImgPushHover, kImageLanguage);
    m_pOk->SetClickCallback(&CAboutDlg::OnOkClicked);
    m_pOk->ShowWindow(SW_SHOW);

    // Set only once every control exists.
    g_openAbout = this;
    return TRUE;
}

void CAboutDlg::OnDestroy()
{
    if (g_openAbout == this)
        g_openAbout = nullptr;
    UIDialog::OnDestroy();
}

void CAboutDlg::OnOkClicked()
{
    // With no About box open, a click ends nothing.
    if (g_openAbout)
        g_openAbout->EndDialog(IDOK);
}
