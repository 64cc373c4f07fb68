/*
 * Builds a fixed bank of eight questions and starts the in-process server on it with hour-long
 * phases, a fixed seed and minimal password limits. The text a client shows leads back to its
 * question by a search through that same bank.
 */
#include "gameworld.h"

#include <gtest/gtest.h>

namespace testing_support {

server::QuestionBank spreadBank()
{
    std::vector<server::Question> questions;
    for (int i = 0; i < 8; ++i) {
        server::Question q;
        q.category = "Test";
        q.text = "Question " + std::to_string(i + 1) + ": which one is right?";
        q.choices = {"first", "second", "third", "fourth"};
        // Gives 1, 0, 3, 2 and then the same again: i = 2 makes 7 % 4 = 3.
        q.answer = (i * 3 + 1) % 4;
        questions.push_back(q);
    }
    return server::QuestionBank(std::move(questions));
}

GameWorld::GameWorld(Options options)
    : InProcessServer(spreadBank(), options.storage, QStringLiteral("e2e.db"))
{
    server::ServerConfig config;
    config.port = 0;
    config.buyInPhase = std::chrono::hours(1);
    config.answerPhase = std::chrono::hours(1);
    config.tick = options.tick;
    config.notice = options.notice;
    config.seed = 7;
    config.passwordLimits = server::PasswordLimits::minimal();
    config.dropGrace = options.dropGrace;
    serve(std::move(config), OnFatal::FailTheTest);
}

const server::Question& GameWorld::questionShown(std::string_view wireText) const
{
    for (std::size_t i = 0; i < bank().size(); ++i)
        if (bank().at(i).wireText() == wireText)
            return bank().at(i);
    ADD_FAILURE() << "no question of the bank reads \"" << wireText << "\"";
    // ADD_FAILURE lets the test go on, so the reference still has to name a question.
    return bank().at(0);
}

} // namespace testing_support
