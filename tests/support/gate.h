#pragma once
// A point in a worker's way where the worker waits until the test lets it
// on, as slow storage keeps a reader waiting. It counts the arrivals, so
// that the test knows how far the worker got. Window-free.

#include <chrono>
#include <climits>
#include <condition_variable>
#include <mutex>

namespace test_support {

// Open unless told to hold.
class Gate {
public:
    // Lets `passes` arrivals in all through, then holds the next ones.
    void HoldAfter(int passes);
    // Holds every arrival from now on.
    void Hold();
    // Lets every arrival through, those waiting included.
    void Open();
    // The worker's side: counts the arrival and waits while it is held.
    void Pass();
    // The `count`th arrival has come, within `bound`.
    bool Reached(int count, std::chrono::milliseconds bound = std::chrono::seconds(10));
    int Arrivals();

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    int allowed_ = INT_MAX;
    int arrived_ = 0;
};

}  // namespace test_support
