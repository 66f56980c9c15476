/*
 * Fills, compares and turns pixel buffers for tests, and measures how much heap a call needs.
 * Comparison stops at the first differing pixel in reading order and describes it, so an empty
 * string means equal. The heap measurement works only with the address sanitizer: an allocation
 * hook, installed once for the process, raises a shared peak while a shared flag is set.
 */
#include "tests/support/pixels.h"

#include <algorithm>
#include <cstdio>
#include <ostream>

#if defined(__SANITIZE_ADDRESS__)
#define TEST_SUPPORT_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
// Nested rather than joined to the test above, because a compiler without __has_feature could not
// parse its use in the same condition.
#define TEST_SUPPORT_ASAN 1
#endif
#endif
#ifdef TEST_SUPPORT_ASAN
// The sanitizer allocator's interface (sanitizer/allocator_interface.h,
// which not every compiler installs).
extern "C" {
std::size_t __sanitizer_get_current_allocated_bytes();
int __sanitizer_install_malloc_and_free_hooks(void (*malloc_hook)(const volatile void*, std::size_t),
                                              void (*free_hook)(const volatile void*));
}
#endif

namespace test_support {

using imaging::PixelBuffer;

PixelBuffer Filled(int width, int height, std::uint32_t colour)
{
    PixelBuffer buffer(width, height);
    for (int y = 0; y < height; ++y)
        std::fill_n(buffer.View().Row(y), width, colour);
    return buffer;
}

std::string FirstDifference(const PixelBuffer& want, const PixelBuffer& got)
{
    // Must come first: the loops run over the size of `want` and read `got` at the same places.
    if (want.Width() != got.Width() || want.Height() != got.Height()) return "sizes differ";
    for (int y = 0; y < want.Height(); ++y) {
        for (int x = 0; x < want.Width(); ++x) {
            std::uint32_t w = want.View().Row(y)[x];
            std::uint32_t g = got.View().Row(y)[x];
            // The mask leaves the top byte out, so 00FF0000 equals FFFF0000. Where `want` is
            // DEADBEEF all 32 bits count: 00ADBEEF has the same colour, yet it shows that
            // something was drawn there.
            bool same = (w == untouched) ? g == untouched : ((w ^ g) & 0xFFFFFF) == 0;
            if (!same) {
                // The longest text, with two 11-character numbers, has 53 characters, so it fits.
                char text[96];
                std::snprintf(text, sizeof text, "at %d,%d want %08X got %08X", x, y, static_cast<unsigned>(w),
                              static_cast<unsigned>(g));
                return text;
            }
        }
    }
    return "";
}

// Goes over the stored pixels and works out where each is seen, so every upright pixel is written
// exactly once.
PixelBuffer Oriented(const PixelBuffer& stored, imaging::Orientation orientation)
{
    const int w = stored.Width(), h = stored.Height();
    const int value = static_cast<int>(orientation);
    // These four orientations exchange rows and columns, so the upright picture is as wide as the
    // stored one is high.
    const bool swap = value >= 5 && value <= 8;
    PixelBuffer upright(swap ? h : w, swap ? w : h);
    for (int sy = 0; sy < h; ++sy) {
        for (int sx = 0; sx < w; ++sx) {
            int ux = sx, uy = sy;  // where stored (sx, sy) is seen
            switch (orientation) {
                case imaging::Orientation::mirrorHorizontal:
                    ux = w - 1 - sx;
                    break;
                case imaging::Orientation::rotate180:
                    ux = w - 1 - sx;
                    uy = h - 1 - sy;
                    break;
                case imaging::Orientation::flipVertical:
                    uy = h - 1 - sy;
                    break;
                case imaging::Orientation::transpose:
                    ux = sy;
                    uy = sx;
                    break;
                case imaging::Orientation::rotate90:
                    // For a stored picture of 3 x 2, the pixel (0, 0) goes to (1, 0), the top
                    // right corner of the upright 2 x 3 picture, and (2, 1) goes to (0, 2), the
                    // bottom left.
                    ux = h - 1 - sy;
                    uy = sx;
                    break;
                case imaging::Orientation::transverse:
                    ux = h - 1 - sy;
                    uy = w - 1 - sx;
                    break;
                case imaging::Orientation::rotate270:
                    ux = sy;
                    uy = w - 1 - sx;
                    break;
                // The normal orientation, and any value not listed, leaves the pixel in its place.
                default:
                    break;
            }
            upright.View().Row(uy)[ux] = stored.View().Row(sy)[sx];
        }
    }
    return upright;
}

#ifdef TEST_SUPPORT_ASAN
namespace {

std::size_t peakHeap = 0;
bool measuring = false;
// Runs inside the allocator, so it must not allocate anything itself.
void NoteAllocation(const volatile void*, std::size_t)
{
    if (measuring) peakHeap = std::max(peakHeap, __sanitizer_get_current_allocated_bytes());
}
// Memory given back cannot raise the peak, so there is nothing to note.
void NoteRelease(const volatile void*) {}

}  // namespace
#endif

// Calls must not be nested: an inner one would restart the shared peak and clear the flag while
// the outer one is still measuring.
long long PeakHeapDuring(const std::function<void()>& call)
{
#ifdef TEST_SUPPORT_ASAN
    const std::size_t before = __sanitizer_get_current_allocated_bytes();
    // A static, so that repeated measurements do not install the hooks again; between measurements
    // the flag keeps them idle.
    static const bool installed = __sanitizer_install_malloc_and_free_hooks(NoteAllocation, NoteRelease) != 0;
    if (!installed) return -1;
    // Starting from the present amount makes the result 0, never negative, for a call that
    // allocates nothing.
    peakHeap = before;
    measuring = true;
    try {
        call();
    } catch (...) {
        // Without this an exception from `call` would leave the hook counting after the
        // measurement.
        measuring = false;
        throw;
    }
    measuring = false;
    return static_cast<long long>(peakHeap) - static_cast<long long>(before);
#else
    call();
    return -1;
#endif
}

}  // namespace test_support

namespace base {

// Stands in the namespace of Rect so that argument-dependent lookup finds it, which is how a
// framework such as GoogleTest picks up a printer.
void PrintTo(const Rect& rect, std::ostream* out)
{
    *out << "{" << rect.left << ", " << rect.top << ", " << rect.width << ", " << rect.height << "}";
}

}  // namespace base
