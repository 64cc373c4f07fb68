/*
 * Drives whole clients through a login and an answer click, as a player would, for the end-to-end
 * tests. The constructor builds a client on temporary folders, shows it and waits for its first
 * tick; only then can the login fields be filled. Input goes through the main form's controls and
 * logic handlers, and whatever depends on the server's replies is awaited by polling a condition
 * while events run.
 */
#include "world.h"

#include "net/rooms.h"
#include "tests/support/eventwait.h"

#include <QCoreApplication>
#include <QTimer>

#include <gtest/gtest.h>

#include <fstream>

namespace e2e {

bool eventually(const std::function<bool()>& done, int timeoutMs)
{
    return testing_support::waitUntil(done, timeoutMs);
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
    // With real boxes the client gets a null pointer, so the show handlers set below on `dialogs`
    // are not run by it.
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
    // The client was given pointers to `dialogs` and `shell`, so it goes while both still exist.
    m_client.reset();
}

void Player::clickLogin(const std::string& user, const std::string& password,
                        std::string_view roomLabel)
{
    main()["txtUserName"].setText(user);
    main()["txtPassword"].setText(password);
    auto& rooms = main()["combobox1"];
    const int room = rooms.items().indexOfIgnoringCase(roomLabel);
    // Item 0 is refused as well as an unknown label. A failed assertion leaves only this function:
    // logIn would still wait out its deadline.
    ASSERT_GT(room, 0) << roomLabel;
    rooms.setItemIndex(room);
    form1().rooms().loginRoomPicked();
    form1().loginPanel().logIn();
}

bool Player::logIn(const std::string& user, const std::string& password, std::string_view roomLabel)
{
    clickLogin(user, password, roomLabel);
    return eventually([this] {
        // All three must hold in the same poll; the login text alone does not show that the
        // question panel and the balance have arrived.
        return main()["lblStatus"].caption() == "Login Successful!" &&
               main()["pnlQuestion"].visible() && main()["lblBalance"].caption() != "N/A";
    });
}

void Player::clickAnswer(char letter)
{
    static constexpr const char* kImages[] = {"imgNeon1d", "Image6", "Image7", "Image8"};
    // 'c' gives 2 and so "Image7"; 'A' gives -32 and 'e' gives 4, both stopped by the range check
    // before the array is read.
    const int i = letter - 'a';
    ASSERT_TRUE(i >= 0 && i < 4) << letter;
    // Lighting comes first because the press and release name no answer: they act on the one that
    // is lit.
    form1().round().lightAnswer(main()[kImages[i]]);
    ASSERT_TRUE(main()["imgLitButton"].visible());
    form1().round().pressAnswer(game::MouseButton::Left);
    form1().round().releaseAnswer(game::MouseButton::Left);
}

} // namespace e2e
