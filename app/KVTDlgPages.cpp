/*
 * Pages are built from controls the dialog owns in m_aPageControls. Each page builder calls
 * BeginPage, which deletes the previous page's controls and sets or hides the title. It then adds
 * labels, pictures and buttons, each through AddPageControl, and calls EndPage to repaint. The
 * status line is one red label with a fixed id: it is created on first use and afterwards only
 * given new text, so it lasts as long as its page. Click handlers here reach the dialog through
 * the application's main window rather than through this.
 */
#include <new>

#include "app/ControlIds.h"
#include "app/DialogText.h"
#include "app/KVTDlg.h"
#include "platform/sys/Languages.h"
#include "resources/ImageIds.h"
#include "resources/StringIds.h"
#include "ui/Calendar.h"
#include "ui/DataGraph.h"
#include "ui/UIButton.h"
#include "ui/UIStatic.h"

namespace
{
constexpr UINT kMemoryErrorText = kStrMemoryAllocationError;
// Status line placements: the plain one is 500 wide and the wide one 600, both a single 20-pixel
// line at the same top; the multi-line one is 400 by 40, further right.
const CRect kStatusRect(100, 98, 600, 118);
const CRect kStatusWideRect(50, 98, 650, 118);
const CRect kStatusMultiLineRect(230, 100, 630, 140);

// The window's rectangle in its parent's client coordinates.
CRect RectInParent(CWnd *wnd)
{
    // GetWindowRect gives screen coordinates; converted to the parent's client area they mark
    // exactly what the parent must repaint. Without a parent the rectangle stays in screen
    // coordinates.
    CRect rect;
    wnd->GetWindowRect(&rect);
    if (CWnd *parent = wnd->GetParent())
        parent->ScreenToClient(&rect);
    return rect;
}

// The share and log-out buttons.
} // namespace

CString CKVTDlg::LoadStringText(UINT id) const
{
    CString text;
    // Every page text comes through here in m_nLanguage, so a change of language shows on the next
    // page built.
    text.LoadString(nullptr, id, m_nLanguage);
    return text;
}

CKVTDlg *CKVTDlg::FromMainWindow()
{
    // dynamic_cast yields null when there is no main window or it is not this dialog class, so
    // callers test for null instead of using a wrong pointer.
    return dynamic_cast<CKVTDlg *>(AfxGetMainWnd());
}

void CKVTDlg::WithMainDialog(void (CKVTDlg::*action)())
{
    // The action runs on the main dialog, not necessarily on this; with no main dialog nothing
    // happens.
    if (CKVTDlg *dlg = FromMainWindow())
        (dlg->*action)();
}

// ---- the page container -----------------------------------------------------------------

bool CKVTDlg::ReservePageControls(std::size_t room)
{
    // A failed reserve throws bad_alloc, which is caught here and turned into false, so callers
    // get a flag instead of an exception.
    try
    {
        m_aPageControls.reserve(room);
        return true;
    }
    catch (const std::bad_alloc &)
    {
        return false;
    }
}

CWnd *CKVTDlg::AddPageControl(std::unique_ptr<CWnd> control)
{
    if (!control)
        return nullptr;
    // Room grows by a fixed step, and is kept from page to page.
    if (m_aPageControls.size() >= m_aPageControls.capacity() &&
        !ReservePageControls(m_aPageControls.capacity() + kPageControlStep))
    {
        // A control that is on no page would never be deleted: it goes at once.
        control.reset();
        ::MessageBoxEx(m_hWnd, LoadStringText(kMemoryErrorText).GetString(), nullptr, MB_ICONERROR,
                       m_nLanguage);
        return nullptr;
    }
    // Cannot throw: the room is there.
    m_aPageControls.push_back(std::move(control));
    // The array keeps ownership. Reallocation moves only the unique_ptrs, so this pointer stays
    // valid until the entry itself is deleted.
    return m_aPageControls.back().get();
}

CWnd *CKVTDlg::PageControl(std::size_t index) const
{
    // An index past the end gives null rather than reading outside the array.
    return index < m_aPageControls.size() ? m_aPageControls[index].get() : nullptr;
}

void CKVTDlg::DestroyPageControls()
{
    // The page is often deleted from a callback of one of its own controls, and deleting a
    // control can set off messages to the dialog: each entry leaves the array before its
    // control is deleted, so nothing reached meanwhile finds a control half gone, and the loop
    // stops at the count it started with.
    const std::size_t count = m_aPageControls.size();
    // The second test keeps i inside the array if it shrank while a control was being deleted.
    for (std::size_t i = 0; i < count && i < m_aPageControls.size(); ++i)
    {
        std::unique_ptr<CWnd> control = std::move(m_aPageControls[i]);
        control.reset();
    }
    // Keeps the room: clear() never gives capacity back.
    m_aPageControls.clear();
    // The save-changes prompt asks about the page just deleted: its buttons could no longer end it.
    if (m_pChildPage && m_pSaveChangesDlg)
        m_pSaveChangesDlg->EndDialog(IDCANCEL);
    m_pChildPage = nullptr;
    // Page builders must set their Enter action after BeginPage, because BeginPage clears it here.
    m_pfnEnterAction = nullptr;
}

// ---- steps every page builder shares ------------------------------------------------------

void CKVTDlg::BeginPage(BOOL ignoreDeviceArrival, UINT titleId)
{
    // The previous flag is saved before the page's own choice replaces it.
    m_bSavedIgnoreDeviceArrival = m_bIgnoreDeviceArrival;
    m_bIgnoreDeviceArrival = ignoreDeviceArrival;
    // The old controls go before any new one is made, so GetDlgItem lookups such as the status
    // line's find only the new page's controls.
    DestroyPageControls();
    // The graph and the calendar are not page controls. They are hidden here, not deleted, and a
    // page that wants them shows them again.
    if (m_pRunGraph && m_pRunGraph->m_hWnd)
        m_pRunGraph->ShowWindow(SW_HIDE);
    if (m_pCalendar && m_pCalendar->m_hWnd)
        m_pCalendar->ShowWindow(SW_HIDE);
    if (!m_pGreeting || !m_pGreeting->m_hWnd)
        return;
    // A title id of 0 means no title, and the greeting is hidden.
    if (titleId == 0)
    {
        m_pGreeting->ShowWindow(SW_HIDE);
        return;
    }
    m_pGreeting->SetText(LoadStringText(titleId).GetString());
    // Size 18 is set again because ShowUserNameTitle may have shrunk the font for a long name.
    m_pGreeting->SetFontSize(18);
    m_pGreeting->ShowWindow(SW_SHOW);
    m_pGreeting->Invalidate(TRUE);
}

UIStatic *CKVTDlg::AddPageLabel(UINT textId, const CRect &rect, UINT id, ARGB colour, int size, int alignment,
                                BOOL multiLine)
{
    auto label = std::make_unique<UIStatic>();
    label->SetTextColor(colour);
    label->SetFontSize(size);
    label->SetFontStyle(PageFontStyle());
    label->SetAlignment(alignment);
    label->SetMultiLine(multiLine);
    const CString text = textId ? LoadStringText(textId) : CString();
    // The window is created without WS_VISIBLE and shown once its style is set. If the container
    // refuses it, it is deleted and the caller gets null.
    label->Create(text.GetString(), rect, this, id, WS_CHILD);
    label->ShowWindow(SW_SHOW);
    return static_cast<UIStatic *>(AddPageControl(std::move(label)));
}

UIStatic *CKVTDlg::AddPagePicture(UINT imageId, const CRect &rect, UINT id)
{
    auto picture = std::make_unique<UIStatic>();
    picture->Create(nullptr, rect, this, id, WS_CHILD);
    picture->SetImageResource(imageId, 0, kImageLanguage);
    picture->ShowWindow(SW_SHOW);
    return static_cast<UIStatic *>(AddPageControl(std::move(picture)));
}

UIButton *CKVTDlg::AddPageButton(UINT textId, const CRect &rect, UINT id, UINT normal, UINT disabled,
                                 UINT pressed, UINT hover, ButtonClickCallback callback, int size)
{
    auto button = std::make_unique<UIButton>();
    button->SetTextColors(vxcolour::kNearBlack, vxcolour::kWhite, vxcolour::kWhite, vxcolour::kNearBlack);
    button->SetFontSize(size);
    button->SetFontStyle(PageFontStyle());
    button->SetAlignment(1);
    const CString text = textId ? LoadStringText(textId) : CString();
    button->Create(text.GetString(), rect, this, id);
    button->SetImages(normal, disabled, pressed, hover, kImageLanguage);
    button->SetClickCallback(callback);
    button->ShowWindow(SW_SHOW);
    return static_cast<UIButton *>(AddPageControl(std::move(button)));
}

void CKVTDlg::AddCloseButton()
{
    // A textless 26 by 26 button at the top right. Its handler posts WM_CLOSE to the main dialog.
    AddPageButton(0, CRect(645, 64, 671, 90), kCtlCloseButton, kImgCloseNormal, kImgCloseNormal,
                  kImgCloseNormal, kImgCloseHover, &CKVTDlg::OnCloseButton);
}

void CKVTDlg::AddLogOutButton()
{
    AddPageButton(kStrLogOut, CRect(555, 66, 640, 89), kCtlLogOut, kImgPushNormal, kImgPushHover,
                  kImgPushPressed, kImgPushHover, &CKVTDlg::OnLogOut, 10);
}

void CKVTDlg::EndPage()
{
    // The whole dialog is erased and repainted once, after every control of the page is in place.
    Invalidate(TRUE);
}

// ---- status line ---------------------------------------------------------------------------

void CKVTDlg::ShowStatusLine(LPCWSTR text, const CRect &rect, int alignment, BOOL multiLine)
{
    // For a line already on the page, the alignment stays as it was created. The rectangle is
    // applied only when multiLine is asked for.
    if (auto *line = dynamic_cast<UIStatic *>(GetDlgItem(kCtlStatusLine)))
    {
        if (multiLine)
        {
            line->MoveWindow(rect.left, rect.top, rect.Width(), rect.Height(), TRUE);
            line->Invalidate(TRUE);
        }
        line->SetText(text);
        // The line's area in the dialog is invalidated too, so the dialog repaints what lies under
        // the old text.
        const CRect where = RectInParent(line);
        InvalidateRect(&where, TRUE);
        line->Invalidate(TRUE);
        return;
    }
    auto line = std::make_unique<UIStatic>();
    line->SetTextColor(vxcolour::kRed);
    line->SetFontSize(12);
    line->SetFontStyle(PageFontStyle());
    line->SetAlignment(alignment);
    line->SetMultiLine(multiLine);
    // The fixed id lets later calls find the line through GetDlgItem. As a page control, it goes
    // with the page.
    line->Create(text, rect, this, kCtlStatusLine, WS_CHILD);
    line->ShowWindow(SW_SHOW);
    if (AddPageControl(std::move(line)))
        InvalidateRect(&rect, TRUE);
}

void CKVTDlg::ShowStatusText(UINT textId)
{
    ShowStatusLine(LoadStringText(textId).GetString(), kStatusRect, 1, FALSE);
}

void CKVTDlg::ShowStatusTextWide(UINT textId)
{
    ShowStatusLine(LoadStringText(textId).GetString(), kStatusWideRect, 1, FALSE);
}

void CKVTDlg::ShowStatusTextMultiLine(UINT textId)
{
    ShowStatusLine(LoadStringText(textId).GetString(), kStatusMultiLineRect, 0, TRUE);
}

void CKVTDlg::ShowRegisterDeviceFailed()
{
    ShowStatusText(kStrRegisterDeviceFailed);
}

void CKVTDlg::ShowEraseAccountFailed()
{
    ShowStatusText(kStrEraseAccountFailed);
}

void CKVTDlg::ShowStatusString(LPCWSTR text)
{
    // A null text shows as an empty line.
    ShowStatusLine(text ? text : u"", kStatusRect, 1, FALSE);
}

void CKVTDlg::ClearStatusLine()
{
    // Only a line already on the page is cleared; none is created.
    if (auto *line = dynamic_cast<UIStatic *>(GetDlgItem(kCtlStatusLine)))
    {
        line->SetText(u"");
        const CRect where = RectInParent(line);
        InvalidateRect(&where, TRUE);
        line->Invalidate(TRUE);
    }
}

void CKVTDlg::OnCloseButton()
{
    // The close is posted, so it is handled only after the click handler has returned.
    if (CKVTDlg *dlg = FromMainWindow())
        dlg->PostMessage(WM_CLOSE);
}

// ---- steps the My Runs and My Goal pages share -------------------------------------------------------

void CKVTDlg::ShowUserNameTitle()
{
    if (!m_pGreeting || !m_pGreeting->m_hWnd)
        return;
    const CString name(TextOrElse(m_szFirstName, m_szUserId));
    // The font shrinks with the name's length: 30 characters give 14 and 20 give 16. A name of 17
    // or fewer keeps the size already set.
    const int length = name.GetLength();
    if (length > 44)
        m_pGreeting->SetFontSize(12);
    else if (length > 22)
        m_pGreeting->SetFontSize(14);
    else if (length > 17)
        m_pGreeting->SetFontSize(16);
    m_pGreeting->SetText(name.GetString());
    m_pGreeting->ShowWindow(SW_SHOW);
    m_pGreeting->Invalidate(TRUE);
}

void CKVTDlg::AddShareAndLogOutButtons()
{
    // Each button takes its picture's size; the share picture (90 by 20) holds its caption.
    if (UIButton *share = AddPageButton(kStrShareWithFriend, CRect(455, 436, 495, 456), kCtlShareWithFriend,
                                        kImgShareNormal, kImgShareHover, kImgSharePressed, kImgShareHover,
                                        &CKVTDlg::OnShareWithFriend, m_nLanguage == kLangGerman ? 8 : 10))
        share->SetTextColors(vxcolour::kNearBlack, vxcolour::kWhite, vxcolour::kWhite, vxcolour::kNearBlack);
    // German share captions use size 8 instead of 10. This log-out button sits at the bottom, not
    // where AddLogOutButton puts it.
    if (UIButton *logOut =
            AddPageButton(kStrLogOut, CRect(570, 437, 610, 452), kCtlLogOut, kImgPushNormal, kImgPushHover,
                          kImgPushPressed, kImgPushHover, &CKVTDlg::OnLogOut, 10))
        logOut->SetTextColors(vxcolour::kNearBlack, vxcolour::kWhite, vxcolour::kWhite, vxcolour::kNearBlack);
}
