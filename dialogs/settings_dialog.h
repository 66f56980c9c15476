#pragma once
// The settings dialog, the main window of the settings mode: a list of up
// to five picture files with a preview of the selected one, the order in
// which they are shown, the tile size and the two timings. The save button
// saves them and closes the dialog; closing it in any way ends the program.
// The host's window (the window that started the settings mode) owns it and,
// or its parent when it has one, is disabled while the dialog is open.
//
// The dialog's thread never waits on a file or a decoder: the preview of the
// selected picture is prepared on a worker and handed over with a posted
// message (show/preview_requests.h says which work is taken over, let go or
// stopped as the selection moves). The preview shows the last picture until
// the new one is there.

#include "dialogs/info_dialog.h"
#include "show/preview_requests.h"
#include "settings/store.h"
#include "ui/bevel.h"
#include "ui/bitmap_button.h"
#include "ui/dialog_form.h"
#include "ui/image.h"
#include "ui/label.h"
#include "ui/list_box.h"
#include "ui/open_dialog.h"
#include "ui/radio_button.h"
#include "ui/spin_edit.h"
#include "win/hand_over_window.h"

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace dialogs {

class SettingsDialog : public ui::DialogForm {
public:
    // `host` is the window that started the settings mode, nullptr for none.
    explicit SettingsDialog(HWND host);

    // The dialog the info button shows; created after this one.
    void SetInfoDialog(InfoDialog& dialog) { infoDialog_ = &dialog; }

    // The window the dialog disabled when its window was made, nullptr
    // before that or without a host. It is enabled again when the dialog
    // closes; every other way out of the settings mode must do the same.
    HWND DisabledWindow() const { return disabledWindow_; }

    ui::Label pictureListLabel;
    ui::ListBox pictureList;
    ui::BitmapButton moveUpButton;
    ui::BitmapButton moveDownButton;
    ui::BitmapButton addButton;
    ui::BitmapButton removeButton;
    ui::Label previewLabel;
    ui::Bevel previewFrame;
    ui::Image previewImage;
    ui::GroupBox orderGroup;
    ui::RadioButton listOrderButton;
    ui::RadioButton randomOrderButton;
    ui::Bevel numberFieldsFrame;
    ui::Label tileWidthLabel;
    ui::SpinEdit tileWidthEdit;
    ui::Label tileHeightLabel;
    ui::SpinEdit tileHeightEdit;
    ui::Label intervalLabel;
    ui::SpinEdit intervalEdit;
    ui::Label pauseLabel;
    ui::SpinEdit pauseEdit;
    ui::BitmapButton infoButton;
    ui::BitmapButton saveButton;
    ui::OpenDialog openPictureDialog;
    // Brings the worker's word that a preview is prepared, and takes a
    // prepared preview whose word was lost (a full queue): a slow check,
    // running only while a preview is prepared.
    win::HandOverWindow previewHandOver;

    void OnMoveUpClick();
    void OnMoveDownClick();
    void OnSaveClick();
    void OnAddClick();
    void OnRemoveClick();
    void OnInfoClick();
    void OnPictureListClick();

    // Shows the selected picture once it is prepared; without a selection
    // the preview is cleared at once.
    void UpdatePreview();
    // Has the preview of `path` prepared (PreviewRequests::Request).
    void StartPreview(const std::wstring& path);

protected:
    void CreateParams(ui::FormParams& params) override;
    void OnCreate() override;
    void OnClose() override;
    // The preview is drawn on the dialog's colour: again with the new one.
    void OnColorsChanged() override;
    // The host and our tests find the dialog by this class name: it stays as
    // it has always been.
    const wchar_t* ClassName() const override { return L"TForm2"; }

private:
    void Design();
    void ShowPlayOrder(int playOrder);
    void ShowNumbers(const show::Settings& settings);
    show::Settings EditedSettings() const;
    show::PreviewSeams PreviewSeams();
    show::PreviewOrder PreviewOrderFor(const std::wstring& file);
    void DrawPreview(const std::wstring& file, const show::PreparedPreview& preview);

    HWND host_;
    HWND disabledWindow_ = nullptr;
    InfoDialog* infoDialog_ = nullptr;
    show::PreviewRequests previews_;
    std::wstring shownFile_;  // the file whose picture the preview shows, empty for none
};

}  // namespace dialogs
