// One question for money played by a client with nothing of it replaced: its own message
// boxes and modal windows, driven through its widgets as a user would (keys, clicks, the
// mouse over the answer pictures), against our server and a second player.

#include "boxanswerer.h"
#include "support/csvreader.h"
#include "testapplication.h"
#include "world.h"

#include <QAction>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>

#include <map>

namespace {

using common::Money;
using e2e::eventually;
using e2e::GameWorld;
using e2e::Player;
using Strings = std::vector<std::string>;

// Takes the texts from the view's own model in row order, so comparing the result with a
// QStringList checks the order as well as the names. An empty model gives an empty list.
QStringList rows(QListView* list)
{
    QStringList texts;
    for (int r = 0; r < list->model()->rowCount(); ++r)
        texts << list->model()->index(r, 0).data().toString();
    return texts;
}

// Whole-string equality: a box whose text merely includes the item does not count as a match.
bool contains(const Strings& items, std::string_view item)
{
    return std::find(items.begin(), items.end(), item) != items.end();
}

TEST(RealWindowsTest, AQuestionWonThroughTheWidgetsAndItsRecordInTheRecordsWindowAndTheExport)
{
    QApplication& application = testing_support::testApplication();
    (void)application;
    // "Time:" every 20 ms: messages keep arriving while the real boxes are open.
    GameWorld world{{.tick = std::chrono::milliseconds(20)}};
    world.addAccount("alice", "alice-pw", Money::fromDollars(100));
    world.addAccount("bob", "bob-pw", Money::fromDollars(100));
    // Declared before alice, so it exists before her windows do and outlives them.
    testing_support::BoxAnswerer answerer;
    Player alice(world.port(), Player::Boxes::Real);
    Player bob(world.port());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&alice.client().mainWindow()));

    QTest::keyClicks(alice.widget("txtUserName"), "alice");
    QTest::keyClicks(alice.widget("txtPassword"), "alice-pw");
    // The empty "login.dat" selected no room; the keyboard walks down the list to the room.
    auto* rooms = alice.widget<QComboBox>("combobox1");
    rooms->setFocus();
    // With nothing selected the index is -1 and the first Down selects row 0, so even the last of
    // n rooms is reached within n presses. The count also bounds the loop: if the room is missing,
    // the check below fails instead of the loop running on.
    for (int i = 0; i < rooms->count() && rooms->currentText() != "$2.20/$4.00"; ++i)
        QTest::keyClick(rooms, Qt::Key_Down);
    EXPECT_EQ(alice["combobox1"].selectedItem(), "$2.20/$4.00");
    QTest::mouseClick(alice.widget("Button4"), Qt::LeftButton);
    ASSERT_TRUE(eventually([&] { return alice.widget("pnlQuestion")->isVisible(); }));
    EXPECT_EQ(alice.client().mainWindow().windowTitle().toStdString(),
              "Quizmint - Welcome User alice/Current Room: $2.20/$4.00");
    ASSERT_TRUE(bob.logIn("bob", "bob-pw", "$2.20/$4.00"));
    auto* watching = alice.widget<QListView>("lstWatch");
    // Bob logs in only after alice's question panel has appeared, which is why the expected order
    // is fixed.
    ASSERT_TRUE(eventually([&] {
        return rows(watching) == QStringList{"alice", "bob"};
    })) << rows(watching).join(',').toStdString()
        << " / model: " << testing::PrintToString(alice.watching());

    // Buy-in: alice's real confirmation box gets Yes.
    auto* buyIn = alice.widget("Button3");
    ASSERT_TRUE(eventually([&] { return buyIn->isVisible(); }));
    QTest::mouseClick(buyIn, Qt::LeftButton);
    // No wait here: the texts are read as soon as the click returns, so the box must have been
    // opened and answered within it.
    EXPECT_TRUE(contains(answerer.texts(),
                         "Your account will be charged $2.20 for this entry.  If you win (by "
                         "answering the question correctly before of the prizes in the room are "
                         "taken), you will be awarded $4.  Would you like to continue?"));
    ASSERT_TRUE(eventually([&] { return bob["Panel2"].visible(); }));
    // Bob buys in through his form object rather than a widget; only alice was created with real
    // boxes.
    bob.form1().round().buyIn();
    auto* competing = alice.widget<QListView>("lstCompete");
    // Both clients must list both players before the phase is ended below, or the question could
    // begin with one buy-in still on its way.
    ASSERT_TRUE(eventually([&] {
        return rows(competing) == QStringList{"alice", "bob"} && bob.competing().size() == 2;
    })) << rows(competing).join(',').toStdString();
    // $100.00 less the $2.20 fee.
    EXPECT_EQ(alice.widget<QLabel>("lblBalance")->text(), "$97.80");

    ASSERT_TRUE(world.server().finishPhase("$2.20/$4.00"));
    auto* memo = alice.widget<QPlainTextEdit>("Memo1");
    ASSERT_TRUE(eventually([&] { return alice.form1().round().questionActive(); }));
    const std::string question = alice.form1().round().currentQuestion();
    // Only this copy has its line ends changed, because QPlainTextEdit gives its text back with
    // "\n". The untouched string is needed twice more: to look the question up in the world and to
    // compare with the exported row.
    QString shown = QString::fromStdString(question);
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    EXPECT_TRUE(eventually([&] { return memo->toPlainText() == shown; }))
        << memo->toPlainText().toStdString();
    ASSERT_TRUE(eventually([&] { return alice.widget("Panel4")->isVisible(); }));

    // The mouse over the right answer's picture lights it; a left click on the light answers.
    const server::Question& q = world.questionShown(question);
    // Keyed by the upper-case letter the server holds, so the test works whichever question was
    // drawn. at() throws for a letter outside A to D.
    static const std::map<char, const char*> kImages = {
        {'A', "imgNeon1d"}, {'B', "Image6"}, {'C', "Image7"}, {'D', "Image8"}};
    QWidget* picture = alice.widget(kImages.at(q.answerLetter()));
    QTest::mouseMove(picture, picture->rect().center());
    QWidget* lit = alice.widget("imgLitButton");
    // The click must wait for the light: it is aimed at that widget, which appears only in
    // response to the mouse move.
    ASSERT_TRUE(eventually([&] { return lit->isVisible(); }));
    QTest::mouseClick(lit, Qt::LeftButton, {}, lit->rect().center());
    ASSERT_TRUE(eventually([&] { return contains(answerer.texts(), "Correct! You won $4."); }))
        << testing::PrintToString(answerer.texts());
    // $97.80 plus the $4.00 prize.
    EXPECT_TRUE(eventually([&] { return alice.widget<QLabel>("lblBalance")->text() == "$101.80"; }))
        << alice.widget<QLabel>("lblBalance")->text().toStdString();
    EXPECT_EQ(alice.widget<QLabel>("Label16")->text(), "0");

    // Always a wrong letter: 'a' unless A is right, then 'b'. With C right, bob answers 'a'.
    bob.clickAnswer(q.answerLetter() == 'A' ? 'b' : 'a');
    EXPECT_TRUE(eventually([&] {
        return rows(competing) == QStringList{"bob -$2.20", "alice +$4.00"};
    })) << rows(competing).join(',').toStdString();
    // Ends the question's phase. An empty list and a visible buy-in button show that the round is
    // over on alice's side before her records are opened.
    ASSERT_TRUE(world.server().finishPhase("$2.20/$4.00"));
    ASSERT_TRUE(eventually([&] { return buyIn->isVisible() && rows(competing).isEmpty(); }));

    // The records window: shown modally, it asks for the log and lists it while open.
    std::map<std::string, std::string> labels;
    int listed = 0;
    // Runs while the modal window is open, so the labels are copied here and checked after
    // trigger() returns. The close() stands outside the if, because the window must be closed even
    // when the list never fills; then listed stays 0 and the checks fail instead of the test
    // hanging.
    answerer.onWindow = [&](QDialog& window) {
        auto* list = window.findChild<QComboBox*>(QStringLiteral("cmbRecords"));
        if (list && eventually([&] { return list->count() == 1; })) {
            listed = list->count();
            for (const char* name : {"lblBalBefore", "lblBuyIn", "lblBalAfter", "lblBalAfterPrize",
                                     "lblPrize", "lblWon", "lblAnswerWas", "lblCorrectanswer"})
                if (auto* label = window.findChild<QLabel*>(QString::fromUtf8(name)))
                    labels[name] = label->text().toStdString();
        }
        window.close();
    };
    alice.widget<QAction>("Viewyourhistory1")->trigger();
    EXPECT_FALSE(alice.client().recordsWindow().isVisible());
    EXPECT_EQ(listed, 1);
    const std::string letter(1, q.answerLetter());
    // The balances follow one another: 100.00 - 2.20 = 97.80, then + 4.00 = 101.80. Both letters
    // are the same because alice answered correctly. A label that was not found is missing from
    // the map and fails the comparison.
    EXPECT_EQ(labels, (std::map<std::string, std::string>{{"lblBalBefore", "$100.00 -"},
                                                          {"lblBuyIn", "$2.20"},
                                                          {"lblBalAfter", "$97.80"},
                                                          {"lblBalAfterPrize", "$101.80"},
                                                          {"lblPrize", "$4.00"},
                                                          {"lblWon", "Y"},
                                                          {"lblAnswerWas", letter},
                                                          {"lblCorrectanswer", letter}}));

    // The export: the log downloaded again, the file named in the save dialog, the count.
    QTemporaryDir documents;
    const QString target = documents.filePath(QStringLiteral("alice.csv"));
    // Replaces the records handler. "fileNameEdit" is the name field of Qt's own file dialog, so a
    // native dialog would not be found this way. A window lacking either child is closed, which
    // lets trigger() return.
    answerer.onWindow = [&](QDialog& window) {
        auto* name = window.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        auto* buttons = window.findChild<QDialogButtonBox*>();
        if (!name || !buttons) {
            window.close();
            return;
        }
        name->setText(target);
        buttons->button(QDialogButtonBox::Save)->click();
    };
    alice.widget<QAction>("Export1")->trigger();
    const std::string count = "1 record was exported to " + target.toStdString() + ".";
    ASSERT_TRUE(eventually([&] { return contains(answerer.texts(), count); }))
        << testing::PrintToString(answerer.texts());
    ASSERT_TRUE(alice.client().records().records());
    ASSERT_EQ(alice.client().records().records()->size(), 1u);
    const account::LogRecord& record = alice.client().records().records()->front();
    QFile file(target);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const auto rows = testing_support::readCsv(file.readAll().toStdString());
    ASSERT_TRUE(rows);
    // The record is the second of the two rows, hence at(1) below. This local hides the rows()
    // helper.
    ASSERT_EQ(rows->size(), 2u);
    // The server's mm/dd/yyyy as yyyy-mm-dd.
    ASSERT_EQ(record.date.size(), 10u);
    const std::string date(record.date);
    // For example "01/02/2024" gives "2024" + "-" + "01" + "-" + "02". The length check above
    // keeps each substr within the string.
    const std::string iso = date.substr(6, 4) + "-" + date.substr(0, 2) + "-" + date.substr(3, 2);
    EXPECT_EQ(rows->at(1), (Strings{iso, std::string(record.time), "2.20", "100.00", "101.80",
                                    "4.00", "Y", letter, letter, question}));

    // Goes over the boxes gathered during the whole test, so an error box that no earlier step
    // looked for still fails it.
    for (const auto& box : answerer.boxes)
        EXPECT_NE(box.icon, QMessageBox::Critical) << box.text;
}

} // namespace
