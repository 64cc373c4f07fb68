// The server's own messages, split by the network at any byte, reach the client as meant. The
// client trims every piece it receives, so what follows a tag must never be a blank.

#include "game/mainwindowlogic.h"
#include "harness.h"
#include "net/messages.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using net::Tag;

TEST(ServerMessagesSplitAnywhere, ReachTheClientUnchanged)
{
    const std::string stream = net::serverMessage(Tag::CurrentBalance, "97.8") +
                               net::serverMessage(Tag::Competitor, "alice") +
                               net::serverMessage(Tag::Watcher, "bob") +
                               net::serverMessage(Tag::PrizeCount, "3");
    for (std::size_t cut = 1; cut < stream.size(); ++cut) {
        SCOPED_TRACE("split after byte " + std::to_string(cut));
        gametest::Harness h;
        h.start();
        h.receive(stream.substr(0, cut));
        h.receive(stream.substr(cut));
        EXPECT_EQ(h["lblBalance"].caption(), "$97.80");
        EXPECT_EQ(gametest::joinedItems(h["lstCompete"]), "alice");
        EXPECT_EQ(gametest::joinedItems(h["lstWatch"]), "bob");
        EXPECT_EQ(h["Label16"].caption(), "3");
    }
}

} // namespace
