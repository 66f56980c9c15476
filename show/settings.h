#pragma once
// The user's settings, as one value: the picture list, the order in which the
// pictures are shown, the tile size and the two timings. The settings dialog
// edits such a value and the saver takes one when it starts; where they are
// stored is settings/store.h's business.

#include <cstdint>
#include <string>
#include <vector>

namespace show {

// The picture list holds at most this many entries.
inline constexpr int maxPictureCount = 5;

struct Settings {
    std::int32_t playOrder = 0;    // 1: random order; anything else the order of the list
    std::int32_t tileWidth = 32;   // pixels
    std::int32_t tileHeight = 32;  // pixels
    std::int32_t interval = 2500;  // milliseconds between two revealed tiles
    std::int32_t pause = 1500;     // milliseconds the finished picture stays
    // The picture list in its order, at most maxPictureCount entries. An
    // empty entry names no file: the built-in picture takes its turn.
    std::vector<std::wstring> pictures;

    bool RandomOrder() const { return playOrder == 1; }
};

}  // namespace show
