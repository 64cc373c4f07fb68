#include "transactionrecords.h"

#include "account/logparser.h"
#include "common/money.h"
#include "net/requests.h"

namespace account {

std::string subtractAmounts(std::string_view a, std::string_view b)
{
    const auto minuend = common::parseAmount(a.substr(a.empty() ? 0 : 1));
    const auto subtrahend = common::parseAmount(b.substr(b.empty() ? 0 : 1));
    if (!minuend || !subtrahend)
        return "0";
    std::int64_t difference = 0;
    if (__builtin_sub_overflow(minuend->units(), subtrahend->units(), &difference))
        return "0";
    return common::printAmount(common::Money::fromUnits(difference));
}

namespace {

struct Designed {
    const char* name;
    const char* caption;
};

// The captions of the window's labels, buttons and frames. Their places live in the window's
// layout: the designed places were measured for a narrower font than the one shown here.
constexpr Designed kDesigned[] = {
    {"Label1", "Choose a record to view:"},
    {"Button2", "&< Prev"},
    {"Button1", "Next &>"},
    {"GroupBox1", "Transaction Details"},
    {"Label10", "Date:"},
    {"lblDate", "00/00/0000"},
    {"Label11", "Time:"},
    {"lblTime", "00:00:00"},
    {"Label3", "Balance Before Buy-In:"},
    {"lblBalBefore", "$0.00 -"},
    {"Label2", "Buy-In Fee:"},
    {"lblBuyIn", "$0.00"},
    {"Label4", "Balance After Buy-In:"},
    {"lblBalAfter", "$0.00"},
    {"Label6", "Prize:"},
    {"lblPrize", "$0.00"},
    {"Label7", "Prize Winner (Y/N):"},
    {"lblWon", "N"},
    {"Label5", "Final Balance After Question:"},
    {"lblBalAfterPrize", "$0.00"},
    {"GroupBox2", "Question Details"},
    {"Label12", "You Answer Was:"},
    {"lblAnswerWas", "A"},
    {"Label13", "The Correct Answer Was:"},
    {"lblCorrectanswer", "A"},
    {"Button3", "&Close This Window"},
};

} // namespace

TransactionRecords::TransactionRecords(net::Connection& mainConnection, common::Dialogs& dialogs)
    : m_mainConnection(mainConnection), m_dialogs(dialogs), m_form("Form2")
{
    m_form.self().setCaption("Transaction Records");
    m_form.self().setVisible(false);
    for (const auto& d : kDesigned) {
        auto& control = m_form.add(d.name);
        control.setCaption(d.caption);
    }
    auto& records = m_form.add("cmbRecords");
    records.setItems({"0"});
    records.setText("0");
    m_form.add("Memo1");
    clearList();
}

void TransactionRecords::clearList()
{
    auto& records = m_form["cmbRecords"];
    records.clearItems();
    records.setText({});
}

void TransactionRecords::prepareForShowing()
{
    clearList();
    m_form["Button1"].setEnabled(true);
    m_form["Button2"].setEnabled(true);
}

void TransactionRecords::requestLog()
{
    try {
        m_mainConnection.sendText(net::GetLogRequest());
    } catch (const net::NotConnectedError&) {
        m_form.close();
        m_dialogs.information("Not logged in - cannot get log.");
    }
}

void TransactionRecords::select(common::Control& list, int index)
{
    list.setItemIndex(index);
    list.setText(list.items().at(index));
}

void TransactionRecords::showRecordChosenIn(common::Control& sender)
{
    if (sender.items().empty()) {
        m_dialogs.information("There are no records.");
        return;
    }
    const int index = sender.itemIndex() < 0 ? 0 : sender.itemIndex();
    // The list outgrows the records when a second log arrives during one showing (its entries
    // are appended to the first one's). Such an entry has nothing to show: say so and leave
    // the window as it is.
    if (!m_records || static_cast<std::size_t>(index) >= m_records->size()) {
        m_dialogs.error("List index out of bounds (" + std::to_string(index) + ")");
        return;
    }
    if (sender.itemIndex() < 0)
        select(sender, index);
    const LogRecord& record = (*m_records)[static_cast<std::size_t>(index)];

    m_form["lblDate"].setCaption(record.date);
    m_form["lblTime"].setCaption(record.time);
    m_form["lblBalBefore"].setCaption(common::appendZeros(record.balanceBefore) + " -");
    m_form["lblBuyIn"].setCaption(common::appendZeros(record.buyIn));
    m_form["lblBalAfterPrize"].setCaption(common::appendZeros(record.balanceAfter));
    m_form["lblBalAfter"].setCaption(
        "$" + common::appendZeros(subtractAmounts(record.balanceBefore, record.buyIn)));
    m_form["lblWon"].setCaption(record.won);
    m_form["lblAnswerWas"].setCaption(record.yourAnswer);
    m_form["lblCorrectanswer"].setCaption(record.correctAnswer);
    m_form["lblPrize"].setCaption(common::appendZeros(record.prize));
    m_form["Memo1"].setText(record.question);
}

void TransactionRecords::showChosenRecord()
{
    showRecordChosenIn(m_form["cmbRecords"]);
}

void TransactionRecords::showNext()
{
    auto& records = m_form["cmbRecords"];
    const int i = records.itemIndex();
    const int n = records.items().count();
    if (i + 1 > n - 1) {
        m_dialogs.information("You are at the last record!");
        m_form["Button1"].setEnabled(false);
        return;
    }
    m_form["Button2"].setEnabled(true);
    select(records, i + 1);
    if (i + 1 == n - 1)
        m_form["Button1"].setEnabled(false);
    showRecordChosenIn(records);
}

void TransactionRecords::showPrevious()
{
    auto& records = m_form["cmbRecords"];
    const int i = records.itemIndex();
    if (i - 1 < 0) {
        m_form["Button2"].setEnabled(false);
        return;
    }
    select(records, i - 1);
    m_form["Button1"].setEnabled(true);
    if (i - 1 == 0)
        m_form["Button2"].setEnabled(false);
    showRecordChosenIn(records);
}

void TransactionRecords::close()
{
    m_form.close();
}

void TransactionRecords::parseLogText()
{
    if (m_logText == kNoLogFile) {
        m_dialogs.information("You have not played any games for money.  Therefore, you have no "
                              "transaction logs.");
        return;
    }
    // The previous list and its records go first; their room takes the new ones, which spares
    // a long log the cost of fresh memory at every showing.
    std::vector<LogRecord> storage;
    if (m_records)
        storage = std::move(*m_records);
    ParsedLog parsed = parseLog(m_logText, std::move(storage));
    {
        // What follows the last field stays. Swapped in, not assigned (assigning a short string
        // keeps the buffer), and the log's buffer goes right here, before the list is filled.
        std::string rest(std::string_view(m_logText).substr(parsed.consumed));
        m_logText.swap(rest);
    }
    m_records = std::move(parsed.records);

    std::vector<std::string> entries;
    entries.reserve(m_records->size());
    for (const LogRecord& record : *m_records) {
        std::string& entry = entries.emplace_back();
        entry.reserve(record.date.size() + 1 + record.time.size());
        entry.append(record.date).append(" ").append(record.time);
    }
    auto& list = m_form["cmbRecords"];
    if (list.items().empty()) {
        // The usual case (the main window empties the list before each showing): one reset
        // lets the view fill its list in one go rather than an insertion per record.
        list.setItems(entries);
    } else {
        for (std::string& entry : entries)
            list.appendItem(std::move(entry));
    }
    showRecordChosenIn(list);
}

void TransactionRecords::receiveLog(std::string payload)
{
    m_logText = std::move(payload);
    parseLogText();
}

} // namespace account
