/*
 * Exercises the text helpers of the goal list box: filling date patterns, formatting packed dates
 * per language, describing a goal, saying how much of it is still to go, dating when it was
 * reached and breaking long status lines. Goal builds a list item from the few fields each case
 * varies. By default the item has a 31-day period from 2009-03-01 to 2009-04-01 in kilometres, and
 * its reached flag is set from achieved >= target. Tests whose text depends on the language create
 * uitest::ProgramStrings first; FillDatePattern and BreakStatusText take all their text as
 * arguments and need none. GoalDescriptionText and Utf8 only reshape output for comparison and
 * failure messages.
 */
#include <gtest/gtest.h>
#include <string>

#include "store/PackedDate.h"
#include "tests/support/TestEnvironment.h"
#include "tests/ui/UiTestSupport.h"
#include "ui/UIListBoxText.h"

using vxtime::PackDate;
using Item = UIListBox::CListBoxItem;

namespace
{
// Kind 0 is a distance in metres, 1 a time in seconds and 2 calories, as the expected texts show:
// 5000 with distance unit 1 reads 5.0 km, 1609 with unit 0 reads 1.0 miles and 7200 reads 2 hours.
// Period unit 0 gives hours, 1 days, 2 weeks, 3 months and 4 years, and 9 reads as years too.
Item Goal(int kind, UINT target, UINT achieved, int distanceUnit = 1, int periodUnit = 1,
          UINT periodCount = 31, uint32_t start = PackDate(2009, 3, 1), uint32_t end = PackDate(2009, 4, 1))
{
    Item item;
    item.m_nKind = static_cast<GoalKind>(kind);
    item.m_nTarget = target;
    item.m_nAchieved = achieved;
    item.m_nDistanceUnit = distanceUnit;
    item.m_nPeriodUnit = periodUnit;
    item.m_nPeriodCount = periodCount;
    item.m_nStartDate = start;
    item.m_nEndDate = end;
    // Kept in step with achieved >= target so the reached cases need no extra argument; a target
    // of 0 counts as reached with nothing achieved.
    item.m_bReached = achieved >= target;
    return item;
}

// The description as the list draws it, with plain spaces where the figures are held to their units.
std::u16string GoalDescriptionText(const Item &item, WORD language)
{
    // GoalDescriptionToDraw joins each figure to its unit with U+00A0; swapping those for spaces
    // lets the expected texts be written with ordinary spaces.
    std::u16string text = vxui::GoalDescriptionToDraw(item, language);
    for (char16_t &c : text)
        if (c == u'\u00A0')
            c = u' ';
    return text;
}

// Builds an ASCII copy for failure messages only: each code unit below 0x80 becomes one char and
// any other, CJK text and surrogates included, becomes '?'.
std::string Utf8(const std::u16string &s)
{
    std::string out;
    for (char16_t c : s)
        out += c < 0x80 ? static_cast<char>(c) : '?';
    return out;
}

// %m and %d are padded to two digits (3 gives 03, 7 gives 07), %Y gives the year, %b puts in the
// month name passed as the third argument and %% gives one %. Any other % sequence, and a % at the
// very end, is copied as it stands.
TEST(ListBoxText, DatePatternIsFilledByPlaceholderName)
{
    const uint32_t date = PackDate(2009, 3, 7);
    const struct
    {
        const char16_t *pattern;
        const char16_t *text;
    } cases[] = {
        {u"%m/%d/%Y", u"03/07/2009"},
        {u"%d.%m.%Y", u"07.03.2009"},
        {u"%Y-%m-%d", u"2009-03-07"},
        {u"%Y年%m月%d日", u"2009年03月07日"},
        {u"%b %Y", u"Mar 2009"},
        {u"%d %b", u"07 Mar"},
        {u"100%% %Y", u"100% 2009"},
        {u"%q%Y%", u"%q2009%"},
        {u"%s %d", u"%s 07"}, // a printf conversion is not a placeholder and reads nothing
        {u"", u""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(vxui::FillDatePattern(c.pattern, date, u"Mar"), c.text) << Utf8(c.pattern);
    // Quotes, NULs and lone surrogates pass through; a month name is put in as it stands.
    const std::u16string hostile(u"\"%Y\"\0\xD800%m", 8);
    EXPECT_EQ(vxui::FillDatePattern(hostile, date, u"Mar"), std::u16string(u"\"2009\"\0\xD800"
                                                                           u"03",
                                                                           10));
    // The month name is inserted once and not scanned again, so placeholders inside it stay as
    // text.
    EXPECT_EQ(vxui::FillDatePattern(u"%b", date, u"%Y%%"), u"%Y%%");
    // Out-of-range parts are written as they are, never read beyond anything.
    EXPECT_EQ(vxui::FillDatePattern(u"%m/%d/%Y", PackDate(65535, 255, 255), u""), u"255/255/65535");
}

// 1033 writes month/day/year, 1031 day.month.year and 2052 year-month-day, every part padded to
// two digits.
TEST(ListBoxText, DatesInEachLanguagesOrder)
{
    uitest::ProgramStrings strings;
    const uint32_t date = PackDate(2009, 3, 29);
    EXPECT_EQ(vxui::FormatPackedDate(date, 1033), u"03/29/2009");
    EXPECT_EQ(vxui::FormatPackedDate(date, 1031), u"29.03.2009");
    EXPECT_EQ(vxui::FormatPackedDate(date, 2052), u"2009-03-29");
    // The exact form for 1028 is not pinned; for it and the other three the loop only checks that
    // every part appears and that no % is left unfilled.
    for (WORD lang : {1033, 1031, 1028, 2052})
    {
        const std::u16string text = vxui::FormatPackedDate(date, lang);
        EXPECT_NE(text.find(u"2009"), std::u16string::npos) << lang;
        EXPECT_NE(text.find(u"03"), std::u16string::npos) << lang;
        EXPECT_NE(text.find(u"29"), std::u16string::npos) << lang;
        EXPECT_EQ(text.find(u'%'), std::u16string::npos) << lang;
    }
    // A language without the table gives an empty date rather than a pattern.
    EXPECT_EQ(vxui::FormatPackedDate(date, 1036), u"");
}

// Distance targets print with one decimal, so 5060 m gives 5.1 km, while time targets are cut to
// whole hours, so 7199 s gives 1, and the time unit stays plural. The period unit is singular only
// for a count of 1: a count of 0 still reads 0 day. The second line gives the start date in the
// language's order.
TEST(ListBoxText, Description)
{
    uitest::ProgramStrings strings;
    const struct
    {
        Item item;
        const char16_t *text;
    } cases[] = {
        {Goal(0, 5000, 0, 1), u"5.0 km 31 days\nStart from 03/01/2009"},
        {Goal(0, 1609, 0, 0), u"1.0 miles 31 days\nStart from 03/01/2009"},
        {Goal(0, 5060, 0, 1), u"5.1 km 31 days\nStart from 03/01/2009"},
        {Goal(1, 7200, 0), u"2 hours 31 days\nStart from 03/01/2009"},
        {Goal(1, 7199, 0), u"1 hours 31 days\nStart from 03/01/2009"},
        {Goal(2, 300, 0), u"300 cal 31 days\nStart from 03/01/2009"},
        {Goal(2, 4000000000u, 0), u"4000000000 cal 31 days\nStart from 03/01/2009"},
        {Goal(2, 300, 0, 1, 1, 1), u"300 cal 1 day\nStart from 03/01/2009"},
        {Goal(2, 300, 0, 1, 1, 0), u"300 cal 0 day\nStart from 03/01/2009"},
        {Goal(2, 300, 0, 1, 0, 1), u"300 cal 1 hour\nStart from 03/01/2009"},
        {Goal(2, 300, 0, 1, 0, 5), u"300 cal 5 hours\nStart from 03/01/2009"},
        {Goal(2, 300, 0, 1, 2, 1), u"300 cal 1 week\nStart from 03/01/2009"},
        {Goal(2, 300, 0, 1, 2, 2), u"300 cal 2 weeks\nStart from 03/01/2009"},
        {Goal(2, 300, 0, 1, 3, 1), u"300 cal 1 month\nStart from 03/01/2009"},
        {Goal(2, 300, 0, 1, 3, 3), u"300 cal 3 months\nStart from 03/01/2009"},
        {Goal(2, 300, 0, 1, 4, 1), u"300 cal 1 year\nStart from 03/01/2009"},
        {Goal(2, 300, 0, 1, 9, 2), u"300 cal 2 years\nStart from 03/01/2009"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(GoalDescriptionText(c.item, 1033), c.text) << Utf8(c.text);
    // In German 36000 s gives 10 Std., period unit 2 with count 2 gives 2 Wochen and the start
    // date follows day.month.year.
    EXPECT_EQ(GoalDescriptionText(Goal(1, 36000, 0, 1, 2, 2), 1031),
              u"10 Std. 2 Wochen\nBeginn am 01.03.2009");
    // As drawn, each figure stays with its unit.
    EXPECT_EQ(vxui::GoalDescriptionToDraw(Goal(0, 5060, 0, 1), 1033),
              u"5.1\u00A0km 31\u00A0days\nStart from 03/01/2009");
    EXPECT_EQ(vxui::GoalDescriptionToDraw(Goal(1, 36000, 0, 1, 2, 2), 1031),
              u"10\u00A0Std. 2\u00A0Wochen\nBeginn am 01.03.2009");
}

// Remaining is target minus achieved. For time, 7200 - 5400 = 1800 s is under 3600 and reads less
// than 1, 7140 s is cut to 1 and 35999 s to 9. For distance, 99 m is under a tenth of a km and
// reads less than 0.1, 100 m reads 0.1, and 2500 m in miles (about 1.55) reads 1.6.
TEST(ListBoxText, StillToGo)
{
    uitest::ProgramStrings strings;
    const struct
    {
        Item item;
        const char16_t *text;
    } cases[] = {
        // Time in whole hours: "less than 1" only while not one whole hour is left.
        {Goal(1, 7200, 5400), u"less than 1hours to go"}, // 30 minutes
        {Goal(1, 7200, 7199), u"less than 1hours to go"},
        {Goal(1, 7200, 0), u"2hours to go"},
        {Goal(1, 7140, 0), u"1hours to go"}, // 1 h 59 min
        {Goal(1, 3600, 0), u"1hours to go"},
        {Goal(1, 36000, 1), u"9hours to go"},
        // Calories: at least one is always left while the goal is open.
        {Goal(2, 300, 299), u"1cal to go"},
        {Goal(2, 300, 0), u"300cal to go"},
        // Distance in tenths of the user's unit.
        {Goal(0, 5000, 4950, 1), u"less than 0.1km to go"}, // 0.05 km
        {Goal(0, 5000, 4901, 1), u"less than 0.1km to go"},
        {Goal(0, 5000, 4900, 1), u"0.1km to go"},
        {Goal(0, 5000, 0, 1), u"5.0km to go"},
        {Goal(0, 5000, 2500, 0), u"1.6miles to go"},
        {Goal(0, 5000, 4900, 0), u"less than 0.1miles to go"},
        // Reached goals have nothing to go.
        {Goal(0, 5000, 5000, 1), u""},
        {Goal(1, 3600, 9999), u""},
        {Goal(2, 0, 0), u""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(vxui::GoalToGoText(c.item, 1033), c.text) << Utf8(c.text);
    // The German and Chinese texts place the figure inside each language's own phrase, with the
    // unit taken from that language.
    EXPECT_EQ(vxui::GoalToGoText(Goal(1, 7200, 0), 1031), u"noch 2Std.");
    EXPECT_EQ(vxui::GoalToGoText(Goal(1, 7200, 5400), 2052), u"还差不到1小时");
}

// The reached date is the calendar day before the end date. 2009-04-01 gives 03/31/2009,
// 2009-03-01 gives 02/28 and 2008-03-01 gives the leap day 02/29/2008, and the step back also
// crosses a year end.
TEST(ListBoxText, ReachedOnTheLastDayOfThePeriod)
{
    uitest::ProgramStrings strings;
    const struct
    {
        const char *tz;
        uint32_t end;
        const char16_t *text;
    } cases[] = {
        {"UTC", PackDate(2009, 4, 1), u"on 03/31/2009"},
        {"UTC", PackDate(2009, 3, 1), u"on 02/28/2009"},
        {"UTC", PackDate(2008, 3, 1), u"on 02/29/2008"},
        {"UTC", PackDate(2010, 1, 1), u"on 12/31/2009"},
        // The day the clocks go forward is a whole calendar day.
        {"Europe/Berlin", PackDate(2009, 3, 30), u"on 03/29/2009"},
        {"Europe/Berlin", PackDate(2009, 10, 26), u"on 10/25/2009"},
        // An end date that cannot be counted back from gives no date.
        {"UTC", 0, u"on"},
        {"UTC", PackDate(2009, 13, 1), u"on"},
    };
    for (const auto &c : cases)
    {
        // The zone is set for one loop pass only. The Berlin cases end the day after a clock
        // change, when the day before is 23 or 25 hours long, so a fixed 24-hour step back from
        // midnight could land on the wrong date.
        vxtest::ScopedTimeZone zone(c.tz);
        // Only the end date varies; the start of 2009-01-01 and an achieved value equal to the
        // target of 100 keep the goal reached.
        Item item = Goal(2, 100, 100, 1, 1, 1, PackDate(2009, 1, 1), c.end);
        EXPECT_EQ(vxui::GoalReachedText(item, 1033), c.text) << c.tz << " " << Utf8(c.text);
    }
    Item item = Goal(2, 100, 100, 1, 1, 1, PackDate(2009, 1, 1), PackDate(2009, 3, 30));
    // German writes am and day.month.year for the same day before 2009-03-30.
    EXPECT_EQ(vxui::GoalReachedText(item, 1031), u"am 29.03.2009");
}

// A text of up to 16 characters stays whole. A longer one breaks at the last space that leaves at
// most 16 characters on the first line, as with less than 1hours at exactly 16. Without such a
// space it breaks at the first space after that, and with no space at all it stays whole, as the
// 18-character CJK text does.
TEST(ListBoxText, LongStatusTextsBreakAtASpace)
{
    const struct
    {
        const char16_t *in;
        const char16_t *out;
    } cases[] = {
        {u"less than 0.1miles to go", u"less than\n0.1miles to go"},
        {u"less than 1hours to go", u"less than 1hours\nto go"},
        {u"123.4miles to go", u"123.4miles to go"},    // 16 characters stay whole
        {u"1234.5miles to go", u"1234.5miles to\ngo"}, // 17
        {u"abcdefghijklmnopq rs", u"abcdefghijklmnopq\nrs"},
        {u"abcdefghijklmnopqrs", u"abcdefghijklmnopqrs"},
        {u"还差不到0.1公里还差不到0.1公里", u"还差不到0.1公里还差不到0.1公里"},
        {u"", u""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(vxui::BreakStatusText(c.in), c.out) << Utf8(c.in);
}
} // namespace
