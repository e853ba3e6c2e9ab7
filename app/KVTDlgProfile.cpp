// The My Profile page with its save step: the account form (KVTDlgAccountForm.cpp) filled with the
// stored user, Save, Clear and Log Out.

#include "app/KVTDlg.h"

#include <cstdint>
#include <string>

#include "app/AccountFormInput.h"
#include "app/DialogText.h"
#include "store/KvtDatabase.h"
#include "ui/UIButton.h"
#include "ui/UIEdit.h"
#include "ui/UIStatic.h"

namespace
{
using namespace accountform;
constexpr UINT kSaveId = 1151;
constexpr UINT kClearId = 1162;
constexpr UINT kLogOutId = 1093;
constexpr UINT kProfilePictureId = 1150;

constexpr UINT kProfileTitle = 191;
constexpr UINT kSaveText = 419;
constexpr UINT kClearText = 341;
constexpr UINT kLogOutText = 378;
constexpr UINT kFillAllToSave = 263;
constexpr UINT kBadBirthDate = 246;
constexpr UINT kBadPassword = 247;
constexpr UINT kSaveProfileFailed = 236;

// Clear empties these fields, in this order.
constexpr UINT kProfileFields[] = {kVerifyPasswordId, kNewPasswordId, kWeightId, kHeightId,   kInchesId,
                                   kYearId,           kMonthId,       kDayId,    kLastNameId, kFirstNameId};

void SetText(const CWnd *dialog, UINT id, LPCWSTR text)
{
    if (auto *edit = Item<CEdit>(dialog, id))
        edit->SetWindowText(text);
}

void WithMainDialog(void (CKVTDlg::*action)())
{
    if (CKVTDlg *dlg = CKVTDlg::FromMainWindow())
        (dlg->*action)();
}
} // namespace

void CKVTDlg::ShowProfileView()
{
    BeginPage(FALSE, kProfileTitle);
    m_nCurrentView = KvtView::Profile;
    // The stored weight unit chooses the units; the stored kilograms and centimetres are shown in them.
    const bool imperial = m_nWeightUnit == kWeightImperial;
    AddAccountForm(true, !imperial);

    SetField(this, kFirstNameId, TextOf(m_szFirstName));
    SetField(this, kLastNameId, TextOf(m_szLastName));
    if (auto *female = Item<UIButton>(this, kFemaleId))
        female->SetCheck(m_nGender == 1 ? 1 : 0);
    if (auto *male = Item<UIButton>(this, kMaleId))
        male->SetCheck(m_nGender == 1 ? 0 : 1);
    SetField(this, kDayId, Formatted(u"%02d", m_BirthDate.day));
    SetField(this, kMonthId, Formatted(u"%02d", m_BirthDate.month));
    SetField(this, kYearId, Formatted(u"%02d", m_BirthDate.year));
    if (auto *age = Item<UIStatic>(this, kAgeId))
        age->SetText(Formatted(u"%d", m_nAge).c_str());

    if (imperial)
    {
        SetField(this, kWeightId, Formatted(u"%d", Round(m_nWeightKg * kPoundsPerKilogram)));
        if (m_nUserHeightCm != 0)
        {
            const int inches = Round(m_nUserHeightCm / kCentimetresPerInch);
            SetField(this, kHeightId, Formatted(u"%d", inches / 12));
            SetField(this, kInchesId, Formatted(u"%d", inches % 12));
        }
    }
    else
    {
        SetField(this, kWeightId, Formatted(u"%d", m_nWeightKg));
        if (m_nUserHeightCm != 0)
            SetField(this, kHeightId, Formatted(u"%d", m_nUserHeightCm));
    }

    if (auto *login = Item<UIEdit>(this, kAccountLoginId))
    {
        login->SetWindowText(TextOf(m_szUserId).c_str());
        login->SetReadOnly(TRUE);
        login->EnableWindow(FALSE);
    }
    if (auto *old = Item<UIEdit>(this, kOldPasswordId))
    {
        old->SetWindowText(TextOf(m_szPassword).c_str());
        old->EnableWindow(FALSE);
    }

    AddPageButton(kSaveText, CRect(420, 300, 505, 323), kSaveId, 472, 471, 470, 471, &CKVTDlg::OnProfileSave);
    AddPageButton(kClearText, CRect(515, 300, 600, 323), kClearId, 472, 471, 470, 471,
                  &CKVTDlg::OnProfileClear);
    AddPageButton(kLogOutText, CRect(555, 66, 640, 89), kLogOutId, 472, 471, 470, 471, &CKVTDlg::OnLogOut,
                  10);
    AddPagePicture(146, CRect(480, 330, 680, 460), kProfilePictureId);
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
    AccountForm form = ReadAccountForm(this);
    // Feet and inches do not give back every centimetre value: a height shown and left as it was
    // keeps the centimetres it was shown from.
    if (form.imperial && m_nHeightCm >= 1 && Round(m_nHeightCm / kCentimetresPerInch) == form.totalInches)
        form.heightCm = m_nHeightCm;

    // The new password may stay empty: the password is then kept.
    if (!form.PersonalComplete())
    {
        ShowStatusText(kFillAllToSave);
        return;
    }
    if (!form.BirthDateAcceptable())
    {
        ShowStatusText(kBadBirthDate);
        return;
    }
    const bool newPassword = !form.newPassword.empty() || !form.verifyPassword.empty();
    if (newPassword && form.newPassword != form.verifyPassword)
    {
        SetField(this, kNewPasswordId, u"");
        SetField(this, kVerifyPasswordId, u"");
        ShowStatusText(kBadPassword);
        return;
    }
    const DateParts birth = form.BirthDate();
    const int age = vxtime::AgeFromPackedDate(form.PackedBirthDate());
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

    CopyText(m_szFirstName, form.firstName);
    CopyText(m_szLastName, form.lastName);
    SetDisplayName(m_szFirstName.data(), m_szLastName.data());
    m_nGender = form.gender;
    m_BirthDate = birth;
    m_nAge = age;
    m_nHeightUnit = form.heightUnit;
    m_nUserHeightCm = static_cast<std::uint16_t>(form.heightCm);
    m_nHeightCm = m_nUserHeightCm;
    m_nWeightKg = static_cast<std::uint8_t>(form.weightKg);
    m_nWeightUnit = form.weightUnit;
    if (newPassword)
        CopyText(m_szPassword, form.newPassword);
    SetDistanceUnit(form.weightUnit != kWeightImperial ? TRUE : FALSE);

    if (m_bDeviceFound && m_bImported && !WriteDeviceSettings(false))
    {
        ShowStatusText(kSaveProfileFailed);
        return;
    }
    wait.Restore();
    ShowHomeView();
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
