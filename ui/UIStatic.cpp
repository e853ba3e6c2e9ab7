/*
 * Draws a static control off screen with GDI+: an optional picture chosen by the control's state
 * and an optional caption over it. ReplaceImages swaps the normal, disabled, pressed and hover
 * pictures together. SetState and OnEnable set the state, and Draw reads it to pick both the
 * picture and the caption colour. With background caching on, the first Draw captures what lies
 * beneath the control, and each later draw starts from that copy. The caption lives in a fixed
 * buffer, cut at kMaxText characters by CopyText.
 */
#include "ui/UIStatic.h"

#include <algorithm>

#include "ui/OffscreenPaint.h"

UIStatic::UIStatic() = default;

UIStatic::~UIStatic()
{
    // The window goes first; the images, the cache and the attributes after it.
    if (m_hWnd)
        DestroyWindow();
}

void UIStatic::CopyText(LPCWSTR text)
{
    // n can reach kMaxText, so the terminator may land at index kMaxText.
    std::size_t n = 0;
    while (text[n] && n < static_cast<std::size_t>(kMaxText))
        ++n;
    // A cut never splits a surrogate pair.
    if (n == static_cast<std::size_t>(kMaxText) && text[n] && n > 0 && text[n - 1] >= 0xD800 &&
        text[n - 1] <= 0xDBFF)
        --n;
    std::copy_n(text, n, m_szText);
    m_szText[n] = 0;
    m_nTextLength = static_cast<int>(n);
}

BOOL UIStatic::Create(LPCWSTR text, const RECT &rect, CWnd *parent, UINT id, DWORD style)
{
    // The creation rectangle is kept: ReplaceImages moves the window to its corner, and a
    // stretched picture in Draw takes its size.
    m_rcCreate = rect;
    CopyText(text ? text : u"");
    // When the control is transparent, the colour key is set before the window exists, so the
    // first paint already keys it out.
    if (m_bTransparent)
        m_ImageAttributes.SetColorKey(Gdiplus::Color(m_crColorKey), Gdiplus::Color(m_crColorKey));
    // A style of 0 means a plain WS_CHILD window.
    return CWnd::Create(nullptr, nullptr, style ? style : WS_CHILD, rect, parent, id);
}

std::unique_ptr<Gdiplus::Image> UIStatic::LoadPng(UINT id, WORD language)
{
    Gdiplus::Image *image = nullptr;
    if (!LoadImageFromResource(id, u"PNG", &image, language))
        return nullptr;
    // The image the loader hands back is adopted by a unique_ptr, so the control frees it.
    return std::unique_ptr<Gdiplus::Image>(image);
}

void UIStatic::ReplaceImages(std::unique_ptr<Gdiplus::Image> normal, std::unique_ptr<Gdiplus::Image> disabled,
                             std::unique_ptr<Gdiplus::Image> pressed, std::unique_ptr<Gdiplus::Image> hover)
{
    // The current pointer is cleared first so that it never refers to an image freed by the moves
    // below. It is then pointed at the new normal picture.
    m_pCurrentImage = nullptr;
    m_pNormalImage = std::move(normal);
    m_pDisabledImage = std::move(disabled);
    m_pPressedImage = std::move(pressed);
    m_pHoverImage = std::move(hover);
    // Only the normal picture gives the control its size; without one the size is 0 by 0.
    m_nImageWidth = m_pNormalImage ? static_cast<int>(m_pNormalImage->GetWidth()) : 0;
    m_nImageHeight = m_pNormalImage ? static_cast<int>(m_pNormalImage->GetHeight()) : 0;
    m_pCurrentImage = m_pNormalImage.get();
    // Without a picture to measure, the window keeps its size rather than shrink to nothing.
    if (!m_bStretch && m_hWnd && m_nImageWidth > 0 && m_nImageHeight > 0)
        MoveWindow(m_rcCreate.left, m_rcCreate.top, m_nImageWidth, m_nImageHeight, TRUE);
}

void UIStatic::SetImage(HBITMAP normal, HBITMAP disabled)
{
    auto fromBitmap = [](HBITMAP bitmap) -> std::unique_ptr<Gdiplus::Image> {
        const auto *pixels = vxwin::BitmapImage(bitmap);
        // A bitmap whose pixels cannot be reached gives no picture for that slot.
        if (!pixels)
            return nullptr;
        return std::make_unique<Gdiplus::Bitmap>(*pixels);
    };
    // When no disabled bitmap is given, the normal one is converted a second time to serve as the
    // disabled picture.
    ReplaceImages(fromBitmap(normal), fromBitmap(disabled ? disabled : normal));
}

void UIStatic::SetImageCopy(Gdiplus::Bitmap *normal, Gdiplus::Bitmap *disabled)
{
    auto copy = [](Gdiplus::Bitmap *bitmap) -> std::unique_ptr<Gdiplus::Image> {
        if (!bitmap)
            return nullptr;
        const Gdiplus::Rect whole(0, 0, static_cast<int>(bitmap->GetWidth()),
                                  static_cast<int>(bitmap->GetHeight()));
        // Clone copies the whole bitmap in its own pixel format, so the caller keeps ownership of
        // the bitmaps it passed.
        return std::unique_ptr<Gdiplus::Image>(bitmap->Clone(whole, bitmap->GetPixelFormat()));
    };
    ReplaceImages(copy(normal), copy(disabled ? disabled : normal));
}

void UIStatic::SetImageResource(UINT normalId, UINT disabledId, WORD language)
{
    // With a disabled id of 0, the normal resource is loaded twice, once for each slot.
    ReplaceImages(LoadPng(normalId, language), LoadPng(disabledId ? disabledId : normalId, language));
    Invalidate();
}

Gdiplus::Image *UIStatic::ImageForState() const
{
    // A disabled window always takes the disabled slot, even when it is empty. Draw then skips the
    // picture. States 1 and 2 fall back to the normal picture when their own is missing.
    if (!IsWindowEnabled())
        return m_pDisabledImage.get();
    if (m_nState == 1 && m_pPressedImage)
        return m_pPressedImage.get();
    if (m_nState == 2 && m_pHoverImage)
        return m_pHoverImage.get();
    return m_pNormalImage.get();
}

ARGB UIStatic::TextColorForState() const
{
    if (!IsWindowEnabled())
        return m_crTextDisabled;
    // The caption colour follows the same choice, so the pressed or hover colour shows only while
    // that picture exists.
    if (m_nState == 1 && m_pPressedImage)
        return m_crTextPressed;
    if (m_nState == 2 && m_pHoverImage)
        return m_crTextHover;
    return m_crTextNormal;
}

void UIStatic::Draw(CDC *dc)
{
    if (!dc || !m_hWnd)
        return;
    OffscreenPaint paint(dc, *this);
    if (!paint.IsReady())
        return;
    const int width = paint.Width();
    const int height = paint.Height();
    CDC &mem = paint.Dc();
    if (!m_bCacheBackground || !m_pCachedBackground)
    {
        // Without a cache, the off-screen copy starts from whatever the target shows now.
        paint.CopyFromTarget();
    }
    else
    {
        // The paint starts from a copy of the cache, which itself stays what lay beneath.
        CDC cache;
        if (cache.CreateCompatibleDC(dc))
        {
            CBitmap *cacheOld = cache.SelectObject(m_pCachedBackground.get());
            mem.BitBlt(0, 0, width, height, &cache, 0, 0, SRCCOPY);
            cache.SelectObject(cacheOld);
        }
    }
    // The capture happens once, on the first draw with caching on. Every later draw reuses it.
    if (m_bCacheBackground && !m_bBackgroundCaptured)
    {
        CaptureBackground(dc);
        m_bBackgroundCaptured = TRUE;
    }

    {
        Gdiplus::Graphics graphics(mem.Painter());
        // An opaque control paints over the copied background with its own colour.
        if (!m_bTransparent)
            graphics.Clear(Gdiplus::Color(m_crBackground));

        int faceWidth = 0; // the width of the picture the caption stands on, 0 for none
        // A picture is drawn only once a normal picture has been set. The state's picture then
        // becomes the current one.
        if (m_bShowImage && m_pCurrentImage)
        {
            if (Gdiplus::Image *image = ImageForState())
            {
                m_pCurrentImage = image;
                const int iw = static_cast<int>(image->GetWidth());
                const int ih = static_cast<int>(image->GetHeight());
                const Gdiplus::Rect dest = m_bStretch
                                               ? Gdiplus::Rect(0, 0, m_rcCreate.Width(), m_rcCreate.Height())
                                               : Gdiplus::Rect(0, 0, iw, ih);
                // faceWidth is clipped to the client width and tells CaptionSize how much room the
                // caption has.
                faceWidth = std::min(dest.Width, width);
                // A transparent picture is drawn through the colour-key attributes, with the whole
                // image as its source.
                if (m_bTransparent)
                    graphics.DrawImage(image, dest, 0, 0, iw, ih, Gdiplus::UnitPixel, &m_ImageAttributes);
                else if (m_bStretch)
                    graphics.DrawImage(image, dest);
                else
                    graphics.DrawImage(image, 0, 0);
            }
        }

        if (m_nTextLength > 0)
        {
            m_crText = TextColorForState();
            Gdiplus::SolidBrush brush{Gdiplus::Color(m_crText)};
            Gdiplus::StringFormat format;
            format.SetAlignment(static_cast<Gdiplus::StringAlignment>(m_nAlignment));
            const float size = CaptionSize(graphics, format, faceWidth);
            Gdiplus::Font font(&m_FontFamily, static_cast<Gdiplus::REAL>(size), m_nFontStyle,
                               Gdiplus::UnitPixel);

            const float em = m_FontFamily.GetEmHeight(m_nFontStyle);
            // The line height is the cell ascent plus descent, scaled from em units to the font
            // size. An em height of 0 falls back to the font size.
            const float lineHeight = em > 0 ? m_FontFamily.GetCellAscent(m_nFontStyle) * size / em +
                                                  m_FontFamily.GetCellDescent(m_nFontStyle) * size / em
                                            : size;
            if (!m_bMultiLine)
            {
                Gdiplus::RectF box;
                graphics.MeasureString(m_szText, m_nTextLength, &font, Gdiplus::PointF(0, 0), &format, &box);
                // Once too wide, the caption is laid out over the whole client area for good.
                if (box.Width > static_cast<float>(width))
                    m_bMultiLine = TRUE;
            }
            // The whole client area with the chosen line alignment is used when the control is no
            // taller than a line, the caption wraps, or vertical centring is off. Otherwise a
            // one-line band is centred: height 30 and line height 14 put the band at y 8.
            if (static_cast<float>(height) <= lineHeight || m_bMultiLine || !m_bVCenter)
            {
                format.SetLineAlignment(static_cast<Gdiplus::StringAlignment>(m_nLineAlignment));
                graphics.DrawString(
                    m_szText, m_nTextLength, &font,
                    Gdiplus::RectF(0, 0, static_cast<float>(width), static_cast<float>(height)), &format,
                    &brush);
            }
            else
            {
                graphics.DrawString(m_szText, m_nTextLength, &font,
                                    Gdiplus::RectF(0, (static_cast<float>(height) - lineHeight) / 2,
                                                   static_cast<float>(width), lineHeight),
                                    &format, &brush);
            }
        }
    }

    paint.Show();
}

float UIStatic::CaptionSize(Gdiplus::Graphics &graphics, const Gdiplus::StringFormat &format, int faceWidth)
{
    // Worked example: a face 60 wide leaves room of 54. Sizes 12, 11.5, 11 and so on are measured
    // until one fits. If even 8 does not fit, 12 is kept.
    const float given = static_cast<float>(m_nFontSize);
    // A centred one-line caption on a face of its own keeps clear of the outline drawn inside the face:
    // one that would reach it is drawn smaller, half a pixel at a time. One that cannot fit even then
    // keeps its size (and wraps, as any caption too wide for its control).
    if (faceWidth <= 0 || m_bMultiLine || m_nAlignment != 1 || m_nTextLength <= 0)
        return given;
    constexpr float kFaceMargin = 3; // blank pixels between a caption and each side of its face
    constexpr float kSmallestCaption = 8;
    const float room = static_cast<float>(faceWidth) - 2 * kFaceMargin;
    for (float size = given; size >= kSmallestCaption; size -= 0.5f)
    {
        Gdiplus::Font font(&m_FontFamily, size, m_nFontStyle, Gdiplus::UnitPixel);
        Gdiplus::RectF box;
        graphics.MeasureString(m_szText, m_nTextLength, &font, Gdiplus::PointF(0, 0), &format, &box);
        if (box.Width <= room)
            return size;
    }
    return given;
}

void UIStatic::SetState(int state)
{
    // State 1 is pressed and 2 hover for ImageForState; OnEnable sets 3 when disabled. The TRUE
    // erases before the repaint.
    m_nState = state;
    Invalidate(TRUE);
}

void UIStatic::SetText(LPCWSTR text)
{
    // A null text is ignored and the old caption stays.
    if (!text)
        return;
    CopyText(text);
    Invalidate(TRUE);
}

void UIStatic::SetTextColor(ARGB color)
{
    // One colour serves every state at once. SetTextColors leaves m_crText alone, since Draw sets
    // it from the state anyway.
    m_crText = m_crTextNormal = m_crTextHover = m_crTextPressed = m_crTextDisabled = color;
}

void UIStatic::SetTextColors(ARGB normal, ARGB hover, ARGB pressed, ARGB disabled)
{
    m_crTextNormal = normal;
    m_crTextHover = hover;
    m_crTextPressed = pressed;
    m_crTextDisabled = disabled;
}

void UIStatic::SetColorKey(ARGB key)
{
    m_crColorKey = key;
    // The key takes effect at the next draw, whether or not the control is transparent.
    m_ImageAttributes.SetColorKey(Gdiplus::Color(key), Gdiplus::Color(key));
}

void UIStatic::CaptureBackground(CDC *dc)
{
    // A failed copy leaves any earlier cache in place.
    if (auto copy = CopyClientArea(*this, dc))
        m_pCachedBackground = std::move(copy);
}

void UIStatic::OnPaint()
{
    CPaintDC dc(this);
    Draw(&dc);
}

void UIStatic::OnEnable(BOOL enable)
{
    // Default handling may end with the control destroyed. The weak token expiring, or the handle
    // being gone, tells so before any member is touched.
    const std::weak_ptr<int> life = LifeToken();
    Default();
    if (life.expired() || !m_hWnd)
        return;
    // Enabling restores state 0 and disabling sets 3, so a press or hover state does not outlive
    // the change.
    m_nState = enable ? 0 : 3;
    Invalidate(TRUE);
}

void UIStatic::OnLButtonDown(UINT flags, CPoint point)
{
    // A press on a label belongs to what the label lies on (a dialog is dragged by it); the
    // point stays in the label's own coordinates.
    if (CWnd *parent = GetParent())
    {
        // The message goes on only when there is a parent; a parentless label gets the default
        // handling.
        parent->SendMessage(WM_LBUTTONDOWN, flags, MAKELPARAM(point.x, point.y));
        return;
    }
    Default();
}
