// A work on a worker thread of its own: what it hands over, and that
// nothing comes of it once it was stopped, however it ends then. Also run
// under ThreadSanitizer (build/native-tsan).

#include "base/worker.h"

#include "tests/support/gate.h"
#include "tests/support/held_storage.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>

namespace {
using namespace std::chrono_literals;
using test_support::Gate;

enum class Ending { result, failure, stopped };

// A work held at a gate, then ending as told.
base::Worker<std::string>::Work EndingAs(Gate& gate, Ending ending)
{
    return [&gate, ending](const base::KeepGoing& keepGoing) -> std::string {
        gate.Pass();
        switch (ending) {
            case Ending::result:
                return "done";
            case Ending::failure:
                throw std::runtime_error("the read failed");
            case Ending::stopped:
                base::CheckKeepGoing(keepGoing);
                return "went on";
        }
        return {};
    };
}

}  // namespace

TEST(Worker, HandsOverItsResultOrItsFailure)
{
    for (Ending ending : {Ending::result, Ending::failure}) {
        SCOPED_TRACE(ending == Ending::result ? "result" : "failure");
        Gate gate;
        std::atomic<int> readyCalls{0};
        base::Worker<std::string> worker(EndingAs(gate, ending), [&] { ++readyCalls; });
        ASSERT_TRUE(gate.Reached(1));
        ASSERT_TRUE(base::WaitForWorkers(10s));
        EXPECT_TRUE(worker.Ready());
        EXPECT_EQ(readyCalls.load(), 1);
        if (ending == Ending::result)
            EXPECT_EQ(worker.Take(), "done");
        else
            EXPECT_THROW(worker.Take(), std::runtime_error);
    }
}

// The owner may stop a work as soon as its word comes (the hand-over ends
// it): the work waits on nothing any more, so nothing is cancelled, nor left
// to be cancelled again.
TEST(Worker, AStopAsTheWordComesFindsNoWaitToCancel)
{
    Gate gate;
    gate.Hold();
    std::atomic<int> cancels{0};
    std::atomic<base::Worker<std::string>*> self{nullptr};
    base::Worker<std::string> worker(
        EndingAs(gate, Ending::result), [&] { self.load()->Stop(); },
        [&] { return base::CancelWait([&] { ++cancels; }); });
    self = &worker;
    gate.Open();
    ASSERT_TRUE(base::WaitForWorkers(10s));
    EXPECT_EQ(worker.Take(), "done");
    EXPECT_EQ(cancels.load(), 0);
}

// Stopped while held: a result, a failure (as a cancelled read fails) or
// the stop itself, nothing is handed over and nobody is told. The stop
// cancels the wait at once, through what the worker set as it began.
TEST(Worker, AStoppedWorkHandsNothingOverHoweverItEnds)
{
    const struct {
        const char* label;
        Ending ending;
    } rows[] = {{"a result", Ending::result}, {"a failure", Ending::failure}, {"the stop", Ending::stopped}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        Gate gate;
        gate.Hold();
        std::atomic<int> readyCalls{0}, cancels{0};
        base::Worker<std::string> worker(
            EndingAs(gate, row.ending), [&] { ++readyCalls; }, [&] { return base::CancelWait([&] { ++cancels; }); });
        ASSERT_TRUE(gate.Reached(1));
        worker.Stop();
        worker.Stop();
        EXPECT_GE(cancels.load(), 1);
        gate.Open();
        ASSERT_TRUE(base::WaitForWorkers(10s));
        EXPECT_FALSE(worker.Ready());
        EXPECT_EQ(readyCalls.load(), 0);
    }
}

// A stop that comes as the work is about to call the system finds no wait
// to cancel yet, as on Windows: the cancel is repeated until the work has
// heeded the stop. What cancels the wait (on Windows, a handle of the
// worker's thread) is let go once the worker has ended.
TEST(Worker, RepeatsTheCancelUntilTheWorkHeedsTheStop)
{
    test_support::HeldStorage storage;
    storage.entering.Hold();
    storage.HoldInStorage(1);
    auto cancelWait = std::make_shared<base::CancelWait>(storage.Canceller());
    const std::weak_ptr<base::CancelWait> held = cancelWait;
    {
        base::Worker<bool> worker(
            [&storage](const base::KeepGoing& keepGoing) {
                base::CheckKeepGoing(keepGoing);
                const bool folder = storage.IsFolder(L"C:\\Bilder");
                base::CheckKeepGoing(keepGoing);
                return folder;
            },
            [] {}, [cancelWait] { return base::CancelWait([cancelWait] { (*cancelWait)(); }); });
        cancelWait.reset();
        ASSERT_TRUE(storage.entering.Reached(1));
        worker.Stop();
        storage.entering.Open();
        EXPECT_TRUE(storage.Waited(1));
        EXPECT_TRUE(base::WaitForWorkers(10s)) << "the wait was cancelled before it began, and never again";
        EXPECT_FALSE(worker.Ready());
    }
    const auto end = std::chrono::steady_clock::now() + 10s;
    while (!held.expired() && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(1ms);
    EXPECT_TRUE(held.expired()) << "what cancels the wait is kept after the worker ended";
}
