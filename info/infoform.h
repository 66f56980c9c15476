#pragma once
// The info dialog: the logo, the product's name, version and copyright line,
// and the maker's web address, which the shell opens when it is clicked.
// Created hidden in the settings mode and shown modally by the settings
// dialog's "Info" button, as often as the user wishes.

#include "ui/bit_btn.h"
#include "ui/dialog_form.h"
#include "ui/image.h"
#include "ui/label.h"

class Tinfoform : public win::DialogForm {
public:
    Tinfoform();

    win::Label Label1;
    win::Label Label2;
    win::Label Label3;
    win::BitBtn BitBtn1;
    win::Image Image1;
    win::Label Label4;

    void Label4Click();
    void Label4DblClick();

protected:
    void CreateParams(win::FormParams& params) override;
    void FormCreate() override;
    const wchar_t* ClassName() const override { return L"Tinfoform"; }
};

extern Tinfoform* infoform;
