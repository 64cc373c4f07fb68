/*
 * Checks how JSON becomes a QuestionBank, which input is refused with a QuestionBankError, and how
 * a QuestionDeck deals from a bank. The entry tests put the entry in question behind a good one,
 * so an accepted entry is found at index 1 and a refusal has to name question 2. The deck test
 * builds its bank straight from Question values, without JSON.
 */
#include "server/questionbank.h"

#include <QByteArray>
#include <QString>

#include <gtest/gtest.h>

#include <set>

namespace {

using server::QuestionBank;
using server::QuestionBankError;

// Puts badEntry second, after a valid entry; it may be valid itself, as in the next test. With the
// fault in second place, a message that always named the first question would be caught.
QByteArray bankWith(const std::string& badEntry)
{
    const std::string good =
        R"({"category":"Science","text":"What is the chemical symbol for gold?",)"
        R"("choices":["Au","Ag","Gd","Go"],"answer":"a"})";
    return QByteArray::fromStdString(R"({"questions":[)" + good + "," + badEntry + "]}");
}

TEST(QuestionBank, BuildsTheQuestionTextTheClientShows)
{
    const QuestionBank bank = QuestionBank::fromJson(bankWith(
        R"({"category":"Art","text":"Caf\u00e9 painter?","choices":["Monet","Manet","Degas","Renoir"],"answer":"c"})"));
    ASSERT_EQ(bank.size(), 2u);
    const auto& q = bank.at(1);
    EXPECT_EQ(q.answerLetter(), 'C');
    // Windows-1252 on the wire: the e with acute accent is one byte.
    EXPECT_EQ(q.wireText(), "Caf\xe9 painter?\r\nA) Monet\r\nB) Manet\r\nC) Degas\r\nD) Renoir");
}

TEST(QuestionBank, RejectsAnEntryTheClientWouldMisreadAndNamesIt)
{
    // The text goes between the quotes unescaped, so it must already be valid JSON string content:
    // "Line\\nbreak?" reaches the parser as an \n escape and becomes a real line feed. The
    // defaults are valid, which leaves one fault for each row.
    const auto entry = [](const std::string& text, const std::string& choices = R"(["a","b","c","d"])",
                          const std::string& answer = "b") {
        return R"({"category":"X","text":")" + text + R"(","choices":)" + choices +
               R"(,"answer":")" + answer + R"("})";
    };
    // Each row pairs an entry with words its error message must contain. A capital "B" is refused
    // as an answer, although the bank reports its letters as capitals.
    const std::pair<std::string, std::string> cases[] = {
        {entry("Is this Correct?"), "Correct"},
        {entry("What Time: is it?"), "Time:"},
        {entry("Who is the WATCHER?"), "WATCHER"},
        {entry("Stars *** here"), "***"},
        {entry("Semis ;;; here"), ";;;"},
        {entry("TIME: for a log tag"), "TIME:"},
        {entry("A PRIZE: question"), "PRIZE:"},
        {entry("Which?", R"(["x","y","z","CURRENT_BALANCE"])"), "CURRENT_BALANCE"},
        {entry("Which?", R"(["x","y","z","5*"])"), "ends with"},
        {entry("Which?", R"(["x","y","z"])"), "4 choices"},
        {entry("Which?", R"(["x","y","z",""])"), "empty choice D"},
        {entry("Which?", R"(["a","b","c","d"])", "e"), "answer"},
        {entry("Which?", R"(["a","b","c","d"])", "B"), "answer"},
        {entry(""), "empty text"},
        {entry("Line\\nbreak?"), "control character"},
        {entry("Snowman \\u2603?"), "code page"},
    };
    for (const auto& [json, why] : cases) {
        SCOPED_TRACE(json);
        try {
            QuestionBank::fromJson(bankWith(json));
            // Reached when fromJson did not throw; without it an accepted entry would pass
            // unnoticed.
            ADD_FAILURE() << "accepted";
        } catch (const QuestionBankError& e) {
            const std::string message = e.what();
            EXPECT_NE(message.find("question 2"), std::string::npos) << message;
            EXPECT_NE(message.find(why), std::string::npos) << message;
        }
    }
}

TEST(QuestionBank, RejectsFilesThatAreNoBank)
{
    // Broken JSON, an empty list, a missing "questions" key and a file that cannot be read all
    // have to end in the same exception type.
    EXPECT_THROW(QuestionBank::fromJson("{"), QuestionBankError);
    EXPECT_THROW(QuestionBank::fromJson(R"({"questions":[]})"), QuestionBankError);
    EXPECT_THROW(QuestionBank::fromJson(R"({"items":[]})"), QuestionBankError);
    EXPECT_THROW(QuestionBank::fromFile(QStringLiteral("/nonexistent/questions.json")),
                 QuestionBankError);
}

TEST(QuestionBank, TheShippedBankPassesItsCheck)
{
    // The macro must expand to a string literal, because QStringLiteral builds its data at compile
    // time.
    const QuestionBank bank = QuestionBank::fromFile(QStringLiteral(QUIZMINT_SHIPPED_QUESTIONS));
    EXPECT_GT(bank.size(), 100u);
}

TEST(QuestionDeck, DealsEveryQuestionOnceBeforeRepeating)
{
    // The texts Q0 to Q6 differ, so the size of a set of them counts the different questions
    // dealt.
    std::vector<server::Question> questions(7);
    for (std::size_t i = 0; i < questions.size(); ++i) {
        questions[i].text = 'Q' + std::to_string(i);
        questions[i].choices = {"a", "b", "c", "d"};
    }
    const QuestionBank bank(questions);
    server::QuestionDeck deck(bank, 42);
    // Each round draws seven times. One repeat within a round would leave at most 6 texts in the
    // set and fail, while the order of dealing is left open.
    for (int round = 0; round < 3; ++round) {
        std::set<std::string> seen;
        for (std::size_t i = 0; i < questions.size(); ++i)
            seen.insert(deck.next().text);
        EXPECT_EQ(seen.size(), questions.size());
    }
}

} // namespace
