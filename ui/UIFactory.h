// UI kit (`ui/`)
// - `ui/Palette.h` (`vxcolour`) names every colour the program paints with once, by how it looks (`kCharcoal`
//   is 0xFF4D4948 wherever it writes text); pages and controls keep no colour numbers of their own (the
//   static's colour-key defaults and the dialog's COLORREF background aside).
// - `UIFactory` is the mix-in of every kit control and dialog: `Draw(CDC*)`, `LoadImageFromResource` (the
//   resource bytes of `vxres::LookupImage` decoded into a new `Gdiplus::Image` the caller owns; nothing kept
//   per load), `GetEncoderClsid` (exact MIME match) and `CopyClientArea` (the background a caching control
//   keeps: `UIStatic`, `UIEdit`). `OffscreenPaint` (`ui/OffscreenPaint.h`) is the memory context a control
//   paints into and shows in one copy (`UIStatic`, the goal list, the device-setting page).
// - `ui/DialogParts.h`: the one way the small dialogs make labels and picture buttons (`vxui::MakeLabel`,
//   `vxui::MakeButton`, `vxui::LoadText`): the prompts, the date prompt, the connection notice and the
//   credential dialogs of `sharing/`.
// - Text comes from `CString::LoadString` in the page's language, from the program's own string table by
//   default (see `resources/Resources.h`).

#pragma once

#include <memory>

#include "platform/gdiplus/Gdiplus.h"
#include "platform/win/Afx.h"

// The mix-in of every kit control and kit dialog: something that paints itself into a device
// context, with the kit's two image helpers.
class UIFactory
{
  public:
    UIFactory() = default;
    virtual ~UIFactory();
    UIFactory(const UIFactory &) = delete;
    UIFactory &operator=(const UIFactory &) = delete;

    virtual void Draw(CDC *dc) = 0;

    // Decodes the program's image resource of that type and id in exactly that language
    // into a new image that the caller owns. FALSE, with *out unchanged, when there is no
    // such resource. A resource that does not decode still gives an image object (empty,
    // with the failure as its last status).
    BOOL LoadImageFromResource(UINT id, LPCWSTR type, Gdiplus::Image **out, WORD language);

    // The index of the first installed image encoder whose MIME type equals `mimeType`
    // exactly (case counts), with its identity in *out; -1 when none does.
    static int GetEncoderClsid(LPCWSTR mimeType, Gdiplus::CLSID *out);

  protected:
    // A bitmap holding what the context shows over the window's client area, for a control that
    // paints over a cached background; null without a window or a context, or when no bitmap of
    // that size can be made.
    static std::unique_ptr<CBitmap> CopyClientArea(const CWnd &wnd, CDC *dc);
};
