#pragma once
// Storage whose every call a test can hold, as a network share holds its
// reader, and whose waits a cancel reaches as CancelSynchronousIo reaches a
// thread's on Windows: it ends the call that waits in storage at that
// moment, and none that begins later. Every name is one file, `file`.
//
// Each call passes three points, counted from 1 over all calls: `entering`
// (its caller has asked whether to go on; storage has not taken the call
// yet), storage (where a held call waits), `leaving` (storage has answered;
// the caller has not heard yet).
//
// Window-free: built natively.

#include "base/stop.h"
#include "base/worker.h"
#include "show/picture_preparation.h"
#include "tests/support/gate.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace test_support {

class HeldStorage : public base::FileSystem {
public:
    HeldStorage() = default;
    HeldStorage(const HeldStorage&) = delete;
    HeldStorage& operator=(const HeldStorage&) = delete;
    // The storage must outlive every worker that may still call it: lets
    // every call go and waits (20 s at most) until no worker runs any more,
    // failing the test if one does.
    ~HeldStorage() override;

    Gate entering;
    Gate leaving;
    std::vector<std::uint8_t> file;

    // Storage holds the `call`th call until a cancel ends it or LetGo.
    void HoldInStorage(int call);
    // The `call`th call has come to wait in storage, within `bound`.
    bool Waited(int call, std::chrono::milliseconds bound = std::chrono::seconds(10));
    // Storage answers every call it holds, and all that come; every gate opens.
    void LetGo();
    // What a worker is given to cancel its wait (base::WaitCanceller).
    base::CancelWait Canceller();
    // The calls begun so far, in order: "exists", "find", "open", "size", "read".
    std::vector<std::string> Calls();

    // The saver's look whether the name exists (GetFileAttributesW); false
    // when cancelled.
    bool Exists(const std::wstring& path);
    bool IsFolder(const std::wstring& path) override;
    std::unique_ptr<base::OpenedFile> Open(const std::wstring& path) override;

    // The picture sources as the saver has them: whether the file exists,
    // then the file read as win::LoadPictureFile reads it (as a bitmap),
    // with the storage's canceller for the worker.
    show::PictureSources Sources();

private:
    class File;

    // Passes the call's three points: false when a cancel ended its wait.
    bool Call(const char* name);

    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::string> calls_;
    int held_ = 0;     // the call that storage holds, from 1; 0: none
    int waiting_ = 0;  // the call that waits in storage now; 0: none
    int waited_ = 0;   // the last call that came to wait
    bool cancelled_ = false;
    bool letGo_ = false;
};

}  // namespace test_support
