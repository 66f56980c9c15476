#pragma once
// A number field with up and down buttons. Reading the value reads the text
// as a decimal integer; a text that is no integer (empty, for instance)
// reads as the minimum, and reading never limits. Writing limits the value
// to the range, unless minimum and maximum are equal, which means no range.
// Typing takes digits, "+", "-" and the decimal separator and refuses other
// characters with a beep (pasted text is not filtered). The arrow keys and
// the buttons add or subtract 1 and limit the result; leaving the field
// replaces a value outside the range by the limited one.

#include "ui/win_control.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace ui {

// The rules above, apart from the window.
std::int32_t SpinLimit(std::int64_t value, std::int32_t minimum, std::int32_t maximum);
std::int32_t SpinRead(std::wstring_view text, std::int32_t minimum);
bool SpinAcceptsChar(wchar_t key, wchar_t decimalSeparator);

class SpinEdit : public WinControl, private win::SubclassObject {
public:
    SpinEdit() { tabStop_ = true; }
    ~SpinEdit() override;

    void SetRange(std::int32_t minimum, std::int32_t maximum);
    std::int32_t MinValue() const { return minimum_; }
    std::int32_t MaxValue() const { return maximum_; }

    std::int32_t Value() const;
    void SetValue(std::int32_t value);
    std::wstring Text() const;
    void SetText(const std::wstring& text);

    // One step of the buttons or arrow keys: +1 or -1.
    void Step(int delta);

    HWND UpDown() const { return upDown_; }

    void CreateOn(DialogForm& form, int id) override;
    void ApplyDpi(int dpi) override;
    // Reached by Tab or its label's access key, the field selects its text,
    // so that what is typed replaces it.
    void FocusByKeyboard() override;
    bool Owns(HWND window) const override;
    bool ParentMessage(Message& message) override;

private:
    // The field's own keys: the characters it accepts, the arrow keys.
    LRESULT HandleSubclassMessage(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) override;
    void LimitOnExit();

    std::int32_t minimum_ = 0;
    std::int32_t maximum_ = 0;
    std::int32_t designValue_ = 0;
    HWND upDown_ = nullptr;
};

}  // namespace ui
