// The My Goal page: the goal form on the left (a distance, time or calories target over a number of
// days, weeks or months from a start date) with Create New, Edit and Delete, and the history list of
// all the user's goals with their progress on the right.

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <new>
#include <stdexcept>
#include <string>
#include <string_view>

#include "app/ControlIds.h"
#include "app/DialogText.h"
#include "app/KVTDlg.h"
#include "app/PageControls.h"
#include "platform/sys/Languages.h"
#include "platform/sys/LocalTime.h"
#include "resources/ImageIds.h"
#include "resources/StringIds.h"
#include "store/KvtDatabase.h"
#include "store/PackedDate.h"
#include "store/Units.h"
#include "ui/UIButton.h"
#include "ui/UIEdit.h"
#include "ui/UIListBox.h"
#include "ui/UIStatic.h"

namespace
{
using namespace pagecontrols;

// The goal form's radio groups: each row's radio, field and labels (0: none).
constexpr UINT kKindButtons[3] = {kCtlGoalDistanceRadio, kCtlGoalTimeRadio, kCtlGoalCaloriesRadio};
// The kind arrays are indexed by row (0 distance, 1 time, 2 calories). SelectRadioRow and
// FillGoalForm index buttons, fields and labels with the same number.
constexpr UINT kKindFields[3] = {kCtlGoalDistance, kCtlGoalTime, kCtlGoalCalories};
// Each row has two label slots so that kind rows and period rows fit EnableRow's single shape.
constexpr UINT kKindLabels[3][2] = {
    {kCtlGoalDistanceLabel, 0}, {kCtlGoalTimeLabel, 0}, {kCtlGoalCaloriesLabel, 0}};
constexpr UINT kPeriodButtons[3] = {kCtlGoalDaysRadio, kCtlGoalWeeksRadio, kCtlGoalMonthsRadio};
constexpr UINT kPeriodFields[3] = {kCtlGoalDays, kCtlGoalWeeks, kCtlGoalMonths};
// Each period row has a label before its field and the unit's name after it.
constexpr UINT kPeriodLabels[3][2] = {{kCtlGoalDaysBefore, kCtlGoalDaysAfter},
                                      {kCtlGoalWeeksBefore, kCtlGoalWeeksAfter},
                                      {kCtlGoalMonthsBefore, kCtlGoalMonthsAfter}};

constexpr UINT kMyGoalText = kStrMyGoal;
constexpr UINT kHistoryText = kStrHistory;
// Shown in a message box when the records for the goal list cannot be allocated.
constexpr UINT kMemoryErrorText = kStrMemoryAllocationError;
constexpr UINT kDistanceError = kStrErrorDistanceGoal;
constexpr UINT kTimeError = kStrErrorTimeGoal;
constexpr UINT kCaloriesError = kStrErrorCaloriesGoal;
constexpr UINT kStartDateError = kStrErrorStartDate;
constexpr UINT kTimeFrameError = kStrErrorDeterminingTimeFrame;
constexpr UINT kSaveError = kStrErrorSavingGoal;
constexpr UINT kDeleteError = kStrErrorDeletingGoal;

// The largest value the time, calories and period fields take.
constexpr unsigned long long kMaxWholeValue = 65535;
// Three digits, the same as the text limit given to the period fields.
constexpr unsigned long long kMaxPeriodCount = 999;
// The store keeps targets as 32-bit signed numbers.
constexpr double kMetresLimit = 2147483648.0;

// The two-digit form of a year the goal form shows.
int ShortYear(int year)
{
    // For example, 2024 becomes 124 and then 24, 1999 becomes 99, and a year already given as 24
    // stays 24.
    if (year > 1900)
        year -= 1900;
    if (year >= 100)
        year %= 100;
    return year;
}

// Day and month are shown as two digits; the year is first cut to its short form.
void ShowDate(const CWnd *dialog, int year, int month, int day)
{
    SetFormatted(dialog, kCtlGoalStartDay, u"%02d", day);
    SetFormatted(dialog, kCtlGoalStartMonth, u"%02d", month);
    SetFormatted(dialog, kCtlGoalStartYear, u"%02d", ShortYear(year));
}

// Enables (or disables) a row of a radio group: its field and its labels.
void EnableRow(const CWnd *dialog, UINT field, const UINT (&labels)[2], BOOL enable)
{
    Enable(dialog, field, enable);
    for (UINT label : labels)
        Enable(dialog, label, enable);
}

// The decimal number a text begins with, after blanks and with a sign: digits with at most one
// point, read in the C form whatever the locale. No exponent, infinity or NaN is read; text that
// does not begin with a digit (or a point and a digit) reads as 0, and so does a number too large
// for a double.
double LeadingDecimal(std::u16string_view text)
{
    std::size_t i = 0;
    // Leading spaces and tabs are skipped, so "  12.5" reads as 12.5.
    while (i < text.size() && (text[i] == u' ' || text[i] == u'\t'))
        ++i;
    std::string number;
    // A plus sign is consumed but not copied, because std::from_chars does not accept a leading
    // '+'.
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-'))
    {
        if (text[i] == u'-')
            number += '-';
        ++i;
    }
    bool point = false;
    bool digits = false;
    for (; i < text.size(); ++i)
    {
        const char16_t ch = text[i];
        // Digits and one point are copied; a second point or any other character ends the number.
        // For example, "1.2.3" yields "1.2" and "-12.5km" yields "-12.5".
        if (ch >= u'0' && ch <= u'9')
            digits = true;
        else if (ch != u'.' || point)
            break;
        else
            point = true;
        number += static_cast<char>(ch);
    }
    double value = 0.0;
    // With no digit at all, such as "-" or ".", parsing is skipped and 0 stays. A result out of
    // range for a double also gives 0.
    if (digits && std::from_chars(number.data(), number.data() + number.size(), value).ec != std::errc())
        value = 0.0;
    return value;
}

// The whole number a digits-only field holds.
unsigned long long WholeNumber(const CWnd *dialog, UINT id)
{
    return UIEdit::LeadingNumber(TextOf(dialog, id));
}

void AddGoalItem(UIListBox *list, const GoalRecord &goal)
{
    // The period count and unit are the ones the store returned for the goal, and both dates are
    // packed for the list.
    list->AddItem(goal.goalId, goal.distance, goal.distanceUnit, goal.time, goal.calories, goal.timeFrame,
                  static_cast<BYTE>(goal.timeFrameType), vxtime::PackDate(goal.start),
                  vxtime::PackDate(goal.end), goal.doneDistance, goal.doneDuration, goal.doneCalories);
}
} // namespace

// The goal as the form gives it.
struct CKVTDlg::GoalEntry
{
    GoalKind kind = GoalKind::Distance;
    uint32_t target = 0; // metres, seconds or calories
    uint8_t unit = 0;    // distance goals: 1 metric, 0 imperial
    // The first day the goal counts.
    DateParts start{};
    DateParts end{}; // the first day after the goal
    // How many periodUnit units lie between start and end; this is what the list shows as the time
    // frame.
    uint32_t periodCount = 0;
    PeriodUnit periodUnit = PeriodUnit::Day; // days, weeks or months
};

namespace
{
// Rewrites list item n from the goal as read back, with the period as the form gave it.
void SetGoalItem(UIListBox *list, int n, const GoalRecord &goal, uint32_t periodCount, PeriodUnit periodUnit)
{
    // CreateGoal and EditSelectedGoal call this right after reading the goal back, so the list
    // shows the period as typed, not as the store returned it.
    list->SetItem(n, goal.goalId, goal.distance, goal.distanceUnit, goal.time, goal.calories, periodCount,
                  static_cast<BYTE>(periodUnit), vxtime::PackDate(goal.start), vxtime::PackDate(goal.end),
                  goal.doneDistance, goal.doneDuration, goal.doneCalories);
}
} // namespace

// ---- the page ----------------------------------------------------------------------------------

void CKVTDlg::ShowGoalView()
{
    // Device arrivals are acted on while this page is up.
    BeginPage(FALSE, 0);
    // Set before the controls are built, so callbacks fired while building already see the Goal
    // view.
    m_nCurrentView = KvtView::Goal;
    ShowUserNameTitle();
    BuildNavigationBarFor(NavigationPage::Goal);
    AddShareAndLogOutButtons();

    // Both headings are set bold after creation; a heading that could not be made is skipped.
    if (UIStatic *heading =
            AddPageLabel(kMyGoalText, CRect(55, 114, 205, 132), kCtlGoalHeading, vxcolour::kCharcoal, 14))
        heading->SetFontStyle(1);
    if (UIStatic *heading =
            AddPageLabel(kHistoryText, CRect(375, 114, 525, 132), kCtlGoalHistory, vxcolour::kCharcoal, 14))
        heading->SetFontStyle(1);
    AddPagePicture(kImgGoalFormPanel, CRect(50, 136, 335, 393), kCtlGoalFormPicture);

    // The list is filled only when AddPageControl accepted it, from every goal the store returns.
    auto made = std::make_unique<UIListBox>(m_nLanguage);
    made->Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, CRect(370, 136, 651, 393), this, kCtlGoalList);
    made->SetBackgroundImage(kImgGoalListPanel);
    made->CreateScrollUpButton(kImgGoalListDown, kImgGoalListDown, kImgGoalListDown, kImgGoalListDown);
    made->CreateScrollDownButton(kImgGoalListUp, kImgGoalListUp, kImgGoalListUp, kImgGoalListUp);
    made->SetSelChangeCallback(&CKVTDlg::OnGoalListSelect);
    made->SetDeleteCallback(&CKVTDlg::OnGoalListDelete);
    if (auto *list = static_cast<UIListBox *>(AddPageControl(std::move(made))))
        for (const GoalRecord &goal : ReadAllGoals())
            AddGoalItem(list, goal);

    // Create New, Edit and Delete share one picture set and a font size of 10.
    const struct
    {
        UINT text;
        CRect rect;
        UINT id;
        ButtonClickCallback click;
    } actions[] = {
        {kStrCreateNew, CRect(57, 362, 142, 382), kCtlGoalCreateNew, &CKVTDlg::OnGoalCreateNew},
        {kStrEdit, CRect(149, 362, 234, 382), kCtlGoalEdit, &CKVTDlg::OnGoalEdit},
        {kStrDelete, CRect(241, 362, 326, 382), kCtlGoalDelete, &CKVTDlg::OnGoalDelete},
    };
    for (const auto &a : actions)
        AddPageButton(a.text, a.rect, a.id, kImgPushNormal, kImgPushHover, kImgPushPressed, kImgPushHover,
                      a.click, 10);

    // The form.
    auto radio = [this](UINT id, const CRect &rect, ButtonClickCallback click, BOOL checked) {
        // Radio mode plus the click callback: SelectRadioRow, run from the callback, unchecks the
        // other buttons of the group.
        auto button = std::make_unique<UIButton>();
        button->SetRadioMode(TRUE);
        // The two sizes of radio button share their pictures.
        button->m_bStretch = TRUE;
        button->Create(u"", rect, this, id);
        button->SetImages(kImgGoalRadioUnchecked, kImgGoalRadioUnchecked, kImgGoalRadioChecked,
                          kImgGoalRadioUnchecked, kImageLanguage);
        button->SetClickCallback(click);
        button->SetCheck(checked ? 1 : 0);
        button->ShowWindow(SW_SHOW);
        AddPageControl(std::move(button));
    };
    // Labels start enabled or disabled to match their row; EnableRow changes them later.
    auto label = [this](UINT text, const CRect &rect, UINT id, int size, BOOL enabled, int alignment = 0) {
        UIStatic *created = AddPageLabel(text, rect, id, vxcolour::kDarkGrey, size, alignment);
        if (created)
        {
            created->SetTextColors(vxcolour::kDarkGrey, vxcolour::kDarkGrey, vxcolour::kDarkGrey,
                                   vxcolour::kAsh);
            created->EnableWindow(enabled);
        }
        return created;
    };
    // Every field accepts digits only, up to maxValue, and at most limit characters.
    auto edit = [this](std::unique_ptr<UIEdit> field, const CRect &rect, UINT id, int limit, UINT maxValue,
                       BOOL enabled) {
        field->SetTextColor(ArgbToColorRef(vxcolour::kBlueSlate));
        field->SetFontSize(10);
        field->SetNumericOnly(TRUE);
        field->SetMaxValue(maxValue);
        field->Create(WS_CHILD | ES_AUTOHSCROLL, rect, this, id);
        field->LimitText(limit);
        field->EnableWindow(enabled);
        field->ShowWindow(SW_SHOW);
        return static_cast<UIEdit *>(AddPageControl(std::move(field)));
    };

    radio(kCtlGoalDistanceRadio, CRect(120, 145, 140, 165), &CKVTDlg::OnGoalKindDistance, TRUE);
    radio(kCtlGoalTimeRadio, CRect(120, 173, 140, 193), &CKVTDlg::OnGoalKindTime, FALSE);
    radio(kCtlGoalCaloriesRadio, CRect(120, 201, 140, 221), &CKVTDlg::OnGoalKindCalories, FALSE);
    const struct
    {
        UINT text;
        CRect rect;
        UINT id;
        BOOL enabled;
    } kindLabels[] = {
        {kStrDistance, CRect(57, 144, 107, 164), kCtlGoalDistanceLabel, TRUE},
        {kStrTime, CRect(57, 172, 107, 192), kCtlGoalTimeLabel, FALSE},
        {kStrCalories, CRect(57, 200, 107, 220), kCtlGoalCaloriesLabel, FALSE},
    };
    // The kind stands on a rounded face of its own, so it is centred on it: a short word set at the
    // left would touch the face's edge.
    for (const auto &k : kindLabels)
        if (UIStatic *kindLabel = label(k.text, k.rect, k.id, 12, k.enabled, 1))
            kindLabel->SetImageResource(kImgGoalKindLabel, 0, kImageLanguage);
    // Only the distance field, which ReadGoalForm reads as a decimal, is a UINumericEdit; the time
    // and calories fields are read as whole numbers.
    edit(std::make_unique<UINumericEdit>(), CRect(144, 146, 236, 162), kCtlGoalDistance, 6, 65535, TRUE);
    edit(std::make_unique<UIEdit>(), CRect(144, 174, 236, 190), kCtlGoalTime, 6, 65535, FALSE);
    edit(std::make_unique<UIEdit>(), CRect(144, 202, 236, 218), kCtlGoalCalories, 6, 65535, FALSE);
    // The unit label follows m_bMetric, the same flag ReadGoalForm uses to convert the typed
    // distance.
    label(m_bMetric ? kStrUnitKm : kStrUnitMiles, CRect(248, 146, 280, 164), kCtlGoalUnitLabel, 10, TRUE);
    label(kStrUnitHours, CRect(248, 174, 280, 192), kCtlGoalUnitLabel, 10, TRUE);

    label(kStrPeriod, CRect(57, 239, 100, 259), kCtlGoalPeriodLabel, 12, TRUE);
    // German and Chinese get a smaller font on the start-date label.
    const bool smallStart = m_nLanguage == kLangGerman || IsChinese(m_nLanguage);
    label(kStrStartFrom, CRect(100, 239, 190, 259), kCtlGoalPeriodLabel, smallStart ? 10 : 11, TRUE);
    // When the current time cannot be split into local fields, zeroed fields are used and the date
    // fields show 00.
    vxsys::LocalFields today{};
    if (!vxsys::LocalFieldsFromTime(vxsys::CurrentTime(), &today))
        today = vxsys::LocalFields{};
    const int yearLimit = today.year + 10;
    const struct
    {
        CRect rect;
        UINT id;
        UINT maxValue;
        int value;
    } dateFields[] = {
        {CRect(191, 241, 213, 255), kCtlGoalStartDay, 31, today.day},
        {CRect(229, 241, 251, 255), kCtlGoalStartMonth, 12, today.month},
        {CRect(267, 241, 289, 255), kCtlGoalStartYear, static_cast<UINT>(std::max(yearLimit, 0)),
         today.year % 100},
    };
    // Each date field is filled with two digits: today's day, today's month, and the last two
    // digits of the year.
    for (const auto &d : dateFields)
        if (UIEdit *field = edit(std::make_unique<UIEdit>(), d.rect, d.id, 2, d.maxValue, TRUE))
        {
            CString text;
            text.Format(u"%02d", d.value);
            field->SetWindowText(text.GetString());
        }
    // Chinese gets a larger font for the day, month and year marks beneath the date fields.
    const bool largeMarks = IsChinese(m_nLanguage);
    label(kStrDayMark, CRect(190, 256, 215, 271), kCtlGoalDayMark, largeMarks ? 10 : 8, TRUE);
    label(kStrMonthMark, CRect(228, 256, 253, 271), kCtlGoalMonthMark, largeMarks ? 10 : 8, TRUE);
    label(kStrYearMark, CRect(266, 256, 291, 271), kCtlGoalYearMark, largeMarks ? 10 : 8, TRUE);

    radio(kCtlGoalDaysRadio, CRect(120, 273, 135, 288), &CKVTDlg::OnGoalPeriodDays, TRUE);
    radio(kCtlGoalWeeksRadio, CRect(120, 300, 135, 315), &CKVTDlg::OnGoalPeriodWeeks, FALSE);
    radio(kCtlGoalMonthsRadio, CRect(120, 326, 135, 341), &CKVTDlg::OnGoalPeriodMonths, FALSE);
    const struct
    {
        int top;
        UINT inId, field, nameId, name;
        BOOL enabled;
    } periodRows[] = {
        {273, kCtlGoalDaysBefore, kCtlGoalDays, kCtlGoalDaysAfter, kStrDaysLabel, TRUE},
        {300, kCtlGoalWeeksBefore, kCtlGoalWeeks, kCtlGoalWeeksAfter, kStrWeeksLabel, FALSE},
        {326, kCtlGoalMonthsBefore, kCtlGoalMonths, kCtlGoalMonthsAfter, kStrMonthsLabel, FALSE},
    };
    // Only the Days row starts enabled, matching the one period radio that starts checked.
    for (const auto &p : periodRows)
    {
        label(kStrUnitIn, CRect(140, p.top, 165, p.top + 16), p.inId, 10, p.enabled);
        edit(std::make_unique<UIEdit>(), CRect(165, p.top + 1, 192, p.top + 17), p.field, 3,
             static_cast<UINT>(kMaxPeriodCount), p.enabled);
        label(p.name, CRect(200, p.top, 250, p.top + 20), p.nameId, 10, p.enabled);
    }

    // Filling the date fields sent their change notices, which enable Create New: the buttons wait
    // for the user's own entries or a choice in the list.
    for (UINT id : {kCtlGoalCreateNew, kCtlGoalEdit, kCtlGoalDelete})
        Enable(this, id, FALSE);

    AddCloseButton();
    EndPage();
}

// ---- reading the store and the form --------------------------------------------------------------

bool CKVTDlg::AllocateGoalRecords(std::vector<GoalRecord> *records, std::size_t count)
{
    // A count too large to allocate is reported as false instead of throwing out of the page,
    // whether it fails as bad_alloc or as length_error.
    try
    {
        records->assign(count, GoalRecord{});
        return true;
    }
    catch (const std::bad_alloc &)
    {
        return false;
    }
    catch (const std::length_error &)
    {
        return false;
    }
}

// Reads in two calls: a null buffer with size 0 asks for the count, then a buffer of that size is
// filled.
std::vector<GoalRecord> CKVTDlg::ReadAllGoals()
{
    std::vector<GoalRecord> goals;
    if (!m_pDatabase)
        return goals;
    CWaitCursor wait;
    // A count that could not be read (-1) is no goal at all.
    const int count = m_pDatabase->GetGoals(nullptr, 0);
    if (count <= 0)
        return goals;
    if (!AllocateGoalRecords(&goals, static_cast<std::size_t>(count)))
    {
        // On allocation failure an error box is shown and an empty list is returned.
        goals.clear();
        ::MessageBoxEx(m_hWnd, LoadStringText(kMemoryErrorText).GetString(), nullptr, MB_ICONERROR,
                       m_nLanguage);
        return goals;
    }
    // The fill may report a different number than the count did. For example, with 5 allocated, a
    // report of 3 keeps 3, a report of 7 keeps 5, and 0 or less keeps none.
    const int filled = m_pDatabase->GetGoals(goals.data(), count);
    goals.resize(filled > 0 ? std::min(static_cast<std::size_t>(filled), goals.size()) : 0);
    return goals;
}

bool CKVTDlg::ReadGoalForm(GoalEntry *entry)
{
    GoalEntry e;
    // The kind defaults to Calories when neither of the first two radios is checked.
    e.kind = IsChecked(this, kCtlGoalDistanceRadio) ? GoalKind::Distance
             : IsChecked(this, kCtlGoalTimeRadio)   ? GoalKind::Time
                                                    : GoalKind::Calories;
    int64_t metres = 0;
    if (e.kind == GoalKind::Distance)
    {
        // For example, "12.5" in metric becomes 12.5 times kMetresPerKilometre, and the fraction
        // is cut when it is stored below.
        const double value = LeadingDecimal(TextOf(this, kCtlGoalDistance));
        // Kilometres are cut to the metre, miles rounded to the nearest one.
        const double scaled =
            m_bMetric ? value * vxunits::kMetresPerKilometre : value * vxunits::kMetresPerMile + 0.5;
        // A value of 0 covers empty and non-numeric text. The limit refuses any distance whose
        // metres would not fit the store's signed 32-bit target.
        if (value == 0.0 || !(scaled < kMetresLimit))
        {
            ShowStatusText(kDistanceError);
            return false;
        }
        // A negative distance comes out as no distance, refused below.
        metres = scaled > 0.0 ? static_cast<int64_t>(scaled) : 0;
        e.unit = m_bMetric ? 1 : 0;
        // The other kinds' fields are emptied, so the form keeps text only in the chosen kind.
        SetText(this, kCtlGoalTime, u"");
        SetText(this, kCtlGoalCalories, u"");
    }
    else if (e.kind == GoalKind::Time)
    {
        const unsigned long long hours = WholeNumber(this, kCtlGoalTime);
        // 0 covers empty text. At the 65535-hour maximum, the seconds are 235,926,000, well within
        // uint32_t.
        if (hours == 0 || hours > kMaxWholeValue)
        {
            ShowStatusText(kTimeError);
            return false;
        }
        e.target = static_cast<uint32_t>(hours * vxunits::kSecondsPerHour);
        SetText(this, kCtlGoalDistance, u"");
        SetText(this, kCtlGoalCalories, u"");
    }
    else
    {
        const unsigned long long calories = WholeNumber(this, kCtlGoalCalories);
        if (calories == 0 || calories > kMaxWholeValue)
        {
            ShowStatusText(kCaloriesError);
            return false;
        }
        e.target = static_cast<uint32_t>(calories);
        SetText(this, kCtlGoalDistance, u"");
        SetText(this, kCtlGoalTime, u"");
    }

    // A part too large for its place in a packed date would wrap into another date.
    const unsigned long long day = WholeNumber(this, kCtlGoalStartDay);
    const unsigned long long month = WholeNumber(this, kCtlGoalStartMonth);
    const unsigned long long year = WholeNumber(this, kCtlGoalStartYear);
    // For example, day 15, month 3 and year 24 pack as 2024-03-15. A year above 0xFFFF - 2000
    // would take 2000 + year past 16 bits. Out-of-range parts give 0, and the validity check below
    // rules on that.
    const uint32_t start =
        day <= 0xFF && month <= 0xFF && year <= 0xFFFF - 2000
            ? vxtime::PackDate(static_cast<int>(2000 + year), static_cast<int>(month), static_cast<int>(day))
            : 0;
    if (!vxtime::IsValidPackedDate(start))
    {
        ShowStatusText(kStartDateError);
        return false;
    }

    // Months is the fallback when neither the Days nor the Weeks radio is checked.
    UINT countField = kCtlGoalMonths;
    e.periodUnit = PeriodUnit::Month;
    if (IsChecked(this, kCtlGoalDaysRadio))
    {
        countField = kCtlGoalDays;
        e.periodUnit = PeriodUnit::Day;
    }
    else if (IsChecked(this, kCtlGoalWeeksRadio))
    {
        countField = kCtlGoalWeeks;
        e.periodUnit = PeriodUnit::Week;
    }
    const unsigned long long count = WholeNumber(this, countField);
    uint32_t end = 0;
    // AddToPackedDate computes the end from the start; it fails when the count and unit give no
    // valid date.
    if (count == 0 || count > kMaxPeriodCount ||
        !vxtime::AddToPackedDate(static_cast<int>(count), static_cast<int>(e.periodUnit), start, &end))
    {
        ShowStatusText(kTimeFrameError);
        return false;
    }
    e.periodCount = static_cast<uint32_t>(count);
    e.start = vxtime::UnpackDate(start);
    e.end = vxtime::UnpackDate(end);

    // A negative or zero distance is refused only here, after the date and period checks, so it
    // reports the save error and not the distance error.
    if (e.kind == GoalKind::Distance)
    {
        if (metres <= 0)
        {
            ShowStatusText(kSaveError);
            return false;
        }
        e.target = static_cast<uint32_t>(metres);
    }
    *entry = e;
    return true;
}

void CKVTDlg::ReloadGoalList()
{
    auto *list = Item<UIListBox>(this, kCtlGoalList);
    if (!list)
        return;
    // The selection is remembered by goal id, not by index, because the refill may list the goals
    // in another order.
    const int selected = list->GetCurSel();
    int selectedId = 0;
    const bool hadSelection =
        selected >= 0 && list->GetItem(selected, &selectedId, nullptr, nullptr, nullptr, nullptr, nullptr,
                                       nullptr, nullptr, nullptr, nullptr, nullptr);
    list->DeleteAllItems(TRUE);
    for (const GoalRecord &goal : ReadAllGoals())
        AddGoalItem(list, goal);
    if (!hadSelection)
        return;
    // The remembered goal is looked up again and reselected wherever it now sits.
    for (int n = 0; n < list->GetCount(); ++n)
    {
        int goalId = 0;
        if (list->GetItem(n, &goalId, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                          nullptr, nullptr) &&
            goalId == selectedId)
        {
            list->SetCurSel(n);
            return;
        }
    }
    // The goal the form shows is not stored any more.
    FillGoalForm(-1);
}

// ---- the buttons ---------------------------------------------------------------------------------

void CKVTDlg::OnGoalCreateNew()
{
    // Each static button callback finds the main dialog through FromMainWindow and does nothing
    // when there is none.
    if (CKVTDlg *dlg = FromMainWindow())
        dlg->CreateGoal();
}

void CKVTDlg::OnGoalEdit()
{
    if (CKVTDlg *dlg = FromMainWindow())
        dlg->EditSelectedGoal();
}

void CKVTDlg::OnGoalDelete()
{
    if (CKVTDlg *dlg = FromMainWindow())
        dlg->DeleteSelectedGoal();
}

// The list's own delete callback, given the goal's id, not its index.
void CKVTDlg::OnGoalListDelete(int goalId)
{
    if (CKVTDlg *dlg = FromMainWindow())
        dlg->DeleteListedGoal(goalId);
}

void CKVTDlg::CreateGoal()
{
    GoalEntry entry;
    if (!ReadGoalForm(&entry))
        return;
    // With no database, added stays 0 and the save error is shown.
    int added = 0;
    if (m_pDatabase)
    {
        CWaitCursor wait;
        if (entry.kind == GoalKind::Distance)
            added = m_pDatabase->AddDistanceGoal(entry.target, entry.unit, &entry.start, &entry.end);
        else if (entry.kind == GoalKind::Calories)
            added = m_pDatabase->AddCaloriesGoal(entry.target, &entry.start, &entry.end);
        else
            added = m_pDatabase->AddTimeGoal(entry.target, &entry.start, &entry.end);
    }
    if (!added)
    {
        ShowStatusText(kSaveError);
        return;
    }

    auto *list = Item<UIListBox>(this, kCtlGoalList);
    if (auto *heading = Item<UIStatic>(this, kCtlGoalHeading))
    {
        CString text = LoadStringText(kMyGoalText);
        // The heading numbers the new goal as the list count before it is added, plus one. For
        // example, 4 items give " 005".
        text.AppendFormat(u" %03d", (list ? list->GetCount() : 0) + 1);
        heading->SetText(text.GetString());
        heading->Invalidate(TRUE);
    }
    // A new goal gets a number above every goal in the file: whatever order the store lists them
    // in, the new one has the highest.
    const std::vector<GoalRecord> goals = ReadAllGoals();
    // Records whose id is -1 are passed over when looking for the newest goal.
    const GoalRecord *newest = nullptr;
    for (const GoalRecord &goal : goals)
        if (goal.goalId != -1 && (!newest || goal.goalId > newest->goalId))
            newest = &goal;
    if (!newest)
    {
        ShowStatusText(kSaveError);
        return;
    }
    if (list)
    {
        // The item is appended, rewritten with the form's period, and then selected.
        AddGoalItem(list, *newest);
        const int n = list->GetCount() - 1;
        SetGoalItem(list, n, *newest, entry.periodCount, entry.periodUnit);
        list->SetCurSel(n);
    }
    ClearStatusLine();
    // The buttons are left as they are when a stored goal is selected: Delete and Share on, Create
    // New and Edit off.
    Enable(this, kCtlGoalCreateNew, FALSE);
    Enable(this, kCtlGoalEdit, FALSE);
    Enable(this, kCtlGoalDelete, TRUE);
    Enable(this, kCtlShareWithFriend, TRUE);
    // The new goal is the last item, which is the one the summary follows.
    UpdateGoalSummary();
}

void CKVTDlg::EditSelectedGoal()
{
    auto *list = Item<UIListBox>(this, kCtlGoalList);
    const int selected = list ? list->GetCurSel() : -1;
    int goalId = 0;
    // The selection is checked before GetItem runs, so list is never null when GetItem is reached.
    if (selected < 0 || !list->GetItem(selected, &goalId, nullptr, nullptr, nullptr, nullptr, nullptr,
                                       nullptr, nullptr, nullptr, nullptr, nullptr))
    {
        ShowStatusText(kSaveError);
        return;
    }
    GoalEntry entry;
    // The form is read only once a goal is selected; its id comes from the list item, not from the
    // form.
    if (!ReadGoalForm(&entry))
        return;
    int updated = 0;
    if (m_pDatabase)
    {
        CWaitCursor wait;
        if (entry.kind == GoalKind::Distance)
            updated =
                m_pDatabase->UpdateDistanceGoal(goalId, entry.target, entry.unit, &entry.start, &entry.end);
        else if (entry.kind == GoalKind::Calories)
            updated = m_pDatabase->UpdateCaloriesGoal(goalId, entry.target, &entry.start, &entry.end);
        else
            updated = m_pDatabase->UpdateTimeGoal(goalId, entry.target, &entry.start, &entry.end);
    }
    if (!updated)
    {
        ShowStatusText(kSaveError);
        return;
    }
    const std::vector<GoalRecord> goals = ReadAllGoals();
    const auto edited = std::find_if(goals.begin(), goals.end(),
                                     [goalId](const GoalRecord &goal) { return goal.goalId == goalId; });
    if (edited == goals.end())
    {
        ShowStatusText(kSaveError);
        return;
    }
    // The selected item is rewritten in place with the stored values and the period as typed.
    SetGoalItem(list, selected, *edited, entry.periodCount, entry.periodUnit);
    Enable(this, kCtlGoalCreateNew, FALSE);
    Enable(this, kCtlGoalEdit, FALSE);
    Enable(this, kCtlGoalDelete, TRUE);
    Enable(this, kCtlShareWithFriend, TRUE);
    ClearStatusLine();
    // Only the last item feeds the summary, the same position CreateGoal and DeleteSelectedGoal
    // treat as current.
    if (selected == list->GetCount() - 1)
        UpdateGoalSummary();
}

void CKVTDlg::DeleteSelectedGoal()
{
    auto *list = Item<UIListBox>(this, kCtlGoalList);
    const int selected = list ? list->GetCurSel() : -1;
    int goalId = 0;
    if (selected < 0 || !list->GetItem(selected, &goalId, nullptr, nullptr, nullptr, nullptr, nullptr,
                                       nullptr, nullptr, nullptr, nullptr, nullptr))
        return;
    int deleted = 0;
    if (m_pDatabase)
    {
        CWaitCursor wait;
        deleted = m_pDatabase->DeleteGoal(goalId);
    }
    if (!deleted)
    {
        // The goal is still stored, so its item stays.
        ShowStatusText(kDeleteError);
        return;
    }
    // Worked out before DeleteItem, which changes the count.
    const bool current = selected == list->GetCount() - 1;
    list->DeleteItem(selected);
    // The empty form: the checked rows stay, today's date, nothing selected, the status emptied.
    FillGoalForm(-1);
    // The date fields are enabled again after FillGoalForm has emptied the form.
    for (UINT id : {kCtlGoalStartDay, kCtlGoalStartMonth, kCtlGoalStartYear})
        Enable(this, id, TRUE);
    if (current)
        UpdateGoalSummary();
}

void CKVTDlg::DeleteListedGoal(int goalId)
{
    int deleted = 0;
    if (m_pDatabase)
    {
        CWaitCursor wait;
        deleted = m_pDatabase->DeleteGoal(goalId);
    }
    if (!deleted)
    {
        // The list removes its item once this returns, unless it has been refilled: it then shows
        // what the store still holds, the goal included.
        ReloadGoalList();
        ShowStatusText(kDeleteError);
        return;
    }
    // A summary without a goal (none, or none read) has no current goal to lose.
    if (m_GoalSummary.HasGoal() && m_GoalSummary.goal->goalId == goalId)
        UpdateGoalSummary();
    ClearStatusLine();
}

// ---- the form's radio groups and the list's selection -----------------------------------------

void CKVTDlg::SelectRadioRow(std::size_t pressed, const UINT (&buttons)[3], const UINT (&fields)[3],
                             const UINT (&labels)[3][2])
{
    // A click that leaves the pressed button unchecked changes nothing. Otherwise the other
    // buttons are unchecked, only the pressed row is enabled, and its field takes the focus.
    if (!IsChecked(this, buttons[pressed]))
        return;
    for (std::size_t i = 0; i < 3; ++i)
        if (i != pressed)
            Uncheck(this, buttons[i]);
    for (std::size_t i = 0; i < 3; ++i)
        EnableRow(this, fields[i], labels[i], i == pressed);
    if (CWnd *field = GetDlgItem(fields[pressed]))
        field->SetFocus();
}

void CKVTDlg::OnGoalKindDistance()
{
    if (CKVTDlg *dlg = FromMainWindow())
        dlg->SelectRadioRow(0, kKindButtons, kKindFields, kKindLabels);
}

void CKVTDlg::OnGoalKindTime()
{
    if (CKVTDlg *dlg = FromMainWindow())
        dlg->SelectRadioRow(1, kKindButtons, kKindFields, kKindLabels);
}

void CKVTDlg::OnGoalKindCalories()
{
    if (CKVTDlg *dlg = FromMainWindow())
        dlg->SelectRadioRow(2, kKindButtons, kKindFields, kKindLabels);
}

void CKVTDlg::OnGoalPeriodDays()
{
    if (CKVTDlg *dlg = FromMainWindow())
        dlg->SelectRadioRow(0, kPeriodButtons, kPeriodFields, kPeriodLabels);
}

void CKVTDlg::OnGoalPeriodWeeks()
{
    if (CKVTDlg *dlg = FromMainWindow())
        dlg->SelectRadioRow(1, kPeriodButtons, kPeriodFields, kPeriodLabels);
}

void CKVTDlg::OnGoalPeriodMonths()
{
    if (CKVTDlg *dlg = FromMainWindow())
        dlg->SelectRadioRow(2, kPeriodButtons, kPeriodFields, kPeriodLabels);
}

// Runs on every change to a field and always enables Create New. Edit is enabled only for a
// selected goal that is not reached and whose end date compares as positive against today.
void CKVTDlg::OnGoalEditChange()
{
    CKVTDlg *dlg = FromMainWindow();
    if (!dlg)
        return;
    Enable(dlg, kCtlGoalCreateNew, TRUE);
    auto *list = Item<UIListBox>(dlg, kCtlGoalList);
    const int selected = list ? list->GetCurSel() : -1;
    UINT endDate = 0;
    BOOL reached = FALSE;
    if (selected >= 0 && list->GetItem(selected, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                       nullptr, &endDate, nullptr, &reached, nullptr))
        Enable(dlg, kCtlGoalEdit, !reached && vxtime::CompareWithToday(endDate) > 0);
}

void CKVTDlg::OnGoalListSelect(int index)
{
    if (CKVTDlg *dlg = FromMainWindow())
        dlg->FillGoalForm(index);
}

// An index of -1, or an item that cannot be read, empties the form instead of filling it.
void CKVTDlg::FillGoalForm(int index)
{
    auto *list = Item<UIListBox>(this, kCtlGoalList);
    int goalId = 0, kind = 0, periodUnit = 0, number = 0;
    UINT target = 0, periodCount = 0, startDate = 0, endDate = 0, achieved = 0;
    BOOL reached = FALSE;
    const bool selected = index >= 0 && list &&
                          list->GetItem(index, &goalId, &kind, &target, nullptr, &periodUnit, &periodCount,
                                        &startDate, &endDate, &achieved, &reached, &number);
    CString heading = LoadStringText(kMyGoalText);
    // Every write below sends EN_CHANGE at once, which enables Create New and Edit again: the
    // buttons are set after the last write.
    if (selected)
    {
        const GoalKind goalKind = static_cast<GoalKind>(kind);
        // Any kind other than Distance or Time falls on the Calories row.
        const std::size_t row = goalKind == GoalKind::Distance ? 0 : goalKind == GoalKind::Time ? 1 : 2;
        // In the user's unit, whatever unit the goal was entered in: the label beside the field
        // names that unit, and Edit reads the field back in it.
        if (row == 0)
            SetFormatted(this, kKindFields[0], u"%.1f", vxunits::DistanceInUnit(target, m_bMetric != 0));
        else if (row == 1)
            SetFormatted(this, kKindFields[1], u"%d", static_cast<int>(vxunits::WholeHours(target)));
        else
            SetFormatted(this, kKindFields[2], u"%d", static_cast<int>(target));
        for (std::size_t i = 0; i < 3; ++i)
        {
            if (i == row)
            {
                Check(this, kKindButtons[i]);
                EnableRow(this, kKindFields[i], kKindLabels[i], TRUE);
                continue;
            }
            Uncheck(this, kKindButtons[i]);
            SetText(this, kKindFields[i], u"");
            EnableRow(this, kKindFields[i], kKindLabels[i], FALSE);
        }

        const DateParts start = vxtime::UnpackDate(startDate);
        ShowDate(this, start.year, start.month, start.day);

        const PeriodUnit unit = static_cast<PeriodUnit>(periodUnit);
        // Any unit other than Week or Month falls on the Days row.
        const std::size_t period = unit == PeriodUnit::Week ? 1 : unit == PeriodUnit::Month ? 2 : 0;
        for (std::size_t i = 0; i < 3; ++i)
        {
            if (i == period)
            {
                Check(this, kPeriodButtons[i]);
                SetFormatted(this, kPeriodFields[i], u"%d", static_cast<int>(periodCount));
                EnableRow(this, kPeriodFields[i], kPeriodLabels[i], TRUE);
                continue;
            }
            Uncheck(this, kPeriodButtons[i]);
            SetText(this, kPeriodFields[i], u"");
            EnableRow(this, kPeriodFields[i], kPeriodLabels[i], FALSE);
        }

        Enable(this, kCtlGoalCreateNew, FALSE);
        Enable(this, kCtlGoalEdit, FALSE);
        Enable(this, kCtlGoalDelete, TRUE);
        Enable(this, kCtlShareWithFriend, TRUE);
        // The heading carries the item's own number in three digits. For example, 7 gives " 007".
        heading.AppendFormat(u" %03d", number);
    }
    else
    {
        for (UINT field : kKindFields)
            SetText(this, field, u"");
        for (UINT field : kPeriodFields)
            SetText(this, field, u"");
        // Keeps whichever radio of the group is checked; when none is, the first one is checked.
        // Only that row is enabled.
        auto keepChecked = [this](const UINT(&buttons)[3], const UINT(&fields)[3],
                                  const UINT(&labels)[3][2]) {
            std::size_t checked = 0;
            while (checked < 3 && !IsChecked(this, buttons[checked]))
                ++checked;
            if (checked == 3)
            {
                checked = 0;
                Check(this, buttons[0]);
            }
            for (std::size_t i = 0; i < 3; ++i)
                EnableRow(this, fields[i], labels[i], i == checked);
        };
        keepChecked(kKindButtons, kKindFields, kKindLabels);
        keepChecked(kPeriodButtons, kPeriodFields, kPeriodLabels);
        vxsys::LocalFields today{};
        // When the time cannot be read, the date fields keep whatever text they held.
        if (vxsys::LocalFieldsFromTime(vxsys::CurrentTime(), &today))
            ShowDate(this, today.year, today.month, today.day);
        for (UINT id : {kCtlGoalCreateNew, kCtlGoalEdit, kCtlGoalDelete, kCtlShareWithFriend})
            Enable(this, id, FALSE);
    }
    if (auto *label = Item<UIStatic>(this, kCtlGoalHeading))
    {
        label->SetText(heading.GetString());
        label->Invalidate(TRUE);
    }
    // The status line is emptied both after a goal is shown and after the form is cleared.
    ClearStatusLine();
}
