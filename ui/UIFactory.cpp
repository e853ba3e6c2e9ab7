/*
 * Provides the kit's image helpers, none of which keeps state between calls. One copies what a
 * device context shows over a window's client area into a new bitmap. One decodes an image
 * resource, found through vxres::LookupImage, into a GDI+ image that the caller owns. One finds an
 * installed GDI+ encoder by its MIME type.
 */
#include "ui/UIFactory.h"

#include <string_view>
#include <vector>

#include "resources/Resources.h"

UIFactory::~UIFactory() = default;

std::unique_ptr<CBitmap> UIFactory::CopyClientArea(const CWnd &wnd, CDC *dc)
{
    if (!dc || !wnd.m_hWnd)
        return nullptr;
    CRect client;
    wnd.GetClientRect(&client);
    auto copy = std::make_unique<CBitmap>();
    if (!copy->CreateCompatibleBitmap(dc, client.Width(), client.Height()))
        return nullptr;
    CDC mem;
    if (mem.CreateCompatibleDC(dc))
    {
        CBitmap *old = mem.SelectObject(copy.get());
        mem.BitBlt(0, 0, client.Width(), client.Height(), dc, 0, 0, SRCCOPY);
        mem.SelectObject(old);
    }
    return copy;
}

BOOL UIFactory::LoadImageFromResource(UINT id, LPCWSTR type, Gdiplus::Image **out, WORD language)
{
    if (!type || !out)
        return FALSE;
    const unsigned char *data = nullptr;
    std::size_t size = 0;
    if (!vxres::LookupImage(std::u16string_view(type), id, language, &data, &size) || !data || size == 0)
        return FALSE;
    // The image decodes its own copy of the bytes, which stay with the program anyway: no
    // memory block is kept per load.
    *out = Gdiplus::Image::FromData(data, size);
    return *out ? TRUE : FALSE;
}

int UIFactory::GetEncoderClsid(LPCWSTR mimeType, Gdiplus::CLSID *out)
{
    Gdiplus::UINT count = 0;
    Gdiplus::UINT size = 0;
    if (Gdiplus::GetImageEncodersSize(&count, &size) != Gdiplus::Ok || count == 0 || size == 0 || !mimeType)
        return -1;
    // GDI+ gives the encoder list as a byte size that covers the records and the strings they
    // point to. Rounding up to whole records keeps the vector at least that many bytes: 250 bytes
    // with 100-byte records gives 3 records.
    const std::size_t records =
        (size + sizeof(Gdiplus::ImageCodecInfo) - 1) / sizeof(Gdiplus::ImageCodecInfo);
    std::vector<Gdiplus::ImageCodecInfo> encoders(records);
    if (Gdiplus::GetImageEncoders(count, size, encoders.data()) != Gdiplus::Ok)
        return -1;
    const std::u16string_view wanted(mimeType);
    for (Gdiplus::UINT i = 0; i < count; ++i)
    {
        // A record without a MIME type is skipped.
        if (encoders[i].MimeType && std::u16string_view(encoders[i].MimeType) == wanted)
        {
            if (out)
                *out = encoders[i].Clsid;
            return static_cast<int>(i);
        }
    }
    return -1;
}
