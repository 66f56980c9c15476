#pragma once
// The saver window's dealings with the user, without the window: what the
// user's activity does (end the saver, or ask for the password first), the
// password dialog, the reports waiting for the user shown one error box
// after another, and the saver's end. The saver window owns one, tells it
// each event and does what the answer asks (InteractionAction); the table
// the steps follow (NextInteraction) is tested natively.

#include <bitset>
#include <functional>

namespace show {

enum class InteractionState {
    watching,          // the saver runs: the user's activity asks for its end
    showingReports,    // the reports waiting are shown, one error box after another
    reportsHeld,       // activity closed an error box: no report is shown before it has been handled again
    checkingPassword,  // the system's password dialog is open; the reveal stands still
    ending,            // the saver has been asked to end: nothing more is asked or shown
};

enum class InteractionEvent {
    activity,            // a key, a mouse button, or the pointer moved beyond the threshold
    activityClosingBox,  // the same, which closed the error box that was open
    passwordAccepted,    // the password dialog accepted the password
    passwordCheckEnded,  // the check is over, however it ended: accepted, refused or failed
    reportsDue,          // the reports waiting may be shown: no error box is open
    reportsShown,        // the reports' boxes are done with, all shown or not
    sessionEnded,        // the session ends (WM_ENDSESSION)
};

// What the window must do after a step.
enum class InteractionAction {
    none,
    // Post the input to the window once more: it is handled after the closed
    // box's loop has ended, so that no dialog opens over a box that is going.
    handleAgain,
    // Stop the reveal and ask for the password, the pointer shown; then
    // passwordAccepted if so, and passwordCheckEnded on every way out.
    checkPassword,
    // Stop the picture's preparation and ask the application to end.
    endSaver,
    // Show the reports waiting while the state stays showingReports; then
    // reportsShown.
    showReports,
};

struct InteractionStep {
    InteractionState next;
    InteractionAction action;

    friend bool operator==(const InteractionStep&, const InteractionStep&) = default;
};

// The step from `state` at `event`. `passwordEnabled` tells whether the user
// has the screen-saver password on; it is asked only where the answer
// matters: at activity that closed no box, before the saver ends.
InteractionStep NextInteraction(InteractionState state, InteractionEvent event,
                                const std::function<bool()>& passwordEnabled);

class SaverInteraction {
public:
    explicit SaverInteraction(std::function<bool()> passwordEnabled) : passwordEnabled_(std::move(passwordEnabled)) {}

    InteractionAction Step(InteractionEvent event)
    {
        const InteractionStep step = NextInteraction(state_, event, passwordEnabled_);
        state_ = step.next;
        return step.action;
    }

    InteractionState State() const { return state_; }

    // One keystroke is one activity. The release of a key whose press has
    // been taken is none: read only after the password check has ended (it
    // was queued behind the dialog's end), it would ask for the password a
    // second time. A release without its press (the key went down before
    // the saver started) counts. `key` is a virtual-key code.
    void KeyPressed(unsigned key)
    {
        if (key < pressed_.size()) pressed_.set(key);
    }
    // Whether the release counts as activity.
    bool KeyReleased(unsigned key)
    {
        if (key >= pressed_.size() || !pressed_.test(key)) return true;
        pressed_.reset(key);
        return false;
    }

private:
    std::function<bool()> passwordEnabled_;
    InteractionState state_ = InteractionState::watching;
    std::bitset<256> pressed_;
};

}  // namespace show
