#include "base/worker.h"

#include <condition_variable>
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
    std::lock_guard lock(mutex_);
    if (cancelWait_) cancelWait_();
}

bool WorkerSlot::Ready() const
{
    std::lock_guard lock(mutex_);
    return ready_;
}

void WorkerSlot::SetCancelWait(CancelWait cancel)
{
    std::lock_guard lock(mutex_);
    cancelWait_ = std::move(cancel);
}

}  // namespace base
