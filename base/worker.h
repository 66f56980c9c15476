#pragma once
// Work on a thread of its own that its owner never waits for: preparing a
// picture from storage while a window goes on answering its user. The owner
// starts the work, asks whether its result is there, takes it, or stops it;
// a stopped work hands nothing over and ends by itself, however long the
// system keeps it waiting.
//
// The work owns what it is given (a snapshot, by value) and what it makes
// until it hands the result over. It shares with its owner nothing but the
// stop flag (an atomic), the result slot and what cancels its wait in the
// system (both under a lock). When the result is there, the work says so
// through `ready`, on its own thread (a window posts itself a message); the
// owner then takes the result on its thread. That word may still come
// after a stop, and after the owner is gone: `ready` must hold what it
// reaches (base::HandOver's hook holds a link that its end closes).
//
// A work that calls the system asks whether to go on before every call that
// may wait: the system cancels only the call that waits at the moment of
// the cancel, so a stopped work's wait is cancelled again and again until
// the work has asked.

#include "base/stop.h"

#include <atomic>
#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace base {

// Cancels a wait in the system of one thread (a read that storage holds),
// called from another thread. Must not raise; a thread that no longer waits
// is not harmed by it.
using CancelWait = std::function<void()>;

// Called by the worker on its own thread before the work begins: what
// cancels that thread's waits, or nothing where the system cannot.
using WaitCanceller = std::function<CancelWait()>;

// True once no worker runs any more (stopped ones included), waiting at
// most `bound` for the last. A worker blocked in a read of slow storage can
// outlast any bound: the program then ends without it, which is safe, since
// a worker writes nothing but its own memory.
bool WaitForWorkers(std::chrono::milliseconds bound);

class RepeatedCancel;  // a stop's cancel, repeated until the worker has heeded it

// What a worker shares with its owner, whatever its result.
class WorkerSlot {
public:
    // Sets the flag and cancels the worker's wait at once, then again and
    // again on a thread of the program's own until the worker has heeded
    // the stop or ended: a stop that comes as the worker is about to call
    // the system finds no wait to cancel yet. Returns at once.
    void Stop() noexcept;
    bool Stopped() const { return stop_.load(std::memory_order_relaxed); }
    // The worker's question: false once stopped. The worker heeds the stop
    // by asking: it begins no call that may wait after a no, and its waits
    // are no longer cancelled.
    bool GoOn() noexcept;
    // Called by the worker as it ends: its waits are no longer cancelled.
    void Ended() noexcept;
    bool Ready() const;
    // Set on the worker: a stop from now on cancels its wait through it.
    void SetCancelWait(CancelWait cancel);

protected:
    std::atomic<bool> stop_{false};
    mutable std::mutex mutex_;  // guards the rest
    bool ready_ = false;
    std::exception_ptr error_;  // what the work raised instead of a result
    std::shared_ptr<RepeatedCancel> cancelWait_;
};

// Runs `body` on a new detached thread, counted among the live workers until
// `body` has returned and been destroyed. `body` must not raise. Raises when
// no thread can be started.
void StartWorkerThread(std::function<void()> body);

// How a worker's body is started: StartWorkerThread, or, in a test, on the
// test's own thread (at once, or when the test says).
using StartWork = std::function<void(std::function<void()> body)>;

// One work on a worker thread of its own, started at once.
template <class Result>
class Worker {
public:
    using Work = std::function<Result(const KeepGoing& keepGoing)>;

    // `work` runs on the worker; the KeepGoing it gets says no once Stop has
    // been called. A work that raises Stopped, or ends in any way after Stop,
    // hands nothing over; anything else it raises is handed over in place of
    // a result. `ready` is called on the worker once the result can be
    // taken. The stop flag is asked just before, so a stop that comes then
    // meets a word on its way: `ready` may run after Stop, and after this
    // Worker is destroyed; it must not point back at its owner. `start`
    // starts the worker's body. Raises when no thread can be started.
    Worker(Work work, std::function<void()> ready, WaitCanceller waitCanceller = {},
           const StartWork& start = StartWorkerThread)
        : slot_(std::make_shared<Slot>())
    {
        start([slot = slot_, work = std::move(work), ready = std::move(ready),
               waitCanceller = std::move(waitCanceller)]() mutable noexcept {
            Run(*slot, std::move(work), ready, waitCanceller);
            slot->Ended();
        });
    }
    // Stops the work and leaves it to end by itself: the owner never waits
    // for it (see WaitForWorkers).
    ~Worker() { Stop(); }
    Worker(const Worker&) = delete;
    Worker& operator=(const Worker&) = delete;

    // Tells the work to stop, and cancels its wait in the system where it
    // can be cancelled, until the work has heeded the stop. Returns at once.
    void Stop() noexcept { slot_->Stop(); }
    bool Ready() const { return slot_->Ready(); }
    // The result, once Ready: raises what the work raised instead.
    Result Take() { return slot_->Take(); }

private:
    class Slot : public WorkerSlot {
    public:
        void Hand(std::optional<Result> result, std::exception_ptr error)
        {
            std::lock_guard lock(mutex_);
            result_ = std::move(result);
            error_ = std::move(error);
            ready_ = true;
        }
        Result Take()
        {
            std::lock_guard lock(mutex_);
            if (error_) std::rethrow_exception(error_);
            return std::move(result_.value());
        }

    private:
        std::optional<Result> result_;
    };

    // The worker's whole life. The work and what it holds are released
    // before the result is handed over.
    static void Run(Slot& slot, Work work, const std::function<void()>& ready,
                    const WaitCanceller& waitCanceller) noexcept
    {
        try {
            if (waitCanceller) slot.SetCancelWait(waitCanceller());
        } catch (...) {
            // The wait cannot be cancelled: the work still heeds the flag.
        }
        const KeepGoing keepGoing = [&slot] { return slot.GoOn(); };
        std::optional<Result> result;
        std::exception_ptr error;
        try {
            result.emplace(work(keepGoing));
        } catch (const base::Stopped&) {
            return;
        } catch (...) {
            error = std::current_exception();
        }
        // Nothing waits any more: a stop from now on has nothing to cancel,
        // the owner's stop of a finished work included.
        slot.Ended();
        work = nullptr;
        // A work that fails because it was stopped (a cancelled read fails)
        // is no failure, and a result that comes after the stop is dropped.
        // A stop between the last question and `ready` is not seen: the
        // word goes out all the same (see the constructor).
        if (slot.Stopped()) return;
        try {
            slot.Hand(std::move(result), std::move(error));
            if (!slot.Stopped()) ready();
        } catch (...) {
            // Saying so failed: the result stays to be taken all the same.
        }
    }

    std::shared_ptr<Slot> slot_;
};

}  // namespace base
