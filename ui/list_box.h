#pragma once
// A list box: a plain list of strings, one selected entry at most, not
// sorted. OnClick runs when the user changes the selection, with the mouse
// or the keyboard; setting ItemIndex from the program does not run it.
// OnDeleteKey runs when Delete is pressed in it. An entry wider than the
// list can be scrolled sideways to its end.

#include "ui/win_control.h"

#include <string>
#include <vector>

namespace ui {

class ListBox : public WinControl {
public:
    ListBox() { tabStop_ = true; }

    int Count() const;
    std::wstring Item(int index) const;
    std::vector<std::wstring> Items() const;
    void Add(const std::wstring& text);
    void Delete(int index);                // deleting the selected entry leaves none selected
    void Exchange(int first, int second);  // the selection stays on its index
    void Clear();

    int ItemIndex() const;  // -1 for none
    void SetItemIndex(int index);

    // Height of one line at 96 dpi.
    void SetItemHeight(int height) { itemHeight_ = height; }

    Event OnClick;
    Event OnDeleteKey;

    void CreateOn(DialogForm& form, int id) override;
    void ApplyDpi(int dpi) override;
    bool ParentMessage(Message& message) override;
    bool KeyPressed(WPARAM key) override;

private:
    // The width the sideways scrolling reaches: the widest entry's.
    void UpdateScrollWidth();

    int itemHeight_ = 13;
};

}  // namespace ui
