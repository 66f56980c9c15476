/*
 * Builds picture files in memory for tests, and decodes JPEG data for comparison. The bitmap
 * writers come down to one function that lays out header, masks, palette and pixels, then goes
 * back to patch in sizes that are known only at the end. Both JPEG outputs, memory and open file,
 * share one compressor set-up and one row loop, which asks a callback for each row from top to
 * bottom. The EXIF and size-changing functions work on finished bytes, taking a JPEG as a start
 * marker followed by segments that carry their own lengths. The synthetic photos are computed from
 * position and a noise state handed on from pixel to pixel, so equal arguments give equal
 * pictures.
 */
#include "tests/support/pictures.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include <jpeglib.h>

namespace test_support {

// A stream that failed to open gives an iterator that is already at its end, which is how an
// unreadable file becomes an empty result. Binary mode keeps Windows from translating line ends,
// and stream buffer iterators do not skip white space.
Bytes ReadFileBytes(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

using imaging::PixelBuffer;

//--- Bitmap files -------------------------------------------------------------

namespace {

// Low byte first, as bitmap files store numbers; bits above the low 16 are dropped.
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

}  // namespace

// Writes the fields in file order and trusts the caller's values, so a header may contradict its
// pixels on purpose. Only the file size and, unless `pixelsAt` is set, the pixel offset are worked
// out here.
Bytes Bmp::File() const
{
    Bytes out = {'B', 'M'};
    Put32(out, 0);  // file size, set below
    Put32(out, 0);
    Put32(out, 0);  // pixel data offset, set below
    Put32(out, headerSize);
    // The 12-byte header holds its own size and four 16-bit numbers (4 + 4 x 2) and has no fields
    // for compression or masks, so those members are ignored for it.
    if (headerSize == 12) {
        for (std::uint32_t v : {static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height),
                                std::uint32_t{planes}, std::uint32_t{bitCount}})
            Put16(out, v);
    } else {
        Put32(out, width);
        Put32(out, height);
        Put16(out, planes);
        Put16(out, bitCount);
        for (std::uint32_t v : {compression, static_cast<std::uint32_t>(pixels.size()), 2835u, 2835u, coloursUsed, 0u})
            Put32(out, v);
        // The 14-byte file header comes first, so a 40-byte header ends at byte 54, which is
        // exactly where the fields above stop. A 108-byte header ends at 122 and leaves 68 bytes
        // for masks and zeros.
        std::size_t headerEnd = 14 + std::size_t{headerSize};
        // After a 40-byte header every mask is written, as extra data behind it. In a larger
        // header masks are written only while there is room, so they never push the palette back.
        for (std::uint32_t mask : masks)
            if (headerSize == 40 || out.size() < headerEnd) Put32(out, mask);
        // Fills the rest of a larger header with zeros. The max keeps masks that stand after a
        // 40-byte header from being cut off: with three of them the size stays 66, not 54.
        out.resize(std::max(out.size(), headerEnd), 0);
    }
    // Stored as blue, green, red. The 12-byte header's palette has three bytes an entry, the
    // others four, hence the extra zero.
    for (std::uint32_t colour : palette) {
        out.insert(out.end(), {static_cast<std::uint8_t>(colour), static_cast<std::uint8_t>(colour >> 8),
                               static_cast<std::uint8_t>(colour >> 16)});
        if (headerSize != 12) out.push_back(0);
    }
    // Must be taken before the pixels are appended, while the size of `out` is still the place
    // where they begin.
    std::uint32_t at = pixelsAt.value_or(static_cast<std::uint32_t>(out.size()));
    out.insert(out.end(), pixels.begin(), pixels.end());
    // Overwrites the two placeholders at bytes 2 and 10, low byte first, now that the whole size
    // is known.
    for (int i = 0; i < 4; ++i) {
        out[2 + i] = static_cast<std::uint8_t>(out.size() >> (8 * i));
        out[10 + i] = static_cast<std::uint8_t>(at >> (8 * i));
    }
    return out;
}

Bytes Bmp24(const PixelBuffer& picture)
{
    // Rows are padded to a multiple of 4 bytes: 5 pixels take 15 bytes and a stride of (15 + 3) /
    // 4 * 4 = 16. The padding keeps the zeros the buffer starts with.
    const std::size_t stride = (static_cast<std::size_t>(picture.Width()) * 3 + 3) / 4 * 4;
    Bytes pixels(stride * static_cast<std::size_t>(picture.Height()), 0);
    for (int y = 0; y < picture.Height(); ++y) {
        // The file's first row is the picture's lowest, so row 0 goes to the end of the buffer.
        std::uint8_t* out = &pixels[stride * static_cast<std::size_t>(picture.Height() - 1 - y)];
        const std::uint32_t* in = picture.View().Row(y);
        for (int x = 0; x < picture.Width(); ++x) {
            out[3 * x] = static_cast<std::uint8_t>(in[x]);
            out[3 * x + 1] = static_cast<std::uint8_t>(in[x] >> 8);
            out[3 * x + 2] = static_cast<std::uint8_t>(in[x] >> 16);
        }
    }
    return Bmp{.width = picture.Width(), .height = picture.Height(), .pixels = std::move(pixels)}.File();
}

// The number of colours is written into the header because a zero there means a full palette of
// 256 for 8 bits; with a shorter one a decoder would take pixel data for colours.
Bytes Rle8Bmp(int width, int height, const std::vector<std::uint32_t>& palette, const Bytes& data)
{
    return Bmp{.width = width,
               .height = height,
               .bitCount = 8,
               .compression = Bmp::rle8,
               .coloursUsed = static_cast<std::uint32_t>(palette.size()),
               .palette = palette,
               .pixels = data}
        .File();
}

//--- JPEG files ---------------------------------------------------------------

namespace {

// Sets up and writes one whole picture. The compressor must already have its error handler and
// destination. The order of the settings matters, since libjpeg's defaults overwrite what was set
// before them.
void Compress(jpeg_compress_struct& info, int width, int height, JpegInput input, const JpegOptions& options,
              const RowFiller& fill)
{
    // Indexed by the value of JpegInput, so the entries must stay in the order of that enum.
    static const struct {
        int components;
        J_COLOR_SPACE space;
    } kinds[] = {{1, JCS_GRAYSCALE}, {3, JCS_RGB}, {4, JCS_CMYK}, {4, JCS_EXT_BGRX}};
    const auto& kind = kinds[static_cast<int>(input)];
    info.image_width = static_cast<JDIMENSION>(width);
    info.image_height = static_cast<JDIMENSION>(height);
    info.input_components = kind.components;
    info.in_color_space = kind.space;
    // Reads the input colour space set above to choose the file's colour space and components, so
    // it comes after that and before every other setting.
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, options.quality, TRUE);
    // With the luma at 2 x 2 and the rest at 1 x 1, each chroma sample covers 2 x 2 pixels. A grey
    // file has one component, and the loop below does nothing.
    info.comp_info[0].h_samp_factor = options.lumaH;
    info.comp_info[0].v_samp_factor = options.lumaV;
    for (int c = 1; c < info.num_components; ++c)
        info.comp_info[c].h_samp_factor = info.comp_info[c].v_samp_factor = 1;
    info.arith_code = options.arithmetic;
    info.restart_in_rows = options.restartRows;
    if (!options.jfif) info.write_JFIF_header = FALSE;
    // The scan script is made for the components chosen by now. `tune` comes after it and can
    // still replace the script or any other setting.
    if (options.progressive) jpeg_simple_progression(&info);
    if (options.tune) options.tune(info);
    jpeg_start_compress(&info, TRUE);
    // One row is reused for the whole picture, so memory does not grow with the height. `fill` is
    // called once a row in rising order, which lets it carry state, such as noise, from row to
    // row.
    std::vector<JSAMPLE> row(static_cast<std::size_t>(width) * kind.components);
    for (int y = 0; y < height; ++y) {
        fill(y, row.data());
        JSAMPROW rowPointer = row.data();
        jpeg_write_scanlines(&info, &rowPointer, 1);
    }
    jpeg_finish_compress(&info);
}

// A compressor with libjpeg's default error handling (known good input)
// and the destination `setDestination` gives it.
template <typename Destination>
void WithCompressor(const Destination& setDestination, int width, int height, JpegInput input,
                    const JpegOptions& options, const RowFiller& fill)
{
    jpeg_compress_struct info;
    jpeg_error_mgr errors;
    // The error handler has to be in place before the compressor is created, because creating it
    // can already report errors. `errors` must live as long as `info`, which keeps a pointer to
    // it.
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    setDestination(info);
    Compress(info, width, height, input, options, fill);
    jpeg_destroy_compress(&info);
}

}  // namespace

Bytes EncodeJpeg(int width, int height, JpegInput input, const JpegOptions& options, const RowFiller& fill)
{
    // With a null buffer libjpeg allocates its own and grows it as needed. Pointer and size are
    // final only once compression has finished, and the memory is then the caller's to free.
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    WithCompressor([&](jpeg_compress_struct& info) { jpeg_mem_dest(&info, &buffer, &size); }, width, height, input,
                   options, fill);
    Bytes out(buffer, buffer + size);
    std::free(buffer);
    return out;
}

// Writes from the file's current position and leaves the file open for the caller to close. Only
// one row is held here at a time.
void WriteJpeg(std::FILE* file, int width, int height, JpegInput input, const JpegOptions& options,
               const RowFiller& fill)
{
    WithCompressor([&](jpeg_compress_struct& info) { jpeg_stdio_dest(&info, file); }, width, height, input, options,
                   fill);
}

Bytes EncodeJpeg(const PixelBuffer& picture, const JpegOptions& options)
{
    // Each 32-bit pixel is copied as it lies in memory: on a little-endian machine the bytes are
    // blue, green, red and an unused one, which is the order bgrx names.
    return EncodeJpeg(picture.Width(), picture.Height(), JpegInput::bgrx, options, [&](int y, std::uint8_t* row) {
        const std::uint32_t* in = picture.View().Row(y);
        std::copy(in, in + picture.Width(), reinterpret_cast<std::uint32_t*>(row));
    });
}

// Walks from segment to segment, patches every frame header on the way and stops at the first scan
// header. Sizes are stored in 16 bits, so only 0 to 65535 can be claimed; 70000 would become 4464.
Bytes ClaimingSize(const Bytes& jpeg, int width, int height)
{
    Bytes out = jpeg;
    // Starts behind the two-byte start marker. A marker and its length take 4 bytes, and the loop
    // ends when fewer are left.
    for (std::size_t at = 2; at + 4 <= out.size();) {
        const std::uint8_t marker = out[at + 1];
        const std::size_t length = out[at + 2] << 8 | out[at + 3];
        // Frame headers use the markers C0 to CF, except C4 (Huffman tables), C8 (reserved) and CC
        // (arithmetic coding conditions).
        const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (frame && at + 9 <= out.size()) {
            // Marker, length and sample precision take 2 + 2 + 1 bytes, so the height is at 5 and
            // the width at 7, both high byte first.
            out[at + 5] = static_cast<std::uint8_t>(height >> 8);
            out[at + 6] = static_cast<std::uint8_t>(height);
            out[at + 7] = static_cast<std::uint8_t>(width >> 8);
            out[at + 8] = static_cast<std::uint8_t>(width);
        }
        if (marker == 0xDA) {
            // The length counts its own two bytes but not the marker. A scan header of length 12
            // thus ends 14 bytes after `at`. The min keeps a length that points past the end from
            // growing the data.
            out.resize(std::min(out.size(), at + 2 + length));
            return out;
        }
        at += 2 + length;
    }
    throw std::invalid_argument("no scan header in the JPEG data");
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
    // The output size and component count are settled only by jpeg_start_decompress, so the
    // buffers are made after it.
    PixelBuffer picture(static_cast<int>(info.output_width), static_cast<int>(info.output_height));
    std::vector<JSAMPLE> row(info.output_width * info.output_components);
    while (info.output_scanline < info.output_height) {
        // Taken before the read, since jpeg_read_scanlines moves output_scanline on to the next
        // row.
        std::uint32_t* out = picture.View().Row(static_cast<int>(info.output_scanline));
        JSAMPROW rowPointer = row.data();
        jpeg_read_scanlines(&info, &rowPointer, 1);
        for (JDIMENSION x = 0; x < info.output_width; ++x) {
            const JSAMPLE* p = &row[x * info.output_components];
            // A grey sample is repeated in all three channels, so grey files can be compared as
            // colour pictures.
            out[x] = info.output_components == 1 ? imaging::Bgr(p[0], p[0], p[0]) : imaging::Bgr(p[0], p[1], p[2]);
        }
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return picture;
}

//--- EXIF ---------------------------------------------------------------------

Bytes OrientationTiff(std::uint16_t value, bool bigEndian)
{
    Bytes out;
    // Every number goes through these two lambdas, so one flag decides the byte order of the whole
    // structure. 0x0112 becomes 01 12 in big-endian and 12 01 in little-endian order.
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
    // Three entries of 12 bytes each follow, in rising tag order as TIFF asks. Header, count,
    // entries and the next-IFD offset come to 8 + 2 + 36 + 4 = 50 bytes, so offset 50 below is
    // just past the end.
    put16(3);  // entries
    put16(0x010F);
    put16(2);
    put32(4);
    put32(0);  // Make, ASCII, 4 bytes in place: "\0\0\0\0"
    put16(0x0112);
    put16(3);
    put32(1);
    // A SHORT stands in the first two bytes of the four-byte value field in either byte order; the
    // zero after it fills the field.
    put16(value);
    put16(0);
    put16(0x011A);
    put16(5);
    put32(1);
    put32(50);  // XResolution, RATIONAL at offset 50 (outside: never read)
    put32(0);   // no next IFD
    return out;
}

Bytes ExifSegment(const Bytes& tiff)
{
    Bytes segment = {0xFF, 0xE1, 0, 0, 'E', 'x', 'i', 'f', 0, 0};
    segment.insert(segment.end(), tiff.begin(), tiff.end());
    // Counts everything but the marker, and is stored high byte first whatever order the TIFF data
    // use. A TIFF of 50 bytes makes a segment of 60 and a length of 58. The field's 16 bits leave
    // room for 65527 bytes of TIFF data.
    const std::size_t length = segment.size() - 2;
    segment[2] = static_cast<std::uint8_t>(length >> 8);
    segment[3] = static_cast<std::uint8_t>(length);
    return segment;
}

// `jpeg` must hold at least its two-byte start marker. Segments it already has, a JFIF header
// included, follow the new one.
Bytes WithExif(const Bytes& jpeg, const Bytes& tiff)
{
    const Bytes segment = ExifSegment(tiff);
    Bytes out(jpeg.begin(), jpeg.begin() + 2);
    out.insert(out.end(), segment.begin(), segment.end());
    out.insert(out.end(), jpeg.begin() + 2, jpeg.end());
    return out;
}

//--- Synthetic photos ---------------------------------------------------------

namespace {

// A xorshift step: a state other than zero never becomes zero, while zero would stay zero for
// good, so the noise must not start there.
std::uint32_t NextNoise(std::uint32_t& noise)
{
    noise ^= noise << 13;
    noise ^= noise >> 17;
    noise ^= noise << 5;
    return noise;
}

// Clamps before the cast, because converting a double outside the range of a byte is undefined.
// Fractions are cut off: 254.9 gives 254.
std::uint8_t Channel(double v)
{
    return static_cast<std::uint8_t>(std::clamp(v, 0.0, 255.0));
}

}  // namespace

PixelBuffer TestPhoto(int width, int height, std::uint32_t seed)
{
    PixelBuffer picture(width, height);
    // Spreads neighbouring seeds far apart; the 1 added lets seed 0 start at 1 rather than at the
    // zero that NextNoise cannot leave.
    std::uint32_t noise = seed * 2654435761u + 1;
    for (int y = 0; y < height; ++y) {
        std::uint32_t* row = picture.View().Row(y);
        for (int x = 0; x < width; ++x) {
            NextNoise(noise);
            // The ripple is added to red and taken from green, and x and y have different
            // frequencies, so swapped or mirrored axes do not give the same picture.
            double ripple = 60 * std::sin(x * 0.05 + y * 0.013) * std::cos(y * 0.031);
            row[x] = imaging::Bgr(Channel(255.0 * x / width + ripple), Channel(255.0 * y / height - ripple),
                                  Channel(128 + ripple + static_cast<int>(noise % 64) - 32));
        }
    }
    return picture;
}

// `rgb` must have room for 3 x width bytes. The caller keeps `noise` and must ask for the rows in
// order to get the same photo again.
void PhonePhotoRow(int y, int width, int height, std::uint8_t* rgb, std::uint32_t& noise)
{
    const double fy = static_cast<double>(y) / height;
    const double wave = std::cos(y * 0.0041);
    for (int x = 0; x < width; ++x) {
        const double fx = static_cast<double>(x) / width;
        const double shape = 60 * std::sin(x * 0.0031 + 2 * wave) * wave;
        const double texture = 24 * std::sin(x * 0.071 + y * 0.023) * std::sin(y * 0.057 - x * 0.011);
        // The low five bits give 0 to 31, so the grain runs from -15.5 to 15.5 and does not shift
        // the mean brightness.
        const double grain = static_cast<int>(NextNoise(noise) & 31) - 15.5;
        const double light = 110 + 70 * fy + shape + texture + grain;
        rgb[3 * x] = Channel(light + 40 * fx);
        rgb[3 * x + 1] = Channel(light + 20 * std::sin(fx * 7));
        // Blue changes from 30 above the light in the top row to nearly 20 below it at the bottom,
        // while red rises by up to 40 from left to right.
        rgb[3 * x + 2] = Channel(light - 50 * fy + 30);
    }
}

}  // namespace test_support
