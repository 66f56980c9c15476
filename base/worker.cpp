#include "base/worker.h"

#include <condition_variable>
#include <list>
#include <thread>

namespace base {

namespace {

// Counts the workers that have not ended yet. Never destroyed: a worker
// that outlives the program's last moments still finds it.
class LiveWorkers {
public:
    static LiveWorkers& Get()
    {
        static LiveWorkers& live = *new LiveWorkers;
        return live;
    }

    void Started()
    {
        std::lock_guard lock(mutex_);
        ++count_;
    }
    void Ended()
    {
        std::lock_guard lock(mutex_);
        --count_;
        changed_.notify_all();
    }
    bool WaitForNone(std::chrono::milliseconds bound)
    {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, bound, [this] { return count_ == 0; });
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    int count_ = 0;
};

// The thread's entry: everything the body holds is released before the
// worker counts itself out.
void Live(std::function<void()> body) noexcept
{
    {
        std::function<void()> owned = std::move(body);
        owned();
    }
    LiveWorkers::Get().Ended();
}

}  // namespace

// A stopped worker's wait, cancelled until the worker has heeded the stop.
// The lock keeps a cancel from running once the worker has heeded: what the
// cancel uses may end with the worker.
class RepeatedCancel {
public:
    explicit RepeatedCancel(CancelWait cancel) : cancel_(std::move(cancel)) {}

    void Cancel() noexcept
    {
        std::lock_guard lock(mutex_);
        if (!heeded_) cancel_();
    }
    void Heed() noexcept
    {
        std::lock_guard lock(mutex_);
        heeded_ = true;
    }
    bool Heeded() noexcept
    {
        std::lock_guard lock(mutex_);
        return heeded_;
    }

private:
    std::mutex mutex_;
    const CancelWait cancel_;
    bool heeded_ = false;
};

namespace {

// How often a stopped worker's wait is cancelled again. The system takes a
// cancel only while a call waits: a stop that came as the worker was about
// to call is heeded within this time once the call has begun.
constexpr std::chrono::milliseconds cancelPeriod{10};

// Cancels the waits of stopped workers again and again until each has
// heeded its stop or ended. One thread for the whole program, started by a
// stop that has a wait to cancel and ending once no stopped worker waits any
// more, so that it holds no thread while there is nothing to cancel. Never
// destroyed: it may run until the program's last moment.
class Canceller {
public:
    static Canceller& Get()
    {
        static Canceller& canceller = *new Canceller;
        return canceller;
    }

    // Raises when no thread can be started: the cancel is then not repeated.
    void Add(std::shared_ptr<RepeatedCancel> cancel)
    {
        std::lock_guard lock(mutex_);
        if (!running_) {
            std::thread([this] { Run(); }).detach();
            running_ = true;
        }
        pending_.push_back(std::move(cancel));
    }

private:
    Canceller() = default;

    // The cancels are called outside the lock, so that a stop never waits
    // for them; what is dropped is released there too.
    void Run() noexcept
    {
        std::unique_lock lock(mutex_);
        while (!pending_.empty()) {
            lock.unlock();
            std::this_thread::sleep_for(cancelPeriod);
            lock.lock();
            std::list<std::shared_ptr<RepeatedCancel>> round;
            round.splice(round.end(), pending_);
            lock.unlock();
            for (auto cancel = round.begin(); cancel != round.end();) {
                (*cancel)->Cancel();
                cancel = (*cancel)->Heeded() ? round.erase(cancel) : std::next(cancel);
            }
            lock.lock();
            pending_.splice(pending_.end(), round);  // the ones still waiting
        }
        running_ = false;
    }

    std::mutex mutex_;
    std::list<std::shared_ptr<RepeatedCancel>> pending_;
    bool running_ = false;
};

}  // namespace

bool WaitForWorkers(std::chrono::milliseconds bound)
{
    return LiveWorkers::Get().WaitForNone(bound);
}

void StartWorkerThread(std::function<void()> body)
{
    LiveWorkers::Get().Started();
    try {
        std::thread(Live, std::move(body)).detach();
    } catch (...) {
        LiveWorkers::Get().Ended();
        throw;
    }
}

void WorkerSlot::Stop() noexcept
{
    if (stop_.exchange(true)) return;
    std::shared_ptr<RepeatedCancel> cancel;
    {
        std::lock_guard lock(mutex_);
        cancel = cancelWait_;
    }
    if (!cancel) return;
    cancel->Cancel();
    if (cancel->Heeded()) return;  // the work has ended, or heeded the stop already
    try {
        Canceller::Get().Add(std::move(cancel));
    } catch (...) {
        // No thread or no memory to repeat it: the one cancel has to do.
    }
}

bool WorkerSlot::GoOn() noexcept
{
    if (!Stopped()) return true;
    Ended();
    return false;
}

void WorkerSlot::Ended() noexcept
{
    std::shared_ptr<RepeatedCancel> cancel;
    {
        std::lock_guard lock(mutex_);
        cancel = cancelWait_;
    }
    if (cancel) cancel->Heed();
}

bool WorkerSlot::Ready() const
{
    std::lock_guard lock(mutex_);
    return ready_;
}

void WorkerSlot::SetCancelWait(CancelWait cancel)
{
    std::shared_ptr<RepeatedCancel> repeated = cancel ? std::make_shared<RepeatedCancel>(std::move(cancel)) : nullptr;
    std::lock_guard lock(mutex_);
    cancelWait_ = std::move(repeated);
}

}  // namespace base
