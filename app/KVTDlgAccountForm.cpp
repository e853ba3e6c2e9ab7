// The account form the New Account and My Profile pages share: its controls, its radios, the unit
// switch that converts what it shows, and the age beside the date of birth.

#include <climits>
#include <string>

#include "app/AccountForm.h"
#include "app/KVTDlg.h"
#include "platform/sys/LocalTime.h"
#include "store/PackedDate.h"
#include "ui/UIButton.h"
#include "ui/UIEdit.h"
#include "ui/UIStatic.h"

namespace
{
// The account form (AccountForm.h).
using namespace accountform;

// Looks.
constexpr ARGB kBodyTextColour = 0xFF838281;
constexpr ARGB kAgeBackground = 0xFFDEDEDD;
constexpr COLORREF kFieldTextColour{0x605D5C};

// A label of the form: its string and its place; `colon` labels are followed by ":".
struct FormLabel
{
    UINT id;
    UINT textId;
    CRect rect;
    bool colon;
    int alignment;
};

// Rows of the left (personal) and right (login) columns.
constexpr int kRowTop = 150;
constexpr int kRowStep = 26;
constexpr int Row(int n)
{
    return kRowTop + n * kRowStep;
}

template <class T> T *Item(const CWnd *dialog, UINT id)
{
    return id ? dynamic_cast<T *>(dialog->GetDlgItem(static_cast<int>(id))) : nullptr;
}

std::u16string TextOf(const CWnd *dialog, UINT id)
{
    CString text;
    if (CWnd *item = dialog->GetDlgItem(static_cast<int>(id)))
        item->GetWindowText(text);
    return text.str();
}

// The number a field begins with, at most INT_MAX.
int NumberOf(const CWnd *dialog, UINT id)
{
    const unsigned long long value = UIEdit::LeadingNumber(TextOf(dialog, id));
    return value > static_cast<unsigned long long>(INT_MAX) ? INT_MAX : static_cast<int>(value);
}

// To the nearest whole number (add 0.5 and cut), kept within int.
int Round(double value)
{
    const double rounded = value + 0.5;
    if (!(rounded > 0))
        return 0;
    return rounded >= static_cast<double>(INT_MAX) ? INT_MAX : static_cast<int>(rounded);
}

void SetText(const CWnd *dialog, UINT id, LPCWSTR text)
{
    if (auto *edit = Item<CEdit>(dialog, id))
        edit->SetWindowText(text);
}

template <typename... Args>
void SetFormatted(const CWnd *dialog, UINT id, const char16_t *format, Args... args)
{
    CString text;
    text.Format(format, args...);
    SetText(dialog, id, text.GetString());
}

void SetLabel(const CWnd *dialog, UINT id, LPCWSTR text)
{
    if (auto *label = Item<UIStatic>(dialog, id))
    {
        label->SetText(text);
        label->Invalidate(TRUE);
    }
}

void SetMaxValue(const CWnd *dialog, UINT id, UINT value)
{
    if (auto *edit = Item<UIEdit>(dialog, id))
        edit->SetMaxValue(value);
}

BOOL IsChecked(const CWnd *dialog, UINT id)
{
    auto *button = Item<UIButton>(dialog, id);
    return button && button->GetCheck();
}

void Uncheck(const CWnd *dialog, UINT id)
{
    if (auto *button = Item<UIButton>(dialog, id))
        button->SetCheck(0);
}

} // namespace

// ---- the form ------------------------------------------------------------------------------

void CKVTDlg::AddAccountForm(bool profile, bool metric)
{
    // A form starts from what it shows: the profile form from the user's stored height, the new
    // account form from nothing. What an earlier form was switched through is forgotten.
    m_nHeightCm = profile ? m_nUserHeightCm : 0;
    m_nWeightLb = 0;
    const int passwordRow = profile ? 1 : 0;
    const FormLabel labels[] = {
        {1224, 406, CRect(40, 122, 340, 142), false, 0},
        {1225, 380, CRect(370, 122, 680, 142), false, 0},
        {1226, 363, CRect(30, Row(0), 145, Row(0) + 18), true, 2},
        {1227, 374, CRect(30, Row(1), 145, Row(1) + 18), true, 2},
        {1228, 365, CRect(30, Row(2), 145, Row(2) + 18), true, 2},
        {1229, 362, CRect(172, Row(2), 235, Row(2) + 18), false, 0},
        {1230, 382, CRect(262, Row(2), 340, Row(2) + 18), false, 0},
        {1231, 345, CRect(30, Row(3), 145, Row(3) + 18), true, 2},
        {1232, 346, CRect(150, Row(3) + 19, 185, Row(3) + 33), false, 1},
        {1233, 386, CRect(190, Row(3) + 19, 235, Row(3) + 33), false, 1},
        {1234, 451, CRect(240, Row(3) + 19, 290, Row(3) + 33), false, 1},
        {1235, 330, CRect(30, Row(4) + 14, 145, Row(4) + 32), true, 2},
        {1236, 521, CRect(30, Row(5) + 14, 145, Row(5) + 32), true, 2},
        {1237, 384, CRect(172, Row(5) + 14, 235, Row(5) + 32), false, 0},
        {1378, 588, CRect(262, Row(5) + 14, 340, Row(5) + 32), false, 0},
        {1239, 369, CRect(30, Row(6) + 14, 145, Row(6) + 32), true, 2},
        {1240, 448, CRect(30, Row(7) + 14, 145, Row(7) + 32), true, 2},
        {1241, 381, CRect(360, Row(0), 510, Row(0) + 18), true, 2},
        {1242, 398, CRect(360, Row(1 + passwordRow), 510, Row(1 + passwordRow) + 18), true, 2},
        {1243, 444, CRect(360, Row(2 + passwordRow), 510, Row(2 + passwordRow) + 18), true, 2},
    };
    for (const FormLabel &l : labels)
    {
        UIStatic *label =
            AddPageLabel(l.colon ? 0 : l.textId, l.rect, l.id, kBodyTextColour, 12, l.alignment);
        if (label && l.colon)
            label->SetText((LoadStringText(l.textId) + u":").GetString());
    }
    if (profile)
        if (UIStatic *label =
                AddPageLabel(0, CRect(360, Row(1), 510, Row(1) + 18), 1244, kBodyTextColour, 12, 2))
            label->SetText((LoadStringText(473) + u":").GetString());

    // The unit labels follow the units flag.
    AddPageLabel(metric ? 469 : 706, CRect(195, Row(6) + 14, 235, Row(6) + 32), kHeightUnitId,
                 kBodyTextColour, 12);
    AddPageLabel(metric ? 0 : 372, CRect(275, Row(6) + 14, 335, Row(6) + 32), kInchesUnitId, kBodyTextColour,
                 12);
    AddPageLabel(metric ? 468 : 376, CRect(205, Row(7) + 14, 250, Row(7) + 32), kWeightUnitId,
                 kBodyTextColour, 12);

    // The age: filled by the date fields' change handler.
    auto age = std::make_unique<UIStatic>();
    age->SetTransparent(FALSE);
    age->SetBkColor(kAgeBackground);
    age->SetTextColor(kBodyTextColour);
    age->SetFontSize(12);
    age->SetFontStyle(Gdiplus::FontStyleBold);
    age->SetAlignment(1);
    age->Create(u"", CRect(150, Row(4) + 14, 190, Row(4) + 32), this, kAgeId, WS_CHILD);
    age->ShowWindow(SW_SHOW);
    AddPageControl(std::move(age));

    struct Field
    {
        UINT id;
        CRect rect;
        int chars;     // 0: no character limit of its own
        UINT maxValue; // 0: not a number field
        bool noLeadingZero;
        bool password;
        bool visible;
    };
    const int yearLimit = CurrentYear();
    const Field fields[] = {
        {kFirstNameId, CRect(150, Row(0), 340, Row(0) + 18), kNameChars, 0, false, false, true},
        {kLastNameId, CRect(150, Row(1), 340, Row(1) + 18), kNameChars, 0, false, false, true},
        {kDayId, CRect(150, Row(3), 185, Row(3) + 18), 2, 31, true, false, true},
        {kMonthId, CRect(190, Row(3), 235, Row(3) + 18), 2, 12, true, false, true},
        {kYearId, CRect(240, Row(3), 290, Row(3) + 18), 4,
         static_cast<UINT>(yearLimit > 0 ? yearLimit : 9999), true, false, true},
        {kHeightId, CRect(150, Row(6) + 14, 190, Row(6) + 32), 3, metric ? 255u : 7u, true, false, true},
        {kInchesId, CRect(240, Row(6) + 14, 270, Row(6) + 32), 2, 11, false, false, !metric},
        {kWeightId, CRect(150, Row(7) + 14, 200, Row(7) + 32), 3, metric ? 255u : 561u, true, false, true},
        {kAccountLoginId, CRect(515, Row(0), 680, Row(0) + 18), kLoginChars, 0, false, false, true},
        {kNewPasswordId, CRect(515, Row(1 + passwordRow), 680, Row(1 + passwordRow) + 18), kLoginChars, 0,
         false, true, true},
        {kVerifyPasswordId, CRect(515, Row(2 + passwordRow), 680, Row(2 + passwordRow) + 18), kLoginChars, 0,
         false, true, true},
    };
    for (const Field &f : fields)
    {
        auto edit = std::make_unique<UIEdit>();
        edit->SetTextColor(kFieldTextColour);
        edit->SetFontSize(12);
        edit->SetRoundFrame(8, 8);
        edit->Create(WS_CHILD | ES_AUTOHSCROLL | (f.password ? ES_PASSWORD : 0), f.rect, this, f.id);
        edit->LimitText(f.chars);
        if (f.maxValue)
        {
            edit->SetNumericOnly(TRUE);
            edit->SetMaxValue(f.maxValue);
            edit->SetNoLeadingZero(f.noLeadingZero ? TRUE : FALSE);
        }
        edit->ShowWindow(f.visible ? SW_SHOW : SW_HIDE);
        AddPageControl(std::move(edit));
    }
    if (profile)
    {
        auto old = std::make_unique<UIEdit>();
        old->SetTextColor(kFieldTextColour);
        old->SetFontSize(12);
        old->SetRoundFrame(8, 8);
        old->Create(WS_CHILD | ES_AUTOHSCROLL | ES_PASSWORD | ES_READONLY,
                    CRect(515, Row(1), 680, Row(1) + 18), this, kOldPasswordId);
        old->LimitText(kLoginChars);
        old->ShowWindow(SW_SHOW);
        AddPageControl(std::move(old));
    }

    // The radio pairs: gender (male first chosen) and units (after the units flag).
    struct Radio
    {
        UINT id;
        int left;
        int top;
        ButtonClickCallback callback;
        bool checked;
    };
    const Radio radios[] = {
        {kFemaleId, 150, Row(2) + 1, &CKVTDlg::OnRadioFirst, false},
        {kMaleId, 240, Row(2) + 1, &CKVTDlg::OnRadioSecond, true},
        {kMetricId, 150, Row(5) + 15, &CKVTDlg::OnUnitsMetric, metric},
        {kImperialId, 240, Row(5) + 15, &CKVTDlg::OnUnitsImperial, !metric},
    };
    for (const Radio &r : radios)
    {
        auto button = std::make_unique<UIButton>();
        button->Create(u"", CRect(r.left, r.top, r.left + 16, r.top + 16), this, r.id);
        button->SetRadioMode(TRUE);
        button->SetImages(124, 124, 123, 124, 1033);
        button->SetClickCallback(r.callback);
        button->SetCheck(r.checked ? 1 : 0);
        button->ShowWindow(SW_SHOW);
        AddPageControl(std::move(button));
    }
}

// ---- the form's radios -------------------------------------------------------------------------

void CKVTDlg::OnRadioFirst()
{
    if (CKVTDlg *dlg = FromMainWindow(); dlg && IsChecked(dlg, kMaleId))
        Uncheck(dlg, kMaleId);
}

void CKVTDlg::OnRadioSecond()
{
    if (CKVTDlg *dlg = FromMainWindow(); dlg && IsChecked(dlg, kFemaleId))
        Uncheck(dlg, kFemaleId);
}

// ---- units of the profile form ------------------------------------------------------------

void CKVTDlg::OnUnitsMetric()
{
    CKVTDlg *dlg = FromMainWindow();
    if (!dlg || !IsChecked(dlg, kMetricId) || !IsChecked(dlg, kImperialId))
        return;
    Uncheck(dlg, kImperialId);
    dlg->ApplyMetricUnits();
}

void CKVTDlg::OnUnitsImperial()
{
    CKVTDlg *dlg = FromMainWindow();
    if (!dlg || !IsChecked(dlg, kImperialId) || !IsChecked(dlg, kMetricId))
        return;
    Uncheck(dlg, kMetricId);
    dlg->ApplyImperialUnits();
}

void CKVTDlg::ApplyMetricUnits()
{
    if (!TextOf(this, kWeightId).empty())
    {
        const int pounds = NumberOf(this, kWeightId);
        m_nWeightLb = pounds;
        SetFormatted(this, kWeightId, u"%d", Round(pounds / kPoundsPerKilogram));
    }
    SetMaxValue(this, kWeightId, 255);

    if (!TextOf(this, kHeightId).empty() || !TextOf(this, kInchesId).empty())
    {
        const double inches = static_cast<double>(NumberOf(this, kHeightId)) * 12 + NumberOf(this, kInchesId);
        if (inches > 0)
        {
            // The centimetres shown last stay when they still give the inches shown, so a
            // round trip through the other units changes nothing.
            const bool keep = m_nHeightCm >= 1 && Round(m_nHeightCm / kCentimetresPerInch) == inches;
            SetFormatted(this, kHeightId, u"%d", keep ? m_nHeightCm : Round(inches * kCentimetresPerInch));
        }
    }
    SetMaxValue(this, kHeightId, 255);
    if (CWnd *inchesField = GetDlgItem(kInchesId))
        inchesField->ShowWindow(SW_HIDE);

    SetLabel(this, kHeightUnitId, LoadStringText(469));
    SetLabel(this, kInchesUnitId, u"");
    SetLabel(this, kWeightUnitId, LoadStringText(468));
}

void CKVTDlg::ApplyImperialUnits()
{
    if (!TextOf(this, kWeightId).empty())
    {
        const int kilograms = NumberOf(this, kWeightId);
        const bool keep = m_nWeightLb >= 1 && Round(m_nWeightLb / kPoundsPerKilogram) == kilograms;
        SetFormatted(this, kWeightId, u"%d", keep ? m_nWeightLb : Round(kilograms * kPoundsPerKilogram));
    }
    SetMaxValue(this, kWeightId, 561);

    SetMaxValue(this, kHeightId, 7);
    if (!TextOf(this, kHeightId).empty())
    {
        m_nHeightCm = NumberOf(this, kHeightId);
        const int inches = Round(m_nHeightCm / kCentimetresPerInch);
        SetFormatted(this, kHeightId, u"%d", inches / 12);
        SetFormatted(this, kInchesId, u"%d", inches % 12);
    }
    else
    {
        SetText(this, kInchesId, u"");
    }
    if (CWnd *inchesField = GetDlgItem(kInchesId))
        inchesField->ShowWindow(SW_SHOW);

    SetLabel(this, kHeightUnitId, LoadStringText(706));
    SetLabel(this, kInchesUnitId, LoadStringText(372));
    SetLabel(this, kWeightUnitId, LoadStringText(376));
}

// ---- date of birth --------------------------------------------------------------------------

void CKVTDlg::OnBirthDateChange()
{
    CKVTDlg *dlg = FromMainWindow();
    if (!dlg)
        return;
    auto *label = Item<UIStatic>(dlg, kAgeId);
    if (!label || !dlg->GetDlgItem(kYearId) || !dlg->GetDlgItem(kMonthId) || !dlg->GetDlgItem(kDayId))
        return;
    CString age;
    const std::u16string year = TextOf(dlg, kYearId), month = TextOf(dlg, kMonthId),
                         day = TextOf(dlg, kDayId);
    if (!year.empty() && !month.empty() && !day.empty())
    {
        const int y = NumberOf(dlg, kYearId), m = NumberOf(dlg, kMonthId), d = NumberOf(dlg, kDayId);
        // A number too big for its part of the packed date would wrap into another date.
        if (y <= 0xFFFF && m <= 0xFF && d <= 0xFF)
        {
            const uint32_t date = vxtime::PackDate(y, m, d);
            const int years = vxtime::AgeFromPackedDate(date);
            if (vxtime::IsValidPackedDate(date) && vxtime::CompareWithToday(date) < 0 && years >= 1 &&
                years <= 119)
                age.Format(u"%d", years);
        }
    }
    label->SetText(age.GetString());
    label->Invalidate(TRUE);
}

// ---- goal form ------------------------------------------------------------------------------
