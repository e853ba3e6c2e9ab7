/*
 * Asks for a date and decides whether it is kept. OnInitDialog builds the labels, the two buttons,
 * three numeric edits and a hidden error line. Both buttons are static callbacks that act on
 * whichever prompt the main dialog reports as open. Continue runs ValidateDate, which reads the
 * fields through ReadDateField and packs them as year<<16 | month<<8 | day. It hands that value to
 * the main dialog and tests it with DateEntryAcceptable against the last run's keys and today's
 * local date, then either ends with IDOK or shows the error line.
 */
#include "ui/ContinueCancelDlg2.h"

#include "platform/sys/LocalTime.h"
#include "resources/ImageIds.h"
#include "resources/StringIds.h"
#include "store/PackedDate.h"
#include "ui/MainDialogSeam.h"
#include "ui/Palette.h"

namespace
{
constexpr UINT kBackground = kImgPromptBackground;
constexpr UINT kCancelText = kStrCancel;
constexpr UINT kContinueText = kStrContinue;
constexpr UINT kDayText = kStrDayLabel;
constexpr UINT kMonthText = kStrMonthLabel;
constexpr UINT kYearText = kStrYearLabel;
constexpr UINT kErrorText = kStrErrorDateEntry;
// The edits' text colour is written as an 0xAARRGGBB number; an edit takes a COLORREF, which has
// no room for the alpha byte, so only the low 24 bits are handed on.
constexpr int kEditTop = 170;
constexpr int kEditBottom = 204;
constexpr int kLabelTop = 206;
constexpr int kLabelBottom = 226;
constexpr int kButtonTop = 300;
constexpr int kButtonWidth = 117;
constexpr int kButtonHeight = 30;
constexpr int kButtonSize = 11;
// 23:59:59 packed the same way as a date, hours<<16 | minutes<<8 | seconds, which gives 1522491.
constexpr DWORD kDayEnd = (23u << 16) | (59u << 8) | 59u;
constexpr int kFirstYear = 2009;

CRect ButtonRect(int left)
{
    return CRect(left, kButtonTop, left + kButtonWidth, kButtonTop + kButtonHeight);
}
} // namespace

namespace vxui
{
// Packed dates compare as dates because the year sits above the month and the month above the day:
// 2010-03-05 is 2010*65536 + 3*256 + 5, which exceeds any day of 2010-02.
bool DateEntryAcceptable(DWORD entered, DWORD lastRunDate, DWORD lastRunTime, DWORD today)
{
    if (!vxtime::IsValidPackedDate(entered))
        return false;
    if (vxtime::PackedYear(entered) < kFirstYear)
        return false;
    // A later day always passes this test; the same day passes only when the stored run's time is
    // not 23:59:59.
    if (!(entered > lastRunDate || (entered == lastRunDate && lastRunTime != kDayEnd)))
        return false;
    return entered <= today;
}

DWORD ReadDateField(std::u16string_view text, DWORD limit)
{
    const unsigned long long value = UIEdit::LeadingNumber(text);
    // A value equal to limit is kept: with 0xFF, "255" gives 255 and "256" gives 0.
    return value > limit ? 0 : static_cast<DWORD>(value);
}
} // namespace vxui

CContinueCancelDlg2::CContinueCancelDlg2(WORD language, CWnd *parent)
    : UIPromptDialog(kTemplate, language, parent)
{
}

CContinueCancelDlg2::~CContinueCancelDlg2() = default;

std::unique_ptr<UIEdit> CContinueCancelDlg2::MakeEdit(UINT id, int left, int right, int maxChars)
{
    auto edit = std::make_unique<UIEdit>();
    edit->Create(WS_CHILD | WS_VISIBLE | ES_CENTER, CRect(left, kEditTop, right, kEditBottom), this, id);
    edit->SetNumericOnly(TRUE);
    edit->LimitText(maxChars);
    edit->SetFontSize(20);
    edit->SetTextColor(COLORREF{vxcolour::kDarkGrey & 0x00FFFFFFu});
    edit->SetBkColor(RGB(0xFF, 0xFF, 0xFF));
    edit->SetOuterColor(RGB(0xDD, 0xDE, 0xDE));
    edit->SetRoundFrame(8, 8);
    edit->BringWindowToTop();
    return edit;
}

BOOL CContinueCancelDlg2::OnInitDialog()
{
    UIDialog::OnInitDialog();
    SetBackgroundImage(kBackground, kImageLanguage);
    m_pTitle = MakeLabel(m_nTitleId, CRect(100, 10, 430, 35), kTitleId, vxcolour::kWhite, 18);
    m_pText = MakeLabel(m_nTextId, CRect(40, 70, 490, 130), kTextId, vxcolour::kCharcoal, 18);
    m_pCancel =
        MakeButton(kCancelText, ButtonRect(20), kCancelButtonId, kButtonSize,
                   {kImgDateCancelNormal, kImgDateCancelHover, kImgDateCancelPressed, kImgDateCancelHover},
                   &CContinueCancelDlg2::OnCancelClicked);
    m_pContinue = MakeButton(
        kContinueText, ButtonRect(390), kContinueButtonId, kButtonSize,
        {kImgDateContinueNormal, kImgDateContinueHover, kImgDateContinuePressed, kImgDateContinueHover},
        &CContinueCancelDlg2::OnContinueClicked);
    // Created year first, but laid out day, month, year from left to right, with room for 4, 2 and
    // 2 digits.
    m_pYear = MakeEdit(kYearEdit, 320, 400, 4);
    m_pMonth = MakeEdit(kMonthEdit, 205, 265, 2);
    m_pDay = MakeEdit(kDayEdit, 90, 150, 2);
    m_pDayLabel =
        MakeLabel(kDayText, CRect(90, kLabelTop, 150, kLabelBottom), kDayLabelId, vxcolour::kGrey, 14);
    m_pMonthLabel =
        MakeLabel(kMonthText, CRect(205, kLabelTop, 265, kLabelBottom), kMonthLabelId, vxcolour::kGrey, 14);
    m_pYearLabel =
        MakeLabel(kYearText, CRect(320, kLabelTop, 400, kLabelBottom), kYearLabelId, vxcolour::kGrey, 14);
    // Created without WS_VISIBLE, so the error line stays hidden until a rejected date shows it.
    m_pError = MakeLabel(kErrorText, CRect(40, 120, 490, 150), kErrorId, vxcolour::kRed, 18, FALSE, WS_CHILD);
    m_pDay->SetFocus();
    return TRUE;
}

BOOL CContinueCancelDlg2::ValidateDate()
{
    MainDialogSeam *main = vxui::GetMainDialogSeam();
    vxsys::LocalFields now{};
    // When the local time cannot be read, today is unknown and no date is accepted.
    const bool todayKnown = vxsys::LocalFieldsFromTime(vxsys::CurrentTime(), &now);
    auto read = [](UIEdit *edit, DWORD limit) -> DWORD {
        if (!edit)
            return 0;
        WCHAR buffer[260] = {};
        edit->GetWindowText(buffer, 260);
        return vxui::ReadDateField(buffer, limit);
    };
    // The limits keep each field inside its own bits of the packed value, so a day typed as 300
    // reads 0 instead of spilling into the month.
    const DWORD day = read(m_pDay.get(), 0xFF);
    const DWORD month = read(m_pMonth.get(), 0xFF);
    const DWORD year = read(m_pYear.get(), 0xFFFF);
    const DWORD entered = (year << 16) | (month << 8) | day;
    DWORD lastDate = 0, lastTime = 0;
    if (main)
    {
        // The main dialog receives the entered date whether or not it is accepted.
        main->SetEnteredDate(entered);
        main->GetLastRunKeys(&lastDate, &lastTime);
    }
    // Without the main dialog there is nobody to keep the date: nothing is accepted.
    const bool accepted = main && todayKnown &&
                          vxui::DateEntryAcceptable(entered, lastDate, lastTime,
                                                    vxtime::PackDate(now.year, now.month, now.day));
    if (accepted)
    {
        EndDialog(IDOK);
        return TRUE;
    }
    if (m_pError)
        m_pError->ShowWindow(SW_SHOW);
    return FALSE;
}

// Acts on the prompt the main dialog reports as open. With no main dialog or no open prompt the
// press does nothing, and the result of ValidateDate is not used.
void CContinueCancelDlg2::OnContinueClicked()
{
    MainDialogSeam *main = vxui::GetMainDialogSeam();
    if (CContinueCancelDlg2 *prompt = main ? main->GetOpenDatePrompt() : nullptr)
        prompt->ValidateDate();
}

// Ends the open prompt with IDCANCEL without handing any date to the main dialog.
void CContinueCancelDlg2::OnCancelClicked()
{
    MainDialogSeam *main = vxui::GetMainDialogSeam();
    if (CContinueCancelDlg2 *prompt = main ? main->GetOpenDatePrompt() : nullptr)
        prompt->EndDialog(IDCANCEL);
}
