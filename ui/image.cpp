/*
 * Shows a bitmap, canvas_, that is kept at the control's pixel size and holds either a rendered
 * picture or what the program drew. ApplyDpi places the window and makes a new canvas when the
 * size changes; RenderPicture fills the canvas from the stored picture. Painting only copies the
 * canvas to the window, so a change to it becomes visible through Refresh.
 */
#include "ui/image.h"

#include "ui/dialog_form.h"
#include "ui/dpi.h"
#include "win/handles.h"

namespace ui {

namespace {

// Our tests find the control by this class name: it stays as it has always
// been.
constexpr wchar_t imageClass[] = L"TImage";

}  // namespace

void Image::SetPicture(imaging::Picture picture)
{
    picture_ = std::move(picture);
    // Before the window exists the picture is only stored; ApplyDpi renders it once there is a
    // canvas.
    if (window_) RenderPicture();
}

void Image::CreateOn(DialogForm& form, int id)
{
    RegisterControlClass(imageClass, LoadCursorW(nullptr, IDC_ARROW));
    window_ = MakeWindow(form, id, imageClass, L"", 0);
}

void Image::ApplyDpi(int dpi)
{
    RECT rect = ScaledBounds(dpi);
    SetWindowPos(window_, nullptr, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top,
                 SWP_NOZORDER | SWP_NOACTIVATE);
    int width = rect.right - rect.left;
    int height = rect.bottom - rect.top;
    // With the size unchanged the canvas and the drawing on it stay as they are.
    if (width == canvas_.Width() && height == canvas_.Height()) return;

    // What was drawn on the canvas is carried over to the new size.
    win::Bitmap resized(width, height);
    resized.FillAll(form_->Color());
    if (!canvas_.Empty()) {
        SetStretchBltMode(resized.Dc(), HALFTONE);
        // Windows requires the brush origin to be set again after switching to HALFTONE, or the
        // brush pattern may be misaligned.
        SetBrushOrgEx(resized.Dc(), 0, 0, nullptr);
        StretchBlt(resized.Dc(), 0, 0, width, height, canvas_.Dc(), 0, 0, canvas_.Width(), canvas_.Height(), SRCCOPY);
    }
    canvas_ = std::move(resized);
    // Renders again from the stored picture, replacing the stretched copy, so that repeated DPI
    // changes do not add up to a blur.
    if (!picture_.Empty()) RenderPicture();
    Refresh();
}

void Image::RenderPicture()
{
    canvas_.FillAll(form_->Color());
    // Decoded at its own size first, then scaled smoothly: at 96 dpi the
    // picture is copied pixel for pixel.
    win::Bitmap original(picture_.Width(), picture_.Height());
    picture_.StretchDraw(original.Pixels(), {0, 0, picture_.Width(), picture_.Height()});
    int dpi = form_->Dpi();
    // The size comes from the picture, not from the control: 48 pixels wide becomes 72 at 144 dpi.
    // What exceeds the canvas is cut off, and what is left over keeps the form's colour.
    int width = base::ScaleForDpi(picture_.Width(), dpi);
    int height = base::ScaleForDpi(picture_.Height(), dpi);
    SetStretchBltMode(canvas_.Dc(), dpi == base::designDpi ? COLORONCOLOR : HALFTONE);
    SetBrushOrgEx(canvas_.Dc(), 0, 0, nullptr);
    StretchBlt(canvas_.Dc(), 0, 0, width, height, original.Dc(), 0, 0, original.Width(), original.Height(), SRCCOPY);
    Refresh();
}

void Image::Refresh()
{
    if (window_) InvalidateRect(window_, nullptr, FALSE);
}

LRESULT Image::OnMessage(UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
        case WM_PAINT: {
            win::PaintDc paint(window_);
            RECT client;
            GetClientRect(window_, &client);
            FillRect(paint.get(), &client, form_->ColorBrush());
            if (!canvas_.Empty())
                BitBlt(paint.get(), 0, 0, canvas_.Width(), canvas_.Height(), canvas_.Dc(), 0, 0, SRCCOPY);
            return 0;
        }
        case WM_ERASEBKGND:
            // Claims the background as erased; WM_PAINT fills the whole client area itself, and
            // erasing it before would flicker.
            return 1;
        case WM_NCHITTEST:
            // Lets mouse input pass through to the window underneath, so clicks on the image reach
            // the form.
            return HTTRANSPARENT;
    }
    return DefWindowProcW(window_, msg, wParam, lParam);
}

}  // namespace ui
