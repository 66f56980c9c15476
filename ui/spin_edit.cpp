/*
 * Combines a system edit field with up/down buttons and does the counting itself. The free
 * functions SpinLimit, SpinRead and SpinAcceptsChar hold the rules and need no window. Once
 * CreateOn has run, the field's text is the only store of the value; until then designValue_
 * stands in for it. Keys arrive through the subclass and button presses through ParentMessage, and
 * both end in Step, which reads the text, adds and writes the limited result back.
 */
#include "ui/spin_edit.h"

#include "base/error.h"
#include "base/text.h"
#include "ui/dialog_form.h"
#include "ui/dpi.h"

#include <commctrl.h>

namespace ui {

namespace {

constexpr int buttonWidth = 16;  // the up/down buttons, at 96 dpi

wchar_t DecimalSeparator()
{
    // Room for up to three characters and the terminating zero; only the first character is used.
    wchar_t separator[4] = {};
    if (GetLocaleInfoEx(LOCALE_NAME_USER_DEFAULT, LOCALE_SDECIMAL, separator, 4) > 0 && separator[0])
        return separator[0];
    return L',';
}

}  // namespace

// Takes 64 bits so that a sum is judged before it is narrowed. In the range 0 to 100, 101 gives
// 100; without a range, 2147483647 + 1 gives -2147483648.
std::int32_t SpinLimit(std::int64_t value, std::int32_t minimum, std::int32_t maximum)
{
    if (minimum != maximum) {
        if (value < minimum) return minimum;
        if (value > maximum) return maximum;
    }
    // Without a range a step past the end of the 32-bit range wraps around.
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(value));
}

std::int32_t SpinRead(std::wstring_view text, std::int32_t minimum)
{
    return base::TryStrToInt(text).value_or(minimum);
}

// Judges one character at a time, not the whole text: "1-2" can be typed, and SpinRead then yields
// the minimum.
bool SpinAcceptsChar(wchar_t key, wchar_t decimalSeparator)
{
    if (key >= L'0' && key <= L'9') return true;
    if (key == L'+' || key == L'-' || key == decimalSeparator) return true;
    return key < 32 && key != VK_RETURN;  // editing and clipboard keys
}

SpinEdit::~SpinEdit()
{
    // The subclass was given a reference to this object, so it is removed before the object goes.
    win::RemoveSubclass(window_, *this);
}

void SpinEdit::SetRange(std::int32_t minimum, std::int32_t maximum)
{
    // The present value is left alone; it meets the new range at the next SetValue, Step or loss
    // of focus.
    minimum_ = minimum;
    maximum_ = maximum;
}

std::int32_t SpinEdit::Value() const
{
    return SpinRead(Text(), minimum_);
}

void SpinEdit::SetValue(std::int32_t value)
{
    SetText(base::IntToStr(SpinLimit(value, minimum_, maximum_)));
}

std::wstring SpinEdit::Text() const
{
    if (!window_) return base::IntToStr(designValue_);
    std::wstring text(static_cast<size_t>(GetWindowTextLengthW(window_)) + 1, L'\0');
    // Cut to the number of characters really copied, which also removes the place for the
    // terminating zero.
    text.resize(static_cast<size_t>(GetWindowTextW(window_, text.data(), static_cast<int>(text.size()))));
    return text;
}

void SpinEdit::SetText(const std::wstring& text)
{
    if (!window_) {
        // Without a window only a number can be kept, so a text that is no integer is stored as
        // the minimum. With a window the text is set as it is, without limiting.
        designValue_ = SpinRead(text, minimum_);
        return;
    }
    SetWindowTextW(window_, text.c_str());
}

void SpinEdit::Step(int delta)
{
    // Widened before adding, so that the sum cannot overflow. An empty field counts from the
    // minimum: in the range 5 to 10 a step up gives 6.
    SetValue(SpinLimit(static_cast<std::int64_t>(Value()) + delta, minimum_, maximum_));
}

void SpinEdit::LimitOnExit()
{
    std::int32_t value = Value();
    // Written only when the limit changes the value. An unreadable text reads as the minimum,
    // which is within the range, so it stays as typed.
    if (SpinLimit(value, minimum_, maximum_) != value) SetValue(value);
}

void SpinEdit::CreateOn(DialogForm& form, int id)
{
    window_ = MakeWindow(form, id, L"Edit", base::IntToStr(designValue_), ES_AUTOHSCROLL | ES_LEFT, WS_EX_CLIENTEDGE);
    win::Subclass(window_, *this);

    INITCOMMONCONTROLSEX classes{sizeof(classes), ICC_UPDOWN_CLASS};
    InitCommonControlsEx(&classes);
    // The buttons only report presses; the field does its own counting.
    upDown_ = CreateWindowExW(0, UPDOWN_CLASSW, L"", WS_CHILD | WS_VISIBLE | UDS_ALIGNRIGHT, 0, 0, 0, 0, form.Handle(),
                              nullptr, GetModuleHandleW(nullptr), nullptr);
    if (!upDown_) base::Raise(base::Error(L"Steuerelement msctls_updown32 konnte nicht erzeugt werden", L"EOSError"));
    // The position stays at 0, in the middle of this range, so neither button runs into an end.
    SendMessageW(upDown_, UDM_SETRANGE32, static_cast<WPARAM>(-1000), 1000);
    SendMessageW(upDown_, UDM_SETPOS32, 0, 0);
}

void SpinEdit::ApplyDpi(int dpi)
{
    // The field first takes the whole designed width; attaching the buttons
    // again puts them inside its right edge at the new size.
    WinControl::ApplyDpi(dpi);
    RECT rect = ScaledBounds(dpi);
    SetWindowPos(upDown_, nullptr, 0, 0, base::ScaleForDpi(buttonWidth, dpi), rect.bottom - rect.top,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    // Without UDS_SETBUDDYINT the buttons do not write their own position into the field.
    SendMessageW(upDown_, UDM_SETBUDDY, reinterpret_cast<WPARAM>(window_), 0);
}

void SpinEdit::FocusByKeyboard()
{
    SetFocus();
    SendMessageW(window_, EM_SETSEL, 0, -1);
}

bool SpinEdit::Owns(HWND window) const
{
    // GetFocus can return null, and upDown_ is null before CreateOn; without the first test the
    // two would match.
    return window && (window == window_ || window == upDown_);
}

bool SpinEdit::ParentMessage(Message& message)
{
    if (message.Msg == WM_NOTIFY) {
        auto* header = reinterpret_cast<NMHDR*>(message.LParam);
        if (header->code != UDN_DELTAPOS) return false;
        auto* change = reinterpret_cast<NMUPDOWN*>(message.LParam);
        // Only the direction counts: a button held down may report a larger change, say 5, and
        // still moves the value by 1.
        Step(change->iDelta > 0 ? 1 : -1);
        message.Result = 1;  // the buttons keep their own position
        return true;
    }
    // The buttons' scroll message needs no action, as the step was made on UDN_DELTAPOS.
    if (message.Msg == WM_VSCROLL && reinterpret_cast<HWND>(message.LParam) == upDown_) {
        message.Result = 0;
        return true;
    }
    if (message.Msg == WM_COMMAND && reinterpret_cast<HWND>(message.LParam) == window_ &&
        HIWORD(message.WParam) == EN_KILLFOCUS) {
        LimitOnExit();
        return true;
    }
    return false;
}

LRESULT SpinEdit::HandleSubclassMessage(HWND window, UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
        case WM_CHAR:
            if (!SpinAcceptsChar(static_cast<wchar_t>(wParam), DecimalSeparator())) {
                MessageBeep(0);
                return 0;
            }
            break;
        case WM_KEYDOWN:
            if (wParam == VK_UP || wParam == VK_DOWN) {
                Step(wParam == VK_UP ? 1 : -1);
                // Not passed on, since the edit field would move its caret for these keys.
                return 0;
            }
            break;
    }
    return DefSubclassProc(window, msg, wParam, lParam);
}

}  // namespace ui
