/*
 * Shows for a moment that the monitor was connected or disconnected. OnInitDialog takes the
 * language from the main dialog when there is one, and otherwise the system default. It then lays
 * out a picture and two labels that carry the same text, and starts the close timer; OnTimer later
 * ends the prompt as cancelled. OnInitDialog reads m_nConnected and m_nDisplayTime, so both must
 * be set before the prompt runs.
 */
#include "ui/ConnectStatusChangeDlg.h"

#include "platform/sys/Languages.h"
#include "resources/ImageIds.h"
#include "resources/StringIds.h"
#include "ui/DialogParts.h"
#include "ui/MainDialogSeam.h"
#include "ui/Palette.h"

namespace
{
constexpr UINT kBackground = kImgMainBackground;
constexpr UINT kConnectedText = kStrDeviceConnected;
constexpr UINT kDisconnectedText = kStrDeviceDisconnected;
} // namespace

CConnectStatusChangeDlg::CConnectStatusChangeDlg(CWnd *parent) : UIDialog(kTemplate, parent) {}

CConnectStatusChangeDlg::~CConnectStatusChangeDlg()
{
    // The labels go before the dialog's window.
    m_pImage.reset();
    m_pCaption.reset();
    m_pTitle.reset();
}

BOOL CConnectStatusChangeDlg::OnInitDialog()
{
    UIDialog::OnInitDialog();
    const MainDialogSeam *main = vxui::GetMainDialogSeam();
    const WORD language = main ? main->GetLanguage() : vxwin::GetDefaultLanguage();
    // 0 for Traditional Chinese and 1 for every other language, handed to both labels as their
    // font style.
    const int style = language == kLangTraditionalChinese ? 0 : 1;
    SetBackgroundImage(kBackground, kImageLanguage);

    const bool connected = m_nConnected != 0;
    m_pImage = std::make_unique<UIStatic>();
    m_pImage->Create(nullptr, CRect(275, 240, 423, 296), this, connected ? 1062 : 1063, WS_CHILD);
    m_pImage->SetImageResource(connected ? kImgDeviceConnected : kImgDeviceDisconnected, 0, kImageLanguage);

    const CString text = vxui::LoadText(connected ? kConnectedText : kDisconnectedText, language);
    m_pCaption = vxui::MakeLabel(this, text.GetString(), CRect(275, 296, 423, 316), 1260,
                                 {vxcolour::kCharcoal, 11, style, Gdiplus::StringAlignmentCenter}, WS_CHILD);
    m_pTitle = vxui::MakeLabel(this, text.GetString(), CRect(40, 62, 240, 92), 1215,
                               {.colour = vxcolour::kWhite, .size = 18, .fontStyle = style}, WS_CHILD);

    // The three controls are created without WS_VISIBLE and are shown together once all of them
    // exist.
    m_pImage->ShowWindow(SW_SHOW);
    m_pCaption->ShowWindow(SW_SHOW);
    m_pTitle->ShowWindow(SW_SHOW);
    SetTimer(kCloseTimer, m_nDisplayTime);
    return TRUE;
}

void CConnectStatusChangeDlg::OnTimer(UINT_PTR id)
{
    if (id != kCloseTimer)
        return;
    // The timer is killed first so it cannot fire again while the prompt closes.
    KillTimer(kCloseTimer);
    OnCancel();
}
