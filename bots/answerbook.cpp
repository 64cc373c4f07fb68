#include "answerbook.h"

#include "common/text.h"

#include <algorithm>

namespace bots {

AnswerBook::AnswerBook(const server::QuestionBank& bank)
{
    for (std::size_t i = 0; i < bank.size(); ++i) {
        const server::Question& q = bank.at(i);
        // Trimmed as every received message is; the first of two equal texts wins.
        m_answers.emplace(common::trim(q.wireText()), static_cast<char>('a' + q.answer));
    }
}

std::optional<char> AnswerBook::rightLetter(std::string_view shownQuestion) const
{
    const auto it = m_answers.find(std::string(common::trimmed(shownQuestion)));
    if (it == m_answers.end())
        return std::nullopt;
    return it->second;
}

char chooseAnswer(std::optional<char> right, double accuracy, std::mt19937& random)
{
    if (!right)
        return static_cast<char>('a' + std::uniform_int_distribution<int>(0, 3)(random));
    if (std::bernoulli_distribution(std::clamp(accuracy, 0.0, 1.0))(random))
        return *right;
    // One of the three others: skip over the right one.
    const int wrong = std::uniform_int_distribution<int>(0, 2)(random);
    const int rightIndex = *right - 'a';
    return static_cast<char>('a' + (wrong >= rightIndex ? wrong + 1 : wrong));
}

} // namespace bots
