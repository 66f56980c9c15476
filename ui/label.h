#pragma once
// A label: one line of text on the form's background. It sizes itself to
// its text, keeping its left edge, or its centre when the text is centred,
// so a face a little wider than the designed one never cuts the text. With
// OnClick or OnDblClick set it reacts to the mouse: a press and release
// inside it is a click, the second press of a double-click is a double-click
// (and its release no further click).

#include "ui/win_control.h"

namespace ui {

class Label : public WinControl {
public:
    enum class Alignment { Left, Center };

    void SetCaption(std::wstring caption);
    const std::wstring& Caption() const { return caption_; }
    void SetAlignment(Alignment alignment) { alignment_ = alignment; }
    // The colour of the text; the system's window text colour unless set.
    void SetTextColor(COLORREF color) { textColor_ = color; }
    // The mouse pointer over the label.
    void SetCursor(HCURSOR cursor) { cursor_ = cursor; }

    Event OnClick;
    Event OnDblClick;

    void CreateOn(DialogForm& form, int id) override;
    void ApplyDpi(int dpi) override;

private:
    LRESULT OnMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;
    void Paint();

    std::wstring caption_;
    Alignment alignment_ = Alignment::Left;
    COLORREF textColor_ = CLR_INVALID;
    HCURSOR cursor_ = nullptr;
    bool clicked_ = false;
};

}  // namespace ui
