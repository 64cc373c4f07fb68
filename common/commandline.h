#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace common {

// A program's options, read by QCommandLineParser, each with a check of its own. The checks run
// in the order the options stand on the line, so the first mistake there is the one reported,
// and an option given twice has both values checked (the last one counts).
class CommandLineOptions {
public:
    using Value = std::optional<QString>; // none: the option ended the line
    using Error = std::optional<std::string>;
    // The reason the value is wrong, or nothing.
    using Check = std::function<Error(const Value& value)>;

    // A value that must not be empty (a file name, say), kept in target.
    static Check nonEmpty(QString& target, std::string error);
    // A whole number from min to max, kept in target.
    template <typename Number>
    static Check wholeNumber(Number& target, unsigned long long min, unsigned long long max,
                             std::string error)
    {
        return [&target, min, max, error = std::move(error)](const Value& value) -> Error {
            bool ok = false;
            const unsigned long long n = value ? value->toULongLong(&ok) : 0;
            if (!ok || n < min || n > max)
                return error;
            target = static_cast<Number>(n);
            return std::nullopt;
        };
    }

    // unknown: the words before an option the program does not have, e.g. "unknown option".
    explicit CommandLineOptions(std::string unknown);

    void addSwitch(const QString& name, const QString& description, std::function<void()> set);
    void addValue(const QString& name, const QString& valueName, const QString& description,
                  Check check);

    struct Parsed {
        bool help = false; // -h or --help: nothing else was looked at
        QStringList positional;
    };
    // The arguments after the program name.
    std::variant<Parsed, std::string> parse(const QStringList& arguments) const;

    // Every option with its meaning, for --help: the meanings wrapped beside the names.
    std::string describe() const;

private:
    struct Option {
        QString name;
        QString valueName; // empty: a switch
        QString description;
        std::function<void()> set;
        Check check;
    };
    std::string m_unknown;
    std::vector<Option> m_options;
};

} // namespace common
