/*
 * Builds the works that a worker runs to turn an order into a preview bitmap. Both end in
 * DrawPreview; the one that starts from a file goes through ReadPreview first. Each work holds its
 * own copy of the order, and its result carries the picture along, so that a later drawing can
 * start from it.
 */
#include "show/preview_preparation.h"

#include "show/preview_rect.h"

#include <span>
#include <utility>

namespace show {

namespace {

std::shared_ptr<imaging::Picture> ReadPreview(const PreviewOrder& order, const PreviewLoader& load,
                                              const base::KeepGoing& keepGoing)
{
    base::CheckKeepGoing(keepGoing);
    auto holder = std::make_shared<imaging::Picture>();
    load(order.file, *holder, keepGoing);
    return holder;
}

PreparedPreview DrawPreview(const PreviewOrder& order, std::shared_ptr<const imaging::Picture> picture,
                            const base::KeepGoing& keepGoing)
{
    base::CheckKeepGoing(keepGoing);
    PreparedPreview preview{order.dpi, order.background, imaging::PixelBuffer(order.width, order.height), nullptr};
    const imaging::PixelView pixels = preview.pixels.View();
    // The picture may leave a margin uncovered: at 96 dpi, a 400x300 picture in a 200x150 preview
    // gets 190x142 at (5, 4). Without a placement this fill is the whole preview.
    imaging::FillPixels(pixels, {0, 0, pixels.width, pixels.height}, order.background);
    if (auto rect = PreviewPlacement(order.width, order.height, order.dpi, picture->Width(), picture->Height())) {
        const imaging::DrawTarget target{pixels, *rect};
        picture->StretchDraw(std::span(&target, 1), keepGoing);
    }
    // Moved only now, as the placement and the drawing above still use it.
    preview.picture = std::move(picture);
    return preview;
}

}  // namespace

bool PreparedFor(const PreparedPreview& preview, const PreviewOrder& order)
{
    return preview.dpi == order.dpi && preview.background == order.background &&
           preview.pixels.Width() == order.width && preview.pixels.Height() == order.height;
}

PreviewWork PrepareOnWorker(PreviewOrder order, PreviewLoader load, std::shared_ptr<std::atomic<bool>> read)
{
    return
        [order = std::move(order), load = std::move(load), read = std::move(read)](const base::KeepGoing& keepGoing) {
            std::shared_ptr<imaging::Picture> picture = ReadPreview(order, load, keepGoing);
            // Stays false if the load raises; set before the drawing, so that
            // PreviewRequests::LetGo stops this work instead of keeping it.
            read->store(true);
            return DrawPreview(order, std::move(picture), keepGoing);
        };
}

PreviewWork DrawAgainOnWorker(std::shared_ptr<const imaging::Picture> picture, PreviewOrder order)
{
    return [picture = std::move(picture), order = std::move(order)](const base::KeepGoing& keepGoing) {
        return DrawPreview(order, picture, keepGoing);
    };
}

}  // namespace show
