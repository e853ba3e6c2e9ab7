#pragma once

#include "platform/win/Afx.h"

// A paint drawn into a memory context of the target's size and shown in one copy, so that a window
// never shows a half-drawn state. The bitmap stays selected into the context while the object
// lives.
class OffscreenPaint
{
  public:
    OffscreenPaint(CDC *target, int width, int height);
    // The paint of the window's whole client area.
    OffscreenPaint(CDC *target, const CWnd &window);
    ~OffscreenPaint();
    OffscreenPaint(const OffscreenPaint &) = delete;
    OffscreenPaint &operator=(const OffscreenPaint &) = delete;

    // False when the memory context or its bitmap could not be made; then there is nothing to draw.
    bool IsReady() const { return m_ready; }
    CDC &Dc() { return m_mem; }
    int Width() const { return m_width; }
    int Height() const { return m_height; }
    // Starts the paint from what the target shows.
    void CopyFromTarget();
    // Copies the paint onto the target.
    void Show();

  private:
    void Open();

    CDC *m_target;
    int m_width;
    int m_height;
    CDC m_mem;
    CBitmap m_bitmap;
    CBitmap *m_old = nullptr;
    bool m_ready = false;
};
