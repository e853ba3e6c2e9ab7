// The My Runs page: lifetime totals, the current goal's progress, the run graph over days,
// weeks or months, and the calendar that picks the graph's newest point.

#include <array>
#include <memory>
#include <new>

#include "app/ControlIds.h"
#include "app/KVTDlg.h"
#include "app/RunFigures.h"
#include "app/RunWeek.h"
#include "platform/sys/Languages.h"
#include "platform/sys/LocalTime.h"
#include "resources/ImageIds.h"
#include "resources/StringIds.h"
#include "store/DateTime.h"
#include "store/KvtDatabase.h"
#include "store/PackedDate.h"
#include "store/Units.h"
#include "ui/Calendar.h"
#include "ui/DataGraph.h"
#include "ui/GraphSettings.h"
#include "ui/UIButton.h"
#include "ui/UIStatic.h"

namespace
{
constexpr int kMeasureDistance = 0;
constexpr int kMeasureHeartRate = 1;
constexpr int kMeasureCalories = 2;
constexpr int kPeriodDays = 0;
constexpr int kPeriodWeeks = 1;
constexpr int kPeriodMonths = 2;

// The local calendar day (days since 1970-01-01) of an instant; false when the C library cannot
// break it down.
bool LocalDay(int64_t seconds, int64_t *day)
{
    vxsys::LocalFields f{};
    if (!vxsys::LocalFieldsFromTime(seconds, &f))
        return false;
    *day = vxtime::DaysFromCivil(f.year, static_cast<unsigned>(f.month), static_cast<unsigned>(f.day));
    return true;
}

// Returns the instant of local midnight on the given date. The conversion's success is not
// checked, so the caller gets whatever the call left in `seconds`, which starts at 0.
int64_t LocalMidnight(int year, int month, int day)
{
    int64_t seconds = 0;
    vxsys::LocalTimeFromFields(vxsys::LocalFields{year, month, day, 0, 0, 0, 0}, &seconds);
    return seconds;
}

// Converts a day count to the store's DateParts. The narrowing casts rely on day 1..31, month
// 1..12 and a year that fits 16 bits.
DateParts PartsOfDay(int64_t day)
{
    const vxtime::CivilDate c = vxtime::CivilFromDays(day);
    return DateParts{static_cast<uint8_t>(c.day), static_cast<uint8_t>(c.month),
                     static_cast<uint16_t>(c.year)};
}

// 0 Sunday .. 6 Saturday; 1970-01-01 was a Thursday.
int WeekdayOfDay(int64_t day)
{
    // Adding 4 lines day 0 up with Thursday. The second `+ 7` and `% 7` keep negative days in
    // range, because C++ `%` keeps the sign. For example, day -5 gives (-1 + 7) % 7 = 6, a
    // Saturday.
    return static_cast<int>(((day + 4) % 7 + 7) % 7);
}

// Converts metres to kilometres or miles, as the metric flag says, at single precision, for a
// graph value.
float GraphDistance(uint32_t metres, BOOL metric)
{
    return static_cast<float>(vxunits::DistanceInUnit(metres, metric != 0, vxunits::Precision::Single));
}

// Only form 0 and form 1 have presets of their own, and heart rate and calories have them only for
// the day period. Every other combination, form 0 with distance by days among them, falls through
// to the two-series week preset.
std::unique_ptr<GraphSettings> CreatePreset(int measure, int period, int form, WORD language)
{
    if (form == 0)
    {
        if (measure == kMeasureDistance && period == kPeriodWeeks)
            return GraphSettings::CreateTwoSeriesMonth(language);
        if (measure == kMeasureDistance && period == kPeriodMonths)
            return GraphSettings::CreateTwoSeriesYear(language);
        if (measure == kMeasureHeartRate && period == kPeriodDays)
            return GraphSettings::CreateHeartRate(language);
        if (measure == kMeasureCalories && period == kPeriodDays)
            return GraphSettings::CreateCalories(language);
    }
    else if (form == 1)
    {
        if (measure == kMeasureDistance && period == kPeriodDays)
            return GraphSettings::CreateThreeSeriesWeek(language);
        if (measure == kMeasureDistance && period == kPeriodWeeks)
            return GraphSettings::CreateThreeSeriesMonth(language);
        if (measure == kMeasureDistance && period == kPeriodMonths)
            return GraphSettings::CreateThreeSeriesYear(language);
        if (measure == kMeasureHeartRate && period == kPeriodDays)
            return GraphSettings::CreateHeartRateStyle1(language);
        if (measure == kMeasureCalories && period == kPeriodDays)
            return GraphSettings::CreateCaloriesStyle1(language);
    }
    return GraphSettings::CreateTwoSeriesWeek(language);
}

// Writes one point's distances: run, walk and, where the preset has it, their total.
void SetDistances(GraphSettings &s, std::size_t k, uint32_t run, uint32_t walk, BOOL metric)
{
    // The index into `values` follows series order: series 0 is run, 1 is walk and 2 is their
    // total. A two-series preset never gets the total. A point index past a series' end is skipped
    // rather than written.
    const uint32_t values[3] = {run, walk, run + walk};
    for (std::size_t n = 0; n < s.m_series.size() && n < 3; ++n)
        if (k < s.m_series[n].m_points.size())
            s.m_series[n].m_points[k].m_fValue = GraphDistance(values[n], metric);
}

void EnableItem(CWnd *dlg, UINT id, BOOL enable)
{
    // GetDlgItem gives null when the control is not on the current page, and then nothing is
    // enabled or disabled.
    if (CWnd *item = dlg->GetDlgItem(static_cast<int>(id)))
        item->EnableWindow(enable);
}
} // namespace

// ---- the page ----------------------------------------------------------------------------------

void CKVTDlg::ShowRunsView()
{
    // Device arrivals are acted on while this page is up.
    BeginPage(FALSE, 0);
    // Set before the page is built, so code that checks the current view during the build already
    // sees the Runs page.
    m_nCurrentView = KvtView::Runs;
    ShowUserNameTitle();
    BuildNavigationBar(TRUE, m_nDeviceTableFlag != 0 && m_bImported, FALSE, TRUE, TRUE, TRUE, TRUE);

    UpdateGoalSummary();
    // A failed read shows no data rather than what an earlier read left.
    ReadRunTotals();
    const uint64_t distance = m_nTotalDistance;
    const uint64_t duration = m_nTotalDuration;
    const uint32_t count = m_nRunCount;
    // Kept on the dialog because ChooseGraph also reads it when it re-enables the buttons. Without
    // heart-rate data the heart-rate button never becomes clickable.
    m_bHasHeartRate = m_pDatabase && m_pDatabase->HasHeartRates() ? TRUE : FALSE;

    // Any zero total gives the no-data page. The calendar and graph are neither created nor shown
    // on this path, and the method returns before any graph work.
    if (count == 0 || distance == 0 || duration == 0)
    {
        if (UIStatic *label =
                AddPageLabel(kStrNoData, CRect(234, 102, 484, 126), kCtlNoDataLabel, vxcolour::kCharcoal, 18))
            label->SetFontStyle(1);
        AddCloseButton();
        Invalidate(FALSE);
        return;
    }

    // The calendar is created once and reused on later visits, which only show it again. Its date
    // callback is a static member, and that callback finds the dialog through the main window.
    if (!m_pCalendar)
    {
        m_pCalendar = std::make_unique<CCalendar>(m_nLanguage);
        m_pCalendar->Create(u"", WS_CHILD | WS_VISIBLE, CRect(497, 120, 670, 290), this, kCtlCalendar);
        m_pCalendar->SetDateCallback(&CKVTDlg::CalendarDateCallback);
        m_pCalendar->Redraw();
    }
    else if (m_pCalendar->m_hWnd)
        m_pCalendar->ShowWindow(SW_SHOW);
    // The graph is recreated when its object or its window is gone; otherwise the existing one is
    // just shown again.
    if (!m_pRunGraph || !m_pRunGraph->m_hWnd)
        CreateRunGraph();
    else
        m_pRunGraph->ShowWindow(SW_SHOW);

    // The three value labels shrink from 16 to 14 pixels together when any total is large. For
    // time the limit is 3599999 seconds, which is 999 h 59 min 59 s.
    const int valueSize = count > 999 || distance > 9999000 || duration > 3599999 ? 14 : 16;
    AddPageLabel(kStrTotalRuns, CRect(230, 69, 285, 93), kCtlRunCountLabel, vxcolour::kWhite, 10, 0, TRUE);
    CString text;
    text.Format(u"%d", count);
    if (UIStatic *label = AddPageLabel(0, CRect(285, 69, 330, 89), kCtlRunCount, vxcolour::kWhite, valueSize))
        label->SetText(text.GetString());
    AddPageLabel(kStrTotalDistance, CRect(320, 69, 390, 93), kCtlTotalDistanceLabel, vxcolour::kWhite, 10, 0,
                 TRUE);
    // `%#.1f` always prints one decimal and the point, so a whole number shows as "12.0" rather
    // than "12".
    text.Format(u"%#.1f%s", vxunits::DistanceInUnit(static_cast<double>(distance), m_bMetric != 0),
                LoadStringText(m_bMetric ? kStrUnitKm : kStrUnitMiles).GetString());
    // Each of the row's later texts starts clear of the one before it: the distance value after
    // its caption's "distance:" (to x 364), the time caption after the longest distance shown at
    // 16 pixels ("6213.1miles", to 455), the time value after the caption's longest line in any
    // language (to 496).
    if (UIStatic *label =
            AddPageLabel(0, CRect(365, 69, 465, 89), kCtlTotalDistance, vxcolour::kWhite, valueSize))
        label->SetText(text.GetString());
    AddPageLabel(kStrTotalTime, CRect(457, 69, 512, 93), kCtlTotalTimeLabel, vxcolour::kWhite, 10, 0, TRUE);
    // Splits the total seconds into hours, minutes and seconds. For example, 3725 gives 1 hr, 125
    // / 60 = 02 min and 3725 % 60 = 05 s. Minutes and seconds are zero-padded to two digits.
    text.Format(u"%llu%s%02llu%s%02llu%s", duration / 3600, LoadStringText(kStrShortHr).GetString(),
                (duration % 3600) / 60, LoadStringText(kStrShortMin).GetString(), duration % 60,
                LoadStringText(kStrShortSec).GetString());
    if (UIStatic *label =
            AddPageLabel(0, CRect(497, 69, 652, 89), kCtlTotalTime, vxcolour::kWhite, valueSize))
        label->SetText(text.GetString());

    // The goal line is drawn only when GoalLineText gives text, so a user with no goal line gets
    // no empty label.
    const CString goalLine = GoalLineText();
    if (!goalLine.IsEmpty())
        if (UIStatic *label = AddPageLabel(0, CRect(180, 97, 580, 115), kCtlGoalLine, vxcolour::kRed, 14))
        {
            label->SetVCenter(FALSE);
            label->SetText(goalLine.GetString());
        }

    // The graph buttons: a disabled one is the choice in force.
    if (UIStatic *by =
            AddPageLabel(kStrByColon, CRect(60, 438, 100, 458), kCtlByLabel, vxcolour::kWhite, 11, 1))
        by->SetImageResource(kImgByLabel, 0, kImageLanguage);
    const int textSize = IsChinese(m_nLanguage) ? 13 : 11;
    const bool distanceShown = m_nGraphMeasure == kMeasureDistance;
    // The period buttons are disabled only while distance is the measure. With heart rate or
    // calories shown, all three stay clickable.
    const struct
    {
        UINT id;
        UINT text;
        CRect rect;
        ButtonClickCallback click;
        BOOL enabled;
    } textButtons[] = {
        {kCtlGraphDays, kStrUnitDays, CRect(93, 438, 141, 458), &CKVTDlg::OnGraphDays,
         !(distanceShown && m_nGraphPeriod == kPeriodDays)},
        {kCtlGraphWeeks, kStrUnitWeeks, CRect(136, 438, 184, 458), &CKVTDlg::OnGraphWeeks,
         !(distanceShown && m_nGraphPeriod == kPeriodWeeks)},
        {kCtlGraphMonths, kStrUnitMonths, CRect(191, 438, 239, 458), &CKVTDlg::OnGraphMonths,
         !(distanceShown && m_nGraphPeriod == kPeriodMonths)},
    };
    // All four image states share one picture, so only the text colours tell the states apart.
    for (const auto &b : textButtons)
        if (UIButton *button = AddPageButton(b.text, b.rect, b.id, kImgPeriodButton, kImgPeriodButton,
                                             kImgPeriodButton, kImgPeriodButton, b.click, textSize))
        {
            button->SetTextColors(vxcolour::kWhite, vxcolour::kNearBlack, vxcolour::kNearBlack,
                                  vxcolour::kSlate);
            button->EnableWindow(b.enabled);
        }
    // The bars and line icons are a radio pair, and the one matching m_nGraphForm is disabled. The
    // heart-rate icon also needs m_bHasHeartRate.
    const struct
    {
        UINT id;
        CRect rect;
        UINT images[4];
        ButtonClickCallback click;
        BOOL enabled;
        BOOL radio;
    } iconButtons[] = {
        {kCtlGraphBars,
         CRect(70, 97, 90, 117),
         {kImgBarsNormal, kImgBarsChosen, kImgBarsChosen, kImgBarsNormal},
         &CKVTDlg::OnGraphOptionOff,
         m_nGraphForm != 0,
         TRUE},
        {kCtlGraphLine,
         CRect(105, 97, 125, 117),
         {kImgLineNormal, kImgLineChosen, kImgLineChosen, kImgLineNormal},
         &CKVTDlg::OnGraphOptionOn,
         m_nGraphForm != 1,
         TRUE},
        {kCtlGraphHeartRate,
         CRect(244, 438, 264, 458),
         {kImgHeartRateNormal, kImgHeartRateChosen, kImgHeartRateHover, kImgHeartRateHover},
         &CKVTDlg::OnGraphHeartRate,
         m_bHasHeartRate && m_nGraphMeasure != kMeasureHeartRate,
         FALSE},
        {kCtlGraphCalories,
         CRect(274, 438, 294, 458),
         {kImgCaloriesNormal, kImgCaloriesChosen, kImgCaloriesHover, kImgCaloriesHover},
         &CKVTDlg::OnGraphMeasure2,
         m_nGraphMeasure != kMeasureCalories,
         FALSE},
    };
    for (const auto &b : iconButtons)
        if (UIButton *button =
                AddPageButton(0, b.rect, b.id, b.images[0], b.images[1], b.images[2], b.images[3], b.click))
        {
            button->SetRadioMode(b.radio);
            button->EnableWindow(b.enabled);
        }

    AddShareAndLogOutButtons();

    // A new chart has no point selected yet: it starts on the calendar's date.
    if (m_pRunGraph && m_pRunGraph->GetSelectedPoint() < 0)
        m_bResetGraphScroll = TRUE;
    // BuildRunGraph and UpdateRunDetails can lead to the dialog going away. Once the token has
    // expired, the method returns without touching any member.
    const std::weak_ptr<int> life = LifeToken();
    BuildRunGraph();
    if (life.expired())
        return;
    UpdateRunDetails();
    if (life.expired())
        return;
    AddCloseButton();
    Invalidate(FALSE);
}

// ---- the run graph -----------------------------------------------------------------------------

void CKVTDlg::BuildRunGraph()
{
    // Makes sure the graph exists; if it still does not, nothing is drawn and the previous state
    // stays.
    CreateRunGraph();
    if (!m_pRunGraph)
        return;
    std::unique_ptr<GraphSettings> settings =
        CreatePreset(m_nGraphMeasure, m_nGraphPeriod, m_nGraphForm, m_nLanguage);
    // An empty preset returns before any point is filled, so the graph keeps whatever it last
    // drew.
    if (!settings || settings->m_series.empty())
        return;
    GraphSettings &s = *settings;
    // Heart rate and calories are plotted as such only by days. Any other period is treated as
    // distance, matching CreatePreset's fallback to a distance preset.
    const bool heartRate = m_nGraphMeasure == kMeasureHeartRate && m_nGraphPeriod == kPeriodDays;
    const bool calories = m_nGraphMeasure == kMeasureCalories && m_nGraphPeriod == kPeriodDays;
    const bool distance = !heartRate && !calories;
    if (m_nGraphMeasure == kMeasureHeartRate)
    {
        // The zone is worked from age. For example, age 40 gives a maximum of 180, an upper bound
        // of 153 and a lower bound of 90.
        const int maximum = 220 - m_nAge;
        s.m_bZone = TRUE;
        s.m_fZoneUpper = static_cast<float>(maximum) * 0.85f;
        s.m_fZoneLower = static_cast<float>(maximum) * 0.5f;
        s.m_strZoneCaption = LoadStringText(kStrTargetHrZone);
    }
    // Series 0's point count drives every loop below. SetDistances bounds-checks the other series
    // against their own sizes.
    const int points = static_cast<int>(s.m_series[0].m_points.size());
    // On a reset the newest point is selected and the anchor, the date of the graph's newest
    // point, becomes the calendar's selection. The flag is then cleared, so later rebuilds keep
    // the user's scroll.
    if (m_bResetGraphScroll)
    {
        m_pRunGraph->SetSelectedPoint(points - 1);
        if (m_pCalendar)
            m_tGraphAnchor = m_pCalendar->m_tSelected;
        m_bResetGraphScroll = FALSE;
    }
    if (distance)
        s.m_strUnit = LoadStringText(m_bMetric ? kStrUnitKm : kStrUnitMil);

    // Every step is taken on the calendar, so a daylight-saving change neither drops nor
    // repeats a day.
    const int period = distance ? m_nGraphPeriod : kPeriodDays;
    if (period == kPeriodWeeks)
    {
        // An anchor before this date is clamped to it. The selection first moves back by the whole
        // weeks it lay before: 10 days before gives w = (10 + 6) / 7 = 2, so point 3 is selected.
        // When a day cannot be worked out, d is 0 and point 5 is selected.
        const int64_t earliest = LocalMidnight(1970, 3, 30);
        if (m_tGraphAnchor < earliest)
        {
            int64_t from = 0;
            int64_t to = 0;
            const int64_t d = LocalDay(m_tGraphAnchor, &from) && LocalDay(earliest, &to) ? to - from : 0;
            const int64_t w = (d + 6) / 7;
            m_pRunGraph->SetSelectedPoint(w < 6 ? static_cast<int>(5 - w) : 5);
            m_tGraphAnchor = earliest;
        }
        int64_t anchorDay = 0;
        if (!LocalDay(m_tGraphAnchor, &anchorDay))
            return;
        // Filled newest first: point k lies (points - 1 - k) weeks before the anchor. With 6
        // points, k = 3 is 14 days back.
        for (int k = points - 1; k >= 0; --k)
        {
            const int64_t reference = anchorDay - 7 * static_cast<int64_t>(points - 1 - k);
            const RunWeek week = RunWeekOfDay(reference);
            GraphPoint &point = s.m_series[0].m_points[static_cast<std::size_t>(k)];
            // Labels the point with the day numbers of its Monday and Sunday, so a week across two
            // months reads like "29-4".
            point.m_strFirstLabel.Format(u"%d-%d", week.monday.day, week.sunday.day);
            point.m_strSecondLabel = LoadStringText(kStrWeekLabel);
            point.m_strSecondLabel.AppendFormat(u" %d", week.number);
            // The week's own seven days: the label and the sums can never name different weeks.
            uint32_t run = 0;
            uint32_t walk = 0;
            // When there is no store or the read fails, SetDistances is not called and the point
            // keeps the preset's value.
            if (m_pDatabase && m_pDatabase->GetRangeStats(&week.monday, 7, nullptr, nullptr, nullptr, &run,
                                                          &walk, nullptr, nullptr))
                SetDistances(s, static_cast<std::size_t>(k), run, walk, m_bMetric);
        }
    }
    else if (period == kPeriodMonths)
    {
        // An anchor before this month is clamped to it, and the selection follows the old month.
        // January 1971 selects 10, and March to December 1970 select month - 3 (March is 0).
        // January or February 1970 leave the selection as it was. Anything else, including an
        // instant that could not be broken down, selects 11.
        const int64_t earliest = LocalMidnight(1971, 2, 1);
        if (m_tGraphAnchor < earliest)
        {
            vxsys::LocalFields old{};
            vxsys::LocalFieldsFromTime(m_tGraphAnchor, &old);
            if (old.year == 1971 && old.month == 1)
                m_pRunGraph->SetSelectedPoint(10);
            else if (old.year == 1970 && old.month >= 3)
                m_pRunGraph->SetSelectedPoint(old.month - 3);
            else if (!(old.year == 1970 && old.month <= 2))
                m_pRunGraph->SetSelectedPoint(11);
            m_tGraphAnchor = earliest;
        }
        vxsys::LocalFields anchor{};
        if (!vxsys::LocalFieldsFromTime(m_tGraphAnchor, &anchor))
            return;
        // Months are counted as year * 12 + month - 1. For example, anchor March 2024 with 12
        // points gives a newest of 24290 and an oldest of 24279, which is April 2023.
        const int64_t newest = static_cast<int64_t>(anchor.year) * 12 + anchor.month - 1;
        const int64_t oldest = newest - (points - 1);
        for (int k = points - 1; k >= 0; --k)
        {
            const int month = static_cast<int>((oldest + k) % 12) + 1;
            GraphPoint &point = s.m_series[0].m_points[static_cast<std::size_t>(k)];
            // Without a calendar, the names come from the string table. This relies on the short
            // month ids running on in order from kStrShortJan.
            point.m_strFirstLabel = m_pCalendar ? CString(m_pCalendar->GetMonthName(month))
                                                : LoadStringText(kStrShortJan - 1 + static_cast<UINT>(month));
            point.m_strSecondLabel = CString();
        }
        // The buffers hold at most kMaxPoints. A preset with more points gets no distances from
        // the store, and the points keep the preset's values.
        std::array<uint32_t, GraphSettings::kMaxPoints> run{};
        std::array<uint32_t, GraphSettings::kMaxPoints> walk{};
        if (points <= static_cast<int>(run.size()) && m_pDatabase &&
            m_pDatabase->GetMonthSeries(static_cast<int>(oldest % 12) + 1, static_cast<int>(oldest / 12),
                                        points, run.data(), walk.data()))
            for (int k = 0; k < points; ++k)
                SetDistances(s, static_cast<std::size_t>(k), run[static_cast<std::size_t>(k)],
                             walk[static_cast<std::size_t>(k)], m_bMetric);
    }
    else
    {
        // An anchor before 7 March 1970 is clamped to it. An anchor on 1 to 6 March 1970 selects
        // point day - 1, and any other selects point 6.
        const int64_t earliest = LocalMidnight(1970, 3, 7);
        if (m_tGraphAnchor < earliest)
        {
            vxsys::LocalFields old{};
            vxsys::LocalFieldsFromTime(m_tGraphAnchor, &old);
            m_pRunGraph->SetSelectedPoint(old.year == 1970 && old.month == 3 ? old.day - 1 : 6);
            m_tGraphAnchor = earliest;
        }
        int64_t anchorDay = 0;
        if (!LocalDay(m_tGraphAnchor, &anchorDay))
            return;
        for (int k = points - 1; k >= 0; --k)
        {
            // Point k lies (points - 1 - k) calendar days before the anchor's day, so the labels
            // never depend on clock time.
            const int64_t day = anchorDay - (points - 1 - k);
            const DateParts date = PartsOfDay(day);
            GraphPoint &point = s.m_series[0].m_points[static_cast<std::size_t>(k)];
            point.m_strFirstLabel.Format(u"%d", date.day);
            // m_strDayNames is indexed Sunday first, matching WeekdayOfDay.
            point.m_strSecondLabel = m_strDayNames[static_cast<std::size_t>(WeekdayOfDay(day))];
            if (heartRate)
            {
                // The store leaves its outputs alone when it cannot read: no day shows another's value.
                TimeParts time{};
                uint32_t runTime = 0;
                uint8_t before = 0;
                uint8_t after = 0;
                // The point plots the `after` reading. A missing store or a failed read plots 0.
                if (!m_pDatabase || !m_pDatabase->GetHeartRateOfDay(&date, &time, &runTime, &before, &after))
                    after = 0;
                point.m_fValue = after;
            }
            else if (calories)
            {
                uint32_t value = 0;
                // A missing store or a failed read plots 0 for that day.
                if (!m_pDatabase || !m_pDatabase->GetDayCalories(&date, &value))
                    value = 0;
                point.m_fValue = static_cast<float>(value);
            }
            else
            {
                uint32_t run = 0;
                uint32_t walk = 0;
                // As with weeks, a failed day read leaves the point at the preset's value.
                if (m_pDatabase && m_pDatabase->GetDayDistances(&date, &run, &walk))
                    SetDistances(s, static_cast<std::size_t>(k), run, walk, m_bMetric);
            }
        }
    }
    // `settings` is owned here and released when this method returns.
    m_pRunGraph->Draw(settings.get(), m_nLanguage);
}

// ---- the graph buttons -------------------------------------------------------------------------

void CKVTDlg::ChooseGraph(int measure, int period, UINT pressed)
{
    // The handlers are reached through static callbacks, so the dialog is looked up from the main
    // window instead of used through `this`.
    CKVTDlg *dlg = FromMainWindow();
    if (!dlg)
        return;
    // Every measure and period button except the pressed one becomes clickable, heart rate only
    // with data. The bars and line buttons are left alone.
    for (UINT id : {kCtlGraphDays, kCtlGraphWeeks, kCtlGraphMonths, kCtlGraphHeartRate, kCtlGraphCalories})
        EnableItem(dlg, id, id != pressed && (id != kCtlGraphHeartRate || dlg->m_bHasHeartRate));
    dlg->m_nGraphMeasure = measure;
    dlg->m_nGraphPeriod = period;
    if (dlg->m_pCalendar)
        dlg->m_pCalendar->SetViewMode(period == kPeriodWeeks ? 1 : 0);
    // A new measure or period always starts again at the calendar's date with its newest point
    // selected.
    dlg->m_bResetGraphScroll = TRUE;
    const std::weak_ptr<int> life = dlg->LifeToken();
    dlg->BuildRunGraph();
    if (!life.expired())
        dlg->UpdateRunDetails();
}

// Acts only when the pressed button reports state 1; any other state leaves the form and graph as
// they were.
void CKVTDlg::ChooseForm(int form, UINT pressed, UINT other)
{
    CKVTDlg *dlg = FromMainWindow();
    if (!dlg)
        return;
    auto *button = dynamic_cast<UIButton *>(dlg->GetDlgItem(static_cast<int>(pressed)));
    if (!button || button->GetState() != 1)
        return;
    button->EnableWindow(FALSE);
    if (auto *otherButton = dynamic_cast<UIButton *>(dlg->GetDlgItem(static_cast<int>(other))))
    {
        otherButton->EnableWindow(TRUE);
        // The other button is enabled again and unchecked, so exactly one of the pair shows as
        // chosen.
        otherButton->SetCheck(0);
    }
    dlg->m_nGraphForm = form;
    const std::weak_ptr<int> life = dlg->LifeToken();
    dlg->BuildRunGraph();
    if (!life.expired())
        dlg->Invalidate(TRUE);
}

void CKVTDlg::OnGraphDays()
{
    ChooseGraph(kMeasureDistance, kPeriodDays, kCtlGraphDays);
}

void CKVTDlg::OnGraphWeeks()
{
    ChooseGraph(kMeasureDistance, kPeriodWeeks, kCtlGraphWeeks);
}

void CKVTDlg::OnGraphMonths()
{
    ChooseGraph(kMeasureDistance, kPeriodMonths, kCtlGraphMonths);
}

void CKVTDlg::OnGraphHeartRate()
{
    ChooseGraph(kMeasureHeartRate, kPeriodDays, kCtlGraphHeartRate);
}

void CKVTDlg::OnGraphMeasure2()
{
    ChooseGraph(kMeasureCalories, kPeriodDays, kCtlGraphCalories);
}

// Form 0 is chosen from the bars button and form 1 from the line button; CreatePreset maps each
// form to its presets.
void CKVTDlg::OnGraphOptionOff()
{
    ChooseForm(0, kCtlGraphBars, kCtlGraphLine);
}

void CKVTDlg::OnGraphOptionOn()
{
    ChooseForm(1, kCtlGraphLine, kCtlGraphBars);
}

// ---- the run graph's and the calendar's messages -------------------------------------------------

namespace
{
// Like the first LocalMidnight, but it reports whether the conversion succeeded.
bool LocalMidnight(int year, int month, int day, int64_t *out)
{
    return vxsys::LocalTimeFromFields(vxsys::LocalFields{year, month, day, 0, 0, 0, 0}, out);
}

// The date `days` calendar days from `date` at the same local time of day.
bool AddDays(int64_t date, int64_t days, int64_t *out)
{
    vxsys::LocalFields f{};
    if (!vxsys::LocalFieldsFromTime(date, &f))
        return false;
    // Steps in civil day numbers, so a daylight-saving change cannot skip or repeat a day. For
    // example, 31 March plus 1 gives 1 April.
    const vxtime::CivilDate to = vxtime::CivilFromDays(
        vxtime::DaysFromCivil(f.year, static_cast<unsigned>(f.month), static_cast<unsigned>(f.day)) + days);
    // Targets outside the years 1900 to 9999 fail instead of being passed to the local-time
    // conversion.
    if (to.year < 1900 || to.year > 9999)
        return false;
    return vxsys::LocalTimeFromFields(vxsys::LocalFields{static_cast<int>(to.year),
                                                         static_cast<int>(to.month), static_cast<int>(to.day),
                                                         f.hour, f.minute, f.second, 0},
                                      out);
}

// The date `months` calendar months from `date` at the same local time of day; a day the
// target month lacks becomes its last day.
bool AddMonths(int64_t date, int64_t months, int64_t *out)
{
    vxsys::LocalFields f{};
    if (!vxsys::LocalFieldsFromTime(date, &f))
        return false;
    // For example, 31 January 2024 plus 1 gives index 2024 * 12 + 1, which is February 2024. Its
    // last day is 29, so the result is 29 February.
    const int64_t index = static_cast<int64_t>(f.year) * 12 + (f.month - 1) + months;
    if (index < 1900 * 12 || index > 9999 * 12 + 11)
        return false;
    const int year = static_cast<int>(index / 12);
    const int month = static_cast<int>(index % 12) + 1;
    DateParts first{};
    DateParts last{};
    if (!vxtime::DaysInMonth(year, month, &first, &last))
        return false;
    const int day = f.day < last.day ? f.day : last.day;
    return vxsys::LocalTimeFromFields(vxsys::LocalFields{year, month, day, f.hour, f.minute, f.second, 0},
                                      out);
}

// `steps` periods of the graph before `date` (after it for a negative count).
bool StepBackByPeriod(int64_t date, int period, int64_t steps, int64_t *out)
{
    // Any period other than the three known ones fails, and the caller then leaves the date
    // unchanged.
    switch (period)
    {
    case kPeriodDays:
        return AddDays(date, -steps, out);
    case kPeriodWeeks:
        return AddDays(date, -steps * 7, out);
    case kPeriodMonths:
        return AddMonths(date, -steps, out);
    default:
        return false;
    }
}

// Before this date the graph's window no longer slides back a whole screen.
bool ScrollResetLimit(int period, int64_t *out)
{
    // Each limit is one period after BuildRunGraph's earliest anchor: 8 March 1970 for days, 6
    // April 1970 for weeks, and 1 March 1971 for months or any other period.
    switch (period)
    {
    case kPeriodDays:
        return LocalMidnight(1970, 3, 8, out);
    case kPeriodWeeks:
        return LocalMidnight(1970, 4, 6, out);
    default:
        return LocalMidnight(1971, 3, 1, out);
    }
}

CKVTDlg *MainDialog()
{
    auto *main = dynamic_cast<CKVTDlg *>(AfxGetMainWnd());
    // Null when the main window is not a CKVTDlg or its window no longer exists. Callers then send
    // nothing.
    return main && ::IsWindow(main->GetSafeHwnd()) ? main : nullptr;
}
} // namespace

// SendMessage is synchronous, so the point is handled before the graph's callback returns. The
// control id travels in wParam.
void CKVTDlg::GraphPointCallback(UINT id, int point)
{
    if (CKVTDlg *main = MainDialog())
        main->SendMessage(WM_KVT_GRAPH_POINT, id, point);
}

void CKVTDlg::GraphPrevCallback(UINT id)
{
    if (CKVTDlg *main = MainDialog())
        main->SendMessage(WM_KVT_GRAPH_PREV, id, 0);
}

void CKVTDlg::GraphNextCallback(UINT id)
{
    if (CKVTDlg *main = MainDialog())
        main->SendMessage(WM_KVT_GRAPH_NEXT, id, 0);
}

void CKVTDlg::CalendarDateCallback(int id, int64_t date)
{
    // The handler frees the record; without a dialog to handle it, nobody else would.
    CKVTDlg *main = MainDialog();
    if (!main)
        return;
    // With the nothrow form, a failed allocation sends 0. Deleting a null pointer in the handler
    // does nothing.
    auto *record = new (std::nothrow) int64_t(date);
    main->SendMessage(WM_KVT_DATE_SELECTED, static_cast<WPARAM>(id), reinterpret_cast<LPARAM>(record));
}

// The new date is stepped from the calendar's current date by the distance between the old and new
// selection.
void CKVTDlg::OnGraphPoint(int point)
{
    if (!m_pCalendar || !m_pRunGraph)
        return;
    // The graph has moved its selection to the picked point before it called back.
    const int64_t steps = static_cast<int64_t>(m_pRunGraph->GetPrevSelectedPoint()) - point;
    int64_t date = 0;
    if (!StepBackByPeriod(m_pCalendar->m_tSelected, m_nGraphPeriod, steps, &date))
        return;
    int64_t limit = 0;
    // Landing before the limit makes the rebuild select the newest point again, because the window
    // can no longer keep its place.
    if (ScrollResetLimit(m_nGraphPeriod, &limit) && date < limit)
        m_bResetGraphScroll = TRUE;
    int64_t earliest = 0;
    // Dates before 1 March 1970 are ignored, so the calendar keeps its current date.
    if (!LocalMidnight(1970, 3, 1, &earliest) || date < earliest)
        return;
    // Both the selected and the shown date move, so the calendar's visible month follows the
    // graph.
    m_pCalendar->m_tSelected = date;
    m_pCalendar->m_tShown = date;
    m_pCalendar->Redraw();
    const std::weak_ptr<int> life = LifeToken();
    BuildRunGraph();
    if (!life.expired())
        UpdateRunDetails();
}

void CKVTDlg::OnGraphArrow(bool next)
{
    if (!m_pCalendar)
        return;
    // Days and weeks are stepped by the calendar itself. Only months are stepped here.
    if (m_nGraphPeriod != kPeriodMonths)
    {
        // The calendar keeps its own limits and reports the new date itself.
        if (next)
            m_pCalendar->StepForward();
        else
            m_pCalendar->StepBack();
        return;
    }
    int64_t limit = 0;
    // Forward stops once the selection reaches December 2037, and back stops below April 1970.
    if (next ? !LocalMidnight(2037, 12, 1, &limit) || m_pCalendar->m_tSelected >= limit
             : !LocalMidnight(1970, 4, 1, &limit) || m_pCalendar->m_tSelected < limit)
        return;
    int64_t date = 0;
    if (!AddMonths(m_pCalendar->m_tSelected, next ? 1 : -1, &date))
        return;
    m_pCalendar->m_tSelected = date;
    m_pCalendar->m_tShown = date;
    m_pCalendar->Redraw();
    // Goes through the same path as a calendar click, so OnDateSelected rebuilds the graph and
    // details.
    CalendarDateCallback(kCtlCalendar, date);
}

void CKVTDlg::OnDateSelected(LPARAM record)
{
    // The graph and the panel read the date from the calendar; the record only has to go.
    delete reinterpret_cast<int64_t *>(record);
    // Every new date, whether from the calendar or from a month arrow, restarts the graph at its
    // newest point.
    m_bResetGraphScroll = TRUE;
    const std::weak_ptr<int> life = LifeToken();
    BuildRunGraph();
    if (!life.expired())
        UpdateRunDetails();
}
