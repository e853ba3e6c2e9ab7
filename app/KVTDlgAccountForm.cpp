// The account form the New Account and My Profile pages share: its controls, its radios, the unit
// switch that converts what it shows, and the age beside the date of birth.

#include <climits>
#include <string>

#include "app/AccountFormInput.h"
#include "app/ControlIds.h"
#include "app/KVTDlg.h"
#include "app/PageControls.h"
#include "platform/sys/LocalTime.h"
#include "resources/ImageIds.h"
#include "resources/StringIds.h"
#include "store/PackedDate.h"
#include "ui/UIButton.h"
#include "ui/UIEdit.h"
#include "ui/UIStatic.h"

namespace
{
// The account form (AccountForm.h).
using namespace accountform;
using namespace pagecontrols;

// A label of the form: its string and its place; `colon` labels are followed by ":".
struct FormLabel
{
    // Each entry is passed to AddPageLabel, and the id is the control id that the label gets on
    // the page.
    UINT id;
    UINT textId;
    CRect rect;
    // When set, the label is created with text id 0 and then given its loaded string plus ":" in
    // the loop below.
    bool colon;
    int alignment;
};

// Rows of the left (personal) and right (login) columns.
constexpr int kRowTop = 150;
// With kRowTop 150 and this step, Row(0) is 150, Row(3) is 228 and Row(7) is 332. The offsets of
// +14 on later rows push them below the date captions.
constexpr int kRowStep = 26;
constexpr int Row(int n)
{
    return kRowTop + n * kRowStep;
}

// The number a field begins with, at most INT_MAX.
int NumberOf(const CWnd *dialog, UINT id)
{
    // A value over INT_MAX becomes INT_MAX instead of wrapping to a negative int in the cast, so
    // later feet*12 or rounding arithmetic starts from a non-negative number.
    const unsigned long long value = UIEdit::LeadingNumber(TextOf(dialog, id));
    return value > static_cast<unsigned long long>(INT_MAX) ? INT_MAX : static_cast<int>(value);
}

void SetLabel(const CWnd *dialog, UINT id, LPCWSTR text)
{
    // A missing control, or one that is not a UIStatic, is skipped without error.
    if (auto *label = Item<UIStatic>(dialog, id))
    {
        label->SetText(text);
        // The label is invalidated with erase so it is redrawn with its new text.
        label->Invalidate(TRUE);
    }
}

void SetMaxValue(const CWnd *dialog, UINT id, UINT value)
{
    // Only a UIEdit gets the new limit. Any other control or a missing id is ignored.
    if (auto *edit = Item<UIEdit>(dialog, id))
        edit->SetMaxValue(value);
}

} // namespace

// ---- the form ------------------------------------------------------------------------------

void CKVTDlg::AddAccountForm(bool profile, bool metric)
{
    // A form starts from what it shows: the profile form from the user's stored height, the new
    // account form from nothing. What an earlier form was switched through is forgotten.
    m_nHeightCm = profile ? m_nUserHeightCm : 0;
    // ApplyImperialUnits restores pounds from m_nWeightLb. Clearing it here keeps a weight typed
    // on an earlier form from coming back on this one.
    m_nWeightLb = 0;
    // On the profile page the old-password row takes Row(1), so the new and verify password rows
    // move down one row.
    const int passwordRow = profile ? 1 : 0;
    const FormLabel labels[] = {
        {kCtlPersonalInfoLabel, kStrPersonalInfo, CRect(40, 122, 340, 142), false, 0},
        {kCtlLoginInfoLabel, kStrLoginInfo, CRect(370, 122, 680, 142), false, 0},
        {kCtlFirstNameLabel, kStrFirstName, CRect(30, Row(0), 145, Row(0) + 18), true, 2},
        {kCtlLastNameLabel, kStrLastName, CRect(30, Row(1), 145, Row(1) + 18), true, 2},
        {kCtlGenderLabel, kStrGender, CRect(30, Row(2), 145, Row(2) + 18), true, 2},
        {kCtlFemaleLabel, kStrFemale, CRect(172, Row(2), 235, Row(2) + 18), false, 0},
        {kCtlMaleLabel, kStrMale, CRect(262, Row(2), 340, Row(2) + 18), false, 0},
        {kCtlBirthDateLabel, kStrDateOfBirth, CRect(30, Row(3), 145, Row(3) + 18), true, 2},
        {kCtlBirthDayLabel, kStrDayLabel, CRect(150, Row(3) + 19, 185, Row(3) + 33), false, 1},
        {kCtlBirthMonthLabel, kStrMonthLabel, CRect(190, Row(3) + 19, 235, Row(3) + 33), false, 1},
        {kCtlBirthYearLabel, kStrYearLabel, CRect(240, Row(3) + 19, 290, Row(3) + 33), false, 1},
        {kCtlAgeLabel, kStrAge, CRect(30, Row(4) + 14, 145, Row(4) + 32), true, 2},
        {kCtlUnitLabel, kStrUnit, CRect(30, Row(5) + 14, 145, Row(5) + 32), true, 2},
        {kCtlMetricLabel, kStrMetric, CRect(172, Row(5) + 14, 235, Row(5) + 32), false, 0},
        {kCtlImperialLabel, kStrImperial, CRect(262, Row(5) + 14, 340, Row(5) + 32), false, 0},
        {kCtlHeightLabel, kStrHeight, CRect(30, Row(6) + 14, 145, Row(6) + 32), true, 2},
        {kCtlWeightLabel, kStrWeight, CRect(30, Row(7) + 14, 145, Row(7) + 32), true, 2},
        {kCtlAccountLoginLabel, kStrLoginName, CRect(360, Row(0), 510, Row(0) + 18), true, 2},
        {kCtlNewPasswordLabel, kStrNewPassword,
         CRect(360, Row(1 + passwordRow), 510, Row(1 + passwordRow) + 18), true, 2},
        {kCtlVerifyPasswordLabel, kStrVerifyNewPassword,
         CRect(360, Row(2 + passwordRow), 510, Row(2 + passwordRow) + 18), true, 2},
    };
    // Labels without a colon get their text straight from textId. Labels with a colon are created
    // blank and filled afterwards.
    for (const FormLabel &l : labels)
    {
        UIStatic *label =
            AddPageLabel(l.colon ? 0 : l.textId, l.rect, l.id, vxcolour::kGrey, 12, l.alignment);
        if (label && l.colon)
            label->SetText((LoadStringText(l.textId) + u":").GetString());
    }
    // Only the profile form has the old-password label, placed at the row that passwordRow left
    // free.
    if (profile)
        if (UIStatic *label = AddPageLabel(0, CRect(360, Row(1), 510, Row(1) + 18), kCtlOldPasswordLabel,
                                           vxcolour::kGrey, 12, 2))
            label->SetText((LoadStringText(kStrOldPassword) + u":").GetString());

    // The unit labels follow the units flag.
    AddPageLabel(metric ? kStrUnitCm : kStrUnitFeet, CRect(195, Row(6) + 14, 235, Row(6) + 32),
                 kCtlHeightUnit, vxcolour::kGrey, 12);
    // In metric there is no inches field, so its unit label is created empty. ApplyImperialUnits
    // fills it later.
    AddPageLabel(metric ? 0 : kStrUnitInches, CRect(275, Row(6) + 14, 335, Row(6) + 32), kCtlInchesUnit,
                 vxcolour::kGrey, 12);
    AddPageLabel(metric ? kStrUnitKg : kStrUnitLbs, CRect(205, Row(7) + 14, 250, Row(7) + 32), kCtlWeightUnit,
                 vxcolour::kGrey, 12);

    // The age: filled by the date fields' change handler.
    auto age = std::make_unique<UIStatic>();
    // The age box is opaque with its own background, so it shows as a filled box even while it has
    // no text.
    age->SetTransparent(FALSE);
    age->SetBkColor(vxcolour::kMist);
    age->SetTextColor(vxcolour::kGrey);
    age->SetFontSize(12);
    age->SetFontStyle(Gdiplus::FontStyleBold);
    age->SetAlignment(1);
    // The box is created as a hidden child and shown on the next line. AddPageControl then takes
    // ownership through the move.
    age->Create(u"", CRect(150, Row(4) + 14, 190, Row(4) + 32), this, kCtlAge, WS_CHILD);
    age->ShowWindow(SW_SHOW);
    AddPageControl(std::move(age));

    struct Field
    {
        UINT id;
        CRect rect;
        int chars;     // 0: no character limit of its own
        UINT maxValue; // 0: not a number field
        // Set for the day, month, year, height and weight fields. It is left off for inches, where
        // a leading 0 stays allowed.
        bool noLeadingZero;
        bool password;
        bool visible;
    };
    // When the local time cannot be read, CurrentYear gives 0 and the year field falls back to a
    // limit of 9999.
    const int yearLimit = CurrentYear();
    // The limits follow the units: height up to 255 (cm) or 7 (feet), weight up to 255 (kg) or 561
    // (lb). The unit switch handlers set these same limits again.
    const Field fields[] = {
        {kCtlFirstName, CRect(150, Row(0), 340, Row(0) + 18), kNameChars, 0, false, false, true},
        {kCtlLastName, CRect(150, Row(1), 340, Row(1) + 18), kNameChars, 0, false, false, true},
        {kCtlBirthDay, CRect(150, Row(3), 185, Row(3) + 18), 2, 31, true, false, true},
        {kCtlBirthMonth, CRect(190, Row(3), 235, Row(3) + 18), 2, 12, true, false, true},
        {kCtlBirthYear, CRect(240, Row(3), 290, Row(3) + 18), 4,
         static_cast<UINT>(yearLimit > 0 ? yearLimit : 9999), true, false, true},
        {kCtlHeight, CRect(150, Row(6) + 14, 190, Row(6) + 32), 3, metric ? 255u : 7u, true, false, true},
        {kCtlInches, CRect(240, Row(6) + 14, 270, Row(6) + 32), 2, 11, false, false, !metric},
        {kCtlWeight, CRect(150, Row(7) + 14, 200, Row(7) + 32), 3, metric ? 255u : 561u, true, false, true},
        {kCtlAccountLogin, CRect(515, Row(0), 680, Row(0) + 18), kLoginChars, 0, false, false, true},
        {kCtlPassword, CRect(515, Row(1 + passwordRow), 680, Row(1 + passwordRow) + 18), kLoginChars, 0,
         false, true, true},
        {kCtlVerifyPassword, CRect(515, Row(2 + passwordRow), 680, Row(2 + passwordRow) + 18), kLoginChars, 0,
         false, true, true},
    };
    for (const Field &f : fields)
    {
        auto edit = std::make_unique<UIEdit>();
        edit->SetTextColor(ArgbToColorRef(vxcolour::kBlueSlate));
        edit->SetFontSize(12);
        edit->SetRoundFrame(8, 8);
        edit->Create(WS_CHILD | ES_AUTOHSCROLL | (f.password ? ES_PASSWORD : 0), f.rect, this, f.id);
        edit->LimitText(f.chars);
        // Only fields with a non-zero maxValue become numeric-only with a ceiling. The name and
        // login fields take any text.
        if (f.maxValue)
        {
            edit->SetNumericOnly(TRUE);
            edit->SetMaxValue(f.maxValue);
            edit->SetNoLeadingZero(f.noLeadingZero ? TRUE : FALSE);
        }
        // The inches field is created even in metric but stays hidden, so the unit switch can show
        // it without creating a control.
        edit->ShowWindow(f.visible ? SW_SHOW : SW_HIDE);
        AddPageControl(std::move(edit));
    }
    if (profile)
    {
        auto old = std::make_unique<UIEdit>();
        old->SetTextColor(ArgbToColorRef(vxcolour::kBlueSlate));
        old->SetFontSize(12);
        old->SetRoundFrame(8, 8);
        // The old password is password-masked and read-only. ShowProfileView fills it with the
        // stored password and also disables it.
        old->Create(WS_CHILD | ES_AUTOHSCROLL | ES_PASSWORD | ES_READONLY,
                    CRect(515, Row(1), 680, Row(1) + 18), this, kCtlOldPassword);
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
    // The male radio starts checked and the units pair starts from the metric flag.
    // ShowProfileView then sets the gender from the stored user.
    const Radio radios[] = {
        {kCtlFemale, 150, Row(2) + 1, &CKVTDlg::OnRadioFirst, false},
        {kCtlMale, 240, Row(2) + 1, &CKVTDlg::OnRadioSecond, true},
        {kCtlMetric, 150, Row(5) + 15, &CKVTDlg::OnUnitsMetric, metric},
        {kCtlImperial, 240, Row(5) + 15, &CKVTDlg::OnUnitsImperial, !metric},
    };
    for (const Radio &r : radios)
    {
        auto button = std::make_unique<UIButton>();
        button->Create(u"", CRect(r.left, r.top, r.left + 16, r.top + 16), this, r.id);
        button->SetRadioMode(TRUE);
        button->SetImages(kImgChoiceUnchecked, kImgChoiceUnchecked, kImgChoiceChecked, kImgChoiceUnchecked,
                          kImageLanguage);
        // Each handler works on the main window's dialog through FromMainWindow, not on the
        // button's parent.
        button->SetClickCallback(r.callback);
        button->SetCheck(r.checked ? 1 : 0);
        button->ShowWindow(SW_SHOW);
        AddPageControl(std::move(button));
    }
}

// ---- the form's radios -------------------------------------------------------------------------

void CKVTDlg::OnRadioFirst()
{
    // When female is clicked, male is unchecked if it was checked, so at most one of the pair
    // stays checked.
    if (CKVTDlg *dlg = FromMainWindow(); dlg && IsChecked(dlg, kCtlMale))
        Uncheck(dlg, kCtlMale);
}

void CKVTDlg::OnRadioSecond()
{
    // This is the mirror of OnRadioFirst: clicking male unchecks female.
    if (CKVTDlg *dlg = FromMainWindow(); dlg && IsChecked(dlg, kCtlFemale))
        Uncheck(dlg, kCtlFemale);
}

// ---- units of the profile form ------------------------------------------------------------

void CKVTDlg::OnUnitsMetric()
{
    CKVTDlg *dlg = FromMainWindow();
    // It goes on only while both unit radios are checked, which is the moment the click has just
    // checked metric with imperial still set. Clicking an already chosen metric leaves imperial
    // unchecked, so nothing is converted twice.
    if (!dlg || !IsChecked(dlg, kCtlMetric) || !IsChecked(dlg, kCtlImperial))
        return;
    Uncheck(dlg, kCtlImperial);
    // The fields are converted only after imperial is unchecked, so the form never shows both
    // units chosen once the conversion runs.
    dlg->ApplyMetricUnits();
}

void CKVTDlg::OnUnitsImperial()
{
    CKVTDlg *dlg = FromMainWindow();
    if (!dlg || !IsChecked(dlg, kCtlImperial) || !IsChecked(dlg, kCtlMetric))
        return;
    Uncheck(dlg, kCtlMetric);
    dlg->ApplyImperialUnits();
}

void CKVTDlg::ApplyMetricUnits()
{
    // An empty weight field stays empty. Otherwise the pounds are remembered in m_nWeightLb so
    // that switching back can show them unchanged.
    if (!TextOf(this, kCtlWeight).empty())
    {
        const int pounds = NumberOf(this, kCtlWeight);
        m_nWeightLb = pounds;
        SetFormatted(this, kCtlWeight, u"%d", Round(pounds / kPoundsPerKilogram));
    }
    SetMaxValue(this, kCtlWeight, 255);

    if (!TextOf(this, kCtlHeight).empty() || !TextOf(this, kCtlInches).empty())
    {
        // Feet and inches are combined into total inches; for example, 5 and 10 give 70. An empty
        // part counts as 0.
        const double inches =
            static_cast<double>(NumberOf(this, kCtlHeight)) * 12 + NumberOf(this, kCtlInches);
        // A total of 0 leaves the height text as it was instead of writing a converted 0.
        if (inches > 0)
        {
            // The centimetres shown last stay when they still give the inches shown, so a
            // round trip through the other units changes nothing.
            const bool keep = m_nHeightCm >= 1 && Round(m_nHeightCm / kCentimetresPerInch) == inches;
            // An example: with m_nHeightCm 178, if 178 cm rounds to 70 inches and 70 are shown,
            // 178 comes back instead of a recomputed value that may differ by a centimetre.
            SetFormatted(this, kCtlHeight, u"%d", keep ? m_nHeightCm : Round(inches * kCentimetresPerInch));
        }
    }
    SetMaxValue(this, kCtlHeight, 255);
    // Only the inches field is hidden and its text is left. ReadAccountForm reads inches only when
    // imperial is checked.
    if (CWnd *inchesField = GetDlgItem(kCtlInches))
        inchesField->ShowWindow(SW_HIDE);

    SetLabel(this, kCtlHeightUnit, LoadStringText(kStrUnitCm));
    SetLabel(this, kCtlInchesUnit, u"");
    SetLabel(this, kCtlWeightUnit, LoadStringText(kStrUnitKg));
}

void CKVTDlg::ApplyImperialUnits()
{
    if (!TextOf(this, kCtlWeight).empty())
    {
        const int kilograms = NumberOf(this, kCtlWeight);
        // Pounds shown before the last switch come back when they still round to the kilograms
        // shown. Otherwise the kilograms are converted afresh.
        const bool keep = m_nWeightLb >= 1 && Round(m_nWeightLb / kPoundsPerKilogram) == kilograms;
        SetFormatted(this, kCtlWeight, u"%d", keep ? m_nWeightLb : Round(kilograms * kPoundsPerKilogram));
    }
    SetMaxValue(this, kCtlWeight, 561);

    // The limit drops to 7 because the height field now holds feet, and the remaining inches go to
    // the inches field.
    SetMaxValue(this, kCtlHeight, 7);
    if (!TextOf(this, kCtlHeight).empty())
    {
        // The centimetres being replaced are remembered, so ApplyMetricUnits and SaveProfile can
        // keep them when the inches are left unchanged.
        m_nHeightCm = NumberOf(this, kCtlHeight);
        const int inches = Round(m_nHeightCm / kCentimetresPerInch);
        SetFormatted(this, kCtlHeight, u"%d", inches / 12);
        // Total inches split into feet and remainder; for example, 70 gives 5 and 10.
        SetFormatted(this, kCtlInches, u"%d", inches % 12);
    }
    else
    {
        // When the height is empty, the inches are cleared too, so a stale remainder is not shown
        // beside no feet.
        SetText(this, kCtlInches, u"");
    }
    if (CWnd *inchesField = GetDlgItem(kCtlInches))
        inchesField->ShowWindow(SW_SHOW);

    SetLabel(this, kCtlHeightUnit, LoadStringText(kStrUnitFeet));
    SetLabel(this, kCtlInchesUnit, LoadStringText(kStrUnitInches));
    SetLabel(this, kCtlWeightUnit, LoadStringText(kStrUnitLbs));
}

// ---- date of birth --------------------------------------------------------------------------

void CKVTDlg::OnBirthDateChange()
{
    CKVTDlg *dlg = FromMainWindow();
    if (!dlg)
        return;
    // Without the age label or any of the three date fields there is nothing to compute or show.
    auto *label = Item<UIStatic>(dlg, kCtlAge);
    if (!label || !dlg->GetDlgItem(kCtlBirthYear) || !dlg->GetDlgItem(kCtlBirthMonth) ||
        !dlg->GetDlgItem(kCtlBirthDay))
        return;
    // It stays empty unless every check below passes, so an incomplete or rejected date clears the
    // age shown.
    CString age;
    const std::u16string year = TextOf(dlg, kCtlBirthYear), month = TextOf(dlg, kCtlBirthMonth),
                         day = TextOf(dlg, kCtlBirthDay);
    if (!year.empty() && !month.empty() && !day.empty())
    {
        const int y = NumberOf(dlg, kCtlBirthYear), m = NumberOf(dlg, kCtlBirthMonth),
                  d = NumberOf(dlg, kCtlBirthDay);
        // A number too big for its part of the packed date would wrap into another date.
        if (y <= 0xFFFF && m <= 0xFF && d <= 0xFF)
        {
            // The date is packed only after the bounds check above, because a larger part would
            // spill into a neighbouring part of the packed value.
            const uint32_t date = vxtime::PackDate(y, m, d);
            const int years = vxtime::AgeFromPackedDate(date);
            // Only a valid date before today giving an age from 1 to 119 is shown, the same bounds
            // that BirthDateAcceptable applies when the form is read.
            if (vxtime::IsValidPackedDate(date) && vxtime::CompareWithToday(date) < 0 && years >= 1 &&
                years <= 119)
                age.Format(u"%d", years);
        }
    }
    // The label is always rewritten, so an age from an earlier complete date does not linger after
    // a field is changed or emptied.
    label->SetText(age.GetString());
    label->Invalidate(TRUE);
}

// ---- goal form ------------------------------------------------------------------------------
