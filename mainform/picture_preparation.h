#pragma once
// Preparing the next picture for every monitor away from the saver
// window's thread, which must never wait on storage or a decoder: finding
// the file, reading it, its orientation, decoding and scaling it into each
// monitor's staged picture, and laying out the tiles all run on a worker
// thread of the preparation's own.
//
// The worker owns what it is given and what it makes until it hands the
// result over: it gets a snapshot (the file, the monitors, the tile size
// and the last picture's staged buffers to use again) and shares nothing
// with the window's thread but a stop flag (an atomic) and the result slot
// (under a lock). When the result is there, it says so through `ready`
// (the saver posts a message to its window); the window's thread then
// takes the result. A stopped preparation hands nothing over.
//
// Plain code without the window system: tested natively, also under
// ThreadSanitizer.

#include "base/stop.h"
#include "imaging/picture.h"
#include "mainform/monitor_stage.h"

#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace mainform {

// What one preparation needs, taken on the window's thread.
struct PreparationOrder {
    std::wstring file;                 // empty: the built-in picture
    std::vector<base::Rect> monitors;  // in window coordinates, as the stages' areas
    std::int32_t tileWidth = 32;
    std::int32_t tileHeight = 32;
    std::vector<imaging::PixelBuffer> recycled;  // the last picture's staged pictures, used again where they fit
};

// A picture that could not be shown, for the user.
struct PictureFailure {
    std::wstring file;  // empty: the built-in picture
    std::exception_ptr error;
};

struct PreparedPicture {
    std::vector<MonitorStage> stages;      // one per monitor of the order: the staged picture and its tiles
    std::vector<PictureFailure> failures;  // in the order they happened
};

// Where the pictures come from. All three are called on the worker.
struct PictureSources {
    // Something of that name exists: a file, or a folder that `load` will
    // refuse like an unreadable file. What does not exist is no failure:
    // the built-in picture takes its turn.
    std::function<bool(const std::wstring& path)> exists;
    // Reads the file into the holder (headers only): raises the loader's
    // errors, or Stopped when `keepGoing` says no between its reads.
    std::function<void(const std::wstring& path, imaging::Picture& holder, const base::KeepGoing& keepGoing)> load;
    // The built-in picture.
    std::function<void(imaging::Picture& holder)> loadBuiltIn;
};

// The whole preparation on the calling thread. A file that does not exist,
// or fails to load or to decode, gives the built-in picture in its turn; the
// failures are listed, not raised. Raises Stopped once `keepGoing` says no,
// and what made staging impossible (no memory for the staged pictures).
PreparedPicture PreparePicture(PreparationOrder order, const PictureSources& sources,
                               const base::KeepGoing& keepGoing = {});

// One preparation on a worker thread of its own, started at once.
class PicturePreparation {
public:
    // `ready` is called on the worker once the result can be taken; never
    // after Stop. Raises when no thread can be started.
    PicturePreparation(PreparationOrder order, PictureSources sources, std::function<void()> ready);
    // Stops the worker and leaves it to end by itself: the window's thread
    // never waits for it (see WaitForPreparationWorkers).
    ~PicturePreparation();
    PicturePreparation(const PicturePreparation&) = delete;
    PicturePreparation& operator=(const PicturePreparation&) = delete;

    // Tells the worker to stop: it looks at least every 32 decoded rows,
    // between the scans of a progressive file and between reads of at most
    // 1 MB. Returns at once.
    void Stop() noexcept;
    bool Ready() const;
    // The result, once Ready: raises what failed on the worker instead.
    PreparedPicture Take();

    // What the worker shares with this object (the stop flag, the result).
    struct Shared;

private:
    std::shared_ptr<Shared> shared_;
};

// True once no worker runs any more (stopped ones included), waiting at
// most `bound` for the last. A worker blocked in a read of slow storage can
// outlast any bound: the program then ends without it, which is safe, since
// a worker writes nothing but its own memory.
bool WaitForPreparationWorkers(std::chrono::milliseconds bound);

}  // namespace mainform
