/*
 * Holds process-wide pointer, button, focus, paint and capture state in file-local globals. The
 * bridge widgets update this state from Qt events, and the window layer reads it back. The file
 * also turns Qt values into message parameters, applies colour keys and shape masks, and
 * implements BridgeBase's dispatch, which uses weak pointers to notice a widget or window that
 * died inside a handler. EnterPaint and LeavePaint must come in pairs. NoteOwnRepaint tags the
 * regions it records with a pass number, and the window's next top-level paint makes that pass
 * current.
 */
#include "platform/win/WndBridge.h"

#include <QApplication>
#include <QBitmap>
#include <QGuiApplication>
#include <QPointer>
#include <QRegion>
#include <QTimer>
#include <QVariant>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "platform/win/WindowTable.h"

#include <xcb/xcb.h>

namespace
{
// ---- Pointer, focus, paint and capture bookkeeping -------------------------------------

QPoint g_lastMouseGlobal;
// Stays false until the first NoteMouseEvent, so LastMousePosition can tell "no event yet" apart
// from a real event at the origin.
bool g_haveMouse = false;
QPoint g_lastPressGlobal;
Qt::MouseButtons g_buttons = Qt::NoButton;
HWND g_focusLeaving = nullptr;
// Counts nested paints alongside g_painting. LeavePaint decrements it without a check, so every
// EnterPaint needs exactly one LeavePaint.
int g_paintDepth = 0;
struct Painting
{
    QWidget *widget;
    bool onlyOthers;
};
// Stack of running paints with the innermost last. onlyOthers is fixed when the paint is entered.
std::vector<Painting> g_painting;
// May name a destroyed window. RerouteTarget resolves it through CWnd::FromHandle and falls back
// to hit-testing when that yields null.
HWND g_capture = nullptr;
} // namespace

namespace vxwin
{
bool LastMousePosition(QPoint *global)
{
    if (global)
        *global = g_lastMouseGlobal;
    return g_haveMouse;
}

QPoint LastPressPosition()
{
    return g_lastPressGlobal;
}

bool InPaint()
{
    return g_paintDepth > 0;
}

HWND CaptureHandle()
{
    return g_capture;
}

void SetCaptureHandle(HWND hwnd)
{
    g_capture = hwnd;
}

// ---- Shared helpers of the bridges -----------------------------------------------------

void NoteMouseEvent(const QPointF &globalPos)
{
    g_lastMouseGlobal = globalPos.toPoint();
    g_haveMouse = true;
}

void NoteMousePress(const QPointF &globalPos)
{
    NoteMouseEvent(globalPos);
    // A press also counts as an ordinary mouse event, so LastMousePosition follows presses too.
    g_lastPressGlobal = globalPos.toPoint();
}

namespace
{
// Per widget, the part that raises and invalidations of other widgets make Qt repaint, and the
// repaint pass of its window it belongs to (the one after them). Each top-level paint begins a pass.
constexpr const char *kOthersProperty = "vxwin.repaintForOthers";
constexpr const char *kOthersPassProperty = "vxwin.repaintForOthersPass";
constexpr const char *kPaintPassProperty = "vxwin.paintPass";

// Yields 0 for a window that has never painted itself, because an unset property converts to 0.
unsigned PassOf(const QWidget *window)
{
    return window->property(kPaintPassProperty).toUInt();
}
} // namespace

void NoteOwnRepaint(QWidget *widget, const QRect &area)
{
    QWidget *window = widget->window();
    // The top-level window itself and hidden widgets record nothing.
    if (window == widget || !widget->isVisible())
        return;
    // Clips to the widget and maps into window coordinates. Example: area (0,0,50,50) on a 40x30
    // widget at (10,20) becomes (10,20,40,30).
    const QRect repainted((area & widget->rect()).translated(widget->mapTo(window, QPoint(0, 0))));
    // Tags the record with the next pass: the window's next top-level paint raises its pass to
    // this value, and the records then match in EnterPaint.
    const unsigned pass = PassOf(window) + 1;
    QList<QWidget *> others = window->findChildren<QWidget *>();
    others.prepend(window);
    for (QWidget *other : others)
    {
        if (other == widget || other->window() != window || !other->isVisible() ||
            widget->isAncestorOf(other))
            continue;
        const QPoint origin = other->mapTo(window, QPoint(0, 0));
        const QRect under = repainted & QRect(origin, other->size());
        if (under.isEmpty())
            continue;
        QRegion region = under.translated(-origin);
        // Repaints within the same pass add up. A region from an older pass is replaced, not
        // merged.
        if (other->property(kOthersPassProperty).toUInt() == pass)
            region += other->property(kOthersProperty).value<QRegion>();
        other->setProperty(kOthersProperty, QVariant::fromValue(region));
        other->setProperty(kOthersPassProperty, pass);
    }
}

void EnterPaint(QWidget *painting, const QRegion &region)
{
    ++g_paintDepth;
    bool onlyOthers = false;
    if (painting)
    {
        QWidget *window = painting->window();
        // Only a top-level paint starts a new pass.
        if (painting == window)
            window->setProperty(kPaintPassProperty, PassOf(window) + 1);
        const QVariant over = painting->property(kOthersProperty);
        if (over.isValid())
        {
            // True only when the record belongs to the current pass and covers the whole painted
            // region. Example: record (0,0,40,30) with paint (0,0,20,20) gives true; with paint
            // (0,0,50,30) it gives false.
            onlyOthers = painting->property(kOthersPassProperty).toUInt() == PassOf(window) &&
                         (region - over.value<QRegion>()).isEmpty();
            // Cleared whatever the result, so a record is used by one paint at most.
            painting->setProperty(kOthersProperty, QVariant());
        }
    }
    // A null widget is pushed too, so LeavePaint always pops the matching entry.
    g_painting.push_back({painting, onlyOthers});
}

bool PaintOnlyRepeatsOthers()
{
    return !g_painting.empty() && g_painting.back().onlyOthers;
}

void LeavePaint()
{
    --g_paintDepth;
    if (!g_painting.empty())
        g_painting.pop_back();
}

void NoteMouseButtons(Qt::MouseButtons buttons)
{
    g_buttons = buttons;
}

bool LeftButtonDown()
{
    return (g_buttons & Qt::LeftButton) != 0;
}

bool LeftButtonHeld()
{
    if (!LeftButtonDown())
        return false;
    auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance());
    auto *x11 = app ? app->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t *connection = x11 ? x11->connection() : nullptr;
    // With no X connection (another platform or offscreen), the answer falls back to the last
    // buttons a window saw.
    if (!connection)
        return true;
    // Queries at the first screen's root window; the button mask it returns is the server's view
    // of the pointer.
    const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    if (!screen)
        return true;
    xcb_query_pointer_reply_t *reply =
        xcb_query_pointer_reply(connection, xcb_query_pointer(connection, screen->root), nullptr);
    if (!reply)
        return true;
    const bool held = (reply->mask & XCB_BUTTON_MASK_1) != 0;
    // xcb allocates replies with malloc, so they are released with free.
    std::free(reply);
    return held;
}

QWidget *WidgetInPaint()
{
    return g_painting.empty() ? nullptr : g_painting.back().widget;
}

void NoteFocusLeaving(HWND hwnd)
{
    g_focusLeaving = hwnd;
}

HWND FocusLeaving()
{
    // Read once: the next focus change that did not come from one of our windows has none.
    HWND leaving = g_focusLeaving;
    g_focusLeaving = nullptr;
    return leaving;
}

UINT MouseKeyFlags(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers)
{
    UINT flags = 0;
    if (buttons & Qt::LeftButton)
        flags |= MK_LBUTTON;
    if (buttons & Qt::RightButton)
        flags |= MK_RBUTTON;
    if (buttons & Qt::MiddleButton)
        flags |= MK_MBUTTON;
    if (modifiers & Qt::ShiftModifier)
        flags |= MK_SHIFT;
    if (modifiers & Qt::ControlModifier)
        flags |= MK_CONTROL;
    return flags;
}

LPARAM PointParam(const QPointF &pos)
{
    // floor makes -0.5 become -1 rather than the 0 that truncation gives. MAKELPARAM keeps the low
    // 16 bits of each coordinate.
    return MAKELPARAM(static_cast<int>(std::floor(pos.x())), static_cast<int>(std::floor(pos.y())));
}

UINT CharacterAt(const QString &text, qsizetype index, qsizetype *units)
{
    const QChar unit = text.at(index);
    // Example: the pair D83D DE00 gives 0x1F600 with units 2. A high surrogate at the end of the
    // text stands alone.
    if (unit.isHighSurrogate() && index + 1 < text.size() && text.at(index + 1).isLowSurrogate())
    {
        *units = 2;
        return QChar::surrogateToUcs4(unit, text.at(index + 1));
    }
    *units = 1;
    return unit.unicode();
}

void ApplyColorKey(QImage &image, COLORREF key)
{
    const QRgb keyRgb = qRgb(GetRValue(key), GetGValue(key), GetBValue(key));
    for (int y = 0; y < image.height(); ++y)
    {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(line[x]) == 255 && (line[x] | 0xFF000000u) == (keyRgb | 0xFF000000u))
                line[x] = 0;
    }
}

void UpdateShapeMask(QWidget *window, const QImage &image)
{
    // The offscreen platform has no window shapes; the transparent pixels are what counts.
    if (QGuiApplication::platformName() == QLatin1String("offscreen"))
        return;
    const QImage alpha = image.createAlphaMask();
    const QVariant previous = window->property("vxShapeMask");
    // When the mask is unchanged the work is skipped, so repeated paints do not reset the window's
    // mask each time.
    if (previous.isValid() && previous.value<QImage>() == alpha)
        return;
    window->setProperty("vxShapeMask", alpha);
    // The mask changes the window outside the paint that found it.
    QPointer<QWidget> guard(window);
    // The guard turns the callback into a no-op if the window was deleted before the event loop
    // runs it.
    QTimer::singleShot(0, window, [guard, alpha] {
        if (!guard)
            return;
        const QBitmap bits = QBitmap::fromImage(alpha);
        const QRegion region(bits);
        // A fully transparent image gives an empty region; the mask is cleared then, instead of
        // being set to nothing.
        if (region.isEmpty())
            guard->clearMask();
        else
            guard->setMask(region);
    });
}

BridgeBase::~BridgeBase()
{
    // Expired first, so any Send still running in an outer frame sees that this widget is gone.
    // The window is told only if it still points at this widget.
    m_alive.reset();
    if (m_wnd && m_wnd->m_widget == m_self)
        m_wnd->WidgetGone();
}

void BridgeBase::ArmHover(UINT milliseconds)
{
    if (!m_hoverTimer)
    {
        m_hoverTimer = new QTimer(m_self);
        m_hoverTimer->setSingleShot(true);
        // The timer is a child of m_self, so it and this lambda's captured this die together with
        // the widget.
        QObject::connect(m_hoverTimer, &QTimer::timeout, m_self, [this] {
            CWnd *wnd = m_wnd;
            if (!wnd || !wnd->m_trackHover || !m_self->underMouse())
                return;
            wnd->m_trackHover = false;
            // Uses the last noted mouse position rather than querying the pointer.
            POINT pt{g_lastMouseGlobal.x(), g_lastMouseGlobal.y()};
            wnd->ScreenToClient(&pt);
            const UINT keys =
                MouseKeyFlags(QGuiApplication::mouseButtons(), QGuiApplication::keyboardModifiers());
            wnd->SendMessage(WM_MOUSEHOVER, keys, MAKELPARAM(pt.x, pt.y));
        });
    }
    m_hoverTimer->start(static_cast<int>(milliseconds));
}

void BridgeBase::StopHover()
{
    if (m_hoverTimer)
        m_hoverTimer->stop();
}

bool BridgeBase::Send(UINT msg, WPARAM wParam, LPARAM lParam, const std::function<void()> &base,
                      LRESULT *result)
{
    CWnd *wnd = m_wnd;
    if (!wnd)
    {
        if (base)
            base();
        return false;
    }
    const std::weak_ptr<int> self = m_alive;
    std::function<void()> guarded;
    if (base)
        guarded = [&base, self] {
            if (!self.expired())
                base();
        };
    const std::weak_ptr<int> life = wnd->m_life;
    const LRESULT r = wnd->Dispatch(msg, wParam, lParam, base ? &guarded : nullptr);
    if (result)
        *result = r;
    if (self.expired())
        return false;
    // True only if this widget, the window object and the window's link to this widget all
    // survived the handler.
    return !life.expired() && m_wnd == wnd;
}

bool BridgeBase::RouteDialogKey(int key)
{
    CWnd *top = m_wnd ? m_wnd->GetTopLevelParent() : nullptr;
    if (!top)
        return false;
    const std::weak_ptr<int> self = m_alive;
    const bool consumed = top->PreTranslateDialogKey(key) != FALSE;
    // Checked after the call, because the handler may delete this widget.
    return consumed || self.expired();
}

CWnd *BridgeBase::RerouteTarget(const QPointF &globalPos) const
{
    if (!m_wnd)
        return nullptr;
    if (CWnd *capture = CWnd::FromHandle(g_capture))
        return capture == m_wnd ? nullptr : capture;
    QWidget *under = QApplication::widgetAt(globalPos.toPoint());
    CWnd *target = nullptr;
    // Climbs from the widget under the pointer to the nearest bridge widget.
    for (QWidget *w = under; w && !target; w = w->parentWidget())
        target = WndFromWidget(w);
    return target == m_wnd ? nullptr : target;
}

void BridgeBase::SendRerouted(CWnd *target, UINT msg, WPARAM wParam, const QPointF &globalPos)
{
    POINT pt{static_cast<LONG>(std::floor(globalPos.x())), static_cast<LONG>(std::floor(globalPos.y()))};
    target->ScreenToClient(&pt);
    target->SendMessage(msg, wParam, MAKELPARAM(pt.x, pt.y));
}

bool BridgeBase::TimerFor(CWnd *wnd, int qtTimerId, UINT_PTR *ourId)
{
    for (const auto &[id, qtId] : wnd->m_timers)
        if (qtId == qtTimerId)
        {
            *ourId = id;
            return true;
        }
    return false;
}

bool BridgeBase::SkipEraseAndReset(CWnd *wnd)
{
    // The skip lasts one paint: both erase flags are reset on every call.
    const bool skip = wnd->m_skipErase && !wnd->m_eraseEveryPaint;
    wnd->m_skipErase = false;
    wnd->m_eraseRequested = false;
    return skip;
}

PaintContext *BridgeBase::SwapPaint(CWnd *wnd, PaintContext *ctx)
{
    PaintContext *previous = wnd->m_paint;
    wnd->m_paint = ctx;
    return previous;
}

bool BridgeBase::IsColorKeyed(CWnd *wnd, COLORREF *key)
{
    // Needs both the layered style and the colour-key flag; otherwise *key is left untouched.
    if ((wnd->m_exStyle & WS_EX_LAYERED) && (wnd->m_layerFlags & LWA_COLORKEY))
    {
        *key = wnd->m_layerKey;
        return true;
    }
    return false;
}

bool BridgeBase::TrackingLeave(CWnd *wnd, bool clear)
{
    const bool tracking = wnd->m_trackLeave;
    if (clear)
    {
        // Clearing ends hover tracking as well, because the pointer has left.
        wnd->m_trackLeave = false;
        wnd->m_trackHover = false;
    }
    return tracking;
}

bool BridgeBase::TrackingHover(CWnd *wnd)
{
    return wnd->m_trackHover;
}

CWnd *WndFromWidget(QWidget *widget)
{
    // Widgets that are not bridges give null.
    auto *bridge = dynamic_cast<BridgeBase *>(widget);
    return bridge ? bridge->Wnd() : nullptr;
}
} // namespace vxwin
