#pragma once

// The page builders and the account form reach a page's controls by their ids: a control of a kind,
// its window text, its check mark, whether it takes input. Id 0 stands for "no control" in the
// forms' tables, so it finds none.

#include <string>

#include "platform/win/Afx.h"
#include "ui/UIButton.h"

namespace pagecontrols
{
// The dialog's control of this id, when it is one of kind T.
template <class T> T *Item(const CWnd *dialog, UINT id)
{
    return id ? dynamic_cast<T *>(dialog->GetDlgItem(static_cast<int>(id))) : nullptr;
}

inline std::u16string TextOf(const CWnd *dialog, UINT id)
{
    CString text;
    if (CWnd *item = dialog->GetDlgItem(static_cast<int>(id)))
        item->GetWindowText(text);
    return text.str();
}

// The text of an edit field; another kind of control is left as it is.
inline void SetText(const CWnd *dialog, UINT id, LPCWSTR text)
{
    if (auto *edit = Item<CEdit>(dialog, id))
        edit->SetWindowText(text);
}

template <typename... Args>
void SetFormatted(const CWnd *dialog, UINT id, const char16_t *format, Args... args)
{
    CString text;
    text.Format(format, args...);
    SetText(dialog, id, text.GetString());
}

inline void Enable(const CWnd *dialog, UINT id, BOOL enable)
{
    if (CWnd *item = id ? dialog->GetDlgItem(static_cast<int>(id)) : nullptr)
        item->EnableWindow(enable);
}

inline BOOL IsChecked(const CWnd *dialog, UINT id)
{
    auto *button = Item<UIButton>(dialog, id);
    return button && button->GetCheck();
}

inline void Check(const CWnd *dialog, UINT id)
{
    if (auto *button = Item<UIButton>(dialog, id))
        button->SetCheck(1);
}

inline void Uncheck(const CWnd *dialog, UINT id)
{
    if (auto *button = Item<UIButton>(dialog, id))
        button->SetCheck(0);
}
} // namespace pagecontrols
