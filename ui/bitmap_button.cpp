/*
 * Draws an owner-drawn push button and turns its notifications into clicks. ApplyDpi has the glyph
 * build its two images for the new size; after that WM_DRAWITEM, passed on by the form, runs
 * through ParentMessage to Draw. Draw settles focus and default state, DrawFace paints the face
 * and shrinks the rectangle to what is left inside, and DrawContent centres glyph and caption
 * there. Mouse, access key and the form's Enter key all end in Click.
 */
#include "ui/bitmap_button.h"

#include "base/error.h"
#include "base/text.h"
#include "ui/dialog_form.h"
#include "ui/dpi.h"

#include <uxtheme.h>
#include <vssym32.h>

namespace ui {

namespace {

constexpr COLORREF glyphBackground = RGB(128, 128, 0);
constexpr int glyphSpacing = 4;  // between glyph and caption, at 96 dpi

}  // namespace

//--- Glyph -------------------------------------------------------------------

void Glyph::Prepare(int size)
{
    // Only the size decides whether images are rebuilt, so the resource has to be set before the
    // first call.
    if (Empty() || size == size_) return;
    win::unique_gdiobj source(
        LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(resourceId_), IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION));
    if (!source)
        base::Raise(base::Error(base::Format(L"Bild %d fehlt in den Ressourcen", resourceId_), L"EResNotFound"));
    BITMAP info = {};
    GetObjectW(source.get(), sizeof(info), &info);

    // Both halves scaled to the new size by repeating pixels: the olive
    // background stays exactly olive, so it is left out exactly.
    win::WindowDc screen(nullptr);
    // Made compatible with the screen, because a new memory DC holds a monochrome bitmap and would
    // give one without colours.
    win::unique_gdiobj scaled(CreateCompatibleBitmap(screen.get(), 2 * size, size));
    {
        // This block ends before the image list reads the scaled bitmap: the guards must have
        // released it from its DC by then.
        win::unique_memdc from(CreateCompatibleDC(screen.get()));
        win::unique_memdc to(CreateCompatibleDC(screen.get()));
        win::SelectGuard selectFrom(from.get(), source.get());
        win::SelectGuard selectTo(to.get(), scaled.get());
        SetStretchBltMode(to.get(), COLORONCOLOR);
        StretchBlt(to.get(), 0, 0, 2 * size, size, from.get(), 0, 0, info.bmWidth, info.bmHeight, SRCCOPY);
    }
    win::unique_himagelist images(ImageList_Create(size, size, ILC_COLOR24 | ILC_MASK, 2, 0));
    if (!images) base::Raise(base::Error(L"Bildliste konnte nicht angelegt werden", L"EOutOfResources"));
    // The list cuts the strip by its image width: at size 24 the 48 pixels become image 0, normal,
    // and image 1, disabled.
    ImageList_AddMasked(images.get(), static_cast<HBITMAP>(scaled.get()), glyphBackground);
    images_ = std::move(images);
    size_ = size;
}

void Glyph::Draw(HDC dc, int x, int y, bool disabled) const
{
    // Draws nothing until Prepare has made the images.
    if (images_) ImageList_Draw(images_.get(), disabled ? 1 : 0, dc, x, y, ILD_TRANSPARENT);
}

//--- BitmapButton ------------------------------------------------------------------

void BitmapButton::SetKind(Kind kind)
{
    kind_ = kind;
    // A caption set before this call stays; one set afterwards replaces the "OK".
    if (kind == Kind::Ok && caption_.empty()) caption_ = L"OK";
}

void BitmapButton::CreateOn(DialogForm& form, int id)
{
    // BS_NOTIFY is what makes Windows send BN_SETFOCUS and BN_KILLFOCUS, which ParentMessage needs
    // to keep the default frame right.
    window_ = MakeWindow(form, id, L"Button", WindowText(), BS_OWNERDRAW | BS_NOTIFY);
    win::Subclass(window_, *this);
}

BitmapButton::~BitmapButton()
{
    win::RemoveSubclass(window_, *this);
}

LRESULT BitmapButton::HandleSubclassMessage(HWND window, UINT msg, WPARAM wParam, LPARAM lParam)
{
    // Left alone, the second press would be reported as BN_DOUBLECLICKED, which ParentMessage does
    // not handle, and that click would be lost.
    if (msg == WM_LBUTTONDBLCLK) msg = WM_LBUTTONDOWN;
    LRESULT result = DefSubclassProc(window, msg, wParam, lParam);
    // The access key is underlined, or no longer, at once.
    if (msg == WM_UPDATEUISTATE) InvalidateRect(window, nullptr, FALSE);
    return result;
}

void BitmapButton::ApplyDpi(int dpi)
{
    WinControl::ApplyDpi(dpi);
    glyph_.Prepare(base::ScaleForDpi(16, dpi));
}

void BitmapButton::Click()
{
    // Set first, so that an OnClick handler can still change the result.
    if (kind_ == Kind::Ok && form_) form_->SetModalResult(modalResultOk);
    Fire(OnClick);
}

wchar_t BitmapButton::AccessKey() const
{
    return AccessKeyOfCaption(WindowText());
}

bool BitmapButton::ParentMessage(Message& message)
{
    if (message.Msg == WM_DRAWITEM) {
        Draw(*reinterpret_cast<const DRAWITEMSTRUCT*>(message.LParam));
        message.Result = TRUE;
        return true;
    }
    if (message.Msg != WM_COMMAND) return false;
    switch (HIWORD(message.WParam)) {
        case BN_CLICKED:
            Click();
            return true;
        // The form redraws its default button, whose frame depends on which button has the focus.
        case BN_SETFOCUS:
        case BN_KILLFOCUS:
            form_->ButtonFocusChanged();
            return true;
    }
    return false;
}

// `content` comes in as the whole button and goes out as the area left for glyph and caption.
void BitmapButton::DrawFace(HDC dc, RECT& content, UINT state, bool defaulted)
{
    bool pressed = state & ODS_SELECTED;
    bool disabled = state & ODS_DISABLED;
    if (win::unique_htheme theme{IsAppThemed() ? OpenThemeData(window_, L"BUTTON") : nullptr}) {
        // Disabled wins over pressed, and pressed over defaulted.
        int part = disabled ? PBS_DISABLED : pressed ? PBS_PRESSED : defaulted ? PBS_DEFAULTED : PBS_NORMAL;
        RECT whole = content;
        // Fills what the themed shape leaves transparent; the form answers the resulting
        // WM_PRINTCLIENT with its background and graphics.
        DrawThemeParentBackground(window_, dc, &whole);
        DrawThemeBackground(theme.get(), dc, BP_PUSHBUTTON, part, &whole, nullptr);
        GetThemeBackgroundContentRect(theme.get(), dc, BP_PUSHBUTTON, part, &whole, &content);
        return;
    }
    if (defaulted) {
        FrameRect(dc, &content, GetSysColorBrush(COLOR_WINDOWFRAME));
        InflateRect(&content, -1, -1);
    }
    // A pressed default button is flat with a shadow line; other buttons get the system's raised
    // or sunken edge, and DFCS_ADJUSTRECT shrinks `content` to its inside.
    if (pressed && defaulted) {
        FrameRect(dc, &content, GetSysColorBrush(COLOR_BTNSHADOW));
        InflateRect(&content, -1, -1);
        FillRect(dc, &content, GetSysColorBrush(COLOR_BTNFACE));
        InflateRect(&content, -1, -1);
    } else {
        DrawFrameControl(dc, &content, DFC_BUTTON, DFCS_BUTTONPUSH | DFCS_ADJUSTRECT | (pressed ? DFCS_PUSHED : 0));
    }
    if (pressed) OffsetRect(&content, 1, 1);
}

void BitmapButton::DrawContent(HDC dc, RECT content, bool disabled, bool themed, bool hideAccessKey)
{
    int dpi = form_->Dpi();
    int glyph = glyph_.Empty() ? 0 : glyph_.Size();
    int spacing = glyph && !caption_.empty() ? base::ScaleForDpi(glyphSpacing, dpi) : 0;
    int available = content.right - content.left;

    // A face wider than the designed one may not leave room for the caption
    // at its size: then the caption is drawn a little smaller, never cut.
    HFONT font = CurrentFont();
    // Owns the reduced font and is declared before the select guard, so the font is deselected
    // before it is deleted.
    win::unique_gdiobj smaller;
    const std::wstring reads = base::WithoutAccessKey(caption_);
    SIZE text = caption_.empty() ? SIZE{0, 0} : TextExtent(font, reads);
    // Tries one pixel less each time, down to 6, and measures the text again; glyph and spacing
    // keep their size.
    for (int pixels = base::ScaleForDpi(font_.height, dpi) - 1; glyph + spacing + text.cx > available && pixels >= 6;
         --pixels) {
        smaller = CreateDialogFontOfHeight(font_, pixels);
        font = static_cast<HFONT>(smaller.get());
        text = TextExtent(font, reads);
    }

    // With 100 pixels available, a glyph of 16, spacing 4 and text 40, the glyph starts at 20 and
    // the text at 40.
    int left = content.left + (available - (glyph + spacing + text.cx)) / 2;
    if (glyph) glyph_.Draw(dc, left, content.top + (content.bottom - content.top - glyph) / 2, disabled);
    if (caption_.empty()) return;

    RECT textRect{left + glyph + spacing, content.top, content.right, content.bottom};
    win::SelectGuard selectFont(dc, font);
    SetBkMode(dc, TRANSPARENT);
    UINT format = DT_SINGLELINE | DT_VCENTER | DT_LEFT | (hideAccessKey ? DT_HIDEPREFIX : 0);
    auto draw = [&](RECT rect, int colour) {
        SetTextColor(dc, GetSysColor(colour));
        DrawTextW(dc, caption_.c_str(), static_cast<int>(caption_.size()), &rect, format);
    };
    if (!disabled) {
        draw(textRect, COLOR_BTNTEXT);
    } else if (themed) {
        draw(textRect, COLOR_GRAYTEXT);
    } else {
        // The highlight copy lies one pixel down and right and is drawn first, so the shadow copy
        // covers it and the text looks engraved.
        RECT embossed = textRect;
        OffsetRect(&embossed, 1, 1);
        draw(embossed, COLOR_BTNHIGHLIGHT);
        draw(textRect, COLOR_BTNSHADOW);
    }
}

void BitmapButton::Draw(const DRAWITEMSTRUCT& item)
{
    HDC dc = item.hDC;
    RECT content = item.rcItem;
    FillRect(dc, &content, form_->ColorBrush());
    bool focused = item.itemState & ODS_FOCUS;
    // The default button shows its frame unless another button has the
    // focus; a focused button always shows it.
    bool defaulted = focused || (form_->DefaultButton() == this && !form_->OtherButtonFocused(this));
    DrawFace(dc, content, item.itemState, defaulted);
    // Either source can hide the underline: the draw request itself or the window's UI state,
    // which the form changes through WM_CHANGEUISTATE.
    bool hideAccessKey =
        (item.itemState & ODS_NOACCEL) || (SendMessageW(window_, WM_QUERYUISTATE, 0, 0) & UISF_HIDEACCEL);
    DrawContent(dc, content, item.itemState & ODS_DISABLED, IsAppThemed(), hideAccessKey);
    if (focused && !(item.itemState & ODS_NOFOCUSRECT)) {
        RECT focus = content;
        // Two pixels inside the content at 96 dpi, three at 144.
        InflateRect(&focus, -base::ScaleForDpi(2, form_->Dpi()), -base::ScaleForDpi(2, form_->Dpi()));
        SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
        SetBkColor(dc, GetSysColor(COLOR_BTNFACE));
        DrawFocusRect(dc, &focus);
    }
}

}  // namespace ui
