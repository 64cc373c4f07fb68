/*
 * Checks the boundary that runHandler() puts around an event handler: a standard exception ends
 * the handler where it was thrown, and its text is shown as an error box. Fake dialogs record the
 * boxes in order, and their hook, run while a box is open, lets a test enter a second handler from
 * inside the first.
 */
#include "common/handlerguard.h"

#include "net/connection.h"
#include "support/fakes.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace {

using testing_support::FakeDialogs;
using testing_support::Shown;

TEST(RunHandler, AnErrorEndsTheHandlerAndShowsItsText)
{
    FakeDialogs dialogs;
    std::vector<std::string> steps;
    common::runHandler(dialogs, [&] {
        steps.push_back("before");
        throw net::NotConnectedError("(Host 127.0.0.1:1250) Socket not connected");
        // Would add a second entry if the handler went on after the throw.
        steps.push_back("after");
    });
    EXPECT_EQ(steps, std::vector<std::string>{"before"});
    EXPECT_EQ(dialogs.shown,
              (std::vector<Shown>{{Shown::Error, "(Host 127.0.0.1:1250) Socket not connected"}}));
}

TEST(RunHandler, NoErrorNoBox)
{
    FakeDialogs dialogs;
    int runs = 0;
    common::runHandler(dialogs, [&] { ++runs; });
    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(dialogs.shown.empty());
}

TEST(RunHandler, AnyStandardErrorIsShown)
{
    FakeDialogs dialogs;
    // Two separate calls: the error of the first does not keep the second handler from running and
    // showing its own.
    common::runHandler(dialogs, [] { throw net::HostNotSetError(); });
    common::runHandler(dialogs, [] { throw std::out_of_range("List index out of bounds (5)"); });
    EXPECT_EQ(dialogs.texts(Shown::Error),
              (std::vector<std::string>{"Host not set", "List index out of bounds (5)"}));
}

// A handler entered again while its box is open (data arriving nested) has its own boundary:
// the inner error is shown and the outer handler goes on.
TEST(RunHandler, NestedHandlersHaveTheirOwnBoundary)
{
    FakeDialogs dialogs;
    std::vector<std::string> steps;
    // The hook runs before information() returns, so "inner" is logged ahead of "outer goes on",
    // and the information box is recorded before the error box.
    dialogs.whileOpen = [&] {
        common::runHandler(dialogs, [&] {
            steps.push_back("inner");
            throw std::runtime_error("inner failed");
        });
    };
    common::runHandler(dialogs, [&] {
        dialogs.information("Select a room.");
        steps.push_back("outer goes on");
    });
    EXPECT_EQ(steps, (std::vector<std::string>{"inner", "outer goes on"}));
    EXPECT_EQ(dialogs.shown, (std::vector<Shown>{{Shown::Information, "Select a room."},
                                                 {Shown::Error, "inner failed"}}));
}

} // namespace
