#pragma once
// A label: one line of text on the form's background, in the form's text
// colour. It sizes itself to its text, keeping its left edge, or its centre
// when the text is centred, so a face a little wider than the designed one
// never cuts the text. With OnClick or OnDblClick set it reacts to the
// mouse: a press and release inside it is a click, the second press of a
// double-click is a double-click (and its release no further click).
//
// It is the system's static text control, drawn by us: screen readers and
// the dialog manager know it as the label of the control that follows it,
// so it is added to the form right before that control. An "&" in the
// caption marks the access key that moves the focus to that control.

#include "ui/win_control.h"
#include "win/window_class.h"

namespace ui {

class Label : public WinControl, private win::SubclassObject {
public:
    enum class Alignment { Left, Center };

    ~Label() override;

    void SetCaption(std::wstring caption);
    const std::wstring& Caption() const { return caption_; }
    void SetAlignment(Alignment alignment) { alignment_ = alignment; }
    // The control that the label's access key focuses.
    void SetFocusControl(WinControl& control) { focusControl_ = &control; }
    // The mouse pointer over the label.
    void SetCursor(HCURSOR cursor) { cursor_ = cursor; }

    Event OnClick;
    Event OnDblClick;

    void CreateOn(DialogForm& form, int id) override;
    void ApplyDpi(int dpi) override;
    wchar_t AccessKey() const override;
    void OnAccessKey() override;

private:
    LRESULT HandleSubclassMessage(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) override;
    void Paint();

    std::wstring caption_;
    Alignment alignment_ = Alignment::Left;
    WinControl* focusControl_ = nullptr;
    HCURSOR cursor_ = nullptr;
    bool clicked_ = false;
};

}  // namespace ui
