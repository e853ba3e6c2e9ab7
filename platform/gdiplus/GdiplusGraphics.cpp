/*
 * Implements a GDI+-style drawing API on top of Qt's QPainter. A Graphics either owns a painter
 * begun on an Image's QImage or borrows an already active painter, saving its state and restoring
 * it on destruction. Shape calls build QPainterPaths and hand them to the Brush or Pen, image
 * calls pass through ImageAttributes for colour keying with a per-object cache, and text is
 * measured with QFontMetricsF and aligned by PlaceText. User transforms accumulate in m_user and
 * are applied on top of the painter's base transform. A process-wide observer and a hide flag let
 * callers see every DrawString and suppress its pixels.
 */
#include "platform/gdiplus/Gdiplus.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPaintDevice>
#include <QPainter>
#include <QPainterPath>
#include <QString>

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

namespace Gdiplus
{
namespace
{
// 96 dots per inch divided by 0.0254 metres per inch is about 3779.5, rounded to 3780.
constexpr int kDotsPerMeter96 = 3780; // 96 dots per inch

// A null text gives an empty string; a negative length means the text is NUL-terminated and is
// measured, so u"ab" with length -1 yields two characters.
QString TextOf(const char16_t *text, INT length)
{
    if (!text)
        return QString();
    const qsizetype n = length < 0 ? qsizetype(std::char_traits<char16_t>::length(text)) : qsizetype(length);
    return QString::fromUtf16(text, n);
}

// The font sized for the device it draws on, so that its em is the font's pixel size there.
QFont DeviceFont(const Font &font, const QPaintDevice *device)
{
    // Point size is pixel size times 72 over the device DPI, so a 16 pixel font at 144 DPI becomes
    // 8 pt, which Qt renders as 16 pixels there. With no device 96 is assumed, and at 96 DPI the
    // font is left as ToQFont built it. The 0.1 floor keeps a zero pixel size from producing a
    // non-positive point size.
    QFont f = font.ToQFont();
    const int dpi = device ? device->logicalDpiY() : 96;
    if (dpi > 0 && dpi != 96)
        f.setPointSizeF(std::max(0.1, double(font.PixelSize()) * 72.0 / dpi));
    return f;
}

QPainterPath RectPath(REAL x, REAL y, REAL width, REAL height)
{
    QPainterPath path;
    path.addRect(QRectF(x, y, width, height));
    return path;
}

QPainterPath EllipsePath(REAL x, REAL y, REAL width, REAL height)
{
    QPainterPath path;
    path.addEllipse(QRectF(x, y, width, height));
    return path;
}

// A null format means near/near alignment with word wrap on; wrapping is dropped only when the
// NoWrap flag is set.
int QtAlignment(const StringFormat *format)
{
    int flags = 0;
    switch (format ? format->GetAlignment() : StringAlignmentNear)
    {
    case StringAlignmentCenter:
        flags |= Qt::AlignHCenter;
        break;
    case StringAlignmentFar:
        flags |= Qt::AlignRight;
        break;
    default:
        flags |= Qt::AlignLeft;
        break;
    }
    switch (format ? format->GetLineAlignment() : StringAlignmentNear)
    {
    case StringAlignmentCenter:
        flags |= Qt::AlignVCenter;
        break;
    case StringAlignmentFar:
        flags |= Qt::AlignBottom;
        break;
    default:
        flags |= Qt::AlignTop;
        break;
    }
    if (!format || !(format->GetFormatFlags() & StringFormatFlagsNoWrap))
        flags |= Qt::TextWordWrap;
    return flags;
}

// Where a text of the given size sits inside (or, for an unbounded side, around) the layout.
QRectF PlaceText(const QRectF &layout, const QSizeF &size, const StringFormat *format, bool boundedW,
                 bool boundedH)
{
    const StringAlignment h = format ? format->GetAlignment() : StringAlignmentNear;
    const StringAlignment v = format ? format->GetLineAlignment() : StringAlignmentNear;
    qreal x = layout.x(), y = layout.y();
    // A bounded side is clipped to the layout, and alignment offsets within it. An unbounded side
    // has a span of 0, so alignment offsets relative to the origin point: a 40 wide text centred
    // on an unbounded width starts at x - 20, and with Far it ends at x. With a bounded width of
    // 100, Far moves that text 60 to the right.
    const qreal w = boundedW ? std::min(size.width(), layout.width()) : size.width();
    const qreal hgt = boundedH ? std::min(size.height(), layout.height()) : size.height();
    const qreal spanW = boundedW ? layout.width() : 0.0;
    const qreal spanH = boundedH ? layout.height() : 0.0;
    if (h == StringAlignmentCenter)
        x += (spanW - w) / 2;
    else if (h == StringAlignmentFar)
        x += spanW - w;
    if (v == StringAlignmentCenter)
        y += (spanH - hgt) / 2;
    else if (v == StringAlignmentFar)
        y += spanH - hgt;
    return QRectF(x, y, w, hgt);
}

// Probe width or height for a side with no limit, so that side is measured as if up to a million
// pixels were available.
constexpr qreal kUnbounded = 1.0e6;

// Created on first use and empty until SetDrawnTextObserver assigns it; DrawString calls it only
// when it tests true.
DrawnTextObserver &TextObserver()
{
    static DrawnTextObserver observer;
    return observer;
}
} // namespace

// Replaces the single process-wide observer, so every later DrawString on any Graphics reports to
// the new one.
void SetDrawnTextObserver(DrawnTextObserver observer)
{
    TextObserver() = std::move(observer);
}

namespace
{
// When set, DrawString still lays out the text and notifies the observer, but skips the drawText
// call.
bool &TextHidden()
{
    static bool hidden = false;
    return hidden;
}
} // namespace

void SetDrawnTextHidden(bool hidden)
{
    TextHidden() = hidden;
}

// ---- ImageAttributes ----------------------------------------------------------------------------------

ImageAttributes::ImageAttributes() = default;
ImageAttributes::~ImageAttributes() = default;

// Only the key settings are copied, not the cache, so the clone rebuilds its keyed image on first
// Apply. The caller owns the returned object.
ImageAttributes *ImageAttributes::Clone() const
{
    auto *copy = new ImageAttributes();
    copy->m_keyOn = m_keyOn;
    copy->m_low = m_low;
    copy->m_high = m_high;
    return copy;
}

// The adjust type is ignored, so the key applies everywhere. The cache is not cleared here because
// Apply compares the cached key values with the current ones.
Status ImageAttributes::SetColorKey(const Color &colorLow, const Color &colorHigh, ColorAdjustType)
{
    m_keyOn = true;
    m_low = colorLow;
    m_high = colorHigh;
    return Ok;
}

Status ImageAttributes::ClearColorKey(ColorAdjustType)
{
    m_keyOn = false;
    return Ok;
}

// Without a key, or for a null image, the image's own pixels come back. A cached result is reused
// only when the image's serial, generation and both key colours match, and not while the image
// reports being drawn. The returned reference may point into this object's cache, which the next
// Apply on it can overwrite.
const QImage &ImageAttributes::Apply(const Image &image) const
{
    if (!m_keyOn || image.QtImage().isNull())
        return image.QtImage();
    if (m_cacheValid && !image.BeingDrawn() && m_cachedSerial == image.Serial() &&
        m_cachedGeneration == image.Generation() && m_cachedLow == m_low.GetValue() &&
        m_cachedHigh == m_high.GetValue())
        return m_cached;
    // The key compares the straight colour channels; the alpha of the key is not used.
    QImage keyed = image.QtImage().convertToFormat(QImage::Format_ARGB32);
    // The conversion to ARGB32 above gives straight, not premultiplied, channels, so the
    // comparison sees the true colour of translucent pixels.
    const int lowR = m_low.GetR(), lowG = m_low.GetG(), lowB = m_low.GetB();
    const int highR = m_high.GetR(), highG = m_high.GetG(), highB = m_high.GetB();
    for (int y = 0; y < keyed.height(); ++y)
    {
        auto *line = reinterpret_cast<QRgb *>(keyed.scanLine(y));
        for (int x = 0; x < keyed.width(); ++x)
        {
            const int r = qRed(line[x]), g = qGreen(line[x]), b = qBlue(line[x]);
            // Each channel must lie in its inclusive low to high range. A match becomes 0, fully
            // transparent, which is also a valid premultiplied value.
            if (r >= lowR && r <= highR && g >= lowG && g <= highG && b >= lowB && b <= highB)
                line[x] = 0;
        }
    }
    // The result is stored premultiplied, the format QPainter draws fastest.
    m_cached = keyed.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    m_cachedSerial = image.Serial();
    m_cachedGeneration = image.Generation();
    m_cachedLow = m_low.GetValue();
    m_cachedHigh = m_high.GetValue();
    m_cacheValid = true;
    return m_cached;
}

// ---- Graphics -----------------------------------------------------------------------------------------

Graphics::Graphics(Image *image) : m_image(image)
{
    if (!image || image->m_image.isNull())
    {
        m_lastStatus = InvalidParameter;
        return;
    }
    // Setting the image to 96 DPI makes DeviceFont see 96 on this device and keep fonts at their
    // pixel size.
    image->m_image.setDotsPerMeterX(kDotsPerMeter96);
    image->m_image.setDotsPerMeterY(kDotsPerMeter96);
    image->Touch();
    // The active count is raised before begin and lowered again if begin fails, so a failed
    // construction leaves the image's count unchanged.
    ++image->m_activeGraphics;
    m_ownPainter = std::make_unique<QPainter>();
    if (!m_ownPainter->begin(&image->m_image))
    {
        --image->m_activeGraphics;
        m_ownPainter.reset();
        // With begin failed, m_painter stays null, so Usable is false and every drawing call
        // returns InvalidParameter.
        m_lastStatus = OutOfMemory;
        return;
    }
    m_painter = m_ownPainter.get();
    // Shapes start aliased until SetSmoothingMode turns antialiasing on, while text and scaled
    // images are smoothed from the start.
    m_painter->setRenderHint(QPainter::Antialiasing, false);
    m_painter->setRenderHint(QPainter::TextAntialiasing, true);
    m_painter->setRenderHint(QPainter::SmoothPixmapTransform, true);
}

Graphics::Graphics(QPainter *painter) : m_painter(painter)
{
    if (!painter || !painter->isActive())
    {
        m_painter = nullptr;
        m_lastStatus = InvalidParameter;
        return;
    }
    // This save pairs with the restore in the destructor, undoing the hints, transforms and clips
    // set through this object.
    painter->save();
    // The painter's transform at this point becomes the base that every user transform is composed
    // onto.
    m_base = painter->worldTransform();
    painter->setRenderHint(QPainter::Antialiasing, false);
    painter->setRenderHint(QPainter::TextAntialiasing, true);
    painter->setRenderHint(QPainter::SmoothPixmapTransform, true);
}

Graphics::~Graphics()
{
    if (m_ownPainter)
    {
        // The painter is ended before the count drops and the image is touched, so the image's
        // pixels are final when it stops counting as being drawn.
        m_ownPainter->end();
        --m_image->m_activeGraphics;
        m_image->Touch();
    }
    else if (m_painter)
    {
        m_painter->restore();
    }
}

bool Graphics::Usable() const
{
    return m_painter != nullptr;
}

Status Graphics::Clear(const Color &color)
{
    if (!Usable())
        return Fail(InvalidParameter);
    QPaintDevice *device = m_painter->device();
    m_painter->save();
    // The identity transform and Source composition make the fill cover the whole device and
    // replace pixels rather than blend, so a transparent colour clears to transparent. The restore
    // brings back the transform and composition mode.
    m_painter->resetTransform();
    m_painter->setCompositionMode(QPainter::CompositionMode_Source);
    m_painter->fillRect(QRect(0, 0, device->width(), device->height()), QColor::fromRgba(color.GetValue()));
    m_painter->restore();
    return Done();
}

Status Graphics::SetSmoothingMode(SmoothingMode mode)
{
    if (!Usable())
        return Fail(InvalidParameter);
    if (mode == SmoothingModeInvalid)
        return Fail(InvalidParameter);
    m_smoothing = mode;
    // Only AntiAlias and HighQuality turn antialiasing on; every other valid mode turns it off.
    m_painter->setRenderHint(QPainter::Antialiasing,
                             mode == SmoothingModeAntiAlias || mode == SmoothingModeHighQuality);
    return Done();
}

// Nothing is stored: pixel and display units return Ok, every other unit NotImplemented.
Status Graphics::SetPageUnit(Unit unit)
{
    // Drawing is always in device pixels.
    return Fail(unit == UnitPixel || unit == UnitDisplay ? Ok : NotImplemented);
}

Status Graphics::DrawImageQt(Image *image, const QRectF &dest, const QRectF &source,
                             const ImageAttributes *attributes)
{
    if (!Usable() || !image)
        return Fail(InvalidParameter);
    if (image->QtImage().isNull())
        return Fail(image->GetLastStatus() != Ok ? image->GetLastStatus() : InvalidParameter);
    if (dest.width() <= 0 || dest.height() <= 0 || source.width() <= 0 || source.height() <= 0)
        return Fail(InvalidParameter);
    if (image == m_image)
    {
        // Drawing an image into itself reads from a snapshot.
        const QImage snapshot = (attributes ? attributes->Apply(*image) : image->QtImage()).copy();
        m_painter->drawImage(dest, snapshot, source);
        return Done();
    }
    // The reference stays valid through drawImage because nothing touches the attributes in
    // between.
    const QImage &pixels = attributes ? attributes->Apply(*image) : image->QtImage();
    m_painter->drawImage(dest, pixels, source);
    return Done();
}

Status Graphics::DrawImage(Image *image, INT x, INT y)
{
    return DrawImage(image, REAL(x), REAL(y));
}

Status Graphics::DrawImage(Image *image, REAL x, REAL y)
{
    if (!image)
        return Fail(InvalidParameter);
    // Source and destination have the same size, so the image is drawn unscaled with its top left
    // at (x, y).
    const QRectF whole(0, 0, image->GetWidth(), image->GetHeight());
    return DrawImageQt(image, whole.translated(x, y), whole, nullptr);
}

Status Graphics::DrawImage(Image *image, INT x, INT y, INT width, INT height)
{
    return DrawImage(image, REAL(x), REAL(y), REAL(width), REAL(height));
}

Status Graphics::DrawImage(Image *image, REAL x, REAL y, REAL width, REAL height)
{
    if (!image)
        return Fail(InvalidParameter);
    // The whole image is stretched to fill the given rectangle.
    return DrawImageQt(image, QRectF(x, y, width, height),
                       QRectF(0, 0, image->GetWidth(), image->GetHeight()), nullptr);
}

Status Graphics::DrawImage(Image *image, const Rect &rect)
{
    return DrawImage(image, rect.X, rect.Y, rect.Width, rect.Height);
}

Status Graphics::DrawImage(Image *image, const RectF &rect)
{
    return DrawImage(image, rect.X, rect.Y, rect.Width, rect.Height);
}

Status Graphics::DrawImage(Image *image, const Rect &destRect, INT srcX, INT srcY, INT srcWidth,
                           INT srcHeight, Unit srcUnit, const ImageAttributes *attributes)
{
    return DrawImage(image, RectF(destRect), REAL(srcX), REAL(srcY), REAL(srcWidth), REAL(srcHeight), srcUnit,
                     attributes);
}

Status Graphics::DrawImage(Image *image, const RectF &destRect, REAL srcX, REAL srcY, REAL srcWidth,
                           REAL srcHeight, Unit srcUnit, const ImageAttributes *attributes)
{
    // Images are 96 dots per inch, so the source units that matter here are pixels.
    if (srcUnit != UnitPixel && srcUnit != UnitWorld)
        return Fail(NotImplemented);
    return DrawImageQt(image, QRectF(destRect.X, destRect.Y, destRect.Width, destRect.Height),
                       QRectF(srcX, srcY, srcWidth, srcHeight), attributes);
}

Status Graphics::FillQt(const Brush *brush, const QPainterPath &path)
{
    if (!Usable() || !brush)
        return Fail(InvalidParameter);
    // A brush in an error state passes that status on instead of drawing.
    if (brush->GetLastStatus() != Ok)
        return Fail(brush->GetLastStatus());
    // The brush sets up the painter itself and fills the path.
    brush->FillQtPath(*m_painter, path);
    return Done();
}

Status Graphics::StrokeQt(const Pen *pen, const QPainterPath &path)
{
    if (!Usable() || !pen)
        return Fail(InvalidParameter);
    pen->StrokeQtPath(*m_painter, path);
    return Done();
}

Status Graphics::FillRectangle(const Brush *brush, INT x, INT y, INT width, INT height)
{
    return FillRectangle(brush, REAL(x), REAL(y), REAL(width), REAL(height));
}

Status Graphics::FillRectangle(const Brush *brush, REAL x, REAL y, REAL width, REAL height)
{
    return FillQt(brush, RectPath(x, y, width, height));
}

Status Graphics::FillRectangle(const Brush *brush, const Rect &rect)
{
    return FillRectangle(brush, rect.X, rect.Y, rect.Width, rect.Height);
}

Status Graphics::FillRectangle(const Brush *brush, const RectF &rect)
{
    return FillRectangle(brush, rect.X, rect.Y, rect.Width, rect.Height);
}

Status Graphics::FillRectangles(const Brush *brush, const Rect *rects, INT count)
{
    if (!rects || count <= 0)
        return Fail(InvalidParameter);
    // Each Rect is converted to a RectF so the float overload does the work.
    std::vector<RectF> asFloat(rects, rects + count);
    return FillRectangles(brush, asFloat.data(), count);
}

Status Graphics::FillRectangles(const Brush *brush, const RectF *rects, INT count)
{
    if (!rects || count <= 0)
        return Fail(InvalidParameter);
    // Stops at the first rectangle that fails and returns the status recorded for it; rectangles
    // already filled stay drawn.
    for (INT i = 0; i < count; ++i)
        if (FillRectangle(brush, rects[i]) != Ok)
            return m_lastStatus;
    return Done();
}

Status Graphics::DrawRectangle(const Pen *pen, INT x, INT y, INT width, INT height)
{
    return DrawRectangle(pen, REAL(x), REAL(y), REAL(width), REAL(height));
}

Status Graphics::DrawRectangle(const Pen *pen, REAL x, REAL y, REAL width, REAL height)
{
    return StrokeQt(pen, RectPath(x, y, width, height));
}

Status Graphics::DrawRectangle(const Pen *pen, const Rect &rect)
{
    return DrawRectangle(pen, rect.X, rect.Y, rect.Width, rect.Height);
}

Status Graphics::DrawRectangle(const Pen *pen, const RectF &rect)
{
    return DrawRectangle(pen, rect.X, rect.Y, rect.Width, rect.Height);
}

Status Graphics::DrawLine(const Pen *pen, INT x1, INT y1, INT x2, INT y2)
{
    return DrawLine(pen, REAL(x1), REAL(y1), REAL(x2), REAL(y2));
}

Status Graphics::DrawLine(const Pen *pen, REAL x1, REAL y1, REAL x2, REAL y2)
{
    QPainterPath path;
    path.moveTo(x1, y1);
    path.lineTo(x2, y2);
    return StrokeQt(pen, path);
}

Status Graphics::DrawLine(const Pen *pen, const Point &p1, const Point &p2)
{
    return DrawLine(pen, p1.X, p1.Y, p2.X, p2.Y);
}

Status Graphics::DrawLine(const Pen *pen, const PointF &p1, const PointF &p2)
{
    return DrawLine(pen, p1.X, p1.Y, p2.X, p2.Y);
}

Status Graphics::DrawLines(const Pen *pen, const PointF *points, INT count)
{
    // Fewer than two points cannot form a segment. The polyline is left open, not closed back to
    // the first point.
    if (!points || count < 2)
        return Fail(InvalidParameter);
    QPainterPath path;
    path.moveTo(points[0].X, points[0].Y);
    for (INT i = 1; i < count; ++i)
        path.lineTo(points[i].X, points[i].Y);
    return StrokeQt(pen, path);
}

Status Graphics::DrawLines(const Pen *pen, const Point *points, INT count)
{
    if (!points || count < 2)
        return Fail(InvalidParameter);
    std::vector<PointF> asFloat(points, points + count);
    return DrawLines(pen, asFloat.data(), count);
}

Status Graphics::FillPath(const Brush *brush, const GraphicsPath *path)
{
    if (!path)
        return Fail(InvalidParameter);
    return FillQt(brush, path->QtPath());
}

Status Graphics::DrawPath(const Pen *pen, const GraphicsPath *path)
{
    if (!path)
        return Fail(InvalidParameter);
    return StrokeQt(pen, path->QtPath());
}

Status Graphics::FillEllipse(const Brush *brush, REAL x, REAL y, REAL width, REAL height)
{
    return FillQt(brush, EllipsePath(x, y, width, height));
}

Status Graphics::DrawEllipse(const Pen *pen, REAL x, REAL y, REAL width, REAL height)
{
    return StrokeQt(pen, EllipsePath(x, y, width, height));
}

// ---- Text ---------------------------------------------------------------------------------------------

Status Graphics::DrawString(const char16_t *text, INT length, const Font *font, const RectF &layoutRect,
                            const StringFormat *format, const Brush *brush)
{
    // A null text is rejected even when the length is 0, while an empty string succeeds without
    // drawing.
    if (!Usable() || !text || !font || !brush)
        return Fail(InvalidParameter);
    if (font->GetLastStatus() != Ok)
        return Fail(font->GetLastStatus());
    const QString s = TextOf(text, length);
    if (s.isEmpty())
        return Done();
    const bool vertical = format && (format->GetFormatFlags() & StringFormatFlagsDirectionVertical);
    const bool noClip = format && (format->GetFormatFlags() & StringFormatFlagsNoClip);
    const QFont qfont = DeviceFont(*font, m_painter->device());
    int flags = QtAlignment(format);

    // Vertical text runs down the page, its lines advancing from the right edge to the left:
    // the layout is turned a quarter clockwise about its top right corner.
    QRectF layout(layoutRect.X, layoutRect.Y, layoutRect.Width, layoutRect.Height);
    m_painter->save();
    // After translating to the top right corner and rotating 90 degrees clockwise, local x runs
    // down the page and local y runs leftwards, so the sides swap: a layout (10, 20, 100, 50)
    // becomes origin (110, 20) with local rectangle (0, 0, 50, 100).
    if (vertical)
    {
        m_painter->translate(layout.x() + layout.width(), layout.y());
        m_painter->rotate(90);
        layout = QRectF(0, 0, layoutRect.Height, layoutRect.Width);
    }
    // A zero or negative side counts as unbounded; the point-origin overloads pass 0 by 0, so both
    // sides are unbounded.
    const bool boundedW = layout.width() > 0;
    const bool boundedH = layout.height() > 0;
    QRectF box = layout;
    // The text is measured against a probe with the unbounded sides made huge, then placed by
    // PlaceText, and each unbounded side of the box gets one extra pixel beyond the measured size.
    if (!boundedW || !boundedH)
    {
        const QFontMetricsF metrics(qfont, m_painter->device());
        const QRectF probe(0, 0, boundedW ? layout.width() : kUnbounded,
                           boundedH ? layout.height() : kUnbounded);
        const QSizeF size = metrics.boundingRect(probe, flags, s).size();
        box = PlaceText(layout, size, format, boundedW, boundedH);
        if (!boundedW)
            box.setWidth(size.width() + 1);
        if (!boundedH)
            box.setHeight(size.height() + 1);
    }
    else if (!noClip)
    {
        // Only a layout bounded on both sides clips, and only without NoClip; the clip is
        // intersected with any existing one.
        m_painter->setClipRect(layout, Qt::IntersectClip);
    }
    if (const DrawnTextObserver &observer = TextObserver())
        observer(DrawnText{s, qfont, layout, box, flags, boundedW && boundedH && !noClip,
                           m_painter->worldTransform(), m_painter->device()});
    m_painter->setFont(qfont);
    // Text is drawn with a single colour taken from the brush rather than filled with the brush
    // itself.
    m_painter->setPen(QColor::fromRgba(brush->RepresentativeColor()));
    if (!TextHidden())
        m_painter->drawText(box, flags | Qt::TextDontClip, s);
    // Undoes the rotation, clip, font and pen set for this string.
    m_painter->restore();
    return Done();
}

Status Graphics::DrawString(const char16_t *text, INT length, const Font *font, const PointF &origin,
                            const Brush *brush)
{
    // Without a format the text is near/near aligned, wrapped, and unbounded on both sides, so it
    // starts at the origin.
    return DrawString(text, length, font, RectF(origin.X, origin.Y, 0, 0), nullptr, brush);
}

Status Graphics::DrawString(const char16_t *text, INT length, const Font *font, const PointF &origin,
                            const StringFormat *format, const Brush *brush)
{
    return DrawString(text, length, font, RectF(origin.X, origin.Y, 0, 0), format, brush);
}

Status Graphics::MeasureString(const char16_t *text, INT length, const Font *font, const RectF &layoutRect,
                               const StringFormat *format, RectF *boundingBox, INT *codepointsFitted,
                               INT *linesFilled) const
{
    if (!text || !font || !boundingBox)
        return Fail(InvalidParameter);
    if (font->GetLastStatus() != Ok)
        return Fail(font->GetLastStatus());
    const QString s = TextOf(text, length);
    const bool vertical = format && (format->GetFormatFlags() & StringFormatFlagsDirectionVertical);
    // Measuring works without a usable painter; the metrics then use the font alone instead of a
    // device.
    const QPaintDevice *device = m_painter ? m_painter->device() : nullptr;
    const QFont qfont = DeviceFont(*font, device);
    const QFontMetricsF metrics = device ? QFontMetricsF(qfont, device) : QFontMetricsF(qfont);
    // For vertical text the sides swap just as in DrawString, and the placed rectangle is swapped
    // back afterwards.
    const qreal w = vertical ? layoutRect.Height : layoutRect.Width;
    const qreal h = vertical ? layoutRect.Width : layoutRect.Height;
    const QRectF probe(0, 0, w > 0 ? w : kUnbounded, h > 0 ? h : kUnbounded);
    QSizeF size = s.isEmpty() ? QSizeF(0, 0) : metrics.boundingRect(probe, QtAlignment(format), s).size();
    const QRectF placed = PlaceText(QRectF(0, 0, w, h), size, format, w > 0, h > 0);
    if (vertical)
        *boundingBox = RectF(layoutRect.X + REAL(h > 0 ? h - placed.bottom() : 0),
                             layoutRect.Y + REAL(placed.x()), REAL(placed.height()), REAL(placed.width()));
    else
        *boundingBox = RectF(layoutRect.X + REAL(placed.x()), layoutRect.Y + REAL(placed.y()),
                             REAL(placed.width()), REAL(placed.height()));
    if (codepointsFitted)
        *codepointsFitted = INT(s.size());
    if (linesFilled)
    {
        const qreal line = metrics.lineSpacing();
        *linesFilled = s.isEmpty() || line <= 0 ? 0 : std::max(1, INT(std::lround(size.height() / line)));
    }
    return Done();
}

Status Graphics::MeasureString(const char16_t *text, INT length, const Font *font, const PointF &origin,
                               const StringFormat *format, RectF *boundingBox) const
{
    return MeasureString(text, length, font, RectF(origin.X, origin.Y, 0, 0), format, boundingBox);
}

Status Graphics::MeasureString(const char16_t *text, INT length, const Font *font, const PointF &origin,
                               RectF *boundingBox) const
{
    return MeasureString(text, length, font, RectF(origin.X, origin.Y, 0, 0), nullptr, boundingBox);
}

Status Graphics::MeasureString(const char16_t *text, INT length, const Font *font, const RectF &layoutRect,
                               RectF *boundingBox) const
{
    return MeasureString(text, length, font, layoutRect, nullptr, boundingBox);
}

// ---- Transforms ---------------------------------------------------------------------------------------

void Graphics::ApplyTransform()
{
    // QTransform applies its left operand first, so user transforms map into the base coordinates,
    // which only the borrowing constructor takes from the painter.
    m_painter->setWorldTransform(m_user * m_base);
}

Status Graphics::RotateTransform(REAL angle, MatrixOrder order)
{
    if (!Usable())
        return Fail(InvalidParameter);
    const QTransform t = QTransform().rotate(angle);
    // Append applies the new rotation after the existing user transform, Prepend before it.
    m_user = order == MatrixOrderAppend ? m_user * t : t * m_user;
    ApplyTransform();
    return Done();
}

Status Graphics::TranslateTransform(REAL dx, REAL dy, MatrixOrder order)
{
    if (!Usable())
        return Fail(InvalidParameter);
    const QTransform t = QTransform::fromTranslate(dx, dy);
    // With a prior rotation, Prepend translates in the rotated coordinates while Append translates
    // in the base coordinates.
    m_user = order == MatrixOrderAppend ? m_user * t : t * m_user;
    ApplyTransform();
    return Done();
}

Status Graphics::ScaleTransform(REAL sx, REAL sy, MatrixOrder order)
{
    if (!Usable())
        return Fail(InvalidParameter);
    const QTransform t = QTransform::fromScale(sx, sy);
    // A scale of 0 collapses everything drawn afterwards to a line or point until the transform is
    // reset.
    m_user = order == MatrixOrderAppend ? m_user * t : t * m_user;
    ApplyTransform();
    return Done();
}

Status Graphics::ResetTransform()
{
    if (!Usable())
        return Fail(InvalidParameter);
    // Only the user part is cleared; a borrowed painter keeps its base transform.
    m_user = QTransform();
    ApplyTransform();
    return Done();
}
} // namespace Gdiplus
