#pragma once
// A dialog as a form: a fixed frame whose title bar has only the close box,
// a client area of a designed size, centred on the screen, with controls laid
// out at 96 dpi and scaled to the DPI of the monitor it is on (again when it
// moves to another one). It handles the dialog keys: Tab and Shift+Tab go
// through the controls in their tab order, Enter clicks the focused button
// or else the default button, Escape does nothing, the arrow keys move
// between the option buttons of a group, and Alt with a control's access key
// reaches that control. The access keys are underlined only while Windows
// shows keyboard cues (after Alt is pressed, or always when the user asked
// for it).
//
// Its colours are the system's, read whenever something is drawn, so that a
// high-contrast scheme switched on while it is open is followed at once; a
// form may instead have fixed colours of its own.

#include "ui/font.h"
#include "ui/form.h"
#include "ui/win_control.h"

#include <optional>
#include <vector>

namespace ui {

// A background and the colour of the texts on it.
struct FixedColors {
    COLORREF face;
    COLORREF text;
};

class DialogForm : public Form {
public:
    // The system's colours: the button face, and the window text on it.
    DialogForm(int clientWidth, int clientHeight);
    DialogForm(int clientWidth, int clientHeight, FixedColors colors);

    int Dpi() const { return fonts_.Dpi(); }
    HFONT Font(const FontSpec& style) { return fonts_.Get(style); }
    // The background and the texts' colour on it, as they are now.
    COLORREF Color() const;
    COLORREF TextColor() const;
    HBRUSH ColorBrush() const;

    WinControl* DefaultButton() const { return defaultButton_; }
    // The focused control, if it is one of this form's.
    WinControl* FocusedControl() const;
    // True while a push button of this form other than `button` has the focus.
    bool OtherButtonFocused(const WinControl* button) const;
    // Buttons tell the form when they gain or lose the focus, so that the
    // default button shows or hides its frame.
    void ButtonFocusChanged();

    // Runs the dialog keys on a key press; true when the key was one of them.
    bool DialogKey(WPARAM key);

protected:
    // Called in the derived form's constructor: the controls in the order of
    // their windows, which is also the order in which they are painted.
    void Add(WinControl& control);
    void Add(GraphicControl& control);
    void SetTabOrder(std::vector<WinControl*> order) { tabOrder_ = std::move(order); }
    void SetDefaultButton(WinControl& button) { defaultButton_ = &button; }
    // The icon resource of the window's title bar, the taskbar and Alt+Tab.
    void SetIcon(int resourceId) { iconId_ = resourceId; }
    // The system's colours or theme changed; the form and its controls are
    // drawn again after it.
    virtual void OnColorsChanged() {}

    void CreateParams(FormParams& params) override;
    void WndProc(Message& message) override;
    bool PreTranslateMessage(MSG& msg) override;

private:
    void CreateControls();
    void Layout(int dpi);
    void CentreOnScreen();
    void OnDpiChanged(int dpi, const RECT& suggested);
    bool ForwardToOwner(Message& message);
    void ApplyIcons(int dpi);
    void ColorsChanged(UINT msg);
    void ShowAccessKeys();
    bool AccessKeyPressed(wchar_t key);
    void Paint();
    void PaintGraphics(HDC dc);
    void FocusFirst();
    void SelectNext(bool forward);
    WinControl* ControlOf(HWND window) const;

    SIZE client_;
    std::optional<FixedColors> fixedColors_;
    win::unique_gdiobj fixedBrush_;
    int iconId_ = 0;
    win::unique_hicon bigIcon_;
    win::unique_hicon smallIcon_;
    FontCache fonts_;
    std::vector<WinControl*> controls_;
    std::vector<GraphicControl*> graphics_;
    std::vector<WinControl*> tabOrder_;
    WinControl* defaultButton_ = nullptr;
    HWND lastFocus_ = nullptr;
};

}  // namespace ui
