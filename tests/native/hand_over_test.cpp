// The hand-over from a worker to the window's thread: the reply with the
// result or the error, the drop of a stopped or superseded result, the check
// for a lost word, and a request let go and taken over. The test's thread
// stands in for the window's; words wait in a queue as posted messages do.
// Also run under ThreadSanitizer (build/native-tsan).

#include "base/hand_over.h"

#include "tests/support/gate.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using test_support::Gate;
using Number = base::HandOverNumber;

// The window's side: the words posted, the check's state, and the replies.
class Window {
public:
    bool losePosts = false;  // as a full message queue does
    std::vector<bool> checks;
    std::vector<std::string> replies;  // results, and errors as "error: <what>"

    base::HandOverSeams Seams()
    {
        return {[this](Number number) {
                    std::lock_guard lock(mutex_);
                    if (losePosts) return;
                    words_.push_back(number);
                    changed_.notify_all();
                },
                [this](bool run) { checks.push_back(run); }};
    }
    base::HandOver<std::string>::Reply Reply()
    {
        return [this](std::string result) { replies.push_back(result); };
    }
    base::HandOver<std::string>::Failed Failed()
    {
        return [this](std::exception_ptr error) {
            try {
                std::rethrow_exception(error);
            } catch (const std::exception& e) {
                replies.push_back(std::string("error: ") + e.what());
            }
        };
    }
    // The next word, waited for up to 10 s.
    std::optional<Number> NextWord()
    {
        std::unique_lock lock(mutex_);
        if (!changed_.wait_for(lock, 10s, [this] { return !words_.empty(); })) return std::nullopt;
        const Number number = words_.front();
        words_.pop_front();
        return number;
    }
    // Hands every word that has come to the hand-over.
    void HandAllOver(base::HandOver<std::string>& handOver)
    {
        for (;;) {
            std::unique_lock lock(mutex_);
            if (words_.empty()) return;
            const Number number = words_.front();
            words_.pop_front();
            lock.unlock();
            handOver.Arrived(number);
        }
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Number> words_;
};

// A work that waits at `gate` (a read that storage holds), then asks
// whether to go on and returns `result`.
base::HandOver<std::string>::Work Read(Gate& gate, std::string result)
{
    return [&gate, result](const base::KeepGoing& keepGoing) {
        gate.Pass();
        base::CheckKeepGoing(keepGoing);
        return result;
    };
}

}  // namespace

TEST(HandOver, RepliesOnTheWindowsThreadWithTheResultOrTheError)
{
    Window window;
    base::HandOver<std::string> handOver(window.Seams());
    handOver.Start([](const base::KeepGoing&) { return std::string("done"); }, window.Reply(), window.Failed());
    EXPECT_TRUE(handOver.Busy());
    std::optional<Number> word = window.NextWord();
    ASSERT_TRUE(word);
    EXPECT_TRUE(window.replies.empty()) << "replied before the word came";
    handOver.Arrived(*word);
    EXPECT_FALSE(handOver.Busy());

    handOver.Start([](const base::KeepGoing&) -> std::string { throw std::runtime_error("the read failed"); },
                   window.Reply(), window.Failed());
    word = window.NextWord();
    ASSERT_TRUE(word);
    handOver.Arrived(*word);
    EXPECT_EQ(window.replies, std::vector<std::string>({"done", "error: the read failed"}));
    EXPECT_EQ(window.checks, std::vector<bool>({true, false, true, false})) << "the check runs only while in flight";
    ASSERT_TRUE(base::WaitForWorkers(10s));
}

// A request superseded while held is stopped: nothing of it comes back, and
// a word that names it is dropped. The one in flight is replied to.
TEST(HandOver, AStoppedOrSupersededRequestIsDropped)
{
    Window window;
    Gate gate;
    gate.Hold();
    base::HandOver<std::string> handOver(window.Seams());
    const Number first = handOver.Start(Read(gate, "first"), window.Reply(), window.Failed());
    ASSERT_TRUE(gate.Reached(1));
    handOver.Start(Read(gate, "second"), window.Reply(), window.Failed());
    ASSERT_TRUE(gate.Reached(2));
    gate.Open();
    ASSERT_TRUE(base::WaitForWorkers(10s));
    window.HandAllOver(handOver);
    handOver.Arrived(first);
    EXPECT_EQ(window.replies, std::vector<std::string>({"second"}));

    gate.Hold();
    handOver.Start(Read(gate, "third"), window.Reply(), window.Failed());
    ASSERT_TRUE(gate.Reached(3));
    handOver.Stop();
    EXPECT_FALSE(handOver.Busy());
    gate.Open();
    ASSERT_TRUE(base::WaitForWorkers(10s));
    window.HandAllOver(handOver);
    handOver.Check();
    EXPECT_EQ(window.replies, std::vector<std::string>({"second"}));
    EXPECT_FALSE(window.checks.back());
}

// The word was never posted (a full queue): the check takes the result.
TEST(HandOver, TheCheckTakesAResultWhoseWordWasLost)
{
    Window window;
    window.losePosts = true;
    base::HandOver<std::string> handOver(window.Seams());
    handOver.Check();
    handOver.Start([](const base::KeepGoing&) { return std::string("done"); }, window.Reply(), window.Failed());
    ASSERT_TRUE(base::WaitForWorkers(10s));
    EXPECT_EQ(window.checks, std::vector<bool>({true}));
    handOver.Check();
    EXPECT_EQ(window.replies, std::vector<std::string>({"done"}));
    EXPECT_EQ(window.checks, std::vector<bool>({true, false}));
}

// A request let go while its read is held goes on; once the read is let
// through it ends without a word, unless it was taken over before (then it
// replies), or everything was stopped. Its read happens once either way.
TEST(HandOver, ARequestLetGoEndsAfterItsReadUnlessTakenOver)
{
    enum class Then { takenOver, leftAlone, allStopped };
    const struct {
        const char* label;
        Then then;
        std::vector<std::string> replies;
    } rows[] = {
        {"taken over", Then::takenOver, {"other", "slow"}},
        {"left alone", Then::leftAlone, {"other"}},
        {"all stopped", Then::allStopped, {"other"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        Window window;
        Gate slowRead, otherRead;
        slowRead.Hold();
        base::HandOver<std::string> handOver(window.Seams());
        const Number slow = handOver.Start(Read(slowRead, "slow"), window.Reply(), window.Failed());
        ASSERT_TRUE(slowRead.Reached(1));
        handOver.LetGo();
        EXPECT_FALSE(handOver.Busy());
        handOver.Start(Read(otherRead, "other"), window.Reply(), window.Failed());
        const std::optional<Number> word = window.NextWord();
        ASSERT_TRUE(word);
        handOver.Arrived(*word);

        if (row.then == Then::takenOver) {
            EXPECT_TRUE(handOver.TakeOver(slow));
        }
        if (row.then == Then::allStopped) handOver.StopAll();
        slowRead.Open();
        ASSERT_TRUE(base::WaitForWorkers(10s));
        window.HandAllOver(handOver);
        if (row.then != Then::takenOver) {
            EXPECT_FALSE(handOver.TakeOver(slow)) << "taken over after it ended";
        }
        EXPECT_EQ(window.replies, row.replies);
        EXPECT_EQ(slowRead.Arrivals(), 1);
        EXPECT_FALSE(handOver.Busy());
    }
}

// The owner (the window with its hand-over) goes while a word is on its
// way: the worker asked before the stop, and says so all the same. The
// word is posted in full before the hand-over's end returns, so the owner
// may go once it has (the sanitizers see a word that reaches it later). The
// hand-over goes on another thread: its end waits for the word.
TEST(HandOver, AWordOnItsWayAsTheOwnerGoesEndsBeforeTheHandOver)
{
    Gate posting;
    posting.Hold();
    auto window = std::make_unique<Window>();
    base::HandOverSeams seams = window->Seams();
    seams.post = [&posting, &window, post = seams.post](Number number) {
        posting.Pass();
        post(number);  // reaches the window
    };
    auto handOver = std::make_unique<base::HandOver<std::string>>(seams);
    handOver->Start([](const base::KeepGoing&) { return std::string("late"); }, window->Reply(), window->Failed());
    ASSERT_TRUE(posting.Reached(1));
    std::thread owner([&handOver] { handOver.reset(); });
    posting.Open();
    owner.join();
    window.reset();
    EXPECT_TRUE(base::WaitForWorkers(20s));
}

// The owner goes as soon as the work has finished, over and over: a word
// that comes once the hand-over is gone reaches nothing of the owner.
TEST(HandOver, AWordAfterTheOwnerIsGoneReachesNothingOfIt)
{
    Gate finished;
    const int rounds = 50;
    for (int round = 1; round <= rounds; ++round) {
        auto window = std::make_unique<Window>();
        auto handOver = std::make_unique<base::HandOver<std::string>>(window->Seams());
        handOver->Start(
            [&finished](const base::KeepGoing&) {
                finished.Pass();
                return std::string("late");
            },
            window->Reply(), window->Failed());
        ASSERT_TRUE(finished.Reached(round));
        handOver.reset();
        window.reset();
    }
    EXPECT_TRUE(base::WaitForWorkers(20s));
}
