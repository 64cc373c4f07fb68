// The main window's designed controls and their state as the window is created. This is the
// one place that holds the designed captions, hints and lists; the window layer draws what
// it finds here.

#include "game/mainwindowcontrols.h"

#include "net/rooms.h"

#include <initializer_list>
#include <string>
#include <vector>

namespace game {

namespace {

// One control as designed. Only the name is required: a row may stop early and the rest keep their
// defaults, so {"imgLogoGif"} is a visible control whose caption and hint are not touched. The
// fields go by position, so a row that skips one writes nullptr for it.
struct Designed {
    const char* name;
    const char* caption = nullptr;
    const char* hint = nullptr;
    // Last in the row, so hiding a control means writing out the fields before it, as Button1 does
    // with "Go!", nullptr, false.
    bool visible = true;
};

} // namespace

// Each group is created by add first; what Designed has no field for (memo text, the checked
// button, positions, list items) is then set by name. Those look-ups must stay below the add that
// creates their control.
void addMainWindowControls(common::Form& form)
{
    form.self().setCaption("Welcome to Quizmint!");

    const auto add = [&form](std::initializer_list<Designed> controls) {
        for (const auto& d : controls) {
            auto& c = form.add(d.name);
            if (d.caption)
                c.setCaption(d.caption);
            if (d.hint)
                c.setHint(d.hint);
            // Set for each row, unlike the caption and hint above: a bool has no "not given"
            // value, so the default of true is applied too.
            c.setVisible(d.visible);
        }
    };

    // Left column.
    add({
        {"Label11", "Balance:"},
        {"lblBalance", "N/A"},
        {"imgAddButGif"},
        {"Label8", "Time:"},
        {"Label7", "0"},
        {"Label5", "Prizes Left"},
        {"Label16", "0"},
        {"imgLogoGif"},
    });

    // The two main panels; start-up leaves the login panel as the only one shown.
    add({{"pnlLogin"}, {"pnlQuestion"}});

    // Room row below the main area, shown from the first successful login on.
    add({
        {"ComboBox2", nullptr, nullptr, false},
        {"Button1", "Go!", nullptr, false},
        {"Label17", "To Change Rooms, Select Above", nullptr, false},
    });

    // Question panel.
    add({
        {"lblCurrentRoom", "Current Room:"},
        {"Memo1"},
        {"Panel2"},
        {"Button3", "Buy-In!"},
        {"Label18", "Don't worry!  If you are the first to buy in, and no one else comes in, then "
                    "you will be refunded your question fee. "},
        {"Panel4"},
        {"Label12", "A"},
        {"Label13", "B"},
        {"Label14", "C"},
        {"Label15", "D"},
        {"imgLitButton", nullptr, nullptr, false},
        {"Label1", "Please select your answer by pressing the appropriate button"},
        {"Panel3"},
        {"Label20", "Players Competing"},
        {"lstCompete"},
        {"Panel1"},
        {"Label19", "Potential Players"},
        {"lstWatch"},
        {"Panel5"},
        {"Label22", "Confirm Answer Before Sending?"},
        {"radYes", "Yes"},
        {"radNo", "No"},
    });
    // The memo shows its text, not a caption, so it cannot be filled from its row above.
    form["Memo1"].setText("Welcome to Quizmint!  All questions will \r\n"
                          "appear in this window.  To start, select an \r\n"
                          "available room above.");
    // sendAnswer asks for confirmation only while radYes is checked, so by default an answer goes
    // out at once.
    form["radNo"].setChecked(true);

    // The answer pictures carry their answer text as hint (data, never a tooltip).
    struct Answer {
        const char* name;
        const char* hint;
        int left;
    };
    // One row of pictures, all at top 9, with lefts 113 or 114 apart. lightUp copies a picture's
    // position and hint to imgLitButton, and releasing the left button there hands that hint to
    // the answer request, so changing a hint changes what is sent.
    for (const Answer& a : {Answer{"imgNeon1d", "answer:a", 14}, Answer{"Image6", "answer:b", 127},
                            Answer{"Image7", "answer:c", 240}, Answer{"Image8", "answer:d", 354}}) {
        auto& image = form.add(a.name);
        image.setHint(a.hint);
        image.setPosition(a.left, 9);
    }
    // Starts exactly over imgNeon1d, also at 14, 9, and still hidden; lightUp moves it over the
    // picture it is given and shows it.
    form["imgLitButton"].setPosition(14, 9);

    // Login panel.
    add({
        {"imgWelcome"},
        {"Label4", "Please login."},
        {"Label2", "Uesr Name:"},
        {"txtUserName", nullptr, "Please enter your username here"},
        {"Label3", "Password:"},
        {"txtPassword", nullptr, "Please enter your password here"},
        {"Label6", "Initial Room:"},
        {"combobox1", nullptr,
         "Please select a room to enter initially.  There is no charge to enter a room from the "
         "list"},
        {"Label10", "Buy-In Fee/Prize"},
        {"Label9", "*There is no charge to enter any room.  You may enter and watch other players "
                   "as much as you wish for free.  You will only be charged if, once you are in "
                   "the room, you choose the \"Buy-In\" button. "},
        {"Button4", "Login", "Click here to login and start"},
        {"GroupBox2", "Status"},
        {"lblStatus", "Idle."},
        {"GroupBox1", "Help"},
        {"Label21", "If you have any questions, please select one of the buttons below, or select "
                    "\"Quizmint Help\" from the Help menu.from the Help menu."},
        {"btnWhatIs", "&What is Quizmint?", "Find out more about Quizmint"},
        {"Button5", "&Establish New Account",
         "Click here to go to our Web site and open a new account"},
        {"Button6", "&Add Money", "Click here to go to our website and add funds to your account"},
    });

    // The same labels in the same order fill both lists, so an index means the same room in each.
    // Rooms relies on this when it copies the index from one list to the other.
    const std::vector<std::string> rooms(net::kRoomLabels.begin(), net::kRoomLabels.end());
    for (const char* name : {"combobox1", "ComboBox2"}) {
        auto& list = form[name];
        list.setItems(rooms);
        // Index 0 does not count as a choice: Rooms::changeRoom answers an index of 0 or less with
        // "Select a room."
        list.setItemIndex(0);
    }

    // The login prompt's timer: enabled = running; its tag counts the letters typed.
    add({{"Timer1"}});

    // Menu bar.
    add({
        {"MainMenu1"},
        {"File1", "&File"},
        {"Exit1", "E&xit"},
        {"Cashier1", "&Cashier"},
        {"AddMoney1", "&Add Money..."},
        {"WithdrawlMoney1", "&Withdraw Money..."},
        {"Updates1", "&Updates"},
        {"AutoUpdate1", "&Check For Updates"},
        {"ransactionRecords1", "Transaction Records"},
        {"Viewyourhistory1", "View your history"},
        {"Help1", "Help"},
        {"QuizmintHelp1", "Quizmint &Help"},
        {"EmailSupport1", "Email &Support"},
        {"N1", "-"},
        {"AboutQuizmint1", "&About Quizmint"},
    });
}

} // namespace game
