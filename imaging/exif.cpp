/*
 * Walks a JPEG file's marker segments to the first one with EXIF data and takes the orientation
 * from the first directory of the TIFF structure inside. The reads of that structure go through
 * one bounds-checked view, whose byte order has to be settled before numbers are read from it. A
 * failed read travels up as an empty optional and ends as the normal orientation.
 */
#include "imaging/exif.h"

#include <cstring>
#include <optional>

namespace imaging {

namespace {

constexpr std::uint8_t exifSignature[] = {'E', 'x', 'i', 'f', 0, 0};
constexpr std::uint16_t orientationTag = 0x0112;
constexpr std::uint16_t typeShort = 3;
constexpr std::size_t entrySize = 12;

// The TIFF structure after the signature; offsets in it count from its start.
class Tiff {
public:
    // Keeps the pointer without copying, so the segment must outlive this object.
    Tiff(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

    bool ReadByteOrder()
    {
        // The header takes 8 bytes: two for the byte order, two for the number 42, four for the
        // first directory's offset.
        if (size_ < 8) return false;
        if (data_[0] == 'I' && data_[1] == 'I')
            bigEndian_ = false;
        else if (data_[0] == 'M' && data_[1] == 'M')
            bigEndian_ = true;
        else
            return false;
        // Read in the order just set; an empty result compares unequal to 42 and fails too.
        return U16(2) == 42;
    }

    std::optional<std::uint16_t> U16(std::uint64_t at) const
    {
        // The first test keeps the subtraction from wrapping. With 10 bytes, offset 8 passes and
        // offset 9 fails, as only one byte is left.
        if (at > size_ || size_ - at < 2) return std::nullopt;
        const std::uint8_t* p = data_ + at;
        return static_cast<std::uint16_t>(bigEndian_ ? p[0] << 8 | p[1] : p[1] << 8 | p[0]);
    }
    std::optional<std::uint32_t> U32(std::uint64_t at) const
    {
        // Two halves in file order: big-endian 00 00 00 08 gives 0 and 8, little-endian 08 00 00
        // 00 gives 8 and 0, and both make 8.
        auto first = U16(at), second = U16(at + 2);
        if (!first || !second) return std::nullopt;
        return bigEndian_ ? std::uint32_t{*first} << 16 | *second : std::uint32_t{*second} << 16 | *first;
    }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    bool bigEndian_ = false;
};

std::optional<std::uint16_t> FindOrientation(const Tiff& tiff)
{
    auto ifd = tiff.U32(4);
    if (!ifd) return std::nullopt;
    auto count = tiff.U16(*ifd);
    if (!count) return std::nullopt;
    // At most 65535 entries, each read checked: the loop ends early at the
    // segment's end.
    for (std::uint64_t i = 0; i < *count; ++i) {
        // Past the two-byte entry count: with the directory at 8, entry 1 starts at 8 + 2 + 12 =
        // 22. In 64 bits the sum cannot wrap, even for an offset near 2^32.
        std::uint64_t entry = std::uint64_t{*ifd} + 2 + i * entrySize;
        auto tag = tiff.U16(entry);
        if (!tag) return std::nullopt;
        if (*tag != orientationTag) continue;
        auto type = tiff.U16(entry + 2);
        auto values = tiff.U32(entry + 4);
        // A type or count that could not be read compares unequal and is refused here as well.
        if (type != typeShort || values != 1u) return std::nullopt;
        return tiff.U16(entry + 8);  // a single short sits at the start of the value field
    }
    return std::nullopt;
}

}  // namespace

Orientation ReadExifOrientation(const std::uint8_t* segment, std::size_t size)
{
    if (size < sizeof exifSignature || std::memcmp(segment, exifSignature, sizeof exifSignature) != 0)
        return Orientation::normal;
    Tiff tiff(segment + sizeof exifSignature, size - sizeof exifSignature);
    if (!tiff.ReadByteOrder()) return Orientation::normal;
    auto value = FindOrientation(tiff);
    if (!value || *value < 1 || *value > 8) return Orientation::normal;
    return static_cast<Orientation>(*value);
}

Orientation ReadJpegOrientation(const std::uint8_t* data, std::size_t size)
{
    if (size < 4 || data[0] != 0xFF || data[1] != 0xD8) return Orientation::normal;
    // Each step passes at least one byte, so the walk ends within the data.
    for (std::size_t at = 2; at + 1 < size;) {
        if (data[at] != 0xFF) return Orientation::normal;
        const std::uint8_t marker = data[at + 1];
        if (marker == 0xFF) {  // fill byte before a marker
            ++at;
            continue;
        }
        if (marker == 0xD9 || marker == 0xDA) return Orientation::normal;  // end of picture, first scan
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {        // markers without a length
            at += 2;
            continue;
        }
        if (size - at < 4) return Orientation::normal;
        // The length counts its own two bytes. A marker at 2 with length 16 has 14 bytes of
        // contents from 6 on, and the next marker is at 20.
        const std::size_t length = std::size_t{data[at + 2]} << 8 | data[at + 3];
        if (length < 2 || length > size - at - 2) return Orientation::normal;
        const std::uint8_t* contents = data + at + 4;
        // APP1 segments also carry other data, such as XMP; those are stepped over.
        if (marker == 0xE1 && length - 2 >= sizeof exifSignature &&
            std::memcmp(contents, exifSignature, sizeof exifSignature) == 0)
            return ReadExifOrientation(contents, length - 2);
        at += 2 + length;
    }
    return Orientation::normal;
}

}  // namespace imaging
