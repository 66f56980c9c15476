#include "show/preview_requests.h"

#include <utility>

namespace show {

PreviewRequests::PreviewRequests(PreviewSeams seams) : seams_(std::move(seams)), handOver_(seams_.handOver) {}

void PreviewRequests::Request(const std::wstring& file)
{
    // The picture being prepared: its reply finds the preview as it is then.
    if (Busy() && inFlight_.file == file) return;
    LetGo();
    const auto letGo = letGo_.find(file);
    if (letGo != letGo_.end()) {
        Preparation preparation = std::move(letGo->second);
        letGo_.erase(letGo);
        if (handOver_.TakeOver(preparation.number)) {
            inFlight_ = std::move(preparation);
            return;
        }
    }
    auto read = std::make_shared<std::atomic<bool>>(false);
    Start(file, PrepareOnWorker(seams_.orderFor(file), seams_.load, read), read);
}

void PreviewRequests::StopAll()
{
    handOver_.StopAll();
    letGo_.clear();
}

// Let go while its read waits, stopped once it has read: a read that the
// system may not cancel goes on either way, and is taken over if its file
// is chosen again.
void PreviewRequests::LetGo()
{
    if (!Busy()) return;
    if (inFlight_.read->load()) {
        handOver_.Stop();
        return;
    }
    letGo_[inFlight_.file] = inFlight_;
    handOver_.LetGo();
}

void PreviewRequests::Start(const std::wstring& file, PreviewWork work, std::shared_ptr<std::atomic<bool>> read)
{
    const base::HandOverNumber number = handOver_.Start(
        std::move(work), [this, file](PreparedPreview preview) { Prepared(file, std::move(preview)); },
        [](std::exception_ptr error) { std::rethrow_exception(error); }, seams_.cancelReads);
    inFlight_ = {file, number, std::move(read)};
}

// A preview drawn for a size, DPI or colour that the preview no longer has
// is drawn again from the picture it read.
void PreviewRequests::Prepared(const std::wstring& file, PreparedPreview preview)
{
    const PreviewOrder order = seams_.orderFor(file);
    if (!PreparedFor(preview, order)) {
        Start(file, DrawAgainOnWorker(std::move(preview.picture), order), std::make_shared<std::atomic<bool>>(true));
        return;
    }
    seams_.show(file, preview);
}

}  // namespace show
