#pragma once
// The window's side of a base::HandOver in a test, as the program's
// hand-over window is: the words the workers post wait in a queue, as
// posted messages do, until the test's thread (the window's) hands them to
// the hand-over. The slow check is left to the test.
//
// Window-free: built natively and for Windows.

#include "base/hand_over.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>

namespace test_support {

class PostedWords {
public:
    using Arrived = std::function<void(base::HandOverNumber number)>;

    // Posts into the queue; `start` starts each work's body. Must outlive
    // the hand-over that the seams are given to.
    base::HandOverSeams Seams(base::StartWork start = base::StartWorkerThread);

    // Hands the next word to `arrived` once it has come, within `bound`:
    // false when none came.
    bool HandOverNext(const Arrived& arrived, std::chrono::milliseconds bound = std::chrono::seconds(10));
    // Hands every word that has come to `arrived`.
    void HandAllOver(const Arrived& arrived);
    // The words posted so far, handed over or not.
    int Posted();

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<base::HandOverNumber> words_;
    int posted_ = 0;
};

}  // namespace test_support
