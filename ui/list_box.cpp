/*
 * Wraps the system's list box, which holds the entries and the selection itself; this object keeps
 * no copy. Reading and changing therefore go through window messages and need CreateOn to have
 * run. Add, Delete, Clear and a DPI change end in UpdateScrollWidth, which measures the entries
 * again for the sideways scrolling. User input comes back through KeyPressed and ParentMessage,
 * which fire the events.
 */
#include "ui/list_box.h"

#include "base/error.h"
#include "ui/dialog_form.h"
#include "ui/dpi.h"

#include <algorithm>

namespace ui {

void ListBox::CreateOn(DialogForm& form, int id)
{
    // Without LBS_SORT new entries go to the end and keep their order. LBS_NOTIFY makes the list
    // send the LBN_SELCHANGE that ParentMessage waits for.
    window_ =
        MakeWindow(form, id, L"ListBox", name_,
                   WS_VSCROLL | WS_HSCROLL | LBS_NOTIFY | LBS_NOINTEGRALHEIGHT | LBS_HASSTRINGS, WS_EX_CLIENTEDGE);
}

void ListBox::ApplyDpi(int dpi)
{
    WinControl::ApplyDpi(dpi);
    // The larger of design and font wins: 13 becomes 26 at 192 dpi, but a font 30 pixels high
    // gives lines of 30.
    int height = std::max<int>(base::ScaleForDpi(itemHeight_, dpi), TextExtent(CurrentFont(), L"Ag").cy);
    SendMessageW(window_, LB_SETITEMHEIGHT, 0, MAKELPARAM(height, 0));
    UpdateScrollWidth();
    InvalidateRect(window_, nullptr, TRUE);
}

// The list draws an entry a few pixels in from its left edge: those are
// added, so that the last character is reached too. The scroll bar shows
// only while an entry is wider than the list.
void ListBox::UpdateScrollWidth()
{
    int widest = 0;
    // Measures the whole list on each call, so filling it with 100 entries through Add takes 1 + 2
    // + ... + 100 = 5050 measurements.
    for (int i = 0; i < Count(); ++i)
        widest = std::max<int>(widest, TextExtent(CurrentFont(), Item(i)).cx);
    int margin = widest ? base::ScaleForDpi(4, form_->Dpi()) : 0;
    SendMessageW(window_, LB_SETHORIZONTALEXTENT, static_cast<WPARAM>(widest + margin), 0);
}

int ListBox::Count() const
{
    return static_cast<int>(SendMessageW(window_, LB_GETCOUNT, 0, 0));
}

std::wstring ListBox::Item(int index) const
{
    LRESULT length = SendMessageW(window_, LB_GETTEXTLEN, static_cast<WPARAM>(index), 0);
    if (length == LB_ERR)
        base::Raise(base::Error(base::Format(L"Kein Listeneintrag mit dem Index %d", index), L"EStringListError"));
    // One character more for the terminating zero that LB_GETTEXT writes; the resize below cuts it
    // off again. "abc" needs 4 characters and ends with size 3.
    std::wstring text(static_cast<size_t>(length) + 1, L'\0');
    LRESULT copied =
        SendMessageW(window_, LB_GETTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text.data()));
    text.resize(copied == LB_ERR ? 0 : static_cast<size_t>(copied));
    return text;
}

std::vector<std::wstring> ListBox::Items() const
{
    std::vector<std::wstring> items;
    for (int i = 0; i < Count(); ++i)
        items.push_back(Item(i));
    return items;
}

void ListBox::Add(const std::wstring& text)
{
    LRESULT result = SendMessageW(window_, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
    if (result == LB_ERR || result == LB_ERRSPACE)
        base::Raise(base::Error(L"Eintrag konnte der Liste nicht hinzugefügt werden", L"EOutOfResources"));
    UpdateScrollWidth();
}

void ListBox::Delete(int index)
{
    // Asked before the deletion, after which the index may stand for another entry.
    bool selected = index == ItemIndex();
    SendMessageW(window_, LB_DELETESTRING, static_cast<WPARAM>(index), 0);
    if (selected) SetItemIndex(-1);
    UpdateScrollWidth();
}

void ListBox::Exchange(int first, int second)
{
    if (first == second) return;
    int selected = ItemIndex();
    // Both texts are copied out before the list changes, so an index that Item refuses raises an
    // error while the list is still whole.
    std::wstring a = Item(first);
    std::wstring b = Item(second);
    SendMessageW(window_, WM_SETREDRAW, FALSE, 0);
    // Each round deletes and inserts at the same index, so the count is restored before the next
    // one. Exchanging 0 and 2 in x, y, z gives z, y, z and then z, y, x. The set of texts stays
    // the same, so the scroll width needs no update.
    for (auto [index, text] : {std::pair{first, &b}, std::pair{second, &a}}) {
        SendMessageW(window_, LB_DELETESTRING, static_cast<WPARAM>(index), 0);
        SendMessageW(window_, LB_INSERTSTRING, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text->c_str()));
    }
    SetItemIndex(selected);
    SendMessageW(window_, WM_SETREDRAW, TRUE, 0);
    // Changes made while redrawing was off were not painted, so the whole list is painted now.
    InvalidateRect(window_, nullptr, TRUE);
}

void ListBox::Clear()
{
    SendMessageW(window_, LB_RESETCONTENT, 0, 0);
    UpdateScrollWidth();
}

int ListBox::ItemIndex() const
{
    return static_cast<int>(SendMessageW(window_, LB_GETCURSEL, 0, 0));
}

void ListBox::SetItemIndex(int index)
{
    SendMessageW(window_, LB_SETCURSEL, static_cast<WPARAM>(index), 0);
}

bool ListBox::KeyPressed(WPARAM key)
{
    // Without a handler the key is not taken and stays available to the caller.
    if (key != VK_DELETE || !OnDeleteKey) return false;
    Fire(OnDeleteKey);
    return true;
}

bool ListBox::ParentMessage(Message& message)
{
    // The sender is not compared, so the caller must pass only this list's own notifications.
    if (message.Msg == WM_COMMAND && HIWORD(message.WParam) == LBN_SELCHANGE) {
        Fire(OnClick);
        message.Result = 0;
        return true;
    }
    return false;
}

}  // namespace ui
