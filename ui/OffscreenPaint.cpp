/*
 * Makes a memory context and a bitmap compatible with the target, of the given size or the
 * window's client size, and keeps the bitmap selected until destruction restores the old one.
 * CopyFromTarget and Show copy the whole area between target and memory at the origin.
 */
#include "ui/OffscreenPaint.h"

OffscreenPaint::OffscreenPaint(CDC *target, int width, int height)
    : m_target(target), m_width(width), m_height(height)
{
    Open();
}

OffscreenPaint::OffscreenPaint(CDC *target, const CWnd &window) : m_target(target)
{
    CRect client;
    window.GetClientRect(&client);
    m_width = client.Width();
    m_height = client.Height();
    Open();
}

void OffscreenPaint::Open()
{
    // The && stops at the first failure, so no bitmap is made without a context, and m_ready stays
    // false so neither selection nor restore happens.
    m_ready =
        m_mem.CreateCompatibleDC(m_target) && m_bitmap.CreateCompatibleBitmap(m_target, m_width, m_height);
    if (m_ready)
        m_old = m_mem.SelectObject(&m_bitmap);
}

OffscreenPaint::~OffscreenPaint()
{
    if (m_ready)
        m_mem.SelectObject(m_old);
}

void OffscreenPaint::CopyFromTarget()
{
    m_mem.BitBlt(0, 0, m_width, m_height, m_target, 0, 0, SRCCOPY);
}

void OffscreenPaint::Show()
{
    m_target->BitBlt(0, 0, m_width, m_height, &m_mem, 0, 0, SRCCOPY);
}
