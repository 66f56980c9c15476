/*
 * Imitates storage whose calls a test can hold, cancel and list. Each operation goes through Call,
 * which numbers it, passes the entering gate, waits if it is the chosen call, and passes the
 * leaving gate. A cancelled wait makes the operation fail, while LetGo lets it succeed. One mutex
 * guards the call list and the wait state, and it is not held at the gates.
 */
#include "tests/support/held_storage.h"

#include "base/error.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

namespace test_support {

class HeldStorage::File : public base::OpenedFile {
public:
    explicit File(HeldStorage& storage) : storage_(storage) {}

    std::optional<std::uint64_t> Size() override
    {
        if (!storage_.Call("size")) return std::nullopt;
        return storage_.file.size();
    }
    std::optional<std::size_t> Read(std::uint8_t* into, std::size_t max) override
    {
        if (!storage_.Call("read")) return std::nullopt;
        // at_ never exceeds the file's size, so the subtraction cannot wrap; at the end a read
        // yields 0 bytes, not a failure.
        const std::size_t n = std::min(max, storage_.file.size() - at_);
        std::copy_n(storage_.file.begin() + static_cast<std::ptrdiff_t>(at_), n, into);
        at_ += n;
        return n;
    }

private:
    HeldStorage& storage_;
    std::size_t at_ = 0;
};

HeldStorage::~HeldStorage()
{
    // A held worker could not end, so it is released before the wait.
    LetGo();
    EXPECT_TRUE(base::WaitForWorkers(std::chrono::seconds(20))) << "a worker did not end";
}

void HeldStorage::HoldInStorage(int call)
{
    std::lock_guard lock(mutex_);
    // Calls count from 1 in the order they come, across all operations.
    held_ = call;
}

bool HeldStorage::Waited(int call, std::chrono::milliseconds bound)
{
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, bound, [&] { return waited_ >= call; });
}

void HeldStorage::LetGo()
{
    {
        std::lock_guard lock(mutex_);
        // Stays set, so a later call with the held number doesn't wait either.
        letGo_ = true;
        changed_.notify_all();
    }
    entering.Open();
    leaving.Open();
}

base::CancelWait HeldStorage::Canceller()
{
    return [this] {
        std::lock_guard lock(mutex_);
        // A cancel with nothing waiting is dropped and doesn't affect a later call.
        if (waiting_ == 0) return;
        cancelled_ = true;
        changed_.notify_all();
    };
}

std::vector<std::string> HeldStorage::Calls()
{
    std::lock_guard lock(mutex_);
    return calls_;
}

bool HeldStorage::Call(const char* name)
{
    int call = 0;
    {
        std::lock_guard lock(mutex_);
        calls_.push_back(name);
        call = static_cast<int>(calls_.size());
    }
    entering.Pass();
    bool answered = true;
    {
        std::unique_lock lock(mutex_);
        if (call == held_ && !letGo_) {
            waiting_ = waited_ = call;
            // Clears what an earlier cancelled wait left behind, which would otherwise end this
            // one at once.
            cancelled_ = false;
            changed_.notify_all();
            changed_.wait(lock, [this] { return cancelled_ || letGo_; });
            // If both a cancel and LetGo came before the worker woke, the cancel wins.
            answered = !cancelled_;
            waiting_ = 0;
        }
    }
    leaving.Pass();
    return answered;
}

bool HeldStorage::Exists(const std::wstring&)
{
    return Call("exists");
}

bool HeldStorage::IsFolder(const std::wstring&)
{
    // The call is listed and can be held, but its answer is ignored: no path is a folder here.
    Call("find");
    return false;
}

std::unique_ptr<base::OpenedFile> HeldStorage::Open(const std::wstring&)
{
    if (!Call("open")) return nullptr;
    return std::make_unique<File>(*this);
}

show::PictureSources HeldStorage::Sources()
{
    return {[this](const std::wstring& path) { return Exists(path); },
            [this](const std::wstring& path, imaging::Picture& holder, const base::KeepGoing& keepGoing) {
                std::optional<std::vector<std::uint8_t>> bytes =
                    base::ReadWholeFile(*this, path, file.size(), {}, keepGoing);
                // A read that yields no bytes object becomes an exception, so the holder is left
                // untouched.
                if (!bytes) throw base::Error(L"Datei " + path + L" kann nicht ge\u00f6ffnet werden");
                holder.LoadBitmapData(std::move(*bytes));
            },
            [](imaging::Picture&) { throw base::Error(L"no built-in picture here"); }, [this] { return Canceller(); }};
}

}  // namespace test_support
