/*
 * Turns a JSON question list into checked questions in the client's code page, and deals them in a
 * shuffled order that a seed can repeat. fromFile hands the file's bytes to fromJson, which checks
 * one entry at a time and throws QuestionBankError at the first bad one, so a bad file yields no
 * bank at all. A deck holds a reference to its bank and shuffles only indices, so the bank must
 * outlive the deck and the references that next() returns.
 */
#include "questionbank.h"


#include "common/cp1252.h"
#include "common/text.h"
#include "net/transactionlog.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QString>

#include <algorithm>
#include <numeric>

namespace server {

namespace {

std::string describe(std::size_t index, const QString& text)
{
    std::string out = "question " + std::to_string(index + 1);
    if (!text.isEmpty())
        out += " (\"" + text.left(60).toStdString() + (text.size() > 60 ? "...\")" : "\")");
    return out;
}

// Without the cast, a platform with signed char would see byte 0xE9 as -23 and count it as a
// control character.
bool hasControl(std::string_view text)
{
    return std::any_of(text.begin(), text.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 32; });
}

} // namespace

std::string Question::wireText() const
{
    std::string out = text;
    for (std::size_t i = 0; i < choices.size(); ++i) {
        out += "\r\n";
        out += static_cast<char>('A' + i);
        out += ") ";
        out += choices[i];
    }
    return out;
}

QuestionBank QuestionBank::fromFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw QuestionBankError("cannot read the question bank " + path.toStdString() + ": " +
                                file.errorString().toStdString());
    try {
        return fromJson(file.readAll());
    } catch (const QuestionBankError& e) {
        throw QuestionBankError(path.toStdString() + ": " + e.what());
    }
}

QuestionBank QuestionBank::fromJson(const QByteArray& json)
{
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &parseError);
    if (doc.isNull())
        throw QuestionBankError("not valid JSON: " + parseError.errorString().toStdString() +
                                " at offset " + std::to_string(parseError.offset));
    const QJsonValue list = doc.object().value(QStringLiteral("questions"));
    if (!list.isArray())
        throw QuestionBankError("no \"questions\" list");
    std::vector<Question> questions;
    const QJsonArray array = list.toArray();
    for (qsizetype i = 0; i < array.size(); ++i) {
        const auto index = static_cast<std::size_t>(i);
        // An entry that is not an object becomes an empty one, and its missing text and choices
        // then fail the checks below.
        const QJsonObject entry = array.at(i).toObject();
        const QString text = entry.value(QStringLiteral("text")).toString();
        // fail() always throws, which is why the code after a failed check can go on to
        // dereference the optionals.
        const auto fail = [&](const std::string& why) {
            throw QuestionBankError(describe(index, text) + ": " + why);
        };
        Question q;
        const auto category = common::toCp1252Exactly(entry.value(QStringLiteral("category")).toString());
        const auto bytes = common::toCp1252Exactly(text);
        if (!category || !bytes)
            fail("a character that the client's code page cannot show");
        q.category = *category;
        q.text = *bytes;
        if (common::trimmed(q.text).empty())
            fail("empty text");
        const QJsonArray choices = entry.value(QStringLiteral("choices")).toArray();
        if (choices.size() != 4)
            fail("needs exactly 4 choices");
        for (std::size_t c = 0; c < 4; ++c) {
            const auto choice = common::toCp1252Exactly(choices.at(static_cast<qsizetype>(c)).toString());
            if (!choice)
                fail("a character that the client's code page cannot show");
            if (common::trimmed(*choice).empty())
                fail("empty choice " + std::string(1, static_cast<char>('A' + c)));
            q.choices[c] = *choice;
        }
        const QString answer = entry.value(QStringLiteral("answer")).toString();
        // The length is checked first because answer[0] needs a character to be there. Only lower
        // case passes, and "c" becomes 2.
        if (answer.size() != 1 || answer[0] < QChar('a') || answer[0] > QChar('d'))
            fail("answer must be one of a, b, c, d");
        q.answer = answer[0].unicode() - 'a';

        const std::string wire = q.wireText();
        // Checked on the parts, since wireText() itself puts CR LF between them and the joined
        // text would always fail.
        if (hasControl(q.text) || std::any_of(q.choices.begin(), q.choices.end(), hasControl))
            fail("a control character");
        if (const auto hazard = net::findLogHazard(wire); !hazard.empty())
            fail("contains \"" + std::string(hazard) +
                 "\", which the client would read as a message or log tag");
        // A trailing "*" would join the terminator and be cut off; a trailing ";" would do
        // the same to the log field's terminator.
        if (wire.back() == '*' || wire.back() == ';')
            fail("ends with \"" + std::string(1, wire.back()) + "\"");
        questions.push_back(std::move(q));
    }
    if (questions.empty())
        throw QuestionBankError("the question bank is empty");
    return QuestionBank(std::move(questions));
}

QuestionBank::QuestionBank(std::vector<Question> questions) : m_questions(std::move(questions))
{
}

QuestionDeck::QuestionDeck(const QuestionBank& bank, std::uint32_t seed)
    : m_bank(bank), m_seed(seed), m_random(seed), m_order(bank.size())
{
    restart();
}

void QuestionDeck::restart()
{
    // m_dealt starts out true so that the constructor's call gets past this test and fills
    // m_order.
    if (!m_dealt)
        return;
    m_dealt = false;
    // shuffle permutes whatever order it finds, so the same seed repeats the deal only if the
    // indices are back at 0, 1, 2 and so on as well.
    m_random.seed(m_seed);
    std::iota(m_order.begin(), m_order.end(), std::size_t{0});
    // Past the end, so the first next() shuffles before it deals.
    m_next = m_order.size();
}

const Question& QuestionDeck::next()
{
    m_dealt = true;
    // With 3 questions the fourth call finds m_next at 3 and reshuffles. The new round may open
    // with the question that closed the last one.
    if (m_next >= m_order.size()) {
        std::shuffle(m_order.begin(), m_order.end(), m_random);
        m_next = 0;
    }
    return m_bank.at(m_order[m_next++]);
}

} // namespace server
