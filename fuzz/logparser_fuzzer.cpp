// The transaction log: TransactionRecords::receiveLog on arbitrary payloads, then the user
// stepping through the records (Next, Prev, a pick in the list) and further logs arriving;
// and takeField on its own with any tag. The linear parser is checked against the rules
// applied naively to the whole text (find the tag, find ";;;", cut the front off), and the
// window against a plain model of its list, buttons and shown record.

#include "support.h"

#include "account/logparser.h"
#include "account/transactionrecords.h"
#include "common/money.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

using fuzzing::require;
using Fields = std::array<std::string, 10>;

// takeField as the rules state it, on the whole remaining text.
std::string naiveTakeField(std::string& log, std::string_view tag)
{
    // What a call returns and what it cuts off depend on the first ";;;" in the whole remaining
    // text. Each call shortens a non-empty log, which is what lets naiveParse finish.
    const std::size_t terminator = log.find(";;;");
    if (terminator == std::string::npos) {
        // With no terminator left there is no value, and at most two characters go from the front:
        // "TIME:1" becomes "ME:1", and a log of one character becomes empty.
        log.erase(0, std::min<std::size_t>(2, log.size()));
        return {};
    }
    // An empty tag occurs nowhere, as the text search of the original has it.
    const std::size_t at = tag.empty() ? std::string::npos : log.find(tag);
    // A missing tag makes the value start at the front of the text, so "X;;;" gives "X". With the
    // tag "TIME:", the log "TIME:12:30;;;rest" has start 5 and terminator 10, which gives "12:30"
    // and leaves "rest".
    const std::size_t start = at == std::string::npos ? 0 : at + tag.size();
    // The tag is searched in the whole text, so it may lie behind the first terminator. In
    // "X;;;TIME:9;;;" start is 9 and terminator 1: the value is empty, and the unsigned length
    // must not be computed because it would wrap. The cut below still removes only "X;;;", so the
    // tag stays for a later call.
    std::string value = start <= terminator ? log.substr(start, terminator - start) : std::string();
    log.erase(0, terminator + 3);
    return value;
}

// Consumes the log in place: what is left afterwards is the text without a further "TIME:" that
// log() compares with unreadLogText.
std::vector<Fields> naiveParse(std::string& log)
{
    std::vector<Fields> records;
    // The body runs before the test, so even an empty payload yields one record, with ten empty
    // fields.
    do {
        Fields fields;
        // Fields must be taken in tag order, because each call cuts the front off the text the
        // next one searches.
        for (std::size_t i = 0; i < account::kLogTags.size(); ++i)
            fields[i] = naiveTakeField(log, account::kLogTags[i]);
        records.push_back(std::move(fields));
    } while (log.find("TIME:") != std::string::npos);
    return records;
}

Fields fieldsOf(const account::LogRecord& r)
{
    // The order here must be that of kLogTags, since the results are compared index by index with
    // naiveParse; the window model also relies on it, with time at 0 and date at 1.
    return {std::string(r.time),          std::string(r.date),          std::string(r.buyIn),
            std::string(r.balanceBefore), std::string(r.balanceAfter),  std::string(r.question),
            std::string(r.yourAnswer),    std::string(r.correctAnswer), std::string(r.won),
            std::string(r.prize)};
}

// The records window as its rules describe it.
struct WindowModel {
    std::vector<std::string> entries;
    int itemIndex = -1;
    bool nextEnabled = true;
    bool prevEnabled = true;
    // Holds the latest parsed log only, whereas entries collects those of every log since the last
    // showing. An entry index can therefore lie beyond the records.
    std::optional<std::vector<Fields>> records;
    // Survives a failed change and a new showing, so the labels are expected to keep the last
    // record that could be shown.
    std::optional<Fields> shown;
    std::vector<std::string> informations;
    int errors = 0;

    void changeIt()
    {
        if (entries.empty()) {
            informations.emplace_back("There are no records.");
            return;
        }
        // With nothing selected the first record is shown, which is how the first log moves the
        // selection from -1 to 0.
        const int index = itemIndex < 0 ? 0 : itemIndex;
        // After a log of three records and then one of two, the list has five entries but only
        // indexes 0 and 1 have a record; choosing index 3 counts an error and leaves the shown
        // record as it was.
        if (!records || static_cast<std::size_t>(index) >= records->size()) {
            ++errors;
            return;
        }
        itemIndex = index;
        shown = (*records)[static_cast<std::size_t>(index)];
    }
    void next()
    {
        const int n = static_cast<int>(entries.size());
        // An empty list ends here too: with itemIndex -1 and n 0, 0 > -1 holds, so the box is the
        // "last record" one and changeIt is not reached.
        if (itemIndex + 1 > n - 1) {
            informations.emplace_back("You are at the last record!");
            nextEnabled = false;
            return;
        }
        prevEnabled = true;
        ++itemIndex;
        // Reaching the last entry disables Next at once: with three entries, going from 1 to 2
        // does it without a box. The box comes only if next() is called again, which the fuzzer
        // does regardless of the button.
        if (itemIndex == n - 1)
            nextEnabled = false;
        changeIt();
    }
    void prev()
    {
        // Unlike next(), stepping past the end here shows no box and leaves Next as it was.
        if (itemIndex - 1 < 0) {
            prevEnabled = false;
            return;
        }
        --itemIndex;
        nextEnabled = true;
        if (itemIndex == 0)
            prevEnabled = false;
        changeIt();
    }
};

// Drives the real records window and the model through the same steps. Each step that changes the
// window ends in compare(), except showAgain(), whose caller follows it with a log.
class Window final {
public:
    explicit Window(FuzzedDataProvider& input)
        : m_dialogs(input), m_records(m_connection, m_dialogs)
    {
    }

    // The main window's "View your history": the list emptied, both buttons enabled.
    void showAgain()
    {
        m_records.prepareForShowing();
        m_model.entries.clear();
        m_model.itemIndex = -1;
        m_model.nextEnabled = m_model.prevEnabled = true;
    }

    void log(const std::string& payload)
    {
        m_records.receiveLog(payload);
        if (payload == account::kNoLogFile) {
            m_model.informations.emplace_back(
                "You have not played any games for money.  Therefore, you have no transaction "
                "logs.");
            require(m_records.unreadLogText() == payload, "NO_LOG_FILE stays unread");
        } else {
            // naiveParse cuts its argument, so it works on a copy and the payload stays whole.
            std::string rest = payload;
            auto records = naiveParse(rest);
            require(m_records.unreadLogText() == rest, [&] {
                return "log text left '" + fuzzing::printable(m_records.unreadLogText()) +
                       "', expected '" + fuzzing::printable(rest) + "'";
            });
            require(m_records.records() && m_records.records()->size() == records.size(),
                    "record count differs from the naive parse");
            for (std::size_t i = 0; i < records.size(); ++i)
                require(fieldsOf((*m_records.records())[i]) == records[i], [&] {
                    return "record " + std::to_string(i) + " differs from the naive parse";
                });
            // Entries go behind those of earlier logs and read date, then time. This must come
            // before the records are moved into the model below.
            for (const auto& r : records)
                m_model.entries.push_back(r[1] + " " + r[0]);
            m_model.records = std::move(records);
            // A later log keeps the selected index and shows that position from the new records,
            // or counts an error if the new log is too short. The buttons are not touched, so a
            // disabled Next stays disabled although the list has grown.
            m_model.changeIt();
        }
        compare();
    }

    void next()
    {
        m_records.showNext();
        m_model.next();
        compare();
    }
    void prev()
    {
        m_records.showPrevious();
        m_model.prev();
        compare();
    }
    // A pick from the drop-down: the widget selects and shows the entry, then the handler.
    void pick(int index)
    {
        auto& list = m_records.form()["cmbRecords"];
        if (list.items().empty())
            return;
        // Wraps any number into the list, for example 7 with three entries becomes 1. The check
        // for an empty list above also prevents a division by zero.
        index %= list.items().count();
        list.setItemIndex(index);
        list.setText(std::string(list.items().at(index)));
        m_records.showChosenRecord();
        // The selection is set before changeIt, so it stays on the picked entry even when that
        // entry has no record.
        m_model.itemIndex = index;
        m_model.changeIt();
        compare();
    }

private:
    void compare()
    {
        auto& form = m_records.form();
        const auto& list = form["cmbRecords"];
        require(list.items().toVector() == m_model.entries, "record list entries");
        require(list.itemIndex() == m_model.itemIndex, [&] {
            return "selected entry " + std::to_string(list.itemIndex()) + ", expected " +
                   std::to_string(m_model.itemIndex);
        });
        if (list.itemIndex() >= 0)
            require(list.text() == list.items().at(list.itemIndex()), "list text is the entry");
        require(form["Button1"].enabled() == m_model.nextEnabled, "Next enabled");
        require(form["Button2"].enabled() == m_model.prevEnabled, "Prev enabled");
        require(m_dialogs.informations == m_model.informations, "information boxes");
        require(static_cast<int>(m_dialogs.errors.size()) == m_model.errors, "error boxes");
        if (m_model.shown) {
            const Fields& r = *m_model.shown;
            require(form["lblTime"].caption() == r[0] && form["lblDate"].caption() == r[1],
                    "date and time shown");
            require(form["lblBuyIn"].caption() == common::appendZeros(r[2]), "fee shown");
            require(form["lblBalBefore"].caption() == common::appendZeros(r[3]) + " -",
                    "balance before shown");
            require(form["lblBalAfterPrize"].caption() == common::appendZeros(r[4]),
                    "final balance shown");
            // The expected text uses the program's own subtraction, so this checks which two
            // fields reach the label (balance before less fee), not the arithmetic.
            require(form["lblBalAfter"].caption() ==
                        "$" + common::appendZeros(account::subtractAmounts(r[3], r[2])),
                    "balance after the buy-in shown");
            require(form["Memo1"].text() == r[5], "question shown");
            require(form["lblAnswerWas"].caption() == r[6] &&
                        form["lblCorrectanswer"].caption() == r[7] &&
                        form["lblWon"].caption() == r[8],
                    "answers shown");
            require(form["lblPrize"].caption() == common::appendZeros(r[9]), "prize shown");
        }
        fuzzing::checkItemList(list.items(), "cmbRecords");
        m_view.check();
    }

    fuzzing::ScriptedConnection m_connection;
    fuzzing::ScriptedDialogs m_dialogs;
    account::TransactionRecords m_records;
    // Must be declared after m_records, whose form it is built from; m_records in turn needs the
    // connection and dialogs above it.
    fuzzing::MirrorView m_view{m_records.form()};
    WindowModel m_model;
};

void takeFieldAlone(FuzzedDataProvider& input)
{
    std::string log = input.ConsumeRandomLengthString(1 << 16);
    std::string naive = log;
    // Both copies carry their rest from one call to the next, so a later tag is tried on whatever
    // the earlier calls left.
    while (input.remaining_bytes() > 0) {
        const int which = input.ConsumeIntegralInRange<int>(0, 11);
        // Values 0 to 9 pick a real log tag, 10 the empty tag and 11 arbitrary text of up to 12
        // bytes.
        const std::string tag = which < 10    ? std::string(account::kLogTags[which])
                                : which == 10 ? std::string()
                                              : input.ConsumeRandomLengthString(12);
        const std::string value = account::takeField(log, tag);
        const std::string expected = naiveTakeField(naive, tag);
        require(value == expected, [&] {
            return "takeField('" + fuzzing::printable(tag) + "') gave '" +
                   fuzzing::printable(value) + "', expected '" + fuzzing::printable(expected) + "'";
        });
        require(log == naive, "takeField left another rest");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzedDataProvider input(data, size);
    if (input.ConsumeIntegralInRange<int>(0, 3) == 0) {
        takeFieldAlone(input);
        return 0;
    }
    Window window(input);
    window.log(input.ConsumeRandomLengthString(1 << 16));
    while (input.remaining_bytes() > 0) {
        switch (input.ConsumeIntegralInRange<int>(0, 7)) {
        case 0:
        case 1:
            window.next();
            break;
        case 2:
        case 3:
            window.prev();
            break;
        case 4:
        case 5:
            window.pick(input.ConsumeIntegralInRange<int>(0, 255));
            break;
        case 6:
            // Another log during the same showing: its entries go after the first ones.
            window.log(input.ConsumeRandomLengthString(1 << 12));
            break;
        case 7:
            window.showAgain();
            window.log(input.ConsumeRandomLengthString(1 << 12));
            break;
        }
    }
    return 0;
}
