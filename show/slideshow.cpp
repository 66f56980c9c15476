#include "show/slideshow.h"

#include "base/dpi_scale.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

namespace show {

namespace {

// The 10-pixel rule, in pixels of a 96-dpi screen.
constexpr int mouseThreshold = 10;

}  // namespace

Slideshow::Slideshow(Settings settings, SlideshowSeams seams)
    : settings_(std::move(settings)),
      seams_(std::move(seams)),
      first_(SeamsOf(0)),
      second_(SeamsOf(1)),
      builtIn_(SeamsOf(2))
{
}

Slideshow::~Slideshow()
{
    for (Preparation* preparation : {&first_, &second_, &builtIn_})
        if (preparation->offer) preparation->offer->Withdraw();
}

// The three preparations share the window's word and check: each word
// carries its preparation in its number, and the check runs while any needs it.
base::HandOverSeams Slideshow::SeamsOf(std::size_t which)
{
    return {
        [post = seams_.handOver.post, which](base::HandOverNumber number) { post(number * preparationCount + which); },
        [this, which](bool run) {
            checking_[which] = run;
            seams_.handOver.check(checking_[0] || checking_[1] || checking_[2]);
        },
        seams_.handOver.start};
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
        phase_ = RevealPhase::changingPicture;
        actions.clearScreen = true;
        actions.repaint = true;
        return actions;
    }
    actions.repaint = true;
    // A picture the screen waits for is staged anew for the new monitors as
    // it comes (Show); otherwise the next tick shows the next picture.
    if (!turn_) phase_ = RevealPhase::changingPicture;
    return actions;
}

//--- Nobody watching --------------------------------------------------------------

SlideshowActions Slideshow::DisplayPower(bool on)
{
    const bool wasSeen = Seen();
    displayOn_ = on;
    return SeenChanged(wasSeen);
}

SlideshowActions Slideshow::SessionPresence(bool present)
{
    const bool wasSeen = Seen();
    sessionPresent_ = present;
    return SeenChanged(wasSeen);
}

// The reveal timer stands still with the screen unseen (the window asks
// Seen); the pause and the turn limit count on from where they stood.
SlideshowActions Slideshow::SeenChanged(bool wasSeen)
{
    SlideshowActions actions;
    if (Seen() == wasSeen) return actions;
    const auto now = seams_.now();
    if (!Seen()) {
        unseenSince_ = now;
        actions.stopPauseTimer = true;
        actions.restartRevealTimer = true;
        return actions;
    }
    const auto away = now - unseenSince_;
    changedAt_ += away;
    pauseStartedAt_ += away;
    actions.restartRevealTimer = true;
    if (phase_ == RevealPhase::pausing && !pauseElapsed_) {
        const auto left = std::chrono::milliseconds(settings_.pause) -
                          std::chrono::duration_cast<std::chrono::milliseconds>(now - pauseStartedAt_);
        actions.pauseInterval = static_cast<std::uint32_t>(std::max<std::int64_t>(left.count(), 1));
        actions.startPauseTimer = true;
    }
    if (phase_ != RevealPhase::changingPicture) StartAheadIfDue();
    return actions;
}

std::optional<std::chrono::milliseconds> Slideshow::UntilTurnLimit() const
{
    if (!turn_ || turn_ == &builtIn_ || !Seen()) return std::nullopt;
    const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(seams_.now() - changedAt_);
    return std::max(pictureTurnLimit - waited, std::chrono::milliseconds(0));
}

//--- The cycle -----------------------------------------------------------------

SlideshowActions Slideshow::RevealTick()
{
    SlideshowActions actions;
    if (turn_ || !Seen()) return actions;
    switch (phase_) {
        case RevealPhase::revealing:
            if (!RevealStep(stages_, seams_.backBuffer(), actions.revealed)) phase_ = RevealPhase::pauseStarting;
            break;
        case RevealPhase::pauseStarting:
            pauseElapsed_ = false;
            pauseStartedAt_ = seams_.now();
            actions.pauseInterval = static_cast<std::uint32_t>(settings_.pause);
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

// A tick queued as the screen went unseen is no end of the pause: that is
// counted anew when it is seen again.
void Slideshow::PauseElapsed()
{
    if (Seen()) pauseElapsed_ = true;
}

// The window is cleared at once and the back buffer with it: while the next
// picture is staged, a repaint or a refused password must not bring the
// previous one back.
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
    if (turn_) return actions;  // the picture of this change is coming
    actions.revealInterval = static_cast<std::uint32_t>(settings_.interval);
    // Black first, also when the screen cannot be covered anew below.
    ClearBackBuffer();
    for (MonitorStage& stage : stages_)
        spare_.push_back(std::move(stage.staged));
    stages_.clear();
    phase_ = RevealPhase::changingPicture;
    try {
        // Follows a change of the display that came without notice.
        CoverScreen();
    } catch (...) {
        NoteFailure(Failure::screenNotCovered, std::current_exception());
        actions.clearScreen = true;
        actions.repaint = true;
        return actions;
    }
    changedAt_ = seams_.now();
    if (nextError_) NoteFailure(Failure::pictureNotPrepared, std::exchange(nextError_, nullptr));
    try {
        // A late picture first: it missed its turn already.
        if (lateHeld_) {
            PreparedPicture late = std::move(*lateHeld_);
            lateHeld_.reset();
            Show(std::move(late), Other(ahead_), actions);
            return actions;
        }
        if (!next_) StartAhead();
        if (next_) {
            PreparedPicture next = std::move(*next_);
            next_.reset();
            Show(std::move(next), *ahead_, actions);
        } else if (ahead_->handOver.Busy()) {
            turn_ = ahead_;
        }
        // Otherwise nobody sees the screen: the next tick once it is seen
        // tries again.
    } catch (...) {
        NoteFailure(Failure::pictureNotPrepared, std::current_exception());
        turn_ = nullptr;
    }
    return actions;
}

SlideshowActions Slideshow::TurnLimitTick()
{
    replied_ = {};
    if (!UntilTurnLimit() || *UntilTurnLimit() > std::chrono::milliseconds(0)) return replied_;
    // The picture goes on being read: as the late picture when none is held
    // yet, or else as the next picture still. Either way its file is read once.
    Preparation* missed = turn_;
    if (!late_ && !lateHeld_) {
        late_ = missed;
        if (ahead_ == missed) ahead_ = &Other(missed);
    }
    turn_ = &builtIn_;
    try {
        StartWork(builtIn_, PrepareOnWorker(OrderFor({}, TakeSpare()), seams_.sources), {});
    } catch (...) {
        NoteFailure(Failure::pictureNotPrepared, std::current_exception());
        turn_ = nullptr;
    }
    return std::exchange(replied_, {});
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
    std::wstring file = EntryAt(nextIndex_);
    ++nextIndex_;
    if (nextIndex_ >= count) nextIndex_ = 0;
    return file;
}

//--- The preparation -----------------------------------------------------------

// The last pictures' staged pictures, given to the next preparation to be
// used again.
std::vector<imaging::PixelBuffer> Slideshow::TakeSpare()
{
    return std::exchange(spare_, {});
}

PreparationOrder Slideshow::OrderFor(const std::wstring& file, std::vector<imaging::PixelBuffer> recycled) const
{
    return {file, MonitorsInWindow(covered_.monitors, covered_.virtualScreen), settings_.tileWidth,
            settings_.tileHeight, std::move(recycled)};
}

// Chooses the next picture and has it prepared ahead, for the monitors as
// they are covered now, unless one is already prepared or nobody sees the
// screen. A file whose late read goes on, or whose late picture is held, is
// not read again: that read becomes the next picture's. Raises when no
// worker can be started.
void Slideshow::StartAhead()
{
    if (ahead_->handOver.Busy() || next_ || !Seen()) return;
    const std::wstring file = ChooseNextPicture();
    if (!file.empty() && late_ && late_->file == file) {
        ahead_ = std::exchange(late_, nullptr);
        return;
    }
    if (!file.empty() && lateHeld_ && lateHeldFile_ == file) {
        next_ = std::move(lateHeld_);
        lateHeld_.reset();
        return;
    }
    StartWork(*ahead_, PrepareOnWorker(OrderFor(file, TakeSpare()), seams_.sources), file);
}

// A failure to start is the next picture's: reported at its change.
void Slideshow::StartAheadIfDue()
{
    try {
        StartAhead();
    } catch (...) {
        nextError_ = std::current_exception();
    }
}

void Slideshow::StartWork(Preparation& on, PreparationWork work, const std::wstring& file)
{
    on.handOver.Stop();
    if (on.offer) on.offer->Withdraw();
    on.offer.reset();
    on.handOver.Start(
        std::move(work.work), [this, &on](PreparedPicture picture) { Prepared(on, std::move(picture)); },
        [this, &on](std::exception_ptr error) { PreparationFailed(on, std::move(error)); }, seams_.sources.cancelReads);
    on.offer = std::move(work.offer);
    on.file = file;
}

void Slideshow::StopPreparation()
{
    for (Preparation* preparation : {&first_, &second_, &builtIn_}) {
        preparation->handOver.Stop();
        if (preparation->offer) preparation->offer->Withdraw();
        preparation->offer.reset();
    }
    late_ = nullptr;
    turn_ = nullptr;
}

SlideshowActions Slideshow::PictureAnnounced(std::size_t number)
{
    replied_ = {};
    Preparation* preparations[] = {&first_, &second_, &builtIn_};
    preparations[number % preparationCount]->handOver.Arrived(number / preparationCount);
    return std::exchange(replied_, {});
}

SlideshowActions Slideshow::TakePreparedPicture()
{
    replied_ = {};
    for (Preparation* preparation : {&first_, &second_, &builtIn_})
        preparation->handOver.Check();
    return std::exchange(replied_, {});
}

// The picture of this change, revealed from the next tick on; the next one
// is prepared meanwhile. A picture staged for monitors that have changed
// since is staged anew from what was read (the file is read once), on the
// preparation it came from, and the screen waits for it. Raises when no
// worker can be started for that.
void Slideshow::Show(PreparedPicture picture, Preparation& from, SlideshowActions& actions)
{
    if (picture.monitors != MonitorsInWindow(covered_.monitors, covered_.virtualScreen)) {
        std::vector<imaging::PixelBuffer> recycled = TakeSpare();
        for (MonitorStage& stage : picture.stages)
            recycled.push_back(std::move(stage.staged));
        const std::wstring file = picture.read ? picture.read->file : std::wstring();
        StartWork(from, StageAgainOnWorker(std::move(picture.read), OrderFor({}, std::move(recycled)), seams_.sources),
                  file);
        turn_ = &from;
        return;
    }
    turn_ = nullptr;
    chosenFile_ = from.file;
    stages_ = std::move(picture.stages);
    for (const PictureFailure& failure : picture.failures)
        NotePictureFailure(failure);
    actions.pauseInterval = static_cast<std::uint32_t>(settings_.pause);
    phase_ = RevealPhase::revealing;
    StartAheadIfDue();
}

// The reply to a preparation: the picture the screen waits for is shown; the
// next picture, or a late one, waits for its change.
void Slideshow::Prepared(Preparation& from, PreparedPicture picture)
{
    from.offer.reset();
    if (&from == turn_) {
        try {
            Show(std::move(picture), from, replied_);
        } catch (...) {
            NoteFailure(Failure::pictureNotPrepared, std::current_exception());
            turn_ = nullptr;
            phase_ = RevealPhase::changingPicture;
        }
    } else if (&from == late_) {
        // Held as what was read; it is staged anew at its change, so that
        // it holds no staged picture meanwhile.
        late_ = nullptr;
        picture.stages.clear();
        picture.monitors.clear();
        lateHeldFile_ = from.file;
        lateHeld_ = std::move(picture);
    } else if (&from == ahead_) {
        next_ = std::move(picture);
    }
}

// Nothing could be staged (no memory for the staged pictures or the tiles):
// for the picture the screen waits for, the next tick tries again; for the
// next picture, that is reported at its change.
void Slideshow::PreparationFailed(Preparation& from, std::exception_ptr error)
{
    from.offer.reset();
    if (&from == turn_) {
        NoteFailure(Failure::pictureNotPrepared, std::move(error));
        turn_ = nullptr;
        phase_ = RevealPhase::changingPicture;
    } else if (&from == late_) {
        late_ = nullptr;
        NoteFailure(Failure::pictureNotPrepared, std::move(error));
    } else if (&from == ahead_) {
        nextError_ = std::move(error);
    }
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
