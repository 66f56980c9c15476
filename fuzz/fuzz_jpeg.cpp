// The JPEG path as the saver calls it: the holder loads the file (headers
// and EXIF orientation), then one drawing fills 1 to 3 targets laid out
// from the input's first bytes, and may be called off between slices.
// The oracle: libjpeg's plain full decode (its defaults, every row read),
// turned upright by the tests' own code (test_support::Oriented), then
// stretched by dropping and repeating rows and columns, equals the drawing;
// pixels outside the rectangles stay untouched.

#include "fuzz_support.h"
#include "imaging/exif.h"
#include "tests/support/pixels.h"

#include <csetjmp>
#include <optional>
#include <vector>

#include <jpeglib.h>
// jpeglib.h first: jerror.h needs its types.
#include <jerror.h>

namespace {

// Larger pictures are left out: their decode would make each run slow
// without reaching other code.
constexpr unsigned long long maxPixels = 1ull << 22;

struct Trap {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

[[noreturn]] void Fail(j_common_ptr cinfo)
{
    std::longjmp(reinterpret_cast<Trap*>(cinfo->err)->jump, 1);
}

// The decoder under test refuses files that end early; so does the oracle.
void OnMessage(j_common_ptr cinfo, int level)
{
    if (level < 0 && cinfo->err->msg_code == JWRN_JPEG_EOF) Fail(cinfo);
}

// Runs libjpeg calls that hold nothing with a destructor; false when
// libjpeg failed in them.
template <typename Step>
bool Trapped(Trap& trap, const Step& step)
{
    if (setjmp(trap.jump) != 0) return false;
    step();
    return true;
}

// libjpeg's full decode, BGRX; nothing for CMYK (the decoder's own
// conversion is checked by the unit tests) or on any failure.
std::optional<imaging::PixelBuffer> PlainDecode(const std::vector<std::uint8_t>& file)
{
    jpeg_decompress_struct info{};
    Trap trap{};
    info.err = jpeg_std_error(&trap.manager);
    trap.manager.error_exit = Fail;
    trap.manager.emit_message = OnMessage;
    struct Destroy {
        jpeg_decompress_struct* info;
        ~Destroy() { jpeg_destroy_decompress(info); }
    } destroy{&info};
    if (!Trapped(trap, [&] {
            jpeg_create_decompress(&info);
            info.mem->max_memory_to_use = 256L << 20;
            jpeg_mem_src(&info, file.data(), static_cast<unsigned long>(file.size()));
            jpeg_read_header(&info, TRUE);
        }))
        return std::nullopt;
    if (info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK ||
        static_cast<unsigned long long>(info.image_width) * info.image_height > maxPixels)
        return std::nullopt;
    info.out_color_space = JCS_EXT_BGRX;
    if (!Trapped(trap, [&] { jpeg_start_decompress(&info); })) return std::nullopt;
    imaging::PixelBuffer picture(static_cast<int>(info.output_width), static_cast<int>(info.output_height));
    const imaging::PixelView view = picture.View();
    if (!Trapped(trap, [&] {
            while (info.output_scanline < info.output_height) {
                auto out = reinterpret_cast<JSAMPROW>(view.Row(static_cast<int>(info.output_scanline)));
                jpeg_read_scanlines(&info, &out, 1);
            }
            jpeg_finish_decompress(&info);
        }))
        return std::nullopt;
    return picture;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto drawn = fuzz::LoadAndDraw(data, size, imaging::PictureFormat::Jpeg, maxPixels);
    if (!drawn) return 0;
    std::optional<imaging::PixelBuffer> plain = PlainDecode(drawn->file);
    if (!plain) return 0;
    const imaging::Orientation orientation = imaging::ReadJpegOrientation(drawn->file.data(), drawn->file.size());
    fuzz::ExpectStretched(test_support::Oriented(*plain, orientation), drawn->targets);
    return 0;
}
