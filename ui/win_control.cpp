/*
 * Holds what the windowed controls share: creating the child window, placing it for a DPI, focus,
 * state and running events. MakeWindow records the form, from which CurrentFont later takes the
 * font. The derived CreateOn stores the returned handle in window_, which the other methods work
 * on.
 */
#include "ui/win_control.h"

#include "base/error.h"
#include "base/text.h"
#include "ui/dialog_form.h"
#include "ui/dpi.h"
#include "win/application.h"
#include "win/window_class.h"

namespace ui {

void WinControl::ApplyDpi(int dpi)
{
    // Scaled from the 96-dpi design each time and not from the present size, so rounding errors do
    // not add up over several DPI changes.
    RECT rect = ScaledBounds(dpi);
    SetWindowPos(window_, nullptr, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top,
                 SWP_NOZORDER | SWP_NOACTIVATE);
    SendMessageW(window_, WM_SETFONT, reinterpret_cast<WPARAM>(CurrentFont()), TRUE);
}

bool WinControl::CanFocus() const
{
    // IsWindowVisible also looks at the parents, so no control can take the focus while the form
    // is hidden.
    return tabStop_ && window_ && IsWindowVisible(window_) && IsWindowEnabled(window_);
}

void WinControl::SetFocus()
{
    ::SetFocus(window_);
}

bool WinControl::Focused() const
{
    return Owns(GetFocus());
}

bool WinControl::Enabled() const
{
    return window_ && IsWindowEnabled(window_);
}

void WinControl::SetEnabled(bool enabled)
{
    EnableWindow(window_, enabled);
}

bool WinControl::Visible() const
{
    return window_ && IsWindowVisible(window_);
}

HWND WinControl::MakeWindow(DialogForm& form, int id, const wchar_t* className, const std::wstring& text, DWORD style,
                            DWORD exStyle)
{
    // Set before anything else, as CurrentFont yields null without a form. The window gets its
    // font only later, from ApplyDpi.
    form_ = &form;
    RECT rect = ScaledBounds(form.Dpi());
    HWND window = CreateWindowExW(exStyle, className, text.c_str(), WS_CHILD | WS_VISIBLE | style, rect.left, rect.top,
                                  rect.right - rect.left, rect.bottom - rect.top, form.Handle(),
                                  reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), GetModuleHandleW(nullptr),
                                  win::CreateParamOf(*this));
    if (!window)
        base::Raise(
            base::Error(base::Format(L"Steuerelement %ls konnte nicht erzeugt werden", className), L"EOSError"));
    return window;
}

RECT WinControl::ScaledBounds(int dpi) const
{
    return ScaleRect(bounds_.left, bounds_.top, bounds_.width, bounds_.height, dpi);
}

HFONT WinControl::CurrentFont() const
{
    return form_ ? form_->Font(font_) : nullptr;
}

void WinControl::Fire(const Event& event)
{
    // An event without a handler is skipped, because calling an empty std::function throws.
    if (event) win::Application::Get().Guard(event);
}

wchar_t AccessKeyOfCaption(const std::wstring& caption)
{
    std::optional<wchar_t> key = base::AccessKeyOf(caption);
    if (!key) return 0;
    // CharUpperW changes a string in place, hence the terminating zero: "&ok" gives "o", returned
    // as "O".
    wchar_t upper[2] = {*key, 0};
    CharUpperW(upper);
    return upper[0];
}

void RegisterControlClass(const wchar_t* name, HCURSOR cursor)
{
    // CS_DBLCLKS lets the windows receive double-clicks; the two redraw styles repaint the whole
    // window when its width or height changes.
    win::RegisterWindowClass({name, CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW, cursor});
}

}  // namespace ui
