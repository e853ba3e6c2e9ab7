#pragma once

#include <memory>

#include "ui/UIButton.h"
#include "ui/UIStatic.h"

// How the kit's small dialogs (the prompts, the date prompt, the connection notice and the
// credential dialogs) make their labels and picture buttons.
namespace vxui
{
// The string `id` of the string table in exactly that language.
CString LoadText(UINT id, WORD language);

// A label's caption; the defaults are the label's own.
struct LabelLook
{
    ARGB colour = 0;
    int size = 16;     // pixels
    int fontStyle = 0; // Gdiplus::FontStyle
    int alignment = 0; // Gdiplus::StringAlignment
};

// A label at `rect` in `parent`, created with `style` (hidden without WS_VISIBLE).
std::unique_ptr<UIStatic> MakeLabel(CWnd *parent, LPCWSTR text, const CRect &rect, UINT id,
                                    const LabelLook &look, DWORD style = WS_CHILD | WS_VISIBLE,
                                    BOOL multiLine = FALSE);

// A button's pictures (language 1033).
struct ButtonPictures
{
    UINT normal;
    UINT disabled;
    UINT pressed;
    UINT hover;
};

// A shown picture button with a centred caption, dark on the normal and the disabled picture and
// white on the pressed and the hover one; it keeps a copy of what lies beneath it.
std::unique_ptr<UIButton> MakeButton(CWnd *parent, LPCWSTR text, const CRect &rect, UINT id, int size,
                                     int fontStyle, const ButtonPictures &pictures,
                                     ButtonClickCallback callback);
} // namespace vxui
