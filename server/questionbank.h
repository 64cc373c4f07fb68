#pragma once

#include <array>
#include <cstdint>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

class QString;
class QByteArray;

namespace server {

// A question as the client sees it. Texts are Windows-1252 bytes, the client's code page.
struct Question {
    std::string category;
    std::string text;
    std::array<std::string, 4> choices;
    int answer = 0; // 0..3 for A..D

    char answerLetter() const { return static_cast<char>('A' + answer); }
    // The payload of CURRENT_QUESTION: the question, then "A) ..." to "D) ...", joined by
    // CR LF. The same text goes into the log record's QUESTION field.
    std::string wireText() const;
};

class QuestionBankError final : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The shipped question bank, {"questions":[{"category","text","choices":[4],"answer":"a"}]}.
// Every entry is checked when it loads: a question the client would dispatch under another
// tag, cut apart, or misread in its transaction log stops the start, naming the entry.
class QuestionBank final {
public:
    static QuestionBank fromFile(const QString& path);
    static QuestionBank fromJson(const QByteArray& json);
    explicit QuestionBank(std::vector<Question> questions);

    std::size_t size() const { return m_questions.size(); }
    const Question& at(std::size_t i) const { return m_questions.at(i); }

private:
    std::vector<Question> m_questions;
};

// Deals the bank's questions in a shuffled order and reshuffles when it runs out, so a room
// repeats a question only after the whole bank has been played.
class QuestionDeck final {
public:
    QuestionDeck(const QuestionBank& bank, std::uint32_t seed);
    const Question& next();
    // Deals again from the start, in the order a new deck of the same seed would.
    void restart();

private:
    const QuestionBank& m_bank;
    std::uint32_t m_seed;
    std::mt19937 m_random;
    std::vector<std::size_t> m_order;
    std::size_t m_next = 0;
    bool m_dealt = true; // anything since the start
};

} // namespace server
