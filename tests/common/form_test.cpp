/*
 * Drives a form and its named controls through their setters and item edits, and reads from an
 * observer's log what the view would be told. The fixture supplies a form with two controls and a
 * recorder; tests about items register a second observer that also logs indexes and item texts.
 * Together they hold the controls to three rules: an unchanged value stays silent, the selection
 * moves with its item, and a refused index leaves everything as it was.
 */
#include "common/form.h"

#include "support/fakes.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using common::Control;
using common::Form;
using testing_support::FormRecorder;

class FormTest : public ::testing::Test {
protected:
    FormTest()
    {
        form.add("lblStatus");
        form.add("lstCompete");
    }
    // Must stay declared before the recorder, which is built on it: members are constructed in
    // this order and destroyed in reverse, so the form outlives the recorder.
    Form form{"Form1"};
    FormRecorder recorder{form};
    Control& label() { return form["lblStatus"]; }
    Control& list() { return form["lstCompete"]; }
};

// The change text serves twice: it makes the name of the control unique and is the property name
// expected in the log.
struct SetterCase {
    const char* change;
    std::function<void(Control&)> setDefault; // the value a new control already has
    std::function<void(Control&)> setOther;
};

TEST_F(FormTest, SettersNotifyOnlyWhenTheValueChanges)
{
    const SetterCase cases[] = {
        {"Caption", [](Control& c) { c.setCaption(""); },
         [](Control& c) { c.setCaption("Idle."); }},
        {"Text", [](Control& c) { c.setText(""); }, [](Control& c) { c.setText("bob"); }},
        {"Visible", [](Control& c) { c.setVisible(true); },
         [](Control& c) { c.setVisible(false); }},
        {"Enabled", [](Control& c) { c.setEnabled(true); },
         [](Control& c) { c.setEnabled(false); }},
        {"Checked", [](Control& c) { c.setChecked(false); },
         [](Control& c) { c.setChecked(true); }},
        {"Hint", [](Control& c) { c.setHint(""); }, [](Control& c) { c.setHint("answer:a"); }},
        {"Position", [](Control& c) { c.setPosition(0, 0); },
         [](Control& c) { c.setPosition(0, 8); }},
        {"Tag", [](Control& c) { c.setTag(0); }, [](Control& c) { c.setTag(3); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.change);
        // A new control for each property, so that its values are still the initial ones. The
        // names have to differ because add() refuses one already in use; the Text row logs
        // "ctlText.Text".
        Control& control = form.add(std::string("ctl") + c.change);
        recorder.changes.clear();
        c.setDefault(control);
        EXPECT_TRUE(recorder.changes.empty()) << "setting the initial value notified";
        c.setOther(control);
        // The same value a second time must add nothing, so the log below still holds one entry.
        c.setOther(control);
        EXPECT_EQ(recorder.changes, std::vector<std::string>{control.name() + "." + c.change});
        c.setDefault(control);
        EXPECT_EQ(recorder.changes.size(), 2u) << "changing back must notify";
    }
}

TEST_F(FormTest, SettersStoreTheBytesAsGiven)
{
    // The last two bytes are an unfinished UTF-8 sequence, which a setter that decoded and encoded
    // the text could not be relied on to give back.
    label().setCaption("Line 1\r\nLine 2 \xE9\x80");
    EXPECT_EQ(label().caption(), "Line 1\r\nLine 2 \xE9\x80");
    label().setPosition(12, 0);
    EXPECT_EQ(label().left(), 12);
    EXPECT_EQ(label().top(), 0);
    // Both coordinates are set in one call and reported as one change.
    EXPECT_EQ(recorder.changes,
              (std::vector<std::string>{"lblStatus.Caption", "lblStatus.Position"}));
}

TEST_F(FormTest, TheFormItselfIsAControlNamedLikeTheForm)
{
    form.self().setCaption("Welcome to Quizmint!");
    form.self().setCaption("Welcome to Quizmint!");
    EXPECT_EQ(form.name(), "Form1");
    EXPECT_EQ(recorder.changes, std::vector<std::string>{"Form1.Caption"});
}

TEST_F(FormTest, UnknownNamesThrowOutOfRangeNamingTheControl)
{
    // Caught by hand, since EXPECT_THROW would check the type but not let the message be read.
    try {
        form["lblNoSuch"];
        FAIL() << "no exception";
    } catch (const std::out_of_range& e) {
        EXPECT_NE(std::string(e.what()).find("lblNoSuch"), std::string::npos) << e.what();
    }
    // Goes through the const lookup, which must throw for a missing name just as the other one
    // does.
    const Form& constForm = form;
    EXPECT_THROW(constForm["LBLSTATUS"], std::out_of_range); // names are exact
    EXPECT_NO_THROW(constForm["lblStatus"]);
    EXPECT_TRUE(form.has("lblStatus"));
    EXPECT_FALSE(form.has("lblstatus"));
    // A name in use is refused instead of replacing the control that has it.
    EXPECT_THROW(form.add("lblStatus"), std::logic_error);
}

// Records the item notifications, which FormRecorder leaves out.
class ItemRecorder final : public common::FormObserver {
public:
    void propertyChanged(Control& control, common::Property property) override
    {
        // The value is read from the control during the call, so the log also proves that it was
        // stored before the observer was told.
        if (property == common::Property::ItemIndex)
            log.push_back(control.name() + " index " + std::to_string(control.itemIndex()));
        if (property == common::Property::Text)
            log.push_back(control.name() + " text " + control.text());
    }
    void itemInserted(Control& control, int index) override
    {
        // Reading the item back by its index requires it to be in the list before this call; at()
        // would throw for an index past the end.
        log.push_back(control.name() + " inserted " + std::to_string(index) + " " +
                      std::string(control.items().at(index)));
    }
    void itemRemoved(Control& control, int index) override
    {
        log.push_back(control.name() + " removed " + std::to_string(index));
    }
    void itemsReset(Control& control) override
    {
        log.push_back(control.name() + " reset " + std::to_string(control.items().count()));
    }
    void focusRequested(Control&) override {}
    void closeRequested(Form&) override {}
    std::vector<std::string> log;
};

TEST_F(FormTest, ItemChangesAreReportedWithTheirIndex)
{
    ItemRecorder items;
    form.setObserver(&items);
    list().appendItem("bob");
    list().appendItem("carol");
    list().insertItem(0, "alice");
    // The list is now alice, bob, carol, so index 1 takes bob out.
    list().removeItem(1);
    list().setItems({"x", "y", "z"});
    list().clearItems();
    list().clearItems(); // already empty: nothing to redraw
    EXPECT_EQ(items.log, (std::vector<std::string>{
                             "lstCompete inserted 0 bob",
                             "lstCompete inserted 1 carol",
                             "lstCompete inserted 0 alice",
                             "lstCompete removed 1",
                             "lstCompete reset 3",
                             "lstCompete reset 0",
                         }));
    EXPECT_EQ(list().items().count(), 0);
}

// A list given whole with its choice: one reset, after which the choice and its text are in
// place (the view lays the list out once), then the text's change; a choice outside the items
// changes nothing.
TEST_F(FormTest, ItemsGivenWithTheirChoiceAreToldAsOneReset)
{
    struct Case {
        int index;
        bool refused;
        const char* text; // the control's text afterwards
        std::vector<std::string> told;
    };
    // With two items, 1 is the last valid choice and 2 the first refused one. -1 chooses nothing
    // and is accepted, and the text typed before stays. A refusal tells the observer nothing at
    // all.
    const Case cases[] = {
        {1, false, "b b", {"lstCompete reset 2", "lstCompete text b b"}},
        {0, false, "a", {"lstCompete reset 2", "lstCompete text a"}},
        {-1, false, "typed", {"lstCompete reset 2"}},
        {2, true, "typed", {}},
        {-2, true, "typed", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("index " + std::to_string(c.index));
        list().setItems({"old"});
        list().setText("typed");
        // Registered only after the old item and text are set, so that this preparation is not in
        // the log.
        ItemRecorder items;
        form.setObserver(&items);
        common::PackedItems packed;
        // Pieces join until endItem() closes the item: the second one becomes "b b".
        packed.add("a").endItem();
        packed.add("b").add(" ").add("b").endItem();
        if (c.refused) {
            EXPECT_THROW(list().setItemsAndChoose(std::move(packed), c.index), std::out_of_range);
            EXPECT_EQ(list().items().toVector(), std::vector<std::string>{"old"});
        } else {
            list().setItemsAndChoose(std::move(packed), c.index);
            EXPECT_EQ(list().items().toVector(), (std::vector<std::string>{"a", "b b"}));
            EXPECT_EQ(list().itemIndex(), c.index);
        }
        EXPECT_EQ(items.log, c.told);
        EXPECT_EQ(list().text(), c.text);
        // The recorder dies at the end of this pass, so it is detached first; the setItems() of
        // the next pass would otherwise notify a dead object.
        form.setObserver(nullptr);
    }
}

TEST_F(FormTest, TheSelectionFollowsItsItem)
{
    list().setItems({"a", "b", "c"});
    list().setItemIndex(1);
    // Inserting before the selected item moves it from 1 to 2, and removing index 0 later brings
    // it back to 1. Changes behind it leave the index alone.
    list().insertItem(0, "z");
    EXPECT_EQ(list().itemIndex(), 2);
    EXPECT_EQ(list().selectedItem(), "b");
    list().appendItem("d");
    EXPECT_EQ(list().selectedItem(), "b");
    list().removeItem(0);
    EXPECT_EQ(list().itemIndex(), 1);
    EXPECT_EQ(list().selectedItem(), "b");
    list().removeItem(2);
    EXPECT_EQ(list().selectedItem(), "b");
    // The list was a, b, d. Now d moves up into index 1, but the selection is dropped and does not
    // pass to it.
    list().removeItem(1); // the selected item itself
    EXPECT_EQ(list().itemIndex(), -1);
    EXPECT_EQ(list().selectedItem(), "");
    list().setItemIndex(0);
    // Index 0 exists in the new list too, yet new items start with nothing selected.
    list().setItems({"p", "q"});
    EXPECT_EQ(list().itemIndex(), -1);
    list().setItemIndex(1);
    list().clearItems();
    EXPECT_EQ(list().itemIndex(), -1);
    EXPECT_EQ(list().selectedItem(), "");
}

TEST_F(FormTest, ItemIndexMustNameAnItemOrNothing)
{
    list().setItems({"a", "b"});
    recorder.changes.clear();
    // Of these five calls the first and third repeat the current value, so three changes are
    // logged.
    list().setItemIndex(-1); // already nothing
    list().setItemIndex(1);
    list().setItemIndex(1);
    list().setItemIndex(0);
    list().setItemIndex(-1);
    EXPECT_EQ(recorder.changes,
              (std::vector<std::string>{"lstCompete.ItemIndex", "lstCompete.ItemIndex",
                                        "lstCompete.ItemIndex"}));
    list().setItemIndex(1);
    recorder.changes.clear();
    // 2 equals the item count and is the first index past the end; -2 lies just below the value
    // for nothing. The earlier choice of 1 has to survive each refusal.
    for (const int bad : {2, -2, 100}) {
        EXPECT_THROW(list().setItemIndex(bad), std::out_of_range) << bad;
        EXPECT_EQ(list().itemIndex(), 1) << bad;
    }
    EXPECT_TRUE(recorder.changes.empty());
    EXPECT_THROW(form["lblStatus"].setItemIndex(0), std::out_of_range); // no items at all
}

TEST_F(FormTest, FocusAndCloseRequestsReachTheView)
{
    label().setFocus();
    list().setFocus();
    form.close();
    EXPECT_EQ(recorder.focus, (std::vector<std::string>{"lblStatus", "lstCompete"}));
    // The form remembers the last control that asked for focus.
    EXPECT_EQ(form.focused(), "lstCompete");
    EXPECT_EQ(recorder.closed, std::vector<std::string>{"Form1"});
}

TEST(FormWithoutView, WorksWithNoObserver)
{
    // No observer is ever set here, so each notification has to be left out while the state is
    // still kept: the selection and the focused name can be read back afterwards.
    Form form("Form2");
    Control& c = form.add("cmbRecords");
    c.setCaption("x");
    c.appendItem("a");
    c.setItemIndex(0);
    c.setFocus();
    form.close();
    EXPECT_EQ(c.selectedItem(), "a");
    EXPECT_EQ(form.focused(), "cmbRecords");
}

} // namespace
