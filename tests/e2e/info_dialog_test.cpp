// The info dialog, opened from the settings dialog's "Info" button.

#include "tests/e2e/settings_window.h"

#include <gmock/gmock.h>

#include <algorithm>

using namespace e2e;
using namespace e2e::settings;

namespace {

// Painted: most of a grid of its pixels are not black, as a window's area is
// before anything has been drawn into it.
bool Painted(const Capture& shot)
{
    int samples = 0, black = 0;
    // Samples sit in the middle of each tenth: a height of 200 gives rows 10, 30 and so on to 190.
    // The step is at least 1, since below 10 pixels the division gives 0 and the loop would never
    // end.
    for (int y = shot.Height() / 20; y < shot.Height(); y += std::max(1, shot.Height() / 10))
        for (int x = shot.Width() / 20; x < shot.Width(); x += std::max(1, shot.Width() / 10)) {
            ++samples;
            black += shot.At(x, y) == Rgb{0, 0, 0};
        }
    // An empty capture counts as not painted, and so does one that is exactly half black: of 100
    // samples, 49 black ones pass and 50 do not.
    return samples > 0 && black * 2 < samples;
}

// Leaves the info dialog open, so the caller has to close it before the settings dialog can be
// used again.
HWND OpenInfo(SettingsDialog& dialog)
{
    dialog.Press(dialog.Button(L"Info"));
    HWND info = dialog.process.WaitForWindow(ByClass(L"Tinfoform").Visible(), kPatience);
    WaitFor("the info dialog in front", [&] { return GetForegroundWindow() == info; });
    // Drawn: painted, and it looks the same twice in a row.
    Capture shot = Capture::Window(info);
    WaitFor("the info dialog drawn", [&] {
        Capture now = Capture::Window(info);
        // Two captures of a still black window would match as well, hence Painted. The sizes are
        // compared before AreasMatch because its rectangle is taken from the new capture alone.
        const bool settled = Painted(now) && now.Width() == shot.Width() && now.Height() == shot.Height() &&
                             AreasMatch(now, shot, Rect(0, 0, now.Width(), now.Height()));
        shot = std::move(now);
        return settled;
    });
    return info;
}

}  // namespace

TEST(InfoDialog, ShowsTheSameContentEveryTimeAndEnterClosesIt)
{
    RegistryScope registry;
    SettingsDialog dialog;
    HWND info = OpenInfo(dialog);
    EXPECT_EQ(TextOf(info), L"Info");
    std::vector<std::wstring> texts;
    for (HWND label : Children(info, L"Static"))
        texts.push_back(TextOf(label));
    EXPECT_THAT(texts, testing::ElementsAre(L"VELANTO Screensaver", L"Version 1.02", L"\u00A9 2026 Velanto",
                                            L"www.velanto.de"));
    EXPECT_FALSE(IsWindowEnabled(dialog.form)) << "shown modally";
    Capture first = Capture::Window(info);

    PressKey(VK_RETURN);
    EXPECT_TRUE(WaitUntil([&] { return !IsWindowVisible(info); }, kPatience)) << "Enter closes it";
    EXPECT_TRUE(WaitUntil([&] { return IsWindowEnabled(dialog.form); }, kPatience));

    HWND again = OpenInfo(dialog);
    // The same handle comes back because closing only hides the window, which is why the waits
    // here ask for visibility.
    EXPECT_EQ(again, info);
    Capture second = Capture::Window(info);
    // The comparison below uses the first capture's rectangle for both, so a different size has to
    // stop the test here.
    ASSERT_EQ(second.Width(), first.Width());
    ASSERT_EQ(second.Height(), first.Height());
    EXPECT_TRUE(AreasMatch(second, first, Rect(0, 0, first.Width(), first.Height())));

    PressKey(VK_ESCAPE);
    ExpectNothingFor(300ms, "the info dialog's end at Escape", [&] { return !IsWindowVisible(info); });
    Post(info, WM_CLOSE);
    EXPECT_TRUE(WaitUntil([&] { return !IsWindowVisible(info); }, kPatience)) << "the close box closes it";
    EXPECT_TRUE(dialog.process.Running()) << "the settings dialog goes on";
    Post(dialog.form, WM_CLOSE);
    EXPECT_EQ(dialog.process.WaitExit(kPatience), 0u);
}

TEST(InfoDialog, TheLogoIsDrawnAtTheTopLeftOfItsImage)
{
    RegistryScope registry;
    SettingsDialog dialog;
    HWND info = OpenInfo(dialog);
    HWND image = Children(info, L"TImage").at(0);
    if (GetDpiForWindow(info) != 96) GTEST_SKIP() << "sizes are those of 96 dpi";
    Capture shot = Capture::Window(image);
    EXPECT_EQ(shot.Width(), 257);
    EXPECT_EQ(shot.Height(), 81);
    // White beside and below the 249 x 65 logo, not white inside it.
    EXPECT_TRUE(AreaHasColour(shot, Rect(249, 0, 8, 81), Rgb{255, 255, 255}));
    EXPECT_TRUE(AreaHasColour(shot, Rect(0, 65, 257, 16), Rgb{255, 255, 255}));
    int coloured = 0;
    for (int y = 0; y < 65; ++y)
        for (int x = 0; x < 249; ++x)
            coloured += shot.At(x, y) != Rgb{255, 255, 255};
    // The integer division gives 1618, so at least 1619 of the 16185 pixels must differ from
    // white.
    EXPECT_GT(coloured, 249 * 65 / 10) << "the logo shows";
    Post(info, WM_CLOSE);
    WaitFor("the info dialog's end", [&] { return !IsWindowVisible(info); });
    Post(dialog.form, WM_CLOSE);
    EXPECT_EQ(dialog.process.WaitExit(kPatience), 0u);
}
