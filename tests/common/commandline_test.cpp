/*
 * Builds an option set with a long meaning, a name too wide for its column and a plain switch,
 * then checks the help text that describe() lays out for it. The text is cut into lines once, and
 * a running index walks from the wrapped meaning to the entries after it, so the checks rely on
 * the order in which the options were added.
 */
#include "common/commandline.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

TEST(CommandLineOptions, HelpWrapsLongMeaningsBesideTheirNames)
{
    common::CommandLineOptions options("unknown option");
    const QString meaning = QStringLiteral(
        "a rather long meaning that cannot fit on one line of a terminal and so goes on below, "
        "lined up with the first words of it, however many lines it takes to say");
    options.addValue(QStringLiteral("long"), QStringLiteral("VALUE"), meaning,
                     [](const std::optional<QString>&) { return std::nullopt; });
    options.addValue(QStringLiteral("a-name-wider-than-the-column"), QStringLiteral("N"),
                     QStringLiteral("still readable"),
                     [](const std::optional<QString>&) { return std::nullopt; });
    options.addSwitch(QStringLiteral("flag"), QStringLiteral("short"), [] {});

    std::istringstream help(options.describe());
    std::string line;
    std::string words;
    std::vector<std::string> lines;
    while (std::getline(help, line)) {
        EXPECT_LE(line.size(), 79u) << line;
        lines.push_back(line);
    }
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(lines[0].rfind("  --long VALUE", 0), 0u) << lines[0];
    // The meaning comes back whole from its lines, each continuation in the meaning column.
    words = lines[0].substr(23);
    std::size_t i = 1;
    // The first line without 23 leading blanks ends the loop and leaves i at the next option.
    // Wrapping uses up the blank at each break, so one is put back when joining.
    for (; i < lines.size() && lines[i].rfind(std::string(23, ' '), 0) == 0; ++i)
        words += ' ' + lines[i].substr(23);
    EXPECT_EQ(words, meaning.toStdString());
    ASSERT_LT(i + 2, lines.size());
    // This name already runs past column 23, so its meaning follows on the same line after two
    // blanks.
    EXPECT_EQ(lines[i], "  --a-name-wider-than-the-column N  still readable");
    EXPECT_EQ(lines[i + 1], "  --flag               short");
    EXPECT_EQ(lines[i + 2].rfind("  -h, --help", 0), 0u) << lines[i + 2];
}

} // namespace
