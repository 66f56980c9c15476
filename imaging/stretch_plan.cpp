/*
 * Works out beforehand which stored row feeds each line of a target and which stored column feeds
 * each position along it, so that decoded rows can be drawn one at a time. The constructor does
 * all the clipping, scaling and turning; Put only looks up and copies. Columns are kept relative
 * to the leftmost one taken by the targets, which is where the pixels given to Put must begin.
 */
#include "imaging/stretch_plan.h"

#include <algorithm>
#include <climits>
#include <cstring>

namespace imaging {

namespace {

// Which stored axes run against the upright ones. With sides swapped, the
// upright x runs along stored rows (y) and the upright y along stored columns.
struct Flips {
    bool x;  // stored column = storedWidth - 1 - (upright coordinate)
    bool y;  // stored row = storedHeight - 1 - (upright coordinate)
};

// For rotate90 of a picture stored 4 x 3, upright column 0 takes stored row 3 - 1 - 0 = 2: the
// bottom row becomes the left column.
Flips FlipsOf(Orientation o)
{
    switch (o) {
        case Orientation::mirrorHorizontal:
            return {true, false};
        case Orientation::rotate180:
            return {true, true};
        case Orientation::flipVertical:
            return {false, true};
        case Orientation::rotate90:
            return {false, true};
        case Orientation::transverse:
            return {true, true};
        case Orientation::rotate270:
            return {true, false};
        default:
            return {false, false};  // normal, transpose
    }
}

int Flipped(bool flip, int position, int length)
{
    return flip ? length - 1 - position : position;
}

}  // namespace

StretchPlan::StretchPlan(int storedWidth, int storedHeight, Orientation orientation,
                         std::span<const DrawTarget> targets)
{
    if (storedWidth <= 0 || storedHeight <= 0) return;
    const bool swapped = SwapsSides(orientation);
    const Flips flips = FlipsOf(orientation);
    const int uprightWidth = swapped ? storedHeight : storedWidth;
    const int uprightHeight = swapped ? storedWidth : storedHeight;

    // The first visible target replaces both start values. If no target is visible, the
    // constructor returns before they are used and the plan stays empty.
    int firstColumn = INT_MAX, lastColumn = INT_MIN;
    for (const DrawTarget& t : targets) {
        Span columns = VisiblePart(t.rect.left, t.rect.width, t.target.width);
        Span rows = VisiblePart(t.rect.top, t.rect.height, t.target.height);
        if (columns.Empty() || rows.Empty()) continue;

        // Upright x of each visible target column and upright y of each visible row.
        std::vector<int> uprightX = MapColumns(columns, t.rect.left, t.rect.width, uprightWidth);
        // Rows scale by the same arithmetic as columns, so MapColumns serves for both.
        std::vector<int> uprightY = MapColumns(rows, t.rect.top, t.rect.height, uprightHeight);

        Target target;
        target.view = t.target;
        target.swapped = swapped;
        // Each line of the target takes one stored row; along the line the
        // positions take stored columns.
        const Span lineSpan = swapped ? columns : rows;
        const std::vector<int>& lineUpright = swapped ? uprightX : uprightY;
        const std::vector<int>& alongUpright = swapped ? uprightY : uprightX;
        target.along = swapped ? rows : columns;
        target.columnOf.reserve(alongUpright.size());
        for (int u : alongUpright)
            target.columnOf.push_back(Flipped(flips.x, u, storedWidth));
        target.lines.reserve(lineUpright.size());
        for (std::size_t i = 0; i < lineUpright.size(); ++i)
            target.lines.push_back(
                {Flipped(flips.y, lineUpright[i], storedHeight), lineSpan.first + static_cast<int>(i)});
        // Put searches the lines by stored row, which needs this order. The index breaks ties, so
        // the lines sharing a row are drawn from the lowest index up.
        std::sort(target.lines.begin(), target.lines.end(), [](const Line& a, const Line& b) {
            return a.storedRow != b.storedRow ? a.storedRow < b.storedRow : a.index < b.index;
        });

        // Flipped columns run downwards, so the extremes are searched for rather than read from
        // the two ends.
        auto [low, high] = std::minmax_element(target.columnOf.begin(), target.columnOf.end());
        firstColumn = std::min(firstColumn, *low);
        lastColumn = std::max(lastColumn, *high + 1);
        for (const Line& line : target.lines)
            rows_.push_back(line.storedRow);
        targets_.push_back(std::move(target));
    }
    if (targets_.empty()) return;

    // The columns can be shifted only now that every target has been seen. If one target starts at
    // column 40 and another at 12, column 40 becomes 28.
    columns_ = {firstColumn, lastColumn};
    for (Target& target : targets_)
        for (int& column : target.columnOf)
            column -= firstColumn;
    // std::unique drops only neighbouring duplicates, so the rows gathered from the targets must
    // be sorted first.
    std::sort(rows_.begin(), rows_.end());
    rows_.erase(std::unique(rows_.begin(), rows_.end()), rows_.end());
}

void StretchPlan::Put(int row, const std::uint32_t* pixels) const
{
    for (const Target& target : targets_) {
        // The comparison ignores the index, so the 0 in the key matters to nothing and the range
        // holds every line that takes this row.
        auto [begin, end] = std::equal_range(target.lines.begin(), target.lines.end(), Line{row, 0},
                                             [](const Line& a, const Line& b) { return a.storedRow < b.storedRow; });
        // Another target may have asked for this row.
        if (begin == end) continue;
        const std::vector<int>& map = target.columnOf;
        if (!target.swapped) {
            // Enlarging repeats rows: the first is mapped, the others copy it.
            std::uint32_t* first = target.view.Row(begin->index) + target.along.first;
            for (std::size_t i = 0; i < map.size(); ++i)
                first[i] = pixels[map[i]];
            for (auto line = begin + 1; line != end; ++line)
                std::memcpy(target.view.Row(line->index) + target.along.first, first, map.size() * sizeof *first);
            continue;
        }
        // The pixels of a target column are not adjacent in memory, so repeated lines cannot be
        // copied as a block; each is mapped again, stepping down by the stride.
        for (auto line = begin; line != end; ++line) {
            std::uint32_t* out = target.view.Row(target.along.first) + line->index;
            for (std::size_t i = 0; i < map.size(); ++i, out += target.view.stride)
                *out = pixels[map[i]];
        }
    }
}

}  // namespace imaging
