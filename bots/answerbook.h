#pragma once

#include "server/questionbank.h"

#include <cstddef>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <unordered_map>

namespace bots {

// What the demo's own tooling knows: the server's question bank, so that a bot can look up
// the question it is shown and give the right answer as often as it is told to. A bot against a
// server with another bank meets questions it does not know and guesses.
class AnswerBook final {
public:
    explicit AnswerBook(const server::QuestionBank& bank);

    // The right letter ('a' to 'd') of the question as the server shows it (its whole text,
    // choices included); nothing for a question that is not in the bank.
    std::optional<char> rightLetter(std::string_view shownQuestion) const;
    std::size_t size() const { return m_answers.size(); }

private:
    std::unordered_map<std::string, char> m_answers;
};

// With probability `accuracy` the right letter, otherwise one of the three others, each as
// likely; without a right letter, any of the four.
char chooseAnswer(std::optional<char> right, double accuracy, std::mt19937& random);

} // namespace bots
