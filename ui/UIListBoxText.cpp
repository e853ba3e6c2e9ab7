/*
 * Builds the texts drawn in a goal box from a list item and the language's string table. Every
 * string is loaded by id through Load, and the dates go through FillDatePattern, which
 * FormatPackedDate feeds with the language's pattern and short month name. GoalDescriptionToDraw
 * joins target, period and start date. GoalToGoText asks vxgoal for the progress and what is left,
 * and GoalReachedText dates the day before the end date. BreakStatusText then splits a long status
 * once.
 */
#include "ui/UIListBoxText.h"

#include "resources/StringIds.h"
#include "store/GoalProgress.h"
#include "store/PackedDate.h"
#include "store/Units.h"

namespace vxui
{
namespace
{
constexpr UINT kDatePattern = kStrFormatShortDate;
constexpr UINT kFirstMonthName = kStrShortJan; // "Jan" .. "Dec" at 307-318
constexpr UINT kStartFrom = kStrStartFrom;
constexpr UINT kOn = kStrOnWord;
constexpr UINT kLessThanOne = kStrLessThanOneToGo;
constexpr UINT kWholeToGo = kStrWholeToGo;
constexpr UINT kLessThanTenth = kStrLessThanTenthToGo;
constexpr UINT kTenthsToGo = kStrTenthsToGo;
constexpr UINT kHours = kStrUnitHours;
constexpr UINT kCalories = kStrUnitCal;
constexpr UINT kMiles = kStrUnitMiles;
constexpr UINT kKilometres = kStrUnitKm;

constexpr std::size_t kStatusLine = 16;

// Loads string id in the given language into a CString and hands its text back as a u16string.
std::u16string Load(UINT id, WORD language)
{
    CString text;
    text.LoadString(nullptr, id, language);
    return text.str();
}

template <typename... Args> std::u16string Format(const std::u16string &format, const Args &...args)
{
    return vxwin::FormatW(format, args...);
}

// The goal list keeps each goal's own unit flag: 0 miles, otherwise kilometres.
bool Metric(int distanceUnit)
{
    return distanceUnit != 0;
}

UINT DistanceWord(int distanceUnit)
{
    return distanceUnit == 0 ? kMiles : kKilometres;
}

// The unit word of a period: singular below 2, plural otherwise.
UINT PeriodWord(int unit, UINT count)
{
    static const UINT kSingular[] = {kStrUnitHour, kStrUnitDay, kStrUnitWeek, kStrUnitMonth, kStrUnitYear};
    static const UINT kPlural[] = {kStrUnitHours, kStrUnitDays, kStrUnitWeeks, kStrUnitMonths, kStrUnitYears};
    // Units outside 0 to 4 are clamped: -1 gives the hour words and 7 the year words. A count of 0
    // or 1 takes the singular.
    const int index = unit <= 0 ? 0 : unit >= 4 ? 4 : unit;
    return count < 2 ? kSingular[index] : kPlural[index];
}
} // namespace

std::u16string FillDatePattern(std::u16string_view pattern, uint32_t packedDate,
                               std::u16string_view monthName, bool twoDigits)
{
    const char16_t *number = twoDigits ? u"%02d" : u"%d";
    std::u16string out;
    for (std::size_t i = 0; i < pattern.size(); ++i)
    {
        // A '%' that ends the pattern has no name after it, so it is copied as an ordinary
        // character.
        if (pattern[i] != u'%' || i + 1 == pattern.size())
        {
            out.push_back(pattern[i]);
            continue;
        }
        switch (pattern[i + 1])
        {
        case u'Y':
            // The year is never padded, whatever twoDigits says.
            out += vxwin::FormatW(u"%d", vxtime::PackedYear(packedDate));
            break;
        case u'm':
            out += vxwin::FormatW(number, vxtime::PackedMonth(packedDate));
            break;
        case u'd':
            out += vxwin::FormatW(number, vxtime::PackedDay(packedDate));
            break;
        case u'b':
            out += monthName;
            break;
        case u'%':
            out.push_back(u'%');
            break;
        // An unknown name keeps its '%'. The continue skips the ++i below, so the next pass copies
        // the letter as plain text and "%x" stays "%x".
        default:
            out.push_back(pattern[i]);
            continue;
        }
        // Steps over the placeholder's name letter, which the switch has already consumed.
        ++i;
    }
    return out;
}

std::u16string FormatPackedDate(uint32_t packedDate, WORD language)
{
    const int month = vxtime::PackedMonth(packedDate);
    // A month outside 1 to 12 gives an empty name, so %b fills nothing and no string is loaded
    // past the twelve month names.
    const std::u16string monthName =
        month >= 1 && month <= 12 ? Load(kFirstMonthName + static_cast<UINT>(month) - 1, language) : u"";
    return FillDatePattern(Load(kDatePattern, language), packedDate, monthName);
}

std::u16string GoalDescriptionToDraw(const UIListBox::CListBoxItem &item, WORD language)
{
    // Each figure is joined to its unit by a no-break space.
    const char16_t *figureAndUnit = u"%s\u00A0%s";
    std::u16string number;
    UINT unit = 0;
    switch (item.m_nKind)
    {
    case GoalKind::Distance:
        // The target is shown in the item's own distance unit with one decimal place.
        number =
            vxwin::FormatW(u"%.1f", vxunits::DistanceInUnit(item.m_nTarget, Metric(item.m_nDistanceUnit)));
        unit = DistanceWord(item.m_nDistanceUnit);
        break;
    case GoalKind::Time:
        number = vxwin::FormatW(u"%u", vxunits::WholeHours(item.m_nTarget));
        unit = kHours;
        break;
    default:
        number = vxwin::FormatW(u"%u", item.m_nTarget);
        unit = kCalories;
        break;
    }
    const std::u16string target = vxwin::FormatW(figureAndUnit, number, Load(unit, language));
    const std::u16string period =
        vxwin::FormatW(figureAndUnit, vxwin::FormatW(u"%u", item.m_nPeriodCount),
                       Load(PeriodWord(item.m_nPeriodUnit, item.m_nPeriodCount), language));
    const std::u16string start =
        vxwin::FormatW(u"%s %s", Load(kStartFrom, language), FormatPackedDate(item.m_nStartDate, language));
    // Target and period are joined by an ordinary space, the only place the first line may wrap.
    // The start date always goes on a second line.
    return vxwin::FormatW(u"%s\n%s", vxwin::FormatW(u"%s %s", target, period), start);
}

std::u16string GoalToGoText(const UIListBox::CListBoxItem &item, WORD language)
{
    // A reached goal has nothing to go, so the text is empty.
    const vxgoal::GoalProgress progress = vxgoal::Progress(item.m_nKind, item.m_nTarget, item.m_nAchieved);
    if (progress.reached)
        return {};
    const vxgoal::StillToGo left = vxgoal::ToGo(progress, Metric(item.m_nDistanceUnit));
    if (item.m_nKind == GoalKind::Distance)
    {
        const std::u16string unit = Load(DistanceWord(item.m_nDistanceUnit), language);
        // When not even one step of distance is left, the text carries only the unit word and no
        // figure.
        if (left.belowStep)
            return Format(Load(kLessThanTenth, language), unit);
        return Format(Load(kTenthsToGo, language), left.distance, unit);
    }
    const std::u16string unit = Load(item.m_nKind == GoalKind::Time ? kHours : kCalories, language);
    // "less than 1" only while not even one whole unit is left.
    if (left.belowStep)
        return Format(Load(kLessThanOne, language), unit);
    return Format(Load(kWholeToGo, language), left.whole, unit);
}

std::u16string GoalReachedText(const UIListBox::CListBoxItem &item, WORD language)
{
    const std::u16string on = Load(kOn, language);
    // The end date is the first day after the goal: it was reached by the calendar day before.
    uint32_t lastDay = 0;
    // When the end date cannot be moved back a day, the text is the "on" word alone.
    if (!vxtime::ShiftPackedDate(item.m_nEndDate, -1, &lastDay))
        return on;
    return vxwin::FormatW(u"%s %s", on, FormatPackedDate(lastDay, language));
}

std::u16string BreakStatusText(std::u16string_view text)
{
    std::u16string out(text);
    if (out.size() <= kStatusLine)
        return out;
    // rfind from index 16 finds the last space at or before it. Replacing it with a line break
    // leaves at most 16 characters on the first line. For example, in a 20-character text with
    // spaces at 5 and 18, the break goes at 5.
    std::size_t at = out.rfind(u' ', kStatusLine);
    if (at == std::u16string::npos)
        at = out.find(u' ');
    // Only one space is ever replaced, so the result has at most two lines.
    if (at != std::u16string::npos)
        out[at] = u'\n';
    return out;
}
} // namespace vxui
