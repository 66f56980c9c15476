#pragma once
// The saver window: black, borderless, topmost, covering the primary
// screen, without a mouse pointer. It stages each picture, reveals it tile
// by tile and ends on user activity.

#include "mainform/puzzle_pos.h"
#include "win/bitmap.h"
#include "win/form.h"
#include "win/timer.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class TForm1 : public win::Form {
public:
    TForm1();

    win::Bitmap Image1;  // the staged picture: the current picture scaled and centred on black
    win::Timer Timer1;   // the reveal timer
    win::Bitmap Image2;  // the one-tile buffer
    win::Timer Timer2;   // the pause timer

    void Timer1Timer();
    void Timer2Timer();

protected:
    void CreateParams(win::FormParams& params) override;
    void FormCreate() override;
    void FormDestroy() override;
    void WndProc(win::Message& message) override;
    const wchar_t* ClassName() const override { return L"TForm1"; }

private:
    void RevealTile(const puzzle_pos& tile);
    void ChangePicture();
    void PaintFromBackBuffer();
};

extern TForm1* Form1;

// States of the reveal cycle.
enum : std::int32_t {
    rsRevealing = 0,
    rsPauseStart = 5,
    rsPausing = 6,
    rsNextPicture = 10,
};

// The state of the saver display. One of each per process.
extern std::vector<puzzle_pos> TileList;     // the tiles still to be revealed
extern std::vector<std::wstring> ImageFiles;  // the configured picture paths
extern std::int32_t ImageCount;
extern std::int32_t NextImageIndex;
extern std::wstring CurrentImageFile;
extern std::int32_t ScreenWidth;
extern std::int32_t ScreenHeight;
extern std::unique_ptr<win::Bitmap> BackBuffer;  // what the window should show
extern POINT StartCursorPos;
extern std::int32_t RevealState;
extern bool PictureReady;
extern bool PauseElapsed;
extern bool PasswordCheckBusy;

// Chooses, loads, scales and stages the next picture and rebuilds the tile
// list; hands the timings to the two timers.
void PrepareNextPicture();

// Takes a random tile out of TileList; false when it is empty.
bool TakeRandomTile(puzzle_pos& tile);

// The reaction to user activity, and the end of the saver.
void RequestClose();
bool PasswordEnabled();
void EndSaver();
