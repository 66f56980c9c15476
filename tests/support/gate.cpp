/*
 * Numbers arrivals under one mutex and makes each wait until the limit reaches its number.
 */
#include "tests/support/gate.h"

namespace test_support {

void Gate::HoldAfter(int passes)
{
    std::lock_guard lock(mutex_);
    allowed_ = passes;
}

void Gate::Hold()
{
    std::lock_guard lock(mutex_);
    allowed_ = arrived_;
}

void Gate::Open()
{
    std::lock_guard lock(mutex_);
    allowed_ = INT_MAX;
    // Pass() and Reached() wait on the same condition, so waking just one could miss a held
    // worker.
    changed_.notify_all();
}

void Gate::Pass()
{
    std::unique_lock lock(mutex_);
    const int arrival = ++arrived_;
    changed_.notify_all();
    // After HoldAfter(2) on a fresh gate, arrival 3 waits here.
    changed_.wait(lock, [&] { return arrival <= allowed_; });
}

bool Gate::Reached(int count, std::chrono::milliseconds bound)
{
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, bound, [&] { return arrived_ >= count; });
}

int Gate::Arrivals()
{
    std::lock_guard lock(mutex_);
    return arrived_;
}

}  // namespace test_support
