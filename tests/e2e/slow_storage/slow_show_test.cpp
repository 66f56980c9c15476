// The show goes on whatever the storage: a picture on the drive whose reads
// wait 10 s (slow_drive.py) leaves its turns to the built-in picture, which
// is on the screen within 4 s of the start, while the other pictures go on;
// the slow picture is shown once the drive has answered, its file read once
// (the drive notes every read in reads.log, beside its files).

#include "tests/e2e/support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

using namespace e2e;

namespace {

constexpr Rgb red{255, 0, 0};
constexpr Rgb green{0, 160, 0};
constexpr Rgb black{0, 0, 0};

// What the screen shows, told apart by a few points.
enum class Seen { black, builtIn, green, red };

const char* NameOf(Seen seen)
{
    switch (seen) {
        case Seen::black:
            return "black";
        case Seen::builtIn:
            return "built-in";
        case Seen::green:
            return "green";
        case Seen::red:
            return "red";
    }
    return "?";
}

Seen OnTheScreen()
{
    const Capture shot = Capture::Screen();
    const Rgb centre = shot.At(512, 384);
    if (centre == red) return Seen::red;
    if (centre == green) return Seen::green;
    for (int y : {100, 384, 700})
        for (int x : {100, 512, 900})
            if (shot.At(x, y) != black) return Seen::builtIn;
    return Seen::black;
}

// The reads of `name` on the slow drive that began at its start.
int ReadsFromTheStart(const std::wstring& name)
{
    std::ifstream log(std::filesystem::path(SLOW_DRIVE_FILES L"\\..\\reads.log"));
    const std::string wanted = "begin /" + std::string(name.begin(), name.end()) + " 0";
    int reads = 0;
    for (std::string line; std::getline(log, line);)
        reads += line == wanted;
    return reads;
}

}  // namespace

TEST(SlowStorage, ThePicturesTurnsGoToTheBuiltInPictureUntilTheDriveAnswers)
{
    RegistryScope registry;
    TempFolder folder;
    const std::wstring name = L"asleep-" + std::to_wstring(GetTickCount64()) + L".bmp";
    WriteBmp(SLOW_DRIVE_FILES L"\\" + name, 160, 120, red);
    const std::wstring local = folder.File(L"green.bmp");
    WriteBmp(local, 160, 120, green);
    // One tile a picture, shown at the first tick; a second's pause.
    for (auto [value, number] : {std::pair{L"ImageCount", 2}, std::pair{L"PlayOrder", 0}, std::pair{L"TileWidth", 1024},
                                 std::pair{L"TileHeight", 768}, std::pair{L"Interval", 1}, std::pair{L"Pause", 1000}})
        registry.SetDword(value, static_cast<DWORD>(number));
    registry.SetString(L"Image0", SLOW_DRIVE L"\\" + name);
    registry.SetString(L"Image1", local);
    MoveMouseTo(500, 400);
    SetCursorPos(500, 400);

    SaverProcess saver(L"/s");
    WaitForSaverWindow(saver);
    const ULONGLONG start = GetTickCount64();
    std::vector<Seen> sequence{Seen::black};
    const auto look = [&] {
        const Seen now = OnTheScreen();
        if (now != sequence.back()) sequence.push_back(now);
        return now;
    };
    const auto seenSoFar = [&] {
        std::ostringstream text;
        text << "the screen showed";
        for (Seen seen : sequence)
            text << " " << NameOf(seen);
        return text.str();
    };
    WaitFor(
        "the built-in picture within 4 s of the start", [&] { return look() == Seen::builtIn; },
        Ms(std::max<long long>(0, 4000 - static_cast<long long>(GetTickCount64() - start))), seenSoFar);
    WaitFor(
        "the picture from the slow drive", [&] { return look() == Seen::red; }, 30s, seenSoFar);
    const int reads = ReadsFromTheStart(name);
    printf("%s; the slow picture after %llu ms, its file read %d times\n", seenSoFar().c_str(),
           GetTickCount64() - start, reads);
    EXPECT_EQ(reads, 1) << "the slow file was read again while it waited";
    EXPECT_NE(std::find(sequence.begin(), sequence.end(), Seen::green), sequence.end())
        << "the other picture did not go on meanwhile";
    MoveMouseTo(520, 400);
    EXPECT_EQ(saver.WaitExit(5s), 0u);
}
