// The New Account page with its sign-up step: the account form (KVTDlgAccountForm.cpp), Sign up,
// and the binding of the connected monitor to the new user.

#include "app/ControlIds.h"
#include "app/KVTDlg.h"
#include "resources/ImageIds.h"
#include "resources/StringIds.h"

#include <cstdint>
#include <string>

#include "app/AccountFormInput.h"
#include "app/DialogText.h"
#include "device/WorkoutImporter.h"
#include "platform/sys/TextConvert.h"
#include "store/KvtDatabase.h"
#include "ui/UIButton.h"

namespace
{
using namespace accountform;

constexpr UINT kNewAccountTitle = kStrNewAccount;
constexpr UINT kSignUpText = kStrSignUp;
constexpr UINT kFillAllToSignUp = kStrFillAllToSignUp;
constexpr UINT kBadBirthDate = kStrErrorBirthDate;
constexpr UINT kSignUpRefused = kStrLoginNameUsed;

void EnterSignsUp(CKVTDlg *dialog)
{
    dialog->SignUp();
}
} // namespace

void CKVTDlg::ShowNewAccountView()
{
    BeginPage(TRUE, kNewAccountTitle);
    // The units the dialog shows distances in.
    AddAccountForm(false, m_bMetric != FALSE);
    if (UIButton *signUp =
            AddPageButton(kSignUpText, CRect(595, 300, 680, 323), kCtlSignUp, kImgContinueNormal,
                          kImgContinueNormal, kImgContinuePressed, kImgContinueHover, &CKVTDlg::OnSignUp))
        signUp->SetText((LoadStringText(kSignUpText) + u" >").GetString());
    AddPagePicture(kImgNewAccountPicture, CRect(480, 330, 680, 460), kCtlNewAccountPicture);
    AddCloseButton();
    m_pfnEnterAction = &EnterSignsUp;
    // The form is filled from its top left: the first name.
    if (CWnd *first = GetDlgItem(kCtlFirstName))
        first->SetFocus();
    EndPage();
}

void CKVTDlg::OnSignUp()
{
    WithMainDialog(&CKVTDlg::SignUp);
}

void CKVTDlg::SignUp()
{
    // Scoped: every way out below puts the cursor back.
    CWaitCursor wait;
    const AccountForm form = ReadAccountForm(this);
    if (!form.PersonalComplete() || form.loginName.empty() || form.newPassword.empty() ||
        form.verifyPassword.empty())
    {
        m_bLoggedIn = FALSE;
        ShowStatusTextWide(kFillAllToSignUp);
        return;
    }
    if (!form.BirthDateAcceptable())
    {
        m_bLoggedIn = FALSE;
        m_bImported = FALSE;
        ShowStatusTextWide(kBadBirthDate);
        return;
    }
    const DateParts birth = form.BirthDate();
    const auto age = static_cast<std::uint8_t>(vxtime::AgeFromPackedDate(form.PackedBirthDate()));
    if (form.newPassword != form.verifyPassword || !m_pDatabase ||
        m_pDatabase->AddUser(
            form.loginName.c_str(), form.newPassword.c_str(), form.firstName.c_str(), form.lastName.c_str(),
            static_cast<std::uint8_t>(form.gender), &birth, age, static_cast<std::uint16_t>(form.heightCm),
            static_cast<std::uint8_t>(form.heightUnit), static_cast<std::uint8_t>(form.weightKg),
            static_cast<std::uint8_t>(form.weightUnit)) != 1 ||
        m_pDatabase->Login(form.loginName.c_str(), form.newPassword.c_str()) != 1)
    {
        m_bLoggedIn = FALSE;
        m_bImported = FALSE;
        ShowStatusTextWide(kSignUpRefused);
        return;
    }

    CopyText(m_szUserId, form.loginName);
    CopyText(m_szPassword, form.newPassword);
    // The user just stored, read back as every log-in reads it: names, display name, profile, units.
    LoadLoggedInUser();

    if (!m_bDeviceFound)
    {
        PostNoDevicePrompt();
        return;
    }
    // A monitor another account holds is that account's: the new account takes nothing from it (no
    // identity, no clock, no import, no write) and is told the monitor is not its registered one,
    // where "Add device to A/C" remains the way to take it over.
    const StoredIdentityAnswer answer = CompareWithStoredIdentity();
    if (answer == StoredIdentityAnswer::HeldByAnotherAccount)
    {
        ShowDeviceMismatchView();
        return;
    }
    // A store that cannot tell whose the monitor is gives it to nobody: as the Login button does, the
    // new user goes home, and nothing is taken from the monitor.
    if (answer == StoredIdentityAnswer::Unreadable)
    {
        ShowHomeView();
        return;
    }
    // The monitor plugged in now becomes the new user's.
    std::u16string identity = vxsys::Latin1ToUtf16(std::string_view(m_szDeviceId.data()));
    if (identity.size() > 99)
        identity.resize(99);
    m_pDatabase->SetDeviceSerialNo(identity.c_str());
    SetClockByDeviceType();

    const int imported = ImportWorkouts();
    // The monitor answering the transfer is not the one just registered (swapped meanwhile): nothing
    // goes to it, and the new user learns that it is not theirs.
    if (imported == kImportOtherMonitor)
    {
        ShowDeviceMismatchView();
        return;
    }
    if (imported != kImportDone && !WriteDeviceSettings(false))
    {
        if (m_bWriteFoundOtherMonitor)
            ShowDeviceMismatchView();
        else
            ShowSaveErrorView();
        return;
    }
    ShowUploadPromptView();
}
