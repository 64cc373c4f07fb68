#pragma once

namespace view {

// What the user (or the window itself) does that a window's logic hears of.
enum class On {
    Click,  // a button, a label, a picture
    Change, // typed or picked
    Show,   // the window itself, each time it is shown
    Close,  // the window itself, however it closes
};

// One row of a window's wiring table: a designed control (the window's own name for Show and
// Close) and its event, and the method of the window's logic it calls.
template <typename Logic> struct Wire {
    const char* control;
    On event;
    void (Logic::*method)();
};

} // namespace view
