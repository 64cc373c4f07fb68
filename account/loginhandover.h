#pragma once

#include <string_view>

namespace account {

// What the new-account window may do to the main window's login panel: bring it to the front
// (while a new account is set up the main connection is off), and fill in a new account's
// login so that the player only has to log in.
class LoginHandOver {
public:
    virtual ~LoginHandOver() = default;
    virtual void showLoginPanel() = 0;
    virtual void fillLogin(std::string_view userName, std::string_view password) = 0;
};

} // namespace account
