// The list box as the settings dialog uses it.

#include "tests/win/controls_fixture.h"
#include "ui/list_box.h"

#include <vector>

using namespace controls_test;
using Items = std::vector<std::wstring>;

class ListBoxOnForm : public testing::Test {
protected:
    void SetUp() override
    {
        list.SetBounds({8, 8, 200, 100});
        list.OnClick = [this] { ++clicks; };
        form.Add(list);
        form.SetTabOrder({&list});
        ShowInFront(form);
        for (const wchar_t* entry : {L"a.jpg", L"b.bmp", L"c.jpg"})
            list.Add(entry);
    }

    // Members are destroyed in reverse order, so the list goes before the form it was added to.
    TestForm form;
    ui::ListBox list;
    int clicks = 0;
};

TEST_F(ListBoxOnForm, KeepsEntriesInTheOrderAddedWithDuplicates)
{
    list.Add(L"a.jpg");
    EXPECT_EQ(list.Items(), (Items{L"a.jpg", L"b.bmp", L"c.jpg", L"a.jpg"}));
    EXPECT_EQ(list.Count(), 4);
    EXPECT_EQ(list.ItemIndex(), -1);
}

TEST_F(ListBoxOnForm, ExchangeKeepsTheSelectionOnItsIndex)
{
    list.SetItemIndex(1);
    // The selection belongs to the index, not to the text: b.bmp was selected, and after the swap
    // c.jpg is, as it now stands at index 1.
    list.Exchange(1, 2);
    EXPECT_EQ(list.Items(), (Items{L"a.jpg", L"c.jpg", L"b.bmp"}));
    EXPECT_EQ(list.ItemIndex(), 1);
    list.Exchange(0, 2);
    EXPECT_EQ(list.Items(), (Items{L"b.bmp", L"c.jpg", L"a.jpg"}));
    EXPECT_EQ(list.ItemIndex(), 1);
}

TEST_F(ListBoxOnForm, DeletingTheSelectedEntryLeavesNoneSelected)
{
    list.SetItemIndex(1);
    // c.jpg moves up to index 1 but does not inherit the selection.
    list.Delete(1);
    EXPECT_EQ(list.Items(), (Items{L"a.jpg", L"c.jpg"}));
    EXPECT_EQ(list.ItemIndex(), -1);
}

TEST_F(ListBoxOnForm, OnlyTheUsersChangeOfTheSelectionIsAClick)
{
    list.SetItemIndex(0);
    // Handling the waiting messages first gives a notification that was merely posted the chance
    // to be counted.
    Pump();
    EXPECT_EQ(clicks, 0);
    list.SetFocus();
    // Down moves the selection from 0 to 1, which must count exactly once.
    PressKey(list.Handle(), VK_DOWN);
    EXPECT_EQ(list.ItemIndex(), 1);
    EXPECT_EQ(clicks, 1);
}
