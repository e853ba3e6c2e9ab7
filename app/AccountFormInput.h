#pragma once

// What the New Account and My Profile pages read from the account form when the user signs up or
// saves: each field's text and number, and the whole form in metric units with the user's unit codes.

#include <algorithm>
#include <climits>
#include <cstdint>
#include <string>
#include <string_view>

#include "app/AccountForm.h"
#include "app/ControlIds.h"
#include "app/PageControls.h"
#include "platform/sys/TextConvert.h"
#include "platform/win/Afx.h"
#include "store/DateParts.h"
#include "store/PackedDate.h"
#include "ui/UIEdit.h"

namespace accountform
{
// Unit codes of the stored user.
constexpr int kHeightMetric = 3;
constexpr int kHeightImperial = 4;
constexpr int kWeightMetric = 5;
constexpr int kWeightImperial = 6;

// A field's text as the window text gives it: up to its first zero character, and at most `chars`
// characters, never cutting a surrogate pair in two.
inline std::u16string FieldText(const CWnd *dialog, UINT id, std::size_t chars)
{
    CString text;
    if (CWnd *item = dialog->GetDlgItem(static_cast<int>(id)))
        item->GetWindowText(text);
    std::u16string value = text.str();
    if (const std::size_t zero = value.find(u'\0'); zero != std::u16string::npos)
        value.resize(zero);
    if (value.size() > chars)
    {
        std::size_t n = chars;
        if (n > 0 && value[n - 1] >= 0xD800 && value[n - 1] <= 0xDBFF)
            --n;
        value.resize(n);
    }
    return value;
}

// A name as the store can keep it: an unpaired surrogate (which the store refuses, since no other
// encoding can carry it) becomes U+FFFD, so the name is kept and shown back as it is stored.
inline std::u16string StorableName(std::u16string_view text)
{
    std::u16string name;
    for (std::size_t at = 0; at < text.size();)
    {
        const vxsys::Utf16Char ch = vxsys::Utf16CharAt(text, at);
        if (ch.lone)
            name += u'\uFFFD';
        else
            name.append(text.substr(at, ch.units));
        at += ch.units;
    }
    return name;
}

// The number a field begins with, at most INT_MAX.
inline int FieldNumber(const CWnd *dialog, UINT id)
{
    const unsigned long long value = UIEdit::LeadingNumber(FieldText(dialog, id, 260));
    return value > static_cast<unsigned long long>(INT_MAX) ? INT_MAX : static_cast<int>(value);
}

// To the nearest whole number (add 0.5 and cut), kept within int.
inline int Round(double value)
{
    const double rounded = value + 0.5;
    if (!(rounded > 0))
        return 0;
    return rounded >= static_cast<double>(INT_MAX) ? INT_MAX : static_cast<int>(rounded);
}

inline void SetField(const CWnd *dialog, UINT id, const std::u16string &text)
{
    if (CWnd *item = dialog->GetDlgItem(static_cast<int>(id)))
        item->SetWindowText(text.c_str());
}

template <typename... Args> inline std::u16string Formatted(const char16_t *format, Args... args)
{
    CString text;
    text.Format(format, args...);
    return text.str();
}

// The form as the sign-up and save steps read it: texts, the date of birth with a two-digit year
// completed, and height and weight in metric units with the unit codes of the user's choice.
struct AccountForm
{
    std::u16string firstName, lastName, loginName, newPassword, verifyPassword, oldPassword;
    bool dayEmpty = false, monthEmpty = false, yearEmpty = false, heightEmpty = false, weightEmpty = false;
    int gender = 0; // 1 female, 0 male
    int day = 0, month = 0, year = 0;
    bool imperial = false;
    int heightCm = 0;
    int totalInches = 0;
    int weightKg = 0;
    int heightUnit = kHeightMetric;
    int weightUnit = kWeightMetric;

    // The personal information is complete.
    bool PersonalComplete() const
    {
        return !firstName.empty() && !lastName.empty() && !dayEmpty && !monthEmpty && !yearEmpty &&
               !heightEmpty && !weightEmpty;
    }
    // The date of birth as a packed date; 0 for numbers that cannot be a date (too big for their part
    // of a packed date, where they would wrap into another date).
    std::uint32_t PackedBirthDate() const
    {
        if (year > 0xFFFF || month > 0xFF || day > 0xFF)
            return 0;
        return vxtime::PackDate(year, month, day);
    }
    // A real date before today that gives an age of 1 to 119.
    bool BirthDateAcceptable() const
    {
        const std::uint32_t date = PackedBirthDate();
        if (date == 0 || !vxtime::IsValidPackedDate(date) || vxtime::CompareWithToday(date) >= 0)
            return false;
        const int age = vxtime::AgeFromPackedDate(date);
        return age >= 1 && age <= 119;
    }
    DateParts BirthDate() const
    {
        return DateParts{static_cast<std::uint8_t>(day), static_cast<std::uint8_t>(month),
                         static_cast<std::uint16_t>(year)};
    }
};

inline AccountForm ReadAccountForm(const CWnd *dialog)
{
    AccountForm form;
    form.firstName = StorableName(FieldText(dialog, kCtlFirstName, kNameChars));
    form.lastName = StorableName(FieldText(dialog, kCtlLastName, kNameChars));
    form.loginName = FieldText(dialog, kCtlAccountLogin, kLoginChars);
    form.newPassword = FieldText(dialog, kCtlPassword, kLoginChars);
    form.verifyPassword = FieldText(dialog, kCtlVerifyPassword, kLoginChars);
    form.oldPassword = FieldText(dialog, kCtlOldPassword, kLoginChars);
    form.gender = pagecontrols::IsChecked(dialog, kCtlFemale) ? 1 : 0;

    form.dayEmpty = FieldText(dialog, kCtlBirthDay, 260).empty();
    form.monthEmpty = FieldText(dialog, kCtlBirthMonth, 260).empty();
    form.yearEmpty = FieldText(dialog, kCtlBirthYear, 260).empty();
    form.heightEmpty = FieldText(dialog, kCtlHeight, 260).empty();
    form.weightEmpty = FieldText(dialog, kCtlWeight, 260).empty();
    form.day = FieldNumber(dialog, kCtlBirthDay);
    form.month = FieldNumber(dialog, kCtlBirthMonth);
    form.year = FieldNumber(dialog, kCtlBirthYear);
    if (form.year < 100)
    {
        // Two digits: this century while that gives a year already past, else the last one.
        const int century = CurrentYear() - 2000;
        form.year += form.year < century ? 2000 : 1900;
    }

    const int weight = FieldNumber(dialog, kCtlWeight);
    const int height = FieldNumber(dialog, kCtlHeight);
    form.imperial = !pagecontrols::IsChecked(dialog, kCtlMetric);
    if (!form.imperial)
    {
        form.weightKg = weight;
        form.heightCm = height;
        form.heightUnit = kHeightMetric;
        form.weightUnit = kWeightMetric;
        return form;
    }
    form.heightUnit = kHeightImperial;
    form.weightUnit = kWeightImperial;
    form.weightKg = Round(weight / kPoundsPerKilogram);
    const int inches = FieldNumber(dialog, kCtlInches);
    form.totalInches = static_cast<int>(
        std::min<long long>(static_cast<long long>(height) * 12 + inches, static_cast<long long>(INT_MAX)));
    form.heightCm =
        height != 0 ? static_cast<std::uint16_t>(Round(form.totalInches * kCentimetresPerInch)) : 0;
    return form;
}
} // namespace accountform
