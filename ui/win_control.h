#pragma once
// Controls laid out on a dialog form: each has a rectangle designed at 96
// dpi in the form's client area and a font, and is placed and given its font
// again whenever the form's DPI changes. Windowed controls (WinControl) are
// child windows; graphic controls (GraphicControl) are painted by the form.

#include "base/rect.h"
#include "ui/font.h"
#include "ui/form.h"

#include <functional>
#include <string>

namespace ui {

class DialogForm;

using Event = std::function<void()>;

class WinControl : public Control {
public:
    // Called by the form while its window is being created; makes the
    // control's window(s). `id` is the child window identifier.
    virtual void CreateOn(DialogForm& form, int id) = 0;
    // Places the window and hands it its font at the form's DPI.
    virtual void ApplyDpi(int dpi);
    // True when `window` is this control's window or one of its parts.
    virtual bool Owns(HWND window) const { return window && window == window_; }

    // Focus and the keyboard.
    virtual bool CanFocus() const;
    void SetFocus();
    // The focus as Tab or an access key gives it: a text field selects its
    // text, as in every Windows dialog.
    virtual void FocusByKeyboard() { SetFocus(); }
    bool Focused() const;
    virtual bool IsPushButton() const { return false; }
    // What a click does (buttons); run by the dialog keys too.
    virtual void Click() {}
    // The letter that Alt reaches the control with (the one marked with "&"
    // in its caption), or 0; and what Alt with that letter does: focus the
    // control unless it says otherwise.
    virtual wchar_t AccessKey() const { return 0; }
    virtual void OnAccessKey() { FocusByKeyboard(); }
    // A key pressed while the control has the focus, before the dialog keys
    // see it; true when the control took it.
    virtual bool KeyPressed(WPARAM /*key*/) { return false; }
    // An arrow key while the control has the focus (forward: down or
    // right); true when the control moved the focus for it (radio buttons
    // within their group).
    virtual bool MoveInGroup(bool /*forward*/) { return false; }

    bool Enabled() const;
    void SetEnabled(bool enabled);
    bool Visible() const;

    // In pixels of the 96-dpi design.
    void SetBounds(base::Rect bounds) { bounds_ = bounds; }
    const base::Rect& DesignBounds() const { return bounds_; }
    void SetFont(FontSpec font) { font_ = font; }
    // What a screen reader says for a control that shows no text of its own
    // (a list, a button with a glyph alone): its window text, which it never
    // draws. An "&" marks the access key.
    void SetName(std::wstring name) { name_ = std::move(name); }
    const std::wstring& Name() const { return name_; }
    const FontSpec& Font() const { return font_; }
    DialogForm* Form() const { return form_; }

protected:
    // Creates a child window of the form with this control's bounds.
    HWND MakeWindow(DialogForm& form, int id, const wchar_t* className, const std::wstring& text, DWORD style,
                    DWORD exStyle = 0);
    RECT ScaledBounds(int dpi) const;
    HFONT CurrentFont() const;
    // Runs an event handler; an error goes to the application's box.
    static void Fire(const Event& event);

    DialogForm* form_ = nullptr;
    base::Rect bounds_;
    FontSpec font_;
    std::wstring name_;
    bool tabStop_ = false;
};

class GraphicControl {
public:
    GraphicControl() = default;
    GraphicControl(const GraphicControl&) = delete;
    GraphicControl& operator=(const GraphicControl&) = delete;
    virtual ~GraphicControl() = default;

    // In pixels of the 96-dpi design.
    void SetBounds(base::Rect bounds) { bounds_ = bounds; }
    const base::Rect& DesignBounds() const { return bounds_; }
    virtual void Paint(HDC dc, int dpi) const = 0;

protected:
    base::Rect bounds_;
};

// The access key of `caption` as the dialog compares them (upper case), or 0.
wchar_t AccessKeyOfCaption(const std::wstring& caption);

// Registers a window class of our own controls once; its windows run the
// one window procedure (win/window_class.h), which finds the control from
// lpCreateParams.
void RegisterControlClass(const wchar_t* name, HCURSOR cursor);

}  // namespace ui
