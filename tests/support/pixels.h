#pragma once
// Looking at pixels in the tests: a comparison that names the first
// difference, the upright view of a stored picture, and the heap a call
// held at its peak. Window-free.

#include "imaging/stretch_plan.h"
#include "imaging/pixels.h"

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <string>

namespace test_support {

// Pixels a drawing must leave alone are filled with this first.
constexpr std::uint32_t untouched = 0xDEADBEEF;

imaging::PixelBuffer Filled(int width, int height, std::uint32_t colour);

// "" when both hold the same pixels, else the first difference. Only the
// colour counts, except where `want` was left untouched: there `got` must
// be untouched too.
std::string FirstDifference(const imaging::PixelBuffer& want, const imaging::PixelBuffer& got);

// The picture turned upright as the orientation says: worked out here
// pixel by pixel, apart from the program's own code.
imaging::PixelBuffer Oriented(const imaging::PixelBuffer& stored, imaging::Orientation orientation);

// The largest amount of heap memory `call` held at once beyond what was
// held before it, or -1 in a build without the address sanitizer (whose
// allocator reports it).
long long PeakHeapDuring(const std::function<void()>& call);

}  // namespace test_support

namespace base {

// How the tests print a rectangle: {left, top, width, height}.
void PrintTo(const Rect& rect, std::ostream* out);

}  // namespace base
