// - `CDataGraph` (`CStatic` + `UIFactory`, `ui/DataGraph.h`) draws a `GraphSettings` record
//   (`ui/GraphSettings.h`: series and points in owned vectors, eleven presets returned as `unique_ptr`) into
//   a 32-bit back buffer; the paint copies it through the white colour key, so the page shows wherever the
//   chart is blank. The title runs up the left edge (vertical text turned half a turn), or stands upright one
//   character a line for 2052 and 1028. The zone's caption, in the title's dark grey (the zone's light grey
//   hardly shows on the page), stands 2 px above it, 6 px past the widest value label, on a ground of the
//   chart's white that the grid lines stop at (the caption is taller than the lines lie apart). The arrows
//   are the `BITMAP` resources 147 and 148 (language 1033). Every `Create` and `Draw` forgets the previous
//   hit rectangles and counts; only 20 points of 10 series are laid out, a shorter series has only its own
//   points, a zone given upside down is swapped, values that are negative or not finite sit on the base line,
//   and layout sums run in wide arithmetic. A line series of one point is a round dot as wide as its pen; a
//   value label grows past its preset width to the label's measured width (scales of seven digits and more);
//   a point label wider than its slot less 2 pixels a side is drawn smaller, half a point at a time down to 6
//   points (German week names). The last record drawn is kept as a copy (`GetLastSettings`). A press calls
//   the arrow and point callbacks (any may be null); after each, the press goes on only while the chart lives
//   in the same window, since the My Runs owner re-creates or deletes it from there.

#pragma once

#include <memory>

#include "resources/ImageIds.h"
#include "ui/GraphSettings.h"
#include "ui/Palette.h"
#include "ui/UIFactory.h"

// What the chart calls when a point is clicked: the chart's control id and the point's index.
using GraphPointPickedCallback = void (*)(UINT id, int point);
// What the chart calls when one of its arrows is clicked: the chart's control id.
using GraphArrowCallback = void (*)(UINT id);

// The bar or line chart of the My Runs page: an upright title, a value scale rounded to 1, 2
// or 5 times a power of ten, grid lines, two labels under each point, an optional shaded zone,
// and two arrows in the bottom band that page the period back and forth. Draw paints a
// GraphSettings record into a back buffer; the paint copies the buffer with white keyed out,
// so the page shows through wherever the chart draws nothing.
//
// A press on a point or an arrow calls the owner. The owner may rebuild or delete the chart
// from there; after such a call the chart goes on with the press only while it still lives
// in the same window.
class CDataGraph : public CStatic, public UIFactory
{
  public:
    static constexpr UINT kPreviousArrow = kImgChartPrevious;
    static constexpr UINT kNextArrow = kImgChartNext;
    static constexpr ARGB kSelectionMark = vxcolour::kLightBlue;
    static constexpr ARGB kZoneColor = vxcolour::kPaleGrey;

    CDataGraph(GraphPointPickedCallback onPoint, GraphArrowCallback onPrevious, GraphArrowCallback onNext);
    ~CDataGraph() override;

    // Keeps the size, starts a blank back buffer of it and forgets every hit rectangle, then
    // makes the window.
    BOOL Create(LPCWSTR text, DWORD style, const RECT &rect, CWnd *parent, UINT id = 0xFFFF) override;
    // Paints `settings` (the caller keeps it) into the back buffer in `language` and
    // invalidates the window. A null record draws an empty chart.
    void Draw(const GraphSettings *settings, WORD language);
    // The chart paints in its own paint handler.
    void Draw(CDC *dc) override;

    int GetSelectedPoint() const { return m_nSelectedPoint; }
    void SetSelectedPoint(int point) { m_nSelectedPoint = point; }
    // The selected point before the last click on a point.
    int GetPrevSelectedPoint() const { return m_nPrevSelectedPoint; }

    // What the last Draw laid out: the points and series that can be hit, their rectangles,
    // the arrows', the scale's top and the four value labels (from the top down).
    UINT GetHitPointCount() const { return m_nHitPoints; }
    UINT GetHitSeriesCount() const { return m_nHitSeries; }
    Gdiplus::RectF GetPointRect(UINT point, UINT series) const;
    Gdiplus::RectF GetPreviousArrowRect() const { return m_rcPrevious; }
    Gdiplus::RectF GetNextArrowRect() const { return m_rcNext; }
    double GetScaleTop() const { return m_dScaleTop; }
    CString GetValueLabel(int k) const;
    // A copy of the last record drawn (a default record before the first Draw).
    const GraphSettings &GetLastSettings() const { return m_lastSettings; }
    // The back buffer (null before Create).
    const Gdiplus::Bitmap *GetBackBuffer() const { return m_pBuffer.get(); }

    // The top of the value scale for the largest value shown.
    static double ScaleTop(double largest);

  protected:
    void OnPaint() override;
    void OnLButtonDown(UINT flags, CPoint point) override;
    using CWnd::Create;

  private:
    void ClearHits();
    void DrawTitle(Gdiplus::Graphics &g, const GraphSettings &s, WORD language);
    void DrawArrows(Gdiplus::Graphics &g, const GraphSettings &s);
    void DrawPointLabels(Gdiplus::Graphics &g, const GraphSettings &s, float slot);
    void DrawSeries(Gdiplus::Graphics &g, const GraphSettings &s, float slot);
    // Formats the four value labels of the current scale and sizes their boxes; returns the widest.
    float LayOutValueLabels(Gdiplus::Graphics &g, const GraphSettings &s);
    void DrawValueLabels(Gdiplus::Graphics &g, const GraphSettings &s);
    // The height above the bottom band.
    float PlotHeight(const GraphSettings &s) const;
    // The y of a value on the present scale.
    float ValueY(float value) const;
    // FALSE when the call that was just made ended this chart or its window.
    static bool StillHere(const std::weak_ptr<int> &life, const CDataGraph *self, HWND window);

    ARGB m_crBackground = vxcolour::kWhite;
    Gdiplus::ImageAttributes m_ImageAttributes;
    GraphPointPickedCallback m_pfnPoint;
    GraphArrowCallback m_pfnPrevious;
    GraphArrowCallback m_pfnNext;
    int m_nWidth = 0;
    int m_nHeight = 0;
    std::unique_ptr<Gdiplus::Bitmap> m_pBuffer;
    Gdiplus::RectF m_rcPoints[GraphSettings::kMaxPoints][GraphSettings::kMaxSeries];
    Gdiplus::RectF m_rcPrevious;
    Gdiplus::RectF m_rcNext;
    UINT m_nHitPoints = 0;
    UINT m_nHitSeries = 0;
    int m_nSelectedPoint = -1;
    int m_nPrevSelectedPoint = -1;

    double m_dScaleTop = 1.0;
    float m_fPixelsPerUnit = 0.0f;
    CString m_strValueLabels[4];
    float m_fValueLabelWidths[4] = {};
    GraphSettings m_lastSettings;
};
