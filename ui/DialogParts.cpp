/*
 * Builds the kit's labels and picture buttons and loads string-table text in a chosen language.
 * Each maker sets a fresh control's look before creating its window, then hands ownership to the
 * caller as a `unique_ptr`.
 */
#include "ui/DialogParts.h"

#include "resources/ImageIds.h"
#include "ui/Palette.h"

namespace
{
} // namespace

namespace vxui
{
CString LoadText(UINT id, WORD language)
{
    CString text;
    // Passing `language` asks for that language's entry of the string table rather than the one
    // the thread would pick.
    text.LoadString(nullptr, id, language);
    return text;
}

std::unique_ptr<UIStatic> MakeLabel(CWnd *parent, LPCWSTR text, const CRect &rect, UINT id,
                                    const LabelLook &look, DWORD style, BOOL multiLine)
{
    // The look goes on before `Create`, and visibility comes only from `style`, so a label made
    // without WS_VISIBLE stays hidden with its look already in place.
    auto label = std::make_unique<UIStatic>();
    label->SetTextColor(look.colour);
    label->SetFontSize(look.size);
    label->SetFontStyle(look.fontStyle);
    label->SetAlignment(look.alignment);
    label->SetMultiLine(multiLine);
    label->Create(text, rect, parent, id, style);
    return label;
}

std::unique_ptr<UIButton> MakeButton(CWnd *parent, LPCWSTR text, const CRect &rect, UINT id, int size,
                                     int fontStyle, const ButtonPictures &pictures,
                                     ButtonClickCallback callback)
{
    auto button = std::make_unique<UIButton>();
    button->SetTextColors(vxcolour::kNearBlack, vxcolour::kWhite, vxcolour::kWhite, vxcolour::kNearBlack);
    button->SetFontSize(size);
    button->SetFontStyle(fontStyle);
    button->SetAlignment(Gdiplus::StringAlignmentCenter);
    // Set before `Create`, so the button has the flag from the moment its window exists.
    button->m_bCacheBackground = TRUE;
    button->Create(text, rect, parent, id);
    // The pictures are given after `Create`, always in `kImageLanguage`, whatever language the
    // caption is in.
    button->SetImages(pictures.normal, pictures.disabled, pictures.pressed, pictures.hover, kImageLanguage);
    button->SetClickCallback(callback);
    button->ShowWindow(SW_SHOW);
    return button;
}
} // namespace vxui
