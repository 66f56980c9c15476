#pragma once
// Work away from the window's thread and its reply on that thread, written
// once for every window that waits on storage or a decoder. The owner
// writes the work and the reply; the hand-over runs the work on a worker
// (base::Worker), numbers the requests, has the worker's word brought to
// the window's thread, looks for a word that was lost with a slow check
// that runs only while a request is in flight, and drops the result of a
// request that was stopped, let go or superseded. The reply gets the result,
// or the error the work raised instead, on the window's thread.
//
// A request in flight can also be let go instead of stopped: it goes on,
// but its result is dropped and it ends at the next point where it asks
// whether to go on, unless it is taken over again before. A read that the
// system cannot cancel is thus never started twice while it waits.
//
// The seams (HandOverSeams) connect it to a window: a posted message and a
// timer in the program (win/hand_over_window.h), a queue in a test. What
// starts the work is a seam as well, so a test runs it on its own thread.
//
// Plain code without the window system; used on the window's thread only,
// but for the word, which comes from the worker.

#include "base/stop.h"
#include "base/worker.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

namespace base {

using HandOverNumber = std::size_t;

struct HandOverSeams {
    // Called on the worker once request `number` has its result: brings the
    // number to the window's thread, where the owner hands it to Arrived.
    // It may come after the request was stopped (see Arrived), but never
    // once the hand-over is gone, so it may reach what the owner owns. Must
    // not raise, and returns at once (a posted message): the hand-over's end
    // waits for a word on its way. A word that is lost is found by the check.
    std::function<void(HandOverNumber number)> post;
    // Called on the window's thread: true starts the slow check that calls
    // Check, false stops it.
    std::function<void(bool run)> check;
    // Starts each work's body.
    StartWork start = StartWorkerThread;
};

// Whether the owner still wants a request's result; shared with its worker.
class Interest {
public:
    // The worker's question. Once let go, the first no is final: a later
    // TakeBack fails.
    bool Wanted() noexcept
    {
        State state = state_.load();
        if (state == State::letGo) state_.compare_exchange_strong(state, State::abandoned);
        return state == State::wanted;
    }
    void LetGo() noexcept { state_.store(State::letGo); }
    // Wanted again, unless the worker has already given up.
    bool TakeBack() noexcept
    {
        State state = State::letGo;
        return state_.compare_exchange_strong(state, State::wanted);
    }
    bool Abandoned() const noexcept { return state_.load() == State::abandoned; }

private:
    enum class State { wanted, letGo, abandoned };
    std::atomic<State> state_{State::wanted};
};

// The way the workers' words take to the owner's post: closed as the
// hand-over goes. The workers hold it, never the hand-over itself, so that
// a word that comes late reaches nothing that is gone.
class WordLink {
public:
    explicit WordLink(std::function<void(HandOverNumber number)> post) : post_(std::move(post)) {}

    // On a worker: posts the word, unless the link is closed.
    void Post(HandOverNumber number) noexcept
    {
        std::lock_guard lock(mutex_);
        if (post_) post_(number);
    }
    // Once it returns, no word is posted any more, nor is one on its way.
    void Close() noexcept
    {
        std::function<void(HandOverNumber)> closed;
        std::lock_guard lock(mutex_);
        closed.swap(post_);
    }

private:
    std::mutex mutex_;
    std::function<void(HandOverNumber number)> post_;
};

template <class Result>
class HandOver {
public:
    using Work = typename Worker<Result>::Work;
    using Reply = std::function<void(Result result)>;
    using Failed = std::function<void(std::exception_ptr error)>;

    explicit HandOver(HandOverSeams seams)
        : link_(std::make_shared<WordLink>(std::move(seams.post))), seams_(std::move(seams))
    {
    }
    // Stops every request and closes the workers' way to `post`; calls no
    // seam, so that the window may be gone.
    ~HandOver() { link_->Close(); }
    HandOver(const HandOver&) = delete;
    HandOver& operator=(const HandOver&) = delete;

    // Starts `work` as the request in flight, stopping the one before. Its
    // result goes to `reply`, or what it raised to `failed`, on the window's
    // thread (from Arrived or Check); both may start the next request.
    // Raises when no worker can be started: nothing is in flight then.
    HandOverNumber Start(Work work, Reply reply, Failed failed, WaitCanceller waitCanceller = {})
    {
        Stop();
        DropAbandoned();
        const HandOverNumber number = ++lastNumber_;
        inFlight_ = std::make_unique<Request>(number, std::move(work), std::move(reply), std::move(failed),
                                              std::move(waitCanceller), link_, seams_.start);
        seams_.check(true);
        return number;
    }

    bool Busy() const { return inFlight_ != nullptr; }
    // The request in flight; 0 for none.
    HandOverNumber InFlight() const { return inFlight_ ? inFlight_->number : 0; }

    // Stops the request in flight, if any, and cancels its wait where the
    // system can: nothing of it comes back.
    void Stop()
    {
        if (!inFlight_) return;
        inFlight_.reset();
        seams_.check(false);
    }
    // Lets the request in flight go on without being wanted: see above.
    void LetGo()
    {
        if (!inFlight_) return;
        inFlight_->interest->LetGo();
        letGo_.push_back(std::move(inFlight_));
        seams_.check(false);
    }
    // Makes request `number`, let go before, the request in flight again
    // (stopping the one in flight); false when it has ended meanwhile.
    bool TakeOver(HandOverNumber number)
    {
        const auto found = std::find_if(letGo_.begin(), letGo_.end(),
                                        [number](const std::unique_ptr<Request>& r) { return r->number == number; });
        if (found == letGo_.end()) return false;
        if (!(*found)->interest->TakeBack()) {
            letGo_.erase(found);
            return false;
        }
        std::unique_ptr<Request> request = std::move(*found);
        letGo_.erase(found);
        Stop();
        inFlight_ = std::move(request);
        seams_.check(true);
        return true;
    }
    // Stops the request in flight and every one let go.
    void StopAll()
    {
        Stop();
        letGo_.clear();
    }

    // The word of request `number` has come to the window's thread: the
    // reply runs if that request is the one in flight, else the word is dropped.
    void Arrived(HandOverNumber number)
    {
        if (inFlight_ && inFlight_->number == number) {
            if (inFlight_->worker.Ready()) TakeInFlight();
            return;
        }
        // A request let go has ended.
        std::erase_if(letGo_, [number](const std::unique_ptr<Request>& r) { return r->number == number; });
    }
    // The slow check's tick: a result whose word was lost is taken all the same.
    void Check()
    {
        DropAbandoned();
        if (inFlight_ && inFlight_->worker.Ready()) TakeInFlight();
    }

private:
    struct Request {
        Request(HandOverNumber n, Work work, Reply r, Failed f, WaitCanceller waitCanceller,
                std::shared_ptr<WordLink> link, const StartWork& start)
            : number(n),
              reply(std::move(r)),
              failed(std::move(f)),
              interest(std::make_shared<Interest>()),
              worker(
                  [work = std::move(work), interest = interest](const KeepGoing& keepGoing) {
                      return work([&] { return keepGoing() && interest->Wanted(); });
                  },
                  [link = std::move(link), n] { link->Post(n); }, std::move(waitCanceller), start)
        {
        }

        HandOverNumber number;
        Reply reply;
        Failed failed;
        std::shared_ptr<Interest> interest;
        Worker<Result> worker;  // last: started once the rest is there
    };

    // The request in flight leaves before its reply runs, so that the reply
    // can start the next.
    void TakeInFlight()
    {
        std::unique_ptr<Request> done = std::move(inFlight_);
        seams_.check(false);
        std::optional<Result> result;
        std::exception_ptr error;
        try {
            result.emplace(done->worker.Take());
        } catch (...) {
            error = std::current_exception();
        }
        Reply reply = std::move(done->reply);
        Failed failed = std::move(done->failed);
        done.reset();
        if (error)
            failed(error);
        else
            reply(std::move(*result));
    }

    // Requests let go whose workers gave up: they hand nothing over.
    void DropAbandoned()
    {
        std::erase_if(letGo_, [](const std::unique_ptr<Request>& r) { return r->interest->Abandoned(); });
    }

    std::shared_ptr<WordLink> link_;
    HandOverSeams seams_;  // but post, which the link holds
    HandOverNumber lastNumber_ = 0;
    std::unique_ptr<Request> inFlight_;
    std::vector<std::unique_ptr<Request>> letGo_;
};

}  // namespace base
