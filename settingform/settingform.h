#pragma once
// The settings dialog, the main window of the settings mode: a list of up
// to five picture files with a preview of the selected one, the order in
// which they are shown, the tile size and the two timings. The apply button
// saves them and closes the dialog; closing it in any way ends the program.
// The window that started it (ParentWindow) owns it and, or its parent when
// it has one, is disabled while the dialog is open.

#include "ui/bevel.h"
#include "ui/bit_btn.h"
#include "ui/dialog_form.h"
#include "ui/image.h"
#include "ui/label.h"
#include "ui/list_box.h"
#include "ui/open_dialog.h"
#include "ui/radio_button.h"
#include "ui/spin_edit.h"

#include <string>

class TForm2 : public win::DialogForm {
public:
    TForm2();

    win::ListBox ListBox1;
    win::BitBtn BitBtn1;
    win::BitBtn BitBtn2;
    win::GroupBox GroupBox1;
    win::RadioButton RadioButton1;
    win::RadioButton RadioButton2;
    win::BitBtn BitBtn3;
    win::OpenDialog OpenDialog1;
    win::Image Image1;
    win::BitBtn BitBtn4;
    win::BitBtn BitBtn5;
    win::Label Label1;
    win::Bevel Bevel1;
    win::Label Label2;
    win::SpinEdit SpinEdit1;
    win::SpinEdit SpinEdit2;
    win::Label Label3;
    win::Label Label4;
    win::SpinEdit SpinEdit3;
    win::Label Label5;
    win::SpinEdit SpinEdit4;
    win::Label Label6;
    win::Bevel Bevel2;
    win::BitBtn BitBtn6;

    void BitBtn1Click();
    void BitBtn2Click();
    void BitBtn3Click();
    void BitBtn4Click();
    void BitBtn5Click();
    void BitBtn6Click();
    void ListBox1Click();

    void UpdatePreview();
    void DrawPreview(const std::wstring& path);

protected:
    void CreateParams(win::FormParams& params) override;
    void FormCreate() override;
    void FormClose() override;
    const wchar_t* ClassName() const override { return L"TForm2"; }

private:
    void Design();
};

extern TForm2* Form2;
