#include "mainform/picture_preparation.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <utility>

namespace mainform {

namespace {

//--- Workers alive ------------------------------------------------------------

// Counts the workers that have not ended yet. Never destroyed: a worker
// that outlives the program's last moments still finds it.
class LiveWorkers {
public:
    static LiveWorkers& Get()
    {
        static LiveWorkers& live = *new LiveWorkers;
        return live;
    }

    void Started()
    {
        std::lock_guard lock(mutex_);
        ++count_;
    }
    void Ended()
    {
        std::lock_guard lock(mutex_);
        --count_;
        changed_.notify_all();
    }
    bool WaitForNone(std::chrono::milliseconds bound)
    {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, bound, [this] { return count_ == 0; });
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    int count_ = 0;
};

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
        FitPicture(stage, holder.Width(), holder.Height());
        targets.push_back({stage.staged.View(), stage.picture});
    }
    holder.StretchDraw(targets, keepGoing);
}

// A stage for every monitor with a black staged picture and its tiles,
// taking over the recycled buffers; made only once the file has been read,
// so that a worker waiting on storage holds no new set.
std::vector<MonitorStage> LayOutStages(PreparationOrder& order, const base::KeepGoing& keepGoing)
{
    std::vector<MonitorStage> stages = StagesFor(order.monitors);
    for (size_t i = 0; i < stages.size(); ++i) {
        base::CheckKeepGoing(keepGoing);
        if (i < order.recycled.size()) stages[i].staged = std::move(order.recycled[i]);
        LayOutTiles(stages[i], order.tileWidth, order.tileHeight);
    }
    order.recycled.clear();
    return stages;
}

}  // namespace

PreparedPicture PreparePicture(PreparationOrder order, const PictureSources& sources, const base::KeepGoing& keepGoing)
{
    PreparedPicture prepared;
    imaging::Picture holder;
    bool loaded = false;
    if (!order.file.empty()) {
        base::CheckKeepGoing(keepGoing);
        try {
            if (sources.exists(order.file)) {
                sources.load(order.file, holder, keepGoing);
                loaded = true;
            }
        } catch (const std::exception&) {
            prepared.failures.push_back({order.file, std::current_exception()});
        }
    }
    prepared.stages = LayOutStages(order, keepGoing);
    if (loaded) {
        try {
            DrawOnEveryMonitor(prepared.stages, holder, keepGoing);
            return prepared;
        } catch (const std::exception&) {
            // Damage found half-way: nothing of the half-drawn picture stays.
            prepared.failures.push_back({order.file, std::current_exception()});
            ClearStagedPictures(prepared.stages);
        }
    }
    try {
        sources.loadBuiltIn(holder);
        DrawOnEveryMonitor(prepared.stages, holder, keepGoing);
    } catch (const std::exception&) {
        prepared.failures.push_back({L"", std::current_exception()});
        ClearStagedPictures(prepared.stages);
    }
    return prepared;
}

//--- The worker -----------------------------------------------------------------

struct PicturePreparation::Shared {
    std::atomic<bool> stop{false};
    mutable std::mutex mutex;  // guards the rest
    bool ready = false;
    PreparedPicture result;
    std::exception_ptr error;  // what failed on the worker instead of a result
};

namespace {

struct Job {
    std::shared_ptr<PicturePreparation::Shared> shared;
    PreparationOrder order;
    PictureSources sources;
    std::function<void()> ready;
};

// The thread's entry: nothing leaves it. Everything the job holds is
// released before the worker counts itself out.
void Work(std::unique_ptr<Job> job) noexcept
{
    {
        std::unique_ptr<Job> owned = std::move(job);
        auto& shared = *owned->shared;
        const base::KeepGoing keepGoing = [&shared] { return !shared.stop.load(std::memory_order_relaxed); };
        PreparedPicture result;
        std::exception_ptr error;
        bool stopped = false;
        try {
            result = PreparePicture(std::move(owned->order), owned->sources, keepGoing);
        } catch (const base::Stopped&) {
            stopped = true;
        } catch (...) {
            error = std::current_exception();
        }
        if (!stopped) {
            {
                std::lock_guard lock(shared.mutex);
                shared.result = std::move(result);
                shared.error = error;
                shared.ready = true;
            }
            try {
                if (!shared.stop.load()) owned->ready();
            } catch (...) {
                // Saying so failed: the result stays to be taken all the same.
            }
        }
    }
    LiveWorkers::Get().Ended();
}

}  // namespace

PicturePreparation::PicturePreparation(PreparationOrder order, PictureSources sources, std::function<void()> ready)
    : shared_(std::make_shared<Shared>())
{
    auto job = std::make_unique<Job>(Job{shared_, std::move(order), std::move(sources), std::move(ready)});
    LiveWorkers::Get().Started();
    try {
        std::thread(Work, std::move(job)).detach();
    } catch (...) {
        LiveWorkers::Get().Ended();
        throw;
    }
}

PicturePreparation::~PicturePreparation()
{
    Stop();
}

void PicturePreparation::Stop() noexcept
{
    shared_->stop.store(true);
}

bool PicturePreparation::Ready() const
{
    std::lock_guard lock(shared_->mutex);
    return shared_->ready;
}

PreparedPicture PicturePreparation::Take()
{
    std::lock_guard lock(shared_->mutex);
    if (shared_->error) std::rethrow_exception(shared_->error);
    return std::move(shared_->result);
}

bool WaitForPreparationWorkers(std::chrono::milliseconds bound)
{
    return LiveWorkers::Get().WaitForNone(bound);
}

}  // namespace mainform
