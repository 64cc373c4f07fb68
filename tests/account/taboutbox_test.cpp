/*
 * Checks that clicking OK in the about box closes its form, which carries the product name and a
 * four-part version caption.
 */
#include "account/taboutbox.h"
#include "support/fakes.h"

#include <gtest/gtest.h>

namespace {

TEST(AboutBox, OkClosesTheBox)
{
    account::TAboutBox about;
    testing_support::FormRecorder view{about.form()};
    about.OKButtonClick();
    EXPECT_EQ(view.closed, std::vector<std::string>{"AboutBox"});
    EXPECT_EQ(about.form()["ProductName"].caption(), "Quizmint");
    EXPECT_EQ(about.form()["Version"].caption(), "Version 1.00.00.00");
}

} // namespace
