#include "transactionrecords.h"

#include "account/logparser.h"
#include "common/money.h"
#include "common/platform.h"
#include "net/requests.h"

namespace account {

namespace {
// A log text of this size leaves enough freed memory behind to hand back.
constexpr std::size_t kLongLog = std::size_t{1} << 20;
// A list entry: "MM/DD/YYYY HH:MM:SS".
constexpr std::size_t kEntryBytes = 19;

// Whether the room a replaced log leaves is worth handing back: it was long, and the log that
// replaces it (with its records and list entries, which grow with it) takes less than half
// of it. A log of about the same size takes that room again at once; handing it back would
// only walk the whole heap for nothing, at every showing of a long history.
bool leavesRoomBehind(std::size_t replaced, std::size_t replacement)
{
    return replaced >= kLongLog && replacement < replaced / 2;
}
} // namespace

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
    list.setText(std::string(list.items().at(index)));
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

    m_controls.lblDate.setCaption(std::string(record.date));
    m_controls.lblTime.setCaption(std::string(record.time));
    m_controls.lblBalBefore.setCaption(common::appendZeros(record.balanceBefore) + " -");
    m_controls.lblBuyIn.setCaption(common::appendZeros(record.buyIn));
    m_controls.lblBalAfterPrize.setCaption(common::appendZeros(record.balanceAfter));
    m_controls.lblBalAfter.setCaption(
        '$' + common::appendZeros(subtractAmounts(record.balanceBefore, record.buyIn)));
    m_controls.lblWon.setCaption(std::string(record.won));
    m_controls.lblAnswerWas.setCaption(std::string(record.yourAnswer));
    m_controls.lblCorrectanswer.setCaption(std::string(record.correctAnswer));
    m_controls.lblPrize.setCaption(common::appendZeros(record.prize));
    m_controls.Memo1.setText(std::string(record.question));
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
    // The previous records go with the text they were read from; their list's room takes the
    // new ones. The records read the log where it now stays, so it is moved here, not copied,
    // and never moved again while they live (a short text moves its bytes along).
    std::vector<LogRecord> storage;
    if (m_records)
        storage = std::move(*m_records);
    m_records.reset();
    const bool giveBack = leavesRoomBehind(m_recordText.size(), m_logText.size());
    {
        // Released here: moving a text onto it would hand its buffer over to the moved-from
        // string, which the unread rest then reuses, keeping a long log's room for good.
        std::string gone;
        gone.swap(m_recordText);
    }
    m_recordText = std::move(m_logText);
    ParsedLog parsed = parseLog(m_recordText, std::move(storage));
    // What follows the last field stays unread (normally nothing).
    m_logText.assign(std::string_view(m_recordText).substr(parsed.consumed));
    m_records = std::move(parsed.records);
    // The long log, its records and list entries have gone: the allocator would keep their
    // room for the program's next large needs, which may never come. Handed back once the
    // window has been filled and the program is idle.
    if (giveBack)
        common::platform::releaseFreedMemorySoon();

    // The entries are written into one text: a long history costs one allocation, not one
    // per record.
    common::PackedItems entries;
    entries.reserve(m_records->size(), m_records->size() * kEntryBytes);
    for (const LogRecord& record : *m_records)
        entries.add(record.date).add(" ").add(record.time).endItem();
    auto& list = m_controls.cmbRecords;
    if (list.items().empty()) {
        // The usual case (the main window empties the list before each showing): the list
        // comes whole with its first entry chosen, so the view lays that entry out once
        // rather than for the list's own choice, the empty text and then the choice again.
        list.setItemsAndChoose(std::move(entries), 0);
    } else {
        for (std::size_t i = 0; i < entries.count(); ++i)
            list.appendItem(std::string(entries.at(i)));
    }
    showChosenRecord();
}

void TransactionRecords::receiveLog(std::string payload)
{
    m_logText = std::move(payload);
    parseLogText();
}

} // namespace account
