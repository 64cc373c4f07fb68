#include "demoserver.h"

#include "bots/answerbook.h"

#include <gtest/gtest.h>

#include <map>

namespace {

using bots::AnswerBook;
using bots::chooseAnswer;

TEST(AnswerBook, FindsTheShownQuestionByItsWholeText)
{
    const server::QuestionBank bank = bots_tests::smallBank();
    const AnswerBook book(bank);
    ASSERT_EQ(book.size(), 2u);
    EXPECT_EQ(book.rightLetter(bank.at(0).wireText()), 'c');
    EXPECT_EQ(book.rightLetter(bank.at(1).wireText()), 'b');
    // As a message arrives: blanks around it are not part of the question.
    EXPECT_EQ(book.rightLetter(" \r\n" + bank.at(0).wireText() + "\r\n"), 'c');
    // The question alone, or another question, is not known.
    EXPECT_EQ(book.rightLetter(bank.at(0).text), std::nullopt);
    EXPECT_EQ(book.rightLetter("Which is green?\r\nA) sky\r\nB) grass\r\nC) blood\r\nD) snow"),
              std::nullopt);
    EXPECT_EQ(book.rightLetter(""), std::nullopt);
}

struct ChoiceCase {
    std::optional<char> right;
    double accuracy;
    // How many of 2000 answers are right, at least and at most; and whether every letter
    // (right letters aside) turns up.
    int minRight;
    int maxRight;
    bool everyWrongLetter;
};

class ChooseAnswer : public testing::TestWithParam<ChoiceCase> {};

TEST_P(ChooseAnswer, IsRightAsOftenAsToldAndOtherwiseAnyOtherLetter)
{
    const ChoiceCase& c = GetParam();
    std::mt19937 random(42);
    std::map<char, int> seen;
    for (int i = 0; i < 2000; ++i)
        ++seen[chooseAnswer(c.right, c.accuracy, random)];
    for (const auto& [letter, n] : seen)
        EXPECT_TRUE(letter >= 'a' && letter <= 'd') << letter;
    const char right = c.right.value_or('a');
    const int rights = c.right ? seen[right] : 0;
    EXPECT_GE(rights, c.minRight);
    EXPECT_LE(rights, c.maxRight);
    if (c.everyWrongLetter) {
        for (char letter = 'a'; letter <= 'd'; ++letter) {
            if (!c.right || letter != right) {
                EXPECT_GT(seen[letter], 300) << letter;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Accuracies, ChooseAnswer,
    testing::Values(ChoiceCase{'c', 1.0, 2000, 2000, false}, ChoiceCase{'a', 0.0, 0, 0, true},
                    ChoiceCase{'d', 0.0, 0, 0, true}, ChoiceCase{'b', 0.7, 1300, 1500, false},
                    // Out of range is held to the range.
                    ChoiceCase{'b', 7.0, 2000, 2000, false}, ChoiceCase{'b', -1.0, 0, 0, true},
                    // A question not in the bank: a guess among all four.
                    ChoiceCase{std::nullopt, 1.0, 0, 0, true}));

} // namespace
