/*
 * Builds and runs the device settings page: a General tab and a Voice Prompt tab of labels, radio
 * buttons, check boxes and step edits, all owned in m_controls and found by id. A user profile and
 * a device record are copied into the controls by SetUserProfile and SetDeviceSettings and read
 * back by GetUserProfile and GetDeviceSettings; before the window exists the setters only store
 * the record, and OnCreate applies it. Button callbacks are static and reach the live page through
 * s_pCurrent, which creation sets and destruction clears. Any choice that differs from the stored
 * records sets m_bModified, and Save calls m_pfnSave.
 */
#include "ui/UIDeviceSettingDlg.h"

#include <algorithm>
#include <cmath>

#include "platform/sys/Languages.h"
#include "resources/ImageIds.h"
#include "resources/StringIds.h"
#include "store/Units.h"
#include "ui/OffscreenPaint.h"
#include "ui/Palette.h"
#include "ui/UnitsOwner.h"

namespace
{
constexpr UINT kChoiceImages[2] = {kImgChoiceUnchecked, kImgChoiceChecked}; // unchecked, checked
constexpr UINT kTabImages[2] = {kImgTabUnchecked, kImgTabChecked};          // unchecked, checked
// Normal, middle and pressed pictures in the order AddPushButton takes them; the middle one serves
// both as disabled and as hover picture.
constexpr UINT kPushImages[3] = {kImgPushNormal, kImgPushHover, kImgPushPressed};
constexpr UINT kMinusImages[3] = {kImgMinusNormal, kImgMinusHover, kImgMinusPressed};
constexpr UINT kPlusImages[3] = {kImgPlusNormal, kImgPlusHover, kImgPlusPressed};

constexpr UINT kSaveText = kStrSave;
constexpr UINT kDefaultText = kStrDefault;
constexpr UINT kGeneralText = kStrGeneralSetting;
constexpr UINT kVoicePromptText = kStrVoicePrompt;
constexpr UINT kPlacementText = kStrPlacement;
constexpr UINT kSpeedText = kStrDoubleTapSpeed;
constexpr UINT kWaistText = kStrWaistNeckline;
constexpr UINT kArmbandText = kStrArmband;
constexpr UINT kNormalText = kStrNormal;
constexpr UINT kFastText = kStrFast;
constexpr UINT kRecordText = kStrRecord;
constexpr UINT kVolumeText = kStrVolume;
constexpr UINT kLanguageText = kStrLanguage;
constexpr UINT kLowText = kStrLow;
constexpr UINT kMidText = kStrMid;
constexpr UINT kHighText = kStrHigh;
constexpr UINT kWalkingText = kStrStepDistanceWalking;
constexpr UINT kRunningText = kStrStepDistanceRun;
constexpr UINT kTimeText = kStrTime;
constexpr UINT kDistanceText = kStrDistance;
constexpr UINT kStepsText = kStrSteps;
constexpr UINT kCaloriesText = kStrCalories;
constexpr UINT kDoubleTapText = kStrDoubleTap;
constexpr UINT kOffText = kStrOff;
constexpr UINT kOnText = kStrOn;
constexpr UINT kCentimetresText = kStrUnitCm;
constexpr UINT kInchesText = kStrUnitInches;
constexpr COLORREF kEditText = RGB(0x5C, 0x5D, 0x60);
constexpr int kEditPoints = 10;

// Columns: row labels end at 100; the first choice's button at 110, its label at 128; the next
// choices at 230 (General) or 200 and 300 (Voice Prompt).
constexpr int kRowLabelLeft = 20;
// Right edge of the right-aligned row labels; the first choice column starts ten pixels after it.
constexpr int kRowLabelRight = 100;
constexpr int kFirstChoice = 110;
constexpr int kGeneralSecond = 230;
constexpr int kVoiceColumns[3] = {110, 200, 300};
constexpr int kChoiceSize = 16;
// A choice's label starts this far right of its box's left edge, just past the 16-pixel box.
constexpr int kChoiceLabelGap = 18;
constexpr int kRowHeight = 20;
constexpr int kPageRight = 460;

// Rows of the General group.
constexpr int kPlacementRow = 56;
constexpr int kDoubleTapRow = 88;
constexpr int kSpeedRow = 120;
constexpr int kWalkingRow = 158;
constexpr int kRunningRow = 204;
// Rows of the Voice Prompt group.
constexpr int kRecordRows[2] = {56, 80};
constexpr int kVolumeRow = 112;
constexpr int kLanguageRows[2] = {144, 168};

constexpr int kStepRead = 3; // characters of an edit that are read
// Bounds of a step length in the unit the edit shows; the edits and the plus and minus buttons
// both keep to them.
constexpr int kStepMin = 10;
constexpr int kStepMax = 255;

// The number the first characters of a text start with (0 when none), cut to 16 bits.
std::uint16_t LeadingNumber16(std::u16string_view text)
{
    // Only the first kStepRead characters are parsed, so a text of "1234" reads as 123.
    const unsigned long long n =
        UIEdit::LeadingNumber(text.substr(0, std::min<std::size_t>(text.size(), kStepRead)));
    return static_cast<std::uint16_t>(n);
}

std::uint16_t InchesToCm(std::uint16_t inches)
{
    // Rounds to the nearest whole centimetre by adding 0.5 before the truncating cast.
    return static_cast<std::uint16_t>(static_cast<int>(inches * vxunits::kCentimetresPerInch + 0.5));
}

std::u16string Decimal(int value)
{
    CString text;
    text.Format(u"%d", value);
    return text.str();
}
} // namespace

// The page every static button callback acts on; null while no page window is alive, and each
// callback then does nothing.
UIDeviceSettingDlg *UIDeviceSettingDlg::s_pCurrent = nullptr;

// Captions are bold except in Traditional Chinese. The records start at the values OnDefault also
// restores, metric aside; they reach the controls only when OnCreate applies them.
UIDeviceSettingDlg::UIDeviceSettingDlg(WORD language)
    : m_wLanguage(language), m_bBoldCaptions(language != kLangTraditionalChinese)
{
    m_profile.placement = 0;
    m_profile.metric = 1;
    m_profile.doubleTapOff = 0;
    m_profile.doubleTapSpeed = 1;
    m_profile.walkingStep = 75;
    m_profile.runningStep = 97;
    m_device.showTime = 1;
    m_device.showDistance = 1;
    m_device.showSteps = 1;
    m_device.showCalories = 1;
    m_device.volume = 1;
    m_device.language = 0;
    m_device.deviceValueA = 0;
    m_device.deviceValueB = 1;
}

UIDeviceSettingDlg::~UIDeviceSettingDlg()
{
    // Callbacks that come after the page is gone must not find it.
    if (s_pCurrent == this)
        s_pCurrent = nullptr;
    // The page window is destroyed before the control objects are freed, so the child windows go
    // with it while their objects still exist.
    if (m_hWnd)
        DestroyWindow();
    m_controls.clear();
}

void UIDeviceSettingDlg::OnDestroy()
{
    // Cleared here as well as in the destructor, so a callback that comes between the window's
    // destruction and the object's deletion finds no page.
    if (s_pCurrent == this)
        s_pCurrent = nullptr;
    CWnd::OnDestroy();
}

// ---- creation ----

std::u16string UIDeviceSettingDlg::Text(UINT id) const
{
    // Every caption of the page is loaded in the page's language through here.
    CString text;
    text.LoadString(nullptr, id, m_wLanguage);
    return text.str();
}

std::u16string UIDeviceSettingDlg::LanguageName(std::uint8_t code) const
{
    // Beyond the table the next strings are other texts of the program: the code itself is shown.
    if (code > kLastLanguageCode)
        return Decimal(code);
    // Language names are consecutive strings from kFirstLanguageName, one per code, so the code is
    // the offset.
    return Text(kFirstLanguageName + code);
}

UIStatic *UIDeviceSettingDlg::AddLabel(UINT id, Group group, const std::u16string &text, const CRect &rect,
                                       ARGB colour, int alignment)
{
    // On a failed window the label is freed and null returned; nothing is added to m_controls.
    // Otherwise m_controls owns it and the returned pointer lives as long as the page keeps its
    // controls.
    auto label = std::make_unique<UIStatic>();
    if (!label->Create(text.c_str(), rect, this, id))
        return nullptr;
    label->SetFontSize(11);
    label->SetTextColors(colour, colour, colour, colour);
    label->SetAlignment(alignment);
    // Labels of this page show text only, no state picture.
    label->m_bShowImage = FALSE;
    UIStatic *made = label.get();
    m_controls.push_back(Control{id, group, std::move(label)});
    return made;
}

UIButton *UIDeviceSettingDlg::AddChoice(UINT id, Group group, const CRect &at, ButtonClickCallback callback,
                                        bool checkBox)
{
    // A choice has no caption; its text stands in a separate label made by choiceLabel.
    auto button = std::make_unique<UIButton>();
    if (!button->Create(u"", at, this, id))
        return nullptr;
    if (checkBox)
        button->SetCheckMode(TRUE);
    else
        button->SetRadioMode(TRUE);
    // The unchecked picture serves for normal, disabled and hover; only the pressed slot carries
    // the checked picture. A null callback leaves the choice without action, as for the placement
    // radios.
    button->SetImages(kChoiceImages[0], kChoiceImages[0], kChoiceImages[1], kChoiceImages[0], kImageLanguage);
    button->SetClickCallback(callback);
    UIButton *made = button.get();
    m_controls.push_back(Control{id, group, std::move(button)});
    return made;
}

UIButton *UIDeviceSettingDlg::AddPushButton(UINT id, Group group, const std::u16string &text,
                                            const CRect &rect, UINT normal, UINT middle, UINT pressed,
                                            ButtonClickCallback callback, int fontSize)
{
    auto button = std::make_unique<UIButton>();
    if (!button->Create(text.c_str(), rect, this, id))
        return nullptr;
    // Push buttons and tabs get their caption size from the caller: 10 for Save, Default and the
    // step buttons, 12 for the tabs.
    button->SetFontSize(fontSize);
    if (m_bBoldCaptions)
        button->SetFontStyle(Gdiplus::FontStyleBold);
    button->SetAlignment(Gdiplus::StringAlignmentCenter);
    button->SetTextColors(vxcolour::kNearBlack, vxcolour::kWhite, vxcolour::kWhite, vxcolour::kNearBlack);
    button->SetImages(normal, middle, pressed, middle, kImageLanguage);
    button->SetClickCallback(callback);
    UIButton *made = button.get();
    m_controls.push_back(Control{id, group, std::move(button)});
    return made;
}

UIEdit *UIDeviceSettingDlg::AddStepEdit(UINT id, const CRect &rect)
{
    // Each step edit belongs to the General group and is owned by m_controls like the other
    // controls.
    auto edit = std::make_unique<UIEdit>();
    if (!edit->Create(WS_CHILD | ES_AUTOHSCROLL, rect, this, id))
        return nullptr;
    // Digits only, bounded to kStepMin..kStepMax in the edit itself.
    edit->SetNumericOnly(TRUE);
    edit->SetMinValue(kStepMin);
    edit->SetMaxValue(kStepMax);
    edit->SetFontSize(kEditPoints);
    edit->SetTextColor(kEditText);
    UIEdit *made = edit.get();
    m_controls.push_back(Control{id, Group::General, std::move(edit)});
    return made;
}

// Creates every control in a fixed order and returns false at the first one whose window fails,
// which makes OnCreate fail the page. The language radios follow m_languages, so SetOptionTable
// must be called before creation.
bool UIDeviceSettingDlg::MakeControls()
{
    const int left = Gdiplus::StringAlignmentNear;
    const int right = Gdiplus::StringAlignmentFar;
    // A label of two lines is centred on its row, and so is its text: a translation that needs only
    // one line stands beside its own row, not half a row above it.
    auto rowLabel = [&](UINT id, Group group, UINT text, int y, int lines = 1,
                        ARGB colour = vxcolour::kGrey) {
        // For a two-line label on row 120: top = 120 - 10 = 110 and bottom 150, so its middle at
        // 130 is the middle of the row 120..140.
        const int top = y - (lines - 1) * kRowHeight / 2;
        UIStatic *label =
            AddLabel(id, group, Text(text),
                     CRect(kRowLabelLeft, top, kRowLabelRight, top + kRowHeight * lines), colour, right);
        if (label && lines > 1)
        {
            label->SetMultiLine(TRUE);
            label->SetLineAlignment(Gdiplus::StringAlignmentCenter);
        }
        return label != nullptr;
    };
    // A 16-pixel box from two pixels below the row's top, so it sits in the middle of the 20-pixel
    // row.
    auto choiceAt = [](int x, int y) { return CRect(x, y + 2, x + kChoiceSize, y + 2 + kChoiceSize); };
    // The label runs from 18 pixels right of the box to `until`, which callers set two pixels
    // short of the next column or to the page's right edge.
    auto choiceLabel = [&](UINT id, Group group, const std::u16string &text, int x, int y, int until,
                           ARGB colour = vxcolour::kGrey) {
        return AddLabel(id, group, text, CRect(x + kChoiceLabelGap, y, until, y + kRowHeight), colour,
                        left) != nullptr;
    };

    // Save and Default belong to no tab, so they stay shown whichever tab is chosen.
    const int bottom = 280;
    if (!AddPushButton(kSaveId, Group::Always, Text(kSaveText), CRect(365, bottom, 450, bottom + 23),
                       kPushImages[0], kPushImages[1], kPushImages[2], &UIDeviceSettingDlg::OnSaveClicked,
                       10) ||
        !AddPushButton(kDefaultId, Group::Always, Text(kDefaultText), CRect(270, bottom, 355, bottom + 23),
                       kPushImages[0], kPushImages[1], kPushImages[2], &UIDeviceSettingDlg::OnDefault, 10))
        return false;
    // Tabs take the unchecked picture as normal, disabled and hover face and the checked one as
    // pressed face.
    UIButton *general =
        AddPushButton(kGeneralTabId, Group::Always, Text(kGeneralText), CRect(20, 12, 140, 38), kTabImages[0],
                      kTabImages[0], kTabImages[1], &UIDeviceSettingDlg::OnGeneralTab, 12);
    UIButton *voice =
        AddPushButton(kVoicePromptTabId, Group::Always, Text(kVoicePromptText), CRect(145, 12, 265, 38),
                      kTabImages[0], kTabImages[0], kTabImages[1], &UIDeviceSettingDlg::OnVoicePromptTab, 12);
    if (!general || !voice)
        return false;
    // In radio mode a pressed tab stays checked until CheckOnly moves the check to the other tab.
    general->SetRadioMode(TRUE);
    voice->SetRadioMode(TRUE);

    // General Setting.
    const Group g = Group::General;
    // The placement radios have no callbacks and are disabled in OnCreate, and they and their
    // labels are drawn lighter: they show the profile's placement but cannot change it.
    if (!rowLabel(kPlacementLabelId, g, kPlacementText, kPlacementRow, 1, vxcolour::kLightGrey) ||
        !AddChoice(kWaistRadioId, g, choiceAt(kFirstChoice, kPlacementRow), nullptr, false) ||
        !choiceLabel(kWaistLabelId, g, Text(kWaistText), kFirstChoice, kPlacementRow, kGeneralSecond - 2,
                     vxcolour::kLightGrey) ||
        !AddChoice(kArmbandRadioId, g, choiceAt(kGeneralSecond, kPlacementRow), nullptr, false) ||
        !choiceLabel(kArmbandLabelId, g, Text(kArmbandText), kGeneralSecond, kPlacementRow, kPageRight,
                     vxcolour::kLightGrey))
        return false;
    if (!rowLabel(kDoubleTapLabelId, g, kDoubleTapText, kDoubleTapRow) ||
        !AddChoice(kTapOnRadioId, g, choiceAt(kFirstChoice, kDoubleTapRow), &UIDeviceSettingDlg::OnTapOn,
                   false) ||
        !choiceLabel(kTapOnLabelId, g, Text(kOnText), kFirstChoice, kDoubleTapRow, kGeneralSecond - 2) ||
        !AddChoice(kTapOffRadioId, g, choiceAt(kGeneralSecond, kDoubleTapRow), &UIDeviceSettingDlg::OnTapOff,
                   false) ||
        !choiceLabel(kTapOffLabelId, g, Text(kOffText), kGeneralSecond, kDoubleTapRow, kPageRight))
        return false;
    if (!rowLabel(kSpeedLabelId, g, kSpeedText, kSpeedRow, 2) ||
        !AddChoice(kNormalRadioId, g, choiceAt(kFirstChoice, kSpeedRow), &UIDeviceSettingDlg::OnSpeedNormal,
                   false) ||
        !choiceLabel(kNormalLabelId, g, Text(kNormalText), kFirstChoice, kSpeedRow, kGeneralSecond - 2) ||
        !AddChoice(kFastRadioId, g, choiceAt(kGeneralSecond, kSpeedRow), &UIDeviceSettingDlg::OnSpeedFast,
                   false) ||
        !choiceLabel(kFastLabelId, g, Text(kFastText), kGeneralSecond, kSpeedRow, kPageRight))
        return false;
    struct StepRow
    {
        UINT label, minus, edit, unit, plus, text;
        int y;
        ButtonClickCallback down, up;
    };
    // Walking and running rows share one layout and differ only in ids, row and callbacks.
    const StepRow steps[2] = {
        {kWalkingLabelId, kWalkingMinusId, kWalkingEditId, kWalkingUnitId, kWalkingPlusId, kWalkingText,
         kWalkingRow, &UIDeviceSettingDlg::OnWalkingMinus, &UIDeviceSettingDlg::OnWalkingPlus},
        {kRunningLabelId, kRunningMinusId, kRunningEditId, kRunningUnitId, kRunningPlusId, kRunningText,
         kRunningRow, &UIDeviceSettingDlg::OnRunningMinus, &UIDeviceSettingDlg::OnRunningPlus},
    };
    for (const StepRow &row : steps)
    {
        // Two rows high, centred on the row of its buttons.
        UIStatic *label =
            AddLabel(row.label, g, Text(row.text),
                     CRect(kRowLabelLeft, row.y - kRowHeight / 2, kRowLabelRight, row.y + 3 * kRowHeight / 2),
                     vxcolour::kGrey, right);
        // For the walking row at 158 the label spans 148..188, centred at 168, the middle of the
        // 20-pixel buttons from 158 to 178.
        if (!label)
            return false;
        label->SetMultiLine(TRUE);
        label->SetLineAlignment(Gdiplus::StringAlignmentCenter);
        const int y = row.y;
        // Minus at 110..130, the edit at 134..176 one pixel taller each way, the unit label from
        // 206, and plus at 180..200; the unit label's text is filled in by SetUserProfile.
        if (!AddPushButton(row.minus, g, u"", CRect(kFirstChoice, y, kFirstChoice + 20, y + 20),
                           kMinusImages[0], kMinusImages[1], kMinusImages[2], row.down, 10) ||
            !AddStepEdit(row.edit, CRect(kFirstChoice + 24, y - 1, kFirstChoice + 66, y + 21)) ||
            !AddLabel(row.unit, g, u"", CRect(kFirstChoice + 96, y, kFirstChoice + 170, y + kRowHeight),
                      vxcolour::kGrey, left) ||
            !AddPushButton(row.plus, g, u"", CRect(kFirstChoice + 70, y, kFirstChoice + 90, y + 20),
                           kPlusImages[0], kPlusImages[1], kPlusImages[2], row.up, 10))
            return false;
    }

    // Voice Prompt.
    const Group v = Group::VoicePrompt;
    struct Box
    {
        UINT box, label, text;
        ButtonClickCallback callback;
    };
    const Box boxes[4] = {
        {kShowTimeBoxId, kShowTimeLabelId, kTimeText, &UIDeviceSettingDlg::OnShowTime},
        {kShowDistanceBoxId, kShowDistanceLabelId, kDistanceText, &UIDeviceSettingDlg::OnShowDistance},
        {kShowStepsBoxId, kShowStepsLabelId, kStepsText, &UIDeviceSettingDlg::OnShowSteps},
        {kShowCaloriesBoxId, kShowCaloriesLabelId, kCaloriesText, &UIDeviceSettingDlg::OnShowCalories},
    };
    if (!rowLabel(kRecordLabelId, v, kRecordText, kRecordRows[0]))
        return false;
    for (int i = 0; i < 4; ++i)
    {
        // Four boxes in two columns and two rows: i = 0..3 gives (110,56), (200,56), (110,80),
        // (200,80), with labels ending at 198 or 298.
        const int x = kVoiceColumns[i % 2], y = kRecordRows[i / 2];
        if (!AddChoice(boxes[i].box, v, choiceAt(x, y), boxes[i].callback, true) ||
            !choiceLabel(boxes[i].label, v, Text(boxes[i].text), x, y, kVoiceColumns[i % 2 + 1] - 2))
            return false;
    }
    const Box volumes[3] = {
        {kLowRadioId, kLowLabelId, kLowText, &UIDeviceSettingDlg::OnVolumeLow},
        {kMidRadioId, kMidLabelId, kMidText, &UIDeviceSettingDlg::OnVolumeMid},
        {kHighRadioId, kHighLabelId, kHighText, &UIDeviceSettingDlg::OnVolumeHigh},
    };
    if (!rowLabel(kVolumeLabelId, v, kVolumeText, kVolumeRow))
        return false;
    for (int i = 0; i < 3; ++i)
    {
        const int x = kVoiceColumns[i];
        // Low, Mid and High at 110, 200 and 300; the last label runs to the page's right edge.
        if (!AddChoice(volumes[i].box, v, choiceAt(x, kVolumeRow), volumes[i].callback, false) ||
            !choiceLabel(volumes[i].label, v, Text(volumes[i].text), x, kVolumeRow,
                         i < 2 ? kVoiceColumns[i + 1] - 2 : kPageRight))
            return false;
    }
    if (!rowLabel(kLanguageLabelId, v, kLanguageText, kLanguageRows[0]))
        return false;
    // One callback per radio position; OnLanguage<i> selects entry i of m_languages.
    static constexpr ButtonClickCallback kLanguageActions[kMaxLanguageRadios] = {
        &UIDeviceSettingDlg::OnLanguage<0>, &UIDeviceSettingDlg::OnLanguage<1>,
        &UIDeviceSettingDlg::OnLanguage<2>, &UIDeviceSettingDlg::OnLanguage<3>,
        &UIDeviceSettingDlg::OnLanguage<4>, &UIDeviceSettingDlg::OnLanguage<5>,
    };
    // A table longer than kMaxLanguageRadios gets radios only for its first entries; the other
    // codes have none.
    const int radios = std::min<int>(static_cast<int>(m_languages.size()), kMaxLanguageRadios);
    // Four names go two per row; any other count three per row. With five, indices 0..2 fill row
    // 144 and 3 and 4 sit on row 168 at columns 110 and 200.
    const int perRow = radios == 4 ? 2 : 3;
    for (int i = 0; i < radios; ++i)
    {
        const int column = i % perRow;
        const int x = kVoiceColumns[column];
        // Each further row lies 24 pixels below the previous, the gap between the two language
        // rows.
        const int y = kLanguageRows[0] + (i / perRow) * (kLanguageRows[1] - kLanguageRows[0]);
        const int until = column + 1 < perRow ? kVoiceColumns[column + 1] - 2 : kPageRight;
        if (!AddChoice(kFirstLanguageRadioId + static_cast<UINT>(i), v, choiceAt(x, y), kLanguageActions[i],
                       false) ||
            !choiceLabel(kFirstLanguageLabelId + static_cast<UINT>(i), v,
                         LanguageName(m_languages[static_cast<std::size_t>(i)]), x, y, until))
            return false;
    }
    return true;
}

int UIDeviceSettingDlg::OnCreate(LPCREATESTRUCT createStruct)
{
    // The token tells whether the object still lives once the base creation returns; if it has
    // expired, nothing of it is touched.
    const std::weak_ptr<int> life = LifeToken();
    if (CWnd::OnCreate(createStruct) == -1 || life.expired())
        return -1;
    // Keeps the created position so SetBackgroundImage can size the window from its top-left.
    if (createStruct)
        m_rcWindow = CRect(createStruct->x, createStruct->y, createStruct->x + createStruct->cx,
                           createStruct->y + createStruct->cy);
    // Set before the controls exist so callbacks raised during their creation already find this
    // page.
    s_pCurrent = this;
    if (!MakeControls())
        return -1;

    // Always and General show; Voice Prompt starts hidden with the General tab checked.
    ShowGroup(Group::Always, TRUE);
    ShowGroup(Group::General, TRUE);
    ShowGroup(Group::VoicePrompt, FALSE);
    GetButton(kGeneralTabId)->SetCheck(1);
    GetButton(kWaistRadioId)->EnableWindow(FALSE);
    GetButton(kArmbandRadioId)->EnableWindow(FALSE);
    // Each setter copies its own member onto itself and, now that the window exists, fills the
    // controls, so records stored before creation take effect here.
    SetUserProfile(&m_profile);
    SetDeviceSettings(&m_device);
    // The running step edit starts with the keyboard focus.
    if (CWnd *running = GetControl(kRunningEditId))
        running->SetFocus();
    return 0;
}

// ---- records ----

void UIDeviceSettingDlg::SetOptionTable(std::uint8_t count, const std::uint8_t *codes)
{
    // An empty or null table is ignored and the previous one stays. The table decides how many
    // language radios MakeControls makes, so it must be given before creation.
    if (count == 0 || codes == nullptr)
        return;
    m_languages.assign(codes, codes + count);
}

int UIDeviceSettingDlg::GetLanguageRadioCount() const
{
    // Counts the language radios actually made: no more than the table size and no more than
    // kMaxLanguageRadios.
    int n = 0;
    for (int i = 0; i < kMaxLanguageRadios; ++i)
        if (GetControl(kFirstLanguageRadioId + static_cast<UINT>(i)))
            ++n;
    return n;
}

void UIDeviceSettingDlg::ShowStep(UINT editId, std::uint16_t centimetres, std::uint16_t &remembered)
{
    // In metric the edit shows the centimetres and nothing is remembered; in inches it shows the
    // centimetres converted and rounded to whole inches and remembers the exact centimetres for
    // ReadStep.
    CString text;
    if (m_profile.metric == 1)
    {
        remembered = 0;
        text.Format(u"%d", static_cast<int>(centimetres));
    }
    else
    {
        // Remembered before the text is set: the change check that the text sends reads it.
        remembered = centimetres;
        text.Format(u"%.0f", centimetres / vxunits::kCentimetresPerInch);
    }
    if (CWnd *edit = GetControl(editId))
        edit->SetWindowText(text.str().c_str());
}

void UIDeviceSettingDlg::SetUserProfile(const UserProfileSettings *profile)
{
    if (!profile)
        return;
    m_profile = *profile;
    // Before creation only the record is stored; OnCreate applies it.
    if (!m_hWnd)
        return;
    // The unit text follows the record's metric flag: centimetres for 1, inches for any other
    // value.
    const std::u16string unit = Text(m_profile.metric == 1 ? kCentimetresText : kInchesText);
    for (UINT id : {kWalkingUnitId, kRunningUnitId})
        if (auto *label = dynamic_cast<UIStatic *>(GetControl(id)))
        {
            label->SetText(unit.c_str());
            // Redrawn so the new unit text shows at once.
            label->Invalidate();
        }
    ShowStep(kWalkingEditId, m_profile.walkingStep, m_nWalkingCm);
    ShowStep(kRunningEditId, m_profile.runningStep, m_nRunningCm);
    // Placement 1 checks Armband and any other value Waist; any nonzero doubleTapOff checks Off;
    // speed 2 checks Fast and any other value Normal.
    CheckOnly({kWaistRadioId, kArmbandRadioId}, m_profile.placement == 1 ? kArmbandRadioId : kWaistRadioId);
    CheckOnly({kTapOnRadioId, kTapOffRadioId}, m_profile.doubleTapOff != 0 ? kTapOffRadioId : kTapOnRadioId);
    CheckOnly({kNormalRadioId, kFastRadioId}, m_profile.doubleTapSpeed == 2 ? kFastRadioId : kNormalRadioId);
}

void UIDeviceSettingDlg::SetDeviceSettings(const DeviceSettings *settings)
{
    if (!settings)
        return;
    m_device = *settings;
    if (!m_hWnd)
        return;
    // Any nonzero flag checks its box.
    const std::pair<UINT, std::uint32_t> boxes[] = {
        {kShowTimeBoxId, m_device.showTime},
        {kShowDistanceBoxId, m_device.showDistance},
        {kShowStepsBoxId, m_device.showSteps},
        {kShowCaloriesBoxId, m_device.showCalories},
    };
    for (const auto &[id, flag] : boxes)
        if (UIButton *box = GetButton(id))
            box->SetCheck(flag != 0 ? 1 : 0);
    // Volume 2 checks High, 1 Mid and any other value Low.
    CheckOnly({kLowRadioId, kMidRadioId, kHighRadioId}, m_device.volume == 2   ? kHighRadioId
                                                        : m_device.volume == 1 ? kMidRadioId
                                                                               : kLowRadioId);
    // Only the radio whose table code equals the device's language is checked; if that code has no
    // radio, none is.
    for (int i = 0; i < kMaxLanguageRadios; ++i)
        if (UIButton *radio = GetButton(kFirstLanguageRadioId + static_cast<UINT>(i)))
            radio->SetCheck(m_languages[static_cast<std::size_t>(i)] == m_device.language ? 1 : 0);
}

int UIDeviceSettingDlg::ReadShownNumber(UINT editId) const
{
    // Returns the edit's leading number in the unit shown, or 0 when the edit was not made or its
    // text starts with no number.
    CWnd *edit = GetControl(editId);
    if (!edit)
        return 0;
    CString text;
    edit->GetWindowText(text);
    return LeadingNumber16(text.str());
}

std::uint16_t UIDeviceSettingDlg::ReadStep(UINT editId, std::uint16_t remembered) const
{
    // Returns centimetres: in metric the shown number as it is; in inches the remembered
    // centimetres while the shown inch count still matches them, else the shown inches converted.
    // The edit's text is read, not the record, so a typed change is seen.
    const std::uint16_t shown = static_cast<std::uint16_t>(ReadShownNumber(editId));
    // The unit is the one the page shows, whatever record the caller reads into.
    if (m_profile.metric == 1)
        return shown;
    if (remembered != 0 && static_cast<int>(remembered / vxunits::kCentimetresPerInch + 0.5) == shown)
        return remembered; // an untouched inch value keeps the exact centimetres it stands for
    return InchesToCm(shown);
}

void UIDeviceSettingDlg::GetUserProfile(UserProfileSettings *profile) const
{
    if (!profile)
        return;
    // Every field is read from the controls, not from the stored record, so the caller gets what
    // the page shows now.
    profile->placement = IsChecked(kArmbandRadioId) ? 1 : 0;
    // doubleTapOff is 0 only when On is checked, so a page with neither radio checked reads as
    // Off.
    profile->doubleTapOff = IsChecked(kTapOnRadioId) ? 0 : 1;
    // Speed is 2 only when Fast is checked and Normal is not; otherwise 1.
    profile->doubleTapSpeed = IsChecked(kNormalRadioId) ? 1 : IsChecked(kFastRadioId) ? 2 : 1;
    profile->walkingStep = ReadStep(kWalkingEditId, m_nWalkingCm);
    profile->runningStep = ReadStep(kRunningEditId, m_nRunningCm);
}

void UIDeviceSettingDlg::GetDeviceSettings(DeviceSettings *settings) const
{
    if (!settings)
        return;
    // A box that was not made reads as unchecked and gives 0.
    settings->showTime = IsChecked(kShowTimeBoxId) ? 1 : 0;
    settings->showDistance = IsChecked(kShowDistanceBoxId) ? 1 : 0;
    settings->showSteps = IsChecked(kShowStepsBoxId) ? 1 : 0;
    settings->showCalories = IsChecked(kShowCaloriesBoxId) ? 1 : 0;
    // High gives 2, Mid 1, and Low or no checked radio 0.
    settings->volume = IsChecked(kHighRadioId) ? 2 : IsChecked(kMidRadioId) ? 1 : 0;
    // A code the page offers no radio for stays the device's: reading 0 would turn the monitor to
    // English at the next save.
    settings->language = m_device.language;
    // The first checked radio wins; with none checked the device's own code is kept.
    for (int i = 0; i < kMaxLanguageRadios; ++i)
        if (IsChecked(kFirstLanguageRadioId + static_cast<UINT>(i)))
        {
            settings->language = m_languages[static_cast<std::size_t>(i)];
            break;
        }
}

// ---- controls ----

CWnd *UIDeviceSettingDlg::GetControl(UINT id) const
{
    // A linear search of the owned controls; the first with the id wins, and null means no control
    // of that id was made.
    for (const Control &c : m_controls)
        if (c.id == id)
            return c.window.get();
    return nullptr;
}

UIButton *UIDeviceSettingDlg::GetButton(UINT id) const
{
    // Null when the id is missing or its control is not a button, so IsChecked treats such ids as
    // unchecked.
    return dynamic_cast<UIButton *>(GetControl(id));
}

bool UIDeviceSettingDlg::IsChecked(UINT id) const
{
    const UIButton *button = GetButton(id);
    return button && button->GetCheck();
}

void UIDeviceSettingDlg::CheckOnly(std::initializer_list<UINT> group, UINT checked)
{
    // Checks the one id named and unchecks the others of the list; ids with no button are skipped.
    for (UINT id : group)
        if (UIButton *button = GetButton(id))
        {
            button->SetCheck(id == checked ? 1 : 0);
            // A disabled radio keeps its disabled face, which is made from the choice it carries.
            if (!button->IsWindowEnabled())
            {
                // A disabled radio is briefly enabled and disabled again after its check changes.
                button->EnableWindow(TRUE);
                button->EnableWindow(FALSE);
            }
        }
}

void UIDeviceSettingDlg::ShowGroup(Group group, BOOL show)
{
    // Shows or hides every control of the group, each through its own window.
    for (Control &c : m_controls)
        if (c.group == group)
            c.window->ShowWindow(show ? SW_SHOW : SW_HIDE);
}

void UIDeviceSettingDlg::ShowGeneralGroup(BOOL show)
{
    // Public ways for the owner to switch a tab's controls without going through the tab buttons.
    ShowGroup(Group::General, show);
}

void UIDeviceSettingDlg::ShowVoicePromptGroup(BOOL show)
{
    ShowGroup(Group::VoicePrompt, show);
}

void UIDeviceSettingDlg::MarkIf(bool differs)
{
    // Only ever sets the flag: choosing a value and then the stored one again leaves the page
    // modified.
    if (differs)
        m_bModified = TRUE;
}

void UIDeviceSettingDlg::Step(UINT editId, bool up)
{
    // Clamped into 10..255 either way. Up: 5 goes to 10, 100 to 101, 255 stays 255, 300 drops to
    // 255. Down: 300 goes to 255, 100 to 99, 10 and 5 go to 10.
    const int n = ReadShownNumber(editId);
    int next = 0;
    if (up)
        next = n < kStepMin ? kStepMin : n < kStepMax ? n + 1 : kStepMax;
    else
        next = n > kStepMax ? kStepMax : n < kStepMin + 1 ? kStepMin : n - 1;
    // The new text sends the edit's change notice, so OnCommand checks the new value against the
    // record.
    if (CWnd *edit = GetControl(editId))
        edit->SetWindowText(Decimal(next).c_str());
}

void UIDeviceSettingDlg::CheckStepChange(UINT editId)
{
    // Compares in centimetres with the record, so an untouched inch value, read back as its
    // remembered centimetres, does not mark the page.
    if (editId == kWalkingEditId)
        MarkIf(ReadStep(kWalkingEditId, m_nWalkingCm) != m_profile.walkingStep);
    else if (editId == kRunningEditId)
        MarkIf(ReadStep(kRunningEditId, m_nRunningCm) != m_profile.runningStep);
}

BOOL UIDeviceSettingDlg::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const UINT id = LOWORD(wParam);
    // Only a change of one of the two step edits is handled here; every other command goes to the
    // base.
    if (HIWORD(wParam) == EN_CHANGE && (id == kWalkingEditId || id == kRunningEditId))
    {
        CheckStepChange(id);
        return TRUE;
    }
    return CWnd::OnCommand(wParam, lParam);
}

// ---- button actions ----

void UIDeviceSettingDlg::OnSaveClicked()
{
    // The handler is read before the call, and the page is not used after it.
    UIDeviceSettingDlg *page = s_pCurrent;
    ButtonClickCallback save = page ? page->m_pfnSave : nullptr;
    // The save handler may replace the page: nothing of it is touched afterwards.
    if (save)
        save();
}

void UIDeviceSettingDlg::OnDefault()
{
    // Without a live page the press does nothing.
    UIDeviceSettingDlg *page = s_pCurrent;
    if (!page)
        return;
    // The units of the window the page lies on (the main dialog); centimetres without one.
    const auto *owner = dynamic_cast<const UnitsOwner *>(page->GetParent());
    // Metric unless the parent is a UnitsOwner that reports imperial units.
    UserProfileSettings profile;
    profile.placement = 0;
    profile.metric = !owner || owner->IsMetricUnits() ? 1 : 0;
    // Double tap goes back to On, the monitor's own default.
    profile.doubleTapOff = 0;
    profile.doubleTapSpeed = 1;
    profile.walkingStep = 75;
    profile.runningStep = 97;
    // Copied so every field not set below keeps the device's value.
    DeviceSettings settings = page->m_device; // the device values A and B are the monitor's
    settings.showTime = 1;
    settings.showDistance = 1;
    settings.showSteps = 1;
    settings.showCalories = 1;
    settings.volume = 1;
    settings.language = 0;
    // The setters store the defaults as the new records and refresh the controls, so later MarkIf
    // checks compare against the defaults.
    page->SetUserProfile(&profile);
    page->SetDeviceSettings(&settings);
    // Marked even when the page already held these values.
    page->m_bModified = TRUE;
}

// Switching tabs changes only what shows; it never marks the page.
void UIDeviceSettingDlg::OnGeneralTab()
{
    if (UIDeviceSettingDlg *page = s_pCurrent)
    {
        page->ShowGroup(Group::General, TRUE);
        page->ShowGroup(Group::VoicePrompt, FALSE);
        page->CheckOnly({kGeneralTabId, kVoicePromptTabId}, kGeneralTabId);
    }
}

void UIDeviceSettingDlg::OnVoicePromptTab()
{
    if (UIDeviceSettingDlg *page = s_pCurrent)
    {
        page->ShowGroup(Group::General, FALSE);
        page->ShowGroup(Group::VoicePrompt, TRUE);
        page->CheckOnly({kGeneralTabId, kVoicePromptTabId}, kVoicePromptTabId);
    }
}

void UIDeviceSettingDlg::OnTapOn()
{
    if (UIDeviceSettingDlg *page = s_pCurrent)
    {
        page->CheckOnly({kTapOnRadioId, kTapOffRadioId}, kTapOnRadioId);
        // Compares with the stored record, not the previous choice: choosing On marks the page
        // only when the record has double tap off.
        page->MarkIf(page->m_profile.doubleTapOff != 0);
    }
}

void UIDeviceSettingDlg::OnTapOff()
{
    if (UIDeviceSettingDlg *page = s_pCurrent)
    {
        page->CheckOnly({kTapOnRadioId, kTapOffRadioId}, kTapOffRadioId);
        page->MarkIf(page->m_profile.doubleTapOff != 1);
    }
}

void UIDeviceSettingDlg::OnSpeedNormal()
{
    if (UIDeviceSettingDlg *page = s_pCurrent)
    {
        page->CheckOnly({kNormalRadioId, kFastRadioId}, kNormalRadioId);
        page->MarkIf(page->m_profile.doubleTapSpeed != 1);
    }
}

void UIDeviceSettingDlg::OnSpeedFast()
{
    if (UIDeviceSettingDlg *page = s_pCurrent)
    {
        page->CheckOnly({kNormalRadioId, kFastRadioId}, kFastRadioId);
        page->MarkIf(page->m_profile.doubleTapSpeed != 2);
    }
}

// The step buttons only rewrite the edit; the change notice it sends does the marking.
void UIDeviceSettingDlg::OnWalkingMinus()
{
    if (UIDeviceSettingDlg *page = s_pCurrent)
        page->Step(kWalkingEditId, false);
}

void UIDeviceSettingDlg::OnWalkingPlus()
{
    if (UIDeviceSettingDlg *page = s_pCurrent)
        page->Step(kWalkingEditId, true);
}

void UIDeviceSettingDlg::OnRunningMinus()
{
    if (UIDeviceSettingDlg *page = s_pCurrent)
        page->Step(kRunningEditId, false);
}

void UIDeviceSettingDlg::OnRunningPlus()
{
    if (UIDeviceSettingDlg *page = s_pCurrent)
        page->Step(kRunningEditId, true);
}

void UIDeviceSettingDlg::OnShowTime()
{
    // The box has already toggled by the time its callback runs, so its new state is compared with
    // the record's flag.
    if (UIDeviceSettingDlg *page = s_pCurrent)
        page->MarkIf(page->IsChecked(kShowTimeBoxId) != (page->m_device.showTime != 0));
}

void UIDeviceSettingDlg::OnShowDistance()
{
    if (UIDeviceSettingDlg *page = s_pCurrent)
        page->MarkIf(page->IsChecked(kShowDistanceBoxId) != (page->m_device.showDistance != 0));
}

void UIDeviceSettingDlg::OnShowSteps()
{
    if (UIDeviceSettingDlg *page = s_pCurrent)
        page->MarkIf(page->IsChecked(kShowStepsBoxId) != (page->m_device.showSteps != 0));
}

void UIDeviceSettingDlg::OnShowCalories()
{
    if (UIDeviceSettingDlg *page = s_pCurrent)
        page->MarkIf(page->IsChecked(kShowCaloriesBoxId) != (page->m_device.showCalories != 0));
}

void UIDeviceSettingDlg::OnVolumeLow()
{
    if (UIDeviceSettingDlg *page = s_pCurrent)
    {
        // The check moves to Low first; the page is marked only when the record's volume is not 0.
        page->CheckOnly({kLowRadioId, kMidRadioId, kHighRadioId}, kLowRadioId);
        page->MarkIf(page->m_device.volume != 0);
    }
}

void UIDeviceSettingDlg::OnVolumeMid()
{
    if (UIDeviceSettingDlg *page = s_pCurrent)
    {
        page->CheckOnly({kLowRadioId, kMidRadioId, kHighRadioId}, kMidRadioId);
        page->MarkIf(page->m_device.volume != 1);
    }
}

void UIDeviceSettingDlg::OnVolumeHigh()
{
    if (UIDeviceSettingDlg *page = s_pCurrent)
    {
        page->CheckOnly({kLowRadioId, kMidRadioId, kHighRadioId}, kHighRadioId);
        page->MarkIf(page->m_device.volume != 2);
    }
}

// Index is bound at compile time to one radio's position in kLanguageActions.
template <int Index> void UIDeviceSettingDlg::OnLanguage()
{
    if (UIDeviceSettingDlg *page = s_pCurrent)
        page->LanguageChosen(Index);
}

void UIDeviceSettingDlg::LanguageChosen(int index)
{
    // A position with no entry in the table is ignored.
    if (index < 0 || static_cast<std::size_t>(index) >= m_languages.size())
        return;
    // Only the chosen radio stays checked among all language radios.
    for (int i = 0; i < kMaxLanguageRadios; ++i)
        if (UIButton *radio = GetButton(kFirstLanguageRadioId + static_cast<UINT>(i)))
            radio->SetCheck(i == index ? 1 : 0);
    // Marks the page only when the chosen code differs from the device record's language.
    MarkIf(m_device.language != m_languages[static_cast<std::size_t>(index)]);
}

// ---- picture, painting, presses ----

void UIDeviceSettingDlg::SetBackgroundImage(UINT id)
{
    // On a failed load the old picture and the window's size stay.
    Gdiplus::Image *picture = nullptr;
    if (!LoadImageFromResource(id, u"PNG", &picture, kImageLanguage))
        return;
    // The page takes ownership of the picture and sizes itself to it, keeping its top-left.
    m_pBackground.reset(picture);
    m_rcWindow.right = m_rcWindow.left + static_cast<int>(picture->GetWidth());
    m_rcWindow.bottom = m_rcWindow.top + static_cast<int>(picture->GetHeight());
    // Without a window only the stored rectangle changes.
    if (m_hWnd)
        MoveWindow(&m_rcWindow, TRUE);
}

BOOL UIDeviceSettingDlg::OnEraseBkgnd(CDC *dc)
{
    // Only the first erase reaches the base; later ones are skipped because OnPaint covers the
    // whole client area in one copy.
    if (m_bFirstErase)
    {
        m_bFirstErase = FALSE;
        CWnd::OnEraseBkgnd(dc);
    }
    return TRUE;
}

void UIDeviceSettingDlg::OnPaint()
{
    // The paint covers the whole client area through an offscreen copy.
    CPaintDC dc(this);
    OffscreenPaint paint(&dc, *this);
    // Without a memory context nothing is drawn.
    if (!paint.IsReady())
        return;
    // Starts from what the window shows, so the parts outside the picture keep their look.
    paint.CopyFromTarget();
    if (m_pBackground)
    {
        Gdiplus::Graphics g(paint.Dc().Painter());
        g.DrawImage(m_pBackground.get(), 0, 0, static_cast<int>(m_pBackground->GetWidth()),
                    static_cast<int>(m_pBackground->GetHeight()));
    }
    paint.Show();
}

void UIDeviceSettingDlg::OnLButtonDown(UINT flags, CPoint point)
{
    // The main dialog is dragged by its page.
    if (CWnd *parent = GetParent())
    {
        // The press goes to the parent as its own left-button press, and the page does no handling
        // of it.
        parent->SendMessage(WM_LBUTTONDOWN, flags, MAKELPARAM(point.x, point.y));
        return;
    }
    // Only a page without a parent handles the press itself.
    Default();
}
