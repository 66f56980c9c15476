#include "codec_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include <jpeglib.h>

namespace codec_test {

using win::PixelBuffer;

Bytes ReadFixture(const std::string& name)
{
    std::ifstream file(std::string(TEST_DATA_DIR) + "/codec/" + name, std::ios::binary);
    EXPECT_TRUE(file.good()) << "fixture " << name << " missing";
    return Bytes(std::istreambuf_iterator<char>(file), {});
}

PixelBuffer Filled(int width, int height, std::uint32_t colour)
{
    PixelBuffer buffer(width, height);
    for (int y = 0; y < height; ++y)
        std::fill_n(buffer.View().Row(y), width, colour);
    return buffer;
}

std::string FirstDifference(const PixelBuffer& want, const PixelBuffer& got)
{
    if (want.Width() != got.Width() || want.Height() != got.Height()) return "sizes differ";
    for (int y = 0; y < want.Height(); ++y) {
        for (int x = 0; x < want.Width(); ++x) {
            std::uint32_t w = want.View().Row(y)[x];
            std::uint32_t g = got.View().Row(y)[x];
            bool same = (w == untouched) ? g == untouched : ((w ^ g) & 0xFFFFFF) == 0;
            if (!same) {
                char text[96];
                std::snprintf(text, sizeof text, "at %d,%d want %08X got %08X", x, y, static_cast<unsigned>(w),
                              static_cast<unsigned>(g));
                return text;
            }
        }
    }
    return "";
}

PixelBuffer ReferenceDecode(const Bytes& data)
{
    jpeg_decompress_struct info;
    jpeg_error_mgr errors;
    info.err = jpeg_std_error(&errors);
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, data.data(), static_cast<unsigned long>(data.size()));
    jpeg_read_header(&info, TRUE);
    jpeg_start_decompress(&info);
    PixelBuffer picture(static_cast<int>(info.output_width), static_cast<int>(info.output_height));
    std::vector<JSAMPLE> row(info.output_width * info.output_components);
    while (info.output_scanline < info.output_height) {
        std::uint32_t* out = picture.View().Row(static_cast<int>(info.output_scanline));
        JSAMPROW rowPointer = row.data();
        jpeg_read_scanlines(&info, &rowPointer, 1);
        for (JDIMENSION x = 0; x < info.output_width; ++x) {
            const JSAMPLE* p = &row[x * info.output_components];
            out[x] = info.output_components == 1 ? win::Bgr(p[0], p[0], p[0]) : win::Bgr(p[0], p[1], p[2]);
        }
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return picture;
}

PixelBuffer TestPhoto(int width, int height, std::uint32_t seed)
{
    PixelBuffer picture(width, height);
    std::uint32_t noise = seed * 2654435761u + 1;
    for (int y = 0; y < height; ++y) {
        std::uint32_t* row = picture.View().Row(y);
        for (int x = 0; x < width; ++x) {
            noise ^= noise << 13;
            noise ^= noise >> 17;
            noise ^= noise << 5;
            auto channel = [&](double v) { return static_cast<std::uint8_t>(std::clamp(v, 0.0, 255.0)); };
            double ripple = 60 * std::sin(x * 0.05 + y * 0.013) * std::cos(y * 0.031);
            row[x] = win::Bgr(channel(255.0 * x / width + ripple), channel(255.0 * y / height - ripple),
                              channel(128 + ripple + static_cast<int>(noise % 64) - 32));
        }
    }
    return picture;
}

Bytes EncodeJpeg(const PixelBuffer& picture, const JpegOptions& options)
{
    jpeg_compress_struct info;
    jpeg_error_mgr errors;
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = static_cast<JDIMENSION>(picture.Width());
    info.image_height = static_cast<JDIMENSION>(picture.Height());
    info.input_components = 4;
    info.in_color_space = JCS_EXT_BGRX;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, options.quality, TRUE);
    info.comp_info[0].h_samp_factor = options.lumaH;
    info.comp_info[0].v_samp_factor = options.lumaV;
    for (int c = 1; c < 3; ++c)
        info.comp_info[c].h_samp_factor = info.comp_info[c].v_samp_factor = 1;
    if (options.progressive) jpeg_simple_progression(&info);
    jpeg_start_compress(&info, TRUE);
    for (int y = 0; y < picture.Height(); ++y) {
        auto row = reinterpret_cast<JSAMPROW>(const_cast<std::uint32_t*>(picture.View().Row(y)));
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    Bytes out(buffer, buffer + size);
    std::free(buffer);
    return out;
}

Bytes WithExif(const Bytes& jpeg, const Bytes& tiff)
{
    Bytes segment = {0xFF, 0xE1, 0, 0, 'E', 'x', 'i', 'f', 0, 0};
    segment.insert(segment.end(), tiff.begin(), tiff.end());
    const std::size_t length = segment.size() - 2;
    segment[2] = static_cast<std::uint8_t>(length >> 8);
    segment[3] = static_cast<std::uint8_t>(length);
    Bytes out(jpeg.begin(), jpeg.begin() + 2);
    out.insert(out.end(), segment.begin(), segment.end());
    out.insert(out.end(), jpeg.begin() + 2, jpeg.end());
    return out;
}

Bytes OrientationTiff(std::uint16_t value, bool bigEndian)
{
    Bytes out;
    auto put16 = [&](std::uint32_t v) {
        if (bigEndian)
            out.insert(out.end(), {static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v)});
        else
            out.insert(out.end(), {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8)});
    };
    auto put32 = [&](std::uint32_t v) {
        if (bigEndian) {
            put16(v >> 16);
            put16(v & 0xFFFF);
        } else {
            put16(v & 0xFFFF);
            put16(v >> 16);
        }
    };
    out = bigEndian ? Bytes{'M', 'M'} : Bytes{'I', 'I'};
    put16(42);
    put32(8);  // IFD0 right after the header
    put16(3);  // entries
    put16(0x010F);
    put16(2);
    put32(4);
    put32(0);  // Make, ASCII, 4 bytes in place: "\0\0\0\0"
    put16(0x0112);
    put16(3);
    put32(1);
    put16(value);
    put16(0);
    put16(0x011A);
    put16(5);
    put32(1);
    put32(50);  // XResolution, RATIONAL at offset 50 (outside: never read)
    put32(0);   // no next IFD
    return out;
}

PixelBuffer Oriented(const PixelBuffer& stored, win::Orientation orientation)
{
    const int w = stored.Width(), h = stored.Height();
    const bool swap = win::SwapsSides(orientation);
    PixelBuffer upright(swap ? h : w, swap ? w : h);
    for (int sy = 0; sy < h; ++sy) {
        for (int sx = 0; sx < w; ++sx) {
            int ux = sx, uy = sy;  // where stored (sx, sy) is seen
            switch (orientation) {
                case win::Orientation::mirrorHorizontal:
                    ux = w - 1 - sx;
                    break;
                case win::Orientation::rotate180:
                    ux = w - 1 - sx;
                    uy = h - 1 - sy;
                    break;
                case win::Orientation::flipVertical:
                    uy = h - 1 - sy;
                    break;
                case win::Orientation::transpose:
                    ux = sy;
                    uy = sx;
                    break;
                case win::Orientation::rotate90:
                    ux = h - 1 - sy;
                    uy = sx;
                    break;
                case win::Orientation::transverse:
                    ux = h - 1 - sy;
                    uy = w - 1 - sx;
                    break;
                case win::Orientation::rotate270:
                    ux = sy;
                    uy = w - 1 - sx;
                    break;
                default:
                    break;
            }
            upright.View().Row(uy)[ux] = stored.View().Row(sy)[sx];
        }
    }
    return upright;
}

}  // namespace codec_test

#if defined(__SANITIZE_ADDRESS__)
#define CODEC_TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define CODEC_TEST_ASAN 1
#endif
#endif
#ifdef CODEC_TEST_ASAN
// The sanitizer allocator's interface (sanitizer/allocator_interface.h,
// which not every compiler installs).
extern "C" {
std::size_t __sanitizer_get_current_allocated_bytes();
int __sanitizer_install_malloc_and_free_hooks(void (*malloc_hook)(const volatile void*, std::size_t),
                                              void (*free_hook)(const volatile void*));
}
#endif

namespace codec_test {

namespace {

void Put16(Bytes& out, std::uint32_t v)
{
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}

void Put32(Bytes& out, std::uint32_t v)
{
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}

Bytes BmpFile(int width, int height, int bitCount, std::uint32_t compression, const std::vector<std::uint32_t>& palette,
              const Bytes& pixels)
{
    Bytes out = {'B', 'M'};
    const std::uint32_t pixelsAt = 14 + 40 + 4 * static_cast<std::uint32_t>(palette.size());
    Put32(out, pixelsAt + static_cast<std::uint32_t>(pixels.size()));
    Put32(out, 0);
    Put32(out, pixelsAt);
    Put32(out, 40);
    Put32(out, static_cast<std::uint32_t>(width));
    Put32(out, static_cast<std::uint32_t>(height));
    Put16(out, 1);
    Put16(out, static_cast<std::uint32_t>(bitCount));
    for (std::uint32_t v : {compression, static_cast<std::uint32_t>(pixels.size()), 2835u, 2835u,
                            static_cast<std::uint32_t>(palette.size()), 0u})
        Put32(out, v);
    for (std::uint32_t colour : palette)
        Put32(out, colour);
    out.insert(out.end(), pixels.begin(), pixels.end());
    return out;
}

#ifdef CODEC_TEST_ASAN
std::size_t peakHeap = 0;
bool measuring = false;
void NoteAllocation(const volatile void*, std::size_t)
{
    if (measuring) peakHeap = std::max(peakHeap, __sanitizer_get_current_allocated_bytes());
}
void NoteRelease(const volatile void*) {}
#endif

}  // namespace

Bytes Bmp24(const win::PixelBuffer& picture)
{
    const std::size_t stride = (static_cast<std::size_t>(picture.Width()) * 3 + 3) / 4 * 4;
    Bytes pixels(stride * static_cast<std::size_t>(picture.Height()), 0);
    for (int y = 0; y < picture.Height(); ++y) {
        std::uint8_t* out = &pixels[stride * static_cast<std::size_t>(picture.Height() - 1 - y)];
        for (int x = 0; x < picture.Width(); ++x) {
            std::uint32_t p = picture.View().Row(y)[x];
            out[3 * x] = static_cast<std::uint8_t>(p);
            out[3 * x + 1] = static_cast<std::uint8_t>(p >> 8);
            out[3 * x + 2] = static_cast<std::uint8_t>(p >> 16);
        }
    }
    return BmpFile(picture.Width(), picture.Height(), 24, 0, {}, pixels);
}

Bytes Rle8Bmp(int width, int height, const std::vector<std::uint32_t>& palette, const Bytes& data)
{
    return BmpFile(width, height, 8, 1, palette, data);
}

long long PeakHeapDuring(const std::function<void()>& call)
{
#ifdef CODEC_TEST_ASAN
    const std::size_t before = __sanitizer_get_current_allocated_bytes();
    static const bool installed = __sanitizer_install_malloc_and_free_hooks(NoteAllocation, NoteRelease) != 0;
    if (!installed) return -1;
    peakHeap = before;
    measuring = true;
    try {
        call();
    } catch (...) {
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

}  // namespace codec_test
