// The settings dialog's preview requests on workers: clicks between a
// picture whose read storage holds and another start no second read of it,
// and a preview prepared for another size, DPI or colour is drawn again
// without reading its file. The test's thread stands in for the dialog's;
// words wait in a queue as posted messages do. Also run under
// ThreadSanitizer (build/native-tsan).

#include "show/preview_requests.h"

#include "tests/support/gate.h"
#include "tests/support/pictures.h"
#include "tests/support/pixels.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;
using test_support::Gate;

constexpr std::uint32_t red = 0xFF0000;
constexpr std::uint32_t green = 0x00A000;

// The dialog's side and the files: "slow.bmp" is read through a gate, as
// slow storage reads it.
class Dialog {
public:
    Dialog()
    {
        files[L"slow.bmp"] = test_support::Bmp24(test_support::Filled(40, 30, red));
        files[L"local.bmp"] = test_support::Bmp24(test_support::Filled(40, 30, green));
    }
    ~Dialog()
    {
        slowRead.Open();
        EXPECT_TRUE(base::WaitForWorkers(20s)) << "a worker still runs";
    }

    Gate slowRead;
    std::map<std::wstring, test_support::Bytes> files;
    show::PreviewOrder area{L"", 40, 30, 96, 0xF0F0F0};  // the preview as it is now
    std::vector<std::wstring> shown;                     // files whose previews were drawn
    show::PreparedPreview lastShown;
    int worksStarted = 0;  // on the test's thread

    show::PreviewSeams Seams()
    {
        return {{[this](base::HandOverNumber number) {
                     std::lock_guard lock(mutex_);
                     words_.push_back(number);
                     changed_.notify_all();
                 },
                 [](bool) {},
                 [this](std::function<void()> body) {
                     ++worksStarted;
                     base::StartWorkerThread(std::move(body));
                 }},
                [this](const std::wstring& path, imaging::Picture& holder, const base::KeepGoing&) {
                    {
                        std::lock_guard lock(mutex_);
                        loads_.push_back(path);
                    }
                    if (path == L"slow.bmp") slowRead.Pass();
                    holder.Load(imaging::PictureFormatOf(path), files.at(path));
                },
                {},
                [this](const std::wstring& file) {
                    show::PreviewOrder order = area;
                    order.file = file;
                    return order;
                },
                [this](const std::wstring& file, const show::PreparedPreview& preview) {
                    shown.push_back(file);
                    lastShown.dpi = preview.dpi;
                    lastShown.background = preview.background;
                    lastShown.pixels = imaging::PixelBuffer(preview.pixels.Width(), preview.pixels.Height());
                }};
    }

    int Loads(const std::wstring& file)
    {
        std::lock_guard lock(mutex_);
        return static_cast<int>(std::count(loads_.begin(), loads_.end(), file));
    }
    // Hands the next word to the requests, waited for up to 10 s.
    bool HandOverNext(show::PreviewRequests& previews)
    {
        std::unique_lock lock(mutex_);
        if (!changed_.wait_for(lock, 10s, [this] { return !words_.empty(); })) return false;
        const base::HandOverNumber number = words_.front();
        words_.pop_front();
        lock.unlock();
        previews.Arrived(number);
        return true;
    }
    // Hands every word that has come.
    void HandAllOver(show::PreviewRequests& previews)
    {
        for (;;) {
            std::unique_lock lock(mutex_);
            if (words_.empty()) return;
            const base::HandOverNumber number = words_.front();
            words_.pop_front();
            lock.unlock();
            previews.Arrived(number);
        }
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<base::HandOverNumber> words_;
    std::vector<std::wstring> loads_;
};

}  // namespace

// The slow picture is chosen, its read held; then 15 or 16 clicks between
// the local picture and it. The local one is read and shown each time; the
// slow one is read once: chosen again, its preparation is taken over. Once
// the read is let through, its preview comes if it is the one chosen last.
TEST(PreviewRequests, ClicksDuringAHeldReadReadThatFileOnce)
{
    const struct {
        int clicks;
        bool slowChosenLast;
    } rows[] = {{15, false}, {16, true}};
    for (const auto& row : rows) {
        SCOPED_TRACE(std::to_string(row.clicks) + " clicks");
        Dialog dialog;
        dialog.slowRead.Hold();
        show::PreviewRequests previews(dialog.Seams());
        previews.Request(L"slow.bmp");
        ASSERT_TRUE(dialog.slowRead.Reached(1));
        for (int click = 0; click < row.clicks; ++click) {
            const bool local = click % 2 == 0;
            previews.Request(local ? L"local.bmp" : L"slow.bmp");
            if (local) {
                ASSERT_TRUE(dialog.HandOverNext(previews)) << "click " << click;
            }
        }
        const int localClicks = (row.clicks + 1) / 2;
        EXPECT_EQ(dialog.worksStarted, 1 + localClicks) << "a second read of the held file started";
        EXPECT_EQ(previews.File(), row.slowChosenLast ? L"slow.bmp" : L"");

        dialog.slowRead.Open();
        ASSERT_TRUE(base::WaitForWorkers(20s));
        dialog.HandAllOver(previews);
        EXPECT_EQ(dialog.Loads(L"slow.bmp"), 1);
        EXPECT_EQ(dialog.Loads(L"local.bmp"), localClicks);
        EXPECT_EQ(dialog.shown.back(), row.slowChosenLast ? L"slow.bmp" : L"local.bmp");
        EXPECT_EQ(std::count(dialog.shown.begin(), dialog.shown.end(), L"slow.bmp"), row.slowChosenLast ? 1 : 0);
        EXPECT_FALSE(previews.Busy());
    }
}

// The click-away round, three times over: the held picture chosen, the
// local one, then none (the chosen picture removed), then the held one
// again. Without a selection the held read is let go, not stopped (Wine
// cancels no read: a stopped one would wait on beside a new one), so the
// held one is taken over each time and read once; it is shown once its
// read is let through.
TEST(PreviewRequests, ChoosingNothingLetsAHeldReadGoOnToBeTakenOver)
{
    Dialog dialog;
    dialog.slowRead.Hold();
    show::PreviewRequests previews(dialog.Seams());
    previews.Request(L"slow.bmp");
    ASSERT_TRUE(dialog.slowRead.Reached(1));
    const int rounds = 3;
    for (int round = 0; round < rounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        previews.Request(L"local.bmp");
        ASSERT_TRUE(dialog.HandOverNext(previews));
        previews.LetGo();
        EXPECT_FALSE(previews.Busy());
        previews.Request(L"slow.bmp");
        EXPECT_EQ(previews.File(), L"slow.bmp");
    }
    EXPECT_EQ(dialog.worksStarted, 1 + rounds) << "a second read of the held file started";

    dialog.slowRead.Open();
    ASSERT_TRUE(dialog.HandOverNext(previews));
    EXPECT_EQ(dialog.Loads(L"slow.bmp"), 1);
    EXPECT_EQ(dialog.shown.back(), L"slow.bmp");
    EXPECT_FALSE(previews.Busy());
}

// Closing the dialog while a preparation let go still waits on its read:
// nothing of it comes, and it ends once the read is let through.
TEST(PreviewRequests, StoppingAllStopsThoseLetGoToo)
{
    Dialog dialog;
    dialog.slowRead.Hold();
    show::PreviewRequests previews(dialog.Seams());
    previews.Request(L"slow.bmp");
    ASSERT_TRUE(dialog.slowRead.Reached(1));
    previews.Request(L"local.bmp");
    previews.StopAll();
    EXPECT_FALSE(previews.Busy());
    dialog.slowRead.Open();
    ASSERT_TRUE(base::WaitForWorkers(20s));
    dialog.HandAllOver(previews);
    EXPECT_TRUE(dialog.shown.empty());
}

// The preview changes its DPI and colour while a picture is prepared: the
// preview drawn for the old ones is drawn again from the picture read, for
// the new ones, and only that one is shown.
TEST(PreviewRequests, APreviewForAnotherSizeOrColourIsDrawnAgainWithoutReading)
{
    Dialog dialog;
    show::PreviewRequests previews(dialog.Seams());
    previews.Request(L"local.bmp");
    ASSERT_TRUE(base::WaitForWorkers(20s));
    dialog.area = {L"", 60, 45, 144, 0x101010};
    previews.Request(L"local.bmp");  // the colours changed: the same picture
    ASSERT_TRUE(dialog.HandOverNext(previews));
    EXPECT_TRUE(dialog.shown.empty()) << "drawn for the old size";
    EXPECT_TRUE(previews.Busy());
    ASSERT_TRUE(dialog.HandOverNext(previews));
    EXPECT_EQ(dialog.shown, std::vector<std::wstring>({L"local.bmp"}));
    EXPECT_EQ(dialog.lastShown.dpi, 144);
    EXPECT_EQ(dialog.lastShown.background, 0x101010u);
    EXPECT_EQ(dialog.lastShown.pixels.Width(), 60);
    EXPECT_EQ(dialog.Loads(L"local.bmp"), 1) << "read again";
}
