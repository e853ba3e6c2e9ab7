/*
 * Builds the layouts of the message, re-login/continue and save-changes prompts on
 * UIPromptDialog's shared helpers. Each OnInitDialog runs the base set-up first, then sets a
 * background picture and creates its labels and buttons at fixed positions from string ids loaded
 * in the prompt's language. The message prompt's button ends whatever message prompt the main
 * window reports as open. The two-button prompts pass the owner's callbacks to their buttons when
 * they are made. Each destructor frees its controls in the reverse of their creation order.
 */
#include "ui/PromptDialogs.h"

#include "platform/sys/Languages.h"
#include "resources/ImageIds.h"
#include "resources/StringIds.h"
#include "ui/Palette.h"
#include "ui/PromptOwner.h"

namespace
{
// Background picture ids for the wide prompts and the save-changes prompt; the other constants
// name the captions' string ids.
constexpr UINT kWideBackground = kImgPromptBackground;
constexpr UINT kSaveChangesBackground = kImgSaveChangesBackground;
// Caption size of the prompts' buttons, in the font size unit the button helper takes.
constexpr int kButtonSize = 11;
constexpr UINT kCancelText = kStrCancel;
constexpr UINT kContinueText = kStrContinue;
constexpr UINT kReloginText = kStrRelogin;
constexpr UINT kSaveText = kStrSave;
constexpr UINT kSaveChangesText = kStrSaveChanges;
constexpr UINT kDontSaveText = kStrDontSave;
} // namespace

namespace vxui
{
// The owner of the open prompts, reached through the application's main window without the kit
// knowing its class.
PromptOwner *MainPromptOwner()
{
    // Null when there is no main window or it does not implement PromptOwner.
    return dynamic_cast<PromptOwner *>(AfxGetMainWnd());
}
} // namespace vxui

// Style 0 for Traditional Chinese and 1 for every other language; every label and button of the
// prompt uses it.
UIPromptDialog::UIPromptDialog(UINT templateId, WORD language, CWnd *parent)
    : UIDialog(templateId, parent), m_wLanguage(language),
      m_nFontStyle(language == kLangTraditionalChinese ? 0 : 1)
{
}

UIPromptDialog::~UIPromptDialog() = default;

// Every label is centred horizontally and uses the prompt's language and font style; only the
// colour, size, line mode and window style vary.
std::unique_ptr<UIStatic> UIPromptDialog::MakeLabel(UINT textId, const CRect &rect, UINT id, ARGB colour,
                                                    int size, BOOL multiLine, DWORD style)
{
    return vxui::MakeLabel(this, vxui::LoadText(textId, m_wLanguage).GetString(), rect, id,
                           {colour, size, m_nFontStyle, Gdiplus::StringAlignmentCenter}, style, multiLine);
}

// The callback is passed by value when the button is made, so one set on the prompt afterwards
// does not reach this button.
std::unique_ptr<UIButton> UIPromptDialog::MakeButton(UINT textId, const CRect &rect, UINT id, int size,
                                                     const vxui::ButtonPictures &pictures,
                                                     ButtonClickCallback callback)
{
    return vxui::MakeButton(this, vxui::LoadText(textId, m_wLanguage).GetString(), rect, id, size,
                            m_nFontStyle, pictures, callback);
}

// ---- CMessageDlg ----------------------------------------------------------------------------

CMessageDlg::CMessageDlg(WORD language, CWnd *parent) : UIPromptDialog(kTemplate, language, parent) {}

// Children are released before the base dialog goes, in the reverse order of their creation.
CMessageDlg::~CMessageDlg()
{
    m_pButton.reset();
    m_pMessage.reset();
    m_pTitle.reset();
}

BOOL CMessageDlg::OnInitDialog()
{
    // The base set-up runs before any child is made, so the dialog window exists as their parent.
    UIDialog::OnInitDialog();
    SetBackgroundImage(kWideBackground, kImageLanguage);
    // White title in the top band of the picture; the message below wraps over several lines at
    // size 18.
    m_pTitle = MakeLabel(m_nTitleId, CRect(100, 10, 430, 25), kTitleId, vxcolour::kWhite, 14);
    m_pMessage = MakeLabel(m_nMessageId, CRect(60, 100, 470, 160), kMessageId, vxcolour::kCharcoal, 18, TRUE);
    // The Cancel caption on the push-button pictures; hover also serves as the fourth state
    // picture.
    m_pButton = MakeButton(kCancelText, CRect(220, 305, 305, 328), kButtonId, kButtonSize,
                           {kImgPushNormal, kImgPushHover, kImgPushPressed, kImgPushHover},
                           &CMessageDlg::OnButtonClicked);
    return TRUE;
}

// Static, so it cannot use this dialog: it ends the prompt the main window reports as open. With
// no owner or no open prompt, a click does nothing.
void CMessageDlg::OnButtonClicked()
{
    // The prompt is asked for through the owner each time, so a prompt closed meanwhile is not
    // touched.
    PromptOwner *owner = vxui::MainPromptOwner();
    if (CDialog *prompt = owner ? owner->GetOpenMessagePrompt() : nullptr)
        prompt->OnOK();
}

// ---- CReloginContinueDlg --------------------------------------------------------------------

CReloginContinueDlg::CReloginContinueDlg(WORD language, CWnd *parent)
    : UITwoButtonPrompt(kTemplate, language, parent)
{
}

// Released in the reverse order of creation.
CReloginContinueDlg::~CReloginContinueDlg()
{
    m_pSecondButton.reset();
    m_pSecondMessage.reset();
    m_pFirstButton.reset();
    m_pFirstMessage.reset();
    m_pTitle.reset();
}

// The owner must set both callbacks before the dialog is created; they are copied into the buttons
// here.
BOOL CReloginContinueDlg::OnInitDialog()
{
    UIDialog::OnInitDialog();
    SetBackgroundImage(kWideBackground, kImageLanguage);
    m_pTitle = MakeLabel(m_nTitleId, CRect(100, 10, 430, 25), kTitleId, vxcolour::kWhite, 14);
    m_pFirstMessage =
        MakeLabel(m_nFirstMessageId, CRect(60, 100, 470, 142), kFirstMessageId, vxcolour::kCharcoal, 12);
    // The German caption is longer than the button is wide.
    m_pFirstButton = MakeButton(
        kReloginText, CRect(220, 145, 305, 168), kFirstButtonId, m_wLanguage == kLangGerman ? 9 : kButtonSize,
        {kImgLoginNormal, kImgLoginHover, kImgLoginPressed, kImgLoginHover}, m_pfnFirst);
    // The second message and its button sit in the lower half, mirroring the first pair above.
    m_pSecondMessage =
        MakeLabel(m_nSecondMessageId, CRect(60, 260, 470, 302), kSecondMessageId, vxcolour::kCharcoal, 12);
    // Continue always uses the standard caption size, unlike Re-login.
    m_pSecondButton = MakeButton(
        kContinueText, CRect(220, 305, 305, 328), kSecondButtonId, kButtonSize,
        {kImgContinueNormal, kImgContinueHover, kImgContinuePressed, kImgContinueHover}, m_pfnSecond);
    return TRUE;
}

// ---- CSaveChangesDlg ------------------------------------------------------------------------

CSaveChangesDlg::CSaveChangesDlg(WORD language, CWnd *parent) : UITwoButtonPrompt(kTemplate, language, parent)
{
}

// Released in the reverse order of creation: Save, then Don't Save, then the message.
CSaveChangesDlg::~CSaveChangesDlg()
{
    m_pSave.reset();
    m_pDiscard.reset();
    m_pMessage.reset();
}

// Uses the smaller save-changes picture; its message text is fixed, so no string id is set by the
// owner.
BOOL CSaveChangesDlg::OnInitDialog()
{
    UIDialog::OnInitDialog();
    // The picture's own size gives the dialog's look; the controls below are placed in its
    // coordinates.
    SetBackgroundImage(kSaveChangesBackground, kImageLanguage);
    m_pMessage = MakeLabel(kSaveChangesText, CRect(30, 30, 350, 70), kMessageId, vxcolour::kCharcoal, 12);
    // Don't Save sits on the left with the second callback.
    m_pDiscard = MakeButton(kDontSaveText, CRect(35, 150, 120, 173), kDiscardButtonId, kButtonSize,
                            {kImgPushNormal, kImgPushHover, kImgPushPressed, kImgPushHover}, m_pfnSecond);
    // Save sits on the right with the first callback.
    m_pSave = MakeButton(kSaveText, CRect(260, 150, 345, 173), kSaveButtonId, kButtonSize,
                         {kImgSaveNormal, kImgSaveHover, kImgSavePressed, kImgSaveHover}, m_pfnFirst);
    return TRUE;
}
