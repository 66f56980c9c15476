#pragma once
// Option buttons in a group box. Checking one option button unchecks the
// others of its group. Tab reaches the group at its checked button (or the
// first when none is checked); the arrow keys move to the next or previous
// button of the group and check it. The access key of an option button
// checks it, the group's access key reaches the group as Tab does.

#include "ui/win_control.h"

#include <vector>

namespace ui {

class RadioButton;

class GroupBox : public WinControl {
public:
    void SetCaption(std::wstring caption) { caption_ = std::move(caption); }
    // Puts `button` into this group at `bounds`, given relative to the group's
    // corner.
    void Place(RadioButton& button, base::Rect bounds);
    const std::vector<RadioButton*>& Buttons() const { return buttons_; }

    void CreateOn(DialogForm& form, int id) override;
    wchar_t AccessKey() const override;
    void OnAccessKey() override;

private:
    std::wstring caption_;
    std::vector<RadioButton*> buttons_;
};

class RadioButton : public WinControl {
public:
    RadioButton() { tabStop_ = true; }

    void SetCaption(std::wstring caption) { caption_ = std::move(caption); }
    bool Checked() const { return checked_; }
    void SetChecked(bool checked);

    // The arrow keys: focuses and checks the next (or previous) button of
    // the group; true when there is a group to move in.
    bool MoveInGroup(bool forward) override;

    Event OnClick;

    void CreateOn(DialogForm& form, int id) override;
    void ApplyDpi(int dpi) override;
    bool CanFocus() const override;
    bool ParentMessage(Message& message) override;
    wchar_t AccessKey() const override;
    void OnAccessKey() override;

private:
    friend class GroupBox;
    // Checks this button as the user does, focused, running OnClick.
    void Choose();
    std::wstring caption_;
    bool checked_ = false;
    GroupBox* group_ = nullptr;
};

}  // namespace ui
