/*
 * Builds the info dialog with all its controls at fixed places in the constructor; the window
 * caption and the link's cursor are set in the two overrides. The web address label is both the
 * text shown and the address given to the shell, so changing its caption also changes what a click
 * opens.
 */
#include "info/infoform.h"

#include "resources/resource_ids.h"
#include "win/picture_file.h"

#include <shellapi.h>

Tinfoform* infoform = nullptr;

namespace {

constexpr wchar_t caption[] = L"Info";
constexpr wchar_t productName[] = L"VELANTO Screensaver";
constexpr wchar_t versionText[] = L"Version 1.02";
constexpr wchar_t copyrightText[] = L"\u00A9 2026 Velanto";
constexpr wchar_t webAddress[] = L"www.velanto.de";

constexpr COLORREF white = RGB(255, 255, 255);
constexpr COLORREF black = RGB(0, 0, 0);
constexpr win::FontSpec headingFont{13, true, false};
constexpr win::FontSpec linkFont{13, true, true};

}  // namespace

Tinfoform::Tinfoform() : DialogForm(257, 262, white)
{
    // The texts are centred on their designed places: the dialog is laid out
    // symmetrically, and so it stays in any face.
    auto text = [](win::Label& label, win::Rect bounds, const wchar_t* caption, win::FontSpec font) {
        label.SetBounds(bounds);
        label.SetCaption(caption);
        label.SetFont(font);
        label.SetAlignment(win::Label::Alignment::Center);
        label.SetTextColor(black);
    };
    text(Label1, {48, 104, 158, 16}, productName, headingFont);
    text(Label2, {96, 128, 59, 13}, versionText, {});
    text(Label3, {40, 152, 181, 13}, copyrightText, {});
    text(Label4, {72, 184, 107, 16}, webAddress, linkFont);
    Label4.OnClick = [this] { Label4Click(); };
    Label4.OnDblClick = [this] { Label4DblClick(); };

    Image1.SetBounds({0, 8, 257, 81});
    win::Picture logo;
    win::LoadPictureResource(L"LOGO", logo);
    // The image takes the picture over; logo is not used after the move.
    Image1.SetPicture(std::move(logo));

    BitBtn1.SetBounds({56, 216, 145, 25});
    BitBtn1.SetKind(win::BitBtn::Kind::Ok);
    BitBtn1.SetGlyph(IDB_OK);

    // The list's type is spelled out because pointers to different control classes have no common
    // type to deduce.
    for (win::WinControl* control :
         std::initializer_list<win::WinControl*>{&Label1, &Label2, &Label3, &BitBtn1, &Image1, &Label4})
        Add(*control);
    SetTabOrder({&BitBtn1});
    SetDefaultButton(BitBtn1);
}

void Tinfoform::CreateParams(win::FormParams& params)
{
    // The base class goes first so that it cannot overwrite the caption set below.
    DialogForm::CreateParams(params);
    params.caption = caption;
}

void Tinfoform::FormCreate()
{
    // A null instance selects a system cursor, which is shared and must not be destroyed.
    Label4.SetCursor(LoadCursorW(nullptr, IDC_HAND));
}

void Tinfoform::Label4Click()
{
    // The dialog's handle makes it the owner of any message box the shell shows.
    ShellExecuteW(Handle(), L"open", Label4.Caption().c_str(), nullptr, nullptr, SW_SHOWMAXIMIZED);
}

void Tinfoform::Label4DblClick()
{
    ShellExecuteW(Handle(), L"open", Label4.Caption().c_str(), nullptr, nullptr, SW_SHOWMAXIMIZED);
}
