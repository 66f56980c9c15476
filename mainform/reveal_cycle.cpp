// The reveal cycle: one step per tick of Timer1. A tile is copied from the
// staged picture to BackBuffer and to the window; when no tile is left the
// finished picture stays for the pause measured by Timer2; then the window
// is cleared and the next picture is prepared.

#include "mainform/mainform.h"

#include "settingform/settings.h"
#include "win/handles.h"
#include "win/random.h"

bool TakeRandomTile(puzzle_pos& tile)
{
    if (TileList.empty()) return false;
    auto index = static_cast<size_t>(win::Random(static_cast<std::int32_t>(TileList.size())));
    tile = TileList[index];
    TileList.erase(TileList.begin() + static_cast<std::ptrdiff_t>(index));
    return true;
}

void TForm1::Timer1Timer()
{
    // Before the first picture is ready only a new attempt at it makes sense.
    if (!PictureReady && RevealState != rsNextPicture) return;
    switch (RevealState) {
        case rsRevealing: {
            puzzle_pos tile;
            if (TakeRandomTile(tile))
                RevealTile(tile);
            else
                RevealState = rsPauseStart;
            break;
        }
        case rsPauseStart:
            PauseElapsed = false;
            Timer2.SetEnabled(true);
            RevealState = rsPausing;
            break;
        case rsPausing:
            if (PauseElapsed) RevealState = rsNextPicture;
            break;
        case rsNextPicture:
            ChangePicture();
            break;
    }
}

void TForm1::Timer2Timer()
{
    PauseElapsed = true;
}

void TForm1::RevealTile(const puzzle_pos& tile)
{
    const int width = Image2.Width();
    const int height = Image2.Height();
    BitBlt(Image2.Dc(), 0, 0, width, height, Image1.Dc(), tile.X, tile.Y, SRCCOPY);
    BitBlt(BackBuffer->Dc(), tile.X, tile.Y, width, height, Image2.Dc(), 0, 0, SRCCOPY);
    win::WindowDc window(Handle());
    BitBlt(window.get(), tile.X, tile.Y, width, height, Image2.Dc(), 0, 0, SRCCOPY);
}

void TForm1::ChangePicture()
{
    Timer2.SetEnabled(false);
    Timer1.SetEnabled(false);
    Timer1.SetEnabled(true);
    {
        win::WindowDc window(Handle());
        RECT screen = {0, 0, ScreenWidth, ScreenHeight};
        FillRect(window.get(), &screen, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    }
    // BackBuffer follows the window at once: a preparation that fails leaves
    // the window black, and a repaint or a refused password must not bring
    // the previous picture back.
    BackBuffer->FillAll(RGB(0, 0, 0));
    // When the preparation fails, the state stays and the next tick tries again.
    PrepareNextPicture();
    RevealState = rsRevealing;
}

void TForm1::PaintFromBackBuffer()
{
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(Handle(), &paint);
    const RECT& r = paint.rcPaint;
    if (BackBuffer && !BackBuffer->Empty())
        BitBlt(dc, r.left, r.top, r.right - r.left, r.bottom - r.top, BackBuffer->Dc(), r.left, r.top, SRCCOPY);
    else
        FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    EndPaint(Handle(), &paint);
}
