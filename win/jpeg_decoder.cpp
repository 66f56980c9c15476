#include "win/jpeg_decoder.h"

#include "win/error.h"

#include <algorithm>
#include <climits>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <vector>

#include <jpeglib.h>
// jpeglib.h first: jerror.h needs its types.
#include <jerror.h>

namespace win {

namespace {

// Larger pictures are refused right after the header, before libjpeg
// allocates anything for them.
constexpr std::uint64_t maxPixels = std::uint64_t{1} << 28;

// What libjpeg may allocate for one picture. A progressive file keeps all
// its coefficients in memory; above this limit libjpeg fails with its own
// error (it has no backing store to turn to) instead of allocating on.
constexpr long maxLibraryMemory = 256L * 1024 * 1024;

[[noreturn]] void RaiseJpegError(int code)
{
    Raise(Error(Format(L"JPEG-Fehlernr. %d", code), L"EJPEG"));
}

//--- Error trap -------------------------------------------------------------
// libjpeg reports an error by calling error_exit, which must not return.
// Ours jumps back to the setjmp in Trapped(); only there, outside every
// libjpeg frame, is the C++ exception raised.

struct ErrorTrap {
    jpeg_error_mgr manager;  // first member: libjpeg's cinfo->err points at the trap
    std::jmp_buf jump;
};

[[noreturn]] void JumpToTrap(j_common_ptr cinfo)
{
    std::longjmp(reinterpret_cast<ErrorTrap*>(cinfo->err)->jump, 1);
}

// For a file that ends early libjpeg only warns and goes on with made-up
// data; we refuse the file. Other warnings (damage libjpeg has got over)
// are ignored.
void OnMessage(j_common_ptr cinfo, int level)
{
    if (level < 0 && cinfo->err->msg_code == JWRN_JPEG_EOF) JumpToTrap(cinfo);
}

// Runs one step of libjpeg calls; false when libjpeg failed in it. The
// longjmp skips the frames of `step`, so a step calls libjpeg and holds
// nothing with a destructor.
template <typename Step>
bool Trapped(ErrorTrap& trap, const Step& step)
{
    if (setjmp(trap.jump) != 0) return false;
    step();
    return true;
}

//--- Decompressor -----------------------------------------------------------

class Decompressor {
public:
    Decompressor();
    ~Decompressor() { jpeg_destroy_decompress(&info_); }
    Decompressor(const Decompressor&) = delete;
    Decompressor& operator=(const Decompressor&) = delete;

    // Raises EJPEG when libjpeg fails inside `step`.
    template <typename Step>
    void Run(const Step& step)
    {
        if (!Trapped(trap_, step)) RaiseJpegError(trap_.manager.msg_code);
    }

    // Also refuses pictures of more than maxPixels.
    PictureSize ReadHeader(const std::uint8_t* data, std::size_t size);

    jpeg_decompress_struct& Info() { return info_; }

private:
    ErrorTrap trap_{};
    jpeg_decompress_struct info_{};
};

Decompressor::Decompressor()
{
    info_.err = jpeg_std_error(&trap_.manager);
    trap_.manager.error_exit = JumpToTrap;
    trap_.manager.emit_message = OnMessage;
    if (!Trapped(trap_, [this] { jpeg_create_decompress(&info_); })) {
        jpeg_destroy_decompress(&info_);  // the destructor will not run
        RaiseJpegError(trap_.manager.msg_code);
    }
    info_.mem->max_memory_to_use = maxLibraryMemory;
}

PictureSize Decompressor::ReadHeader(const std::uint8_t* data, std::size_t size)
{
    // More than an unsigned long holds (4 GB on Windows) is cut, and then
    // fails as a truncated file.
    auto length = static_cast<unsigned long>(std::min<std::uint64_t>(size, ULONG_MAX));
    Run([&] {
        jpeg_mem_src(&info_, data, length);
        jpeg_read_header(&info_, TRUE);
    });
    if (std::uint64_t{info_.image_width} * info_.image_height > maxPixels)
        RaiseJpegError(JERR_IMAGE_TOO_BIG);
    return {static_cast<int>(info_.image_width), static_cast<int>(info_.image_height)};
}

//--- Decoding ---------------------------------------------------------------

// Decodes only the columns the map takes (the map is shifted to match).
// libjpeg treats the edges of a cropped region like picture edges: chroma
// upsampling and a progressive file's block smoothing reach up to two
// blocks of the coarsest component to each side. A margin of three iMCU
// columns keeps every column the map takes identical to a full decode.
void CropToColumns(Decompressor& jpeg, std::vector<int>& map)
{
    jpeg_decompress_struct& info = jpeg.Info();
    const long long margin = 3LL * DCTSIZE * info.max_h_samp_factor;
    auto first = static_cast<JDIMENSION>(std::max<long long>(map.front() - margin, 0));
    auto last = static_cast<JDIMENSION>(std::min<long long>(map.back() + 1 + margin, info.output_width));
    JDIMENSION width = last - first;
    if (width == info.output_width) return;
    jpeg.Run([&] { jpeg_crop_scanline(&info, &first, &width); });  // moves `first` left to an iMCU edge
    for (int& column : map)
        column -= static_cast<int>(first);
}

// Reads picture row `row` into `out`, skipping the rows before it.
void ReadRow(Decompressor& jpeg, JDIMENSION row, JSAMPROW out)
{
    jpeg_decompress_struct& info = jpeg.Info();
    jpeg.Run([&] {
        if (info.output_scanline < row) jpeg_skip_scanlines(&info, row - info.output_scanline);
        jpeg_read_scanlines(&info, &out, 1);
    });
}

// Reads the rest of the file for its errors. The rows below the last drawn
// one are skipped, which still reads their data, all but the very last:
// skipping to the end would stop reading there.
void ReadToEnd(Decompressor& jpeg, JSAMPROW scratch)
{
    jpeg_decompress_struct& info = jpeg.Info();
    jpeg.Run([&] {
        JDIMENSION lastRow = info.output_height - 1;
        if (info.output_scanline < lastRow) jpeg_skip_scanlines(&info, lastRow - info.output_scanline);
        if (info.output_scanline < info.output_height) jpeg_read_scanlines(&info, &scratch, 1);
        jpeg_finish_decompress(&info);
    });
}

// Files with an Adobe marker (Photoshop's) store the inks inverted, 255
// meaning no ink; others store them plainly.
std::uint32_t CmykToBgr(const JSAMPLE* pixel, bool inverted)
{
    unsigned c = pixel[0], m = pixel[1], y = pixel[2], k = pixel[3];
    if (!inverted) {
        c = 255 - c;
        m = 255 - m;
        y = 255 - y;
        k = 255 - k;
    }
    auto light = [k](unsigned v) { return static_cast<std::uint8_t>((v * k + 127) / 255); };
    return Bgr(light(c), light(m), light(y));
}

// A decoded row is one uint32_t per pixel: BGRX as the target wants it, or CMYK.
struct DecodedRow {
    std::vector<std::uint32_t> pixels;
    bool cmyk = false;
    bool inverted = false;

    JSAMPROW Samples() { return reinterpret_cast<JSAMPROW>(pixels.data()); }

    void WriteMapped(const std::vector<int>& map, std::uint32_t* out) const
    {
        if (!cmyk) {
            for (std::size_t i = 0; i < map.size(); ++i)
                out[i] = pixels[map[i]];
            return;
        }
        const auto* samples = reinterpret_cast<const JSAMPLE*>(pixels.data());
        for (std::size_t i = 0; i < map.size(); ++i)
            out[i] = CmykToBgr(samples + 4 * static_cast<std::size_t>(map[i]), inverted);
    }
};

}  // namespace

PictureSize ReadJpegSize(const std::uint8_t* data, std::size_t size)
{
    Decompressor jpeg;
    return jpeg.ReadHeader(data, size);
}

void DrawJpegStretched(const std::uint8_t* data, std::size_t size, PixelView target, StretchRect rect)
{
    Decompressor jpeg;
    PictureSize picture = jpeg.ReadHeader(data, size);
    jpeg_decompress_struct& info = jpeg.Info();
    DecodedRow row;
    row.cmyk = info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK;
    row.inverted = info.saw_Adobe_marker;
    info.out_color_space = row.cmyk ? JCS_CMYK : JCS_EXT_BGRX;
    jpeg.Run([&] { jpeg_start_decompress(&info); });

    Span columns = VisiblePart(rect.left, rect.width, target.width);
    Span rows = columns.Empty() ? Span{} : VisiblePart(rect.top, rect.height, target.height);
    std::vector<int> map = MapColumns(columns, rect.left, rect.width, picture.width);
    if (!rows.Empty()) CropToColumns(jpeg, map);
    row.pixels.resize(info.output_width);

    StretchRows(target, rect, columns, rows, picture.height, [&](int pictureRow, std::uint32_t* out) {
        ReadRow(jpeg, static_cast<JDIMENSION>(pictureRow), row.Samples());
        row.WriteMapped(map, out);
    });
    ReadToEnd(jpeg, row.Samples());
}

}  // namespace win
