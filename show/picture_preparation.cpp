#include "show/picture_preparation.h"

#include <utility>

namespace show {

namespace {

//--- The preparation ------------------------------------------------------------

void ClearStagedPictures(std::vector<MonitorStage>& stages)
{
    for (MonitorStage& stage : stages) {
        imaging::PixelView staged = stage.staged.View();
        imaging::FillPixels(staged, {0, 0, staged.width, staged.height}, 0);
    }
}

// Decodes the picture once, straight into the staged picture of every monitor.
void DrawOnEveryMonitor(std::vector<MonitorStage>& stages, const imaging::Picture& holder,
                        const base::KeepGoing& keepGoing)
{
    std::vector<imaging::DrawTarget> targets;
    for (MonitorStage& stage : stages) {
        // FitPicture sets stage.picture, so it must come before the target that copies that
        // rectangle. The targets hold views of the stages' pixels, so no staged buffer may be
        // replaced until StretchDraw returns.
        FitPicture(stage, holder.Width(), holder.Height());
        targets.push_back({stage.staged.View(), stage.picture});
    }
    holder.StretchDraw(targets, keepGoing);
}

using TakeRecycled = std::function<std::vector<imaging::PixelBuffer>()>;

// A stage for every monitor with a black staged picture and its tiles,
// taking over the recycled buffers; made only once the file has been read,
// so that a worker waiting on storage holds no new set, nor the old one.
std::vector<MonitorStage> LayOutStages(const PreparationOrder& order, const TakeRecycled& takeRecycled,
                                       const base::KeepGoing& keepGoing)
{
    // Checked before taking, so that a stopped worker leaves the buffers in the offer for Withdraw
    // to release.
    base::CheckKeepGoing(keepGoing);
    std::vector<imaging::PixelBuffer> recycled = takeRecycled();
    std::vector<MonitorStage> stages = StagesFor(order.monitors);
    for (size_t i = 0; i < stages.size(); ++i) {
        // A stop may fall between the check above and the taking, which then yields nothing. This
        // check ends the work before LayOutTiles allocates a whole new set.
        base::CheckKeepGoing(keepGoing);
        // Buffers are matched by position, and LayOutTiles replaces one whose size differs from
        // its monitor's. With two buffers and three monitors, the third gets a new one.
        if (i < recycled.size()) stages[i].staged = std::move(recycled[i]);
        LayOutTiles(stages[i], order.tileWidth, order.tileHeight);
    }
    return stages;
}

// Reads the file, if there is one and it exists: a file that cannot be read
// is a failure, and the built-in picture takes its turn.
std::shared_ptr<ReadPicture> ReadFile(const std::wstring& file, const PictureSources& sources,
                                      const base::KeepGoing& keepGoing)
{
    auto read = std::make_shared<ReadPicture>();
    read->file = file;
    if (file.empty()) return read;
    base::CheckKeepGoing(keepGoing);
    // Only std::exception is caught. Stopped must not derive from it, or a stop would be listed as
    // a failure and the work would go on; the same holds for the handlers in Stage.
    try {
        if (sources.exists(file)) {
            sources.load(file, read->holder, keepGoing);
            // Set only after `load` returns, so that a holder left half-filled by an error is not
            // drawn.
            read->loaded = true;
        }
    } catch (const std::exception&) {
        read->failures.push_back({file, std::current_exception()});
    }
    return read;
}

// Leaves `read` unchanged, since it may be staged again: reading failures are copied from it and
// so reported each time, while a decoding failure is found anew. An error from LayOutStages is not
// caught here, as without stages there is nothing to draw on.
PreparedPicture Stage(std::shared_ptr<const ReadPicture> read, const PreparationOrder& order,
                      const PictureSources& sources, const TakeRecycled& takeRecycled, const base::KeepGoing& keepGoing)
{
    PreparedPicture prepared;
    prepared.failures = read->failures;
    prepared.monitors = order.monitors;
    prepared.stages = LayOutStages(order, takeRecycled, keepGoing);
    if (read->loaded) {
        try {
            DrawOnEveryMonitor(prepared.stages, read->holder, keepGoing);
            // Moved only once the drawing has succeeded, because the handler below still needs the
            // file name.
            prepared.read = std::move(read);
            return prepared;
        } catch (const std::exception&) {
            // Damage found half-way: nothing of the half-drawn picture stays.
            prepared.failures.push_back({read->file, std::current_exception()});
            ClearStagedPictures(prepared.stages);
        }
    }
    try {
        imaging::Picture builtIn;
        sources.loadBuiltIn(builtIn);
        DrawOnEveryMonitor(prepared.stages, builtIn, keepGoing);
    } catch (const std::exception&) {
        prepared.failures.push_back({L"", std::current_exception()});
        // With the built-in picture failing too, the result is still complete: black stages with
        // their tiles, and the failures listed.
        ClearStagedPictures(prepared.stages);
    }
    prepared.read = std::move(read);
    return prepared;
}

}  // namespace

//--- The worker -----------------------------------------------------------------

std::vector<imaging::PixelBuffer> StagedPicturesOffer::Take()
{
    // Take and Withdraw both empty the list under the lock, so whichever comes first gets the
    // buffers and the other finds none.
    std::lock_guard lock(mutex_);
    return std::exchange(pictures_, {});
}

void StagedPicturesOffer::Withdraw() noexcept
{
    // Declared outside the locked block, so that the buffers are freed after the mutex is released
    // and Take does not wait for that.
    std::vector<imaging::PixelBuffer> withdrawn;
    {
        std::lock_guard lock(mutex_);
        withdrawn.swap(pictures_);
    }
}

namespace {

// Takes the recycled pictures out of the order into an offer of their own.
std::shared_ptr<StagedPicturesOffer> OfferRecycled(PreparationOrder& order)
{
    return std::make_shared<StagedPicturesOffer>(std::exchange(order.recycled, {}));
}

}  // namespace

PreparationWork PrepareOnWorker(PreparationOrder order, PictureSources sources)
{
    // Must come before the order is moved into the job. Otherwise the job's own copy would hold
    // the buffers and Withdraw could not release them.
    std::shared_ptr<StagedPicturesOffer> offer = OfferRecycled(order);
    return {[order = std::move(order), sources = std::move(sources), offer](const base::KeepGoing& keepGoing) {
                return Stage(
                    ReadFile(order.file, sources, keepGoing), order, sources, [&offer] { return offer->Take(); },
                    keepGoing);
            },
            offer};
}

PreparationWork StageAgainOnWorker(std::shared_ptr<const ReadPicture> read, PreparationOrder order,
                                   PictureSources sources)
{
    std::shared_ptr<StagedPicturesOffer> offer = OfferRecycled(order);
    return {[read = std::move(read), order = std::move(order), sources = std::move(sources),
             offer](const base::KeepGoing& keepGoing) {
                base::CheckKeepGoing(keepGoing);
                return Stage(
                    read, order, sources, [&offer] { return offer->Take(); }, keepGoing);
            },
            offer};
}

}  // namespace show
