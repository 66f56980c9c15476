#pragma once
// The saver's slideshow without its window: which picture comes next, its
// preparation on a worker, ahead of its turn, the reveal and pause cycle
// over every monitor's stage, the reports waiting for the user and the
// pointer's start for the 10-pixel rule. The saver window owns one and does
// only what each operation's answer tells it (SlideshowActions); a new
// window starts with a new one, so nothing is left over from an earlier run.
//
// While a picture is revealed and paused, the next one is chosen, read and
// staged on a worker, so that the change of picture is black for one tick.
// A picture that has not come pictureTurnLimit after its change (storage
// that sleeps, a share that has gone) leaves its turn to the built-in
// picture; its read goes on, and it is shown at a later change. While nobody
// can see the screen (the display off, the session locked or away) the cycle
// stands still and no preparation starts.
//
// Plain code without the window system: everything the window's thread
// decides is tested natively, the seams (SlideshowSeams) standing in for the
// screen, the picture files, the clock and the pointer.

#include "base/dpi_scale.h"
#include "base/hand_over.h"
#include "base/rect.h"
#include "imaging/pixels.h"
#include "show/monitor_stage.h"
#include "show/picture_preparation.h"
#include "show/settings.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace show {

// The virtual screen and the monitors in it, in screen coordinates, the
// primary monitor first.
struct ScreenLayout {
    base::Rect virtualScreen;
    std::vector<base::Rect> monitors;

    friend bool operator==(const ScreenLayout&, const ScreenLayout&) = default;
};

// Where the pointer is, in screen coordinates, with the DPI of its monitor.
struct PointerPlace {
    int x = 0;
    int y = 0;
    int dpi = base::designDpi;
};

// What the slideshow is given when it is made: the saver window passes the
// system's, a test its own. All are called on the window's thread, but for
// the hand-over's `post` and `start`'s work and the sources.
struct SlideshowSeams {
    // The virtual screen and its monitors as they are now.
    std::function<ScreenLayout()> layout;
    // Covers `virtualScreen`: the window moved over it, the back buffer black
    // at its size. Raises when the back buffer cannot be made.
    std::function<void(const base::Rect& virtualScreen)> cover;
    // The back buffer's pixels, ready to be written; no pixels while none could be made.
    std::function<imaging::PixelView()> backBuffer;
    // How a picture's preparation is handed over (base/hand_over.h): its
    // word to the window (PictureAnnounced), the check for a lost word
    // (TakePreparedPicture), and what starts the work.
    base::HandOverSeams handOver;
    // Where the pictures come from (called on the worker).
    PictureSources sources;
    // An integer from 0 to n - 1: the draw of the random order.
    std::function<std::int32_t(std::int32_t n)> random;
    // Where the pointer is now.
    std::function<PointerPlace()> pointer;
    // The time now, for the turn limit and the pause that stood still.
    std::function<std::chrono::steady_clock::time_point()> now = [] { return std::chrono::steady_clock::now(); };
};

// How long the screen stays black waiting for the picture whose turn it is
// before the built-in picture takes that turn.
inline constexpr std::chrono::milliseconds pictureTurnLimit{3000};

// The phases of the reveal cycle, one step per tick of the reveal timer.
enum class RevealPhase {
    revealing,        // a tile of every monitor per tick
    pauseStarting,    // every tile shown: the pause timer starts
    pausing,          // the finished picture stays until the pause has elapsed
    changingPicture,  // the screen black: the next tick, or the next picture's coming, changes it
};

// What the window must do after an operation, in this order: stop the pause
// timer, stop the reveal timer (its period starts anew once it runs again),
// set the intervals, start the pause timer, clear the screen, copy the
// revealed rectangles from the back buffer to the screen, repaint it all.
// Whether the reveal timer runs then follows from Preparing() and Seen(),
// and how long the turn limit's timer waits from UntilTurnLimit().
struct SlideshowActions {
    bool stopPauseTimer = false;
    bool restartRevealTimer = false;
    std::optional<std::uint32_t> revealInterval;
    std::optional<std::uint32_t> pauseInterval;
    bool startPauseTimer = false;
    bool clearScreen = false;
    std::vector<base::Rect> revealed;  // in window coordinates
    bool repaint = false;
};

class Slideshow {
public:
    Slideshow(Settings settings, SlideshowSeams seams);
    // Stops every preparation: their workers end by themselves.
    ~Slideshow();
    Slideshow(const Slideshow&) = delete;
    Slideshow& operator=(const Slideshow&) = delete;

    // The window's first moments: the screen covered, black, before anything
    // can take time or show a box; a failure is reported, and the first
    // change of picture tries again.
    void CoverScreenFirst();
    // The change of picture: the screen black, and the next picture staged
    // on every monitor, with its tiles, is revealed from the next tick on.
    // When it was not prepared ahead (the first picture, a preparation that
    // failed) it is chosen and prepared on a worker now; until it comes
    // (Preparing) the reveal stands still. Does nothing while the screen
    // waits for a picture. When the screen cannot be covered or no worker can
    // be started, that is reported and the phase stays at the change of
    // picture: the next tick tries again.
    SlideshowActions PrepareNextPicture();
    // A tick of the reveal timer: one step of the cycle. Ignored while the
    // screen waits for a picture and while nobody sees it (a tick already
    // queued then is dropped).
    SlideshowActions RevealTick();
    // The pause timer's tick: the finished picture has stayed long enough.
    void PauseElapsed();
    // The worker's word that preparation `number` has its result. The word
    // of a preparation stopped meanwhile is dropped.
    SlideshowActions PictureAnnounced(std::size_t number);
    // Takes every preparation that is ready, whether its word came or not:
    // a word that could not be posted must not stall the saver.
    SlideshowActions TakePreparedPicture();
    // The turn limit's timer: once the picture whose turn it is has not come
    // pictureTurnLimit after its change, the built-in picture is prepared in
    // its place, and the late picture's preparation goes on.
    SlideshowActions TurnLimitTick();
    // The display configuration changed: the screen is covered anew, black,
    // and the pointer's start taken anew (its monitor's DPI may be another
    // now). Every preparation goes on: a picture staged for the old monitors
    // is staged anew for the new ones from what was read, so its file is read
    // once however often the display changes. The next tick changes the
    // picture unless the screen waits for one already.
    SlideshowActions DisplayChanged();
    // The display went off or came on again; the session was locked or left,
    // or is the user's again. While either keeps the screen unseen, the reveal
    // and the pause stand still and no preparation starts; once it is seen
    // again, the cycle goes on where it stood.
    SlideshowActions DisplayPower(bool on);
    SlideshowActions SessionPresence(bool present);
    // Stops every preparation: the saver ends.
    void StopPreparation();

    // The screen waits for the picture whose turn it is.
    bool Preparing() const { return turn_ != nullptr; }
    // Somebody may see the screen.
    bool Seen() const { return displayOn_ && sessionPresent_; }
    // While the screen waits for a picture from storage, the time left until
    // the built-in picture takes its turn (TurnLimitTick).
    std::optional<std::chrono::milliseconds> UntilTurnLimit() const;
    RevealPhase Phase() const { return phase_; }

    // The start of the 10-pixel rule: where the pointer is now.
    void TakePointerStart() { pointerStart_ = seams_.pointer(); }
    // The pointer has moved more than 10 pixels of a 96-dpi screen from its
    // start on either axis, counted in the scale of the start's monitor.
    bool MovedBeyondThreshold(int x, int y) const;

    // An error for the user, shown with the next reports.
    void Report(std::exception_ptr error) { reports_.push_back(std::move(error)); }
    // The oldest report waiting, taken; none when none waits.
    std::exception_ptr TakeReport();

    // What tests read of the state.
    const Settings& CurrentSettings() const { return settings_; }
    Settings& CurrentSettings() { return settings_; }
    const std::vector<MonitorStage>& Stages() const { return stages_; }
    std::int32_t NextPictureIndex() const { return nextIndex_; }
    void SetNextPictureIndex(std::int32_t index) { nextIndex_ = index; }
    // The file of the picture shown now; empty for the built-in picture.
    const std::wstring& ChosenFile() const { return chosenFile_; }
    // The next picture is prepared, or has come and waits for its change.
    bool NextPictureAhead() const { return next_.has_value() || ahead_->handOver.Busy(); }

private:
    // The failures that keep a picture from being shown at all, each
    // reported once in a run: it would repeat at every tick.
    enum class Failure { screenNotCovered, pictureNotPrepared };

    // One preparation on a worker, at most one in flight, with the staged
    // pictures offered to it and the file it reads (empty: the built-in
    // picture). Two of them take turns at the next picture and the picture
    // that missed its turn; the third prepares the built-in picture for that turn.
    struct Preparation {
        explicit Preparation(base::HandOverSeams seams) : handOver(std::move(seams)) {}
        base::HandOver<PreparedPicture> handOver;
        std::shared_ptr<StagedPicturesOffer> offer;
        std::wstring file;
    };
    static constexpr std::size_t preparationCount = 3;
    base::HandOverSeams SeamsOf(std::size_t which);

    bool CoverScreen();
    void ClearBackBuffer();
    SlideshowActions ChangePicture();
    std::wstring ChooseNextPicture();
    std::wstring EntryAt(std::int32_t index) const;
    std::vector<imaging::PixelBuffer> TakeSpare();
    PreparationOrder OrderFor(const std::wstring& file, std::vector<imaging::PixelBuffer> recycled) const;
    void StartAhead();
    void StartAheadIfDue();
    void StartWork(Preparation& on, PreparationWork work, const std::wstring& file);
    void Show(PreparedPicture picture, Preparation& from, SlideshowActions& actions);
    void Prepared(Preparation& from, PreparedPicture picture);
    void PreparationFailed(Preparation& from, std::exception_ptr error);
    Preparation& Other(const Preparation* one) { return one == &first_ ? second_ : first_; }
    SlideshowActions SeenChanged(bool wasSeen);
    void NotePictureFailure(const PictureFailure& failure);
    void NoteFailure(Failure kind, std::exception_ptr error);

    Settings settings_;
    SlideshowSeams seams_;

    ScreenLayout covered_;                              // what the window and back buffer were last laid out for
    std::vector<MonitorStage> stages_;                  // one per monitor, the primary first
    RevealPhase phase_ = RevealPhase::changingPicture;  // nothing to reveal before the first hand-over
    bool pauseElapsed_ = false;
    std::chrono::steady_clock::time_point pauseStartedAt_;
    std::chrono::steady_clock::time_point changedAt_;  // the last change of picture
    bool displayOn_ = true;
    bool sessionPresent_ = true;
    std::chrono::steady_clock::time_point unseenSince_;

    std::int32_t nextIndex_ = 0;
    std::wstring chosenFile_;

    // The preparations (see Preparation); what their replies ask the window to do.
    bool checking_[preparationCount] = {};
    Preparation first_, second_, builtIn_;
    Preparation* ahead_ = &first_;             // the next picture's
    Preparation* late_ = nullptr;              // the read of a picture that missed its turn, going on
    Preparation* turn_ = nullptr;              // what the screen waits for, black
    std::optional<PreparedPicture> next_;      // the next picture, come before its change
    std::exception_ptr nextError_;             // or what kept it from being staged
    std::optional<PreparedPicture> lateHeld_;  // a late picture come, its stages let go, for the next change
    std::wstring lateHeldFile_;
    std::vector<imaging::PixelBuffer> spare_;  // the last picture's staged pictures, for the next preparation
    SlideshowActions replied_;

    // Errors waiting to be shown; the picture files already reported in
    // this run (the built-in picture under the empty name: an empty entry is
    // a missing file, which is never reported); the failures reported.
    std::deque<std::exception_ptr> reports_;
    std::set<std::wstring> reportedFiles_;
    std::set<Failure> reportedFailures_;

    PointerPlace pointerStart_;
};

}  // namespace show
