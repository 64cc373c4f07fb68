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

TransactionRecords::TransactionRecords(net::Connection& mainConnection, common::Dialogs& dialogs)
    : m_mainConnection(mainConnection), m_dialogs(dialogs)
{
}

void TransactionRecords::clearList()
{
    auto& list = m_controls.cmbRecords;
    list.clearItems();
    list.setText({});
}

void TransactionRecords::prepareForShowing()
{
    clearList();
    m_controls.Button1.setEnabled(true);
    m_controls.Button2.setEnabled(true);
}

void TransactionRecords::requestLog()
{
    try {
        m_mainConnection.sendText(net::GetLogRequest());
    } catch (const net::NotConnectedError&) {
        m_controls.form().close();
        m_dialogs.information("Not logged in - cannot get log.");
    }
}

void TransactionRecords::select(common::Control& list, int index)
{
    list.setItemIndex(index);
    list.setText(list.items().at(index));
}

void TransactionRecords::showChosenRecord()
{
    common::Control& list = m_controls.cmbRecords;
    if (list.items().empty()) {
        m_dialogs.information("There are no records.");
        return;
    }
    const int index = list.itemIndex() < 0 ? 0 : list.itemIndex();
    // The list outgrows the records when a second log arrives during one showing (its entries
    // are appended to the first one's). Such an entry has nothing to show: say so and leave
    // the window as it is.
    if (!m_records || static_cast<std::size_t>(index) >= m_records->size()) {
        m_dialogs.error("List index out of bounds (" + std::to_string(index) + ")");
        return;
    }
    if (list.itemIndex() < 0)
        select(list, index);
    const LogRecord& record = (*m_records)[static_cast<std::size_t>(index)];

    m_controls.lblDate.setCaption(record.date);
    m_controls.lblTime.setCaption(record.time);
    m_controls.lblBalBefore.setCaption(common::appendZeros(record.balanceBefore) + " -");
    m_controls.lblBuyIn.setCaption(common::appendZeros(record.buyIn));
    m_controls.lblBalAfterPrize.setCaption(common::appendZeros(record.balanceAfter));
    m_controls.lblBalAfter.setCaption(
        "$" + common::appendZeros(subtractAmounts(record.balanceBefore, record.buyIn)));
    m_controls.lblWon.setCaption(record.won);
    m_controls.lblAnswerWas.setCaption(record.yourAnswer);
    m_controls.lblCorrectanswer.setCaption(record.correctAnswer);
    m_controls.lblPrize.setCaption(common::appendZeros(record.prize));
    m_controls.Memo1.setText(record.question);
}

void TransactionRecords::showNext()
{
    auto& list = m_controls.cmbRecords;
    const int i = list.itemIndex();
    const int n = list.items().count();
    if (i + 1 > n - 1) {
        m_dialogs.information("You are at the last record!");
        m_controls.Button1.setEnabled(false);
        return;
    }
    m_controls.Button2.setEnabled(true);
    select(list, i + 1);
    if (i + 1 == n - 1)
        m_controls.Button1.setEnabled(false);
    showChosenRecord();
}

void TransactionRecords::showPrevious()
{
    auto& list = m_controls.cmbRecords;
    const int i = list.itemIndex();
    if (i - 1 < 0) {
        m_controls.Button2.setEnabled(false);
        return;
    }
    select(list, i - 1);
    m_controls.Button1.setEnabled(true);
    if (i - 1 == 0)
        m_controls.Button2.setEnabled(false);
    showChosenRecord();
}

void TransactionRecords::close()
{
    m_controls.form().close();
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
    auto& list = m_controls.cmbRecords;
    if (list.items().empty()) {
        // The usual case (the main window empties the list before each showing): one reset
        // lets the view fill its list in one go rather than an insertion per record.
        list.setItems(entries);
    } else {
        for (std::string& entry : entries)
            list.appendItem(std::move(entry));
    }
    showChosenRecord();
}

void TransactionRecords::receiveLog(std::string payload)
{
    m_logText = std::move(payload);
    parseLogText();
}

} // namespace account
