#include "world.h"

#include "net/rooms.h"
#include "server/passwords.h"
#include "tests/support/eventwait.h"

#include <QCoreApplication>
#include <QTimer>

#include <gtest/gtest.h>

#include <fstream>
#include <stdexcept>

namespace e2e {

using common::Money;

bool eventually(const std::function<bool()>& done, int timeoutMs)
{
    return testing_support::waitUntil(done, timeoutMs);
}

server::QuestionBank spreadBank()
{
    std::vector<server::Question> questions;
    for (int i = 0; i < 8; ++i) {
        server::Question q;
        q.category = "Test";
        q.text = "Question " + std::to_string(i + 1) + ": which one is right?";
        q.choices = {"first", "second", "third", "fourth"};
        q.answer = (i * 3 + 1) % 4;
        questions.push_back(q);
    }
    return server::QuestionBank(std::move(questions));
}

GameWorld::GameWorld(Options options)
    : m_log([this](std::string_view line) { m_logLines.emplace_back(line); }), m_bank(spreadBank())
{
    if (!m_dir.isValid())
        throw std::runtime_error("no temporary folder");
    m_database = testing_support::freshDatabase(options.storage, m_dir, QStringLiteral("e2e.db"));
    m_storage = std::make_unique<server::Storage>(m_database);
    server::ServerConfig config;
    config.port = 0;
    config.buyInPhase = std::chrono::hours(1);
    config.answerPhase = std::chrono::hours(1);
    config.tick = options.tick;
    config.notice = options.notice;
    config.seed = 7;
    config.passwordLimits = server::PasswordLimits::minimal();
    config.dropGrace = options.dropGrace;
    m_server = std::make_unique<server::GameServer>(config, *m_storage, m_bank, m_log);
    m_server->setFatalHandler(
        [](const std::string& why) { ADD_FAILURE() << "the server stopped: " << why; });
    std::string error;
    if (!m_server->listen(&error))
        throw std::runtime_error("listen: " + error);
}

GameWorld::~GameWorld()
{
    m_server.reset();
    m_storage.reset();
}

std::int64_t GameWorld::addAccount(const std::string& name, const std::string& password,
                                   Money deposit)
{
    const server::PasswordHasher hasher(server::PasswordLimits::minimal());
    m_storage->begin();
    m_storage->createAccount({"First", "Last", name + "@example.com", name, hasher.hash(password)});
    const std::int64_t id = m_storage->accountByName(name).value().id;
    if (deposit.units() > 0)
        m_storage->deposit(id, deposit, "credit");
    m_storage->commit();
    return id;
}

Money GameWorld::balance(const std::string& name)
{
    return m_storage->accountByName(name).value().balance;
}

std::int64_t GameWorld::accountId(const std::string& name)
{
    return m_storage->accountByName(name).value().id;
}

const server::Question& GameWorld::questionShown(std::string_view wireText) const
{
    for (std::size_t i = 0; i < m_bank.size(); ++i)
        if (m_bank.at(i).wireText() == wireText)
            return m_bank.at(i);
    ADD_FAILURE() << "no question of the bank reads \"" << wireText << "\"";
    return m_bank.at(0);
}

namespace {

std::filesystem::path pathOf(const QTemporaryDir& dir)
{
    return std::filesystem::path(dir.path().toStdString());
}

} // namespace

Player::Player(quint16 port, Boxes boxes)
{
    // A remembered login that is empty: no first-run question on the first tick.
    std::ofstream(pathOf(m_exeFolder) / "login.dat").flush();
    app::Client::Options options;
    options.settings.ServerHost = "127.0.0.1";
    options.port = port;
    options.executableFolder = pathOf(m_exeFolder);
    options.configFolder = pathOf(m_configFolder);
    options.dialogs = boxes == Boxes::Recorded ? &dialogs : nullptr;
    options.shell = &shell;
    m_client = std::make_unique<app::Client>(options);
    // The modal windows' show handlers, as the real boxes run them.
    dialogs.onShow["Form2"] = [this] { m_client->records().requestLog(); };
    dialogs.onShow["Form4"] = [this] { m_client->newAccount().resetToForm(); };
    dialogs.onShow["Form5"] = [this] { m_client->cashier().showBalance(); };
    m_client->show();
    // The first tick fills the login panel from "login.dat": typing before it would be undone.
    if (!eventually([this] { return main()["Timer1"].tag() > 0; }))
        ADD_FAILURE() << "the login ticker never ticked";
}

Player::~Player()
{
    m_client.reset();
}

void Player::clickLogin(const std::string& user, const std::string& password,
                        std::string_view roomLabel)
{
    main()["txtUserName"].setText(user);
    main()["txtPassword"].setText(password);
    auto& rooms = main()["combobox1"];
    const int room = rooms.items().indexOfIgnoringCase(roomLabel);
    ASSERT_GT(room, 0) << roomLabel;
    rooms.setItemIndex(room);
    form1().rooms().loginRoomPicked();
    form1().loginPanel().logIn();
}

bool Player::logIn(const std::string& user, const std::string& password, std::string_view roomLabel)
{
    clickLogin(user, password, roomLabel);
    return eventually([this] {
        return main()["lblStatus"].caption() == "Login Successful!" &&
               main()["pnlQuestion"].visible() && main()["lblBalance"].caption() != "N/A";
    });
}

void Player::clickAnswer(char letter)
{
    static constexpr const char* kImages[] = {"imgNeon1d", "Image6", "Image7", "Image8"};
    const int i = letter - 'a';
    ASSERT_TRUE(i >= 0 && i < 4) << letter;
    form1().round().lightAnswer(main()[kImages[i]]);
    ASSERT_TRUE(main()["imgLitButton"].visible());
    form1().round().pressAnswer(game::MouseButton::Left);
    form1().round().releaseAnswer(game::MouseButton::Left);
}

} // namespace e2e
