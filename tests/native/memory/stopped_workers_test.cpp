// What picture preparations keep once they are stopped while storage holds
// their read, as three display changes in a row stop them: no staged
// pictures, and no more of the file than the bytes they had read and the
// piece each reads into. They run as the slideshow runs them: its work
// through a base::HandOver, stopped with the staged pictures offered to it
// withdrawn. A program of its own, since it counts every byte allocated
// through operator new in the process.

#include "base/hand_over.h"
#include "base/stop.h"
#include "base/worker.h"
#include "show/picture_preparation.h"

#include <gtest/gtest.h>

#include <malloc.h>

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <new>
#include <stdexcept>
#include <thread>

//--- Counting every allocation ------------------------------------------------

namespace {
std::atomic<long long> liveBytes{0};
}

void* operator new(std::size_t size)
{
    void* block = std::malloc(size ? size : 1);
    if (!block) throw std::bad_alloc();
    liveBytes += static_cast<long long>(malloc_usable_size(block));
    return block;
}
void* operator new[](std::size_t size)
{
    return operator new(size);
}
void operator delete(void* block) noexcept
{
    if (!block) return;
    liveBytes -= static_cast<long long>(malloc_usable_size(block));
    std::free(block);
}
void operator delete[](void* block) noexcept
{
    operator delete(block);
}
void operator delete(void* block, std::size_t) noexcept
{
    operator delete(block);
}
void operator delete[](void* block, std::size_t) noexcept
{
    operator delete(block);
}

namespace {
using namespace std::chrono_literals;

//--- Storage that holds a read ---------------------------------------------------

// One file of 64 MB on storage that answers `piecesBeforeHold` reads of
// 256 KB (as a network drive answers), then holds the next until it is let
// go. Where `cancellable`, a cancel of the reading thread's wait makes the
// held read fail, as CancelSynchronousIo makes ReadFile fail.
class HeldRead {
public:
    static constexpr std::uint64_t fileSize = 64ull << 20;
    static constexpr std::size_t readSize = 256 << 10;

    HeldRead(int piecesBeforeHold, bool cancellable) : piecesBeforeHold_(piecesBeforeHold), cancellable_(cancellable) {}

    show::PictureSources Sources()
    {
        show::PictureSources sources;
        sources.exists = [](const std::wstring&) { return true; };
        sources.load = [this](const std::wstring&, imaging::Picture& holder, const base::KeepGoing& keepGoing) {
            try {
                holder.LoadJpegData(base::ReadInChunks(
                    fileSize, [this](std::uint8_t* into, std::size_t max) { return Read(into, max); }, keepGoing));
            } catch (...) {
                Note(loadEnded_);
                throw;
            }
            Note(loadEnded_);
        };
        sources.loadBuiltIn = [](imaging::Picture&) { throw std::runtime_error("no built-in picture here"); };
        if (cancellable_) sources.cancelReads = [this] { return base::CancelWait([this] { Note(cancelled_); }); };
        return sources;
    }

    bool Held(std::chrono::milliseconds bound = 10s) { return WaitFor(held_, bound); }
    bool LoadEnded(std::chrono::milliseconds bound) { return WaitFor(loadEnded_, bound); }
    void LetGo() { Note(letGo_); }
    long long BytesRead()
    {
        std::lock_guard lock(mutex_);
        return static_cast<long long>(bytesRead_);
    }

private:
    std::size_t Read(std::uint8_t* into, std::size_t max)
    {
        std::unique_lock lock(mutex_);
        if (pieces_ == piecesBeforeHold_) {
            held_ = true;
            changed_.notify_all();
            changed_.wait(lock, [this] { return letGo_ || cancelled_; });
            if (cancelled_) throw std::runtime_error("the read was cancelled");
        }
        ++pieces_;
        const std::size_t n = std::min(max, readSize);
        std::fill_n(into, n, std::uint8_t{0xFF});
        bytesRead_ += n;
        return n;
    }
    void Note(bool& flag)
    {
        std::lock_guard lock(mutex_);
        flag = true;
        changed_.notify_all();
    }
    bool WaitFor(bool& flag, std::chrono::milliseconds bound)
    {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, bound, [&flag] { return flag; });
    }

    const int piecesBeforeHold_;
    const bool cancellable_;
    std::mutex mutex_;
    std::condition_variable changed_;
    int pieces_ = 0;
    std::size_t bytesRead_ = 0;
    bool held_ = false, letGo_ = false, cancelled_ = false, loadEnded_ = false;
};

// Two 1920 x 1080 monitors: 16.6 MB of staged pictures.
show::PreparationOrder OrderWithStagedPictures()
{
    show::PreparationOrder order;
    order.file = L"photo.jpg";
    order.monitors = {{0, 0, 1920, 1080}, {1920, 0, 1920, 1080}};
    for (const base::Rect& monitor : order.monitors)
        order.recycled.emplace_back(monitor.width, monitor.height);
    return order;
}

// Waits at most `bound` until `holds` says yes of the live bytes.
bool LiveBytesSettle(const std::function<bool(long long)>& holds, std::chrono::milliseconds bound)
{
    const auto end = std::chrono::steady_clock::now() + bound;
    while (!holds(liveBytes.load())) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

}  // namespace

// Three preparations, each stopped while its read is held after it read
// 1.5 MB, 512 KB and nothing: what stays allocated is within the bytes
// they read and one piece each (the staged pictures of 16.6 MB offered to
// each, and a whole file's buffer of 64 MB, would be far over). The first
// stand-in can cancel its held read: the stop releases it, and its worker
// ends while storage still holds the others.
TEST(StoppedWorkers, HoldNoMoreThanTheBytesTheyRead)
{
    // A piece of the file, and what a thread and its bookkeeping may take.
    constexpr long long piece = base::readChunk;
    constexpr long long bookkeeping = 64 << 10;
    std::array<HeldRead, 3> reads{HeldRead(6, true), HeldRead(2, false), HeldRead(0, false)};
    std::atomic<int> words{0};
    base::HandOver<show::PreparedPicture> handOver({[&words](base::HandOverNumber) { ++words; }, [](bool) {}});
    const long long before = liveBytes.load();
    long long bound = bookkeeping;
    for (std::size_t i = 0; i < reads.size(); ++i) {
        SCOPED_TRACE("worker " + std::to_string(i + 1));
        const show::PictureSources sources = reads[i].Sources();
        show::PreparationWork work = show::PrepareOnWorker(OrderWithStagedPictures(), sources);
        handOver.Start(
            std::move(work.work), [](show::PreparedPicture) { ADD_FAILURE() << "handed over"; },
            [](std::exception_ptr) { ADD_FAILURE() << "failed"; }, sources.cancelReads);
        ASSERT_TRUE(reads[i].Held()) << "the worker did not reach its read";
        handOver.Stop();  // the display changed
        work.offer->Withdraw();
        work = {};
        if (i > 0) bound += reads[i].BytesRead() + piece + bookkeeping;  // the first one ends
        EXPECT_TRUE(LiveBytesSettle([&](long long live) { return live - before <= bound; }, 5s))
            << "held " << liveBytes.load() - before << " bytes, more than " << bound;
        std::printf("after stop %zu: %lld bytes held by stopped workers that read %lld\n", i + 1,
                    liveBytes.load() - before, reads[1].BytesRead() + reads[2].BytesRead() + reads[0].BytesRead());
    }
    EXPECT_TRUE(reads[0].LoadEnded(0ms)) << "the cancel did not release the first read";
    for (HeldRead& read : reads)
        read.LetGo();
    EXPECT_TRUE(base::WaitForWorkers(20s)) << "a worker did not end";
    handOver.Check();
    EXPECT_EQ(words.load(), 0) << "a stopped preparation said it was ready";
}
