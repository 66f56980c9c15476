#pragma once
// A push button with a glyph left of its caption (or alone, centred, when
// there is no caption). A glyph is a 16-colour bitmap of 32 x 16 pixels: the
// normal image and the one for the disabled button side by side, on an olive
// background (128, 128, 0) that is drawn transparent. The OK kind takes the
// caption "OK" unless one is set and sets the form's modal result to OK
// before OnClick runs. The button is drawn by the program, so that it looks
// the same with and without the system's visual styles. An "&" in the
// caption marks its access key, underlined while Windows shows keyboard
// cues; a button with a glyph alone takes its access key from its name.

#include "ui/win_control.h"
#include "win/handles.h"

#include <commctrl.h>

namespace ui {

// The two images of a glyph at one size, drawn with the olive background left
// out.
class Glyph {
public:
    void SetResource(int resourceId) { resourceId_ = resourceId; }
    bool Empty() const { return resourceId_ == 0; }
    // Makes the images at `size` x `size` pixels; the design size is 16.
    void Prepare(int size);
    int Size() const { return size_; }
    void Draw(HDC dc, int x, int y, bool disabled) const;

private:
    int resourceId_ = 0;
    int size_ = 0;
    win::unique_himagelist images_;
};

class BitmapButton : public WinControl, private win::SubclassObject {
public:
    enum class Kind { Custom, Ok };

    BitmapButton() { tabStop_ = true; }
    ~BitmapButton() override;

    void SetCaption(std::wstring caption) { caption_ = std::move(caption); }
    const std::wstring& Caption() const { return caption_; }
    void SetGlyph(int resourceId) { glyph_.SetResource(resourceId); }
    // The OK kind: caption "OK" unless one is set; a click sets the form's
    // modal result to modalResultOk. The glyph is the form's to choose.
    void SetKind(Kind kind);

    Event OnClick;

    void CreateOn(DialogForm& form, int id) override;
    void ApplyDpi(int dpi) override;
    bool ParentMessage(Message& message) override;
    bool IsPushButton() const override { return true; }
    void Click() override;
    wchar_t AccessKey() const override;
    void OnAccessKey() override { Click(); }

private:
    // The second press of a double-click is a press like the first, so a
    // quick double-click is two clicks on every system.
    LRESULT HandleSubclassMessage(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) override;
    void Draw(const DRAWITEMSTRUCT& item);
    void DrawFace(HDC dc, RECT& content, UINT state, bool defaulted);
    void DrawContent(HDC dc, RECT content, bool disabled, bool themed, bool hideAccessKey);
    const std::wstring& WindowText() const { return caption_.empty() ? name_ : caption_; }

    std::wstring caption_;
    Kind kind_ = Kind::Custom;
    Glyph glyph_;
};

}  // namespace ui
