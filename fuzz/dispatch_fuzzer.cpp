// The main window's receive path and dispatcher, end to end: arbitrary bytes arrive in
// arbitrary pieces through receiveAvailable (so every piece is trimmed on its own),
// the user clicks in between, and boxes opened by messages let further receives in, nested.
// Real logic throughout: game::MainWindowLogic and, behind LOG_FILE, a real
// account::TransactionRecords.
//
// What must hold whatever arrives:
// - PendingData is the unterminated rest of everything read so far, each read trimmed, cut at
//   each first "***";
// - nothing but the connection's own "Socket not connected" reaches the standard error box
//   (any other error there is a fault that escaped into a handler boundary), and nothing at
//   all escapes a boundary;
// - the player lists and the room lists answer their lookups like a plain search, and the
//   player lists hold trimmed entries only; the room lists keep their designed entries;
// - every request sent is one of the client's, complete, and every room code joined is one
//   the server knows;
// - a window layer that knows the windows only from their notifications shows what they hold,
//   and is told of no change that changed nothing;
// - a LOG_FILE payload handed to the records window carries no terminator and no tag that is
//   tested before LOG_FILE (but ALREADY_LOGGED_IN, after which testing goes on), and the window
//   lists one entry per parsed record.

#include "dispatchmodel.h"
#include "support.h"

#include "account/logparser.h"
#include "account/transactionrecords.h"
#include "common/handlerguard.h"
#include "common/text.h"
#include "game/mainwindowlogic.h"
#include "net/messages.h"
#include "net/rooms.h"
#include "tests/support/modalwindows.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace {

using fuzzing::require;

// The dispatch path never looks at the password line's form; a reversible marker will do.
class PlainSecrets final : public game::SecretStore {
public:
    std::optional<std::string> protect(std::string_view secret) override
    {
        return "plain:" + std::string(secret);
    }
    bool isProtected(std::string_view line) const override { return line.starts_with("plain:"); }
    std::optional<std::string> unprotect(std::string_view line) override
    {
        if (!isProtected(line))
            return std::nullopt;
        return std::string(line.substr(6));
    }
};

// Hands the log to the real records window and checks what the dispatcher gave it.
class RecordsTap final : public game::LogReceiver {
public:
    explicit RecordsTap(account::TransactionRecords& records) : m_records(records) {}

    void receiveLog(std::string payload) override
    {
        require(payload.find("***") == std::string::npos, "LOG_FILE payload holds a terminator");
        require(payload.empty() || !common::isBlank(payload.back()),
                "LOG_FILE payload ends in a blank");
        // ALREADY_LOGGED_IN is the one tag after which the later ones are still tested.
        for (const auto& info : net::kServerTags) {
            if (info.tag == net::Tag::LogFile)
                break;
            require(info.tag == net::Tag::AlreadyLoggedIn ||
                        payload.find(info.text) == std::string::npos,
                    "LOG_FILE payload holds an earlier tag");
        }
        payloads.push_back(payload);
        const bool noLog = payload == account::kNoLogFile;
        auto& list = m_records.form()["cmbRecords"];
        const int before = list.items().count();
        const int call = ++m_calls;
        m_records.receiveLog(std::move(payload));
        // A box of the records window may have let another log in, nested: it has replaced
        // the records and added its entries, so only a parse on its own is checked.
        if (m_calls != call)
            return;
        if (noLog) {
            require(list.items().count() == before, "NO_LOG_FILE changed the record list");
            return;
        }
        require(m_records.records() && !m_records.records()->empty(), "a log gave no record");
        const auto& records = *m_records.records();
        require(list.items().count() == before + static_cast<int>(records.size()),
                "one list entry per record");
        for (std::size_t i = 0; i < records.size(); ++i)
            require(list.items().at(before + static_cast<int>(i)) ==
                        std::string(records[i].date) + " " + std::string(records[i].time),
                    "list entry is date and time");
    }

    std::vector<std::string> payloads;

private:
    account::TransactionRecords& m_records;
    int m_calls = 0;
};

std::set<std::string> knownRoomCodes()
{
    std::set<std::string> codes;
    for (std::size_t i = 1; i < net::kRoomLabels.size(); ++i)
        codes.insert(net::FormatRoomName(net::kRoomLabels[i]));
    return codes;
}

// The files beside the "executable": the Login click writes login.dat there.
const std::filesystem::path& exeFolder()
{
    static const fuzzing::TempFolder folder;
    return folder.path();
}

class Session final {
public:
    Session(FuzzedDataProvider& input, bool sendsFail)
        : m_in(input), m_connection(sendsFail), m_dialogs(input),
          m_records(m_connection, m_dialogs), m_tap(m_records),
          m_form1(game::MainWindowLogic::Dependencies{m_connection, m_dialogs, m_shell,
                                                      m_application, m_secrets, common::Settings{},
                                                      exeFolder()})
    {
        m_form1.connectWindows(m_windows, m_tap);
        m_connection.onRead = [this](const std::string& text) { read(text); };
        m_connection.onOpening = [this] { m_rest.clear(); };
        m_dialogs.whileOpen = [this](int depth) {
            // The boxes keep the event loop turning: a receive may come in meanwhile.
            if (depth <= 6 && m_in.remaining_bytes() > 0 && m_in.ConsumeBool())
                receive(m_in.ConsumeIntegralInRange<std::size_t>(0, 96));
        };
        for (const auto label : net::kRoomLabels)
            m_roomLabels.emplace_back(label);
    }

    // From here on only receives, every box answered No and none letting anything in: the
    // window is held to the plain model of its rules after every receive.
    void startModel(bool sendsFail)
    {
        m_dialogs.fixedAnswer = false;
        m_dialogs.whileOpen = nullptr;
        auto& m = m_model.emplace();
        const auto items = [this](const char* name) { return (*this)[name].items().toVector(); };
        m.lstCompete = items("lstCompete");
        m.lstWatch = items("lstWatch");
        copyView(m);
        m.PendingData = m_form1.dispatcher().pendingData();
        m.SpecialMessage = m_form1.round().specialMessage();
        m.CurrentQuestion = m_form1.round().currentQuestion();
        m.CurrentRoom = m_form1.rooms().current();
        m.UserName = m_form1.session().userName();
        m.QuestionActive = m_form1.round().questionActive();
        m.NotCompeting = m_form1.round().notCompeting();
        m.LearningPlace = m_form1.round().learningPlace();
        m.JudgedQuestion = m_form1.round().judgedQuestion();
        m.VerdictShown = m_form1.round().verdictShown();
        m.VerdictBeforeDrop = m_form1.round().verdictBeforeDrop();
        m.informations = m_dialogs.informations;
        m.confirmations = m_dialogs.confirmations;
        m.errors = m_dialogs.errors;
        m.sent = m_connection.sent;
        m.logs = m_tap.payloads;
        m.connected = m_connection.connected();
        m.sendsFail = sendsFail;
        m.notConnected = m_connection.notConnected();
        m.terminateRequests = m_application.terminateRequests;
    }

    void modelStep()
    {
        const std::string piece =
            m_in.ConsumeBytesAsString(m_in.ConsumeIntegralInRange<std::size_t>(0, 128));
        m_connection.arrive(piece);
        m_connection.raiseDataAvailable();
        m_model->receive(piece);
        compareWithModel();
        check();
    }

    bool modelled() const { return m_model.has_value(); }

    void logIn(int room)
    {
        (*this)["txtUserName"].setText("alice");
        (*this)["txtPassword"].setText("pw");
        (*this)["combobox1"].setItemIndex(room);
        handler([this] { m_form1.loginPanel().logIn(); });
        m_connection.raiseConnected();
        m_connection.arrive("LOGIN_SUCCESSFUL***");
        m_connection.raiseDataAvailable();
        check();
    }

    void step()
    {
        switch (m_in.ConsumeIntegralInRange<int>(0, 15)) {
        default:
            receive(m_in.ConsumeIntegralInRange<std::size_t>(0, 128));
            break;
        case 10:
            handler([this] { m_form1.round().buyIn(); });
            break;
        case 11: {
            // The pointer over an answer picture (or none lit yet), then a click on the light.
            static constexpr std::array<const char*, 4> kImages = {"imgNeon1d", "Image6", "Image7",
                                                                   "Image8"};
            const int which = m_in.ConsumeIntegralInRange<int>(0, 4);
            const bool confirmFirst = m_in.ConsumeBool();
            (*this)["radYes"].setChecked(confirmFirst);
            (*this)["radNo"].setChecked(!confirmFirst);
            if (which < 4)
                handler([&] { m_form1.round().lightAnswer((*this)[kImages[which]]); });
            handler([this] { m_form1.round().pressAnswer(game::MouseButton::Left); });
            handler([this] { m_form1.round().releaseAnswer(game::MouseButton::Left); });
            break;
        }
        case 12: {
            (*this)["ComboBox2"].setItemIndex(m_in.ConsumeIntegralInRange<int>(0, 18));
            handler([this] { m_form1.rooms().roomRowPicked(); });
            handler([this] { m_form1.rooms().changeRoom(game::RoomPicker::RoomRow); });
            break;
        }
        case 13: {
            (*this)["txtUserName"].setText(m_in.ConsumeRandomLengthString(16));
            (*this)["txtPassword"].setText(m_in.ConsumeRandomLengthString(16));
            (*this)["combobox1"].setItemIndex(m_in.ConsumeIntegralInRange<int>(0, 18));
            handler([this] { m_form1.rooms().loginRoomPicked(); });
            handler([this] { m_form1.loginPanel().logIn(); });
            if (m_in.ConsumeBool())
                m_connection.raiseConnected();
            break;
        }
        case 14:
            switch (m_in.ConsumeIntegralInRange<int>(0, 2)) {
            case 0:
                m_connection.raiseClose();
                break;
            case 1:
                m_connection.raiseConnected();
                break;
            case 2:
                m_connection.raiseConnectFailed();
                break;
            }
            break;
        case 15:
            handler([this] { (void)m_form1.menus().mayClose(); });
            break;
        }
        check();
    }

    // FUZZ_TRACE=1 shows what an input did, for reading a finding.
    void trace() const
    {
        static const bool on = std::getenv("FUZZ_TRACE") != nullptr;
        if (!on)
            return;
        for (const auto& text : m_connection.sent)
            std::fprintf(stderr, "sent  %s\n", fuzzing::printable(text).c_str());
        for (const auto& text : m_dialogs.informations)
            std::fprintf(stderr, "info  %s\n", fuzzing::printable(text).c_str());
        for (const auto& text : m_dialogs.confirmations)
            std::fprintf(stderr, "ask   %s\n", fuzzing::printable(text).c_str());
        for (const auto& text : m_dialogs.errors)
            std::fprintf(stderr, "error %s\n", fuzzing::printable(text).c_str());
        for (const char* name : {"lstCompete", "lstWatch"})
            for (const auto& item : m_form1.form()[name].items().toVector())
                std::fprintf(stderr, "%s: %s\n", name, fuzzing::printable(item).c_str());
        std::fprintf(stderr, "pending '%s'\n", fuzzing::printable(m_rest).c_str());
    }

    // At the end: the lists that only the user's picks and the records window change.
    void finalCheck()
    {
        check();
        for (const char* name : {"combobox1", "ComboBox2"}) {
            const auto& list = (*this)[name];
            require(list.items().toVector() == m_roomLabels, "a room list lost its rooms");
            fuzzing::checkItemList(list.items(), name);
        }
        fuzzing::checkItemList(m_records.form()["cmbRecords"].items(), "cmbRecords");
    }

    void check()
    {
        require(m_form1.dispatcher().pendingData() == m_rest, [this] {
            return "PendingData '" + fuzzing::printable(m_form1.dispatcher().pendingData()) +
                   "', expected '" + fuzzing::printable(m_rest) + "'";
        });
        for (const char* name : {"lstCompete", "lstWatch"}) {
            const auto& items = (*this)[name].items();
            fuzzing::checkItemList(items, name);
            for (const auto& item : items.toVector())
                require(common::trimmed(item) == item, [&] {
                    return std::string(name) + " holds an untrimmed entry '" +
                           fuzzing::printable(item) + "'";
                });
        }
        require((*this)["Panel4"].visible() == (*this)["Label1"].visible(),
                "the answer panel and its note part");
        m_view.check();
        m_recordsView.check();
        const std::string& balance = (*this)["lblBalance"].caption();
        require(balance == "N/A" || balance.starts_with("$"), "balance caption without $");

        for (const auto& text : m_dialogs.errors)
            require(text == m_connection.notConnected(),
                    [&] { return "unexpected error box '" + fuzzing::printable(text) + "'"; });
        for (; m_checkedSent < m_connection.sent.size(); ++m_checkedSent)
            checkRequest(m_connection.sent[m_checkedSent]);
    }

private:
    common::Control& operator[](std::string_view name) { return m_form1.form()[name]; }

    struct View {
        std::string Label7, Label16, lblBalance, lblCurrentRoom, lblStatus, caption, Memo1, focus;
        bool Panel2, Panel4, Label1, pnlLogin, pnlQuestion, Button4, roomRow;
        int combobox1, ComboBox2;
        friend bool operator==(const View&, const View&) = default;
    };
    View view()
    {
        auto& f = m_form1.form();
        return {f["Label7"].caption(),      f["Label16"].caption(),
                f["lblBalance"].caption(),  f["lblCurrentRoom"].caption(),
                f["lblStatus"].caption(),   f.self().caption(),
                f["Memo1"].text(),          f.focused(),
                f["Panel2"].visible(),      f["Panel4"].visible(),
                f["Label1"].visible(),      f["pnlLogin"].visible(),
                f["pnlQuestion"].visible(), f["Button4"].enabled(),
                f["ComboBox2"].visible(),   f["combobox1"].itemIndex(),
                f["ComboBox2"].itemIndex()};
    }
    void copyView(fuzzing::DispatchModel& m)
    {
        const View v = view();
        m.Label7 = v.Label7;
        m.Label16 = v.Label16;
        m.lblBalance = v.lblBalance;
        m.lblCurrentRoom = v.lblCurrentRoom;
        m.lblStatus = v.lblStatus;
        m.caption = v.caption;
        m.Memo1 = v.Memo1;
        m.focus = v.focus;
        m.Panel2 = v.Panel2;
        m.Panel4 = v.Panel4;
        m.Label1 = v.Label1;
        m.pnlLogin = v.pnlLogin;
        m.pnlQuestion = v.pnlQuestion;
        m.Button4 = v.Button4;
        m.roomRow = v.roomRow;
        m.combobox1 = v.combobox1;
        m.ComboBox2 = v.ComboBox2;
    }

    void compareWithModel()
    {
        const auto& m = *m_model;
        const View expected{m.Label7,    m.Label16,  m.lblBalance,  m.lblCurrentRoom, m.lblStatus,
                            m.caption,   m.Memo1,    m.focus,       m.Panel2,         m.Panel4,
                            m.Label1,    m.pnlLogin, m.pnlQuestion, m.Button4,        m.roomRow,
                            m.combobox1, m.ComboBox2};
        require(view() == expected, "the window's view differs from the model's");
        require((*this)["lstCompete"].items().toVector() == m.lstCompete, [&] {
            std::string all;
            for (const auto& i : m.lstCompete)
                all += fuzzing::printable(i) + "|";
            return "lstCompete differs from the model's " + all;
        });
        require((*this)["lstWatch"].items().toVector() == m.lstWatch,
                "lstWatch differs from the model's");
        require(m_form1.dispatcher().pendingData() == m.PendingData &&
                    m_form1.round().specialMessage() == m.SpecialMessage &&
                    m_form1.round().currentQuestion() == m.CurrentQuestion &&
                    m_form1.rooms().current() == m.CurrentRoom &&
                    m_form1.round().questionActive() == m.QuestionActive &&
                    m_form1.round().notCompeting() == m.NotCompeting &&
                    m_form1.round().learningPlace() == m.LearningPlace &&
                    m_form1.round().judgedQuestion() == m.JudgedQuestion &&
                    m_form1.round().verdictShown() == m.VerdictShown &&
                    m_form1.round().verdictBeforeDrop() == m.VerdictBeforeDrop,
                "the game state differs from the model's");
        require(m_dialogs.informations == m.informations, "information boxes differ");
        require(m_dialogs.confirmations == m.confirmations, "confirmations differ");
        require(m_dialogs.errors == m.errors, "error boxes differ");
        require(m_connection.sent == m.sent, "requests sent differ");
        require(m_tap.payloads == m.logs, "logs handed over differ");
        require(m_connection.connected() == m.connected, "connection state differs");
        require(m_application.terminateRequests == m.terminateRequests, "terminate requests");
    }

    // As the window layer calls a widget's handler.
    template <typename F> void handler(F&& f) { common::runHandler(m_dialogs, f); }

    void receive(std::size_t maxLength)
    {
        m_connection.arrive(m_in.ConsumeBytesAsString(maxLength));
        m_connection.raiseDataAvailable();
        require(m_form1.dispatcher().pendingData() == m_rest, "PendingData after a nested receive");
    }

    // The reference framing: everything read, each read trimmed, joined, and cut at each
    // first terminator; what is left waits.
    void read(const std::string& text)
    {
        m_rest += common::trimmed(text);
        for (auto at = m_rest.find("***"); at != std::string::npos; at = m_rest.find("***"))
            m_rest.erase(0, at + 3);
    }

    void checkRequest(const std::string& sent)
    {
        require(sent.ends_with("***"), "request without terminator");
        const std::string_view body(sent.data(), sent.size() - 3);
        if (body.starts_with("LOGIN:"))
            return;
        if (body.starts_with("JOIN_ROOM:")) {
            static const std::set<std::string> codes = knownRoomCodes();
            require(codes.count(std::string(body.substr(10))) == 1, [&] {
                return "JOIN_ROOM of an unknown room '" + fuzzing::printable(body) + "'";
            });
            return;
        }
        static const std::set<std::string_view> fixed = {
            "CURRENT_QUESTION?", "OPT_IN", "answer:a", "answer:b", "answer:c", "answer:d"};
        require(fixed.count(body) == 1,
                [&] { return "unexpected request '" + fuzzing::printable(sent) + "'"; });
    }

    FuzzedDataProvider& m_in;
    fuzzing::ScriptedConnection m_connection;
    fuzzing::ScriptedDialogs m_dialogs;
    testing_support::RecordingShell m_shell;
    testing_support::FakeApplication m_application;
    PlainSecrets m_secrets;
    account::TransactionRecords m_records;
    RecordsTap m_tap;
    testing_support::ModalWindows m_windows{m_dialogs};
    game::MainWindowLogic m_form1;
    fuzzing::MirrorView m_view{m_form1.form()};
    fuzzing::MirrorView m_recordsView{m_records.form()};
    std::vector<std::string> m_roomLabels;
    std::string m_rest;
    std::size_t m_checkedSent = 0;
    std::optional<fuzzing::DispatchModel> m_model;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzedDataProvider input(data, size);
    // Bit 0: sends fail; bit 1: logged in first; bit 2: held to the model; then the room.
    const auto setup = input.ConsumeIntegral<std::uint8_t>();
    const bool sendsFail = (setup & 1) != 0;
    Session session(input, sendsFail);
    if (setup & 6)
        session.logIn(1 + (setup >> 3) % 18);
    if (setup & 4)
        session.startModel(sendsFail);
    while (input.remaining_bytes() > 0) {
        if (session.modelled())
            session.modelStep();
        else
            session.step();
    }
    session.finalCheck();
    session.trace();
    return 0;
}
