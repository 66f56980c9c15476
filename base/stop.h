#pragma once
// Long work that its caller may call off: decoding a picture, reading a
// file. The work asks between slices whether to go on; once told no, it
// raises Stopped and leaves everything it was given to its caller.

#include <cstddef>
#include <cstdint>
#include <functional>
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

}  // namespace base
