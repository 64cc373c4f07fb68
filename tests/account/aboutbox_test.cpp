/*
 * Checks that closing the about box reports one close under its form name and that its captions
 * show product and version.
 */
#include "account/aboutbox.h"
#include "support/fakes.h"

#include <gtest/gtest.h>

namespace {

TEST(AboutBox, OkClosesTheBox)
{
    account::AboutBox about;
    testing_support::FormRecorder view{about.form()};
    about.close();
    EXPECT_EQ(view.closed, std::vector<std::string>{"AboutBox"});
    EXPECT_EQ(about.form()["ProductName"].caption(), "Quizmint");
    EXPECT_EQ(about.form()["Version"].caption(), "Version 1.00.00.00");
}

} // namespace
