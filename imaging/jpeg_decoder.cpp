#include "imaging/jpeg_decoder.h"

#include "base/error.h"

#include <algorithm>
#include <climits>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <vector>

#include <jpeglib.h>
// jpeglib.h first: jerror.h needs its types.
#include <jerror.h>

namespace imaging {

namespace {

// Larger pictures are refused right after the header, before libjpeg
// allocates anything for them.
constexpr std::uint64_t maxPixels = std::uint64_t{1} << 28;

// What libjpeg may allocate for one picture. A progressive file keeps all
// its coefficients in memory; above this limit libjpeg fails with its own
// error (it has no backing store to turn to) instead of allocating on.
constexpr long maxLibraryMemory = 256L * 1024 * 1024;

// More scans than this refuse a progressive file (see Monitor).
constexpr int maxScans = 500;

[[noreturn]] void RaiseJpegError(int code)
{
    base::Raise(base::Error(base::Format(L"JPEG-Fehlernr. %d", code), L"EJPEG"));
}

//--- Error trap -------------------------------------------------------------
// libjpeg reports an error by calling error_exit, which must not return.
// Ours jumps back to the setjmp in Trapped(); only there, outside every
// libjpeg frame, is the C++ exception raised. The progress monitor leaves
// libjpeg the same way when the caller calls the drawing off.

struct ErrorTrap {
    jpeg_error_mgr manager;  // first member: libjpeg's cinfo->err points at the trap
    std::jmp_buf jump;
};

[[noreturn]] void JumpToTrap(j_common_ptr cinfo)
{
    std::longjmp(reinterpret_cast<ErrorTrap*>(cinfo->err)->jump, 1);
}

[[noreturn]] void FailWith(j_common_ptr cinfo, int code)
{
    cinfo->err->msg_code = code;
    JumpToTrap(cinfo);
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

//--- Progress ---------------------------------------------------------------

// libjpeg calls the monitor once per iMCU row while it reads the scans of a
// progressive file (all of them, inside jpeg_start_decompress) and once per
// call that reads rows. Each scan costs a pass over the whole picture, so
// the number of scans bounds the work; real files have about a dozen.
struct Monitor {
    jpeg_progress_mgr manager;  // first member: cinfo->progress points at the monitor
    const base::KeepGoing* keepGoing = nullptr;
    unsigned calls = 0;
    bool stopped = false;  // the caller called the drawing off
};

constexpr unsigned callsPerSlice = 32;

// Asked inside libjpeg's frames, which nothing may unwind through: a
// question that fails counts as no.
bool AskKeepGoing(const base::KeepGoing& keepGoing) noexcept
{
    try {
        return keepGoing();
    } catch (...) {
        return false;
    }
}

void OnProgress(j_common_ptr cinfo)
{
    auto& monitor = *reinterpret_cast<Monitor*>(cinfo->progress);
    auto* info = reinterpret_cast<j_decompress_ptr>(cinfo);
    if (info->input_scan_number > maxScans) FailWith(cinfo, JERR_BAD_PROGRESSION);
    if (*monitor.keepGoing && ++monitor.calls % callsPerSlice == 0 && !AskKeepGoing(*monitor.keepGoing)) {
        monitor.stopped = true;
        JumpToTrap(cinfo);
    }
}

//--- Decompressor -----------------------------------------------------------

class Decompressor {
public:
    explicit Decompressor(const base::KeepGoing& keepGoing = alwaysGoOn);
    ~Decompressor() { jpeg_destroy_decompress(&info_); }
    Decompressor(const Decompressor&) = delete;
    Decompressor& operator=(const Decompressor&) = delete;

    // Raises EJPEG when libjpeg fails inside `step`, or Stopped when the
    // caller called the drawing off inside it.
    template <typename Step>
    void Run(const Step& step)
    {
        if (Trapped(trap_, step)) return;
        if (monitor_.stopped) throw base::Stopped{};
        RaiseJpegError(trap_.manager.msg_code);
    }

    // Also refuses pictures of more than maxPixels.
    PictureSize ReadHeader(const std::uint8_t* data, std::size_t size);

    jpeg_decompress_struct& Info() { return info_; }

private:
    static const base::KeepGoing alwaysGoOn;
    ErrorTrap trap_{};
    Monitor monitor_{};
    jpeg_decompress_struct info_{};
};

const base::KeepGoing Decompressor::alwaysGoOn;

Decompressor::Decompressor(const base::KeepGoing& keepGoing)
{
    info_.err = jpeg_std_error(&trap_.manager);
    trap_.manager.error_exit = JumpToTrap;
    trap_.manager.emit_message = OnMessage;
    if (!Trapped(trap_, [this] { jpeg_create_decompress(&info_); })) {
        jpeg_destroy_decompress(&info_);  // the destructor will not run
        RaiseJpegError(trap_.manager.msg_code);
    }
    info_.mem->max_memory_to_use = maxLibraryMemory;
    monitor_.manager.progress_monitor = OnProgress;
    monitor_.keepGoing = &keepGoing;
    info_.progress = &monitor_.manager;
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
    if (std::uint64_t{info_.image_width} * info_.image_height > maxPixels) RaiseJpegError(JERR_IMAGE_TOO_BIG);
    return {static_cast<int>(info_.image_width), static_cast<int>(info_.image_height)};
}

//--- Decoding ---------------------------------------------------------------

// Decodes only the columns [first, last) and a margin (libjpeg moves the
// crop's left edge to an iMCU edge); returns the first column decoded.
// libjpeg treats the edges of a cropped region like picture edges: chroma
// upsampling and a progressive file's block smoothing reach up to two
// blocks of the coarsest component to each side. A margin of three iMCU
// columns keeps every column inside identical to a full decode.
int CropToColumns(Decompressor& jpeg, Span columns)
{
    jpeg_decompress_struct& info = jpeg.Info();
    const long long margin = 3LL * DCTSIZE * info.max_h_samp_factor;
    auto first = static_cast<JDIMENSION>(std::max<long long>(columns.first - margin, 0));
    auto last = static_cast<JDIMENSION>(std::min<long long>(columns.last + margin, info.output_width));
    JDIMENSION width = last - first;
    if (width == info.output_width) return 0;
    jpeg.Run([&] { jpeg_crop_scanline(&info, &first, &width); });
    return static_cast<int>(first);
}

// libjpeg-turbo 2.1.5 skips rows wrongly when a component is upsampled
// vertically by its generic upsampler, which works without context rows
// (any vertical factor but 2, and 2 beside a horizontal factor above 2,
// as in 4:1:0): the rows after a skip then come from the wrong place. For
// such pictures rows are read and dropped instead. Its own upsamplers for
// 1 x 2 and 2 x 2 (with context rows) skip exactly.
bool SkippingIsExact(const jpeg_decompress_struct& info)
{
    for (int c = 0; c < info.num_components; ++c) {
        const int h = info.max_h_samp_factor / info.comp_info[c].h_samp_factor;
        const int v = info.max_v_samp_factor / info.comp_info[c].v_samp_factor;
        const bool contextRows = v == 2 && h <= 2;
        if (v > 1 && !contextRows) return false;
        // Unusual layouts (a component sampled 3 or 4 times coarser across)
        // can send its skipping into an endless loop: they are read.
        if (h > 2) return false;
    }
    return true;
}

// Moves on through the rows, asking whether to go on between slices.
class RowReader {
public:
    RowReader(Decompressor& jpeg, const base::KeepGoing& keepGoing)
        : jpeg_(jpeg), info_(jpeg.Info()), keepGoing_(keepGoing), skip_(SkippingIsExact(info_))
    {
    }

    // Passes the rows before `row` and reads `row` into `out`.
    void Read(JDIMENSION row, JSAMPROW out)
    {
        Pass(row, out);
        jpeg_.Run([&] { jpeg_read_scanlines(&info_, &out, 1); });
        Count(1);
    }

    // Reads the rest of the file for its errors. The rows below the last
    // drawn one are passed, which still reads their data, all but the very
    // last: skipping to the end would stop reading there.
    void ReadToEnd(JSAMPROW scratch)
    {
        if (info_.output_height > 0) Pass(info_.output_height - 1, scratch);
        jpeg_.Run([&] {
            if (info_.output_scanline < info_.output_height) jpeg_read_scanlines(&info_, &scratch, 1);
            jpeg_finish_decompress(&info_);
        });
    }

private:
    static constexpr JDIMENSION sliceRows = 32;

    // libjpeg-turbo 2.1.5 also goes wrong when jpeg_skip_scanlines is
    // called twice in a row for pictures whose upsampling has no context
    // rows (4:4:4, 4:2:2, ...): a long skip is cut into slices that each end
    // with a row read, so that two skips never follow each other.
    void Pass(JDIMENSION row, JSAMPROW scratch)
    {
        while (info_.output_scanline < row) {
            const JDIMENSION before = info_.output_scanline;
            const JDIMENSION left = row - info_.output_scanline;
            const JDIMENSION rows = std::min(left, sliceRows);
            jpeg_.Run([&] {
                if (skip_ && rows == left) {
                    jpeg_skip_scanlines(&info_, rows);
                    return;
                }
                JDIMENSION read = rows;
                if (skip_) read = rows - jpeg_skip_scanlines(&info_, rows - 1);
                for (JDIMENSION i = 0; i < read; ++i)
                    jpeg_read_scanlines(&info_, &scratch, 1);
            });
            // Some damaged files leave libjpeg's row counter standing still:
            // without this the loop would never end.
            if (info_.output_scanline == before) RaiseJpegError(JERR_BAD_STATE);
            Count(rows);
        }
    }

    void Count(JDIMENSION rows)
    {
        rowsInSlice_ += rows;
        if (rowsInSlice_ < sliceRows) return;
        rowsInSlice_ = 0;
        base::CheckKeepGoing(keepGoing_);
    }

    Decompressor& jpeg_;
    jpeg_decompress_struct& info_;
    const base::KeepGoing& keepGoing_;
    const bool skip_;
    JDIMENSION rowsInSlice_ = 0;
};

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

}  // namespace

PictureSize ReadJpegSize(const std::uint8_t* data, std::size_t size)
{
    Decompressor jpeg;
    return jpeg.ReadHeader(data, size);
}

void DrawJpeg(const std::uint8_t* data, std::size_t size, std::span<const DrawTarget> targets, Orientation orientation,
              const base::KeepGoing& keepGoing)
{
    Decompressor jpeg(keepGoing);
    PictureSize stored = jpeg.ReadHeader(data, size);
    jpeg_decompress_struct& info = jpeg.Info();
    const bool cmyk = info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK;
    const bool inverted = info.saw_Adobe_marker;
    info.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_BGRX;
    jpeg.Run([&] { jpeg_start_decompress(&info); });

    const StretchPlan plan(stored.width, stored.height, orientation, targets);
    const int firstDecoded = plan.Empty() ? 0 : CropToColumns(jpeg, plan.Columns());
    // One uint32_t per decoded pixel: BGRX as the targets want it, or CMYK.
    std::vector<std::uint32_t> decoded(info.output_width);
    auto* samples = reinterpret_cast<JSAMPROW>(decoded.data());
    std::vector<std::uint32_t> converted(cmyk ? plan.Columns().Length() : 0);
    const std::size_t offset = static_cast<std::size_t>(plan.Columns().first - firstDecoded);

    RowReader reader(jpeg, keepGoing);
    for (int row : plan.Rows()) {
        reader.Read(static_cast<JDIMENSION>(row), samples);
        if (!cmyk) {
            plan.Put(row, decoded.data() + offset);
            continue;
        }
        for (std::size_t i = 0; i < converted.size(); ++i)
            converted[i] = CmykToBgr(samples + 4 * (offset + i), inverted);
        plan.Put(row, converted.data());
    }
    reader.ReadToEnd(samples);
}

void DrawJpegStretched(const std::uint8_t* data, std::size_t size, PixelView target, base::Rect rect)
{
    const DrawTarget targets[] = {{target, rect}};
    DrawJpeg(data, size, targets);
}

}  // namespace imaging
