/*
 * Keeps option buttons exclusive within a group and moves the focus among them. Place links both
 * sides: the group lists its buttons, and each button points back to its group. The group owns
 * none of them, and the windows are all children of the form. User input reaches a button through
 * Choose or ParentMessage, which check it by SetChecked and then fire OnClick, while SetChecked
 * alone fires nothing.
 */
#include "ui/radio_button.h"

#include "base/text.h"
#include "ui/dialog_form.h"
#include "ui/dpi.h"

#include <algorithm>

namespace ui {

void GroupBox::Place(RadioButton& button, base::Rect bounds)
{
    // Converted once, from the group's bounds at this moment, so the group needs its own bounds
    // first. A group at 10, 20 and a button at 8, 16 give 18, 36. The order of the calls is the
    // order in which the arrow keys move.
    button.SetBounds({bounds_.left + bounds.left, bounds_.top + bounds.top, bounds.width, bounds.height});
    button.group_ = this;
    buttons_.push_back(&button);
}

void GroupBox::CreateOn(DialogForm& form, int id)
{
    window_ = MakeWindow(form, id, L"Button", caption_, BS_GROUPBOX);
}

wchar_t GroupBox::AccessKey() const
{
    return AccessKeyOfCaption(caption_);
}

void GroupBox::OnAccessKey()
{
    auto reached = std::find_if(buttons_.begin(), buttons_.end(), [](RadioButton* b) { return b->CanFocus(); });
    if (reached != buttons_.end()) (*reached)->FocusByKeyboard();
}

void RadioButton::CreateOn(DialogForm& form, int id)
{
    // BS_RADIOBUTTON does not check itself when clicked, so the mark changes only through
    // SetChecked. A state set before the window existed is handed over next.
    window_ = MakeWindow(form, id, L"Button", caption_, BS_RADIOBUTTON);
    SendMessageW(window_, BM_SETCHECK, checked_ ? BST_CHECKED : BST_UNCHECKED, 0);
}

void RadioButton::ApplyDpi(int dpi)
{
    // Wide enough for the check circle and the text in the face actually used.
    WinControl::ApplyDpi(dpi);
    RECT rect = ScaledBounds(dpi);
    // Circle 15, gap 6 and text 80 need 101 pixels: a button designed 90 wide grows to 101, its
    // left edge staying put.
    int needed = SystemMetricForDpi(SM_CXMENUCHECK, dpi) + base::ScaleForDpi(6, dpi) +
                 TextExtent(CurrentFont(), base::WithoutAccessKey(caption_)).cx;
    if (needed > rect.right - rect.left)
        SetWindowPos(window_, nullptr, 0, 0, needed, rect.bottom - rect.top,
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void RadioButton::SetChecked(bool checked)
{
    if (checked && group_) {
        for (RadioButton* other : group_->Buttons()) {
            // Passing false skips this loop in the other buttons, so the calls go one level deep.
            if (other != this) other->SetChecked(false);
        }
    }
    checked_ = checked;
    if (window_) SendMessageW(window_, BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
}

bool RadioButton::CanFocus() const
{
    if (!WinControl::CanFocus()) return false;
    // Gives a group a single tab stop: the checked button, or the first one placed while none is
    // checked.
    if (checked_ || !group_) return true;
    const auto& buttons = group_->Buttons();
    bool anyChecked = std::any_of(buttons.begin(), buttons.end(), [](RadioButton* b) { return b->Checked(); });
    return !anyChecked && buttons.front() == this;
}

bool RadioButton::MoveInGroup(bool forward)
{
    if (!group_) return false;
    const auto& buttons = group_->Buttons();
    auto count = static_cast<std::ptrdiff_t>(buttons.size());
    std::ptrdiff_t self = std::find(buttons.begin(), buttons.end(), this) - buttons.begin();
    for (std::ptrdiff_t step = 1; step < count; ++step) {
        // Wraps at both ends; adding count keeps the index from being negative. With 3 buttons,
        // going back from 0 gives -1, then 2.
        RadioButton* next = buttons[static_cast<size_t>(((self + (forward ? step : -step)) % count + count) % count)];
        if (next->Visible() && next->Enabled()) {
            next->Choose();
            return true;
        }
    }
    // The key counts as handled even when no other button can be reached.
    return true;
}

void RadioButton::Choose()
{
    SetChecked(true);  // first, so that gaining the focus does not click it again
    SetFocus();
    Fire(OnClick);
}

wchar_t RadioButton::AccessKey() const
{
    return AccessKeyOfCaption(caption_);
}

void RadioButton::OnAccessKey()
{
    if (checked_)
        SetFocus();
    else
        Choose();
}

bool RadioButton::ParentMessage(Message& message)
{
    if (message.Msg == WM_COMMAND && HIWORD(message.WParam) == BN_CLICKED) {
        // The system can report a click on a button that is already checked, for instance as it
        // gains the focus; that one is taken but fires nothing.
        if (!checked_) {
            SetChecked(true);
            Fire(OnClick);
        }
        message.Result = 0;
        return true;
    }
    return false;
}

}  // namespace ui
