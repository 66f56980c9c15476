// The reveal cycle: one step per tick of Timer1. A tile of every monitor is
// copied from its staged picture to BackBuffer and to the window; when no
// tile is left the finished pictures stay for the pause measured by Timer2;
// then the window is cleared and the next picture is prepared (on a worker:
// the cycle stands still until it is handed over).

#include "mainform/mainform.h"

#include "settingform/settings.h"
#include "win/handles.h"

void TForm1::Timer1Timer()
{
    // No tick is handled while a picture is prepared (Timer1 stands still
    // then; a tick already waiting in the queue is dropped here).
    if (PicturePreparing()) return;
    // Before the first picture is ready only a new attempt at it makes sense.
    if (!PictureReady && RevealState != rsNextPicture) return;
    switch (RevealState) {
        case rsRevealing: {
            std::vector<win::Rect> revealed;
            if (RevealStep(Monitors, BackBuffer->Pixels(), revealed))
                ShowRevealed(revealed);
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
    ShowPendingReports();
}

void TForm1::Timer2Timer()
{
    PauseElapsed = true;
}

void TForm1::ShowRevealed(const std::vector<win::Rect>& revealed)
{
    win::WindowDc window(Handle());
    for (const win::Rect& r : revealed)
        BitBlt(window.get(), r.left, r.top, r.width, r.height, BackBuffer->Dc(), r.left, r.top, SRCCOPY);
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
    // BackBuffer follows the window at once: while the next picture is
    // prepared, a repaint or a refused password must not bring the previous
    // one back.
    BackBuffer->FillAll(RGB(0, 0, 0));
    // The state stays at the change of picture until the hand-over sets
    // rsRevealing; when the preparation cannot start, the next tick tries again.
    PrepareNextPicture();
}

void TForm1::PaintFromBackBuffer()
{
    win::PaintDc paint(Handle());
    const RECT& r = paint.Area();
    if (BackBuffer && !BackBuffer->Empty())
        BitBlt(paint.get(), r.left, r.top, r.right - r.left, r.bottom - r.top, BackBuffer->Dc(), r.left, r.top,
               SRCCOPY);
    else
        FillRect(paint.get(), &r, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
}
