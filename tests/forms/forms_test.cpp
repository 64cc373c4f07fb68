// The controls generated from each window's form against the controls the window's logic
// builds: every control of either, every property. What the logic itself sets after the
// design (its start-up steps and the data it keeps in controls) is listed per window.

#include "account/aboutbox.h"
#include "account/cashier.h"
#include "account/newaccountform.h"
#include "account/transactionrecords.h"
#include "forms/aboutwindowcontrols.h"
#include "forms/cashierwindowcontrols.h"
#include "forms/mainwindowcontrols.h"
#include "forms/newaccountwindowcontrols.h"
#include "forms/recordswindowcontrols.h"
#include "harness.h"
#include "net/rooms.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

// A control's state as readable text, property by property.
using State = std::map<std::string, std::string>;

State stateOf(const common::Control& c)
{
    std::string items;
    for (int i = 0; i < c.items().count(); ++i)
        items.append(i ? "|" : "").append(c.items().at(i));
    const auto flag = [](bool on) { return on ? "true" : "false"; };
    return {
        {"caption", c.caption()},
        {"text", c.text()},
        {"hint", c.hint()},
        {"visible", flag(c.visible())},
        {"enabled", flag(c.enabled())},
        {"checked", flag(c.checked())},
        {"tag", std::to_string(c.tag())},
        {"position", std::to_string(c.left()) + "," + std::to_string(c.top())},
        {"items", items},
        {"itemIndex", std::to_string(c.itemIndex())},
    };
}

// Every control of a form by name, the window itself under the form's name.
std::map<std::string, State> statesOf(const common::Form& form)
{
    std::map<std::string, State> states{{form.name(), stateOf(form.self())}};
    for (const std::string& name : form.controlNames())
        states[name] = stateOf(form[name]);
    return states;
}

// A property the logic sets after the design: as the form has it, and as the logic leaves it.
struct LogicSets {
    std::string control;
    std::string property;
    std::string designed;
    std::string byLogic;
};

void expectSameControls(const common::Form& generated, const common::Form& logic,
                        const std::vector<LogicSets>& logicSets)
{
    auto expected = statesOf(generated);
    const auto actual = statesOf(logic);
    for (const LogicSets& s : logicSets) {
        SCOPED_TRACE(s.control + "." + s.property);
        ASSERT_TRUE(expected.count(s.control)) << "the form has no " << s.control;
        ASSERT_TRUE(actual.count(s.control)) << "the logic has no " << s.control;
        EXPECT_EQ(expected[s.control][s.property], s.designed);
        EXPECT_EQ(actual.at(s.control).at(s.property), s.byLogic);
        expected[s.control][s.property] = s.byLogic;
    }
    for (const auto& [name, state] : expected) {
        if (const auto it = actual.find(name); it == actual.end())
            ADD_FAILURE() << "the form has " << name << ", the logic has not";
        else
            EXPECT_EQ(state, it->second) << "control " << name;
    }
    for (const auto& [name, state] : actual) {
        if (!expected.count(name))
            ADD_FAILURE() << "the logic has " << name << ", the form has not";
    }
}

std::string roomItems()
{
    std::string items;
    for (const auto label : net::kRoomLabels) {
        if (!items.empty())
            items += '|';
        items += label;
    }
    return items;
}

class MainWindowForm : public gametest::Harness, public ::testing::Test {};

TEST_F(MainWindowForm, GeneratedControlsMatchTheLogic)
{
    start();
    const forms::MainWindowControls generated;
    expectSameControls(generated.form(), form1->form(),
                       {
                           // Start-up: the login panel in front, its prompt empty.
                           {"Label4", "caption", "Please login.", ""},
                           {"pnlQuestion", "visible", "true", "false"},
                           // The rooms are the protocol's.
                           {"combobox1", "items", "", roomItems()},
                           {"combobox1", "itemIndex", "-1", "0"},
                           {"ComboBox2", "items", "", roomItems()},
                           {"ComboBox2", "itemIndex", "-1", "0"},
                           // The answer pictures carry their answers and move when lit.
                           {"imgNeon1d", "hint", "", "answer:a"},
                           {"Image6", "hint", "", "answer:b"},
                           {"Image7", "hint", "", "answer:c"},
                           {"Image8", "hint", "", "answer:d"},
                           {"imgNeon1d", "position", "0,0", "14,9"},
                           {"Image6", "position", "0,0", "127,9"},
                           {"Image7", "position", "0,0", "240,9"},
                           {"Image8", "position", "0,0", "354,9"},
                           {"imgLitButton", "position", "0,0", "14,9"},
                       });
}

class OtherWindowForms : public ::testing::Test {
protected:
    testing_support::FakeDialogs dialogs;
    testing_support::FakeConnection connection;
    testing_support::RecordingShell shell;
    testing_support::FakeMainWindow mainWindow;
};

TEST_F(OtherWindowForms, RecordsWindow)
{
    account::TransactionRecords logic(connection, dialogs);
    expectSameControls(forms::RecordsWindowControls().form(), logic.form(), {});
}

TEST_F(OtherWindowForms, NewAccountWindow)
{
    account::NewAccountForm logic(mainWindow, connection, connection, dialogs, common::Settings{});
    // Start-up resets the window to its idle state.
    expectSameControls(forms::NewAccountWindowControls().form(), logic.form(),
                       {{"lblStatus", "caption", "Idle.", "Idle"}});
}

TEST_F(OtherWindowForms, CashierWindow)
{
    account::Cashier logic(mainWindow, connection, dialogs, shell, common::Settings{});
    expectSameControls(forms::CashierWindowControls().form(), logic.form(), {});
}

TEST_F(OtherWindowForms, AboutWindow)
{
    account::AboutBox logic;
    expectSameControls(forms::AboutWindowControls().form(), logic.form(), {});
}

} // namespace
