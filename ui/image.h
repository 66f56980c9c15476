#pragma once
// An image: either a picture shown at its top-left corner (scaled with the
// DPI like the layout), or a canvas of the control's size that the program
// draws on. A new canvas has the form's colour.

#include "imaging/picture.h"
#include "ui/win_control.h"
#include "win/bitmap.h"

namespace ui {

class Image : public WinControl {
public:
    // Shows `picture` at the top-left corner, at its size times DPI / 96.
    void SetPicture(imaging::Picture picture);

    // The drawing surface: the control's size in pixels at the current DPI.
    win::Bitmap& Canvas() { return canvas_; }
    // Shows what was drawn on the canvas.
    void Refresh();

    void CreateOn(DialogForm& form, int id) override;
    void ApplyDpi(int dpi) override;

private:
    LRESULT OnMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;
    void RenderPicture();

    imaging::Picture picture_;
    win::Bitmap canvas_;
};

}  // namespace ui
