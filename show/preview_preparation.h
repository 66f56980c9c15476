#pragma once
// Preparing the settings dialog's preview away from the dialog's thread,
// which must never wait on storage or a decoder: reading the picture file,
// decoding it and scaling it to the preview's size. These are the works
// that the preview requests have run on a worker (preview_requests.h), as
// the saver prepares its pictures.
//
// The worker gets a snapshot (the file, the preview's size and DPI, the
// dialog's colour) and alone owns what it makes until it hands the result
// over: a bitmap of the preview's size, the picture placed on the dialog's
// colour where PreviewPlacement says. The dialog's thread then only copies
// it into the preview.
//
// Plain code without the window system: tested natively, also under
// ThreadSanitizer.

#include "base/stop.h"
#include "base/worker.h"
#include "imaging/picture.h"
#include "imaging/pixels.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace show {

// What one preview needs, taken on the dialog's thread.
struct PreviewOrder {
    std::wstring file;
    int width = 0;  // the preview's pixels at `dpi`
    int height = 0;
    int dpi = 96;
    std::uint32_t background = 0;  // the dialog's colour, as a pixel (imaging::Bgr)
};

struct PreparedPreview {
    int dpi = 96;                  // the order's: a preview of another DPI is not drawn
    std::uint32_t background = 0;  // the order's
    imaging::PixelBuffer pixels;   // the order's size
    // The picture as read: drawn again from it for another size, DPI or colour.
    std::shared_ptr<const imaging::Picture> picture;
};

// Whether `preview` was drawn for the size, DPI and colour of `order`.
bool PreparedFor(const PreparedPreview& preview, const PreviewOrder& order);

// Reads the file into the holder (headers only): raises the loader's errors,
// or Stopped when `keepGoing` says no between its reads. Called on the worker.
using PreviewLoader =
    std::function<void(const std::wstring& path, imaging::Picture& holder, const base::KeepGoing& keepGoing)>;

// A preview's work for a worker.
using PreviewWork = std::function<PreparedPreview(const base::KeepGoing& keepGoing)>;
// Reads the file and draws the preview; `read` is set once the file has
// been read. The work raises what the loading or the decoding raised (a
// file that cannot be read, damaged data), or Stopped once `keepGoing` says
// no: it is asked before the loading, after it, and while decoding. (A load
// that fails because a stop cancelled its read is dropped by base::Worker,
// as is anything that ends after a stop.)
PreviewWork PrepareOnWorker(PreviewOrder order, PreviewLoader load, std::shared_ptr<std::atomic<bool>> read);
// Draws a picture read before for the order, without reading its file again.
PreviewWork DrawAgainOnWorker(std::shared_ptr<const imaging::Picture> picture, PreviewOrder order);

}  // namespace show
