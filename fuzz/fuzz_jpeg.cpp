// The JPEG path as the saver calls it: the holder loads the file (headers
// and EXIF orientation), then one drawing fills 1 to 3 targets laid out
// from the input's first bytes, with a progress hook that may abandon it.
// The oracle: libjpeg's plain full decode (its defaults, every row read),
// turned upright here by code of its own, then stretched by dropping and
// repeating rows and columns, equals the drawing; pixels outside the
// rectangles stay untouched.

#include "fuzz_support.h"
#include "base/error.h"
#include "imaging/exif.h"
#include "imaging/picture.h"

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

struct Abandoned {};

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
std::optional<win::PixelBuffer> PlainDecode(const std::vector<std::uint8_t>& file)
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
    win::PixelBuffer picture(static_cast<int>(info.output_width), static_cast<int>(info.output_height));
    const win::PixelView view = picture.View();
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

// Stored pixel (x, y) goes to the upright position the EXIF values name.
win::PixelBuffer Upright(const win::PixelBuffer& stored, int orientation)
{
    const int w = stored.Width(), h = stored.Height();
    const bool swap = orientation >= 5;
    win::PixelBuffer out(swap ? h : w, swap ? w : h);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            int ux = x, uy = y;
            switch (orientation) {
                case 2:
                    ux = w - 1 - x;
                    break;
                case 3:
                    ux = w - 1 - x, uy = h - 1 - y;
                    break;
                case 4:
                    uy = h - 1 - y;
                    break;
                case 5:
                    ux = y, uy = x;
                    break;
                case 6:
                    ux = h - 1 - y, uy = x;
                    break;
                case 7:
                    ux = h - 1 - y, uy = w - 1 - x;
                    break;
                case 8:
                    ux = y, uy = w - 1 - x;
                    break;
                default:
                    break;
            }
            out.View().Row(uy)[ux] = stored.View().Row(y)[x];
        }
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::Input input(data, size);
    const fuzz::Layout layout = fuzz::ReadLayout(input);
    const int throwAt = input.Byte() % 8;  // 0: never
    std::vector<std::uint8_t> file(input.Rest(), input.Rest() + input.RestSize());

    win::Picture picture;
    try {
        picture.LoadJpegData(file);
    } catch (const win::Error&) {
        return 0;
    }
    if (static_cast<unsigned long long>(picture.Width()) * picture.Height() > maxPixels) return 0;

    fuzz::Targets targets = fuzz::MakeTargets(layout, picture.Width(), picture.Height());
    int calls = 0;
    try {
        picture.StretchDraw(targets.targets, [&] {
            if (++calls == throwAt) throw Abandoned{};
        });
    } catch (const win::Error&) {
        return 0;
    } catch (const Abandoned&) {
        return 0;
    }
    std::optional<win::PixelBuffer> plain = PlainDecode(file);
    if (!plain) return 0;
    const int orientation = static_cast<int>(win::ReadJpegOrientation(file.data(), file.size()));
    fuzz::ExpectStretched(Upright(*plain, orientation), targets);
    return 0;
}
