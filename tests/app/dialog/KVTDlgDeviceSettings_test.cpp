/*
 * Checks how the main dialog builds its device-setting page from its own profile, device settings
 * and language list, and how the two save handlers (the page's Save and the save-changes prompt's
 * Save) check step lengths, write to the monitor and restore the old values when the write fails.
 * The DeviceSettingSave fixture swaps the dialog's monitor write for a recorder that keeps each
 * call's fresh-header flag, the dialog's records at that moment and whether a wait cursor was up,
 * then returns a scripted answer. Each test opens the page through ShowPage, which starts a fresh
 * page, sets both unit flags and leaves "earlier" in the status line, so a test can tell whether a
 * save cleared the line or kept it. Modal prompts are answered by a hook that is installed before
 * the call that opens them and cleared after it. The last test, outside the fixture, runs a real
 * write against a simulated HID monitor and checks the bytes of the block the monitor received.
 */
#include "app/KVTDlg.h"

#include <QGuiApplication>
#include <QTest>
#include <cstdio>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "tests/support/TestEnvironment.h"
#include "tests/support/gui/GuiTestHelpers.h"
#include "tests/support/main_dialog/MainDialogTest.h"
#include "tests/support/sim_hid/SimHidMonitor.h"
#include "ui/PromptDialogs.h"
#include "ui/UIDeviceSettingDlg.h"
#include "ui/UIStatic.h"
#include "usbaccess/MonitorVendor.h"

namespace
{
// The last two values are the walking and running steps in centimetres, 70 and 90, which the unit
// tests below convert.
const UserProfileSettings kStored{0, 1, 0, 1, 70, 90};
// The last two values, 0x33 and 0x44, are the device values A and B that a save must pass through
// unchanged.
const DeviceSettings kStoredSettings{1, 1, 1, 1, 1, 0, 0x33, 0x44};

class DeviceSettingSave : public vxtest::MainDialogTest
{
  protected:
    // The write to the monitor is replaced by a record of the calls and a scripted answer.
    void Prepare(vxtest::TestMainDialog &dialog) override
    {
        // The lambda captures the fixture and the dialog by reference, so it reads the dialog's
        // records as they are at the moment of each write, after the handler has put the page's
        // values into them.
        dialog.writeDeviceSettings = [this, &dialog](bool freshHeader) {
            writes.push_back(freshHeader);
            profilesWritten.push_back(dialog.m_ProfileSettings);
            settingsWritten.push_back(dialog.m_DeviceSettings);
            // Set while the write runs; a test can then require a wait cursor during the write and
            // none afterwards.
            cursorDuringWrite = QGuiApplication::overrideCursor() != nullptr;
            return writeResult;
        };
    }
    void SetUp() override
    {
        ASSERT_TRUE(CreateDialog(1033));
        dlg->m_ProfileSettings = kStored;
        dlg->m_DeviceSettings = kStoredSettings;
        // With codes 0, 1 and 4, the language code 4 sits at index 2 of the list, so its radio is
        // the first radio id plus 2.
        dlg->m_aLanguageList.codes = {0, 1, 4};
        dlg->m_aLanguageList.count = 3;
    }

    // The page with the user's profile in the given unit, the status line showing an earlier error.
    UIDeviceSettingDlg *ShowPage(bool metric)
    {
        // Starts a new page first, which deletes any earlier setting page, so each call gets a
        // page built from the current records.
        dlg->BeginPage(FALSE, 0);
        // Both the profile's units flag and the dialog's own flag are set, because the page reads
        // the first and the Default button reads the second.
        dlg->m_ProfileSettings.metric = metric ? 1 : 0;
        dlg->m_bMetric = metric ? TRUE : FALSE;
        UIDeviceSettingDlg *page = dlg->CreateDeviceSettingPage();
        EXPECT_NE(page, nullptr);
        // A status text that a successful save must clear and a refused save must leave alone.
        dlg->ShowStatusString(u"earlier");
        return page;
    }
    void Type(UIDeviceSettingDlg *page, UINT editId, const char16_t *text)
    {
        page->GetControl(editId)->SetWindowText(text);
    }
    std::u16string StatusLine() const
    {
        auto *line = dynamic_cast<UIStatic *>(dlg->GetDlgItem(CKVTDlg::kStatusLineId));
        return line ? std::u16string(line->GetText()) : u"<none>";
    }
    // Answers the next message prompts by recording their text and pressing their button.
    void RecordMessages()
    {
        vxwin::SetModalHook([this](CDialog &d) {
            auto *prompt = dynamic_cast<CMessageDlg *>(&d);
            // Any other modal dialog is ended at once, so an unexpected window cannot block the
            // test.
            if (!prompt)
            {
                d.EndDialog(IDABORT);
                return;
            }
            EXPECT_EQ(dlg->m_pMessageDlg, prompt) << "the prompt is kept while it is open";
            messages.push_back(prompt->GetMessageLabel()->GetText());
            QTest::mouseClick(prompt->GetButton()->GetWidget(), Qt::LeftButton, {}, QPoint(5, 5));
        });
    }

    bool writeResult = true;
    std::vector<bool> writes; // the fresh-header argument of each call
    std::vector<UserProfileSettings> profilesWritten;
    std::vector<DeviceSettings> settingsWritten;
    bool cursorDuringWrite = false;
    std::vector<std::u16string> messages;
};

TEST_F(DeviceSettingSave, ThePageIsMadeFromTheDialogsRecords)
{
    dlg->m_DeviceSettings.language = 4;
    UIDeviceSettingDlg *page = ShowPage(false);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(dlg->m_pChildPage, page);
    EXPECT_EQ(dlg->GetDlgItem(UIDeviceSettingDlg::kPageId), page);
    EXPECT_TRUE(page->IsWindowVisible());
    CRect r;
    page->GetWindowRect(&r);
    dlg->ScreenToClient(&r);
    EXPECT_EQ(r, CRect(79, 120, 79 + 470, 120 + 320)) << "placed at 79,120 and sized by its picture";
    EXPECT_EQ(page->GetLanguageRadioCount(), 3);
    EXPECT_TRUE(page->GetButton(UIDeviceSettingDlg::kFirstLanguageRadioId + 2)->GetCheck());
    CString walking;
    page->GetControl(UIDeviceSettingDlg::kWalkingEditId)->GetWindowText(walking);
    // 70 cm divided by 2.54 is 27.56, which the page shows rounded as 28 inches.
    EXPECT_EQ(walking.str(), u"28") << "70 cm in inches";

    EXPECT_FALSE(dlg->IsChildPageModified());
    // Setting the page's flag directly shows that the dialog's query reads it from the page
    // instead of keeping its own copy.
    page->m_bModified = TRUE;
    EXPECT_TRUE(dlg->IsChildPageModified());
    dlg->SetChildPageModified(FALSE);
    EXPECT_FALSE(page->m_bModified);

    // The next page deletes it.
    dlg->BeginPage(FALSE, 0);
    EXPECT_EQ(dlg->m_pChildPage, nullptr);
    EXPECT_EQ(UIDeviceSettingDlg::GetCurrentPage(), nullptr);
    EXPECT_FALSE(dlg->IsChildPageModified());

    // A list whose count promises more codes than it holds offers the codes it holds.
    dlg->m_aLanguageList.count = 6;
    page = ShowPage(true);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->GetLanguageRadioCount(), 3);
}

// Step lengths outside 10 to 255 cm are refused with message 560, in the bounds of the unit the user
// typed in, from either Save; nothing is written and the dialog's settings stay.
TEST_F(DeviceSettingSave, StepLengthsOutOfRangeAreRefusedInTheShownUnit)
{
    const struct
    {
        const char *what;
        bool metric;
        const char16_t *walking;
        const char16_t *running;
        void (*save)();
        const char16_t *message; // null: accepted
    } cases[] = {
        {"9 cm walking", true, u"9", u"97", &CKVTDlg::OnDeviceSettingSave,
         u"Sorry, please enter a value for step distance between 10 and 255"},
        {"256 cm running", true, u"75", u"256", &CKVTDlg::OnDeviceSettingSave,
         u"Sorry, please enter a value for step distance between 10 and 255"},
        {"3 inches", false, u"3", u"38", &CKVTDlg::OnDeviceSettingSave,
         u"Sorry, please enter a value for step distance between 4 and 100"},
        {"3 inches from the prompt", false, u"3", u"38", &CKVTDlg::OnSaveChangesSave,
         u"Sorry, please enter a value for step distance between 4 and 100"},
        {"9 cm from the prompt", true, u"9", u"97", &CKVTDlg::OnSaveChangesSave,
         u"Sorry, please enter a value for step distance between 10 and 255"},
        {"101 inches", false, u"30", u"101", &CKVTDlg::OnDeviceSettingSave,
         u"Sorry, please enter a value for step distance between 4 and 100"},
        {"10 and 255 cm", true, u"10", u"255", &CKVTDlg::OnDeviceSettingSave, nullptr},
        {"4 and 100 inches", false, u"4", u"100", &CKVTDlg::OnDeviceSettingSave, nullptr},
    };
    // A write needs both a found monitor and imported workouts; the test further down shows that
    // either flag missing keeps the settings in the dialog.
    dlg->m_bDeviceFound = TRUE;
    dlg->m_bImported = TRUE;
    RecordMessages();
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.what);
        UIDeviceSettingDlg *page = ShowPage(c.metric);
        Type(page, UIDeviceSettingDlg::kWalkingEditId, c.walking);
        Type(page, UIDeviceSettingDlg::kRunningEditId, c.running);
        const UserProfileSettings before = dlg->m_ProfileSettings;
        messages.clear();
        writes.clear();
        // The handlers are static and take no arguments, so they must find the dialog and its page
        // on their own.
        c.save();
        // Checked in both branches: a refused value must not leave the wait cursor up.
        EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr) << "the wait cursor is gone";
        if (c.message)
        {
            ASSERT_EQ(messages.size(), 1u);
            EXPECT_EQ(messages[0], c.message);
            EXPECT_TRUE(writes.empty());
            EXPECT_EQ(dlg->m_ProfileSettings.walkingStep, before.walkingStep);
            EXPECT_EQ(dlg->m_ProfileSettings.runningStep, before.runningStep);
            // After a refusal the page stays marked modified, so the unsaved input is not lost.
            EXPECT_TRUE(page->m_bModified);
            EXPECT_EQ(StatusLine(), u"earlier");
        }
        else
        {
            EXPECT_TRUE(messages.empty());
            // A save from the page passes false for the fresh header; only the direct write test
            // below passes true.
            EXPECT_EQ(writes, std::vector<bool>{false});
            EXPECT_FALSE(page->m_bModified);
        }
        EXPECT_EQ(dlg->m_pMessageDlg, nullptr);
    }
}

// What the page shows goes to the monitor; the device values A and B and the units of the dialog's
// record are the dialog's own.
TEST_F(DeviceSettingSave, ASaveWritesThePagesSettingsToAnImportedMonitor)
{
    dlg->m_bDeviceFound = TRUE;
    dlg->m_bImported = TRUE;
    UIDeviceSettingDlg *page = ShowPage(false);
    Type(page, UIDeviceSettingDlg::kWalkingEditId, u"31");
    page->GetButton(UIDeviceSettingDlg::kHighRadioId)->SetCheck(1);
    page->GetButton(UIDeviceSettingDlg::kMidRadioId)->SetCheck(0);
    CKVTDlg::OnDeviceSettingSave();

    ASSERT_EQ(writes, std::vector<bool>{false});
    EXPECT_TRUE(cursorDuringWrite);
    // 31 inches times 2.54 is 78.74, stored as 79 cm.
    EXPECT_EQ(profilesWritten[0].walkingStep, 79);
    // If the untyped running field were converted back, 90 cm would show as 35 inches and return
    // as 89 cm; 90 shows that the field was not converted.
    EXPECT_EQ(profilesWritten[0].runningStep, 90) << "untouched: the exact centimetres";
    // The high radio gives volume 2 whatever the stored volume was.
    EXPECT_EQ(settingsWritten[0].volume, 2u);
    EXPECT_EQ(settingsWritten[0].deviceValueA, 0x33u);
    EXPECT_EQ(settingsWritten[0].deviceValueB, 0x44u);
    EXPECT_EQ(dlg->m_ProfileSettings.walkingStep, 79);
    // A successful write clears the earlier status text.
    EXPECT_EQ(StatusLine(), u"");
    EXPECT_FALSE(page->m_bModified);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

// Without a monitor whose workouts were imported in this connection the settings stay in the dialog.
TEST_F(DeviceSettingSave, WithoutAnImportedMonitorTheSettingsStayInTheDialog)
{
    // Covers the three combinations in which at least one of the two flags is FALSE.
    for (const auto &[found, imported] :
         {std::pair{FALSE, FALSE}, std::pair{TRUE, FALSE}, std::pair{FALSE, TRUE}})
    {
        dlg->m_bDeviceFound = found;
        dlg->m_bImported = imported;
        writes.clear();
        UIDeviceSettingDlg *page = ShowPage(true);
        Type(page, UIDeviceSettingDlg::kRunningEditId, u"120");
        CKVTDlg::OnDeviceSettingSave();
        EXPECT_TRUE(writes.empty());
        // In metric, 120 is stored in centimetres as typed, although nothing goes to the monitor.
        EXPECT_EQ(dlg->m_ProfileSettings.runningStep, 120);
        EXPECT_FALSE(page->m_bModified);
        EXPECT_EQ(StatusLine(), u"");
    }
}

// A failed write shows 552 in the status line and puts the old settings back; from the save-changes
// prompt the user also stays on the page, whose prompt is left open.
TEST_F(DeviceSettingSave, AFailedWriteRestoresTheOldSettings)
{
    dlg->m_bDeviceFound = TRUE;
    dlg->m_bImported = TRUE;
    // Every write in this test fails, so both save paths must put back the values they took from
    // the page.
    writeResult = false;
    for (bool fromPrompt : {false, true})
    {
        SCOPED_TRACE(fromPrompt);
        UIDeviceSettingDlg *page = ShowPage(true);
        Type(page, UIDeviceSettingDlg::kWalkingEditId, u"80");
        page->GetButton(UIDeviceSettingDlg::kLowRadioId)->SetCheck(1);
        const UserProfileSettings before = dlg->m_ProfileSettings;
        // When the Save comes from the prompt, the failure replaces this with the Device Setting
        // view, so the user stays on the page; a direct Save leaves it as it was.
        dlg->m_nCurrentView = KvtView::Home; // where the user asked to go
        if (fromPrompt)
        {
            CSaveChangesDlg prompt(1033, dlg.get());
            prompt.SetFirstButtonCallback(&CKVTDlg::OnSaveChangesSave);
            dlg->m_pSaveChangesDlg = &prompt;
            vxwin::SetModalHook([&](CDialog &d) {
                QTest::mouseClick(prompt.GetSaveButton()->GetWidget(), Qt::LeftButton, {}, QPoint(5, 5));
                vxtest::ProcessEvents();
                // A failed save does not close the prompt, so the hook ends it itself and DoModal
                // returns IDABORT.
                d.EndDialog(IDABORT); // still open after the Save
            });
            EXPECT_EQ(prompt.DoModal(), IDABORT);
            vxwin::SetModalHook({});
            // The pointer refers to a local prompt, so it is cleared before the prompt goes out of
            // scope.
            dlg->m_pSaveChangesDlg = nullptr;
            EXPECT_EQ(dlg->m_nCurrentView, KvtView::DeviceSetting);
        }
        else
        {
            CKVTDlg::OnDeviceSettingSave();
            EXPECT_EQ(dlg->m_nCurrentView, KvtView::Home);
        }
        EXPECT_EQ(writes.size(), 1u);
        writes.clear();
        EXPECT_EQ(StatusLine(), u"Error saving data to Vormatik device");
        EXPECT_EQ(dlg->m_ProfileSettings.walkingStep, before.walkingStep);
        EXPECT_EQ(dlg->m_ProfileSettings.runningStep, before.runningStep);
        EXPECT_EQ(dlg->m_DeviceSettings.volume, kStoredSettings.volume);
        EXPECT_TRUE(page->m_bModified);
        EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    }
}

TEST_F(DeviceSettingSave, TheSaveChangesPromptEndsAfterASuccessfulSave)
{
    dlg->m_bDeviceFound = TRUE;
    dlg->m_bImported = TRUE;
    UIDeviceSettingDlg *page = ShowPage(true);
    Type(page, UIDeviceSettingDlg::kWalkingEditId, u"80");
    dlg->m_nCurrentView = KvtView::Goal;
    CSaveChangesDlg prompt(1033, dlg.get());
    prompt.SetFirstButtonCallback(&CKVTDlg::OnSaveChangesSave);
    dlg->m_pSaveChangesDlg = &prompt;
    // Here the Save succeeds, so the prompt closes itself and DoModal returns IDOK.
    vxwin::SetModalHook([&](CDialog &) {
        QTest::mouseClick(prompt.GetSaveButton()->GetWidget(), Qt::LeftButton, {}, QPoint(5, 5));
    });
    EXPECT_EQ(prompt.DoModal(), IDOK);
    dlg->m_pSaveChangesDlg = nullptr;
    EXPECT_EQ(writes, std::vector<bool>{false});
    EXPECT_EQ(dlg->m_ProfileSettings.walkingStep, 80);
    EXPECT_EQ(dlg->m_nCurrentView, KvtView::Goal) << "the page the user asked for comes next";
    EXPECT_FALSE(page->m_bModified);
}

TEST_F(DeviceSettingSave, WithoutThePageOrTheMainWindowNothingHappens)
{
    dlg->m_bDeviceFound = TRUE;
    dlg->m_bImported = TRUE;
    // With no setting page shown, neither handler writes anything.
    CKVTDlg::OnDeviceSettingSave();
    CKVTDlg::OnSaveChangesSave();
    EXPECT_TRUE(writes.empty());

    ShowPage(true);
    // With the page shown but no main window, the static handlers still write nothing.
    app.m_pMainWnd = nullptr;
    CKVTDlg::OnDeviceSettingSave();
    CKVTDlg::OnSaveChangesSave();
    EXPECT_TRUE(writes.empty());
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

// Default on the page takes the main dialog's units, whatever unit the page was showing.
TEST_F(DeviceSettingSave, DefaultTakesTheDialogsUnits)
{
    for (const BOOL metric : {FALSE, TRUE})
    {
        // The page is shown in the unit opposite to the dialog's flag, so the result shows which
        // of the two Default follows.
        UIDeviceSettingDlg *page = ShowPage(!metric);
        dlg->m_bMetric = metric;
        UIButton *defaults = page->GetButton(UIDeviceSettingDlg::kDefaultId);
        // A press followed by a release is what the button treats as a click.
        defaults->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(2, 2));
        defaults->SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(2, 2));
        EXPECT_EQ(page->GetProfileCopy().metric, metric ? 1u : 0u);
        EXPECT_TRUE(dlg->IsChildPageModified());
    }
}

// The page's own Save button reaches the main dialog's save step.
TEST_F(DeviceSettingSave, ThePagesSaveButtonSaves)
{
    dlg->m_bDeviceFound = TRUE;
    dlg->m_bImported = TRUE;
    UIDeviceSettingDlg *page = ShowPage(true);
    UIButton *save = page->GetButton(UIDeviceSettingDlg::kSaveId);
    save->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(2, 2));
    save->SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(2, 2));
    EXPECT_EQ(writes, std::vector<bool>{false});
}
} // namespace

namespace
{
using Bytes = std::vector<std::uint8_t>;

std::string Hex(std::uint16_t value)
{
    char text[5];
    // Four lower-case hex digits plus the terminator fill the five chars, as the simulated
    // monitor's options expect.
    std::snprintf(text, sizeof text, "%04x", value);
    return text;
}

template <std::size_t N> void Put(std::array<char16_t, N> &field, const std::u16string &text)
{
    // Zero-filling first leaves the field terminated after the copied text, with nothing left over
    // from earlier contents.
    field.fill(0);
    std::copy(text.begin(), text.end(), field.begin());
}

std::u16string NameAt(const Bytes &block, std::size_t at)
{
    std::u16string name;
    // Reads little-endian UTF-16 pairs until a zero character or the end of the block; the guard
    // stops before a lone last byte.
    for (std::size_t i = at; i + 1 < block.size(); i += 2)
    {
        const char16_t c = static_cast<char16_t>(block[i] | (block[i + 1] << 8));
        if (c == 0)
            break;
        name.push_back(c);
    }
    return name;
}

// The dialog hands its own fields to the write: the user, the units flag, both settings records and
// the firmware, and takes the units flag back into its profile settings.
TEST(MainDialogDeviceSettings, WritesTheDialogsUserAndSettingsToTheMonitor)
{
    vxtest::SimHidMonitor::Options options;
    options.vendorId = Hex(VORMATIK_MONITOR_VENDOR_ID);
    options.productId = Hex(0x5D03);
    vxtest::SimHidMonitor monitor(options);

    // A plain dialog, not the fixture's, so WriteDeviceSettings is the real write and goes through
    // the command session to the simulated monitor.
    CKVTDlg dlg(1033);
    dlg.m_pCommandSession = std::make_shared<DeviceCommandSession>();
    dlg.m_pCommandSession->SetIds(options.vendorId.c_str(), options.productId.c_str());
    dlg.m_nDeviceTableFlag = 1;
    // The monitor's identity as the device check left it: the simulated monitor's sixteen zero bytes.
    const std::string identity(32, '0');
    std::copy(identity.begin(), identity.end(), dlg.m_szDeviceId.begin());
    Put(dlg.m_szFirstName, u"Zo\u00eb");
    Put(dlg.m_szLastName, u"O'Neil");
    dlg.m_nAge = 41;
    dlg.m_nGender = 1;
    dlg.m_nUserHeightCm = 181;
    dlg.m_nWeightKg = 73;
    dlg.m_FirmwareVersion = FirmwareVersion{2, 2, 7};
    dlg.m_ProfileSettings = UserProfileSettings{0, 1, 0, 2, 70, 90};
    dlg.m_DeviceSettings = DeviceSettings{0, 1, 0, 1, 0, 5, 7, 8};

    for (const BOOL metric : {FALSE, TRUE})
    {
        SCOPED_TRACE(metric);
        dlg.m_bMetric = metric;
        monitor.ClearRecords();
        // true asks for a fresh header; the write also copies the dialog's units flag into its
        // profile settings, as the next line checks.
        ASSERT_TRUE(dlg.WriteDeviceSettings(true));
        EXPECT_EQ(dlg.m_ProfileSettings.metric, metric ? 1u : 0u);
        // Waits for the monitor's handles to close before the recorded commands are read.
        ASSERT_TRUE(monitor.WaitUntilAllClosed());
        const auto &commands = monitor.Commands();
        ASSERT_FALSE(commands.empty());
        // Takes at most 220 bytes of the last command, so a shorter block fails the size check
        // below instead of being read past its end.
        const Bytes block(commands.back().received.begin(),
                          commands.back().received.begin() +
                              std::min<std::size_t>(220, commands.back().received.size()));
        ASSERT_EQ(block.size(), 220u);
        // The first name begins at byte 1 and the last name at byte 101, each as UTF-16
        // little-endian.
        EXPECT_EQ(NameAt(block, 1), u"Zo\u00eb");
        EXPECT_EQ(NameAt(block, 101), u"O'Neil");
        EXPECT_EQ(block[201], 41);
        EXPECT_EQ(block[202], 1);
        // The height is two little-endian bytes: 181 is 0xB5 in the low byte and 0 in the high
        // byte.
        EXPECT_EQ(block[203] | (block[204] << 8), 181);
        EXPECT_EQ(block[205], 73);
        const std::uint8_t settings[] = {
            0, 70, 20, 2, 2, 7, 5, 7, 8, static_cast<std::uint8_t>(metric ? 0x1A : 0x0A), 0, 2};
        EXPECT_EQ(Bytes(block.begin() + 208, block.end()), Bytes(settings, settings + 12));
    }
}
} // namespace
