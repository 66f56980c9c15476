#include "show/saver_interaction.h"

namespace show {

namespace {

using Action = InteractionAction;
using Event = InteractionEvent;
using State = InteractionState;

// Activity that closed no box: the saver ends, unless the password is on;
// then the password is asked for, one dialog at a time. The setting is read
// at each activity: one turned off while the dialog is open counts from the
// next activity on.
InteractionStep CloseRequested(State state, const std::function<bool()>& passwordEnabled)
{
    if (!passwordEnabled()) return {State::ending, Action::endSaver};
    if (state == State::checkingPassword) return {state, Action::none};
    return {State::checkingPassword, Action::checkPassword};
}

}  // namespace

InteractionStep NextInteraction(State state, Event event, const std::function<bool()>& passwordEnabled)
{
    // Once asked to end, the saver asks nothing and shows nothing more.
    if (state == State::ending) return {state, Action::none};
    switch (event) {
        case Event::activity:
            return CloseRequested(state, passwordEnabled);
        case Event::activityClosingBox:
            // Reports still waiting are not shown before the input has been
            // handled again: each next box would take it and close at once.
            // Over the password dialog they wait anyway.
            return {state == State::checkingPassword ? state : State::reportsHeld, Action::handleAgain};
        case Event::passwordAccepted:
            return {State::ending, Action::endSaver};
        case Event::passwordCheckEnded:
            return {state == State::checkingPassword ? State::watching : state, Action::none};
        case Event::reportsDue:
            // One box at a time, none over the password dialog.
            if (state == State::watching) return {State::showingReports, Action::showReports};
            return {state, Action::none};
        case Event::reportsShown:
            return {state == State::showingReports ? State::watching : state, Action::none};
        case Event::sessionEnded:
            return {State::ending, Action::endSaver};
    }
    return {state, Action::none};
}

}  // namespace show
