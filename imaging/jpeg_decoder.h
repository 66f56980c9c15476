#pragma once
// JPEG pictures through libjpeg(-turbo). A picture is never held decoded:
// drawing decodes it again, row by row, straight into the targets.
//
// Every libjpeg failure raises base::Error of class "EJPEG" with the message
// "JPEG-Fehlernr. <n>", n being libjpeg's message code. A file that ends
// early counts as a failure (libjpeg itself would only warn and pad it with
// grey), and so do a picture of more than 2^28 pixels and a progressive
// file of more than 500 scans.

#include "base/stop.h"
#include "imaging/pixels.h"
#include "imaging/stretch_plan.h"

#include <cstddef>
#include <cstdint>
#include <span>

namespace imaging {

// Reads the header only: the size as stored, before any orientation.
PictureSize ReadJpegSize(const std::uint8_t* data, std::size_t size);

// Decodes the whole picture at full size, turns it by `orientation` and
// draws it scaled into each target's rectangle, exactly as StretchNearest
// would draw the decoded upright picture, in one pass however many targets
// there are. Only pixels of the rectangles inside the targets are written;
// the unused high byte of each may be anything. Rows no target takes are
// skipped (or read and dropped where libjpeg's skipping is not exact), but
// the whole file is still read, so that a damaged file fails wherever the
// damage lies. `keepGoing` is asked between slices of the work (every 32
// rows), also while libjpeg reads the scans of a progressive file; when it
// says no, the drawing raises Stopped.
void DrawJpeg(const std::uint8_t* data, std::size_t size, std::span<const DrawTarget> targets,
              Orientation orientation = Orientation::normal, const base::KeepGoing& keepGoing = {});

// One target, as stored.
void DrawJpegStretched(const std::uint8_t* data, std::size_t size, PixelView target, base::Rect rect);

}  // namespace imaging
