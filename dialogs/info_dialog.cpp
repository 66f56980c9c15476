/*
 * Lays out a black-on-white dialog of fixed size in its constructor, which places the controls,
 * wires the web address's handlers and registers each control with the form. The title and the
 * hand cursor are set apart from that, in the CreateParams and OnCreate overrides. Both web
 * address handlers read their target back from the label, so the text shown and the address opened
 * are one string.
 */
#include "dialogs/info_dialog.h"

#include "resources/resource_ids.h"
#include "win/picture_file.h"

#include <shellapi.h>

namespace dialogs {

namespace {

constexpr wchar_t caption[] = L"Info";
constexpr wchar_t productName[] = L"VELANTO Screensaver";
constexpr wchar_t versionText[] = L"Version 1.02";
constexpr wchar_t copyrightText[] = L"\u00A9 2026 Velanto";
constexpr wchar_t webAddress[] = L"www.velanto.de";

constexpr COLORREF white = RGB(255, 255, 255);
constexpr COLORREF black = RGB(0, 0, 0);
constexpr ui::FontSpec headingFont{13, true, false};
constexpr ui::FontSpec linkFont{13, true, true};

}  // namespace

InfoDialog::InfoDialog() : DialogForm(257, 262, {white, black})
{
    // The texts are centred on their designed places: the dialog is laid out
    // symmetrically, and so it stays in any face.
    auto text = [](ui::Label& label, base::Rect bounds, const wchar_t* caption, ui::FontSpec font) {
        label.SetBounds(bounds);
        // Here `caption` is the lambda's parameter, which hides the file's constant of that name,
        // the window title.
        label.SetCaption(caption);
        label.SetFont(font);
        label.SetAlignment(ui::Label::Alignment::Center);
    };
    // Bounds are left, top, width, height: this label's middle is 48 + 158 / 2 = 127, near the
    // dialog's 257 / 2 = 128.5.
    text(productLabel, {48, 104, 158, 16}, productName, headingFont);
    text(versionLabel, {96, 128, 59, 13}, versionText, {});
    text(copyrightLabel, {40, 152, 181, 13}, copyrightText, {});
    text(webAddressLabel, {72, 184, 107, 16}, webAddress, linkFont);
    webAddressLabel.OnClick = [this] { OnWebAddressClick(); };
    webAddressLabel.OnDblClick = [this] { OnWebAddressDblClick(); };

    logoImage.SetBounds({0, 8, 257, 81});
    imaging::Picture logo;
    win::LoadPictureResource(L"LOGO", logo);
    // The picture is moved into the control, so `logo` must not be used after this.
    logoImage.SetPicture(std::move(logo));

    okButton.SetBounds({56, 216, 145, 25});
    okButton.SetKind(ui::BitmapButton::Kind::Ok);
    okButton.SetGlyph(IDB_OK);

    for (ui::WinControl* control : std::initializer_list<ui::WinControl*>{&productLabel, &versionLabel, &copyrightLabel,
                                                                          &okButton, &logoImage, &webAddressLabel})
        Add(*control);
    // Only the button is listed: the labels and the logo are added to the form but take no part in
    // the tab order.
    SetTabOrder({&okButton});
    SetDefaultButton(okButton);
    SetIcon(IDI_VELANTO);
}

void InfoDialog::CreateParams(ui::FormParams& params)
{
    // The base class goes first, so that nothing it writes to `params` can replace the caption.
    DialogForm::CreateParams(params);
    params.caption = caption;
}

void InfoDialog::OnCreate()
{
    // With a null instance this is a shared system cursor, which must not be destroyed.
    webAddressLabel.SetCursor(LoadCursorW(nullptr, IDC_HAND));
}

void InfoDialog::OnWebAddressClick()
{
    ShellExecuteW(Handle(), L"open", webAddressLabel.Caption().c_str(), nullptr, nullptr, SW_SHOWMAXIMIZED);
}

void InfoDialog::OnWebAddressDblClick()
{
    ShellExecuteW(Handle(), L"open", webAddressLabel.Caption().c_str(), nullptr, nullptr, SW_SHOWMAXIMIZED);
}

}  // namespace dialogs
