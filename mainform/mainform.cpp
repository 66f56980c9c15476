#include "mainform/mainform.h"

#include "mainform/picture_fit.h"
#include "mainform/picture_loading.h"
#include "settingform/settings.h"
#include "settingform/settings_store.h"
#include "win/random.h"

#include <algorithm>
#include <exception>

TForm1* Form1 = nullptr;

std::vector<puzzle_pos> TileList;
std::vector<std::wstring> ImageFiles;
std::int32_t ImageCount = 0;
std::int32_t NextImageIndex = 0;
std::wstring CurrentImageFile;
std::int32_t ScreenWidth = 0;
std::int32_t ScreenHeight = 0;
std::unique_ptr<win::Bitmap> BackBuffer;
POINT StartCursorPos = {};
std::int32_t RevealState = rsRevealing;
bool PictureReady = false;
bool PauseElapsed = false;
bool PasswordCheckBusy = false;

TForm1::TForm1()
{
    Timer1.SetEnabled(false);
    Timer1.SetInterval(10);
    Timer1.OnTimer = [this] { Timer1Timer(); };
    Timer2.SetEnabled(false);
    Timer2.OnTimer = [this] { Timer2Timer(); };
}

void TForm1::CreateParams(win::FormParams& params)
{
    Form::CreateParams(params);
    params.style = WS_POPUP;
    params.exStyle = WS_EX_TOPMOST;
    params.caption.clear();
    params.background = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    // Covers the primary screen exactly: window and screen coordinates agree.
    params.x = 0;
    params.y = 0;
    params.width = GetSystemMetrics(SM_CXSCREEN);
    params.height = GetSystemMetrics(SM_CYSCREEN);
}

void TForm1::FormCreate()
{
    BackBuffer = std::make_unique<win::Bitmap>();
    PasswordCheckBusy = false;
    SetCursor(nullptr);
    GetCursorPos(&StartCursorPos);
    RevealState = rsRevealing;
    NextImageIndex = 0;
    Timer1.SetEnabled(false);
    win::Randomize();
    TileList.clear();
    ImageFiles.clear();

    PlayOrder = 0;
    TileWidth = 32;
    TileHeight = 32;
    ImageCount = 0;
    Interval = 2500;
    Pause = 1500;

    // A failed read still lets the saver run with what it has: the window
    // is finished first, then the error is reported.
    std::exception_ptr settingsError;
    try {
        LoadSettings(ImageCount, ImageFiles);
    } catch (...) {
        settingsError = std::current_exception();
    }

    ScreenWidth = GetSystemMetrics(SM_CXSCREEN);
    ScreenHeight = GetSystemMetrics(SM_CYSCREEN);
    Image1.SetSize(ScreenWidth, ScreenHeight);
    BackBuffer->SetSize(ScreenWidth, ScreenHeight);
    try {
        PrepareNextPicture();
    } catch (...) {
        // The first picture failed as a later one can: the reveal timer tries
        // again at its ticks, so a picture that becomes readable is shown.
        RevealState = rsNextPicture;
        Timer1.SetEnabled(true);
        throw;
    }
    Timer1.SetEnabled(true);

    if (settingsError) std::rethrow_exception(settingsError);
}

void TForm1::FormDestroy()
{
    TileList.clear();
    TileList.shrink_to_fit();
    ImageFiles.clear();
    ImageFiles.shrink_to_fit();
    BackBuffer.reset();
}

namespace {

// The entry whose turn it is; an index past the list's end (left by a read
// of the settings that failed among the paths) counts as a missing file.
std::wstring EntryAt(std::int32_t index)
{
    if (index < 0 || static_cast<size_t>(index) >= ImageFiles.size()) return {};
    return ImageFiles[static_cast<size_t>(index)];
}

void LoadNextPicture(win::Picture& holder)
{
    if (PlayOrder == 1) NextImageIndex = win::Random(ImageCount);
    if (ImageFiles.empty()) {
        LoadDefaultPicture(holder);
        return;
    }
    CurrentImageFile = EntryAt(NextImageIndex);
    if (win::FileExists(CurrentImageFile))
        LoadPictureFile(CurrentImageFile, holder);
    else
        LoadDefaultPicture(holder);
    ++NextImageIndex;
    if (NextImageIndex >= ImageCount) NextImageIndex = 0;
}

}  // namespace

void PrepareNextPicture()
{
    TForm1& form = *Form1;
    form.Timer1.SetInterval(static_cast<std::uint32_t>(Interval));
    TileList = BuildTileGrid(ScreenWidth, ScreenHeight, TileWidth, TileHeight);
    // A tile never needs more than the screen: larger tiles are copied whole
    // but show only their part on the screen.
    form.Image2.SetSize(std::min(UsableTileSize(TileWidth), ScreenWidth),
                        std::min(UsableTileSize(TileHeight), ScreenHeight));

    win::Picture holder;
    LoadNextPicture(holder);

    // The picture is drawn into a fresh black image first, so that a picture
    // whose data turn out damaged leaves the staged picture and BackBuffer
    // as they were.
    PictureRect rect = FitPictureToScreen(holder.Width(), holder.Height(), ScreenWidth, ScreenHeight);
    win::Bitmap staged(ScreenWidth, ScreenHeight);
    holder.StretchDraw(staged, {rect.left, rect.top, rect.width, rect.height});
    form.Image1 = std::move(staged);
    BackBuffer->FillAll(RGB(0, 0, 0));

    form.Timer2.SetInterval(static_cast<std::uint32_t>(Pause));
    PictureReady = true;
}
