// Preparing the settings dialog's preview on a worker thread, as the
// preview requests do (PrepareOnWorker through a base::HandOver, whose
// words wait in a queue as posted messages do): the picture drawn where
// PreviewPlacement puts it on the dialog's colour, a failure handed over as
// the error, and a stop at every step (before the work begins, in a read,
// after it) handing nothing over. The files are held in memory; a gate
// holds the worker as slow storage holds a reader.
//
// Also run under ThreadSanitizer (build/native-tsan).

#include "show/preview_preparation.h"

#include "base/error.h"
#include "imaging/picture.h"
#include "tests/support/gate.h"
#include "tests/support/pictures.h"
#include "tests/support/pixels.h"
#include "tests/support/posted_words.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <jpeglib.h>
// jpeglib.h first: jerror.h needs its types.
#include <jerror.h>

namespace {
using namespace show;
using namespace std::chrono_literals;
using test_support::Bytes;
using test_support::Gate;
using test_support::PostedWords;

constexpr std::uint32_t red = 0xFF0000;
constexpr std::uint32_t buttonFace = 0xF0F0F0;

// Picture files held in memory, loaded as the program loads a file (the
// reader chosen by the extension), with gates where slow storage waits:
// as the worker begins (where it learns how its reads are cancelled) and
// as a load begins. A cancelled read fails as a real one does, unless the
// storage answers all the same.
class HeldStorage {
public:
    HeldStorage() = default;
    HeldStorage(const HeldStorage&) = delete;
    HeldStorage& operator=(const HeldStorage&) = delete;
    // The workers must not outlive what they call: every gate opened, then
    // waited for (20 s at most).
    ~HeldStorage()
    {
        starting.Open();
        loading.Open();
        EXPECT_TRUE(base::WaitForWorkers(20s)) << "a worker still runs";
    }

    Gate starting;
    Gate loading;
    std::map<std::wstring, Bytes> files;
    bool answersCancelledReads = false;  // set before the worker starts
    std::atomic<int> loads{0};
    std::atomic<int> cancels{0};

    PreviewLoader Loader()
    {
        return [this](const std::wstring& path, imaging::Picture& holder, const base::KeepGoing&) {
            ++loads;
            loading.Pass();
            if (cancels > 0 && !answersCancelledReads)
                throw base::Error(L"Datei " + path + L" kann nicht ge\u00f6ffnet werden");
            const auto file = files.find(path);
            if (file == files.end()) throw base::Error(L"Datei " + path + L" kann nicht ge\u00f6ffnet werden");
            holder.Load(imaging::PictureFormatOf(path), file->second);
        };
    }
    base::WaitCanceller Canceller()
    {
        return [this] {
            starting.Pass();
            return base::CancelWait([this] { ++cancels; });
        };
    }
};

PreviewOrder Order(const std::wstring& file, int width = 265, int height = 161, int dpi = 96)
{
    return {file, width, height, dpi, buttonFace};
}

// The dialog's side: one preview at a time, replied to on the test's thread.
class Previews {
public:
    void Start(PreviewOrder order, HeldStorage& storage)
    {
        handOver_.Start(
            PrepareOnWorker(std::move(order), storage.Loader(), read),
            [this](PreparedPreview p) { results.push_back(std::move(p)); },
            [this](std::exception_ptr error) { errors.push_back(error); }, storage.Canceller());
    }
    void Stop() { handOver_.Stop(); }
    bool HandOverNext() { return words_.HandOverNext(Arrived()); }
    void HandAllOver() { words_.HandAllOver(Arrived()); }
    int Posted() { return words_.Posted(); }

    std::shared_ptr<std::atomic<bool>> read = std::make_shared<std::atomic<bool>>(false);
    std::vector<PreparedPreview> results;
    std::vector<std::exception_ptr> errors;

private:
    PostedWords::Arrived Arrived()
    {
        return [this](base::HandOverNumber number) { handOver_.Arrived(number); };
    }

    PostedWords words_;
    base::HandOver<PreparedPreview> handOver_{words_.Seams()};
};

std::wstring MessageOf(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const base::Error& e) {
        return e.Message();
    } catch (...) {
        return L"(not a base::Error)";
    }
}

}  // namespace

// Every pixel: the picture's inside the rectangle (cut to the preview),
// the dialog's colour around it. The rectangles are PreviewPlacement's,
// written out: 10 pixels of margin at 96 dpi, 20 at 192.
TEST(PreviewPreparationTest, HandsOverThePicturePlacedOnTheDialogsColour)
{
    struct Row {
        const char* label;
        int pictureWidth, pictureHeight;
        int previewWidth, previewHeight, dpi;
        base::Rect placed;
    };
    const Row rows[] = {
        {"wide, 96 dpi", 200, 100, 265, 161, 96, {5, 17, 255, 127}},
        {"tall, cut at top and bottom", 100, 200, 265, 161, 96, {69, -47, 127, 255}},
        {"wide, 192 dpi", 200, 100, 530, 322, 192, {10, 33, 510, 255}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        HeldStorage storage;
        Previews previews;
        storage.files[L"red.bmp"] = test_support::Bmp24(test_support::Filled(row.pictureWidth, row.pictureHeight, red));
        previews.Start(Order(L"red.bmp", row.previewWidth, row.previewHeight, row.dpi), storage);
        ASSERT_TRUE(previews.HandOverNext());
        ASSERT_EQ(previews.results.size(), 1u);
        const PreparedPreview& preview = previews.results[0];
        EXPECT_EQ(preview.dpi, row.dpi);
        EXPECT_TRUE(previews.read->load());

        imaging::PixelBuffer expected = test_support::Filled(row.previewWidth, row.previewHeight, buttonFace);
        const imaging::PixelView want = expected.View();
        for (int y = std::max(row.placed.top, 0); y < std::min(row.placed.top + row.placed.height, want.height); ++y)
            for (int x = row.placed.left; x < row.placed.left + row.placed.width; ++x)
                want.Row(y)[x] = red;
        EXPECT_EQ(test_support::FirstDifference(expected, preview.pixels), "");
        EXPECT_EQ(storage.cancels, 0);
    }
}

// What failed on the worker is raised where the preview is taken, for the
// dialog's error box: the file's, the reader's and the decoder's errors.
TEST(PreviewPreparationTest, AFailureIsHandedOverAsTheError)
{
    Bytes cut = test_support::EncodeJpeg(test_support::TestPhoto(320, 240));
    cut.resize(cut.size() * 6 / 10);
    struct Row {
        const char* label;
        std::wstring file;
        std::wstring message;
    };
    const Row rows[] = {
        {"a file that cannot be read", L"gone.bmp", L"Datei gone.bmp kann nicht ge\u00f6ffnet werden"},
        {"damaged headers", L"bad.bmp", L"Bitmap ist ung\u00fcltig"},
        {"damaged half-way through the decoding", L"cut.jpg", L"JPEG-Fehlernr. " + std::to_wstring(JWRN_JPEG_EOF)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        HeldStorage storage;
        Previews previews;
        storage.files[L"bad.bmp"] = {'B', 'M', 1, 2, 3};
        storage.files[L"cut.jpg"] = cut;
        previews.Start(Order(row.file), storage);
        ASSERT_TRUE(previews.HandOverNext());
        EXPECT_TRUE(previews.results.empty());
        ASSERT_EQ(previews.errors.size(), 1u);
        EXPECT_EQ(MessageOf(previews.errors[0]), row.message);
    }
}

// A stop while the worker is held: once let on it ends, never says the
// result is there, and nothing can be taken. A read that waits is
// cancelled; the failure that follows is no failure to hand over.
TEST(PreviewPreparationTest, AStopHandsNothingOver)
{
    struct Row {
        const char* label;
        Gate HeldStorage::*held;
        bool answersCancelledReads;
        int loads;       // begun, once let on
        bool cancelled;  // the read (again until the worker heeds the stop)
    };
    const Row rows[] = {
        {"before the work begins", &HeldStorage::starting, false, 0, false},
        {"in a read that the stop cancels", &HeldStorage::loading, false, 1, true},
        {"in a read that ends all the same", &HeldStorage::loading, true, 1, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        HeldStorage storage;
        Previews previews;
        storage.files[L"red.bmp"] = test_support::Bmp24(test_support::Filled(200, 100, red));
        storage.answersCancelledReads = row.answersCancelledReads;
        Gate& gate = storage.*row.held;
        gate.Hold();
        previews.Start(Order(L"red.bmp"), storage);
        ASSERT_TRUE(gate.Reached(1));
        previews.Stop();
        gate.Open();
        EXPECT_TRUE(base::WaitForWorkers(10s));
        previews.HandAllOver();
        EXPECT_TRUE(previews.results.empty());
        EXPECT_TRUE(previews.errors.empty());
        EXPECT_EQ(previews.Posted(), 0);
        EXPECT_EQ(storage.loads, row.loads);
        EXPECT_EQ(storage.cancels > 0, row.cancelled) << storage.cancels << " cancels";
    }
}
