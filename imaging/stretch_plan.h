#pragma once
// Drawing a picture into one or more targets in a single pass over its
// stored rows. A decoder hands each stored row it has decoded to the plan,
// and the plan puts it wherever the targets take it: turned upright by the
// picture's orientation, then scaled by dropping or repeating rows and
// columns exactly as StretchNearest does. Only the rows and columns some
// target takes are asked for, so a decoder can skip the rest, and nothing
// as large as the picture is ever held.

#include "imaging/pixels.h"

#include <cstdint>
#include <span>
#include <vector>

namespace imaging {

// How the stored picture is turned to be seen upright: the values of the
// EXIF Orientation tag.
enum class Orientation : std::uint8_t {
    normal = 1,
    mirrorHorizontal = 2,
    rotate180 = 3,
    flipVertical = 4,
    transpose = 5,   // mirror across the top-left to bottom-right diagonal
    rotate90 = 6,    // turn the stored picture 90 degrees clockwise
    transverse = 7,  // mirror across the top-right to bottom-left diagonal
    rotate270 = 8,   // turn it 90 degrees counter-clockwise
};

// Orientations 5 to 8 swap width and height.
constexpr bool SwapsSides(Orientation o)
{
    return static_cast<int>(o) >= 5;
}

// One destination of a drawing: the picture is scaled into `rect` (which
// may reach past the target's edges) and clipped to `target`.
struct DrawTarget {
    PixelView target;
    base::Rect rect;
};

class StretchPlan {
public:
    // `storedWidth` x `storedHeight` is the picture as stored; the targets'
    // rectangles are in the upright picture's terms.
    StretchPlan(int storedWidth, int storedHeight, Orientation orientation, std::span<const DrawTarget> targets);

    // The stored rows some target takes, ascending, each once.
    const std::vector<int>& Rows() const { return rows_; }
    // The stored columns some target takes lie in [first, last).
    Span Columns() const { return columns_; }
    bool Empty() const { return rows_.empty(); }

    // Draws stored row `row` into every place that takes it. `pixels[i]` is
    // stored column Columns().first + i. Rows may come in any order.
    void Put(int row, const std::uint32_t* pixels) const;

private:
    // A target row (or, for orientations that swap sides, a target column)
    // that takes stored row `storedRow`.
    struct Line {
        int storedRow;
        int index;
    };
    struct Target {
        PixelView view;
        bool swapped = false;
        Span along;                 // the visible positions along each line
        std::vector<int> columnOf;  // for each of them, the stored column (less Columns().first)
        std::vector<Line> lines;    // sorted by storedRow
    };

    std::vector<Target> targets_;
    std::vector<int> rows_;
    Span columns_;
};

}  // namespace imaging
