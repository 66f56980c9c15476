/*
 * Edits the global settings values through controls: opening loads the stored values into the
 * globals and from there into the controls, and applying copies the controls back before saving.
 * The picture paths take another way: they live only in the list box, which is passed to
 * SaveSettings as an argument. Clicking the list, adding and removing all end in UpdatePreview,
 * which blanks the preview or has DrawPreview load the selected file. CreateParams disables the
 * window in ParentWindow and FormClose enables it again, so the handle must be set before the
 * dialog's window is created and stay unchanged between the two.
 */
#include "settingform/settingform.h"

#include "base/error.h"
#include "base/text.h"
#include "info/infoform.h"
#include "resources/resource_ids.h"
#include "settingform/preview_rect.h"
#include "settingform/settings.h"
#include "settingform/settings_store.h"
#include "ui/dpi.h"
#include "win/picture_file.h"
#include "win/system_library.h"

#include <exception>

TForm2* Form2 = nullptr;

namespace {

constexpr wchar_t caption[] = L"VELNTO-SAVER - EINSTELLUNGEN";
constexpr wchar_t openTitle[] = L"Bilddateien hinzufügen";
constexpr wchar_t openFilter[] = L"Bilddateien (JPG, BMP)|*.JPG;*.BMP";
// The limit is put between the two halves from MaxImageCount, so the text follows when the
// constant changes.
constexpr wchar_t tooManyBefore[] = L"Maximal ";
constexpr wchar_t tooManyAfter[] = L" Einträge sind erlaubt!";
constexpr wchar_t keyNotSaved[] = L"Konnte Schlüssel '%ls' nicht öffnen oder anlegen";

constexpr int previewMargin = 10;  // the preview picture is this much narrower than the preview, at 96 dpi

}  // namespace

TForm2::TForm2() : DialogForm(512, 436, GetSysColor(COLOR_BTNFACE))
{
    Design();
}

void TForm2::Design()
{
    // These helpers take coordinates as designed for 96 dpi.
    auto label = [](win::Label& control, win::Rect bounds, const wchar_t* text) {
        control.SetBounds(bounds);
        control.SetCaption(text);
    };
    auto spin = [](win::SpinEdit& control, win::Rect bounds, int minimum, int maximum) {
        control.SetBounds(bounds);
        control.SetRange(minimum, maximum);
        // Starts at the lower bound only until FormCreate puts in the loaded value.
        control.SetValue(minimum);
    };
    auto button = [](win::BitBtn& control, win::Rect bounds, const wchar_t* text, int glyph) {
        control.SetBounds(bounds);
        control.SetCaption(text);
        // 0 stands for a button without a picture.
        if (glyph) control.SetGlyph(glyph);
    };

    label(Label1, {16, 24, 56, 13}, L"Bildauswahl");
    ListBox1.SetBounds({16, 40, 281, 129});
    ListBox1.SetItemHeight(13);
    button(BitBtn1, {304, 40, 33, 33}, L"", IDB_ARROW_UP);
    button(BitBtn2, {304, 136, 33, 33}, L"", IDB_ARROW_DOWN);
    button(BitBtn4, {16, 176, 75, 25}, L"Hinzufügen", 0);
    button(BitBtn5, {224, 176, 75, 25}, L"Entfernen", 0);
    label(Label2, {16, 224, 45, 13}, L"Vorschau");
    Bevel1.SetBounds({16, 240, 281, 177});
    Image1.SetBounds({24, 248, 265, 161});
    GroupBox1.SetBounds({352, 40, 121, 81});
    GroupBox1.SetCaption(L"Reihenfolge");
    GroupBox1.Place(RadioButton1, {16, 24, 73, 17});
    RadioButton1.SetCaption(L"wie in Liste");
    // Stays chosen when the stored PlayOrder is neither 0 nor 1: a stored 7 checks no button in
    // FormCreate, and applying then writes 0.
    RadioButton1.SetChecked(true);
    GroupBox1.Place(RadioButton2, {16, 48, 57, 17});
    RadioButton2.SetCaption(L"zufällig");
    Bevel2.SetBounds({352, 136, 121, 209});
    label(Label3, {368, 144, 59, 13}, L"Kachelbreite");
    spin(SpinEdit1, {368, 160, 81, 22}, 5, 100);
    label(Label4, {368, 192, 57, 13}, L"Kachelhöhe");
    spin(SpinEdit2, {368, 208, 81, 22}, 5, 100);
    label(Label5, {368, 240, 37, 13}, L"Intervall");
    spin(SpinEdit3, {368, 256, 81, 22}, 1, 1000);
    label(Label6, {368, 288, 30, 13}, L"Pause");
    spin(SpinEdit4, {368, 304, 81, 22}, 0, 0);
    button(BitBtn6, {336, 360, 161, 25}, L"Info", IDB_BULB);
    button(BitBtn3, {336, 392, 161, 25}, L"Einstellungen übernehmen", IDB_OK);
    BitBtn3.SetKind(win::BitBtn::Kind::Ok);

    OpenDialog1.SetTitle(openTitle);
    OpenDialog1.SetFilter(openFilter);

    BitBtn1.OnClick = [this] { BitBtn1Click(); };
    BitBtn2.OnClick = [this] { BitBtn2Click(); };
    BitBtn3.OnClick = [this] { BitBtn3Click(); };
    BitBtn4.OnClick = [this] { BitBtn4Click(); };
    BitBtn5.OnClick = [this] { BitBtn5Click(); };
    BitBtn6.OnClick = [this] { BitBtn6Click(); };
    ListBox1.OnClick = [this] { ListBox1Click(); };

    // The option buttons come before their group box, which is drawn beneath
    // them.
    for (win::WinControl* control : std::initializer_list<win::WinControl*>{
             &ListBox1, &BitBtn1, &BitBtn2,   &RadioButton1, &RadioButton2, &GroupBox1, &BitBtn3,
             &Image1,   &BitBtn4, &BitBtn5,   &Label1,       &Label2,       &SpinEdit1, &SpinEdit2,
             &Label3,   &Label4,  &SpinEdit3, &Label5,       &SpinEdit4,    &Label6,    &BitBtn6})
        Add(*control);
    Add(Bevel1);
    Add(Bevel2);
    // Keyboard order is given separately, because the order of the Add calls above serves the
    // drawing.
    SetTabOrder({&ListBox1, &BitBtn1, &BitBtn2, &RadioButton1, &RadioButton2, &BitBtn3, &BitBtn4, &BitBtn5, &SpinEdit1,
                 &SpinEdit2, &SpinEdit3, &SpinEdit4, &BitBtn6});
    SetDefaultButton(BitBtn3);
}

void TForm2::CreateParams(win::FormParams& params)
{
    DialogForm::CreateParams(params);
    params.caption = caption;
    if (!ParentWindow) return;
    // A handle that names no window would make the dialog's creation fail;
    // the dialog then has no owner, and the rest goes on as for any handle.
    if (IsWindow(ParentWindow)) params.owner = ParentWindow;
    // Comes after the owner is set, since it overwrites the global: the owner is the window handed
    // in, while the one disabled here, and enabled again in FormClose, is its parent where it has
    // one.
    if (HWND parent = GetParent(ParentWindow)) ParentWindow = parent;
    EnableWindow(ParentWindow, FALSE);
}

void TForm2::FormCreate()
{
    // Defaults go in before loading, because LoadSettings returns without touching anything when
    // the key cannot be opened. PlayOrder is not among them: it keeps its value, and the option
    // button chosen in Design stands.
    TileWidth = 32;
    TileHeight = 32;
    Pause = 1500;
    ListBox1.Clear();
    Interval = 2500;

    LoadSettings(
        [this] {
            if (PlayOrder == 0)
                RadioButton1.SetChecked(true);
            else if (PlayOrder == 1)
                RadioButton2.SetChecked(true);
        },
        [this](const std::wstring& path) { ListBox1.Add(path); });

    // Must follow the load, as the spin edits take over whatever the globals hold by now, stored
    // or default.
    SpinEdit1.SetValue(TileWidth);
    SpinEdit2.SetValue(TileHeight);
    SpinEdit3.SetValue(Interval);
    SpinEdit4.SetValue(Pause);
}

void TForm2::FormClose()
{
    // The host's window is enabled before the dialog goes, so that the
    // activation falls back to it and not to another program's window. The
    // dialog goes at once: the program ends after the close, but an error
    // box on the way out comes first.
    if (ParentWindow) EnableWindow(ParentWindow, TRUE);
    // Hidden only after the host's window is enabled, since a disabled window cannot be activated.
    Hide();
    if (ParentWindow) SetForegroundWindow(ParentWindow);
}

void TForm2::BitBtn1Click()
{
    int index = ListBox1.ItemIndex();
    // Covers both no selection (-1) and the top entry (0), which has nothing above it.
    if (index <= 0) return;
    ListBox1.Exchange(index, index - 1);
    // The selection moves with the entry: from index 2 it goes to 1, so the same picture stays
    // selected and the preview needs no redraw.
    ListBox1.SetItemIndex(index - 1);
}

void TForm2::BitBtn2Click()
{
    int index = ListBox1.ItemIndex();
    // With three entries the last index is 2, and 2 >= 3 - 1 stops there.
    if (index < 0 || index >= ListBox1.Count() - 1) return;
    ListBox1.Exchange(index, index + 1);
    ListBox1.SetItemIndex(index + 1);
}

void TForm2::BitBtn3Click()
{
    // The globals must be filled before SaveSettings, which writes the numbers from them and takes
    // only the paths as its argument.
    PlayOrder = RadioButton1.Checked() ? 0 : 1;
    TileWidth = SpinEdit1.Value();
    TileHeight = SpinEdit2.Value();
    Interval = SpinEdit3.Value();
    Pause = SpinEdit4.Value();
    // Saved or not, the dialog closes; a failure goes on to the error box
    // after that, on the way out, when the host's window is back in front.
    std::exception_ptr failure;
    try {
        // A key that cannot be opened is reported as false; raising it inside the try sends it the
        // same way as an exception thrown while writing.
        if (!SaveSettings(ListBox1.Items()))
            win::Raise(win::Error(win::Format(keyNotSaved, SettingsKey), L"ERegistryException"));
    } catch (...) {
        failure = std::current_exception();
    }
    Close();
    if (failure) std::rethrow_exception(failure);
}

void TForm2::BitBtn4Click()
{
    // Asked before the file dialog opens, so nobody picks a file that could not be added.
    if (ListBox1.Count() >= MaxImageCount) {
        win::ShowMessage(tooManyBefore + win::IntToStr(MaxImageCount) + tooManyAfter);
        return;
    }
    if (!OpenDialog1.Execute(Handle())) return;
    ListBox1.Add(OpenDialog1.FileName());
    ListBox1.SetItemIndex(ListBox1.Count() - 1);
    // Runs last, so a picture that fails to load is already listed and selected, and can be
    // removed with the other button.
    UpdatePreview();
}

void TForm2::BitBtn5Click()
{
    int index = ListBox1.ItemIndex();
    if (index < 0) return;
    ListBox1.Delete(index);
    // Reads the selection anew, because the old index may now name another entry or none.
    UpdatePreview();
}

void TForm2::BitBtn6Click()
{
    infoform->ShowModal();
}

void TForm2::ListBox1Click()
{
    UpdatePreview();
}

void TForm2::UpdatePreview()
{
    int index = ListBox1.ItemIndex();
    if (index < 0) {
        Image1.Canvas().FillAll(GetSysColor(COLOR_BTNFACE));
        Image1.Refresh();
        return;
    }
    DrawPreview(ListBox1.Item(index));
}

void TForm2::DrawPreview(const std::wstring& path)
{
    win::Picture holder;
    // Loaded before the canvas is touched, so an exception here also keeps the old preview.
    win::LoadPictureFile(path, holder);

    // Drawn apart first: a picture whose data turn out damaged while it is
    // drawn leaves the preview as it was.
    win::Bitmap& canvas = Image1.Canvas();
    win::Bitmap drawn(canvas.Width(), canvas.Height());
    drawn.FillAll(GetSysColor(COLOR_BTNFACE));
    // Scaled with the dialog: 10 at 96 dpi is 15 at 144 dpi.
    int margin = win::ScaleForDpi(previewMargin, Dpi());
    // Without a placement nothing is drawn, and the plain background replaces the old preview.
    if (auto rect = PreviewPlacement(canvas.Width(), canvas.Height(), margin, holder.Width(), holder.Height()))
        holder.StretchDraw(drawn.Pixels(), *rect);
    // The reference names the image's own bitmap, so this move changes what Refresh then shows.
    canvas = std::move(drawn);
    Image1.Refresh();
}
