#pragma once
// Picture sources for a preparation whose steps a test can hold at gates,
// as slow storage holds a reader, and whose work it can watch: the files
// whose load began, in order, and the pieces read. The files are held in
// memory (the native suites) or are those of any other sources, with the
// gates put around them (the Windows suites read real files).
//
// Window-free: built natively and for Windows.

#include "show/picture_preparation.h"
#include "tests/support/gate.h"
#include "tests/support/pictures.h"

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace test_support {

class HeldFiles {
public:
    HeldFiles() = default;
    HeldFiles(const HeldFiles&) = delete;
    HeldFiles& operator=(const HeldFiles&) = delete;
    // The sources must outlive every worker that may still call them: opens
    // every gate and waits (20 s at most) until no worker runs any more,
    // failing the test if one does.
    ~HeldFiles();

    Gate finding;  // inside `exists`
    Gate loading;  // as the load of a file begins, once its name is noted
    Gate reading;  // before each piece of a file held in memory
    Gate loaded;   // after a file has been read

    // Files held in memory by name, and the built-in picture of InMemory.
    // Set before a worker reads them.
    std::map<std::wstring, Bytes> files;
    Bytes builtIn;
    std::atomic<int> piecesRead{0};  // pieces of the files in memory

    // Reads `files`, in pieces as the saver reads a file from storage.
    show::PictureSources InMemory();
    // `inner`, with the gates finding, loading and loaded on its way.
    show::PictureSources Around(show::PictureSources inner);

    // The files whose load has begun, in order.
    std::vector<std::wstring> Loads();
    void OpenAll();

private:
    std::mutex mutex_;
    std::vector<std::wstring> loads_;
};

}  // namespace test_support
