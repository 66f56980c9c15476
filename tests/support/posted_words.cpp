/*
 * Stands in for the window's message queue: the post seam may run on any thread and queues numbers
 * under the mutex, and the test's thread takes them out in order of arrival.
 */
#include "tests/support/posted_words.h"

#include <utility>

namespace test_support {

base::HandOverSeams PostedWords::Seams(base::StartWork start)
{
    return {[this](base::HandOverNumber number) {
                std::lock_guard lock(mutex_);
                words_.push_back(number);
                ++posted_;
                changed_.notify_all();
            },
            [](bool) {}, std::move(start)};
}

bool PostedWords::HandOverNext(const Arrived& arrived, std::chrono::milliseconds bound)
{
    std::unique_lock lock(mutex_);
    if (!changed_.wait_for(lock, bound, [this] { return !words_.empty(); })) return false;
    const base::HandOverNumber number = words_.front();
    words_.pop_front();
    // Unlocked before the call, since work started from `arrived` may post and would need this
    // mutex.
    lock.unlock();
    arrived(number);
    return true;
}

void PostedWords::HandAllOver(const Arrived& arrived)
{
    while (HandOverNext(arrived, std::chrono::milliseconds(0))) {
    }
}

int PostedWords::Posted()
{
    std::lock_guard lock(mutex_);
    return posted_;
}

}  // namespace test_support
