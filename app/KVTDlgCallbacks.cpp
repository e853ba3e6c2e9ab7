/*
 * Handles the profile form, reading and writing its fields by id on the main dialog. It switches
 * weight and height between metric and imperial units and recomputes the age label from the date
 * of birth. The static handlers find the dialog through FromMainWindow and do nothing without it.
 * The unit switches keep m_nWeightLb and m_nHeightCm, so converting back shows the numbers last
 * entered instead of values that drift through repeated rounding.
 */
#include <climits>

#include "app/AccountForm.h"
#include "app/KVTDlg.h"
#include "platform/sys/LocalTime.h"
#include "store/PackedDate.h"
#include "ui/UIButton.h"
#include "ui/UIEdit.h"
#include "ui/UIStatic.h"

namespace
{
// The account form (AccountForm.h); Clear empties these fields, in this order.
using namespace accountform;
// OnProfileClear empties each of these by writing an empty text.
constexpr UINT kProfileFields[] = {kVerifyPasswordId, kNewPasswordId, kWeightId, kHeightId,   kInchesId,
                                   kYearId,           kMonthId,       kDayId,    kLastNameId, kFirstNameId};

template <class T> T *Item(const CWnd *dialog, UINT id)
{
    // A zero id, a missing control or a control of another type gives null, and every caller skips
    // a null.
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
    // Values past INT_MAX are capped there, so the cast to int cannot overflow.
    const unsigned long long value = UIEdit::LeadingNumber(TextOf(dialog, id));
    return value > static_cast<unsigned long long>(INT_MAX) ? INT_MAX : static_cast<int>(value);
}

// To the nearest whole number (add 0.5 and cut), kept within int.
int Round(double value)
{
    // 2.4 gives 2 and 2.5 gives 3. A result of zero or less gives 0, and so does NaN, because !(x
    // > 0) is true for NaN.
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
    // A missing control counts as unchecked.
    return button && button->GetCheck();
}

void Uncheck(const CWnd *dialog, UINT id)
{
    if (auto *button = Item<UIButton>(dialog, id))
        button->SetCheck(0);
}

} // namespace

// ---- the form's radios -------------------------------------------------------------------------

void CKVTDlg::OnRadioFirst()
{
    // Clears kMaleId only when it is checked; OnRadioSecond does the same for kFemaleId.
    if (CKVTDlg *dlg = FromMainWindow(); dlg && IsChecked(dlg, kMaleId))
        Uncheck(dlg, kMaleId);
}

void CKVTDlg::OnRadioSecond()
{
    if (CKVTDlg *dlg = FromMainWindow(); dlg && IsChecked(dlg, kFemaleId))
        Uncheck(dlg, kFemaleId);
}

void CKVTDlg::OnProfileClear()
{
    CKVTDlg *dlg = FromMainWindow();
    if (!dlg)
        return;
    for (UINT id : kProfileFields)
        SetText(dlg, id, u"");
    dlg->ClearStatusLine();
}

// ---- units of the profile form ------------------------------------------------------------

void CKVTDlg::OnUnitsMetric()
{
    CKVTDlg *dlg = FromMainWindow();
    // Acts only when both unit buttons are checked. It then clears imperial and converts the
    // fields, so a click that leaves metric as the only checked button changes nothing.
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
        // The pounds entered are kept in m_nWeightLb before being shown as kilograms, for the trip
        // back in ApplyImperialUnits.
        const int pounds = NumberOf(this, kWeightId);
        m_nWeightLb = pounds;
        SetFormatted(this, kWeightId, u"%d", Round(pounds / kPoundsPerKilogram));
    }
    SetMaxValue(this, kWeightId, 255);

    if (!TextOf(this, kHeightId).empty() || !TextOf(this, kInchesId).empty())
    {
        // Feet times 12 plus inches, so 5 feet 10 gives 70 inches. A total of zero leaves the
        // height field as it is.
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
    // Metric height is one field, so the inches field is hidden.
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
        // As for height in ApplyMetricUnits, the pounds last entered are kept when they still
        // round to the kilograms shown.
        const bool keep = m_nWeightLb >= 1 && Round(m_nWeightLb / kPoundsPerKilogram) == kilograms;
        SetFormatted(this, kWeightId, u"%d", keep ? m_nWeightLb : Round(kilograms * kPoundsPerKilogram));
    }
    SetMaxValue(this, kWeightId, 561);

    SetMaxValue(this, kHeightId, 7);
    if (!TextOf(this, kHeightId).empty())
    {
        // The centimetres are kept in m_nHeightCm for the trip back to metric.
        m_nHeightCm = NumberOf(this, kHeightId);
        const int inches = Round(m_nHeightCm / kCentimetresPerInch);
        // The rounded inches are split into feet and inches, so 70 inches shows as 5 and 10.
        SetFormatted(this, kHeightId, u"%d", inches / 12);
        SetFormatted(this, kInchesId, u"%d", inches % 12);
    }
    else
    {
        // With no height entered, the inches field is emptied as well.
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
    // All three date fields and the age label must exist, or the label is left untouched.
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
            // The packed date must be valid and before today, and must give an age from 1 to 119
            // years.
            if (vxtime::IsValidPackedDate(date) && vxtime::CompareWithToday(date) < 0 && years >= 1 &&
                years <= 119)
                age.Format(u"%d", years);
        }
    }
    // The label is always rewritten, so a date that fails any check clears a previous age.
    label->SetText(age.GetString());
    label->Invalidate(TRUE);
}

// ---- goal form ------------------------------------------------------------------------------
