#pragma once
// Where the settings dialog's preview draws a picture: 10 pixels at 96 dpi
// (scaled to the dialog's DPI) narrower than the preview, the picture's
// proportions kept, centred. The longer side of the picture takes that
// width; whatever then reaches past the preview's top and bottom is cut off.
// All arithmetic is integer, dividing toward zero.

#include "base/rect.h"

#include <optional>

namespace show {

// `previewWidth` and `previewHeight` are the preview's pixels at `dpi`.
// Nothing to draw (nullopt) for a picture without pixels or a preview no
// wider than the margin.
std::optional<base::Rect> PreviewPlacement(int previewWidth, int previewHeight, int dpi, int pictureWidth,
                                           int pictureHeight);

}  // namespace show
