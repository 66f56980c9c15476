// The saver window's dealings with the user, without the window: every
// state's answer to every event as one table, and the ways through it that
// a run of the saver takes.

#include "show/saver_interaction.h"

#include <gtest/gtest.h>

#include <ostream>
#include <vector>

namespace show {

// Names, not numbers, in the failures.
void PrintTo(InteractionState state, std::ostream* out)
{
    constexpr const char* names[] = {"watching", "showingReports", "reportsHeld", "checkingPassword", "ending"};
    *out << names[static_cast<int>(state)];
}

void PrintTo(InteractionAction action, std::ostream* out)
{
    constexpr const char* names[] = {"none", "handleAgain", "checkPassword", "endSaver", "showReports"};
    *out << names[static_cast<int>(action)];
}

void PrintTo(InteractionEvent event, std::ostream* out)
{
    constexpr const char* names[] = {"activity",   "activityClosingBox", "passwordAccepted", "passwordCheckEnded",
                                     "reportsDue", "reportsShown",       "sessionEnded"};
    *out << names[static_cast<int>(event)];
}

void PrintTo(const InteractionStep& step, std::ostream* out)
{
    *out << "{";
    PrintTo(step.next, out);
    *out << ", ";
    PrintTo(step.action, out);
    *out << "}";
}

}  // namespace show

using namespace show;

namespace {

using Action = InteractionAction;
using Event = InteractionEvent;
using State = InteractionState;

// The screen-saver password setting as a step finds it: `unread` where the
// step must not ask for it.
enum class Password { unread, off, on };

// The setting a test hands to the steps, and how often it was read.
struct PasswordSetting {
    bool on = false;
    int reads = 0;
    std::function<bool()> Reader()
    {
        return [this] {
            ++reads;
            return on;
        };
    }
};

TEST(SaverInteractionTest, EachStateAnswersEachEvent)
{
    struct Row {
        State state;
        Event event;
        Password password;
        InteractionStep want;
    };
    const Row rows[] = {
        // The saver runs: activity ends it, or asks for the password first.
        {State::watching, Event::activity, Password::off, {State::ending, Action::endSaver}},
        {State::watching, Event::activity, Password::on, {State::checkingPassword, Action::checkPassword}},
        {State::watching, Event::activityClosingBox, Password::unread, {State::reportsHeld, Action::handleAgain}},
        {State::watching, Event::passwordAccepted, Password::unread, {State::ending, Action::endSaver}},
        {State::watching, Event::passwordCheckEnded, Password::unread, {State::watching, Action::none}},
        {State::watching, Event::reportsDue, Password::unread, {State::showingReports, Action::showReports}},
        {State::watching, Event::reportsShown, Password::unread, {State::watching, Action::none}},
        {State::watching, Event::sessionEnded, Password::unread, {State::ending, Action::endSaver}},

        // A report's box is open: activity closes it and is handled again
        // before the next report; a box opens over no other.
        {State::showingReports, Event::activity, Password::off, {State::ending, Action::endSaver}},
        {State::showingReports, Event::activity, Password::on, {State::checkingPassword, Action::checkPassword}},
        {State::showingReports, Event::activityClosingBox, Password::unread, {State::reportsHeld, Action::handleAgain}},
        {State::showingReports, Event::reportsDue, Password::unread, {State::showingReports, Action::none}},
        {State::showingReports, Event::reportsShown, Password::unread, {State::watching, Action::none}},
        {State::showingReports, Event::sessionEnded, Password::unread, {State::ending, Action::endSaver}},

        // Held: nothing is shown until the input that closed a box has come
        // round again and been handled.
        {State::reportsHeld, Event::activity, Password::off, {State::ending, Action::endSaver}},
        {State::reportsHeld, Event::activity, Password::on, {State::checkingPassword, Action::checkPassword}},
        {State::reportsHeld, Event::activityClosingBox, Password::unread, {State::reportsHeld, Action::handleAgain}},
        {State::reportsHeld, Event::reportsDue, Password::unread, {State::reportsHeld, Action::none}},
        {State::reportsHeld, Event::reportsShown, Password::unread, {State::reportsHeld, Action::none}},
        {State::reportsHeld, Event::sessionEnded, Password::unread, {State::ending, Action::endSaver}},

        // The password dialog is open: no second one, no report over it; a
        // setting turned off meanwhile ends the saver at the next activity.
        {State::checkingPassword, Event::activity, Password::on, {State::checkingPassword, Action::none}},
        {State::checkingPassword, Event::activity, Password::off, {State::ending, Action::endSaver}},
        {State::checkingPassword,
         Event::activityClosingBox,
         Password::unread,
         {State::checkingPassword, Action::handleAgain}},
        {State::checkingPassword, Event::passwordAccepted, Password::unread, {State::ending, Action::endSaver}},
        {State::checkingPassword, Event::passwordCheckEnded, Password::unread, {State::watching, Action::none}},
        {State::checkingPassword, Event::reportsDue, Password::unread, {State::checkingPassword, Action::none}},
        {State::checkingPassword, Event::reportsShown, Password::unread, {State::checkingPassword, Action::none}},
        {State::checkingPassword, Event::sessionEnded, Password::unread, {State::ending, Action::endSaver}},

        // Asked to end: the saver is ended once, and nothing more is asked or shown.
        {State::ending, Event::activity, Password::unread, {State::ending, Action::none}},
        {State::ending, Event::activityClosingBox, Password::unread, {State::ending, Action::none}},
        {State::ending, Event::passwordAccepted, Password::unread, {State::ending, Action::none}},
        {State::ending, Event::passwordCheckEnded, Password::unread, {State::ending, Action::none}},
        {State::ending, Event::reportsDue, Password::unread, {State::ending, Action::none}},
        {State::ending, Event::reportsShown, Password::unread, {State::ending, Action::none}},
        {State::ending, Event::sessionEnded, Password::unread, {State::ending, Action::none}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::PrintToString(row.state) + " at " + testing::PrintToString(row.event));
        PasswordSetting setting;
        setting.on = row.password == Password::on;
        EXPECT_EQ(NextInteraction(row.state, row.event, setting.Reader()), row.want);
        EXPECT_EQ(setting.reads, row.password == Password::unread ? 0 : 1) << "reads of the password setting";
    }
}

// A report's box closed by a key: the key comes round again and asks for
// the password before any further report is shown; once the dialog has
// gone, the reports go on.
TEST(SaverInteractionTest, AKeyThatClosesAReportsBoxAsksForThePasswordBeforeTheNextReport)
{
    PasswordSetting setting;
    setting.on = true;
    SaverInteraction interaction(setting.Reader());
    struct Turn {
        Event event;
        Action want;
        State then;
    };
    const Turn turns[] = {
        {Event::reportsDue, Action::showReports, State::showingReports},
        {Event::activityClosingBox, Action::handleAgain, State::reportsHeld},
        {Event::reportsShown, Action::none, State::reportsHeld},
        {Event::reportsDue, Action::none, State::reportsHeld},
        {Event::activity, Action::checkPassword, State::checkingPassword},
        {Event::activity, Action::none, State::checkingPassword},
        {Event::reportsDue, Action::none, State::checkingPassword},
        {Event::passwordCheckEnded, Action::none, State::watching},
        {Event::reportsDue, Action::showReports, State::showingReports},
    };
    for (const Turn& turn : turns) {
        SCOPED_TRACE(testing::PrintToString(turn.event));
        EXPECT_EQ(interaction.Step(turn.event), turn.want);
        EXPECT_EQ(interaction.State(), turn.then);
    }
    EXPECT_EQ(setting.reads, 2) << "one read at each activity that closed no box";
}

// The password accepted ends the saver once: the check's end after it, and
// activity still waiting, change nothing.
TEST(SaverInteractionTest, AnAcceptedPasswordEndsTheSaverOnce)
{
    PasswordSetting setting;
    setting.on = true;
    SaverInteraction interaction(setting.Reader());
    ASSERT_EQ(interaction.Step(Event::activity), Action::checkPassword);
    EXPECT_EQ(interaction.Step(Event::passwordAccepted), Action::endSaver);
    const std::vector<Action> after = {interaction.Step(Event::passwordCheckEnded), interaction.Step(Event::activity),
                                       interaction.Step(Event::sessionEnded), interaction.Step(Event::reportsDue)};
    EXPECT_EQ(after, std::vector<Action>(4, Action::none));
    EXPECT_EQ(interaction.State(), State::ending);
    EXPECT_EQ(setting.reads, 1);
}

// The key that asks for the password is released while the dialog is open,
// but its release is read only after the refused dialog has gone (queued
// behind the dialog's end): it asks no second time. The next keystroke
// does, and a release whose press came before the saver started counts.
TEST(SaverInteractionTest, AKeyIsOneActivityWhenItsReleaseComesAfterTheCheck)
{
    PasswordSetting setting;
    setting.on = true;
    SaverInteraction interaction(setting.Reader());
    constexpr unsigned a = 'A', shift = 0x10;
    struct Turn {
        const char* label;
        bool release;
        unsigned key;
        bool counts;  // as activity
    };
    const Turn turns[] = {
        {"A pressed", false, a, true},
        {"A released after the check", true, a, false},
        {"A pressed again", false, a, true},
        {"A released after that check", true, a, false},
        {"Shift released alone", true, shift, true},
        {"a key beyond the table released", true, 1000, true},
    };
    for (const Turn& turn : turns) {
        SCOPED_TRACE(turn.label);
        bool counts = true;
        if (turn.release)
            counts = interaction.KeyReleased(turn.key);
        else
            interaction.KeyPressed(turn.key);
        EXPECT_EQ(counts, turn.counts);
        if (!counts) continue;
        // Activity asks for the password; the dialog is refused.
        EXPECT_EQ(interaction.Step(Event::activity), Action::checkPassword);
        EXPECT_EQ(interaction.Step(Event::passwordCheckEnded), Action::none);
        EXPECT_EQ(interaction.State(), State::watching);
    }
    EXPECT_EQ(setting.reads, 4) << "one read at each activity";
}

}  // namespace
