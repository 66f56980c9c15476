#pragma once
// Long work that its caller may call off: decoding a picture, reading a
// file. The work asks between slices whether to go on; once told no, it
// raises Stopped and leaves everything it was given to its caller.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace base {

// True to go on, false to call the work off. Asked often (every few
// milliseconds of work), so it must be cheap; it must not raise.
using KeepGoing = std::function<bool()>;

// Raised by work that was called off. Not a failure: nobody is told, and
// it is no std::exception, so that no handler of failures takes it for one.
struct Stopped {};

// Raises Stopped when `keepGoing` is given and says no.
inline void CheckKeepGoing(const KeepGoing& keepGoing)
{
    if (keepGoing && !keepGoing()) throw Stopped{};
}

// Reads up to `max` bytes into `into` and returns how many it read; 0 at
// the end. Raises on a failure of the reading itself.
using ReadSome = std::function<std::size_t(std::uint8_t* into, std::size_t max)>;

// The largest piece read at once: between two pieces the reader asks
// whether to go on.
constexpr std::size_t readChunk = std::size_t{1} << 20;

// Reads a file of `size` bytes (as its size was found when it was opened)
// in pieces of at most readChunk, asking `keepGoing` before each. A file
// that ends early gives what it held; nothing past `size` is read. The
// memory grows with the bytes read: while a read waits, no more is held than
// the bytes before it and one piece.
std::vector<std::uint8_t> ReadInChunks(std::uint64_t size, const ReadSome& read, const KeepGoing& keepGoing);

// One file opened for reading (FileSystem::Open); closed when destroyed.
class OpenedFile {
public:
    virtual ~OpenedFile() = default;
    // The file's size, or nothing when it cannot be told.
    virtual std::optional<std::uint64_t> Size() = 0;
    // Reads up to `max` bytes into `into`: how many it read, 0 at the end,
    // nothing when the reading failed.
    virtual std::optional<std::size_t> Read(std::uint8_t* into, std::size_t max) = 0;
};

// The calls to the file system that reading a file takes. Each may keep its
// caller waiting for as long as storage takes to answer (a network share, a
// cloud placeholder); a call whose wait is cancelled (see CancelWait in
// worker.h) fails.
class FileSystem {
public:
    virtual ~FileSystem() = default;
    // True when `path` names a folder; false for a file and for a name that
    // cannot be found (opening it then fails).
    virtual bool IsFolder(const std::wstring& path) = 0;
    // The file opened for reading, or nullptr when it cannot be opened.
    virtual std::unique_ptr<OpenedFile> Open(const std::wstring& path) = 0;
};

// Reads the whole file `path`: finds it, opens it, asks its size and reads
// it (ReadInChunks). `keepGoing` is asked before each of these calls, since
// each may wait: once it says no, the reading raises Stopped and begins no
// further call. `beforeOpening` is called once the name is known to be no
// folder, before the file is opened: the caller may refuse the name there
// (by raising) without waiting for storage. Nothing when the name is a
// folder, the file cannot be opened, its size cannot be told or is over
// `maxSize`, or a read fails.
std::optional<std::vector<std::uint8_t>> ReadWholeFile(FileSystem& files, const std::wstring& path,
                                                       std::uint64_t maxSize,
                                                       const std::function<void()>& beforeOpening,
                                                       const KeepGoing& keepGoing);

}  // namespace base
