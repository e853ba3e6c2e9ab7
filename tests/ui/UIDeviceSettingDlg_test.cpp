/*
 * Tests for the device setting page. Each test builds the page as a child of a host window that
 * reports its units, loads profile and device records, and drives the controls with window
 * messages. It then checks the shown text, the checked and visible states, the modified flag and
 * the records read back. SetUp makes the host and each test calls Make to build the page. TearDown
 * destroys the page before the host, so a page never outlives its parent window.
 */
#include <QApplication>
#include <QFontMetricsF>
#include <QWidget>
#include <algorithm>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

#include "platform/gdiplus/Gdiplus.h"
#include "platform/win/WndBridge.h"
#include "tests/support/TestEnvironment.h"
#include "tests/ui/UiTestSupport.h"
#include "ui/UIDeviceSettingDlg.h"
#include "ui/UnitsOwner.h"

using uitest::Host;
using Page = UIDeviceSettingDlg;

namespace
{
// The rect the page is created in. Tests later compare the page's position with its left and top,
// and sample pixels at offsets from it.
const CRect kPageRect(10, 20, 410, 320);

// Counts calls of the save callback; SetUp resets it so each test starts from zero.
int g_saves = 0;
// A plain free function, so it can be handed to SetSaveCallback by address.
void CountSave()
{
    ++g_saves;
}

// A window that tells its units, as the main dialog does.
class UnitsHost : public Host, public UnitsOwner
{
  public:
    // What IsMetricUnits reports to the page; the Default test sets it before Make to choose the
    // units the defaults are shown in.
    BOOL metric = TRUE;
    BOOL IsMetricUnits() const override { return metric; }
};

// Builds a profile in field order placement, metric, doubleTapOff, doubleTapSpeed, walkingStep,
// runningStep, as the tests read them back, with placement 0, tap on and speed 1 fixed.
UserProfileSettings Profile(std::uint32_t metric, std::uint16_t walking, std::uint16_t running)
{
    return UserProfileSettings{0, metric, 0, 1, walking, running};
}

class DeviceSettingPage : public testing::Test
{
  protected:
    // The host must exist before any page is made; ASSERT_TRUE stops the test here if the window
    // cannot be created.
    void SetUp() override
    {
        ASSERT_TRUE(host.Make(480, 360));
        g_saves = 0;
    }
    // The page is a child of the host, so it is released first; ProcessEvents then drains any
    // events the destruction queued.
    void TearDown() override
    {
        page.reset();
        host.DestroyWindow();
        vxtest::ProcessEvents();
    }

    // The page as the main dialog builds it: language list, window, both records.
    void Make(std::vector<std::uint8_t> languages = {0, 1}, WORD language = 1033)
    {
        page = std::make_unique<Page>(language);
        page->SetSaveCallback(&CountSave);
        // The vector's size is passed as a uint8 count next to a pointer to its bytes, which is
        // the shape SetOptionTable takes.
        page->SetOptionTable(static_cast<std::uint8_t>(languages.size()), languages.data());
        ASSERT_TRUE(page->Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, kPageRect, &host, Page::kPageId));
        vxtest::ProcessEvents();
    }
    void Load(const UserProfileSettings &profile, const DeviceSettings &settings)
    {
        page->SetUserProfile(&profile);
        page->SetDeviceSettings(&settings);
    }

    std::u16string TextOf(UINT id)
    {
        CWnd *control = page->GetControl(id);
        if (!control)
            return u"<none>";
        if (auto *label = dynamic_cast<UIStatic *>(control))
            return label->GetText();
        CString text;
        control->GetWindowText(text);
        return text.str();
    }
    void Type(UINT editId, const char16_t *text) { page->GetControl(editId)->SetWindowText(text); }
    // A press followed by a release at (2,2) inside the button, the pair a real mouse click sends.
    void Click(UINT id)
    {
        UIButton *button = page->GetButton(id);
        ASSERT_NE(button, nullptr) << id;
        button->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(2, 2));
        button->SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(2, 2));
    }
    // A missing button counts as unchecked rather than failing, so tests can assert that absent
    // language radios are unchecked.
    bool Checked(UINT id) { return page->GetButton(id) && page->GetButton(id)->GetCheck(); }
    // The metric field is preset so tests can see whether GetUserProfile writes it; the inch test
    // expects it to come back unchanged.
    UserProfileSettings ReadProfile(std::uint32_t callersMetric = 1)
    {
        UserProfileSettings out{};
        out.metric = callersMetric;
        page->GetUserProfile(&out);
        return out;
    }
    DeviceSettings ReadSettings()
    {
        DeviceSettings out{};
        page->GetDeviceSettings(&out);
        return out;
    }

    uitest::ProgramStrings strings;
    UnitsHost host;
    std::unique_ptr<Page> page;
};

// The four show flags summing to 4 means each is set. Focus starts in the running step edit, and
// both placement radios start disabled.
TEST_F(DeviceSettingPage, StartsWithTheDefaultsInTheGeneralTab)
{
    Make();
    const UserProfileSettings &p = page->GetProfileCopy();
    EXPECT_EQ(p.placement, 0u);
    EXPECT_EQ(p.metric, 1u);
    EXPECT_EQ(p.doubleTapSpeed, 1u);
    EXPECT_EQ(p.walkingStep, 75);
    EXPECT_EQ(p.runningStep, 97);
    const DeviceSettings &d = page->GetDeviceCopy();
    EXPECT_EQ(d.showTime + d.showDistance + d.showSteps + d.showCalories, 4u);
    EXPECT_EQ(d.volume, 1u);
    EXPECT_EQ(d.language, 0);
    EXPECT_EQ(d.deviceValueA, 0u);
    EXPECT_EQ(d.deviceValueB, 1u);
    EXPECT_FALSE(page->m_bModified);

    EXPECT_EQ(TextOf(Page::kWalkingEditId), u"75");
    EXPECT_EQ(TextOf(Page::kRunningEditId), u"97");
    EXPECT_EQ(TextOf(Page::kWalkingUnitId), u"cm");
    EXPECT_EQ(TextOf(Page::kSaveId), u"Save");
    EXPECT_EQ(TextOf(Page::kDefaultId), u"Default");
    EXPECT_TRUE(Checked(Page::kGeneralTabId));
    EXPECT_FALSE(Checked(Page::kVoicePromptTabId));
    EXPECT_TRUE(page->GetControl(Page::kWalkingEditId)->IsWindowVisible());
    EXPECT_FALSE(page->GetControl(Page::kShowTimeBoxId)->IsWindowVisible());
    EXPECT_FALSE(page->GetControl(Page::kWaistRadioId)->IsWindowEnabled());
    EXPECT_FALSE(page->GetControl(Page::kArmbandRadioId)->IsWindowEnabled());
    EXPECT_EQ(CWnd::GetFocus(), page->GetControl(Page::kRunningEditId));
    EXPECT_EQ(Page::GetCurrentPage(), page.get());
}

// Each pair holds a label's control id and the id of a control in the row that label names.
TEST_F(DeviceSettingPage, RowLabelsStandBesideTheirOwnRowInEveryLanguage)
{
    // English needs two lines for these labels, Chinese one: either way the text is centred on the
    // row of its buttons, not on the boundary with the row above.
    const struct
    {
        UINT label, rowControl;
    } rows[] = {{1270, 1278}, {1345, 1349}, {1350, 1354}, {1388, 1389}};
    for (WORD language : {WORD(1033), WORD(1031), WORD(2052)})
    {
        SCOPED_TRACE(language);
        page.reset();
        Make({0, 1}, language);
        std::vector<std::pair<QWidget *, QRectF>> drawn;
        // The observer records, for each text drawn, the widget being painted and the text's ink
        // rect mapped through the draw transform. It is cleared right after the grab, so later
        // painting adds nothing.
        Gdiplus::SetDrawnTextObserver([&drawn](const Gdiplus::DrawnText &t) {
            const QRectF ink = QFontMetricsF(t.font).boundingRect(t.box, t.flags, t.text);
            drawn.emplace_back(vxwin::WidgetInPaint(), t.transform.mapRect(ink));
        });
        (void)page->GetWidget()->grab();
        Gdiplus::SetDrawnTextObserver({});
        for (const auto &r : rows)
        {
            QWidget *label = page->GetControl(r.label)->GetWidget();
            QWidget *row = page->GetControl(r.rowControl)->GetWidget();
            const auto it =
                std::find_if(drawn.begin(), drawn.end(), [&](const auto &d) { return d.first == label; });
            ASSERT_NE(it, drawn.end()) << r.label;
            // The ink centre is in label coordinates, so the label's offset within the page is
            // added before comparing it with the row's middle. A 4 pixel tolerance allows for font
            // rounding.
            const double textMiddle =
                label->mapTo(page->GetWidget(), QPoint(0, 0)).y() + it->second.center().y();
            const double rowMiddle = row->mapTo(page->GetWidget(), QPoint(0, 0)).y() + row->height() / 2.0;
            EXPECT_NEAR(textMiddle, rowMiddle, 4.0) << r.label;
        }
    }
}

TEST_F(DeviceSettingPage, TheTabsShowOneGroupEach)
{
    // Three language codes, so a third radio and label (index 2) exist to be checked for
    // visibility.
    Make({0, 1, 2});
    Click(Page::kVoicePromptTabId);
    EXPECT_TRUE(Checked(Page::kVoicePromptTabId));
    EXPECT_FALSE(Checked(Page::kGeneralTabId));
    for (UINT id : {Page::kShowTimeBoxId, Page::kHighRadioId, Page::kFirstLanguageRadioId + 2u,
                    Page::kFirstLanguageLabelId + 2u})
        EXPECT_TRUE(page->GetControl(id)->IsWindowVisible()) << id;
    for (UINT id : {Page::kWalkingEditId, Page::kTapOnRadioId, Page::kPlacementLabelId})
        EXPECT_FALSE(page->GetControl(id)->IsWindowVisible()) << id;
    EXPECT_TRUE(page->GetControl(Page::kSaveId)->IsWindowVisible());

    Click(Page::kGeneralTabId);
    EXPECT_TRUE(Checked(Page::kGeneralTabId));
    EXPECT_FALSE(Checked(Page::kVoicePromptTabId));
    EXPECT_TRUE(page->GetControl(Page::kWalkingEditId)->IsWindowVisible());
    EXPECT_FALSE(page->GetControl(Page::kShowTimeBoxId)->IsWindowVisible());
}

// An inch user sees whole inches; what was not touched goes back as the exact centimetres, a changed
// value as its rounded centimetres. The unit is the one the page shows, not the reader's record.
TEST_F(DeviceSettingPage, InchesRoundTripToTheExactCentimetres)
{
    Make();
    Load(Profile(0, 75, 97), DeviceSettings{});
    EXPECT_EQ(TextOf(Page::kWalkingEditId), u"30");
    EXPECT_EQ(TextOf(Page::kRunningEditId), u"38");
    EXPECT_EQ(TextOf(Page::kWalkingUnitId), u"inches");
    EXPECT_EQ(TextOf(Page::kRunningUnitId), u"inches");
    EXPECT_FALSE(page->m_bModified);

    // Both values of the caller's metric field read centimetres, because the page's shown unit
    // decides the conversion.
    for (std::uint32_t callersMetric : {0u, 1u})
    {
        const UserProfileSettings back = ReadProfile(callersMetric);
        EXPECT_EQ(back.walkingStep, 75) << callersMetric;
        EXPECT_EQ(back.runningStep, 97) << callersMetric;
        EXPECT_EQ(back.metric, callersMetric) << "the reader's own field";
    }

    Type(Page::kWalkingEditId, u"31");
    EXPECT_TRUE(page->m_bModified);
    EXPECT_EQ(ReadProfile().walkingStep, 79);
    EXPECT_EQ(ReadProfile().runningStep, 97);

    // Back in centimetres nothing is remembered.
    Load(Profile(1, 80, 100), DeviceSettings{});
    EXPECT_EQ(TextOf(Page::kWalkingEditId), u"80");
    EXPECT_EQ(TextOf(Page::kWalkingUnitId), u"cm");
    EXPECT_EQ(ReadProfile(0).walkingStep, 80);
    Type(Page::kRunningEditId, u"x");
    EXPECT_EQ(ReadProfile().runningStep, 0) << "unparsable text reads as 0";
}

// Each case types a text, clicks plus or minus, and expects the resulting text. An empty or
// non-numeric text becomes 10, values above 255 become 255, and a minus at 10 stays 10. The
// four-digit case expects 122, not 255.
TEST_F(DeviceSettingPage, SteppersKeepTheShownNumberWithin10And255)
{
    Make();
    const struct
    {
        const char16_t *shown;
        bool plus;
        const char16_t *after;
    } cases[] = {
        {u"", true, u"10"},       {u"", false, u"10"},    {u"300", false, u"255"}, {u"300", true, u"255"},
        {u"9", true, u"10"},      {u"10", false, u"10"},  {u"11", false, u"10"},   {u"75", false, u"74"},
        {u"75", true, u"76"},     {u"254", true, u"255"}, {u"255", true, u"255"},  {u"256", false, u"255"},
        {u"1234", false, u"122"}, {u"7x", true, u"10"},
    };
    // Every case runs on both edits, so the walking and running steppers must behave alike.
    for (const auto &c : cases)
        for (bool walking : {true, false})
        {
            const UINT edit = walking ? Page::kWalkingEditId : Page::kRunningEditId;
            Type(edit, c.shown);
            Click(c.plus ? (walking ? Page::kWalkingPlusId : Page::kRunningPlusId)
                         : (walking ? Page::kWalkingMinusId : Page::kRunningMinusId));
            EXPECT_EQ(TextOf(edit), c.after)
                << (walking ? "walking " : "running ")
                << std::string(c.shown, c.shown + std::char_traits<char16_t>::length(c.shown))
                << (c.plus ? " plus" : " minus");
        }

    // In inches the limits bind the inches shown, and the step is one inch.
    Load(Profile(0, 75, 97), DeviceSettings{});
    // The flag is cleared by hand so the check that follows proves the stepper click itself set
    // it.
    page->m_bModified = FALSE;
    Click(Page::kWalkingPlusId);
    EXPECT_EQ(TextOf(Page::kWalkingEditId), u"31");
    EXPECT_TRUE(page->m_bModified) << "the stepped text runs the change check";
    EXPECT_EQ(ReadProfile().walkingStep, 79);
}

// perRow is the number of radios in each row: four languages are laid out two by two, other counts
// three per row.
TEST_F(DeviceSettingPage, LanguageRadiosFollowTheDevicesListUpToSix)
{
    const struct
    {
        std::vector<std::uint8_t> codes;
        int radios;
        int perRow;
    } cases[] = {
        {{}, 0, 3},
        {{0}, 1, 3},
        {{0, 1, 2, 3}, 4, 2},
        {{0, 1, 2, 3, 4, 5}, 6, 3},
        {{0, 1, 2, 3, 4, 5, 6}, 6, 3},
    };
    // Taken from the empty case, which must stay first in the table, since every later case
    // compares its control count with this baseline.
    std::size_t withoutLanguages = 0;
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.codes.size());
        Make(c.codes);
        Click(Page::kVoicePromptTabId);
        EXPECT_EQ(page->GetLanguageRadioCount(), c.radios);
        if (c.codes.empty())
            withoutLanguages = page->GetControlCount();
        EXPECT_EQ(page->GetControlCount(), withoutLanguages + 2 * static_cast<std::size_t>(c.radios))
            << "a radio and a label for each language shown, nothing more";
        // Walks all radio slots: those at or past the shown count must not exist, and those shown
        // must sit in the column for their index and below the first row once they wrap.
        for (int i = 0; i < Page::kMaxLanguageRadios; ++i)
        {
            CWnd *radio = page->GetControl(Page::kFirstLanguageRadioId + static_cast<UINT>(i));
            CWnd *label = page->GetControl(Page::kFirstLanguageLabelId + static_cast<UINT>(i));
            EXPECT_EQ(radio != nullptr, i < c.radios) << i;
            EXPECT_EQ(label != nullptr, i < c.radios) << i;
            if (!radio)
                continue;
            EXPECT_TRUE(radio->IsWindowVisible());
            CRect first, here;
            page->GetControl(Page::kFirstLanguageRadioId)->GetWindowRect(&first);
            radio->GetWindowRect(&here);
            // Horizontal offsets of the three columns from the first radio, in pixels.
            const int columns[3] = {0, 90, 190};
            EXPECT_EQ(here.left - first.left, columns[i % c.perRow]) << i;
            EXPECT_EQ(here.top > first.top, i >= c.perRow) << i;
        }
        if (c.radios > 0)
        {
            EXPECT_EQ(TextOf(Page::kFirstLanguageLabelId), u"English");
        }
        if (c.radios > 3)
        {
            EXPECT_EQ(TextOf(Page::kFirstLanguageLabelId + 3), u"Spanish");
        }
        page.reset();
    }
}

// Codes past the table's last language name no other text of the program.
TEST_F(DeviceSettingPage, ALanguageCodeBeyondTheTableShowsItsNumber)
{
    // Code 116 still has a name in the table, while 117 and 255 have none and are shown as their
    // decimal numbers.
    Make({116, 117, 255});
    EXPECT_EQ(TextOf(Page::kFirstLanguageLabelId), u"Yoruba");
    EXPECT_EQ(TextOf(Page::kFirstLanguageLabelId + 1), u"117");
    EXPECT_EQ(TextOf(Page::kFirstLanguageLabelId + 2), u"255");
    // Loading language 117 checks the second radio and reads back as 117, so a number-only entry
    // still works as a choice.
    DeviceSettings d{};
    d.language = 117;
    Load(Profile(1, 75, 97), d);
    EXPECT_TRUE(Checked(Page::kFirstLanguageRadioId + 1));
    EXPECT_EQ(ReadSettings().language, 117);
}

// The device's code may lie past the sixth entry (or the list may be empty): no radio is checked then,
// and reading back keeps the device's code rather than turn the monitor to English.
TEST_F(DeviceSettingPage, ALanguageWithoutARadioIsKeptOnReading)
{
    // The first list puts code 9 seventh, past the six radios; the second list has no radios at
    // all.
    for (const std::vector<std::uint8_t> &codes :
         {std::vector<std::uint8_t>{0, 1, 2, 3, 4, 5, 9}, std::vector<std::uint8_t>{}})
    {
        Make(codes);
        DeviceSettings d{};
        d.language = 9;
        Load(Profile(1, 75, 97), d);
        for (int i = 0; i < Page::kMaxLanguageRadios; ++i)
            EXPECT_FALSE(Checked(Page::kFirstLanguageRadioId + static_cast<UINT>(i)));
        EXPECT_EQ(ReadSettings().language, 9);
        page.reset();
    }
}

TEST_F(DeviceSettingPage, LoadsAndReadsEveryControl)
{
    // The list order sets the radio order, so code 2 is the second radio, index 1.
    Make({4, 2, 0});
    const UserProfileSettings profile{1, 1, 1, 2, 70, 90};
    // Device field order as the tests read it: showTime, showDistance, showSteps, showCalories,
    // volume, language, deviceValueA, deviceValueB.
    const DeviceSettings settings{0, 1, 0, 1, 2, 2, 0x44, 0x55};
    Load(profile, settings);
    EXPECT_TRUE(Checked(Page::kArmbandRadioId));
    EXPECT_FALSE(Checked(Page::kWaistRadioId));
    EXPECT_TRUE(Checked(Page::kTapOffRadioId));
    EXPECT_FALSE(Checked(Page::kTapOnRadioId));
    EXPECT_TRUE(Checked(Page::kFastRadioId));
    EXPECT_FALSE(Checked(Page::kNormalRadioId));
    EXPECT_FALSE(Checked(Page::kShowTimeBoxId));
    EXPECT_TRUE(Checked(Page::kShowDistanceBoxId));
    EXPECT_TRUE(Checked(Page::kHighRadioId));
    EXPECT_FALSE(Checked(Page::kMidRadioId));
    EXPECT_TRUE(Checked(Page::kFirstLanguageRadioId + 1));
    EXPECT_FALSE(Checked(Page::kFirstLanguageRadioId));

    const UserProfileSettings p = ReadProfile();
    EXPECT_EQ(p.placement, 1u);
    EXPECT_EQ(p.doubleTapOff, 1u);
    EXPECT_EQ(p.doubleTapSpeed, 2u);
    EXPECT_EQ(p.walkingStep, 70);
    EXPECT_EQ(p.runningStep, 90);
    DeviceSettings d{};
    // Preset values show that GetDeviceSettings leaves these two fields as the caller had them.
    d.deviceValueA = 7;
    d.deviceValueB = 8;
    page->GetDeviceSettings(&d);
    EXPECT_EQ(d.showTime, 0u);
    EXPECT_EQ(d.showDistance, 1u);
    EXPECT_EQ(d.showSteps, 0u);
    EXPECT_EQ(d.showCalories, 1u);
    EXPECT_EQ(d.volume, 2u);
    EXPECT_EQ(d.language, 2);
    EXPECT_EQ(d.deviceValueA, 7u) << "the reader's device values stay";
    EXPECT_EQ(d.deviceValueB, 8u);
    EXPECT_FALSE(page->m_bModified) << "loading is not a change";

    // Values the controls cannot show read as their nearest choice.
    Load(UserProfileSettings{5, 1, 7, 9, 70, 90}, DeviceSettings{3, 0, 0, 0, 9, 0, 0, 0});
    EXPECT_EQ(ReadProfile().placement, 0u);
    EXPECT_EQ(ReadProfile().doubleTapOff, 1u);
    EXPECT_EQ(ReadProfile().doubleTapSpeed, 1u);
    EXPECT_EQ(ReadSettings().volume, 0u);
    EXPECT_EQ(ReadSettings().showTime, 1u);

    // A null record changes nothing.
    page->SetUserProfile(nullptr);
    page->SetDeviceSettings(nullptr);
    page->GetUserProfile(nullptr);
    page->GetDeviceSettings(nullptr);
    EXPECT_EQ(page->GetProfileCopy().placement, 5u);
}

// Each action marks the page modified exactly when the new choice differs from the copy last loaded;
// once set, the page never clears the flag.
TEST_F(DeviceSettingPage, ModifiedFollowsTheCopyAndIsNeverCleared)
{
    // Tap on, normal speed, mid volume and language code 2, the third entry of the list each case
    // uses.
    const UserProfileSettings profile{0, 1, 0, 1, 75, 97};
    const DeviceSettings settings{1, 0, 1, 0, 1, 2, 0, 1};
    const struct
    {
        const char *what;
        std::vector<UINT> clicks;
        const char16_t *walking;
        bool modified;
    } cases[] = {
        {"On again", {Page::kTapOnRadioId}, nullptr, false},
        {"Off", {Page::kTapOffRadioId}, nullptr, true},
        {"Off then On", {Page::kTapOffRadioId, Page::kTapOnRadioId}, nullptr, true},
        {"Normal again", {Page::kNormalRadioId}, nullptr, false},
        {"Fast", {Page::kFastRadioId}, nullptr, true},
        {"Mid again", {Page::kMidRadioId}, nullptr, false},
        {"Low", {Page::kLowRadioId}, nullptr, true},
        {"High", {Page::kHighRadioId}, nullptr, true},
        {"Time off", {Page::kShowTimeBoxId}, nullptr, true},
        {"Distance on", {Page::kShowDistanceBoxId}, nullptr, true},
        {"Steps off and on", {Page::kShowStepsBoxId, Page::kShowStepsBoxId}, nullptr, true},
        {"the same language", {Page::kFirstLanguageRadioId + 2}, nullptr, false},
        {"another language", {Page::kFirstLanguageRadioId}, nullptr, true},
        {"the same step", {}, u"75", false},
        {"another step", {}, u"76", true},
        {"a step and back", {}, u"76", true},
        {"a disabled placement", {Page::kArmbandRadioId}, nullptr, false},
        {"the tabs", {Page::kVoicePromptTabId, Page::kGeneralTabId}, nullptr, false},
        {"Default", {Page::kDefaultId}, nullptr, true},
    };
    // Each case gets a fresh page loaded from the same records, so one case's flag cannot leak
    // into the next.
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.what);
        Make({0, 1, 2});
        Load(profile, settings);
        for (UINT id : c.clicks)
            Click(id);
        if (c.walking)
            Type(Page::kWalkingEditId, c.walking);
        // After 76 the text goes back to 75; the case still expects modified, because the flag
        // stays set.
        if (std::string(c.what) == "a step and back")
            Type(Page::kWalkingEditId, u"75");
        EXPECT_EQ(page->m_bModified != FALSE, c.modified);
        // The armband radio is disabled, so no click in any case may check it.
        EXPECT_FALSE(Checked(Page::kArmbandRadioId));
        page.reset();
    }
}

TEST_F(DeviceSettingPage, DefaultLoadsTheDefaultsInTheMainDialogsUnits)
{
    for (BOOL metric : {TRUE, FALSE})
    {
        SCOPED_TRACE(metric);
        // Set before Make, since the page asks its parent for units when Default is pressed.
        host.metric = metric;
        Make({3, 0});
        // Non-default values and device bytes, so every default that Default restores can be seen
        // to change.
        Load(UserProfileSettings{1, 1, 1, 2, 60, 60}, DeviceSettings{0, 0, 0, 0, 2, 3, 0x44, 0x55});
        Click(Page::kDefaultId);
        EXPECT_TRUE(page->m_bModified);
        const UserProfileSettings &p = page->GetProfileCopy();
        EXPECT_EQ(p.metric, metric ? 1u : 0u);
        EXPECT_EQ(p.doubleTapOff, 0u);
        EXPECT_EQ(p.doubleTapSpeed, 1u);
        EXPECT_EQ(p.walkingStep, 75);
        EXPECT_EQ(p.runningStep, 97);
        EXPECT_EQ(TextOf(Page::kWalkingEditId), metric ? u"75" : u"30");
        EXPECT_EQ(TextOf(Page::kRunningEditId), metric ? u"97" : u"38");
        EXPECT_TRUE(Checked(Page::kTapOnRadioId));
        EXPECT_TRUE(Checked(Page::kWaistRadioId));
        EXPECT_TRUE(Checked(Page::kMidRadioId));
        EXPECT_TRUE(Checked(Page::kShowTimeBoxId));
        // The list is {3, 0}, so code 0, the default language, is the second radio.
        EXPECT_TRUE(Checked(Page::kFirstLanguageRadioId + 1)) << "code 0 is the list's second entry";

        const UserProfileSettings back = ReadProfile();
        EXPECT_EQ(back.walkingStep, 75);
        EXPECT_EQ(back.runningStep, 97);
        DeviceSettings d{};
        d.deviceValueA = 0x44;
        d.deviceValueB = 0x55;
        // The device values come back as the caller preset them, so Default does not reach the
        // caller's copy of them.
        page->GetDeviceSettings(&d);
        EXPECT_EQ(d.language, 0);
        EXPECT_EQ(d.volume, 1u);
        EXPECT_EQ(d.deviceValueA, 0x44u);
        EXPECT_EQ(d.deviceValueB, 0x55u);
        page.reset();
    }
    // Without code 0 in the device's list no language radio is checked.
    Make({3, 4});
    Click(Page::kDefaultId);
    EXPECT_FALSE(Checked(Page::kFirstLanguageRadioId));
    EXPECT_FALSE(Checked(Page::kFirstLanguageRadioId + 1));
}

TEST_F(DeviceSettingPage, SaveCallsTheMainDialogsHandler)
{
    Make();
    Click(Page::kSaveId);
    EXPECT_EQ(g_saves, 1);
}

// Callbacks that arrive after the page is gone find no page.
TEST_F(DeviceSettingPage, TheCurrentPageGoesWithThePage)
{
    // GetCurrentPage is a static lookup that tracks the live page; it clears once the window is
    // destroyed, even before the object is deleted.
    Make();
    EXPECT_EQ(Page::GetCurrentPage(), page.get());
    page->DestroyWindow();
    EXPECT_EQ(Page::GetCurrentPage(), nullptr) << "its window is gone";
    page.reset();
    Make();
    page.reset();
    EXPECT_EQ(Page::GetCurrentPage(), nullptr);
    // Called with no page alive; the test passes as long as this returns.
    Page::OnDefault();
}

TEST_F(DeviceSettingPage, ThePictureSizesTheWindowAndPressesGoToTheParent)
{
    Make();
    // Setting the picture resizes the page to 470 by 320 while keeping its top-left where it was
    // created.
    page->SetBackgroundImage(Page::kBackgroundImage);
    CRect r;
    page->GetWindowRect(&r);
    host.ScreenToClient(&r);
    EXPECT_EQ(r.left, kPageRect.left);
    EXPECT_EQ(r.top, kPageRect.top);
    EXPECT_EQ(r.Width(), 470);
    EXPECT_EQ(r.Height(), 320);
    vxtest::ProcessEvents();

    // The host records presses; a press on the page at (5,300) arrives at the host as that same
    // point.
    page->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 300));
    ASSERT_EQ(host.presses.size(), 1u);
    EXPECT_EQ(host.presses[0], CPoint(5, 300));
    // A press on a label reaches the main dialog through the page.
    page->GetControl(Page::kSpeedLabelId)->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(1, 1));
    EXPECT_EQ(host.presses.size(), 2u);
}

TEST_F(DeviceSettingPage, PaintsItsPicture)
{
    Make();
    page->SetBackgroundImage(Page::kBackgroundImage);
    // The host is filled blue so any part of the page left unpainted would show through.
    host.fill = RGB(0, 0, 255);
    host.Invalidate();
    vxtest::ProcessEvents();
    const QImage shot = host.Grab();
    // A spot of the page with no control on it shows the panel, not the host's blue.
    const QColor spot = vxtest::PixelAt(shot, kPageRect.left + 440, kPageRect.top + 150);
    EXPECT_NE(spot, QColor(0, 0, 255));
    EXPECT_GT(spot.red(), 200);
}

TEST_F(DeviceSettingPage, CaptionsComeInThePagesLanguage)
{
    // Language 1031 is German: captions and language names come from the page's language, while
    // the unit text stays "cm".
    Make({0, 1}, 1031);
    EXPECT_EQ(TextOf(Page::kDefaultId), u"Standard");
    EXPECT_EQ(TextOf(Page::kWalkingUnitId), u"cm");
    EXPECT_EQ(TextOf(Page::kFirstLanguageLabelId), u"Englisch");
    EXPECT_EQ(TextOf(Page::kTapOffLabelId), u"Aus");
    page.reset();
    Make({1}, 2052);
    EXPECT_EQ(TextOf(Page::kFirstLanguageLabelId), u"中文(普通话)");
    page.reset();
    // Language 1028 is Traditional Chinese, so code 1 gets a different name than under 2052.
    Make({1}, 1028);
    EXPECT_EQ(TextOf(Page::kFirstLanguageLabelId), u"中文(國語)");
}
} // namespace
