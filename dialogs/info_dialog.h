#pragma once
// The info dialog: the logo, the product's name, version and copyright line,
// and the maker's web address, which the shell opens when it is clicked.
// Created hidden in the settings mode and shown modally by the settings
// dialog's "Info" button, as often as the user wishes.

#include "ui/bitmap_button.h"
#include "ui/dialog_form.h"
#include "ui/image.h"
#include "ui/label.h"

namespace dialogs {

class InfoDialog : public ui::DialogForm {
public:
    InfoDialog();

    ui::Label productLabel;
    ui::Label versionLabel;
    ui::Label copyrightLabel;
    ui::BitmapButton okButton;
    ui::Image logoImage;
    ui::Label webAddressLabel;

    void OnWebAddressClick();
    void OnWebAddressDblClick();

protected:
    void CreateParams(ui::FormParams& params) override;
    void OnCreate() override;
    // Found by this class name by our tests: it stays as it has always been.
    const wchar_t* ClassName() const override { return L"Tinfoform"; }
};

}  // namespace dialogs
