// Preparing a picture as the saver does: its work (PrepareOnWorker) on
// the test's thread, and on a worker through a base::HandOver, whose words
// wait in a queue as posted messages do. What is handed over, what a
// broken or missing file gives, and that a stop is heeded at every stage
// (finding the file, each read, before each monitor's stage, within a
// slice of the decoding), with nothing handed over afterwards. Sources are
// files held in memory whose steps can be held at a gate, as slow storage
// holds them.
//
// Also run under ThreadSanitizer (build/native-tsan).

#include "show/picture_preparation.h"

#include "base/error.h"
#include "imaging/picture.h"
#include "tests/support/held_files.h"
#include "tests/support/held_storage.h"
#include "tests/support/pictures.h"
#include "tests/support/pixels.h"
#include "tests/support/posted_words.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <new>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <jpeglib.h>
// jpeglib.h first: jerror.h needs its types.
#include <jerror.h>

using namespace show;

namespace {
using namespace std::chrono_literals;
using test_support::Bytes;
using test_support::Gate;
using test_support::HeldFiles;
using test_support::PostedWords;

constexpr std::uint32_t red = 0xFF0000;
constexpr std::uint32_t builtInBlue = 0x0000FF;

std::uint32_t Centre(const MonitorStage& stage)
{
    const imaging::ConstPixelView staged = stage.staged.View();
    return staged.Row(staged.height / 2)[staged.width / 2] & 0xFFFFFF;
}

std::wstring MessageOf(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const base::Error& e) {
        return e.Message();
    } catch (...) {
        return L"?";
    }
}

// The whole preparation on the test's thread, as the worker runs it.
PreparedPicture PrepareOnThisThread(
    PreparationOrder order, const PictureSources& sources, const base::KeepGoing& keepGoing = [] { return true; })
{
    return PrepareOnWorker(std::move(order), sources).work(keepGoing);
}

// The saver window's side of its preparations: started and stopped as the
// slideshow does (the staged pictures offered are withdrawn with a stop),
// the results and errors replied to on the test's thread.
class Preparations {
public:
    Preparations() = default;
    Preparations(const Preparations&) = delete;
    Preparations& operator=(const Preparations&) = delete;

    void Start(PreparationOrder order, const PictureSources& sources)
    {
        Withdraw();
        PreparationWork work = PrepareOnWorker(std::move(order), sources);
        offer_ = std::move(work.offer);
        handOver_.Start(
            std::move(work.work), [this](PreparedPicture picture) { results.push_back(std::move(picture)); },
            [this](std::exception_ptr error) { errors.push_back(error); }, sources.cancelReads);
    }
    void Stop()
    {
        handOver_.Stop();
        Withdraw();
    }
    // The slow check's tick, as the window's timer calls it.
    void Check() { handOver_.Check(); }
    bool HandOverNext() { return words_.HandOverNext(Arrived()); }
    void HandAllOver() { words_.HandAllOver(Arrived()); }
    int Posted() { return words_.Posted(); }

    std::vector<PreparedPicture> results;
    std::vector<std::exception_ptr> errors;

private:
    void Withdraw()
    {
        if (offer_) offer_->Withdraw();
    }
    PostedWords::Arrived Arrived()
    {
        return [this](base::HandOverNumber number) { handOver_.Arrived(number); };
    }

    PostedWords words_;
    base::HandOver<PreparedPicture> handOver_{words_.Seams()};
    std::shared_ptr<StagedPicturesOffer> offer_;
};

class PicturePreparationTest : public testing::Test {
protected:
    PreparationOrder Order(const std::wstring& file, std::vector<base::Rect> monitors = {{0, 0, 64, 48}})
    {
        return {file, std::move(monitors), 16, 16, {}};
    }

    PicturePreparationTest() { sources_.builtIn = test_support::Bmp24(test_support::Filled(40, 30, builtInBlue)); }

    HeldFiles sources_;  // waits for the workers as it goes
};

TEST_F(PicturePreparationTest, HandsOverTheStagedPictureAndTilesOfEveryMonitor)
{
    sources_.files[L"red.bmp"] = test_support::Bmp24(test_support::Filled(60, 40, red));
    Preparations preparations;
    preparations.Start(Order(L"red.bmp", {{0, 0, 64, 48}, {64, 8, 32, 24}}), sources_.InMemory());
    // The slow check asks while the worker runs, as the window's timer may.
    const auto begin = std::chrono::steady_clock::now();
    while (preparations.results.empty() && std::chrono::steady_clock::now() - begin < 20s) {
        preparations.Check();
        std::this_thread::yield();
    }
    ASSERT_EQ(preparations.results.size(), 1u);
    ASSERT_TRUE(base::WaitForWorkers(20s));
    preparations.HandAllOver();
    EXPECT_EQ(preparations.results.size(), 1u) << "replied twice";
    EXPECT_EQ(preparations.Posted(), 1);
    PreparedPicture& picture = preparations.results[0];
    EXPECT_TRUE(picture.failures.empty());
    ASSERT_EQ(picture.stages.size(), 2u);
    const struct {
        base::Rect area;
        size_t tiles;
        TilePosition first;
    } expected[] = {{{0, 0, 64, 48}, 4 * 3, {0, 0}}, {{64, 8, 32, 24}, 2 * 2, {64, 8}}};
    for (size_t i = 0; i < 2; ++i) {
        const MonitorStage& stage = picture.stages[i];
        EXPECT_EQ(stage.area, expected[i].area) << "monitor " << i;
        EXPECT_EQ(stage.staged.Width(), expected[i].area.width) << "monitor " << i;
        EXPECT_EQ(Centre(stage), red) << "monitor " << i;
        ASSERT_EQ(stage.tiles.size(), expected[i].tiles) << "monitor " << i;
        EXPECT_EQ(std::make_pair(stage.tiles[0].x, stage.tiles[0].y),
                  std::make_pair(expected[i].first.x, expected[i].first.y))
            << "monitor " << i;
    }
}

// What each kind of file gives in its turn; the failures are listed, not raised.
TEST_F(PicturePreparationTest, AMissingOrBrokenFileGivesTheBuiltInPicture)
{
    sources_.files[L"red.bmp"] = test_support::Bmp24(test_support::Filled(60, 40, red));
    sources_.files[L"bad.bmp"] = {'B', 'M', 1, 2, 3};
    sources_.files[L"photo.gif"] = sources_.files[L"red.bmp"];
    Bytes cut = test_support::EncodeJpeg(test_support::TestPhoto(320, 240));
    cut.resize(cut.size() * 6 / 10);
    sources_.files[L"cut.jpg"] = cut;
    const std::wstring invalid = L"Bitmap ist ung\u00fcltig";
    const std::wstring cutShort = L"JPEG-Fehlernr. " + std::to_wstring(JWRN_JPEG_EOF);
    struct Row {
        const char* label;
        std::wstring file;
        bool brokenBuiltIn;
        std::uint32_t centre;
        std::vector<std::pair<std::wstring, std::wstring>> failures;  // file, message
    };
    const Row rows[] = {
        {"the built-in picture's turn", L"", false, builtInBlue, {}},
        {"a good file", L"red.bmp", false, red, {}},
        {"a missing file: no report", L"gone.bmp", false, builtInBlue, {}},
        {"damaged headers", L"bad.bmp", false, builtInBlue, {{L"bad.bmp", invalid}}},
        {"an unknown extension",
         L"photo.gif",
         false,
         builtInBlue,
         {{L"photo.gif", L"Unbekannte Bilddateierweiterung (.gif)"}}},
        {"damage half-way: nothing of it stays", L"cut.jpg", false, builtInBlue, {{L"cut.jpg", cutShort}}},
        {"the built-in picture broken too", L"bad.bmp", true, 0, {{L"bad.bmp", invalid}, {L"", invalid}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        HeldFiles& s = sources_;
        const Bytes builtIn = s.builtIn;
        if (row.brokenBuiltIn) s.builtIn = {'B', 'M'};
        PreparedPicture picture = PrepareOnThisThread(Order(row.file), s.InMemory());
        s.builtIn = builtIn;
        ASSERT_EQ(picture.stages.size(), 1u);
        EXPECT_EQ(Centre(picture.stages[0]), row.centre);
        std::vector<std::pair<std::wstring, std::wstring>> failures;
        for (const PictureFailure& failure : picture.failures)
            failures.emplace_back(failure.file, MessageOf(failure.error));
        EXPECT_EQ(failures, row.failures);
    }
}

// The last picture's staged pictures are used again where they fit: a
// hand-over never holds two sets of the same monitors.
// Nothing of the last picture stays: a square picture leaves bars at the
// sides, which are black.
TEST_F(PicturePreparationTest, UsesTheRecycledStagedPicturesWhereTheyFit)
{
    sources_.files[L"red.bmp"] = test_support::Bmp24(test_support::Filled(40, 40, red));
    PreparationOrder order = Order(L"red.bmp", {{0, 0, 64, 48}, {64, 0, 32, 24}});
    order.recycled.push_back(test_support::Filled(64, 48, 0x123456));
    order.recycled.emplace_back(10, 10);  // the monitor changed its size
    const std::uint32_t* fitting = order.recycled[0].View().bits;
    PreparedPicture picture = PrepareOnThisThread(std::move(order), sources_.InMemory());
    EXPECT_EQ(picture.stages[0].staged.View().bits, fitting);
    EXPECT_EQ(picture.stages[1].staged.Width(), 32);
    for (const MonitorStage& stage : picture.stages) {
        SCOPED_TRACE(testing::PrintToString(stage.area));
        const imaging::ConstPixelView staged = stage.staged.View();
        const int bar = (staged.width - staged.height) / 2;
        for (int y = 0; y < staged.height; ++y)
            for (int x = 0; x < staged.width; ++x) {
                const std::uint32_t want = x < bar || x >= bar + staged.height ? 0 : red;
                ASSERT_EQ(staged.Row(y)[x] & 0xFFFFFF, want) << "at " << x << "," << y;
            }
    }
}

// Whenever keepGoing says no first (it is asked before the file is looked
// for, before each piece of it is read, before the stages are made and
// while decoding), the preparation raises Stopped and says nothing of a
// failure; before that, it got as far as the answers let it.
TEST_F(PicturePreparationTest, EveryStageStopsWhenToldSo)
{
    Bytes large = test_support::EncodeJpeg(test_support::TestPhoto(800, 600));
    ASSERT_LT(large.size(), 3 * base::readChunk);
    large.resize(3 * base::readChunk + 1, 0);  // four pieces; what follows the picture's end is not looked at
    sources_.files[L"large.jpg"] = large;
    int questions = 0;
    const auto countQuestions = [&] { return ++questions > 0; };
    PrepareOnThisThread(Order(L"large.jpg", {{0, 0, 400, 300}}), sources_.InMemory(), countQuestions);
    const int all = questions;
    ASSERT_GE(all, 1 + 4 + 1 + 600 / 32) << "looking, four pieces, the stages and the decoding";

    for (int stopAt = 1; stopAt <= all; ++stopAt) {
        SCOPED_TRACE("stopped at question " + std::to_string(stopAt) + " of " + std::to_string(all));
        sources_.piecesRead = 0;
        int asked = 0;
        EXPECT_THROW(PrepareOnThisThread(Order(L"large.jpg", {{0, 0, 400, 300}}), sources_.InMemory(),
                                         [&] { return ++asked < stopAt; }),
                     base::Stopped);
        EXPECT_EQ(asked, stopAt) << "asked again after the answer no";
        EXPECT_EQ(sources_.piecesRead, std::clamp(stopAt - 2, 0, 4));
    }
}

TEST(ReadInChunks, ReadsInPiecesOfAtMostOneMegabyteAskingBeforeEach)
{
    const size_t mb = base::readChunk;
    struct Row {
        const char* label;
        std::uint64_t size;          // as found when the file was opened
        size_t holds;                // what the file holds when it is read
        std::vector<size_t> pieces;  // what each read gave
    };
    const Row rows[] = {
        {"empty", 0, 0, {}},
        {"one byte", 1, 1, {1}},
        {"one piece exactly", mb, mb, {mb}},
        {"two and a half", 2 * mb + mb / 2, 2 * mb + mb / 2, {mb, mb, mb / 2}},
        {"shrank since it was opened", 2 * mb, mb + 7, {mb, 7, 0}},
        {"grew since: no more is read", 10, 20, {10}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        std::vector<size_t> pieces;
        size_t at = 0;
        int questions = 0;
        const Bytes data = base::ReadInChunks(
            row.size,
            [&](std::uint8_t* into, size_t max) {
                EXPECT_LE(max, mb);
                const size_t n = std::min(max, row.holds - at);
                std::fill_n(into, n, static_cast<std::uint8_t>(pieces.size() + 1));
                at += n;
                pieces.push_back(n);
                return n;
            },
            [&] { return ++questions > 0; });
        EXPECT_EQ(pieces, row.pieces);
        EXPECT_EQ(questions, static_cast<int>(pieces.size()));
        EXPECT_EQ(data.size(), std::min<size_t>(row.size, row.holds));
        if (!data.empty()) {
            EXPECT_EQ(data.front(), 1);
            EXPECT_EQ(data.back(), std::count_if(pieces.begin(), pieces.end(), [](size_t n) { return n > 0; }));
        }
    }

    int reads = 0;
    EXPECT_THROW(base::ReadInChunks(
                     3 * mb, [&](std::uint8_t*, size_t max) { return ++reads, max; }, [&] { return reads < 2; }),
                 base::Stopped);
    EXPECT_EQ(reads, 2) << "reads after the answer no";
}

namespace {

// A file system that answers as a row of a table says, noting its calls.
struct ScriptedFiles : base::FileSystem {
    bool folder = false;
    bool opens = true;
    std::optional<std::uint64_t> size;
    int failingRead = 0;  // from 1; 0: none fails
    Bytes bytes;
    std::vector<std::string> calls;

    class File : public base::OpenedFile {
    public:
        explicit File(ScriptedFiles& files) : files_(files) {}
        std::optional<std::uint64_t> Size() override
        {
            files_.calls.push_back("size");
            return files_.size;
        }
        std::optional<size_t> Read(std::uint8_t* into, size_t max) override
        {
            files_.calls.push_back("read");
            if (++reads_ == files_.failingRead) return std::nullopt;
            const size_t n = std::min(max, files_.bytes.size() - at_);
            std::copy_n(files_.bytes.begin() + static_cast<std::ptrdiff_t>(at_), n, into);
            at_ += n;
            return n;
        }

    private:
        ScriptedFiles& files_;
        size_t at_ = 0;
        int reads_ = 0;
    };

    bool IsFolder(const std::wstring&) override
    {
        calls.push_back("find");
        return folder;
    }
    std::unique_ptr<base::OpenedFile> Open(const std::wstring&) override
    {
        calls.push_back("open");
        return opens ? std::make_unique<File>(*this) : nullptr;
    }
};

}  // namespace

// The whole file, or nothing whenever a call fails: a read that fails half
// way (as a cancelled read fails) gives no half file. A name refused before
// opening is not opened.
TEST(ReadWholeFile, GivesTheWholeFileOrNothing)
{
    const std::uint64_t largest = base::readChunk + 1;  // two pieces
    const std::vector<std::string> all = {"find", "open", "size", "read", "read"};
    struct Row {
        const char* label;
        bool folder, opens;
        std::optional<std::uint64_t> size;
        int failingRead;
        bool refused;  // before opening
        bool whole;    // the file comes, else nothing
        std::vector<std::string> calls;
    };
    const Row rows[] = {
        {"a file of the largest size", false, true, largest, 0, false, true, all},
        {"a folder", true, true, largest, 0, false, false, {"find"}},
        {"refused before opening", false, true, largest, 0, true, false, {"find"}},
        {"cannot be opened", false, false, largest, 0, false, false, {"find", "open"}},
        {"its size cannot be told", false, true, std::nullopt, 0, false, false, {"find", "open", "size"}},
        {"one byte over the largest size", false, true, largest + 1, 0, false, false, {"find", "open", "size"}},
        {"the second read fails", false, true, largest, 2, false, false, all},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        ScriptedFiles files;
        files.folder = row.folder;
        files.opens = row.opens;
        files.size = row.size;
        files.failingRead = row.failingRead;
        files.bytes = Bytes(static_cast<size_t>(largest), 7);
        const auto refuse = [&row] {
            if (row.refused) throw base::Error(L"refused");
        };
        std::optional<Bytes> got;
        if (row.refused) {
            EXPECT_THROW(base::ReadWholeFile(files, L"C:\\Bilder\\a.jpg", largest, refuse, {}), base::Error);
        } else {
            got = base::ReadWholeFile(files, L"C:\\Bilder\\a.jpg", largest, refuse, {});
        }
        EXPECT_EQ(got.has_value(), row.whole);
        if (got) {
            EXPECT_EQ(*got, files.bytes);
        }
        EXPECT_EQ(files.calls, row.calls);
    }
}

//--- On the worker --------------------------------------------------------------

// A stop while the worker is held at any stage: it ends once let on,
// never says the result is there, and nothing can be taken.
TEST_F(PicturePreparationTest, AStoppedWorkerEndsWithoutHandingOver)
{
    Bytes file = test_support::EncodeJpeg(test_support::TestPhoto(200, 150));
    file.resize(3 * base::readChunk, 0);
    struct Row {
        const char* label;
        Gate HeldFiles::*gate;
        int arrival;     // the worker is held at this arrival
        int piecesRead;  // then, once let on
    };
    const Row rows[] = {
        {"finding the file", &HeldFiles::finding, 1, 0},
        {"reading the second piece", &HeldFiles::reading, 2, 2},
        {"after reading", &HeldFiles::loaded, 1, 3},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        HeldFiles sources;
        Preparations preparations;
        sources.files[L"large.jpg"] = file;
        Gate& gate = sources.*row.gate;
        gate.HoldAfter(row.arrival - 1);
        preparations.Start(Order(L"large.jpg"), sources.InMemory());
        ASSERT_TRUE(gate.Reached(row.arrival));
        preparations.Stop();
        gate.Open();
        EXPECT_TRUE(base::WaitForWorkers(10s));
        preparations.Check();
        preparations.HandAllOver();
        EXPECT_TRUE(preparations.results.empty());
        EXPECT_EQ(preparations.Posted(), 0);
        EXPECT_EQ(sources.piecesRead, row.piecesRead);
    }
}

// Every call to storage may keep the worker waiting for as long as a
// network share takes to answer, and a cancel ends only the call that waits
// at that moment. A stop as the worker is about to make a call (it has just
// asked whether to go on), while the call waits, or as storage answers: the
// worker ends, begins no later call, and hands nothing over.
TEST_F(PicturePreparationTest, AStopIsHeededAtEveryCallThatMayWait)
{
    Bytes file = test_support::Bmp24(test_support::Filled(4, 3, red));
    file.resize(base::readChunk + 10, 0);  // two pieces
    const char* const calls[] = {"exists", "find", "open", "size", "read", "read"};
    enum class At { entering, waiting, leaving };
    const char* const atNames[] = {"as it is made", "while it waits", "as it is answered"};
    for (int call = 1; call <= 6; ++call) {
        for (At at : {At::entering, At::waiting, At::leaving}) {
            SCOPED_TRACE(std::string("stopped at call ") + std::to_string(call) + " (" + calls[call - 1] + ") " +
                         atNames[static_cast<int>(at)]);
            test_support::HeldStorage storage;
            Preparations preparations;
            storage.file = file;
            if (at != At::leaving) storage.HoldInStorage(call);
            if (at == At::entering) storage.entering.HoldAfter(call - 1);
            if (at == At::leaving) storage.leaving.HoldAfter(call - 1);
            preparations.Start(Order(L"large.bmp"), storage.Sources());
            switch (at) {
                case At::entering:
                    ASSERT_TRUE(storage.entering.Reached(call));
                    break;
                case At::waiting:
                    ASSERT_TRUE(storage.Waited(call));
                    break;
                case At::leaving:
                    ASSERT_TRUE(storage.leaving.Reached(call));
                    break;
            }
            preparations.Stop();
            storage.entering.Open();
            storage.leaving.Open();
            EXPECT_TRUE(base::WaitForWorkers(10s)) << "the worker still waits in storage";
            const std::vector<std::string> made = storage.Calls();
            EXPECT_EQ(made.size(), static_cast<size_t>(call)) << "calls: " << testing::PrintToString(made);
            preparations.Check();
            preparations.HandAllOver();
            EXPECT_TRUE(preparations.results.empty());
            EXPECT_EQ(preparations.Posted(), 0);
        }
    }
}

// While a large picture is decoded, a stop is seen within one slice of the
// work: at most 32 rows, or 32 of libjpeg's steps while it reads the scans
// of a progressive file, pass between two questions, and a no ends the
// decoding at once. The work is watched in the staged picture that the
// preparation is given to use again: a row not drawn yet still carries a
// mark that no decoded pixel has (the decoder sets the unused byte).
TEST_F(PicturePreparationTest, AStopEndsTheDecoding)
{
    constexpr int photoRows = 960;
    constexpr std::uint32_t notDrawn = 0x5A00FF00;
    const imaging::PixelBuffer photo = test_support::TestPhoto(1280, photoRows);
    sources_.files[L"baseline.jpg"] = test_support::EncodeJpeg(photo);
    sources_.files[L"progressive.jpg"] = test_support::EncodeJpeg(photo, {.progressive = true});
    struct Row {
        const wchar_t* file;
        base::Rect monitor;
        int scanQuestions;  // at least, before the first row comes out
    };
    // A progressive file's 10 scans are read before any row comes out, one
    // step of libjpeg for each 16 rows of the photo in each scan.
    const int progressiveScans = 10 * (photoRows / 16) / 32;
    const Row rows[] = {
        {L"baseline.jpg", {0, 0, 640, 360}, 0},
        {L"baseline.jpg", {0, 0, 64, 48}, 0},  // most rows passed over
        {L"progressive.jpg", {0, 0, 640, 360}, progressiveScans},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(row.file)) + " on " + testing::PrintToString(row.monitor));
        // 32 rows of the photo on the monitor, one more where the nearest rows round up.
        const int shownRowsPerSlice = 32 * row.monitor.height / photoRows + 1;
        // The rows drawn when each question of the decoding came; the
        // `stopAt`th of them is answered no (0: none is).
        const auto prepare = [&](int stopAt, std::vector<int>& drawnAtQuestion) {
            PreparationOrder order = Order(row.file, {row.monitor});
            order.recycled.push_back(test_support::Filled(row.monitor.width, row.monitor.height, notDrawn));
            const imaging::ConstPixelView staged = std::as_const(order.recycled[0]).View();
            const int loadsBefore = sources_.loaded.Arrivals();
            const base::KeepGoing watch = [&, staged] {
                if (sources_.loaded.Arrivals() == loadsBefore) return true;  // still looking and reading
                int drawn = 0;
                for (int y = 0; y < staged.height; ++y)
                    drawn += staged.Row(y)[staged.width / 2] != notDrawn;
                drawnAtQuestion.push_back(drawn);
                return static_cast<int>(drawnAtQuestion.size()) != stopAt;
            };
            PreparedPicture picture = PrepareOnThisThread(std::move(order), sources_.InMemory(), watch);
            EXPECT_EQ(picture.stages[0].staged.View().bits, staged.bits) << "the watched picture was not used";
            return picture;
        };

        std::vector<int> drawn;
        const PreparedPicture whole = prepare(0, drawn);
        ASSERT_TRUE(whole.failures.empty());
        drawn.insert(drawn.begin(), 0);
        const imaging::ConstPixelView staged = whole.stages[0].staged.View();
        drawn.push_back(0);
        for (int y = 0; y < staged.height; ++y)
            drawn.back() += staged.Row(y)[staged.width / 2] != notDrawn;
        ASSERT_EQ(drawn.back(), row.monitor.height);
        for (size_t i = 1; i < drawn.size(); ++i)
            EXPECT_LE(drawn[i] - drawn[i - 1], shownRowsPerSlice)
                << "rows drawn from question " << i - 1 << " to " << i;
        const auto firstRow = std::find_if(drawn.begin(), drawn.end(), [](int n) { return n > 0; });
        EXPECT_GE(firstRow - drawn.begin() - 1, row.scanQuestions) << "questions before the first row";

        // Stopped before the first row comes out (in the scans of a
        // progressive file), half-way through the rows, at the last question.
        const int questions = static_cast<int>(drawn.size()) - 2;
        const int firstRowQuestion = static_cast<int>(firstRow - drawn.begin());
        for (int stopAt : {std::max(firstRowQuestion / 2, 1), (firstRowQuestion + questions) / 2, questions}) {
            SCOPED_TRACE("stopped at question " + std::to_string(stopAt) + " of " + std::to_string(questions));
            std::vector<int> drawnWhenStopped;
            EXPECT_THROW(prepare(stopAt, drawnWhenStopped), base::Stopped);
            EXPECT_EQ(static_cast<int>(drawnWhenStopped.size()), stopAt) << "asked again after the answer no";
        }
    }
}

// A stop is heeded before each monitor's stage is made, not only once the
// decoding asks: a stage costs an allocation of the monitor's size and its
// tile list, long work for several large monitors and small tiles. A
// monitor too large to stage shows whether its stage was begun: making it
// raises bad_alloc before anything is allocated.
TEST_F(PicturePreparationTest, AStopIsHeededBeforeEachMonitorsStage)
{
    const base::Rect unstageable{0, 0, INT32_MAX, INT32_MAX};
    ASSERT_THROW(imaging::PixelBuffer(unstageable.width, unstageable.height), std::bad_alloc);
    const base::Rect small{0, 0, 64, 48};
    sources_.files[L"red.bmp"] = test_support::Bmp24(test_support::Filled(60, 40, red));
    struct Row {
        const char* label;
        std::vector<base::Rect> monitors;
        int yesAfterRead;  // then no
    };
    const Row rows[] = {
        {"stopped while the file was read", {unstageable, small}, 0},
        {"stopped while the first monitor's stage was made", {small, unstageable}, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        const int loadsBefore = sources_.loaded.Arrivals();
        int askedAfterRead = 0;
        const base::KeepGoing keepGoing = [&] {
            return sources_.loaded.Arrivals() == loadsBefore || ++askedAfterRead <= row.yesAfterRead;
        };
        EXPECT_THROW(PrepareOnThisThread(Order(L"red.bmp", row.monitors), sources_.InMemory(), keepGoing),
                     base::Stopped);
        EXPECT_EQ(askedAfterRead, row.yesAfterRead + 1);
    }
}

// What fails on the worker beyond the picture's own failures is caught at
// the thread's edge and handed over as the result.
TEST_F(PicturePreparationTest, AnErrorOnTheWorkerIsHandedOver)
{
    PictureSources failing = sources_.InMemory();
    failing.exists = [](const std::wstring&) -> bool { throw 42; };
    Preparations preparations;
    preparations.Start(Order(L"any.jpg"), failing);
    ASSERT_TRUE(preparations.HandOverNext());
    EXPECT_TRUE(preparations.results.empty());
    ASSERT_EQ(preparations.errors.size(), 1u);
    try {
        std::rethrow_exception(preparations.errors[0]);
    } catch (int value) {
        EXPECT_EQ(value, 42);
    }
}

// A display change during a preparation: the first is stopped while it
// waits on storage, the second prepares the same file for the new monitors
// and alone hands over.
TEST_F(PicturePreparationTest, APreparationStartedAnewForOtherMonitorsAloneHandsOver)
{
    sources_.files[L"red.bmp"] = test_support::Bmp24(test_support::Filled(60, 40, red));
    HeldFiles slow;
    Preparations preparations;
    slow.files = sources_.files;
    slow.reading.HoldAfter(0);
    preparations.Start(Order(L"red.bmp"), slow.InMemory());
    ASSERT_TRUE(slow.reading.Reached(1));
    // Started anew: the first is stopped, and left to end by itself.
    preparations.Start(Order(L"red.bmp", {{0, 0, 32, 32}, {32, 0, 48, 40}}), sources_.InMemory());
    ASSERT_TRUE(preparations.HandOverNext());
    ASSERT_EQ(preparations.results.size(), 1u);
    const PreparedPicture& picture = preparations.results[0];
    ASSERT_EQ(picture.stages.size(), 2u);
    EXPECT_EQ(picture.stages[1].area, (base::Rect{32, 0, 48, 40}));
    EXPECT_EQ(Centre(picture.stages[1]), red);

    slow.reading.Open();
    EXPECT_TRUE(base::WaitForWorkers(10s));
    preparations.HandAllOver();
    EXPECT_EQ(preparations.results.size(), 1u);
    EXPECT_EQ(preparations.Posted(), 1);
}

}  // namespace
