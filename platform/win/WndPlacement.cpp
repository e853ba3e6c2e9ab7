#include "platform/win/Wnd.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

// Where a top-level window goes: centred over its owner at its first show (or on request), and
// kept wholly on its screen when its size changes.

namespace vxwin
{
namespace
{
// The screen holding the point, else the one the rectangle overlaps most; null for none.
QScreen *ScreenOf(const QRect &rect)
{
    if (rect.isNull())
        return nullptr;
    if (QScreen *holding = QGuiApplication::screenAt(rect.center()))
        return holding;
    QScreen *best = nullptr;
    long long most = 0;
    for (QScreen *screen : QGuiApplication::screens())
    {
        const QRect common = screen->geometry().intersected(rect);
        const long long area = static_cast<long long>(common.width()) * common.height();
        if (area > most)
        {
            most = area;
            best = screen;
        }
    }
    return best;
}
} // namespace

QRect AvailableAreaFor(const QRect &rect, const QRect &near)
{
    QScreen *screen = ScreenOf(rect);
    if (!screen)
        screen = ScreenOf(near);
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect();
}

QRect KeepWhollyOnScreen(const QRect &rect, const QRect &near)
{
    const QRect area = AvailableAreaFor(rect, near);
    if (area.isEmpty())
        return rect;
    // The far edge first, then the near one, so that a window larger than the screen keeps its
    // top (where the title and the close button are) and its left edge in view.
    auto fit = [](int start, int length, int areaStart, int areaLength) {
        start = std::min(start, areaStart + areaLength - length);
        return std::max(start, areaStart);
    };
    QRect fitted = rect;
    fitted.moveTo(fit(rect.left(), rect.width(), area.left(), area.width()),
                  fit(rect.top(), rect.height(), area.top(), area.height()));
    return fitted;
}
} // namespace vxwin

void CWnd::CenterWindow(CWnd *alternateOwner)
{
    if (!m_widget)
        return;
    QRect area;
    CWnd *owner = alternateOwner ? alternateOwner : m_parent;
    if (!m_widget->isWindow())
        area = m_widget->parentWidget() ? m_widget->parentWidget()->rect() : QRect();
    else if (owner && owner->m_widget)
        area = owner->m_widget->window()->frameGeometry();
    else if (QScreen *screen = QGuiApplication::primaryScreen())
        area = screen->availableGeometry();
    if (area.isEmpty())
        return;
    const QPoint oldPos = m_widget->pos();
    m_widget->move(area.center().x() - m_widget->width() / 2, area.center().y() - m_widget->height() / 2);
    NoteGeometryChange(oldPos, m_widget->width(), m_widget->height());
}

void CWnd::NoteGeometryChange(const QPoint &oldPos, int oldWidth, int oldHeight)
{
    if (!m_placeAtFirstShow || !m_widget || !m_widget->isWindow())
        return;
    if (!m_placed)
    {
        // Before the first show a move to another place is the program's own placing, kept then.
        if (m_widget->pos() != oldPos)
            m_movedByProgram = true;
        return;
    }
    if (m_widget->width() == oldWidth && m_widget->height() == oldHeight)
        return;
    const QRect frame = m_widget->frameGeometry();
    const QRect fitted = vxwin::KeepWhollyOnScreen(frame, OwnerFrame());
    if (fitted.topLeft() != frame.topLeft())
        m_widget->move(m_widget->pos() + (fitted.topLeft() - frame.topLeft()));
}

QRect CWnd::OwnerFrame() const
{
    QWidget *owner = m_parent && m_parent->m_widget ? m_parent->m_widget->window() : nullptr;
    return owner ? owner->frameGeometry() : QRect();
}

void CWnd::PlaceAtFirstShow()
{
    if (!m_placeAtFirstShow || m_placed || !m_widget || !m_widget->isWindow())
        return;
    m_placed = true;
    const QRect frame = m_widget->frameGeometry();
    QRect placed = frame;
    if (!m_movedByProgram)
    {
        QWidget *owner = m_parent && m_parent->m_widget ? m_parent->m_widget->window() : nullptr;
        // Over a hidden or minimised owner the dialog goes to the middle of the owner's screen.
        const QRect area = owner && owner->isVisible() && !owner->isMinimized()
                               ? owner->frameGeometry()
                               : vxwin::AvailableAreaFor(owner ? owner->frameGeometry() : frame, QRect());
        if (!area.isEmpty())
            placed.moveTo(area.left() + (area.width() - frame.width()) / 2,
                          area.top() + (area.height() - frame.height()) / 2);
    }
    placed = vxwin::KeepWhollyOnScreen(placed, OwnerFrame());
    if (placed.topLeft() != frame.topLeft())
        m_widget->move(m_widget->pos() + (placed.topLeft() - frame.topLeft()));
}
