#include "show/slideshow.h"

#include "base/dpi_scale.h"

#include <cstdlib>
#include <utility>

namespace show {

namespace {

// The 10-pixel rule, in pixels of a 96-dpi screen.
constexpr int mouseThreshold = 10;

}  // namespace

Slideshow::Slideshow(Settings settings, SlideshowSeams seams)
    : settings_(std::move(settings)), seams_(std::move(seams)), handOver_(seams_.handOver)
{
}

Slideshow::~Slideshow()
{
    if (offer_) offer_->Withdraw();
}

//--- The screen ----------------------------------------------------------------

// Moves the window over the virtual screen as it is now, with the back
// buffer black at the window's size; the stages of the old layout go. False
// when nothing changed since the last time. Raises when the back buffer
// cannot be made: the layout then counts as not covered, so the next call
// tries again.
bool Slideshow::CoverScreen()
{
    ScreenLayout layout = seams_.layout();
    if (layout == covered_ && seams_.backBuffer().bits) return false;
    stages_.clear();
    covered_ = {};
    seams_.cover(layout.virtualScreen);
    covered_ = std::move(layout);
    return true;
}

void Slideshow::ClearBackBuffer()
{
    const imaging::PixelView back = seams_.backBuffer();
    if (back.bits) imaging::FillPixels(back, {0, 0, back.width, back.height}, 0);
}

void Slideshow::CoverScreenFirst()
{
    try {
        CoverScreen();
    } catch (...) {
        NoteFailure(Failure::screenNotCovered, std::current_exception());
    }
}

SlideshowActions Slideshow::DisplayChanged()
{
    SlideshowActions actions;
    TakePointerStart();
    try {
        if (!CoverScreen()) return actions;
    } catch (...) {
        // The next tick tries again, as after any failure to stage. The
        // old picture must not stay on the screen meanwhile.
        NoteFailure(Failure::screenNotCovered, std::current_exception());
        StopPreparation();
        phase_ = RevealPhase::changingPicture;
        actions.clearScreen = true;
        actions.repaint = true;
        return actions;
    }
    actions.repaint = true;
    phase_ = RevealPhase::changingPicture;
    // A picture being prepared is the one whose turn it is: its preparation
    // goes on, and its reply stages it for the new monitors (Prepared).
    return actions;
}

//--- The cycle -----------------------------------------------------------------

SlideshowActions Slideshow::RevealTick()
{
    SlideshowActions actions;
    if (Preparing()) return actions;
    switch (phase_) {
        case RevealPhase::revealing:
            if (!RevealStep(stages_, seams_.backBuffer(), actions.revealed)) phase_ = RevealPhase::pauseStarting;
            break;
        case RevealPhase::pauseStarting:
            pauseElapsed_ = false;
            actions.startPauseTimer = true;
            phase_ = RevealPhase::pausing;
            break;
        case RevealPhase::pausing:
            if (pauseElapsed_) phase_ = RevealPhase::changingPicture;
            break;
        case RevealPhase::changingPicture:
            actions = ChangePicture();
            break;
    }
    return actions;
}

// The window is cleared at once and the back buffer with it: while the next
// picture is prepared, a repaint or a refused password must not bring the
// previous one back. The phase stays at the change of picture until the
// hand-over.
SlideshowActions Slideshow::ChangePicture()
{
    SlideshowActions actions = PrepareNextPicture();
    actions.stopPauseTimer = true;
    actions.restartRevealTimer = true;
    actions.clearScreen = true;
    return actions;
}

SlideshowActions Slideshow::PrepareNextPicture()
{
    SlideshowActions actions;
    if (Preparing()) return actions;  // one preparation at a time
    actions.revealInterval = static_cast<std::uint32_t>(settings_.interval);
    // Black first, also when the screen cannot be covered anew below.
    ClearBackBuffer();
    try {
        // Follows a change of the display that came without notice.
        CoverScreen();
    } catch (...) {
        NoteFailure(Failure::screenNotCovered, std::current_exception());
        phase_ = RevealPhase::changingPicture;
        actions.clearScreen = true;
        actions.repaint = true;
        return actions;
    }
    try {
        StartPreparation(ChooseNextPicture());
    } catch (...) {
        NoteFailure(Failure::pictureNotPrepared, std::current_exception());
        phase_ = RevealPhase::changingPicture;
    }
    return actions;
}

//--- The order of pictures -----------------------------------------------------

// The entry whose turn it is; an index past the list's end (a draw that
// went wrong) counts as a missing file.
std::wstring Slideshow::EntryAt(std::int32_t index) const
{
    if (index < 0 || static_cast<size_t>(index) >= settings_.pictures.size()) return {};
    return settings_.pictures[static_cast<size_t>(index)];
}

// Chooses the next picture and moves the index on past it, whether it then
// loads or not. Returns the file to load; empty for the built-in picture.
std::wstring Slideshow::ChooseNextPicture()
{
    const auto count = static_cast<std::int32_t>(settings_.pictures.size());
    if (settings_.RandomOrder()) nextIndex_ = seams_.random(count);
    if (count == 0) return {};
    chosenFile_ = EntryAt(nextIndex_);
    ++nextIndex_;
    if (nextIndex_ >= count) nextIndex_ = 0;
    return chosenFile_;
}

//--- The preparation -----------------------------------------------------------

// The staged pictures of the last picture, given to the worker to be used
// again: while a picture is prepared the window shows the back buffer only.
std::vector<imaging::PixelBuffer> Slideshow::TakeStagedPictures()
{
    std::vector<imaging::PixelBuffer> staged;
    for (MonitorStage& stage : stages_)
        staged.push_back(std::move(stage.staged));
    stages_.clear();
    return staged;
}

PreparationOrder Slideshow::OrderFor(const std::wstring& file, std::vector<imaging::PixelBuffer> recycled) const
{
    return {file, MonitorsInWindow(covered_.monitors, covered_.virtualScreen), settings_.tileWidth,
            settings_.tileHeight, std::move(recycled)};
}

// Starts the worker on `file` for the monitors as they are covered now.
void Slideshow::StartPreparation(const std::wstring& file)
{
    StartWork(PrepareOnWorker(OrderFor(file, TakeStagedPictures()), seams_.sources));
}

void Slideshow::StartWork(PreparationWork work)
{
    StopPreparation();
    handOver_.Start(
        std::move(work.work), [this](PreparedPicture picture) { Prepared(std::move(picture)); },
        [this](std::exception_ptr error) { PreparationFailed(std::move(error)); }, seams_.sources.cancelReads);
    offer_ = std::move(work.offer);
}

void Slideshow::StopPreparation()
{
    handOver_.Stop();
    if (offer_) offer_->Withdraw();
    offer_.reset();
}

SlideshowActions Slideshow::PictureAnnounced(std::size_t number)
{
    replied_ = {};
    handOver_.Arrived(number);
    return std::exchange(replied_, {});
}

SlideshowActions Slideshow::TakePreparedPicture()
{
    replied_ = {};
    handOver_.Check();
    return std::exchange(replied_, {});
}

// The reply to a preparation. A picture staged for monitors that have
// changed meanwhile is staged anew from what was read: the file is read once.
void Slideshow::Prepared(PreparedPicture picture)
{
    offer_.reset();
    if (picture.monitors != MonitorsInWindow(covered_.monitors, covered_.virtualScreen)) {
        std::vector<imaging::PixelBuffer> recycled;
        for (MonitorStage& stage : picture.stages)
            recycled.push_back(std::move(stage.staged));
        try {
            StartWork(StageAgainOnWorker(std::move(picture.read), OrderFor({}, std::move(recycled)), seams_.sources));
        } catch (...) {
            NoteFailure(Failure::pictureNotPrepared, std::current_exception());
            phase_ = RevealPhase::changingPicture;
        }
        return;
    }
    stages_ = std::move(picture.stages);
    for (const PictureFailure& failure : picture.failures)
        NotePictureFailure(failure);
    replied_.pauseInterval = static_cast<std::uint32_t>(settings_.pause);
    phase_ = RevealPhase::revealing;
}

// Nothing could be staged (no memory for the staged pictures or the tiles):
// the next tick tries again.
void Slideshow::PreparationFailed(std::exception_ptr error)
{
    offer_.reset();
    NoteFailure(Failure::pictureNotPrepared, std::move(error));
    phase_ = RevealPhase::changingPicture;
}

//--- Reports -------------------------------------------------------------------

void Slideshow::NotePictureFailure(const PictureFailure& failure)
{
    if (reportedFiles_.insert(failure.file).second) reports_.push_back(failure.error);
}

void Slideshow::NoteFailure(Failure kind, std::exception_ptr error)
{
    if (reportedFailures_.insert(kind).second) reports_.push_back(std::move(error));
}

std::exception_ptr Slideshow::TakeReport()
{
    if (reports_.empty()) return nullptr;
    std::exception_ptr report = std::move(reports_.front());
    reports_.pop_front();
    return report;
}

//--- The pointer ---------------------------------------------------------------

// The saver sees the physical pixels of a monitor of any scale, so the
// movement is counted in the scale of the monitor where the pointer started:
// at 200 % a hand's movement of the same length is twice as many pixels.
bool Slideshow::MovedBeyondThreshold(int x, int y) const
{
    const auto beyond = [this](long long moved) {
        return std::llabs(moved) * base::designDpi > static_cast<long long>(mouseThreshold) * pointerStart_.dpi;
    };
    return beyond(static_cast<long long>(x) - pointerStart_.x) || beyond(static_cast<long long>(y) - pointerStart_.y);
}

}  // namespace show
