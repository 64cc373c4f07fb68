/*
 * Turns server events into single key=value lines, and such lines back into fields. An event's
 * name and fields go through eventText, which cleans and quotes each value with appendValue; line
 * then puts the time stamp in front and hands the result to the sink. parse undoes the layout and
 * the quoting, but characters that printable replaced or cut are gone for good. The sink is the
 * only state, and an empty one turns logging off.
 */
#include "serverlog.h"

#include <QDateTime>

#include <iostream>

namespace server {

namespace {

// No field of ours needs more; a client's text cut here cannot flood the log.
constexpr std::size_t kMaxValue = 240;

// An empty value is quoted too, so an event with an empty name is written as event="".
bool needsQuotes(std::string_view value)
{
    return value.empty() || value.find_first_of(" \"\\=") != std::string_view::npos;
}

void appendValue(std::string& out, std::string_view value)
{
    // Cleaning and cutting come before quoting, so the cut can't fall inside an escape or lose the
    // closing quote. The escapes added below may make the written value longer than kMaxValue.
    const std::string clean = ServerLog::printable(value, kMaxValue);
    if (!needsQuotes(clean)) {
        out += clean;
        return;
    }
    out += '"';
    for (char c : clean) {
        if (c == '"' || c == '\\')
            out += '\\';
        out += c;
    }
    out += '"';
}

// Tests the shape only, not the digits. The length is compared first, which keeps the fixed
// indexes in range.
bool isStamp(std::string_view word)
{
    // yyyy-MM-ddTHH:mm:ss.zzz
    return word.size() == 23 && word[4] == '-' && word[10] == 'T' && word[19] == '.';
}

} // namespace

LogField::LogField(std::string_view k, common::Money amount)
    : key(k), value(common::printDollarsWithCents(amount))
{
}

// std::endl flushes after each line, so an event is out before the call returns.
ServerLog::ServerLog() : m_sink([](std::string_view line) { std::cerr << line << std::endl; }) {}

ServerLog::ServerLog(Sink sink) : m_sink(std::move(sink)) {}

void ServerLog::event(std::string_view name, std::initializer_list<LogField> fields) const
{
    // A log nobody reads (the fuzzer's) costs no formatting.
    if (m_sink)
        line(eventText(name, fields));
}

std::string ServerLog::eventText(std::string_view name, std::initializer_list<LogField> fields)
{
    std::string out = "event=";
    appendValue(out, name);
    for (const LogField& field : fields) {
        if (field.value.empty())
            continue;
        out += ' ';
        out += field.key;
        out += '=';
        appendValue(out, field.value);
    }
    return out;
}

// Any malformed part discards the whole line, so a caller gets all of the fields or none.
std::vector<std::pair<std::string, std::string>> ServerLog::parse(std::string_view line)
{
    std::vector<std::pair<std::string, std::string>> fields;
    std::size_t at = 0;
    if (const auto blank = line.find(' ');
        blank != std::string_view::npos && isStamp(line.substr(0, blank)))
        at = blank + 1;
    while (at < line.size()) {
        const auto equals = line.find('=', at);
        if (equals == std::string_view::npos || equals == at)
            return {};
        std::string key(line.substr(at, equals - at));
        // A blank in the key means that a word without an equals sign came before it: in "event=x
        // foo bar=1" the second key would be "foo bar".
        if (key.find_first_of(" \"") != std::string::npos)
            return {};
        at = equals + 1;
        std::string value;
        if (at < line.size() && line[at] == '"') {
            ++at;
            bool closed = false;
            while (at < line.size()) {
                const char c = line[at++];
                // The character after a backslash is taken as it is, so \" gives a quote and does
                // not end the value.
                if (c == '\\' && at < line.size()) {
                    value += line[at++];
                } else if (c == '"') {
                    closed = true;
                    break;
                } else {
                    value += c;
                }
            }
            if (!closed || (at < line.size() && line[at] != ' '))
                return {};
        } else {
            // find returns npos, the largest size_t, when no blank follows; min turns that into
            // the end of the line.
            const auto end = std::min(line.find(' ', at), line.size());
            value = std::string(line.substr(at, end - at));
            at = end;
        }
        fields.emplace_back(std::move(key), std::move(value));
        if (at < line.size())
            ++at; // the blank
    }
    if (fields.empty() || fields.front().first != "event")
        return {};
    return fields;
}

void ServerLog::line(std::string_view text) const
{
    if (!m_sink)
        return;
    const QByteArray stamp =
        QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")).toLatin1();
    std::string out(stamp.constData(), static_cast<std::size_t>(stamp.size()));
    out += ' ';
    out.append(text);
    m_sink(out);
}

std::string ServerLog::printable(std::string_view text, std::size_t max)
{
    std::string out;
    for (char c : text.substr(0, max)) {
        // Where char is signed, a byte such as 0xE9 would be negative; as unsigned it is 233 and
        // fails the upper bound.
        const auto u = static_cast<unsigned char>(c);
        out += u < 32 || u > 126 ? '?' : c;
    }
    // The dots come on top of the limit: 41 characters with a max of 40 give 43.
    if (text.size() > max)
        out += "...";
    return out;
}

} // namespace server
