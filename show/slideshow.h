#pragma once
// The saver's slideshow without its window: which picture comes next, its
// preparation on a worker, the reveal and pause cycle over every monitor's
// stage, the reports waiting for the user and the pointer's start for the
// 10-pixel rule. The saver window owns one and does only what each
// operation's answer tells it (SlideshowActions); a new window starts with a
// new one, so nothing is left over from an earlier run.
//
// Plain code without the window system: everything the window's thread
// decides is tested natively, the seams (SlideshowSeams) standing in for the
// screen, the picture files and the pointer.

#include "base/dpi_scale.h"
#include "base/hand_over.h"
#include "base/rect.h"
#include "imaging/pixels.h"
#include "show/monitor_stage.h"
#include "show/picture_preparation.h"
#include "show/settings.h"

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
};

// The phases of the reveal cycle, one step per tick of the reveal timer.
enum class RevealPhase {
    revealing,        // a tile of every monitor per tick
    pauseStarting,    // every tile shown: the pause timer starts
    pausing,          // the finished picture stays until the pause has elapsed
    changingPicture,  // the screen black, the next picture prepared
};

// What the window must do after an operation, in this order: stop the pause
// timer, stop the reveal timer (its period starts anew once it runs again),
// set the intervals, start the pause timer, clear the screen, copy the
// revealed rectangles from the back buffer to the screen, repaint it all.
// Whether the reveal timer runs then follows from Preparing().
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
    // Stops the preparation in flight: its worker ends by itself.
    ~Slideshow();
    Slideshow(const Slideshow&) = delete;
    Slideshow& operator=(const Slideshow&) = delete;

    // The window's first moments: the screen covered, black, before anything
    // can take time or show a box; a failure is reported, and the first
    // preparation tries again.
    void CoverScreenFirst();
    // Chooses the next picture and has it prepared on a worker: loaded,
    // scaled and staged on every monitor, with the tiles rebuilt. The reveal
    // stands still meanwhile. Does nothing while a preparation runs. When
    // the screen cannot be covered or no worker can be started, that is
    // reported and the phase stays at the change of picture: the next tick
    // tries again.
    SlideshowActions PrepareNextPicture();
    // A tick of the reveal timer: one step of the cycle. Ignored while a
    // picture is prepared (a tick already queued then is dropped).
    SlideshowActions RevealTick();
    // The pause timer's tick: the finished picture has stayed long enough.
    void PauseElapsed() { pauseElapsed_ = true; }
    // The worker's word that preparation `number` has its result. The word
    // of a preparation stopped meanwhile is dropped.
    SlideshowActions PictureAnnounced(std::size_t number);
    // Takes the preparation in flight once it is ready, whether its word came
    // or not: a word that could not be posted must not stall the saver.
    SlideshowActions TakePreparedPicture();
    // The display configuration changed: the screen is covered anew, black,
    // and the pointer's start taken anew (its monitor's DPI may be another
    // now). A picture being prepared goes on: it arrives staged for the old
    // monitors and is staged anew for the new ones from what was read, so its
    // file is read once however often the display changes. Otherwise the next
    // picture is laid out for them at the next tick.
    SlideshowActions DisplayChanged();
    // Stops the preparation in flight, if any: the saver ends.
    void StopPreparation();

    bool Preparing() const { return handOver_.Busy(); }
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
    // The file of the last picture chosen; empty for the built-in picture.
    const std::wstring& ChosenFile() const { return chosenFile_; }

private:
    // The failures that keep a picture from being shown at all, each
    // reported once in a run: it would repeat at every tick.
    enum class Failure { screenNotCovered, pictureNotPrepared };

    bool CoverScreen();
    void ClearBackBuffer();
    SlideshowActions ChangePicture();
    std::wstring ChooseNextPicture();
    std::wstring EntryAt(std::int32_t index) const;
    std::vector<imaging::PixelBuffer> TakeStagedPictures();
    PreparationOrder OrderFor(const std::wstring& file, std::vector<imaging::PixelBuffer> recycled) const;
    void StartPreparation(const std::wstring& file);
    void StartWork(PreparationWork work);
    void Prepared(PreparedPicture picture);
    void PreparationFailed(std::exception_ptr error);
    void NotePictureFailure(const PictureFailure& failure);
    void NoteFailure(Failure kind, std::exception_ptr error);

    Settings settings_;
    SlideshowSeams seams_;

    ScreenLayout covered_;                              // what the window and back buffer were last laid out for
    std::vector<MonitorStage> stages_;                  // one per monitor, the primary first
    RevealPhase phase_ = RevealPhase::changingPicture;  // nothing to reveal before the first hand-over
    bool pauseElapsed_ = false;

    std::int32_t nextIndex_ = 0;
    std::wstring chosenFile_;

    // The preparation in flight, at most one, and the staged pictures offered
    // to it; what its reply asks the window to do.
    base::HandOver<PreparedPicture> handOver_;
    std::shared_ptr<StagedPicturesOffer> offer_;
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
