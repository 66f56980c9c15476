#include "imaging/bmp_decoder.h"

#include "base/error.h"

#include <algorithm>
#include <array>
#include <bit>
#include <vector>

namespace imaging {

namespace {

const wchar_t* const invalidBitmapText = L"Bitmap ist ung\u00fcltig";

// Larger bitmaps are refused before anything is allocated for them.
constexpr std::uint64_t maxPixels = std::uint64_t{1} << 26;

constexpr std::uint64_t fileHeaderSize = 14;                  // BITMAPFILEHEADER
constexpr std::uint32_t coreHeaderSize = 12;                  // BITMAPCOREHEADER (OS/2 1.x)
constexpr std::uint32_t infoHeaderSize = 40;                  // BITMAPINFOHEADER
constexpr std::uint64_t headerFieldsAt = fileHeaderSize + 4;  // after the header's size field

enum Compression : std::uint32_t {
    compressionRgb = 0,
    compressionRle8 = 1,
    compressionRle4 = 2,
    compressionBitfields = 3,
};

[[noreturn]] void RaiseInvalid()
{
    base::Raise(base::Error(invalidBitmapText, L"EInvalidGraphic"));
}

//--- Reading the file -------------------------------------------------------

// Every read is checked against the end of the data; one past it means a
// broken file.
class FileBytes {
public:
    FileBytes(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

    const std::uint8_t* At(std::uint64_t offset, std::uint64_t length) const
    {
        if (offset > size_ || length > size_ - offset) RaiseInvalid();
        return data_ + offset;
    }
    std::uint8_t U8(std::uint64_t offset) const { return *At(offset, 1); }
    std::uint16_t U16(std::uint64_t offset) const
    {
        const std::uint8_t* p = At(offset, 2);
        return static_cast<std::uint16_t>(p[0] | p[1] << 8);
    }
    std::uint32_t U32(std::uint64_t offset) const { return Little32(At(offset, 4)); }
    std::int32_t I32(std::uint64_t offset) const { return static_cast<std::int32_t>(U32(offset)); }

    static std::uint32_t Little32(const std::uint8_t* p)
    {
        return p[0] | p[1] << 8 | p[2] << 16 | static_cast<std::uint32_t>(p[3]) << 24;
    }

private:
    const std::uint8_t* data_;
    std::size_t size_;
};

// The fields of either header form; the core header has 16-bit sizes and
// no compression or palette size.
struct Header {
    std::uint32_t size = 0;
    std::int64_t width = 0;
    std::int64_t height = 0;  // negative: rows top-down
    std::uint16_t planes = 0;
    std::uint16_t bitCount = 0;
    std::uint32_t compression = compressionRgb;
    std::uint32_t coloursUsed = 0;
};

Header ReadHeader(const FileBytes& file)
{
    if (file.U8(0) != 'B' || file.U8(1) != 'M') RaiseInvalid();
    Header h;
    h.size = file.U32(fileHeaderSize);
    if (h.size == coreHeaderSize) {
        h.width = file.U16(headerFieldsAt);
        h.height = file.U16(headerFieldsAt + 2);
        h.planes = file.U16(headerFieldsAt + 4);
        h.bitCount = file.U16(headerFieldsAt + 6);
        return h;
    }
    if (h.size != infoHeaderSize && h.size != 52 && h.size != 56 && h.size != 108 && h.size != 124) RaiseInvalid();
    file.At(fileHeaderSize, h.size);
    h.width = file.I32(headerFieldsAt);
    h.height = file.I32(headerFieldsAt + 4);
    h.planes = file.U16(headerFieldsAt + 8);
    h.bitCount = file.U16(headerFieldsAt + 10);
    h.compression = file.U32(headerFieldsAt + 12);
    h.coloursUsed = file.U32(headerFieldsAt + 28);
    return h;
}

bool IsSupportedFormat(const Header& h)
{
    const std::uint16_t depth = h.bitCount;
    if (h.size == coreHeaderSize) return depth == 1 || depth == 4 || depth == 8 || depth == 24;
    switch (h.compression) {
        case compressionRgb:
            return depth == 1 || depth == 4 || depth == 8 || depth == 16 || depth == 24 || depth == 32;
        case compressionRle8:
            return depth == 8 && h.height > 0;
        case compressionRle4:
            return depth == 4 && h.height > 0;
        case compressionBitfields:
            return depth == 16 || depth == 32;
        default:
            return false;
    }
}

//--- Layout -----------------------------------------------------------------

// One colour channel of a 16- or 32-bit pixel, scaled to 8 bits.
struct Channel {
    std::uint32_t mask = 0;
    int shift = 0;
    int bits = 0;

    std::uint8_t Of(std::uint32_t pixel) const
    {
        std::uint32_t value = (pixel & mask) >> shift;
        if (bits >= 8) return static_cast<std::uint8_t>(value >> (bits - 8));
        std::uint32_t top = (1u << bits) - 1;
        return static_cast<std::uint8_t>((value * 255 + top / 2) / top);
    }
};

// A mask must be one run of set bits inside the pixel.
Channel MakeChannel(std::uint32_t mask, int bitCount)
{
    if (mask == 0 || (bitCount < 32 && (mask >> bitCount) != 0)) RaiseInvalid();
    int shift = std::countr_zero(mask);
    std::uint32_t run = mask >> shift;
    if ((run & (run + 1)) != 0) RaiseInvalid();
    return {mask, shift, std::popcount(run)};
}

struct Layout {
    int width = 0;
    int height = 0;
    bool topDown = false;
    int bitCount = 0;
    std::uint32_t compression = compressionRgb;
    std::uint64_t pixelsAt = 0;
    std::array<std::uint32_t, 256> palette{};  // black beyond the file's palette
    std::array<Channel, 3> channels{};         // red, green, blue of 16- and 32-bit pixels

    bool Rle() const { return compression == compressionRle8 || compression == compressionRle4; }
};

// Palette entries are RGBQUADs, after a core header RGBTRIPLEs. Only as
// many as the depth can index are read.
void ReadPalette(const FileBytes& file, const Header& h, Layout& layout)
{
    const std::uint32_t room = 1u << h.bitCount;
    const std::uint32_t count = (h.coloursUsed == 0 || h.coloursUsed > room) ? room : h.coloursUsed;
    const std::uint32_t entrySize = h.size == coreHeaderSize ? 3 : 4;
    const std::uint8_t* entry = file.At(fileHeaderSize + h.size, std::uint64_t{count} * entrySize);
    for (std::uint32_t i = 0; i < count; ++i, entry += entrySize)
        layout.palette[i] = Bgr(entry[2], entry[1], entry[0]);
}

// Bit-field masks follow a 40-byte header; the larger headers hold them at
// the same place.
void ReadChannels(const FileBytes& file, const Header& h, Layout& layout)
{
    std::array<std::uint32_t, 3> masks{0xFF0000, 0x00FF00, 0x0000FF};
    if (h.compression == compressionBitfields)
        for (int i = 0; i < 3; ++i)
            masks[i] = file.U32(fileHeaderSize + infoHeaderSize + 4 * i);
    else if (h.bitCount == 16)
        masks = {0x7C00, 0x03E0, 0x001F};
    if ((masks[0] & masks[1]) || (masks[0] & masks[2]) || (masks[1] & masks[2])) RaiseInvalid();
    for (int i = 0; i < 3; ++i)
        layout.channels[i] = MakeChannel(masks[i], h.bitCount);
}

Layout ReadLayout(const FileBytes& file)
{
    const Header h = ReadHeader(file);
    const std::int64_t rows = h.height < 0 ? -h.height : h.height;
    if (h.planes != 1 || h.width <= 0 || rows == 0 || !IsSupportedFormat(h)) RaiseInvalid();
    if (static_cast<std::uint64_t>(h.width) * static_cast<std::uint64_t>(rows) > maxPixels) RaiseInvalid();

    Layout layout;
    layout.width = static_cast<int>(h.width);
    layout.height = static_cast<int>(rows);
    layout.topDown = h.height < 0;
    layout.bitCount = h.bitCount;
    layout.compression = h.compression;
    layout.pixelsAt = file.U32(10);
    if (h.bitCount <= 8) ReadPalette(file, h, layout);
    if (h.bitCount == 16 || h.bitCount == 32) ReadChannels(file, h, layout);
    return layout;
}

//--- Uncompressed rows ------------------------------------------------------

std::uint32_t PaletteIndex(const std::uint8_t* row, int x, int bitCount)
{
    const int bit = x * bitCount;
    const int shift = 8 - bitCount - bit % 8;
    return (row[bit / 8] >> shift) & ((1u << bitCount) - 1);
}

// Decodes the columns [first, last) of one row into `out`.
void DecodeColumns(const Layout& layout, const std::uint8_t* in, Span columns, std::uint32_t* out)
{
    const auto masked = [&layout](std::uint32_t pixel) {
        const auto& c = layout.channels;
        return Bgr(c[0].Of(pixel), c[1].Of(pixel), c[2].Of(pixel));
    };
    for (int x = columns.first; x < columns.last; ++x, ++out) {
        const std::size_t at = static_cast<std::size_t>(x);
        switch (layout.bitCount) {
            case 24:
                *out = Bgr(in[3 * at + 2], in[3 * at + 1], in[3 * at]);
                break;
            case 16:
                *out = masked(in[2 * at] | in[2 * at + 1] << 8);
                break;
            case 32:
                *out = masked(FileBytes::Little32(in + 4 * at));
                break;
            default:
                *out = layout.palette[PaletteIndex(in, x, layout.bitCount)];
        }
    }
}

// Whether to go on is asked after this many rows, or RLE pairs.
constexpr int rowsPerSlice = 32;
constexpr std::uint32_t pairsPerSlice = 1u << 16;

// Rows are padded to 4 bytes; the file must hold all of them, padding
// included. Only the rows the plan takes are decoded.
const std::uint8_t* CheckedRows(const FileBytes& file, const Layout& layout, std::uint64_t& stride)
{
    stride = (std::uint64_t{static_cast<std::uint32_t>(layout.width)} * layout.bitCount + 31) / 32 * 4;
    return file.At(layout.pixelsAt, stride * static_cast<std::uint64_t>(layout.height));
}

void DrawRows(const FileBytes& file, const Layout& layout, const StretchPlan& plan, const base::KeepGoing& keepGoing)
{
    std::uint64_t stride = 0;
    const std::uint8_t* rows = CheckedRows(file, layout, stride);
    std::vector<std::uint32_t> decoded(static_cast<std::size_t>(plan.Columns().Length()));
    int sliced = 0;
    for (int y : plan.Rows()) {
        const std::uint64_t r = layout.topDown ? y : layout.height - 1 - y;
        DecodeColumns(layout, rows + r * stride, plan.Columns(), decoded.data());
        plan.Put(y, decoded.data());
        if (++sliced % rowsPerSlice == 0) base::CheckKeepGoing(keepGoing);
    }
}

//--- RLE --------------------------------------------------------------------

// Where an RLE bitmap's pixels go: rows counted from the bottom, the
// position kept within the bitmap, writes past its edges dropped. Only the
// columns the plan takes are kept, in one row; each row is handed to the
// plan when the position leaves it, and rows passed over (or never
// reached) are handed over black.
class RleRows {
public:
    RleRows(const StretchPlan& plan, int width, int height)
        : plan_(plan),
          width_(width),
          height_(height),
          row_(static_cast<std::size_t>(plan.Columns().Length())),
          black_(row_.size()),
          next_(static_cast<std::ptrdiff_t>(plan.Rows().size()) - 1)
    {
    }

    // The current row, counted from the bottom.
    int Row() const { return y_; }
    // How many pixels still fit in the current row.
    int Room() const { return y_ < height_ ? width_ - x_ : 0; }

    // Only ever called with Room() > 0.
    void Put(std::uint32_t colour)
    {
        const int column = x_ - plan_.Columns().first;
        if (column >= 0 && column < static_cast<int>(row_.size())) {
            row_[static_cast<std::size_t>(column)] = colour;
            dirty_ = true;
        }
        ++x_;
    }
    void EndLine()
    {
        MoveUp(1);
        x_ = 0;
    }
    void Move(int right, int up)
    {
        x_ = std::min(x_ + right, width_);
        MoveUp(up);
    }
    // The end of the bitmap: the rows above stay black.
    void Finish() { MoveUp(height_); }

private:
    // Hands over the current row and the rows passed over, black.
    void MoveUp(int rows)
    {
        if (rows <= 0 || y_ >= height_) return;
        const int last = static_cast<int>(std::min<long long>(static_cast<long long>(y_) + rows, height_));
        // Rows y_ .. last-1 (from the bottom) are done: stored rows
        // height_-1-y_ down to height_-last.
        const std::vector<int>& needed = plan_.Rows();
        for (; next_ >= 0 && needed[static_cast<std::size_t>(next_)] >= height_ - last; --next_) {
            const int stored = needed[static_cast<std::size_t>(next_)];
            plan_.Put(stored, stored == height_ - 1 - y_ ? row_.data() : black_.data());
        }
        if (dirty_) std::fill(row_.begin(), row_.end(), 0u);
        dirty_ = false;
        y_ = last;
    }

    const StretchPlan& plan_;
    const int width_;
    const int height_;
    std::vector<std::uint32_t> row_;
    const std::vector<std::uint32_t> black_;
    std::ptrdiff_t next_;  // the highest needed stored row not handed over yet
    bool dirty_ = false;
    int x_ = 0;
    int y_ = 0;
};

std::uint8_t Nibble(std::uint8_t byte, int i)
{
    return (i % 2 == 0) ? byte >> 4 : byte & 0x0F;
}

// Pairs of (count, index) are runs; a zero count escapes: 0 ends the line,
// 1 ends the bitmap, 2 moves by the next two bytes, more is that many
// indexes stored as they are, padded to 16 bits. Data that stop before the
// end-of-bitmap mark are a broken file. A run stops at its row's end, so
// that the work follows the pixels, not the length of the runs.
void DrawRle(const FileBytes& file, const Layout& layout, const StretchPlan& plan, const base::KeepGoing& keepGoing)
{
    RleRows canvas(plan, layout.width, layout.height);
    const bool rle4 = layout.compression == compressionRle4;
    const auto& palette = layout.palette;
    std::uint32_t pairs = 0;
    int sliceStart = 0;
    for (std::uint64_t at = layout.pixelsAt;;) {
        if (++pairs % pairsPerSlice == 0 || canvas.Row() - sliceStart >= rowsPerSlice) {
            sliceStart = canvas.Row();
            base::CheckKeepGoing(keepGoing);
        }
        const std::uint8_t count = file.U8(at);
        const std::uint8_t value = file.U8(at + 1);
        at += 2;
        if (count > 0) {
            const int n = std::min<int>(count, canvas.Room());
            for (int i = 0; i < n; ++i)
                canvas.Put(palette[rle4 ? Nibble(value, i) : value]);
        } else if (value == 0) {
            canvas.EndLine();
        } else if (value == 1) {
            canvas.Finish();
            return;
        } else if (value == 2) {
            const std::uint8_t* move = file.At(at, 2);
            canvas.Move(move[0], move[1]);
            at += 2;
        } else {
            const std::uint64_t bytes = rle4 ? (value + 1) / 2 : value;
            const std::uint8_t* indexes = file.At(at, bytes);
            const int n = std::min<int>(value, canvas.Room());
            for (int i = 0; i < n; ++i)
                canvas.Put(palette[rle4 ? Nibble(indexes[i / 2], i) : indexes[i]]);
            at += bytes + (bytes & 1);
        }
    }
}

}  // namespace

PictureSize ReadBmpSize(const std::uint8_t* data, std::size_t size)
{
    const FileBytes file(data, size);
    const Layout layout = ReadLayout(file);
    std::uint64_t stride = 0;
    if (!layout.Rle()) CheckedRows(file, layout, stride);
    return {layout.width, layout.height};
}

void DrawBmp(const std::uint8_t* data, std::size_t size, std::span<const DrawTarget> targets,
             const base::KeepGoing& keepGoing)
{
    const FileBytes file(data, size);
    const Layout layout = ReadLayout(file);
    const StretchPlan plan(layout.width, layout.height, Orientation::normal, targets);
    if (layout.Rle())
        DrawRle(file, layout, plan, keepGoing);  // walked even when nothing is drawn, for its damage
    else if (!plan.Empty())
        DrawRows(file, layout, plan, keepGoing);
    else
        ReadBmpSize(data, size);
}

PixelBuffer DecodeBmp(const std::uint8_t* data, std::size_t size)
{
    PictureSize picture = ReadBmpSize(data, size);
    PixelBuffer pixels(picture.width, picture.height);
    const DrawTarget whole[] = {{pixels.View(), {0, 0, picture.width, picture.height}}};
    DrawBmp(data, size, whole);
    return pixels;
}

}  // namespace imaging
