#include "account/recordsexport.h"
#include "account/transactionrecords.h"
#include "logtext.h"
#include "support/csvreader.h"
#include "support/fakes.h"
#include "support/tempfolder.h"

#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#if defined(__unix__)
#include <csignal>
#include <sys/resource.h>
#endif

namespace {

namespace fs = std::filesystem;
using testing_support::CsvRows;
using testing_support::readCsv;
using testing_support::record;
using testing_support::unguardedCell;
using testing_support::Shown;

std::string readFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::vector<std::string> filesIn(const fs::path& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(CsvReader, RefusesWhatIsNotCsv)
{
    // The reader is what the round trip below trusts: it must not accept a broken file.
    for (const char* broken : {"a\"b", "\"a\"b", "\"open", "a\rb", "a\nb", "a\r\nb\"c\"\r\n"})
        EXPECT_FALSE(readCsv(broken)) << broken;
    EXPECT_EQ(readCsv("a,\"b,\"\"c\"\"\r\nd\"\r\n,\r\n"),
              (CsvRows{{"a", "b,\"c\"\r\nd"}, {"", ""}}));
}

TEST(ExportedCells, DatesBecomeIsoAndAmountsTwoDecimals)
{
    struct Case {
        std::string logText, date, amount;
    };
    const std::vector<Case> cases = {
        {"05/31/2026", "2026-05-31", "05/31/2026"},
        {"01/02/2007", "2007-01-02", "01/02/2007"},
        {"02/29/2024", "2024-02-29", "02/29/2024"},
        // Not real dates, or not in the log's form: as they came.
        {"02/29/2026", "02/29/2026", "02/29/2026"},
        {"13/01/2026", "13/01/2026", "13/01/2026"},
        {"00/10/2026", "00/10/2026", "00/10/2026"},
        {"1/2/2026", "1/2/2026", "1/2/2026"},
        {"2026-05-31", "2026-05-31", "2026-05-31"},
        {"05/31/2026 ", "05/31/2026 ", "05/31/2026 "},
        {"", "", ""},
        // Amounts: "$" and the shortest form, as the server writes them.
        {"$2.2", "$2.2", "2.20"},
        {"$11", "$11", "11.00"},
        {"$0", "$0", "0.00"},
        {"$97.8125", "$97.8125", "97.8125"},
        {"$0.001", "$0.001", "0.001"},
        {"$-3.5", "$-3.5", "-3.50"},
        {"$1000000", "$1000000", "1000000.00"},
        {"$-922337203685477.5807", "$-922337203685477.5807", "-922337203685477.5807"},
        {"$2.2e1", "$2.2e1", "22.00"},
        // Not an amount that reads exactly: as it came.
        {"$1,000", "$1,000", "$1,000"},
        {"$0.00005", "$0.00005", "$0.00005"},
        {"2.2", "2.2", "2.2"},
        {"$", "$", "$"},
        {"N/A", "N/A", "N/A"},
        // Text that a spreadsheet could run is guarded; amounts that convert are numbers.
        {"-5", "'-5", "'-5"},
        {"=1+1", "'=1+1", "'=1+1"},
        {"$=1+1", "$=1+1", "$=1+1"},
        {"-", "'-", "'-"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(account::exportedDate(c.logText), c.date) << c.logText;
        EXPECT_EQ(account::exportedAmount(c.logText), c.amount) << c.logText;
    }
}

TEST(CsvField, QuotedOnlyWhereTheFormatNeedsIt)
{
    struct Case {
        std::string text, field;
    };
    const std::vector<Case> cases = {
        {"", ""},
        {"plain text", "plain text"},
        {" spaced ", " spaced "},
        {"a,b", "\"a,b\""},
        {"say \"hi\"", "\"say \"\"hi\"\"\""},
        {"\"", "\"\"\"\""},
        {"two\r\nlines", "\"two\r\nlines\""},
        {"lone\rcr", "\"lone\rcr\""},
        {"lone\nlf", "\"lone\nlf\""},
        {"semi;colon", "semi;colon"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(account::csvField(c.text), c.field) << c.text;
}

// A text that a spreadsheet could take as a formula gets one leading apostrophe; so does one
// that already starts with apostrophes before such a character, so that the reader can always
// take the guard off and have the text back exactly.
TEST(ExportedText, FormulasAreGuardedAndTheGuardComesOffExactly)
{
    struct Case {
        std::string text, cell;
    };
    const std::vector<Case> cases = {
        {"=1+1", "'=1+1"},
        {"+1", "'+1"},
        {"-1", "'-1"},
        {"-", "'-"},
        {"@SUM(A1:A2)", "'@SUM(A1:A2)"},
        {"\tx", "'\tx"},
        {"\rx", "'\rx"},
        {"\r\n", "'\r\n"},
        {"=HYPERLINK(\"http://x\",\"y\")", "'=HYPERLINK(\"http://x\",\"y\")"},
        {"'=x", "''=x"},
        {"''-", "'''-"},
        // Left as they are: nothing a formula starts with, or not at the start.
        {"", ""},
        {"'", "'"},
        {"''", "''"},
        {"'quoted'", "'quoted'"},
        {"a=b", "a=b"},
        {"1-2", "1-2"},
        {" =x", " =x"},
        {"\n=x", "\n=x"},
        {"Which is largest?", "Which is largest?"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(account::exportedText(c.text), c.cell) << testing::PrintToString(c.text);
        EXPECT_EQ(unguardedCell(c.cell), c.text) << testing::PrintToString(c.cell);
    }
    // The guard goes inside the quotes that a CR calls for.
    EXPECT_EQ(account::csvField(account::exportedText("\rx")), "\"'\rx\"");
}

class ScriptedSaveDialog final : public common::SaveFileDialog {
public:
    std::optional<fs::path> chooseSaveFile(const Request& request) override
    {
        asked.push_back(request.suggestedName);
        if (whileOpen)
            std::exchange(whileOpen, nullptr)();
        return answer;
    }
    std::optional<fs::path> answer;
    // Runs while the dialog is open, as the event loop keeps turning.
    std::function<void()> whileOpen;
    std::vector<std::string> asked;
};

class RecordsExport : public ::testing::Test {
protected:
    RecordsExport()
    {
        connection.setActive(true);
        connection.connected = true;
        saveDialog.answer = folder.path() / "history.csv";
    }

    // The player's "Export...", and the server's reply to the request it sent.
    void exportLog(std::string payload)
    {
        const auto sentBefore = connection.sent.size();
        const auto askedBefore = saveDialog.asked.size();
        exporter.exportRecords();
        ASSERT_EQ(connection.sent.size(), sentBefore + 1);
        EXPECT_EQ(connection.sent.back(), "GET_LOG***");
        EXPECT_EQ(saveDialog.asked.size(), askedBefore) << "the dialog waits for the log";
        exporter.receiveLog(std::move(payload));
    }

    std::vector<std::string> boxes() const { return dialogs.texts(Shown::Information); }

    testing_support::FakeDialogs dialogs;
    testing_support::FakeConnection connection;
    account::TransactionRecords form2{connection, dialogs};
    ScriptedSaveDialog saveDialog;
    account::RecordsExport exporter{form2, connection, dialogs, saveDialog};
    testing_support::TempFolder folder;
};

TEST_F(RecordsExport, TheFileReadsBackAsTheParsedRecords)
{
    // Each field of each record: the text in the log (Windows-1252 bytes), the text the file's
    // cell must stand for (UTF-8), and what the file holds when it is not that text (a text
    // guarded against formulas).
    struct Field {
        std::string log, cell, file = {};
    };
    using Record = std::array<Field, 10>; // in the log's order: time, date, fee, ...
    const std::vector<Record> log = {
        {{{"10:00:00", "10:00:00"},
          {"05/31/2026", "2026-05-31"},
          {"$2.2", "2.20"},
          {"$10", "10.00"},
          {"$11.8", "11.80"},
          {"Which planet is largest?\r\nA) Mars\r\nB) Jupiter\r\nC) Venus\r\nD) Earth",
           "Which planet is largest?\r\nA) Mars\r\nB) Jupiter\r\nC) Venus\r\nD) Earth"},
          {"B", "B"},
          {"B", "B"},
          {"Y", "Y"},
          {"$4", "4.00"}}},
        {{{"23:59:59", "23:59:59"},
          {"13/45/2026", "13/45/2026"},
          {"$1,000", "$1,000"},
          {"$97.8125", "97.8125"},
          {"$-3.5", "-3.50"},
          {"He said \"no\", twice,\rthen\nleft; \x80\x81\x8d\xe9\x9f\xff",
           "He said \"no\", twice,\rthen\nleft; "
           "\xe2\x82\xac\xc2\x81\xc2\x8d\xc3\xa9\xc5\xb8\xc3\xbf"},
          {"", ""},
          {"\"", "\""},
          {"N", "N"},
          {"", ""}}},
        {{{"", ""},
          {"", ""},
          {"$0.00005", "$0.00005"},
          {"$0", "0.00"},
          {"$0", "0.00"},
          {",", ","},
          {"a,b", "a,b"},
          {"\r\n", "\r\n", "'\r\n"},
          {" ", " "},
          {"$20", "20.00"}}},
        // Formulas, in text fields and in amounts that are not the log's amounts; the amounts
        // that are stay numbers, negative ones too.
        {{{"=1+1", "=1+1", "'=1+1"},
          {"+05/31/2026", "+05/31/2026", "'+05/31/2026"},
          {"$-2.2", "-2.20"},
          {"-5", "-5", "'-5"},
          {"$-0.5", "-0.50"},
          {"@SUM(A1:A9)\r\nA) 1", "@SUM(A1:A9)\r\nA) 1", "'@SUM(A1:A9)\r\nA) 1"},
          {"-", "-", "'-"},
          {"\tB", "\tB", "'\tB"},
          {"'=x", "'=x", "''=x"},
          {"$-4", "-4.00"}}},
        {{{"'plain", "'plain"},
          {"''", "''"},
          {"=HYPERLINK(\"http://x\",\"y\")", "=HYPERLINK(\"http://x\",\"y\")",
           "'=HYPERLINK(\"http://x\",\"y\")"},
          {"$0", "0.00"},
          {"\r=1", "\r=1", "'\r=1"},
          {"a=b", "a=b"},
          {"''-", "''-", "'''-"},
          {"@", "@", "'@"},
          {"+", "+", "'+"},
          {"$1", "1.00"}}},
    };
    std::string payload;
    for (const Record& r : log)
        payload += record(r[0].log, r[1].log, r[2].log, r[3].log, r[4].log, r[5].log, r[6].log,
                          r[7].log, r[8].log, r[9].log);
    exportLog(payload);

    // What the records window parsed is what the log holds.
    ASSERT_TRUE(form2.records());
    const std::vector<account::LogRecord>& parsed = *form2.records();
    ASSERT_EQ(parsed.size(), log.size());
    for (std::size_t i = 0; i < log.size(); ++i) {
        const account::LogRecord& p = parsed[i];
        const std::array<std::string_view, 10> fields = {
            p.time,     p.date,       p.buyIn,         p.balanceBefore, p.balanceAfter,
            p.question, p.yourAnswer, p.correctAnswer, p.won,           p.prize};
        for (std::size_t f = 0; f < fields.size(); ++f)
            EXPECT_EQ(fields[f], log[i][f].log) << "record " << i << " field " << f;
    }

    const std::string file = readFile(folder.path() / "history.csv");
    const auto rows = readCsv(file);
    ASSERT_TRUE(rows) << file;
    ASSERT_EQ(rows->size(), log.size() + 1);
    EXPECT_EQ(rows->front(),
              (std::vector<std::string>{"Date", "Time", "Buy-In Fee", "Balance Before Buy-In",
                                        "Final Balance", "Prize", "Prize Winner", "Your Answer",
                                        "Correct Answer", "Question"}));
    // Columns by the log field they show.
    const std::array<std::size_t, 10> fieldOfColumn = {1, 0, 2, 3, 4, 9, 8, 6, 7, 5};
    for (std::size_t i = 0; i < log.size(); ++i) {
        const auto& row = (*rows)[i + 1];
        ASSERT_EQ(row.size(), fieldOfColumn.size()) << "record " << i;
        for (std::size_t c = 0; c < row.size(); ++c) {
            const Field& field = log[i][fieldOfColumn[c]];
            EXPECT_EQ(row[c], field.file.empty() ? field.cell : field.file)
                << "record " << i << " column " << c;
            EXPECT_EQ(unguardedCell(row[c]), field.cell) << "record " << i << " column " << c;
        }
    }
    // The numbers unquoted, as a spreadsheet reads numbers; the guarded texts beside them.
    EXPECT_NE(file.find("\r\n'+05/31/2026,'=1+1,-2.20,'-5,-0.50,-4.00,''=x,'-,'\tB,\"'@SUM("),
              std::string::npos)
        << file;
    EXPECT_EQ(boxes(), std::vector<std::string>{"5 records were exported to " +
                                                (folder.path() / "history.csv").string() + "."});
    EXPECT_EQ(saveDialog.asked, std::vector<std::string>{"quizmint-history.csv"});
    EXPECT_FALSE(exporter.awaitingLog());
}

TEST_F(RecordsExport, ARecordIsCountedInTheSingularAndTheListMatchesTheNewLog)
{
    // The window still lists an older, longer log from its last showing, the fifth entry chosen.
    form2.prepareForShowing();
    std::string older;
    for (int i = 0; i < 5; ++i)
        older += record("10:00:0" + std::to_string(i), "01/01/2026", "$2.2", "$10", "$7.8", "Q?",
                        "A", "B", "N", "$4");
    form2.receiveLog(older);
    form2.form()["cmbRecords"].setItemIndex(4);

    exportLog(record("12:00:00", "02/01/2026", "$2.2", "$10", "$11.8", "Q?", "A", "A", "Y", "$4"));
    EXPECT_EQ(boxes(), std::vector<std::string>{"1 record was exported to " +
                                                (folder.path() / "history.csv").string() + "."});
    EXPECT_TRUE(dialogs.texts(Shown::Error).empty());
    EXPECT_EQ(form2.form()["cmbRecords"].items().count(), 1);
    EXPECT_EQ(form2.form()["lblDate"].caption(), "02/01/2026");
    const auto rows = readCsv(readFile(folder.path() / "history.csv"));
    ASSERT_TRUE(rows);
    ASSERT_EQ(rows->size(), 2u);
    EXPECT_EQ(rows->at(1).at(0), "2026-02-01");
}

TEST_F(RecordsExport, TheFileIsTheLogAskedForWhateverArrivesWhileTheDialogIsOpen)
{
    saveDialog.whileOpen = [&] {
        form2.receiveLog(
            record("t2", "01/02/2026", "$5.5", "$9", "$3.5", "Later?", "A", "B", "N", "$10") +
            record("t3", "01/03/2026", "$5.5", "$3.5", "$-2", "Later?", "A", "B", "N", "$10"));
    };
    exportLog(record("t1", "01/01/2026", "$2.2", "$10", "$7.8", "First?", "A", "B", "N", "$4"));
    EXPECT_EQ(boxes(), std::vector<std::string>{"1 record was exported to " +
                                                (folder.path() / "history.csv").string() + "."});
    const auto rows = readCsv(readFile(folder.path() / "history.csv"));
    ASSERT_TRUE(rows);
    ASSERT_EQ(rows->size(), 2u);
    EXPECT_EQ(rows->at(1).at(1), "t1");
    EXPECT_EQ(rows->at(1).at(9), "First?");
}

TEST_F(RecordsExport, NothingIsWrittenWithoutALogOrAnAnswer)
{
    const fs::path target = folder.path() / "history.csv";
    // No connection: the player is told, as the records window tells them.
    connection.connected = false;
    exporter.exportRecords();
    EXPECT_EQ(boxes(), std::vector<std::string>{"Not logged in - cannot get log."});
    EXPECT_FALSE(exporter.awaitingLog());
    connection.connected = true;

    // No log on the server, while the window holds an older log (another player's, before a
    // new login): the window's notice, and no file of the older records.
    form2.receiveLog(record("t", "01/01/2026", "$2.2", "$1", "$1", "Q", "A", "B", "N", "$4"));
    dialogs.shown.clear();
    exportLog("NO_LOG_FILE");
    EXPECT_EQ(boxes(), std::vector<std::string>{"You have not played any games for money.  "
                                                "Therefore, you have no transaction logs."});

    // The player cancels the dialog.
    dialogs.shown.clear();
    saveDialog.answer.reset();
    exportLog(record("t", "01/01/2026", "$2.2", "$1", "$1", "Q", "A", "B", "N", "$4"));
    EXPECT_EQ(saveDialog.asked.size(), 1u);
    EXPECT_TRUE(boxes().empty());

    // A reply nobody waits for any more: the export's own came already, or the history window
    // asked for the log since.
    saveDialog.answer = target;
    exporter.receiveLog(record("t", "01/01/2026", "$2.2", "$1", "$1", "Q", "A", "B", "N", "$4"));
    exporter.exportRecords();
    exporter.historyShown();
    exporter.receiveLog(record("t", "01/01/2026", "$2.2", "$1", "$1", "Q", "A", "B", "N", "$4"));
    EXPECT_EQ(saveDialog.asked.size(), 1u);
    EXPECT_TRUE(boxes().empty());
    EXPECT_TRUE(filesIn(folder.path()).empty());
}

TEST_F(RecordsExport, AnUnwritablePlaceIsReportedAndLeavesNothingBehind)
{
    const fs::path base = folder.path();
    std::ofstream(base / "a file") << "not a folder";
    fs::create_directory(base / "a folder");
    std::ofstream(base / "kept.csv") << "old contents";
    const std::vector<fs::path> targets = {
        base / "missing" / "history.csv",
        base / "a file" / "history.csv",
        base / "a folder",
    };
    const std::vector<std::string> before = filesIn(base);
    for (const fs::path& target : targets) {
        SCOPED_TRACE(target.string());
        dialogs.shown.clear();
        saveDialog.answer = target;
        exportLog(record("t", "01/01/2026", "$2.2", "$1", "$1", "Q", "A", "B", "N", "$4"));
        const auto texts = boxes();
        ASSERT_EQ(texts.size(), 1u);
        const std::string start = "The history could not be exported to " + target.string() + ": ";
        EXPECT_EQ(texts[0].substr(0, start.size()), start);
        EXPECT_GT(texts[0].size(), start.size() + std::string(". No file was written.").size());
        EXPECT_TRUE(texts[0].ends_with(". No file was written.")) << texts[0];
        EXPECT_EQ(filesIn(base), before);
        EXPECT_TRUE(fs::is_empty(base / "a folder"));
        EXPECT_EQ(readFile(base / "kept.csv"), "old contents");
    }
}

TEST_F(RecordsExport, AReadOnlyFolderIsReported)
{
    const fs::path locked = folder.path() / "locked";
    fs::create_directory(locked);
    fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec);
    if (QFile probe(QString::fromStdString((locked / "probe").string()));
        probe.open(QIODevice::WriteOnly)) {
        probe.remove();
        fs::permissions(locked, fs::perms::owner_all);
#if defined(__linux__)
        // An administrator (as CI runs) writes anywhere: this case runs again, in a process of
        // its own, as the unprivileged user "nobody", in a folder of that user's.
        QProcess child;
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(QStringLiteral("setpriv"),
                    {QStringLiteral("--reuid=nobody"), QStringLiteral("--regid=nogroup"),
                     QStringLiteral("--clear-groups"),
                     QString::fromStdString(fs::read_symlink("/proc/self/exe").string()),
                     QStringLiteral("--gtest_filter=RecordsExport.AReadOnlyFolderIsReported")});
        if (!child.waitForStarted())
            GTEST_SKIP() << "setpriv is not there to run this case unprivileged";
        ASSERT_TRUE(child.waitForFinished(60000));
        const std::string output = child.readAll().toStdString();
        if (output.find("[ RUN") == std::string::npos)
            GTEST_SKIP() << "no unprivileged user to run this case as: " << output;
        EXPECT_EQ(child.exitCode(), 0) << output;
        // Run, not skipped: "nobody" may not write there either.
        EXPECT_NE(output.find("[       OK ] RecordsExport.AReadOnlyFolderIsReported"),
                  std::string::npos)
            << output;
        return;
#else
        GTEST_SKIP() << "this user may write into a read-only folder";
#endif
    }
    saveDialog.answer = locked / "history.csv";
    exportLog(record("t", "01/01/2026", "$2.2", "$1", "$1", "Q", "A", "B", "N", "$4"));
    fs::permissions(locked, fs::perms::owner_all);
    ASSERT_EQ(boxes().size(), 1u);
    EXPECT_TRUE(boxes()[0].starts_with("The history could not be exported to " +
                                       (locked / "history.csv").string() + ": "));
    EXPECT_TRUE(fs::is_empty(locked));
}

#if defined(__unix__)
// A write that fails half-way (the disk or the user's quota full; here a limit on file sizes):
// the old file stays whole and the temporary file goes.
TEST(SaveWhole, AWriteThatFailsHalfWayKeepsTheOldFile)
{
    testing_support::TempFolder folder;
    const fs::path target = folder.path() / "history.csv";
    std::ofstream(target) << "old contents";
    const std::string big(1 << 20, 'x');

    struct rlimit before {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
    struct rlimit small = before;
    small.rlim_cur = 64 * 1024;
    // Past the limit a write fails with EFBIG, once this signal no longer ends the process.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const auto failure = account::saveWhole(target, big);
    setrlimit(RLIMIT_FSIZE, &before);
    std::signal(SIGXFSZ, oldHandler);

    ASSERT_TRUE(failure);
    EXPECT_FALSE(failure->empty());
    EXPECT_EQ(readFile(target), "old contents");
    EXPECT_EQ(filesIn(folder.path()), std::vector<std::string>{"history.csv"});

    // And with room, the new file replaces the old one whole.
    EXPECT_EQ(account::saveWhole(target, big), std::nullopt);
    EXPECT_EQ(readFile(target), big);
    EXPECT_EQ(filesIn(folder.path()), std::vector<std::string>{"history.csv"});
}
#endif

} // namespace
