#include "app/KVTDlg.h"

#include <gtest/gtest.h>

#include <QTest>
#include <QWidget>
#include <string>
#include <vector>

#include "platform/sys/InstanceLock.h"
#include "platform/sys/LocalTime.h"
#include "store/KvtDatabase.h"
#include "store/PackedDate.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/gui/GuiTestHelpers.h"
#include "tests/support/main_dialog/MainDialogTest.h"
#include "ui/PromptDialogs.h"
#include "ui/UIButton.h"
#include "ui/UIEdit.h"
#include "ui/UIListBox.h"
#include "ui/UIStatic.h"

using vxtime::PackDate;

namespace
{
// The main dialog with the pages of later work replaced by records of the calls.
class PageTest : public vxtest::MainDialogTest
{
  protected:
    // Each dialog is created with a fixed time zone, so the date fields and ages the tests expect
    // are the same on any machine.
    PageTest() : MainDialogTest("Europe/Berlin") {}
    // The pages the container leads to, the child page's modified flag, closing and the save-changes
    // question are recorded; the change notes of the edits record which of the two goal-form buttons
    // were enabled before and after the dialog saw them.
    void Prepare(vxtest::TestMainDialog &dialog) override
    {
        using Step = vxtest::TestMainDialog::Step;
        // Prepare can run for more than one dialog in a test, so every counter and record is reset
        // here and no earlier dialog's values leak into the next.
        modified = FALSE;
        closes = 0;
        confirmations = 0;
        pagesBuilt = 0;
        enabledAtChange.clear();
        enabledAfterChange.clear();
        dialog.Record(Step::HomeView, "home");
        dialog.StandIn(Step::DeviceSettingView, "device setting");
        dialog.StandIn(Step::SupportView, "support");
        dialog.StandIn(Step::NewAccountView, "new account");
        dialog.StandIn(Step::LoginView, "login");
        // Closing only counts, so a test can press Exit or the close button and still keep the
        // dialog alive.
        dialog.StandIn(Step::OnClose, [this] { ++closes; });
        // The flag counts only while a child page is set, so clearing m_pChildPage makes the page
        // read as unmodified even when the modified flag is TRUE.
        dialog.isChildPageModified = [this, &dialog] { return dialog.m_pChildPage && modified; };
        // Every write of the flag is logged as "modified" or "not modified", next to the page
        // names in dialog.calls.
        dialog.setChildPageModified = [this, &dialog](BOOL value) {
            modified = value;
            dialog.calls.push_back(value ? "modified" : "not modified");
        };
        // Counts each request to confirm a view switch before the dialog handles it; the
        // navigation cases compare this count.
        dialog.beforeMessage = [this](UINT msg) {
            if (msg == WM_KVT_CONFIRM_VIEW_SWITCH)
                ++confirmations;
        };
        // Control 1501 is the self-replacing page's edit; its change notice rebuilds the page at
        // once and returns true. Every other change notice records the two goal-form buttons and
        // returns false.
        dialog.beforeCommand = [this](WPARAM wParam, LPARAM) {
            if (HIWORD(wParam) == EN_CHANGE && LOWORD(wParam) == 1501)
            {
                BuildSelfReplacingPage();
                return true;
            }
            // Snapshot of the Create New and Edit buttons before the dialog reacts to an edit's
            // change.
            if (HIWORD(wParam) == EN_CHANGE)
                enabledAtChange.push_back({Enabled(1118), Enabled(1119)});
            return false;
        };
        // The matching snapshot after the dialog has handled the same change notice.
        dialog.afterCommand = [this](WPARAM wParam, LPARAM) {
            if (HIWORD(wParam) == EN_CHANGE)
                enabledAfterChange.push_back({Enabled(1118), Enabled(1119)});
        };
    }
    void SetUp() override
    {
        // The page callbacks are plain functions and find the fixture through current, so it must
        // be set before CreateDialog can build any page.
        current = this;
        EXPECT_TRUE(CreateDialog(1033));
    }
    void TearDown() override
    {
        // The base teardown destroys the dialog first; current is cleared only afterwards, so a
        // callback fired during that teardown still finds its fixture.
        MainDialogTest::TearDown();
        current = nullptr;
    }

    // A page whose button, edit and list each build the page anew from their own callbacks.
    void BuildSelfReplacingPage()
    {
        // Counts each build; the rebuild test expects 1 for the first build plus 1 for each
        // callback that fired.
        ++pagesBuilt;
        // TRUE here is the new ignore flag; the builder test shows BeginPage storing the old flag
        // in m_bSavedIgnoreDeviceArrival.
        dlg->BeginPage(TRUE, 261);
        dlg->AddPageLabel(358, CRect(100, 150, 400, 170), 1246, 0xFF838281, 12);
        dlg->AddPageButton(361, CRect(300, 300, 385, 323), 1195, 476, 476, 474, 475,
                           &PageTest::RebuildFromButton);
        // The edit is made by hand so its id 1501 matches the beforeCommand branch that rebuilds
        // the page from its change notice.
        auto edit = std::make_unique<UIEdit>();
        edit->Create(WS_CHILD | WS_VISIBLE, CRect(100, 200, 200, 230), dlg.get(), 1501);
        dlg->AddPageControl(std::move(edit));
        auto list = std::make_unique<UIListBox>(dlg->m_nLanguage);
        list->Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, CRect(100, 330, 600, 460), dlg.get(), 1183);
        // One row is enough to have an item rect to click; the list rebuilds the page from its
        // selection callback.
        list->AddItem(1, 5000, 1, 0, 0, 1, 1, PackDate(2026, 12, 1), PackDate(2026, 12, 31), 100, 0, 0);
        // Any selection change rebuilds the page from inside the list's own mouse press.
        list->SetSelChangeCallback(&PageTest::RebuildFromList);
        dlg->AddPageControl(std::move(list));
        // The close button is the fifth page control, which is why the rebuild test expects a
        // count of 5 and one control 1193.
        dlg->AddCloseButton();
        dlg->EndPage();
    }
    // Adapters from the plain callback types to the fixture's member; each rebuild destroys the
    // control whose callback is running.
    static void RebuildFromButton() { current->BuildSelfReplacingPage(); }
    static void RebuildFromList(int) { current->BuildSelfReplacingPage(); }

    // A missing control reads as an empty string, so checks on absent fields pass as "".
    std::u16string Text(UINT id) const
    {
        CString text;
        // GetDlgItem takes an int id; the cast keeps the UINT ids of the tests.
        if (CWnd *item = dlg->GetDlgItem(static_cast<int>(id)))
            item->GetWindowText(text);
        return text.str();
    }
    // Counts page controls with the given id, skipping empty slots, so a control left over from an
    // earlier page or added twice shows as a count above one.
    int Count(UINT id) const
    {
        int n = 0;
        for (std::size_t i = 0; i < dlg->PageControlCount(); ++i)
            n += dlg->PageControl(i) && dlg->PageControl(i)->GetDlgCtrlID() == static_cast<int>(id);
        return n;
    }

    // Form controls, each added to the page at a place of its own.
    UIEdit *Edit(UINT id)
    {
        // The edit is created on the dialog first and then handed to the page, which then owns it;
        // the returned pointer is the one the page keeps.
        auto edit = std::make_unique<UIEdit>();
        edit->Create(WS_CHILD | WS_VISIBLE, NextRect(), dlg.get(), id);
        return static_cast<UIEdit *>(dlg->AddPageControl(std::move(edit)));
    }
    UIButton *Radio(UINT id, ButtonClickCallback callback, bool checked = false)
    {
        // The first argument 0 and the four image ids are the same for all form radios; only id
        // and callback differ.
        UIButton *button = dlg->AddPageButton(0, NextRect(), id, 472, 471, 470, 471, callback);
        // Radio mode lets the dialog's callbacks decide which of a pair stays checked; a checked
        // row is set directly without running the callback.
        button->SetRadioMode(TRUE);
        if (checked)
            button->SetCheck(1);
        return button;
    }
    // Plain buttons get no callback; tests attach one with SetClickCallback where needed.
    UIButton *Button(UINT id) { return dlg->AddPageButton(0, NextRect(), id, 472, 471, 470, 471, nullptr); }
    UIStatic *Label(UINT id) { return dlg->AddPageLabel(0, NextRect(), id, 0xFF838281, 12); }
    // Lays controls out in rows of eight, 88 apart and 30 rows apart, so none overlap and clicks
    // land on the intended one. Example: the tenth control (n = 9) is in column 1 of row 1, at
    // left 93, top 125, right 178, bottom 148.
    CRect NextRect()
    {
        const int n = m_placed++;
        const int left = 5 + (n % 8) * 88, top = 95 + (n / 8) * 30;
        return CRect(left, top, left + 85, top + 23);
    }

    // Fails the test with the id when the control or its widget is missing, instead of clicking
    // nothing.
    void Click(UINT id)
    {
        CWnd *item = dlg->GetDlgItem(static_cast<int>(id));
        ASSERT_TRUE(item && item->GetWidget()) << id;
        // Clicks at (5, 5) inside the widget; every control placed by NextRect is at least 85 by
        // 23.
        QTest::mouseClick(item->GetWidget(), Qt::LeftButton, {}, QPoint(5, 5));
    }

    // The fixture whose dialog the page callbacks rebuild (they are plain functions).
    static inline PageTest *current = nullptr;
    // The child page's modified state, read and written by the two hooks set in Prepare.
    BOOL modified = FALSE;
    int closes = 0;
    int confirmations = 0;
    int pagesBuilt = 0;
    // One pair per change notice: whether buttons 1118 and 1119 were enabled.
    std::vector<std::pair<bool, bool>> enabledAtChange;
    std::vector<std::pair<bool, bool>> enabledAfterChange;

  private:
    // Incremented by NextRect only; never reset, so positions keep advancing across pages within
    // one test.
    int m_placed = 0;
};

// ---- page container --------------------------------------------------------------------------

TEST_F(PageTest, TheArrayGrowsByTwentyKeepsItsOrderAndItsRoomWhenThePageGoes)
{
    // A fresh dialog starts with no page controls.
    EXPECT_EQ(dlg->PageControlCount(), 0u);
    std::vector<CWnd *> added;
    // 21 labels: the 20th still fits in the first block of 20, the 21st forces growth to 40.
    for (UINT i = 0; i < 21; ++i)
    {
        added.push_back(dlg->AddPageLabel(0, CRect(0, 0, 10, 10), 2000 + i, 0xFF000000, 12));
        if (i == 0 || i == 19)
        {
            EXPECT_EQ(dlg->PageControlCapacity(), 20u) << i;
        }
    }
    EXPECT_EQ(dlg->PageControlCapacity(), 40u);
    ASSERT_EQ(dlg->PageControlCount(), 21u);
    for (std::size_t i = 0; i < added.size(); ++i)
        EXPECT_EQ(dlg->PageControl(i), added[i]) << i;

    // Sets a child page and an enter action so the check below shows that destroying the page
    // clears both.
    dlg->m_pChildPage = dlg->PageControl(3);
    dlg->m_pfnEnterAction = [](CKVTDlg *) {};
    // Destroying the page removes its controls from the dialog but keeps the grown capacity of 40
    // for the next page.
    dlg->DestroyPageControls();
    EXPECT_EQ(dlg->PageControlCount(), 0u);
    EXPECT_EQ(dlg->PageControlCapacity(), 40u);
    EXPECT_EQ(dlg->GetDlgItem(2000), nullptr);
    EXPECT_EQ(dlg->GetDlgItem(2020), nullptr);
    EXPECT_EQ(dlg->m_pChildPage, nullptr);
    EXPECT_EQ(dlg->m_pfnEnterAction, nullptr);
    // A null control is refused: the call returns null and the count stays at 0.
    EXPECT_EQ(dlg->AddPageControl(nullptr), nullptr);
    EXPECT_EQ(dlg->PageControlCount(), 0u);
}

// Three allocation failures are provoked below, and each should raise the same error box owned by
// the dialog.
TEST_F(PageTest, WithoutMemoryForMoreRoomTheControlIsDeletedAndTheUserTold)
{
    std::vector<vxwin::MessageBoxRequest> boxes;
    vxwin::SetMessageBoxHook([&](const vxwin::MessageBoxRequest &box) {
        boxes.push_back(box);
        return IDOK;
    });
    // With the flag set, even the first control fails because an empty array has no room yet.
    dlg->noMemoryForPageControls = true;
    // The very first control needs room too.
    EXPECT_EQ(dlg->AddPageLabel(0, CRect(0, 0, 10, 10), 2100, 0xFF000000, 12), nullptr);
    EXPECT_EQ(dlg->GetDlgItem(2100), nullptr);
    EXPECT_EQ(dlg->PageControlCount(), 0u);
    dlg->noMemoryForPageControls = false;
    std::vector<CWnd *> added;
    for (UINT i = 0; i < 20; ++i)
        added.push_back(dlg->AddPageLabel(0, CRect(0, 0, 10, 10), 2000 + i, 0xFF000000, 12));
    // The array is exactly full at 20, so the next add needs room and fails.
    dlg->noMemoryForPageControls = true;
    // The failed button is deleted: it cannot be found by id and the count stays at 20.
    EXPECT_EQ(dlg->AddPageButton(361, CRect(0, 0, 10, 10), 2020, 476, 476, 474, 475, nullptr), nullptr);
    dlg->ShowStatusText(358); // a status line that finds no room is not left behind either
    vxwin::SetMessageBoxHook({});
    EXPECT_EQ(dlg->GetDlgItem(2020), nullptr);
    EXPECT_EQ(dlg->GetDlgItem(1187), nullptr);
    ASSERT_EQ(dlg->PageControlCount(), 20u);
    // A failed growth leaves capacity at 20 and the existing 20 controls in their order.
    EXPECT_EQ(dlg->PageControlCapacity(), 20u);
    for (std::size_t i = 0; i < added.size(); ++i)
        EXPECT_EQ(dlg->PageControl(i), added[i]) << i;
    // One box each for the first label, the button and the status line.
    ASSERT_EQ(boxes.size(), 3u);
    for (const auto &box : boxes)
    {
        EXPECT_EQ(box.text, u"Memory Allocation Error");
        EXPECT_EQ(box.type, static_cast<UINT>(MB_ICONERROR));
        EXPECT_EQ(box.language, 1033);
        EXPECT_EQ(box.owner, dlg->m_hWnd);
    }
}

TEST_F(PageTest, APageIsRebuiltFromItsOwnButtonEditAndList)
{
    // First build; the three clicks below each rebuild from the button's own callback, giving 4.
    BuildSelfReplacingPage();
    for (int round = 0; round < 3; ++round)
    {
        Click(1195);
        vxtest::ProcessEvents();
    }
    EXPECT_EQ(pagesBuilt, 4);
    // The edit's change notice deletes the edit while its text is being changed.
    auto *edit = Item<UIEdit>(1501);
    ASSERT_NE(edit, nullptr);
    QTest::keyClick(edit->GetWidget(), Qt::Key_A);
    vxtest::ProcessEvents();
    // The key press in the edit sends a change notice that rebuilds the page while the edit is
    // handling its text change.
    EXPECT_EQ(pagesBuilt, 5);
    // The list's selection callback deletes the list from inside its press.
    auto *list = Item<UIListBox>(1183);
    ASSERT_NE(list, nullptr);
    CRect box;
    ASSERT_TRUE(list->GetItemRect(0, &box));
    QTest::mouseClick(list->GetWidget(), Qt::LeftButton, {},
                      QPoint(box.CenterPoint().x, box.CenterPoint().y));
    vxtest::ProcessEvents();
    // Clicking the centre of row 0 changes the selection and rebuilds the page from the list's
    // callback.
    EXPECT_EQ(pagesBuilt, 6);
    // One page's controls, each once.
    EXPECT_EQ(Count(1195), 1);
    EXPECT_EQ(Count(1501), 1);
    EXPECT_EQ(Count(1183), 1);
    EXPECT_EQ(Count(1193), 1);
    // After six builds the page holds only the last build's five controls, none repeated.
    EXPECT_EQ(dlg->PageControlCount(), 5u);
}

TEST_F(PageTest, APageBuilderSavesTheIgnoreFlagAndSetsTheTitle)
{
    // Starting from FALSE makes the saved copy below distinguishable from the new value.
    dlg->m_bIgnoreDeviceArrival = FALSE;
    dlg->ShowLogOutErrorView();
    EXPECT_EQ(dlg->m_bSavedIgnoreDeviceArrival, FALSE);
    EXPECT_EQ(dlg->m_bIgnoreDeviceArrival, TRUE);
    EXPECT_EQ(std::u16string(dlg->m_pGreeting->GetText()), u"Log out error");
    EXPECT_EQ(dlg->m_pGreeting->GetFontSize(), 18);
    EXPECT_TRUE(dlg->m_pGreeting->IsWindowVisible());
    // A later BeginPage with FALSE saves the current TRUE and sets the flag to FALSE, and also
    // hides the greeting and drops the previous page's controls.
    dlg->BeginPage(FALSE, 0);
    EXPECT_EQ(dlg->m_bSavedIgnoreDeviceArrival, TRUE);
    EXPECT_EQ(dlg->m_bIgnoreDeviceArrival, FALSE);
    EXPECT_FALSE(dlg->m_pGreeting->IsWindowVisible());
    EXPECT_EQ(dlg->PageControlCount(), 0u);
}

TEST_F(PageTest, TheLogOutErrorPageOffersOnlyExitAndCloseBothClosing)
{
    // The log-out error page uses control 1187 as its body text, in the grey body colour rather
    // than the status-line colour.
    dlg->ShowLogOutErrorView();
    EXPECT_EQ(Caption(1246), u"Error Occurred");
    EXPECT_EQ(Caption(1187), u"Sorry!! Logout error occurred!");
    EXPECT_EQ(Item<UIStatic>(1187)->GetCurrentTextColor(), 0xFF838281u);
    EXPECT_EQ(Caption(1195), u"Exit");
    EXPECT_EQ(Item<UIStatic>(1194)->GetImageWidth(), 64);
    EXPECT_EQ(Item<UIStatic>(1008)->GetImageWidth(), 200);
    // The close button sits at a fixed rectangle near the top right of the dialog.
    EXPECT_EQ(RectOf(1193), CRect(645, 64, 671, 90));
    // Six controls: the title, the body line, the Exit button, two images and the close button.
    EXPECT_EQ(dlg->PageControlCount(), 6u);
    for (UINT id : {1195u, 1193u})
    {
        const int before = closes;
        Click(id);
        vxtest::ProcessEvents();
        EXPECT_EQ(closes, before + 1) << id;
    }
}

// ---- status line -----------------------------------------------------------------------------

TEST_F(PageTest, EachStatusVariantMakesOneLineOfItsOwnShape)
{
    // One row per status-line variant with the text, rectangle, alignment and line mode it must
    // produce; colour, font size, style and visibility are the same for all of them.
    struct Case
    {
        const char *name;
        void (*show)(CKVTDlg &);
        std::u16string text;
        CRect rect;
        int alignment;
        BOOL multiLine;
    };
    // The wide variant spans 50 to 650 instead of 100 to 600; only the multi-line one is
    // left-aligned, taller and wraps. Quotes and an unpaired surrogate pass through unchanged, and
    // a null string shows as empty.
    const Case cases[] = {
        {"text", [](CKVTDlg &d) { d.ShowStatusText(358); }, u"Error Occurred", CRect(100, 98, 600, 118), 1,
         FALSE},
        {"wide", [](CKVTDlg &d) { d.ShowStatusTextWide(358); }, u"Error Occurred", CRect(50, 98, 650, 118), 1,
         FALSE},
        {"multi-line", [](CKVTDlg &d) { d.ShowStatusTextMultiLine(242); }, u"Sorry!! Logout error occurred!",
         CRect(230, 100, 630, 140), 0, TRUE},
        {"register device", [](CKVTDlg &d) { d.ShowRegisterDeviceFailed(); },
         u"Register device failed! Please exit the application and try again.", CRect(100, 98, 600, 118), 1,
         FALSE},
        {"erase account", [](CKVTDlg &d) { d.ShowEraseAccountFailed(); },
         u"Erase account failed! Please exit the application and try again.", CRect(100, 98, 600, 118), 1,
         FALSE},
        {"string", [](CKVTDlg &d) { d.ShowStatusString(u"it's \"quoted\" \xD800 text"); },
         u"it's \"quoted\" \xD800 text", CRect(100, 98, 600, 118), 1, FALSE},
        {"null string", [](CKVTDlg &d) { d.ShowStatusString(nullptr); }, u"", CRect(100, 98, 600, 118), 1,
         FALSE},
    };
    for (const Case &c : cases)
    {
        // A new page each time, so every variant must create its own status line rather than reuse
        // one.
        dlg->BeginPage(FALSE, 0);
        c.show(*dlg);
        auto *line = Item<UIStatic>(1187);
        ASSERT_NE(line, nullptr) << c.name;
        EXPECT_EQ(Count(1187), 1) << c.name;
        EXPECT_EQ(std::u16string(line->GetText()), c.text) << c.name;
        EXPECT_EQ(RectOf(1187), c.rect) << c.name;
        EXPECT_EQ(line->GetAlignment(), c.alignment) << c.name;
        EXPECT_EQ(line->IsMultiLine(), c.multiLine) << c.name;
        // The status colour 0xFFDA251D is the same for all variants, unlike the grey used for body
        // text.
        EXPECT_EQ(line->GetCurrentTextColor(), 0xFFDA251Du) << c.name;
        EXPECT_EQ(line->GetFontSize(), 12) << c.name;
        EXPECT_EQ(line->GetFontStyle(), 1) << c.name;
        EXPECT_TRUE(line->IsWindowVisible()) << c.name;
    }
}

TEST_F(PageTest, AStatusLineIsReusedOnItsPageAndGoesWithIt)
{
    dlg->BeginPage(FALSE, 0);
    dlg->ShowStatusText(358);
    UIStatic *first = Item<UIStatic>(1187);
    // A second call on the same page reuses the existing line: same pointer, new text, and the
    // rectangle of the first variant.
    dlg->ShowStatusTextWide(361);
    EXPECT_EQ(Item<UIStatic>(1187), first);
    EXPECT_EQ(Count(1187), 1);
    EXPECT_EQ(Caption(1187), u"Exit");
    EXPECT_EQ(RectOf(1187), CRect(100, 98, 600, 118)); // the line stays where it was made
    dlg->ShowStatusTextMultiLine(242);
    EXPECT_EQ(Item<UIStatic>(1187), first);
    EXPECT_EQ(RectOf(1187), CRect(230, 100, 630, 140)); // only the multi-line variant moves it
    EXPECT_EQ(Caption(1187), u"Sorry!! Logout error occurred!");

    // A page whose own body text is control 1187: its text is replaced.
    dlg->ShowLogOutErrorView();
    dlg->ShowStatusText(361);
    EXPECT_EQ(Count(1187), 1);
    EXPECT_EQ(Caption(1187), u"Exit");
    EXPECT_EQ(Item<UIStatic>(1187)->GetCurrentTextColor(), 0xFF838281u);

    // A new page takes the status line away with its other controls.
    dlg->BeginPage(FALSE, 0);
    EXPECT_EQ(dlg->GetDlgItem(1187), nullptr);
}

TEST_F(PageTest, TraditionalChineseStatusLinesAreRegular)
{
    // The application's main window is cleared before the dialog is destroyed, so it does not
    // point at the freed dialog while a new one is created in language 1028.
    app.m_pMainWnd = nullptr;
    dlg.reset();
    EXPECT_TRUE(CreateDialog(1028));
    dlg->ShowStatusText(361);
    ASSERT_NE(Item<UIStatic>(1187), nullptr);
    // Style 0 here against style 1 in the language-1033 cases above.
    EXPECT_EQ(Item<UIStatic>(1187)->GetFontStyle(), 0);
    EXPECT_EQ(Caption(1187), u"結束");
}

// ---- profile form ----------------------------------------------------------------------------

struct ProfileForm
{
    // Pointers into the page's own controls; they are valid only until the next BeginPage.
    UIButton *metric, *imperial;
    UIEdit *height, *inches, *weight;
};

class ProfileTest : public PageTest
{
  protected:
    // Builds the units form with one radio checked; labels 1213, 1379 and 1214 start empty and get
    // their unit captions only from the units callbacks.
    ProfileForm Build(bool metric)
    {
        dlg->BeginPage(FALSE, 0);
        ProfileForm form{};
        // The two radios call the dialog's static units handlers, which find the page through the
        // main window.
        form.metric = Radio(1216, &CKVTDlg::OnUnitsMetric, metric);
        form.imperial = Radio(1361, &CKVTDlg::OnUnitsImperial, !metric);
        // The three edits are height (feet or cm), inches and weight, in that order.
        form.height = Edit(1020);
        form.inches = Edit(1021);
        form.weight = Edit(1022);
        Label(1213);
        Label(1379);
        Label(1214);
        return form;
    }
};

TEST_F(ProfileTest, UnitsConvertBothWaysAndRoundTripsKeepWhatWasShown)
{
    struct Case
    {
        const char *name;
        const char16_t *feet, *inches, *pounds;
        int keptCm;
        const char16_t *cm, *kg;
        const char16_t *feetBack, *inchesBack, *poundsBack;
    };
    // Worked example for the first row: 5 ft 11 in is 71 in, or 180.34 cm, shown as 180; 150 lb is
    // about 68.04 kg, shown as 68. Back, 68 kg is about 149.9 lb, which gives 150. In the second
    // row 68 kg would also give about 150, so the expected 151 shows that the pound value entered
    // is kept. A kept 183 or 182 cm both round to 72 in, or 6 ft 0 in, so they are shown. 5 ft 0
    // in is 152.4 cm, so a kept 183 no longer matches and 152 is shown.
    const Case cases[] = {
        {"150 lbs, 5'11\"", u"5", u"11", u"150", 0, u"180", u"68", u"5", u"11", u"150"},
        {"151 lbs keeps its pound", u"5", u"0", u"151", 0, u"152", u"68", u"5", u"0", u"151"},
        {"a kept 183 cm", u"6", u"0", u"", 183, u"183", u"", u"6", u"0", u""},
        {"a kept 182 cm", u"6", u"0", u"", 182, u"182", u"", u"6", u"0", u""},
        {"a kept value that no longer fits", u"5", u"0", u"", 183, u"152", u"", u"5", u"0", u""},
        {"inches only", u"", u"10", u"", 0, u"25", u"", u"0", u"10", u""},
        {"nothing entered", u"", u"", u"", 0, u"", u"", u"", u"", u""},
    };
    for (const Case &c : cases)
    {
        ProfileForm form = Build(false);
        // Seeds the kept centimetres per case; 0 means none kept, so the cm value comes only from
        // converting the feet and inches.
        dlg->m_nHeightCm = c.keptCm;
        dlg->m_nWeightLb = 0;
        form.height->SetWindowText(c.feet);
        form.inches->SetWindowText(c.inches);
        form.weight->SetWindowText(c.pounds);

        // Switching to metric converts, hides the inches field and relabels; the inches label goes
        // blank.
        Click(1216);
        EXPECT_TRUE(form.metric->GetCheck()) << c.name;
        EXPECT_FALSE(form.imperial->GetCheck()) << c.name;
        EXPECT_EQ(Text(1020), c.cm) << c.name;
        EXPECT_EQ(Text(1022), c.kg) << c.name;
        EXPECT_FALSE(form.inches->IsWindowVisible()) << c.name;
        EXPECT_EQ(Caption(1213), u"cm") << c.name;
        EXPECT_EQ(Caption(1379), u"") << c.name;
        EXPECT_EQ(Caption(1214), u"kg") << c.name;

        // Switching back restores feet, inches and pounds. For "inches only", 10 in becomes 25 cm,
        // and 25 cm becomes about 9.84 in, shown as 0 feet and 10 inches.
        Click(1361);
        EXPECT_FALSE(form.metric->GetCheck()) << c.name;
        EXPECT_TRUE(form.imperial->GetCheck()) << c.name;
        EXPECT_EQ(Text(1020), c.feetBack) << c.name;
        EXPECT_EQ(Text(1021), c.inchesBack) << c.name;
        EXPECT_EQ(Text(1022), c.poundsBack) << c.name;
        EXPECT_TRUE(form.inches->IsWindowVisible()) << c.name;
        EXPECT_EQ(Caption(1213), u"feet") << c.name;
        EXPECT_EQ(Caption(1379), u"inches") << c.name;
        EXPECT_EQ(Caption(1214), u"lbs") << c.name;
    }
}

TEST_F(ProfileTest, MetricEntriesBecomeFeetAndPoundsAndTheCentimetresAreKept)
{
    // Starts metric, so switching to imperial converts the other way.
    ProfileForm form = Build(true);
    form.height->SetWindowText(u"180");
    form.weight->SetWindowText(u"68");
    // 180 cm is about 70.9 in, shown as 5 ft 11 in; 68 kg is about 149.9 lb, shown as 150.
    Click(1361);
    EXPECT_EQ(Text(1020), u"5");
    EXPECT_EQ(Text(1021), u"11");
    EXPECT_EQ(Text(1022), u"150");
    // The entered centimetres are kept exactly rather than recalculated from 5 ft 11 in, which
    // would be 180.34.
    EXPECT_EQ(dlg->m_nHeightCm, 180);
    // The height field takes at most 7 feet.
    form.height->SetNumericOnly(TRUE);
    form.height->SetFocus();
    form.height->SetWindowText(u"");
    // With the field empty, "9" is refused and "7" accepted.
    QTest::keyClicks(form.height->GetWidget(), "9");
    EXPECT_EQ(Text(1020), u"");
    QTest::keyClicks(form.height->GetWidget(), "7");
    EXPECT_EQ(Text(1020), u"7");
}

TEST_F(ProfileTest, PressingTheCheckedUnitChangesNothing)
{
    ProfileForm form = Build(true);
    form.height->SetWindowText(u"180");
    form.weight->SetWindowText(u"68");
    // Clicking the radio that is already checked must not convert again or relabel.
    Click(1216);
    EXPECT_TRUE(form.metric->GetCheck());
    EXPECT_FALSE(form.imperial->GetCheck());
    EXPECT_EQ(Text(1020), u"180");
    EXPECT_EQ(Text(1022), u"68");
    // The label is still empty, so the metric handler did not relabel anything.
    EXPECT_EQ(Caption(1213), u"");
}

TEST_F(ProfileTest, TheAgeLabelShowsOnlyAPlausibleAgeOfAPastDate)
{
    struct Case
    {
        const char16_t *year, *month, *day;
        const char16_t *age;
    };
    // Today is 10 December 2026.
    const Case cases[] = {
        {u"1980", u"2", u"1", u"46"},    {u"1996", u"12", u"10", u"30"}, {u"1996", u"12", u"11", u"29"},
        {u"2025", u"12", u"10", u"1"},   {u"2025", u"12", u"11", u""}, // not yet a year old
        {u"2026", u"12", u"10", u""},                                  // today
        {u"2027", u"1", u"1", u""},                                    // in the future
        {u"1907", u"12", u"10", u"119"},                               // 119 years back is valid
        {u"1906", u"12", u"11", u""},                                  // 120 years back is not a valid year
        {u"1990", u"2", u"30", u""},     {u"1990", u"13", u"1", u""},    {u"1990", u"", u"1", u""},
        {u"67516", u"2", u"1", u""}, // would wrap to 1980 in the packed date
        {u"1980", u"258", u"1", u""},    {u"abc", u"2", u"1", u""},
    };
    // Each case builds fresh year, month and day edits and an age label.
    for (const Case &c : cases)
    {
        // Each case starts a fresh page so only this case's fields are found.
        dlg->BeginPage(FALSE, 0);
        UIEdit *year = Edit(1018);
        UIEdit *month = Edit(1017);
        UIEdit *day = Edit(1016);
        UIStatic *label = Label(1019);
        // The stale text shows that an invalid or future date clears the label rather than leaving
        // an old age behind.
        label->SetText(u"stale");
        year->SetWindowText(c.year);
        month->SetWindowText(c.month);
        day->SetWindowText(c.day);
        EXPECT_EQ(std::u16string(label->GetText()), c.age)
            << std::string(QString::fromStdU16String(c.year).toStdString()) << "-"
            << QString::fromStdU16String(c.month).toStdString() << "-"
            << QString::fromStdU16String(c.day).toStdString();
    }
}

TEST_F(ProfileTest, RadioPairsAndClearActOnThePageTheyFind)
{
    dlg->BeginPage(FALSE, 0);
    // First and second radio of a pair; each handler unchecks the other.
    UIButton *first = Radio(1033, &CKVTDlg::OnRadioFirst, true);
    UIButton *second = Radio(1034, &CKVTDlg::OnRadioSecond);
    Click(1034);
    EXPECT_FALSE(first->GetCheck());
    EXPECT_TRUE(second->GetCheck());
    // Clicking the checked second radio again keeps it checked and leaves the first unchecked.
    Click(1034);
    EXPECT_FALSE(first->GetCheck());
    EXPECT_TRUE(second->GetCheck());
    Click(1033);
    EXPECT_TRUE(first->GetCheck());
    EXPECT_FALSE(second->GetCheck());

    std::vector<UIEdit *> fields;
    // These ten edits are the ones Clear is expected to empty; 1023 is not among them and keeps
    // its text.
    for (UINT id : {1024u, 1004u, 1022u, 1020u, 1021u, 1018u, 1017u, 1016u, 1015u, 1014u})
    {
        fields.push_back(Edit(id));
        fields.back()->SetWindowText(u"x");
    }
    UIEdit *other = Edit(1023);
    other->SetWindowText(u"kept");
    // A status line is present so the check below shows that Clear also blanks it.
    dlg->ShowStatusText(358);
    // The clear handler is attached to a plain button, so it runs from a real click.
    Button(1162)->SetClickCallback(&CKVTDlg::OnProfileClear);
    Click(1162);
    for (UIEdit *field : fields)
        EXPECT_EQ(Text(static_cast<UINT>(field->GetDlgCtrlID())), u"") << field->GetDlgCtrlID();
    EXPECT_EQ(Text(1023), u"kept");
    EXPECT_EQ(Caption(1187), u"");

    // On a page without those controls nothing happens.
    dlg->BeginPage(FALSE, 0);
    // Each static handler looks its controls up on the current page; with none there they change
    // nothing and create no status line.
    CKVTDlg::OnProfileClear();
    CKVTDlg::OnRadioFirst();
    CKVTDlg::OnUnitsMetric();
    CKVTDlg::OnBirthDateChange();
    EXPECT_EQ(dlg->GetDlgItem(1187), nullptr);
}

// ---- goal form -------------------------------------------------------------------------------

class GoalTest : public PageTest
{
  protected:
    // Builds the goal form: three kind radios, three period radios, their value and date edits,
    // labels, four action buttons and a list of four goals.
    void Build()
    {
        // Each Build starts a new page, so a test can rebuild inside its loop.
        dlg->BeginPage(FALSE, 0);
        kinds = {Radio(1163, &CKVTDlg::OnGoalKindDistance, true), Radio(1167, &CKVTDlg::OnGoalKindTime),
                 Radio(1169, &CKVTDlg::OnGoalKindCalories)};
        periods = {Radio(1201, &CKVTDlg::OnGoalPeriodDays, true), Radio(1202, &CKVTDlg::OnGoalPeriodWeeks),
                   Radio(1203, &CKVTDlg::OnGoalPeriodMonths)};
        for (UINT id : {1164u, 1168u, 1170u, 1172u, 1173u, 1174u, 1204u, 1205u, 1206u})
            Edit(id);
        for (UINT id : {1178u, 1179u, 1180u, 1207u, 1208u, 1209u, 1210u, 1211u, 1212u, 1114u})
            Label(id);
        for (UINT id : {1118u, 1119u, 1120u, 1092u})
            Button(id);
        // The list is made by hand so its selection callback is the dialog's own goal handler.
        auto made = std::make_unique<UIListBox>(dlg->m_nLanguage);
        made->Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, CRect(20, 300, 680, 460), dlg.get(), 1183);
        made->SetSelChangeCallback(&CKVTDlg::OnGoalListSelect);
        list = static_cast<UIListBox *>(dlg->AddPageControl(std::move(made)));
        // A distance goal in kilometres over 2 weeks, a time goal over 3 months that has ended,
        // a reached calories goal over 5 days, a distance goal in miles.
        struct Goal
        {
            int id;
            UINT distance;
            BYTE unit;
            UINT time, calories, count;
            BYTE period;
            UINT start, end, achievedCalories;
        };
        // The start day, month and year of each goal appear in the date fields as two-digit texts,
        // for example "01", "12", "26" for the first goal.
        const Goal goals[] = {
            {11, 12345, 1, 0, 0, 2, 2, PackDate(2026, 12, 1), PackDate(2026, 12, 15), 0},
            {12, 0, 1, 7200 * 3, 0, 3, 3, PackDate(1999, 1, 5), PackDate(1999, 4, 5), 0},
            {13, 0, 1, 0, 900, 5, 1, PackDate(2026, 12, 8), PackDate(2026, 12, 13), 1000},
            {14, 1609, 0, 0, 0, 1, 2, PackDate(2026, 12, 9), PackDate(2026, 12, 16), 0},
        };
        // The trailing zeros and achieved calories are passed positionally in the order AddItem
        // takes them.
        for (const Goal &g : goals)
            list->AddItem(g.id, g.distance, g.unit, g.time, g.calories, g.count, g.period, g.start, g.end, 0,
                          0, g.achievedCalories);
        // Adding counts the period in days; the page sets each item's own period afterwards.
        for (int n = 0; n < 4; ++n)
        {
            const Goal &g = goals[n];
            list->SetItem(n, g.id, g.distance, g.unit, g.time, g.calories, g.count, g.period, g.start, g.end,
                          0, 0, g.achievedCalories);
        }
    }

    // In the order the radios were added: kinds distance, time and calories, periods days, weeks
    // and months.
    std::vector<UIButton *> kinds, periods;
    UIListBox *list = nullptr;
};

TEST_F(GoalTest, SelectingAGoalFillsTheFormAndLeavesCreateNewAndEditDisabled)
{
    struct Case
    {
        int index;
        int kind;
        const char16_t *value;
        const char16_t *day, *month, *year;
        int period;
        const char16_t *count;
        const char16_t *heading;
    };
    // The period byte of a goal selects the period radio one below it: 2 checks index 1 and 3
    // checks index 2. For the calories goal with period 1, the days radio (index 0) is checked.
    const Case cases[] = {
        {0, 0, u"12.3", u"01", u"12", u"26", 1, u"2", u"My Goal 001"},
        {1, 1, u"6", u"05", u"01", u"99", 2, u"3", u"My Goal 002"},
        {2, 2, u"900", u"08", u"12", u"26", 0, u"5", u"My Goal 003"},
        // Entered in miles, shown in the user's kilometres.
        {3, 0, u"1.6", u"09", u"12", u"26", 1, u"1", u"My Goal 004"},
    };
    // The fourth case relies on kilometres being the user's unit; the click test below leaves this
    // unset and expects a different text for the same goal.
    dlg->m_bMetric = TRUE;
    const UINT kindFields[] = {1164, 1168, 1170};
    const UINT kindLabels[] = {1178, 1179, 1180};
    const UINT periodFields[] = {1204, 1205, 1206};
    const UINT periodLabels[][2] = {{1207, 1208}, {1209, 1210}, {1211, 1212}};
    for (const Case &c : cases)
    {
        Build();
        // A status line is shown first so the check below shows that selecting a goal clears it.
        dlg->ShowStatusText(358);
        // Only notices from this selection are kept, so back() is the last write of the fill.
        enabledAfterChange.clear();
        // Both the list's own selection and the handler's index are set, because the handler is
        // called directly and no click happens.
        list->SetCurSel(c.index);
        // Filling the form writes the edits one by one, and each write sends a change notice
        // through the hooks.
        CKVTDlg::OnGoalListSelect(c.index);
        for (int k = 0; k < 3; ++k)
        {
            const bool own = k == c.kind;
            EXPECT_EQ(kinds[k]->GetCheck() != FALSE, own) << c.index << " kind " << k;
            EXPECT_EQ(Text(kindFields[k]), own ? c.value : u"") << c.index << " kind " << k;
            EXPECT_EQ(Enabled(kindFields[k]), own) << c.index << " kind " << k;
            EXPECT_EQ(Enabled(kindLabels[k]), own) << c.index << " kind " << k;
            const bool period = k == c.period;
            EXPECT_EQ(periods[k]->GetCheck() != FALSE, period) << c.index << " period " << k;
            EXPECT_EQ(Text(periodFields[k]), period ? c.count : u"") << c.index << " period " << k;
            EXPECT_EQ(Enabled(periodFields[k]), period) << c.index << " period " << k;
            EXPECT_EQ(Enabled(periodLabels[k][0]), period) << c.index << " period " << k;
            EXPECT_EQ(Enabled(periodLabels[k][1]), period) << c.index << " period " << k;
        }
        EXPECT_EQ(Text(1172), c.day) << c.index;
        EXPECT_EQ(Text(1173), c.month) << c.index;
        EXPECT_EQ(Text(1174), c.year) << c.index;
        EXPECT_EQ(Caption(1114), c.heading) << c.index;
        EXPECT_EQ(Caption(1187), u"") << c.index;
        // Each write sent its change notice at once, which enabled Create New; the last step
        // still leaves Create New and Edit disabled.
        ASSERT_FALSE(enabledAfterChange.empty()) << c.index;
        // A change notice during the fill had Create New enabled, yet the handler leaves both
        // buttons disabled when it finishes.
        EXPECT_TRUE(enabledAfterChange.back().first) << c.index;
        EXPECT_FALSE(Enabled(1118)) << c.index;
        EXPECT_FALSE(Enabled(1119)) << c.index;
        EXPECT_TRUE(Enabled(1120)) << c.index;
        EXPECT_TRUE(Enabled(1092)) << c.index;
    }
}

TEST_F(GoalTest, NoGoalSelectedEmptiesTheFormAndKeepsTheCheckedRows)
{
    struct Case
    {
        const char *name;
        int kindChecked;   // -1: none checked
        int periodChecked; // -1: none checked
        int kindRow, periodRow;
    };
    // The third case checks nothing, and the handler falls back to row 0 for both groups.
    for (const Case &c : {Case{"defaults", 0, 0, 0, 0}, Case{"time and months", 1, 2, 1, 2},
                          Case{"nothing checked", -1, -1, 0, 0}})
    {
        // A fresh form per case, then the radios are set directly without running their callbacks.
        Build();
        for (int k = 0; k < 3; ++k)
        {
            kinds[k]->SetCheck(k == c.kindChecked ? 1 : 0);
            periods[k]->SetCheck(k == c.periodChecked ? 1 : 0);
        }
        for (UINT id : {1164u, 1168u, 1170u, 1204u, 1205u, 1206u})
            dlg->SetDlgItemText(static_cast<int>(id), u"9");
        // Index -1 means no goal: value fields empty, the checked rows kept and enabled, the date
        // reset to the dialog's today.
        CKVTDlg::OnGoalListSelect(-1);
        for (UINT id : {1164u, 1168u, 1170u, 1204u, 1205u, 1206u})
            EXPECT_EQ(Text(id), u"") << c.name << " " << id;
        const UINT kindFields[] = {1164, 1168, 1170};
        const UINT periodFields[] = {1204, 1205, 1206};
        for (int k = 0; k < 3; ++k)
        {
            EXPECT_EQ(kinds[k]->GetCheck() != FALSE, k == c.kindRow) << c.name << k;
            EXPECT_EQ(periods[k]->GetCheck() != FALSE, k == c.periodRow) << c.name << k;
            EXPECT_EQ(Enabled(kindFields[k]), k == c.kindRow) << c.name << k;
            EXPECT_EQ(Enabled(periodFields[k]), k == c.periodRow) << c.name << k;
        }
        // The date fields show today's day, month and two-digit year.
        EXPECT_EQ(Text(1172), u"10") << c.name;
        EXPECT_EQ(Text(1173), u"12") << c.name;
        EXPECT_EQ(Text(1174), u"26") << c.name;
        // With no goal selected none of the four action buttons is enabled.
        for (UINT id : {1118u, 1119u, 1120u, 1092u})
            EXPECT_FALSE(Enabled(id)) << c.name << " " << id;
        EXPECT_EQ(Caption(1114), u"My Goal") << c.name;
    }
}

TEST_F(GoalTest, ClickingAGoalInTheListFillsTheForm)
{
    // This test leaves m_bMetric as the dialog created it.
    Build();
    CRect box;
    // The first row shown is not item 0: the heading expected below belongs to the fourth goal
    // added.
    ASSERT_TRUE(list->GetItemRect(list->GetFirstShown(), &box));
    QTest::mouseClick(list->GetWidget(), Qt::LeftButton, {},
                      QPoint(box.CenterPoint().x, box.CenterPoint().y));
    vxtest::ProcessEvents();
    EXPECT_EQ(list->GetCurSel(), list->GetFirstShown());
    EXPECT_EQ(Caption(1114), u"My Goal 004");
    // The same goal showed 1.6 with m_bMetric set; here it shows 1.0.
    EXPECT_EQ(Text(1164), u"1.0");
}

TEST_F(GoalTest, EditingEnablesCreateNewAndEditOnlyForAGoalStillRunning)
{
    struct Case
    {
        int selected;
        bool edit;
    };
    // 0 runs until 15 December; 1 ended in 1999; 2 is reached; -1 is none.
    for (const Case &c : {Case{0, true}, Case{1, false}, Case{2, false}, Case{-1, false}})
    {
        // Only goal 0 is still running; goal 1 ended long before the dialog's today and goal 2 has
        // reached its calories.
        Build();
        // The selection is set on the list as well, since the handler is called directly and no
        // click happens.
        list->SetCurSel(c.selected);
        CKVTDlg::OnGoalListSelect(c.selected);
        ASSERT_FALSE(Enabled(1118));
        // Writing a period count sends a change notice synchronously, so the enabled states are
        // final when the next line reads them.
        dlg->SetDlgItemText(1205, u"4");
        EXPECT_TRUE(Enabled(1118)) << c.selected;
        // Create New is enabled for any edit, Edit only for a running goal.
        EXPECT_EQ(Enabled(1119), c.edit) << c.selected;
    }
}

TEST_F(GoalTest, AKindOrPeriodButtonMakesItsRowTheOnlyOneEnabled)
{
    Build();
    // The window must be active for the focus check below, since focus only moves inside an active
    // window.
    dlg->SetForegroundWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(dlg->GetWidget()));
    // Starts from the emptied form with distance and days checked.
    CKVTDlg::OnGoalListSelect(-1);
    Click(1167);
    EXPECT_FALSE(kinds[0]->GetCheck());
    EXPECT_TRUE(kinds[1]->GetCheck());
    EXPECT_FALSE(kinds[2]->GetCheck());
    EXPECT_FALSE(Enabled(1164));
    EXPECT_TRUE(Enabled(1168));
    EXPECT_FALSE(Enabled(1170));
    EXPECT_FALSE(Enabled(1178));
    EXPECT_TRUE(Enabled(1179));
    // The chosen kind's edit receives focus so the user can type at once.
    EXPECT_EQ(CWnd::GetFocus(), dlg->GetDlgItem(1168));

    Click(1203);
    EXPECT_FALSE(periods[0]->GetCheck());
    EXPECT_TRUE(periods[2]->GetCheck());
    EXPECT_TRUE(Enabled(1206));
    EXPECT_TRUE(Enabled(1211));
    EXPECT_TRUE(Enabled(1212));
    EXPECT_FALSE(Enabled(1204));
    EXPECT_FALSE(Enabled(1207));
    EXPECT_FALSE(Enabled(1208));
    EXPECT_EQ(CWnd::GetFocus(), dlg->GetDlgItem(1206));

    // The checked button again: nothing changes.
    Click(1203);
    EXPECT_TRUE(periods[2]->GetCheck());
    EXPECT_FALSE(periods[0]->GetCheck());
    EXPECT_TRUE(Enabled(1206));
    EXPECT_FALSE(Enabled(1205));
}

// ---- navigation and prompts ------------------------------------------------------------------

TEST_F(PageTest, NavigationCallbacksReachTheirPages)
{
    struct Case
    {
        const char *name;
        ButtonClickCallback callback;
        KvtView view;
        bool childModified;
        const char *page; // null: none built
        int confirmations;
    };
    // Confirmation is asked only when leaving the device-setting view with its child page
    // modified; then nothing is built and the current view is set to the home target. A modified
    // page in another view, or a plain move to device setting, goes straight to its page.
    const Case cases[] = {
        {"home", &CKVTDlg::OnNavHome, KvtView::Runs, false, "home", 0},
        {"home from unmodified settings", &CKVTDlg::OnNavHome, KvtView::DeviceSetting, false, "home", 0},
        {"home from modified settings", &CKVTDlg::OnNavHome, KvtView::DeviceSetting, true, nullptr, 1},
        {"home with a modified page elsewhere", &CKVTDlg::OnNavHome, KvtView::Goal, true, "home", 0},
        {"device setting", &CKVTDlg::OnNavDeviceSetting, KvtView::DeviceSetting, true, "device setting", 0},
        {"remove account cancel", &CKVTDlg::OnRemoveAccountCancel, KvtView::Support, false, "support", 0},
        {"register now", &CKVTDlg::OnRegisterNow, KvtView::Home, false, "new account", 0},
        {"register later", &CKVTDlg::OnRegisterLater, KvtView::Home, false, "login", 0},
    };
    for (const Case &c : cases)
    {
        // Each case gets a new page with a label standing in for the child page.
        dlg->BeginPage(FALSE, 0);
        Label(115);
        // The child page must be a live control on this page for the modified hook to report true.
        dlg->m_pChildPage = dlg->GetDlgItem(115);
        modified = c.childModified;
        dlg->m_nCurrentView = c.view;
        dlg->calls.clear();
        confirmations = 0;
        // The navigation callback runs from a real button click, as on a page.
        Button(1300)->SetClickCallback(c.callback);
        Click(1300);
        vxtest::ProcessEvents();
        // A built page shows as exactly one entry in the record.
        if (c.page)
        {
            EXPECT_EQ(dlg->calls, std::vector<std::string>{c.page}) << c.name;
        }
        else
        {
            // No page built while the confirmation is pending.
            EXPECT_TRUE(dlg->calls.empty()) << c.name;
            EXPECT_EQ(dlg->m_nCurrentView, KvtView::Home) << c.name; // the target
        }
        EXPECT_EQ(confirmations, c.confirmations) << c.name;
    }
    // Without a main window the callbacks do nothing.
    app.m_pMainWnd = nullptr;
    // With no main window the static callbacks have no dialog to act on.
    dlg->calls.clear();
    for (const Case &c : cases)
        c.callback();
    // The close callback also finds no dialog, so no close is counted.
    CKVTDlg::OnCloseButton();
    vxtest::ProcessEvents();
    EXPECT_TRUE(dlg->calls.empty());
    EXPECT_EQ(closes, 0);
}

TEST_F(PageTest, DontSaveEndsTheSaveChangesPromptAndRestoresTheIgnoreFlag)
{
    struct Case
    {
        const char *name;
        bool childPage;
        bool promptKept;
        INT_PTR result;
    };
    // Only the first case has both a child page and the prompt registered in the dialog; the other
    // two must leave the state as it was.
    for (const Case &c :
         {Case{"child page and prompt", true, true, IDCANCEL}, Case{"no child page", false, true, IDABORT},
          Case{"no prompt kept", true, false, IDABORT}})
    {
        dlg->BeginPage(FALSE, 0);
        if (c.childPage)
        {
            Label(115);
            dlg->m_pChildPage = dlg->GetDlgItem(115);
        }
        // The page starts modified and the ignore flag differs from its saved copy, so both
        // changes can be seen.
        modified = TRUE;
        dlg->calls.clear();
        dlg->m_bSavedIgnoreDeviceArrival = FALSE;
        dlg->m_bIgnoreDeviceArrival = TRUE;
        CSaveChangesDlg prompt(1033, dlg.get());
        prompt.SetSecondButtonCallback(&CKVTDlg::OnSaveChangesDiscard);
        // Registering the prompt is what lets the discard callback find and end it.
        if (c.promptKept)
            dlg->m_pSaveChangesDlg = &prompt;
        // Runs while the prompt is modal: clicks discard, then ends the dialog with IDABORT only
        // if discard did nothing, so DoModal always returns.
        vxwin::SetModalHook([&](CDialog &d) {
            QTest::mouseClick(prompt.GetDiscardButton()->GetWidget(), Qt::LeftButton, {}, QPoint(5, 5));
            vxtest::ProcessEvents();
            if (modified)
                d.EndDialog(IDABORT);
        });
        EXPECT_EQ(prompt.DoModal(), c.result) << c.name;
        vxwin::SetModalHook({});
        dlg->m_pSaveChangesDlg = nullptr;
        // IDCANCEL means discard acted: modified cleared and the ignore flag restored from its
        // FALSE copy.
        const bool acted = c.result == IDCANCEL;
        EXPECT_EQ(modified, acted ? FALSE : TRUE) << c.name;
        EXPECT_EQ(dlg->m_bIgnoreDeviceArrival, acted ? FALSE : TRUE) << c.name;
    }
}

TEST_F(PageTest, TheMessagePromptsButtonEndsThePromptTheMainDialogKeeps)
{
    // The message prompt takes its title and text from the two ids set below.
    CMessageDlg prompt(1033, dlg.get());
    prompt.m_nTitleId = 358;
    prompt.m_nMessageId = 242;
    // The main dialog keeps the prompt, so the prompt's button callback can find it there.
    dlg->m_pMessageDlg = &prompt;
    // Runs while the prompt is modal: checks the title text, then clicks the one button.
    vxwin::SetModalHook([&](CDialog &) {
        EXPECT_EQ(std::u16string(prompt.GetTitleLabel()->GetText()), u"Error Occurred");
        QTest::mouseClick(prompt.GetButton()->GetWidget(), Qt::LeftButton, {}, QPoint(5, 5));
    });
    EXPECT_EQ(prompt.DoModal(), IDOK);
    vxwin::SetModalHook({});
    dlg->m_pMessageDlg = nullptr;
}

// ---- credentials and the other program -----------------------------------------------------

TEST_F(PageTest, WebAppCredentialsAreStoredOnlyForALoggedInUserWithBothTexts)
{
    ASSERT_TRUE(dlg->m_pDatabase && dlg->m_pDatabase->IsOpen());
    // The database is open but empty at this point.
    EXPECT_EQ(dlg->SaveWebAppCredentials(u"a@b.c", u"pw"), 0); // nobody logged in
    const DateParts dob = {1, 2, 1980};
    ASSERT_EQ(dlg->m_pDatabase->AddUser(u"ann", u"abc", u"Ann", u"Lee", 1, &dob, 46, 170, 0, 60, 0), 1);
    ASSERT_EQ(dlg->m_pDatabase->Login(u"ann", u"abc"), 1);
    // Even after the database login, storing needs the user id the dialog itself holds.
    EXPECT_EQ(dlg->SaveWebAppCredentials(u"a@b.c", u"pw"), 0); // the dialog knows no user yet
    // Writes the logged-in user name into the dialog's user id, one character at a time.
    dlg->m_szUserId[0] = u'a';
    dlg->m_szUserId[1] = u'n';
    dlg->m_szUserId[2] = u'n';

    struct Case
    {
        const char16_t *email, *password;
        int result;
    };
    // Null or empty email or password and an unpaired surrogate each return 0; only the last row
    // is stored.
    const Case cases[] = {
        {nullptr, u"pw", 0},
        {u"a@b.c", nullptr, 0},
        {u"", u"pw", 0},
        {u"a@b.c", u"", 0},
        {u"lone \xDC00 surrogate", u"pw", 0},
        {u"o'brien@\"x\".c", u"p'w\"", 1},
    };
    for (const Case &c : cases)
        EXPECT_EQ(dlg->SaveWebAppCredentials(c.email, c.password), c.result);
    // The saved pair is read back from the database to show that the quotes and apostrophes were
    // kept as typed.
    char16_t email[260] = {}, password[260] = {};
    ASSERT_EQ(dlg->m_pDatabase->GetFacebookInfo(email, 260, password, 260), 1);
    EXPECT_EQ(std::u16string(email), u"o'brien@\"x\".c");
    EXPECT_EQ(std::u16string(password), u"p'w\"");
}

TEST_F(PageTest, TheOtherProgramRunsWhileItsTitleLockIsHeld)
{
    // No lock held yet, so the other program reads as not running.
    EXPECT_EQ(dlg->IsOtherAppRunning(), 0);
    // A lock under a different title is not counted.
    ASSERT_EQ(vxsys::AcquireInstanceLock(u"Vormatik"), vxsys::InstanceLockResult::First);
    EXPECT_EQ(dlg->IsOtherAppRunning(), 0); // another title
    // Once the title the check looks for is locked, the other program reads as running.
    ASSERT_EQ(vxsys::AcquireInstanceLock(u"TX Conduit"), vxsys::InstanceLockResult::First);
    EXPECT_EQ(dlg->IsOtherAppRunning(), 1);
}
} // namespace
