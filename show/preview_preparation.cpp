#include "show/preview_preparation.h"

#include "show/preview_rect.h"

#include <span>
#include <utility>

namespace show {

PreparedPreview PreparePreview(const PreviewOrder& order, const PreviewLoader& load, const base::KeepGoing& keepGoing)
{
    base::CheckKeepGoing(keepGoing);
    imaging::Picture holder;
    load(order.file, holder, keepGoing);
    base::CheckKeepGoing(keepGoing);

    PreparedPreview preview{order.dpi, imaging::PixelBuffer(order.width, order.height)};
    const imaging::PixelView pixels = preview.pixels.View();
    imaging::FillPixels(pixels, {0, 0, pixels.width, pixels.height}, order.background);
    if (auto rect = PreviewPlacement(order.width, order.height, order.dpi, holder.Width(), holder.Height())) {
        const imaging::DrawTarget target{pixels, *rect};
        holder.StretchDraw(std::span(&target, 1), keepGoing);
    }
    return preview;
}

PreviewPreparation::PreviewPreparation(PreviewOrder order, PreviewLoader load, std::function<void()> ready,
                                       base::WaitCanceller cancelReads)
    : file_(order.file),
      worker_([order = std::move(order), load = std::move(load)](
                  const base::KeepGoing& keepGoing) { return PreparePreview(order, load, keepGoing); },
              std::move(ready), std::move(cancelReads))
{
}

}  // namespace show
