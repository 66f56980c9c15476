#include "dialogs/settings_dialog.h"

#include "base/error.h"
#include "base/text.h"
#include "resources/resource_ids.h"
#include "show/preview_rect.h"
#include "win/picture_file.h"
#include "win/system_library.h"

#include <cstdint>
#include <cstring>
#include <exception>

namespace dialogs {

namespace {

constexpr wchar_t caption[] = L"VELNTO-SAVER - EINSTELLUNGEN";
constexpr wchar_t openTitle[] = L"Bilddateien hinzufügen";
constexpr wchar_t openFilter[] = L"Bilddateien (JPG, BMP)|*.JPG;*.BMP";
constexpr wchar_t tooManyBefore[] = L"Maximal ";
constexpr wchar_t tooManyAfter[] = L" Einträge sind erlaubt!";
constexpr wchar_t keyNotSaved[] = L"Konnte Schlüssel '%ls' nicht öffnen oder anlegen";

std::uint32_t PixelOf(COLORREF colour)
{
    return imaging::Bgr(GetRValue(colour), GetGValue(colour), GetBValue(colour));
}

}  // namespace

SettingsDialog::SettingsDialog(HWND host) : DialogForm(512, 436), host_(host), previews_(PreviewSeams())
{
    Design();
}

void SettingsDialog::Design()
{
    auto label = [](ui::Label& control, base::Rect bounds, const wchar_t* text, ui::WinControl* labelled) {
        control.SetBounds(bounds);
        control.SetCaption(text);
        if (labelled) control.SetFocusControl(*labelled);
    };
    auto spin = [](ui::SpinEdit& control, base::Rect bounds, int minimum, int maximum) {
        control.SetBounds(bounds);
        control.SetRange(minimum, maximum);
        control.SetValue(minimum);
    };
    auto button = [](ui::BitmapButton& control, base::Rect bounds, const wchar_t* text, int glyph) {
        control.SetBounds(bounds);
        control.SetCaption(text);
        if (glyph) control.SetGlyph(glyph);
    };

    // The captions' "&" marks the access keys (Alt+letter); it is drawn only
    // as the underline of the letter, and only while Windows shows keyboard
    // cues. The arrow buttons and the list show no text of their own: their
    // names are for screen readers.
    label(pictureListLabel, {16, 24, 56, 13}, L"Bild&auswahl", &pictureList);
    pictureList.SetBounds({16, 40, 281, 129});
    pictureList.SetItemHeight(13);
    pictureList.SetName(L"Bildauswahl");
    button(moveUpButton, {304, 40, 33, 33}, L"", IDB_ARROW_UP);
    moveUpButton.SetName(L"Nach &oben");
    button(moveDownButton, {304, 136, 33, 33}, L"", IDB_ARROW_DOWN);
    moveDownButton.SetName(L"Nach &unten");
    button(addButton, {16, 176, 75, 25}, L"Hinzu&fügen", 0);
    button(removeButton, {224, 176, 75, 25}, L"&Entfernen", 0);
    label(previewLabel, {16, 224, 45, 13}, L"Vorschau", nullptr);
    previewFrame.SetBounds({16, 240, 281, 177});
    previewImage.SetBounds({24, 248, 265, 161});
    orderGroup.SetBounds({352, 40, 121, 81});
    orderGroup.SetCaption(L"&Reihenfolge");
    orderGroup.Place(listOrderButton, {16, 24, 73, 17});
    listOrderButton.SetCaption(L"wie in &Liste");
    listOrderButton.SetChecked(true);
    orderGroup.Place(randomOrderButton, {16, 48, 57, 17});
    randomOrderButton.SetCaption(L"&zufällig");
    numberFieldsFrame.SetBounds({352, 136, 121, 209});
    label(tileWidthLabel, {368, 144, 59, 13}, L"Kachel&breite", &tileWidthEdit);
    spin(tileWidthEdit, {368, 160, 81, 22}, 5, 100);
    label(tileHeightLabel, {368, 192, 57, 13}, L"Kachel&höhe", &tileHeightEdit);
    spin(tileHeightEdit, {368, 208, 81, 22}, 5, 100);
    label(intervalLabel, {368, 240, 37, 13}, L"In&tervall", &intervalEdit);
    spin(intervalEdit, {368, 256, 81, 22}, 1, 1000);
    label(pauseLabel, {368, 288, 30, 13}, L"&Pause", &pauseEdit);
    spin(pauseEdit, {368, 304, 81, 22}, 0, 0);
    button(infoButton, {336, 360, 161, 25}, L"&Info", IDB_BULB);
    button(saveButton, {336, 392, 161, 25}, L"Ein&stellungen übernehmen", IDB_OK);
    saveButton.SetKind(ui::BitmapButton::Kind::Ok);
    SetIcon(IDI_VELANTO);

    openPictureDialog.SetTitle(openTitle);
    openPictureDialog.SetFilter(openFilter);

    moveUpButton.OnClick = [this] { OnMoveUpClick(); };
    moveDownButton.OnClick = [this] { OnMoveDownClick(); };
    saveButton.OnClick = [this] { OnSaveClick(); };
    addButton.OnClick = [this] { OnAddClick(); };
    removeButton.OnClick = [this] { OnRemoveClick(); };
    infoButton.OnClick = [this] { OnInfoClick(); };
    pictureList.OnClick = [this] { OnPictureListClick(); };
    pictureList.OnDeleteKey = [this] { OnRemoveClick(); };
    previewHandOver.OnArrived = [this](base::HandOverNumber number) { previews_.Arrived(number); };
    previewHandOver.OnCheck = [this] { previews_.Check(); };

    // The order of the windows: each label right before the control it
    // names, which is how screen readers and the dialog manager pair them;
    // the option buttons before their group box, which is drawn beneath
    // them. The tab order is a list of its own.
    for (ui::WinControl* control : std::initializer_list<ui::WinControl*>{
             &pictureListLabel, &pictureList,   &moveUpButton,    &moveDownButton, &listOrderButton, &randomOrderButton,
             &orderGroup,       &saveButton,    &previewLabel,    &previewImage,   &addButton,       &removeButton,
             &tileWidthLabel,   &tileWidthEdit, &tileHeightLabel, &tileHeightEdit, &intervalLabel,   &intervalEdit,
             &pauseLabel,       &pauseEdit,     &infoButton})
        Add(*control);
    Add(previewFrame);
    Add(numberFieldsFrame);
    SetTabOrder({&pictureList, &moveUpButton, &moveDownButton, &listOrderButton, &randomOrderButton, &saveButton,
                 &addButton, &removeButton, &tileWidthEdit, &tileHeightEdit, &intervalEdit, &pauseEdit, &infoButton});
    SetDefaultButton(saveButton);
}

void SettingsDialog::CreateParams(ui::FormParams& params)
{
    DialogForm::CreateParams(params);
    params.caption = caption;
    if (!host_) return;
    // A handle that names no window would make the dialog's creation fail;
    // the dialog then has no owner, and the rest goes on as for any handle.
    if (IsWindow(host_)) params.owner = host_;
    HWND parent = GetParent(host_);
    disabledWindow_ = parent ? parent : host_;
    EnableWindow(disabledWindow_, FALSE);
}

// What the registry holds is shown as far as it could be read: a number that
// cannot be read leaves the whole dialog as designed, a path that cannot be
// read leaves the order and the paths before it shown, the number fields as
// designed. The error box follows.
void SettingsDialog::OnCreate()
{
    pictureList.Clear();
    show::Settings settings;
    settings::LoadSettings(settings, {[&] { ShowPlayOrder(settings.playOrder); },
                                      [&](std::size_t index) { pictureList.Add(settings.pictures[index]); }});
    ShowNumbers(settings);
}

// An order that is neither of the two leaves the designed one checked.
void SettingsDialog::ShowPlayOrder(int playOrder)
{
    if (playOrder == 0)
        listOrderButton.SetChecked(true);
    else if (playOrder == 1)
        randomOrderButton.SetChecked(true);
}

void SettingsDialog::ShowNumbers(const show::Settings& settings)
{
    tileWidthEdit.SetValue(settings.tileWidth);
    tileHeightEdit.SetValue(settings.tileHeight);
    intervalEdit.SetValue(settings.interval);
    pauseEdit.SetValue(settings.pause);
}

show::Settings SettingsDialog::EditedSettings() const
{
    show::Settings settings;
    settings.playOrder = listOrderButton.Checked() ? 0 : 1;
    settings.tileWidth = tileWidthEdit.Value();
    settings.tileHeight = tileHeightEdit.Value();
    settings.interval = intervalEdit.Value();
    settings.pause = pauseEdit.Value();
    settings.pictures = pictureList.Items();
    return settings;
}

void SettingsDialog::OnClose()
{
    // A preparation still waiting on storage ends by itself; nobody waits
    // for it, nor does the program's end for long.
    previews_.StopAll();
    // The host's window is enabled before the dialog goes, so that the
    // activation falls back to it and not to another program's window. The
    // dialog goes at once: the program ends after the close, but an error
    // box on the way out comes first.
    if (disabledWindow_) EnableWindow(disabledWindow_, TRUE);
    Hide();
    if (disabledWindow_) SetForegroundWindow(disabledWindow_);
}

void SettingsDialog::OnMoveUpClick()
{
    int index = pictureList.ItemIndex();
    if (index <= 0) return;
    pictureList.Exchange(index, index - 1);
    pictureList.SetItemIndex(index - 1);
}

void SettingsDialog::OnMoveDownClick()
{
    int index = pictureList.ItemIndex();
    if (index < 0 || index >= pictureList.Count() - 1) return;
    pictureList.Exchange(index, index + 1);
    pictureList.SetItemIndex(index + 1);
}

void SettingsDialog::OnSaveClick()
{
    // Saved or not, the dialog closes; a failure goes on to the error box
    // after that, on the way out, when the host's window is back in front.
    std::exception_ptr failure;
    try {
        if (!settings::SaveSettings(EditedSettings()))
            base::Raise(base::Error(base::Format(keyNotSaved, settings::settingsKey), L"ERegistryException"));
    } catch (...) {
        failure = std::current_exception();
    }
    Close();
    if (failure) std::rethrow_exception(failure);
}

void SettingsDialog::OnAddClick()
{
    if (pictureList.Count() >= show::maxPictureCount) {
        ui::ShowMessage(tooManyBefore + base::IntToStr(show::maxPictureCount) + tooManyAfter);
        return;
    }
    if (!openPictureDialog.Execute(Handle())) return;
    pictureList.Add(openPictureDialog.FileName());
    pictureList.SetItemIndex(pictureList.Count() - 1);
    UpdatePreview();
}

void SettingsDialog::OnRemoveClick()
{
    int index = pictureList.ItemIndex();
    if (index < 0) return;
    pictureList.Delete(index);
    UpdatePreview();
}

void SettingsDialog::OnInfoClick()
{
    if (infoDialog_) infoDialog_->ShowModal();
}

void SettingsDialog::OnPictureListClick()
{
    UpdatePreview();
}

//--- The preview ---------------------------------------------------------------

show::PreviewSeams SettingsDialog::PreviewSeams()
{
    return {previewHandOver.Seams(), win::LoadPictureFile, win::CancelReadsOfThisThread,
            [this](const std::wstring& file) { return PreviewOrderFor(file); },
            [this](const std::wstring& file, const show::PreparedPreview& preview) { DrawPreview(file, preview); }};
}

// The preview as it is now: its size, DPI and colour.
show::PreviewOrder SettingsDialog::PreviewOrderFor(const std::wstring& file)
{
    const win::Bitmap& canvas = previewImage.Canvas();
    return {file, canvas.Width(), canvas.Height(), Dpi(), PixelOf(Color())};
}

void SettingsDialog::UpdatePreview()
{
    int index = pictureList.ItemIndex();
    if (index < 0) {
        // A read that waits goes on, to be taken over if its picture is
        // chosen again: stopped, it would wait all the same (Wine cancels
        // no read) beside a new one.
        previews_.LetGo();
        shownFile_.clear();
        previewImage.Canvas().FillAll(Color());
        previewImage.Refresh();
        return;
    }
    StartPreview(pictureList.Item(index));
}

void SettingsDialog::StartPreview(const std::wstring& path)
{
    previews_.Request(path);
}

// A preview in flight is drawn in the new colour when it arrives.
void SettingsDialog::OnColorsChanged()
{
    if (previews_.Busy()) return;
    if (!shownFile_.empty()) {
        StartPreview(shownFile_);
    } else {
        previewImage.Canvas().FillAll(Color());
        previewImage.Refresh();
    }
}

void SettingsDialog::DrawPreview(const std::wstring& file, const show::PreparedPreview& preview)
{
    const imaging::PixelView canvas = previewImage.Canvas().Pixels();
    const imaging::ConstPixelView drawn = preview.pixels.View();
    const std::size_t rowBytes = static_cast<std::size_t>(drawn.width) * sizeof(std::uint32_t);
    for (int y = 0; y < drawn.height; ++y)
        std::memcpy(canvas.Row(y), drawn.Row(y), rowBytes);
    previewImage.Refresh();
    shownFile_ = file;
}

}  // namespace dialogs
