#include "commandline.h"

#include <QCommandLineOption>
#include <QCommandLineParser>

#include <algorithm>
#include <map>

namespace common {

namespace {

// Only "--name" (and -h) is an option: a word with one dash is an argument, such as a negative
// amount ("credit bob -5") or a user name that starts with a dash. QCommandLineParser would
// take it for an option, so it reaches the parser behind a NUL, which no option starts with
// (and an argument that starts with NUL gets one more, so every argument comes back as it was).
bool hidden(const QString& argument)
{
    return argument.startsWith(QChar(0)) ||
           (argument.size() > 1 && argument[0] == QLatin1Char('-') &&
            argument[1] != QLatin1Char('-') && argument != QLatin1String("-h"));
}

QStringList hide(const QStringList& arguments)
{
    QStringList out;
    out.reserve(arguments.size());
    for (const QString& argument : arguments)
        out.push_back(hidden(argument) ? QChar(0) + argument : argument);
    return out;
}

QString shown(const QString& argument)
{
    return argument.startsWith(QChar(0)) ? argument.mid(1) : argument;
}

constexpr qsizetype kMeaningColumn = 23;
constexpr qsizetype kWidth = 79;

// The argument that named an option the program does not have, as it was typed.
QString typedOption(const QStringList& arguments, const QString& name)
{
    const QString option = QStringLiteral("--") + name;
    for (const QString& argument : arguments)
        if (argument == option || argument.startsWith(option + QLatin1Char('=')))
            return argument;
    return option;
}

void describeOne(std::string& out, const QString& names, const QString& meaning)
{
    QString line = QStringLiteral("  ") + names;
    line += QString(std::max<qsizetype>(2, kMeaningColumn - line.size()), QLatin1Char(' '));
    qsizetype start = line.size();
    for (const QString& word : meaning.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        if (line.size() > start && line.size() + 1 + word.size() > kWidth) {
            out += line.toStdString() + '\n';
            line = QString(kMeaningColumn, QLatin1Char(' '));
            start = line.size();
        }
        if (line.size() > start)
            line += QLatin1Char(' ');
        line += word;
    }
    out += line.toStdString() + '\n';
}

} // namespace

CommandLineOptions::CommandLineOptions(std::string unknown) : m_unknown(std::move(unknown)) {}

CommandLineOptions::Check CommandLineOptions::nonEmpty(QString& target, std::string error)
{
    return [&target, error = std::move(error)](const Value& value) -> Error {
        if (!value || value->isEmpty())
            return error;
        target = *value;
        return std::nullopt;
    };
}

void CommandLineOptions::addSwitch(const QString& name, const QString& description,
                                   std::function<void()> set)
{
    m_options.push_back({name, QString(), description, std::move(set), Check()});
}

void CommandLineOptions::addValue(const QString& name, const QString& valueName,
                                  const QString& description, Check check)
{
    m_options.push_back({name, valueName, description, {}, std::move(check)});
}

std::variant<CommandLineOptions::Parsed, std::string>
CommandLineOptions::parse(const QStringList& arguments) const
{
    QCommandLineParser parser;
    // What is left with one dash is -h.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption help(QStringList{QStringLiteral("h"), QStringLiteral("help")});
    parser.addOption(help);
    for (const Option& option : m_options) {
        QCommandLineOption qt(option.name);
        qt.setValueName(option.valueName);
        parser.addOption(qt);
    }
    // A value missing at the end fails the parse but still counts the option as seen: its own
    // check below says what it needs.
    const bool parsed = parser.parse(QStringList{QStringLiteral("program")} + hide(arguments));
    if (parser.isSet(help))
        return Parsed{true, {}};
    if (const QStringList unknown = parser.unknownOptionNames(); !unknown.isEmpty())
        return m_unknown + ' ' + typedOption(arguments, unknown.front()).left(40).toStdString();

    std::map<QString, qsizetype> seen;
    for (const QString& name : parser.optionNames()) {
        const auto option = std::find_if(m_options.begin(), m_options.end(),
                                         [&](const Option& o) { return o.name == name; });
        if (option == m_options.end())
            continue;
        if (!option->check) {
            option->set();
            continue;
        }
        const QStringList values = parser.values(name);
        const qsizetype index = seen[name]++;
        const auto value = index < values.size() ? Value(shown(values[index])) : std::nullopt;
        if (auto error = option->check(value))
            return *std::move(error);
    }
    if (!parsed)
        return parser.errorText().toStdString();
    QStringList positional = parser.positionalArguments();
    for (QString& argument : positional)
        argument = shown(argument);
    return Parsed{false, positional};
}

std::string CommandLineOptions::describe() const
{
    std::string out;
    for (const Option& option : m_options)
        describeOne(
            out,
            QStringLiteral("--") + option.name +
                (option.valueName.isEmpty() ? QString() : QLatin1Char(' ') + option.valueName),
            option.description);
    describeOne(out, QStringLiteral("-h, --help"), QStringLiteral("this text"));
    return out;
}

} // namespace common
