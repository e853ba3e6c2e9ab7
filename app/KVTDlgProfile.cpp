// The My Profile page with its save step: the account form (KVTDlgAccountForm.cpp) filled with the
// stored user, Save, Clear and Log Out.

#include "app/ControlIds.h"
#include "app/KVTDlg.h"
#include "resources/ImageIds.h"
#include "resources/StringIds.h"

#include <cstdint>
#include <string>

#include "app/AccountFormInput.h"
#include "app/DialogText.h"
#include "app/PageControls.h"
#include "store/KvtDatabase.h"
#include "ui/UIButton.h"
#include "ui/UIEdit.h"
#include "ui/UIStatic.h"

namespace
{
using namespace accountform;
using namespace pagecontrols;

constexpr UINT kProfileTitle = kStrMyProfile;
constexpr UINT kSaveText = kStrSave;
constexpr UINT kClearText = kStrClear;
constexpr UINT kFillAllToSave = kStrFillAllToSave;
constexpr UINT kBadBirthDate = kStrErrorBirthDate;
constexpr UINT kBadPassword = kStrErrorPassword;
constexpr UINT kSaveProfileFailed = kStrErrorSavingProfileDot;

// Clear empties these fields, in this order.
constexpr UINT kProfileFields[] = {kCtlVerifyPassword, kCtlPassword,  kCtlWeight,     kCtlHeight,
                                   kCtlInches,         kCtlBirthYear, kCtlBirthMonth, kCtlBirthDay,
                                   kCtlLastName,       kCtlFirstName};
} // namespace

void CKVTDlg::ShowProfileView()
{
    // FALSE: device arrivals are not ignored on this page, unlike New Account and Remove Account.
    BeginPage(FALSE, kProfileTitle);
    m_nCurrentView = KvtView::Profile;
    // The stored weight unit chooses the units; the stored kilograms and centimetres are shown in them.
    const bool imperial = m_nWeightUnit == kWeightImperial;
    // The first argument is true here, where New Account passes false.
    AddAccountForm(true, !imperial);

    SetField(this, kCtlFirstName, TextOf(m_szFirstName));
    SetField(this, kCtlLastName, TextOf(m_szLastName));
    if (auto *female = Item<UIButton>(this, kCtlFemale))
        female->SetCheck(m_nGender == 1 ? 1 : 0);
    if (auto *male = Item<UIButton>(this, kCtlMale))
        male->SetCheck(m_nGender == 1 ? 0 : 1);
    // Zero-padded to two digits: day 5 shows as "05". The year uses the same format, so 1987 stays
    // "1987".
    SetField(this, kCtlBirthDay, Formatted(u"%02d", m_BirthDate.day));
    SetField(this, kCtlBirthMonth, Formatted(u"%02d", m_BirthDate.month));
    SetField(this, kCtlBirthYear, Formatted(u"%02d", m_BirthDate.year));
    if (auto *age = Item<UIStatic>(this, kCtlAge))
        age->SetText(Formatted(u"%d", m_nAge).c_str());

    if (imperial)
    {
        SetField(this, kCtlWeight, Formatted(u"%d", Round(m_nWeightKg * kPoundsPerKilogram)));
        // A stored height of 0 leaves the height fields empty. When imperial, total inches are
        // split into feet and inches: 70 inches shows as 5 and 10.
        if (m_nUserHeightCm != 0)
        {
            const int inches = Round(m_nUserHeightCm / kCentimetresPerInch);
            SetField(this, kCtlHeight, Formatted(u"%d", inches / 12));
            SetField(this, kCtlInches, Formatted(u"%d", inches % 12));
        }
    }
    else
    {
        SetField(this, kCtlWeight, Formatted(u"%d", m_nWeightKg));
        if (m_nUserHeightCm != 0)
            SetField(this, kCtlHeight, Formatted(u"%d", m_nUserHeightCm));
    }

    // The login name can be seen but not changed or focused here.
    if (auto *login = Item<UIEdit>(this, kCtlAccountLogin))
    {
        login->SetWindowText(TextOf(m_szUserId).c_str());
        login->SetReadOnly(TRUE);
        login->EnableWindow(FALSE);
    }
    if (auto *old = Item<UIEdit>(this, kCtlOldPassword))
    {
        // The session password fills the disabled old-password field; SaveProfile reads it back as
        // form.oldPassword for UpdateUser.
        old->SetWindowText(TextOf(m_szPassword).c_str());
        old->EnableWindow(FALSE);
    }

    AddPageButton(kSaveText, CRect(420, 300, 505, 323), kCtlSave, kImgPushNormal, kImgPushHover,
                  kImgPushPressed, kImgPushHover, &CKVTDlg::OnProfileSave);
    AddPageButton(kClearText, CRect(515, 300, 600, 323), kCtlClear, kImgPushNormal, kImgPushHover,
                  kImgPushPressed, kImgPushHover, &CKVTDlg::OnProfileClear);
    AddLogOutButton();
    AddPagePicture(kImgProfilePicture, CRect(480, 330, 680, 460), kCtlProfilePicture);
    BuildNavigationBarFor(NavigationPage::Profile);
    AddCloseButton();
    EndPage();
}

void CKVTDlg::OnProfileSave()
{
    WithMainDialog(&CKVTDlg::SaveProfile);
}

void CKVTDlg::SaveProfile()
{
    CWaitCursor wait;
    // This is not const because the height in centimetres may be replaced just below.
    AccountForm form = ReadAccountForm(this);
    // Feet and inches do not give back every centimetre value: a height shown and left as it was
    // keeps the centimetres it was shown from.
    if (form.imperial && m_nHeightCm >= 1 && Round(m_nHeightCm / kCentimetresPerInch) == form.totalInches)
        form.heightCm = m_nHeightCm;

    // The new password may stay empty: the password is then kept.
    if (!form.PersonalComplete())
    {
        // The plain status rectangle is used here, where sign-up uses the wide one.
        ShowStatusText(kFillAllToSave);
        return;
    }
    if (!form.BirthDateAcceptable())
    {
        ShowStatusText(kBadBirthDate);
        return;
    }
    // A password counts as new if either field holds text, so one filled field with one empty
    // field fails the match below.
    const bool newPassword = !form.newPassword.empty() || !form.verifyPassword.empty();
    if (newPassword && form.newPassword != form.verifyPassword)
    {
        // Both password fields are emptied so the user types the pair again.
        SetField(this, kCtlPassword, u"");
        SetField(this, kCtlVerifyPassword, u"");
        ShowStatusText(kBadPassword);
        return;
    }
    const DateParts birth = form.BirthDate();
    // The age is kept as an int for m_nAge and narrowed to a byte only for the store.
    const int age = vxtime::AgeFromPackedDate(form.PackedBirthDate());
    // The store must answer exactly 1. Any other answer, or no database, leaves every session
    // field as it was.
    if (!m_pDatabase ||
        m_pDatabase->UpdateUser(
            form.oldPassword.c_str(), newPassword ? form.newPassword.c_str() : u"", form.firstName.c_str(),
            form.lastName.c_str(), static_cast<std::uint8_t>(form.gender), &birth,
            static_cast<std::uint8_t>(age), static_cast<std::uint16_t>(form.heightCm),
            static_cast<std::uint8_t>(form.heightUnit), static_cast<std::uint8_t>(form.weightKg),
            static_cast<std::uint8_t>(form.weightUnit)) != 1)
    {
        ShowStatusText(kSaveProfileFailed);
        return;
    }

    // The session is updated only after the store has accepted, so the page and the store agree.
    CopyText(m_szFirstName, form.firstName);
    CopyText(m_szLastName, form.lastName);
    SetDisplayName(m_szFirstName.data(), m_szLastName.data());
    m_nGender = form.gender;
    m_BirthDate = birth;
    m_nAge = age;
    m_nHeightUnit = form.heightUnit;
    m_nUserHeightCm = static_cast<std::uint16_t>(form.heightCm);
    // m_nHeightCm is what the next save compares the shown feet and inches against.
    m_nHeightCm = m_nUserHeightCm;
    m_nWeightKg = static_cast<std::uint8_t>(form.weightKg);
    m_nWeightUnit = form.weightUnit;
    if (newPassword)
        CopyText(m_szPassword, form.newPassword);
    // Distances follow the weight unit: imperial weight switches the dialog to non-metric
    // distances.
    SetDistanceUnit(form.weightUnit != kWeightImperial ? TRUE : FALSE);

    // The monitor is written only when one is found and was imported this session. A failed write
    // reports an error even though the store and session already hold the new profile.
    if (m_bDeviceFound && m_bImported && !WriteDeviceSettings(false))
    {
        ShowStatusText(kSaveProfileFailed);
        return;
    }
    // The normal cursor returns before the home page is built.
    wait.Restore();
    ShowHomeView();
}

void CKVTDlg::OnProfileClear()
{
    CKVTDlg *dlg = FromMainWindow();
    if (!dlg)
        return;
    // Only the text fields are emptied: the gender, login name and old password stay as they are,
    // and nothing is stored.
    for (UINT id : kProfileFields)
        SetText(dlg, id, u"");
    dlg->ClearStatusLine();
}
