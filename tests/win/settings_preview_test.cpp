// The settings dialog's preview, driven directly on the dialog's thread:
// what only the dialog can show of its preparation on a worker
// (preview_preparation_test.cpp has the rest, natively): a hand-over whose
// message was lost, a change of DPI while a preview is prepared, a
// selection that goes while one is prepared, and a picture that fails.

#include "show/preview_rect.h"
#include "dialogs/settings_dialog.h"
#include "settings/store.h"
#include "win/application.h"

#include "registry_fixture.h"
#include "tests/support/pictures.h"
#include "tests/support/pixels.h"
#include "tests/support/win_support.h"
#include "tests/win/box_watcher.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

using dialogs::SettingsDialog;
using settings::settingsKey;
using show::PreviewPlacement;
using test_support::TempFolder;

constexpr wchar_t boxTitle[] = L"Velanto-Vorschautest";
constexpr std::uint32_t red = 0xFF0000;
constexpr std::uint32_t green = 0x00A000;

std::uint32_t ButtonFace()
{
    const COLORREF c = GetSysColor(COLOR_BTNFACE);
    return imaging::Bgr(GetRValue(c), GetGValue(c), GetBValue(c));
}

class SettingsPreviewTest : public testing::Test {
protected:
    SettingsPreviewTest() : key_(settingsKey), folder_(L"velanto-settings-preview-test")
    {
        win::Application::Get().CreateForm(dialog_, nullptr);
    }
    ~SettingsPreviewTest() override
    {
        win::Application::Get().DestroyForms();
        dialog_ = nullptr;
        EXPECT_TRUE(base::WaitForWorkers(std::chrono::seconds(10)));
    }

    // A one-colour picture file, added to the list and selected; its
    // preview is being prepared.
    void Select(const std::wstring& name, std::uint32_t colour, int width = 200, int height = 100)
    {
        const std::wstring path = folder_.Write(name, test_support::Bmp24(test_support::Filled(width, height, colour)));
        dialog_->pictureList.Add(path);
        dialog_->pictureList.SetItemIndex(dialog_->pictureList.Count() - 1);
        dialog_->UpdatePreview();
    }

    // Handles this thread's messages, but those that `drop` says were lost,
    // until `done` or `bound`; true when done. `last` gets the message whose
    // handling made it done (WM_NULL: none, it was done before).
    bool PumpUntil(const std::function<bool()>& done, ULONGLONG bound = 10000,
                   const std::function<bool(const MSG&)>& drop = {}, MSG* last = nullptr)
    {
        const ULONGLONG start = GetTickCount64();
        MSG msg{};
        if (last) *last = msg;
        while (!done()) {
            if (GetTickCount64() - start > bound) return false;
            if (!PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
                MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
                continue;
            }
            if (drop && drop(msg)) continue;
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
            if (last) *last = msg;
        }
        return true;
    }

    std::uint32_t PreviewPixel(int x, int y) { return dialog_->previewImage.Canvas().Pixels().Row(y)[x] & 0xFFFFFF; }
    std::uint32_t PreviewCentre()
    {
        const win::Bitmap& canvas = dialog_->previewImage.Canvas();
        return PreviewPixel(canvas.Width() / 2, canvas.Height() / 2);
    }

    ScratchKey key_;
    TempFolder folder_;
    box_test::AppTitle title_{boxTitle};
    box_test::BoxWatcher boxes_{boxTitle};
    SettingsDialog* dialog_ = nullptr;
};

// The check's tick takes it: the message whose handling brought the
// preview is the check timer's.
TEST_F(SettingsPreviewTest, AHandOverWhoseMessageWasLostIsStillTaken)
{
    int lost = 0;
    MSG taker{};
    Select(L"red.bmp", red);
    EXPECT_TRUE(dialog_->previewHandOver.Checking());
    ASSERT_TRUE(PumpUntil(
        [&] { return PreviewCentre() == red; }, 10000,
        [&](const MSG& msg) { return msg.message == win::HandOverWindow::arrivedMessage && ++lost > 0; }, &taker))
        << "the preview never came";
    EXPECT_EQ(lost, 1);
    EXPECT_EQ(taker.message, static_cast<UINT>(WM_TIMER))
        << "taken by message 0x" << std::hex << taker.message << ", not by the check's tick";
    EXPECT_FALSE(dialog_->previewHandOver.Checking());
}

// The preview prepared for the old DPI is not drawn: the picture comes
// placed for the preview's new size, every pixel.
TEST_F(SettingsPreviewTest, APreviewPreparedBeforeADpiChangeIsPreparedAgainForTheNewSize)
{
    const int before = dialog_->Dpi();
    const int after = before == 144 ? 96 : 144;
    Select(L"red.bmp", red);
    RECT suggested{50, 60, 900, 800};
    SendMessageW(dialog_->Handle(), WM_DPICHANGED, MAKEWPARAM(after, after), reinterpret_cast<LPARAM>(&suggested));
    ASSERT_EQ(dialog_->Dpi(), after);
    ASSERT_TRUE(PumpUntil([&] { return PreviewCentre() == red; })) << "the preview never came";

    const imaging::PixelView canvas = dialog_->previewImage.Canvas().Pixels();
    const base::Rect placed = PreviewPlacement(canvas.width, canvas.height, after, 200, 100).value();
    for (int y = 0; y < canvas.height; ++y)
        for (int x = 0; x < canvas.width; ++x) {
            const bool inside =
                x >= placed.left && x < placed.left + placed.width && y >= placed.top && y < placed.top + placed.height;
            ASSERT_EQ(canvas.Row(y)[x] & 0xFFFFFF, inside ? red : ButtonFace())
                << "at " << x << "," << y << " of " << canvas.width << " x " << canvas.height << " at " << after
                << " dpi";
        }
}

// No selection clears the preview at once, and the preparation under way
// then never shows.
TEST_F(SettingsPreviewTest, NoSelectionClearsThePreviewAtOnceAndStopsThePreparation)
{
    Select(L"red.bmp", red);
    ASSERT_TRUE(PumpUntil([&] { return PreviewCentre() == red; })) << "the preview never came";
    Select(L"green.bmp", green);
    EXPECT_EQ(PreviewCentre(), red) << "the last picture stays while the next is prepared";
    dialog_->pictureList.SetItemIndex(-1);
    dialog_->UpdatePreview();
    EXPECT_EQ(PreviewCentre(), ButtonFace());
    // Past the check's tick: a preview stopped in vain would be taken there.
    EXPECT_FALSE(PumpUntil([&] { return PreviewCentre() != ButtonFace(); }, 1500)) << "the stopped preview came";
    EXPECT_FALSE(dialog_->previewHandOver.Checking());
}

// A picture that fails is reported once, when its failure comes back; the
// preview stays as it was.
TEST_F(SettingsPreviewTest, APictureThatFailsIsReportedOnceAndThePreviewStays)
{
    Select(L"red.bmp", red);
    ASSERT_TRUE(PumpUntil([&] { return PreviewCentre() == red; })) << "the preview never came";
    const std::wstring damaged = folder_.Write(L"damaged.bmp", {'B', 'M', 1, 2, 3});
    dialog_->pictureList.Add(damaged);
    dialog_->pictureList.SetItemIndex(1);
    dialog_->UpdatePreview();
    ASSERT_TRUE(PumpUntil([&] { return !boxes_.Texts().empty(); })) << "no box";
    PumpUntil([] { return false; }, 1500);  // past the hand-over timer's tick
    EXPECT_EQ(boxes_.Texts(), std::vector<std::wstring>{L"Bitmap ist ung\u00fcltig."});
    EXPECT_EQ(PreviewCentre(), red);
}

}  // namespace
