/*
 * Implements a month-grid date picker that draws everything into an off-screen bitmap and copies
 * it to the window when painting. Create sizes the bitmap and an inner layout area 4 pixels
 * smaller than the window. Redraw repaints the whole bitmap from the selected and shown times and
 * records the hit rectangles for the arrows, "Today" and each day cell. Click tests a point
 * against those rectangles, and the mouse handlers call back with the new date only after default
 * processing. View mode 1 steps a week at a time and highlights whole rows; mode 0 steps and
 * highlights single days.
 */
#include "ui/Calendar.h"

#include <algorithm>

#include "platform/sys/Languages.h"
#include "platform/sys/LocalTime.h"
#include "resources/ImageIds.h"
#include "resources/StringIds.h"
#include "store/DateTime.h"
#include "store/PackedDate.h"
#include "ui/Palette.h"
#include "ui/UIListBoxText.h"

namespace
{
// Index i is also grid column i, which matches IsoWeekday() - 1.
constexpr UINT kWeekdayNames[7] = {kStrDayMon, kStrDayTue, kStrDayWed, kStrDayThu,
                                   kStrDayFri, kStrDaySat, kStrDaySun}; // Monday .. Sunday
constexpr UINT kTodayCaption = kStrToday;
// Month names are loaded by adding 0..11 to this id, so the twelve short names must have
// consecutive ids starting at January.
constexpr UINT kFirstMonthName = kStrShortJan;
constexpr UINT kMonthCaption = kStrFormatMonthYear;
constexpr UINT kStepBackBitmap = kImgCalendarStepBack;
constexpr UINT kStepForwardBitmap = kImgCalendarStepForward;
constexpr UINT kPrevMonthBitmap = kImgCalendarPreviousMonth;
constexpr UINT kNextMonthBitmap = kImgCalendarNextMonth;
constexpr float kWeekdayFontSize = 7.0f;
constexpr float kDayFontSize = 8.0f;
constexpr float kCaptionFontSize = 10.0f;

using Gdiplus::REAL;
using Gdiplus::RectF;

// The string is loaded in the requested language rather than the thread's current one.
std::u16string Load(UINT id, WORD language)
{
    CString text;
    text.LoadString(nullptr, id, language);
    return text.str();
}

// Monday 1 .. Sunday 7 of a calendar date (1970-01-01 was a Thursday).
int IsoWeekday(int year, int month, int day)
{
    // The double modulo keeps the result in 0..6 for dates before 1970. For example, 1969-12-28
    // gives days = -4, and (-4 + 3) % 7 is -1, which becomes 6, so the function returns 7
    // (Sunday).
    const int64_t days =
        vxtime::DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day));
    const int64_t fromMonday = ((days + 3) % 7 + 7) % 7;
    return static_cast<int>(fromMonday) + 1;
}

int DaysInMonth(int year, int month)
{
    static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // month must be 1..12 because it indexes the table directly.
    return month == 2 && vxtime::IsLeapYear(year) ? 29 : kDays[month - 1];
}

// Returns false if the local time cannot be formed, and callers then leave their state unchanged.
bool LocalMidnight(int year, int month, int day, int64_t *out)
{
    return vxsys::LocalTimeFromFields(vxsys::LocalFields{year, month, day, 0, 0, 0, 0}, out);
}

// The returned pointer owns the image. A null result makes Width and Height report 0, so layout
// still works without the bitmap.
std::unique_ptr<Gdiplus::Image> LoadBitmapResource(UIFactory &factory, UINT id)
{
    Gdiplus::Image *image = nullptr;
    if (!factory.LoadImageFromResource(id, u"BITMAP", &image, kImageLanguage))
        return nullptr;
    return std::unique_ptr<Gdiplus::Image>(image);
}

REAL Width(const std::unique_ptr<Gdiplus::Image> &image)
{
    return image ? static_cast<REAL>(image->GetWidth()) : 0.0f;
}

REAL Height(const std::unique_ptr<Gdiplus::Image> &image)
{
    return image ? static_cast<REAL>(image->GetHeight()) : 0.0f;
}

Gdiplus::StringFormat Centred()
{
    Gdiplus::StringFormat format;
    format.SetAlignment(Gdiplus::StringAlignmentCenter);
    format.SetLineAlignment(Gdiplus::StringAlignmentCenter);
    return format;
}

// A new Arial font and brush are built for each call, and the text is centred both ways in the
// box.
void DrawCentred(Gdiplus::Graphics &g, const std::u16string &text, float points, ARGB colour,
                 const RectF &box)
{
    Gdiplus::FontFamily family(u"Arial");
    Gdiplus::Font font(&family, points, Gdiplus::FontStyleRegular, Gdiplus::UnitPoint);
    Gdiplus::SolidBrush brush{Gdiplus::Color(colour)};
    const Gdiplus::StringFormat format = Centred();
    g.DrawString(text.c_str(), static_cast<Gdiplus::INT>(text.size()), &font, box, &format, &brush);
}

void Outline(Gdiplus::Graphics &g, ARGB colour, REAL width, const RectF &r)
{
    Gdiplus::Pen pen(Gdiplus::Color(colour), width);
    g.DrawRectangle(&pen, r);
}

void Fill(Gdiplus::Graphics &g, ARGB colour, const RectF &r)
{
    Gdiplus::SolidBrush brush{Gdiplus::Color(colour)};
    g.FillRectangle(&brush, r);
}
} // namespace

namespace vxui
{
// A month outside 1..12 gives an empty name. The pattern is filled with the first day of that
// month.
std::u16string CalendarCaption(WORD language, int year, int month)
{
    const std::u16string name =
        month >= 1 && month <= 12 ? Load(kFirstMonthName + static_cast<UINT>(month) - 1, language) : u"";
    return FillDatePattern(Load(kMonthCaption, language), vxtime::PackDate(year, month, 1), name, false);
}
} // namespace vxui

// The Today caption uses 9 points for Chinese and 7 points otherwise. The selected and shown times
// both start at the current time.
CCalendar::CCalendar(WORD language)
    : m_wLanguage(language), m_fTodayFontSize(IsChinese(language) ? 9.0f : 7.0f)
{
    m_tSelected = vxsys::CurrentTime();
    m_tShown = m_tSelected;
    for (int i = 0; i < 7; ++i)
        m_strWeekdays[i] = Load(kWeekdayNames[i], language);
    m_strToday = Load(kTodayCaption, language);
    for (int i = 0; i < 12; ++i)
        m_strMonths[i] = Load(kFirstMonthName + static_cast<UINT>(i), language);
}

CCalendar::~CCalendar()
{
    if (m_hWnd)
        DestroyWindow();
}

BOOL CCalendar::Create(LPCWSTR text, DWORD style, const RECT &rect, CWnd *parent, UINT id)
{
    // Negative extents clamp to zero, and the bitmap is at least 1x1 pixels.
    m_nFullWidth = std::max<int>(0, rect.right - rect.left);
    m_nFullHeight = std::max<int>(0, rect.bottom - rect.top);
    m_pBackBuffer = std::make_unique<Gdiplus::Bitmap>(std::max(1, m_nFullWidth), std::max(1, m_nFullHeight),
                                                      Gdiplus::PixelFormat32bppARGB);
    {
        Gdiplus::Graphics g(m_pBackBuffer.get());
        g.Clear(Gdiplus::Color(vxcolour::kWhite));
    }
    // Grid, bars and arrows are laid out in this reduced size. Only the bitmap and the shadow use
    // the full size.
    m_nWidth = m_nFullWidth - 4;
    m_nHeight = m_nFullHeight - 4;
    // A static passes the mouse to its parent unless it asks for it; the calendar is all clicks.
    return CStatic::Create(text, style | SS_NOTIFY, rect, parent, id);
}

void CCalendar::SetViewMode(int mode)
{
    // Any value other than 1 becomes mode 0.
    m_nViewMode = mode == 1 ? 1 : 0;
    Redraw();
}

std::u16string CCalendar::GetMonthName(int month) const
{
    if (month < 1 || month > 12)
        return {};
    return m_strMonths[month - 1];
}

float CCalendar::CellHeight() const
{
    // The height between the bars is split into seven rows: the weekday header plus six week rows.
    // For example, 140 remaining pixels give rows 20 high.
    return static_cast<float>(m_nHeight - kTopBar - kBottomBar) / 7.0f;
}

// Uses the same layout as Redraw, but starts from a time value. It returns an empty rectangle if
// the time cannot be converted to local fields.
RectF CCalendar::GetDayCellRect(int64_t date) const
{
    vxsys::LocalFields f{};
    if (!vxsys::LocalFieldsFromTime(date, &f))
        return RectF();
    const int first = IsoWeekday(f.year, f.month, 1);
    // Row 0 is the weekday header. If a month starts on a Wednesday (first = 3), day 5 lands in
    // row (5+3-2)/7+1 = 1 and day 6, a Monday, lands in row (6+3-2)/7+1 = 2.
    const int row = (f.day + first - 2) / 7 + 1;
    const int column = IsoWeekday(f.year, f.month, f.day) - 1;
    const REAL columnWidth = static_cast<REAL>(m_nWidth) / 7.0f;
    const REAL c = CellHeight();
    return RectF(static_cast<REAL>(column) * columnWidth, static_cast<REAL>(row) * c + kTopBar, columnWidth,
                 c);
}

// Returns the rectangle recorded by the last Redraw, which is empty for days that are not in the
// shown month.
RectF CCalendar::GetDayCell(int day) const
{
    if (day < 1 || day > 31)
        return RectF();
    return m_rcDays[day - 1];
}

void CCalendar::DrawDayNumber(Gdiplus::Graphics &g, int day, const RectF &cell) const
{
    DrawCentred(g, vxwin::FormatW(u"%d", day), kDayFontSize, vxcolour::kCoolGrey, cell);
}

// Besides repainting, this refreshes every hit rectangle that Click reads. It does nothing before
// Create has made the bitmap.
void CCalendar::Redraw()
{
    if (!m_pBackBuffer)
        return;
    const REAL W = static_cast<REAL>(m_nWidth);
    const REAL H = static_cast<REAL>(m_nHeight);
    const REAL columnWidth = W / 7.0f;
    const REAL c = CellHeight();
    {
        Gdiplus::Graphics g(m_pBackBuffer.get());
        g.Clear(Gdiplus::Color(vxcolour::kWhite));

        // Top bar: the step arrows and "Today" between them.
        auto back = LoadBitmapResource(*this, kStepBackBitmap);
        auto forward = LoadBitmapResource(*this, kStepForwardBitmap);
        // The arrow is centred vertically in the top bar, using integer division.
        const int backTop = (kTopBar - static_cast<int>(Height(back))) / 2;
        const int forwardTop = (kTopBar - static_cast<int>(Height(forward))) / 2;
        m_rcStepBack = RectF(0.0f, static_cast<REAL>(backTop), Width(back), Height(back));
        m_rcStepForward =
            RectF(W - Width(forward), static_cast<REAL>(forwardTop), Width(forward), Height(forward));
        if (back)
            g.DrawImage(back.get(), m_rcStepBack);
        if (forward)
            g.DrawImage(forward.get(), m_rcStepForward);
        // The Today box is inset on both sides by the forward arrow's width plus 30. For example,
        // W = 200 with a 16-pixel arrow gives a box from 46 to 154.
        const REAL todayInset = Width(forward) + 30.0f;
        m_rcToday = RectF(todayInset, 0.0f, W - 2.0f * todayInset, static_cast<REAL>(kTopBar));
        DrawCentred(g, m_strToday, m_fTodayFontSize, vxcolour::kCoolGrey, m_rcToday);

        // Bottom bar: the month arrows and the month on show.
        auto prev = LoadBitmapResource(*this, kPrevMonthBitmap);
        auto next = LoadBitmapResource(*this, kNextMonthBitmap);
        // The month arrows sit 5 pixels from each side, centred in the bottom bar, which is the
        // last kBottomBar pixels of the inner height.
        m_rcPrevMonth =
            RectF(5.0f, (kBottomBar - Height(prev)) * 0.5f + (H - kBottomBar), Width(prev), Height(prev));
        m_rcNextMonth = RectF(W - Width(next) - 5.0f, (kBottomBar - Height(next)) * 0.5f + (H - kBottomBar),
                              Width(next), Height(next));
        if (prev)
            g.DrawImage(prev.get(), m_rcPrevMonth);
        if (next)
            g.DrawImage(next.get(), m_rcNextMonth);
        vxsys::LocalFields shown{};
        const bool shownKnown = vxsys::LocalFieldsFromTime(m_tShown, &shown);
        // The caption is left empty when the shown time cannot be converted, and then no day cells
        // are drawn either.
        m_strMonthCaption = shownKnown ? vxui::CalendarCaption(m_wLanguage, shown.year, shown.month) : u"";
        const REAL captionInset = Width(next) + 30.0f;
        DrawCentred(
            g, m_strMonthCaption, kCaptionFontSize, vxcolour::kCoolGrey,
            RectF(captionInset, H - kBottomBar, W - 2.0f * captionInset, static_cast<REAL>(kBottomBar)));

        // The grid over its shadow.
        {
            // The shadow uses the full size, so it also fills the 4-pixel margin beyond the grid.
            const RectF area(0.0f, static_cast<REAL>(kTopBar), static_cast<REAL>(m_nFullWidth),
                             static_cast<REAL>(m_nFullHeight - kTopBar - kBottomBar));
            Gdiplus::GraphicsPath path;
            path.AddRectangle(area);
            Gdiplus::PathGradientBrush shadow(&path);
            shadow.SetWrapMode(Gdiplus::WrapModeClamp);
            const Gdiplus::Color colours[3] = {Gdiplus::Color(vxcolour::Transparent(vxcolour::kWhite)),
                                               Gdiplus::Color(vxcolour::kShade),
                                               Gdiplus::Color(vxcolour::kShade)};
            // For a path gradient, position 0 is the rectangle's edge and 1 is its centre. The
            // shade therefore fades to transparent over the outer tenth.
            const REAL positions[3] = {0.0f, 0.1f, 1.0f};
            shadow.SetInterpolationColors(colours, positions, 3);
            g.FillRectangle(&shadow, area);
        }
        for (int column = 0; column < 7; ++column)
        {
            const RectF cell(static_cast<REAL>(column) * columnWidth, static_cast<REAL>(kTopBar), columnWidth,
                             c);
            Fill(g, vxcolour::kSteel, cell);
            Outline(g, vxcolour::kPewter, 1.0f, cell);
            DrawCentred(g, m_strWeekdays[column], kWeekdayFontSize, vxcolour::kWhite, cell);
        }
        // Six week rows are enough for any month. For example, 31 days starting on a Sunday (first
        // = 7) put day 31 in row (31+7-2)/7+1 = 6.
        for (int row = 1; row <= 6; ++row)
            for (int column = 0; column < 7; ++column)
            {
                const RectF cell(static_cast<REAL>(column) * columnWidth,
                                 static_cast<REAL>(row) * c + kTopBar, columnWidth, c);
                Fill(g, vxcolour::kWhite, cell);
                Outline(g, vxcolour::kSmoke, 1.0f, cell);
            }

        // The days of the month on show, counted on the calendar.
        for (RectF &cell : m_rcDays)
            cell = RectF();
        if (shownKnown)
        {
            const int first = IsoWeekday(shown.year, shown.month, 1);
            for (int day = 1; day <= DaysInMonth(shown.year, shown.month); ++day)
            {
                const int row = (day + first - 2) / 7 + 1;
                const int column = IsoWeekday(shown.year, shown.month, day) - 1;
                const RectF cell(static_cast<REAL>(column) * columnWidth,
                                 static_cast<REAL>(row) * c + kTopBar, columnWidth, c);
                Fill(g, vxcolour::kWhite, cell);
                DrawDayNumber(g, day, cell);
                Outline(g, vxcolour::kSmoke, 1.0f, cell);
                m_rcDays[day - 1] = cell;
            }
        }

        vxsys::LocalFields selected{};
        // The selection and today marks are drawn only when they fall in the shown month.
        const bool selectionShown = shownKnown && vxsys::LocalFieldsFromTime(m_tSelected, &selected) &&
                                    selected.year == shown.year && selected.month == shown.month;
        vxsys::LocalFields today{};
        const int64_t now = vxsys::CurrentTime();
        const bool todayShown = shownKnown && vxsys::LocalFieldsFromTime(now, &today) &&
                                today.year == shown.year && today.month == shown.month;

        // In mode 0 the selected cell is refilled and its number redrawn. In mode 1 the whole week
        // row is outlined across the width.
        auto drawSelection = [&] {
            if (!selectionShown)
                return;
            const RectF cell = GetDayCellRect(m_tSelected);
            if (m_nViewMode == 0)
            {
                Fill(g, vxcolour::kPaleBlue, cell);
                DrawDayNumber(g, selected.day, cell);
                Outline(g, vxcolour::kSmoke, 1.0f, cell);
            }
            else
            {
                Outline(g, vxcolour::kPaleBlue, 2.0f, RectF(1.0f, cell.Y + 1.0f, W - 2.0f, c - 2.0f));
            }
        };
        auto drawFrame = [&] {
            Outline(g, vxcolour::kPewter, 1.0f,
                    RectF(0.5f, static_cast<REAL>(kTopBar), W, H - kTopBar - kBottomBar));
        };
        // In mode 1 the today mark is widened to the full row.
        auto drawToday = [&] {
            if (!todayShown)
                return;
            RectF cell = GetDayCellRect(now);
            if (m_nViewMode == 1)
            {
                cell.X = 0.0f;
                cell.Width = W;
            }
            Outline(g, vxcolour::kLightOrange, 2.0f,
                    RectF(cell.X + 1.0f, cell.Y + 1.0f, cell.Width - 2.0f, cell.Height - 2.0f));
        };
        // In mode 0 the frame and today outline go on top of the selection fill. In mode 1 the
        // selection's row outline is drawn last so that it stays on top.
        if (m_nViewMode == 0)
        {
            drawSelection();
            drawFrame();
            drawToday();
        }
        else
        {
            drawFrame();
            drawToday();
            drawSelection();
        }
    }
    // Redraw can run before the window exists, for example from SetViewMode.
    if (m_hWnd)
        Invalidate(TRUE);
}

// Returning nonzero tells Windows the background is handled, so nothing is painted beneath the
// bitmap.
BOOL CCalendar::OnEraseBkgnd(CDC *)
{
    // The back buffer covers the whole window.
    return TRUE;
}

void CCalendar::OnPaint()
{
    // The paint DC is built before the early return so the update region is validated even without
    // a bitmap.
    CPaintDC dc(this);
    if (!m_pBackBuffer)
        return;
    // Only the update region reaches the screen; the copy is the same pixels wherever it is cut.
    Gdiplus::Graphics g(dc.Painter());
    g.DrawImage(m_pBackBuffer.get(), 0, 0);
}

// Moves the selection by a number of days while keeping the time of day, and shows the resulting
// month. It returns true only when the selection changed.
bool CCalendar::Step(int days)
{
    vxsys::LocalFields f{};
    if (!vxsys::LocalFieldsFromTime(m_tSelected, &f))
        return false;
    const vxtime::CivilDate date = vxtime::CivilFromDays(
        vxtime::DaysFromCivil(f.year, static_cast<unsigned>(f.month), static_cast<unsigned>(f.day)) + days);
    // The allowed range is 1970-03-01 through 2037-12-31. For example, 1970-02-28 is refused and
    // 1970-03-01 is accepted.
    if (date.year < 1970 || (date.year == 1970 && date.month < 3) || date.year >= 2038)
        return false;
    vxsys::LocalFields target{static_cast<int>(date.year),
                              static_cast<int>(date.month),
                              static_cast<int>(date.day),
                              f.hour,
                              f.minute,
                              f.second,
                              0};
    int64_t candidate = 0;
    // If the local time cannot be formed, nothing changes.
    if (!vxsys::LocalTimeFromFields(target, &candidate))
        return false;
    m_tSelected = candidate;
    m_tShown = candidate;
    Redraw();
    return true;
}

// Passes the control id and the selected time. Nothing happens when no callback is set.
void CCalendar::NotifyPicked()
{
    if (m_pfnDatePicked)
        m_pfnDatePicked(GetDlgCtrlID(), m_tSelected);
}

void CCalendar::StepBack()
{
    // Unlike the arrow path in Click, this notifies the owner directly.
    if (Step(m_nViewMode == 1 ? -7 : -1))
        NotifyPicked();
}

void CCalendar::StepForward()
{
    if (Step(m_nViewMode == 1 ? 7 : 1))
        NotifyPicked();
}

// Tests the regions in a fixed order against the rectangles from the last Redraw. Only step arrows
// and day cells change the selection and return true; Today and the month arrows change just the
// shown month.
bool CCalendar::Click(CPoint point)
{
    const REAL x = static_cast<REAL>(point.x);
    const REAL y = static_cast<REAL>(point.y);
    if (m_rcStepBack.Contains(x, y))
        return Step(m_nViewMode == 1 ? -7 : -1);
    if (m_rcStepForward.Contains(x, y))
        return Step(m_nViewMode == 1 ? 7 : 1);
    if (m_rcToday.Contains(x, y))
    {
        // This shows the current month without selecting anything.
        m_tShown = vxsys::CurrentTime();
        Redraw();
        return false;
    }
    if (m_rcPrevMonth.Contains(x, y))
    {
        int64_t limit = 0;
        vxsys::LocalFields f{};
        // The previous month is reachable only from April 1970 on, so March 1970 is the earliest
        // month shown, matching Step. For example, a shown date of 1970-04-15 moves to 1970-03-01,
        // while 1970-03-20 stays where it is.
        if (LocalMidnight(1970, 4, 1, &limit) && m_tShown >= limit &&
            vxsys::LocalFieldsFromTime(m_tShown, &f))
        {
            // January wraps to December of the previous year.
            const int year = f.month == 1 ? f.year - 1 : f.year;
            const int month = f.month == 1 ? 12 : f.month - 1;
            int64_t first = 0;
            if (LocalMidnight(year, month, 1, &first))
            {
                m_tShown = first;
                Redraw();
            }
        }
        return false;
    }
    if (m_rcNextMonth.Contains(x, y))
    {
        int64_t limit = 0;
        vxsys::LocalFields f{};
        // The next month is reachable only before 2037-12-01, so December 2037 is the last month
        // shown. For example, 2037-11-30 moves to December, while 2037-12-05 stays.
        if (LocalMidnight(2037, 12, 1, &limit) && m_tShown < limit &&
            vxsys::LocalFieldsFromTime(m_tShown, &f))
        {
            const int year = f.month == 12 ? f.year + 1 : f.year;
            const int month = f.month == 12 ? 1 : f.month + 1;
            int64_t first = 0;
            if (LocalMidnight(year, month, 1, &first))
            {
                m_tShown = first;
                Redraw();
            }
        }
        return false;
    }
    // A picked day becomes local midnight, which drops the time of day that Step would keep.
    for (int day = 1; day <= 31; ++day)
    {
        const RectF &cell = m_rcDays[day - 1];
        // Empty cells belong to days outside the shown month.
        if (cell.IsEmptyArea() || !cell.Contains(x, y))
            continue;
        vxsys::LocalFields shown{};
        int64_t picked = 0;
        if (!vxsys::LocalFieldsFromTime(m_tShown, &shown) ||
            !LocalMidnight(shown.year, shown.month, day, &picked))
            return false;
        m_tSelected = picked;
        Redraw();
        return true;
    }
    return false;
}

void CCalendar::OnLButtonDown(UINT, CPoint point)
{
    const bool picked = Click(point);
    // The weak token is taken before Default so the handler can tell whether the control was
    // destroyed meanwhile. In that case no member is touched.
    const std::weak_ptr<int> life = LifeToken();
    Default();
    // The owner may rebuild its page on hearing of the new date: the callback comes last.
    if (picked && !life.expired())
        NotifyPicked();
}

// A quick second click arrives as a double click. Handling it like a button-down lets it step or
// pick again.
void CCalendar::OnLButtonDblClk(UINT, CPoint point)
{
    const bool picked = Click(point);
    const std::weak_ptr<int> life = LifeToken();
    Default();
    if (picked && !life.expired())
        NotifyPicked();
}
