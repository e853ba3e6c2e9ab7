/*
 * CWnd keeps Win32-style bits in m_style and m_exStyle and turns them into Qt window flags,
 * opacity and translucency on a top-level widget. ModifyStyle and ModifyStyleEx both go through
 * SetWindowLong, which stores the bits and then calls ApplyTopLevelStyle. A WS_VISIBLE bit that
 * shows a hidden widget first runs PlaceAtFirstShow, so the window appears where it belongs. Icons
 * are kept as two HICON slots, and ApplyIcons builds one QIcon from both.
 */
#include "platform/win/Wnd.h"

#include <QIcon>
#include <QPixmap>
#include <QWidget>

// The style bits of a window and what they make of a top-level window's frame, layering and icons.

DWORD CWnd::GetStyle() const
{
    // m_style never holds WS_VISIBLE or WS_DISABLED, because SetWindowLong strips them, so both
    // are read from the widget on each call.
    DWORD style = m_style;
    if (m_widget && !m_widget->isHidden())
        style |= WS_VISIBLE;
    if (m_widget && m_widget->testAttribute(Qt::WA_ForceDisabled))
        style |= WS_DISABLED;
    return style;
}

BOOL CWnd::ModifyStyle(DWORD remove, DWORD add, UINT)
{
    const DWORD before = GetStyle();
    const DWORD after = (before & ~remove) | add;
    SetWindowLong(GWL_STYLE, static_cast<LONG>(after));
    return before != after;
}

BOOL CWnd::ModifyStyleEx(DWORD remove, DWORD add, UINT)
{
    // SetWindowLong replaces m_exStyle, so the return below compares the old bits with the new
    // ones.
    const DWORD before = m_exStyle;
    SetWindowLong(GWL_EXSTYLE, static_cast<LONG>((before & ~remove) | add));
    return before != m_exStyle;
}

LONG CWnd::GetWindowLong(int index) const
{
    switch (index)
    {
    case GWL_STYLE:
        return static_cast<LONG>(GetStyle());
    case GWL_EXSTYLE:
        return static_cast<LONG>(m_exStyle);
    case GWL_ID:
        return static_cast<LONG>(m_id);
    default:
        return 0;
    }
}

LONG CWnd::SetWindowLong(int index, LONG value)
{
    // Read before any change, so for GWL_STYLE the returned value carries the visibility bits as
    // they were.
    const LONG old = GetWindowLong(index);
    switch (index)
    {
    case GWL_STYLE: {
        const DWORD style = static_cast<DWORD>(value);
        // The child flag is fixed at creation; visibility and enabling go through their calls.
        m_style = (style & ~(WS_VISIBLE | WS_DISABLED | WS_CHILD)) | (m_style & WS_CHILD);
        ApplyTopLevelStyle();
        if (m_widget)
        {
            if ((style & WS_VISIBLE) != 0 && m_widget->isHidden())
            {
                // Placed while still hidden, so the first frame is already at its final position.
                PlaceAtFirstShow();
                m_widget->show();
            }
            else if ((style & WS_VISIBLE) == 0 && !m_widget->isHidden())
                m_widget->hide();
        }
        break;
    }
    case GWL_EXSTYLE:
        m_exStyle = static_cast<DWORD>(value);
        ApplyTopLevelStyle();
        break;
    case GWL_ID:
        m_id = static_cast<UINT>(value);
        break;
    default:
        // An unknown index changes nothing and returns 0, as GetWindowLong does.
        return 0;
    }
    return old;
}

BOOL CWnd::SetLayeredWindowAttributes(COLORREF key, BYTE alpha, DWORD flags)
{
    if (!m_widget || !(m_exStyle & WS_EX_LAYERED))
        return FALSE;
    m_layerKey = key;
    m_layerAlpha = alpha;
    m_layerFlags = flags;
    ApplyTopLevelStyle();
    return TRUE;
}

void CWnd::ApplyTopLevelStyle()
{
    if (!m_widget || !m_widget->isWindow())
        return;
    const Qt::WindowFlags before = m_widget->windowFlags();
    Qt::WindowFlags flags = before;
    // The window is frameless only when neither the caption bit nor the border bit is set.
    flags.setFlag(Qt::FramelessWindowHint, (m_style & (WS_CAPTION | WS_BORDER)) == 0);
    flags.setFlag(Qt::WindowStaysOnTopHint, (m_exStyle & WS_EX_TOPMOST) != 0);
    const bool keyed = (m_exStyle & WS_EX_LAYERED) && (m_layerFlags & LWA_COLORKEY);
    if (keyed && !m_widget->testAttribute(Qt::WA_TranslucentBackground))
        m_widget->setAttribute(Qt::WA_TranslucentBackground, true);
    if (flags != before)
    {
        // Changing the frame makes a new native window, hidden until shown again.
        const bool visible = m_widget->isVisible();
        // setWindowFlags may lose the position, so it is saved here and restored after.
        const QPoint pos = m_widget->pos();
        m_widget->setWindowFlags(flags);
        m_widget->move(pos);
        if (visible)
            m_widget->show();
    }
    const bool alpha = (m_exStyle & WS_EX_LAYERED) && (m_layerFlags & LWA_ALPHA);
    // For example, alpha 128 gives about 0.502; without LWA_ALPHA the window is fully opaque.
    m_widget->setWindowOpacity(alpha ? m_layerAlpha / 255.0 : 1.0);
    m_widget->update();
}

HICON CWnd::SetIcon(HICON icon, BOOL bigIcon)
{
    HICON &slot = bigIcon ? m_bigIcon : m_smallIcon;
    HICON old = slot;
    slot = icon;
    ApplyIcons();
    return old;
}

void CWnd::ApplyIcons()
{
    if (!m_widget || !m_widget->isWindow())
        return;
    // Qt keeps its own copy of the pixels, so the icons may be destroyed while the window lives.
    QIcon qtIcon;
    // The big icon comes first. Null icons and empty images are skipped, so with neither icon set
    // an empty QIcon clears the window icon.
    for (HICON icon : {m_bigIcon, m_smallIcon})
        if (icon && !icon->image.isNull())
            qtIcon.addPixmap(QPixmap::fromImage(icon->image));
    m_widget->setWindowIcon(qtIcon);
}
