#pragma once
// Preparing the next picture for every monitor away from the saver
// window's thread, which must never wait on storage or a decoder: finding
// the file, reading it, its orientation, decoding and scaling it into each
// monitor's staged picture, and laying out the tiles. These are the works
// that the slideshow has run on a worker through its base::HandOver.
//
// The worker owns what it is given and what it makes until it hands the
// result over: it gets a snapshot (the file, the monitors and the tile
// size). The last picture's staged buffers are offered to it beside the
// snapshot: it takes them only once its file has been read, so that a
// worker that storage keeps waiting holds nothing but the bytes read so
// far, and a stopped preparation releases them at once.
//
// Plain code without the window system: tested natively, also under
// ThreadSanitizer.

#include "base/stop.h"
#include "base/worker.h"
#include "imaging/picture.h"
#include "show/monitor_stage.h"

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace show {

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

// A picture file as it was read, kept with the prepared picture: when the
// monitors have changed by the time it arrives, it is staged anew for them
// without reading the file again.
struct ReadPicture {
    std::wstring file;                     // empty: the built-in picture
    imaging::Picture holder;               // the file's picture, if it was read
    bool loaded = false;                   // false: the built-in picture takes the file's turn
    std::vector<PictureFailure> failures;  // of the reading
};

struct PreparedPicture {
    std::vector<MonitorStage> stages;      // one per monitor of the order: the staged picture and its tiles
    std::vector<PictureFailure> failures;  // in the order they happened
    std::vector<base::Rect> monitors;      // the order's, which the stages were laid out for
    std::shared_ptr<const ReadPicture> read;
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
    // Called on the worker before it begins: what cancels the worker's
    // pending read when the preparation stops. Empty, or returning nothing,
    // where the reads cannot be cancelled.
    base::WaitCanceller cancelReads;
};

// The last picture's staged pictures, offered to a preparation to be used
// again. Shared by the window's thread, which withdraws them when it stops
// the preparation, and the worker, which takes them once it has read its
// file.
class StagedPicturesOffer {
public:
    explicit StagedPicturesOffer(std::vector<imaging::PixelBuffer> pictures) : pictures_(std::move(pictures)) {}

    // The pictures, unless taken or withdrawn before: then none.
    std::vector<imaging::PixelBuffer> Take();
    // Releases the pictures, unless the worker has taken them.
    void Withdraw() noexcept;

private:
    std::mutex mutex_;
    std::vector<imaging::PixelBuffer> pictures_;
};

// A preparation's work for a worker, and the staged pictures offered to it
// (withdrawn when it stops, see StagedPicturesOffer).
struct PreparationWork {
    base::Worker<PreparedPicture>::Work work;
    std::shared_ptr<StagedPicturesOffer> offer;
};

// Reads the order's file, then stages it; the order's recycled pictures are
// offered to it. A file that does not exist, or fails to load or to decode,
// gives the built-in picture in its turn; the failures are listed, not
// raised. The work raises Stopped once `keepGoing` says no (it is asked
// before the file is looked for, before each piece is read, before each
// monitor's stage and at least every 32 decoded rows, or between the scans
// of a progressive file), and what made staging impossible (no memory for
// the staged pictures).
PreparationWork PrepareOnWorker(PreparationOrder order, PictureSources sources);
// Stages a picture read before anew for the order's monitors, without
// reading its file again (the order's file is not looked at).
PreparationWork StageAgainOnWorker(std::shared_ptr<const ReadPicture> read, PreparationOrder order,
                                   PictureSources sources);

}  // namespace show
