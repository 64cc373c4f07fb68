// The binder between a window's model and its widgets, on real widgets (offscreen).

#include "support/eventwait.h"
#include "support/fakes.h"
#include "view/formbinder.h"
#include "view/picture.h"

#include <QAccessible>
#include <QApplication>
#include <QAction>
#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTextCursor>
#include <QTextDocument>
#include <QWindow>
#include <QTimer>

#include <gtest/gtest.h>

#include "testapplication.h"

#include <memory>
#include <stdexcept>

namespace {

using testing_support::kDeadlineMs;

QApplication& app()
{
    return testing_support::testApplication();
}

// Types text as a keyboard with those characters would, one character per key press.
void typeText(QWidget* widget, const QString& text)
{
    for (const uint codePoint : text.toUcs4()) {
        const QString character =
            QString::fromUcs4(reinterpret_cast<const char32_t*>(&codePoint), 1);
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, character);
        QApplication::sendEvent(widget, &press);
        QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, character);
        QApplication::sendEvent(widget, &release);
    }
}

// A window of one control of each kind, each named like its model control, and the model.
class BinderTest : public ::testing::Test {
protected:
    BinderTest() : form("Form9")
    {
        root.setObjectName("Form9");
        root.resize(400, 300);
        label = make<QLabel>("lblStatus");
        edit = make<QLineEdit>("txtUserName");
        combo = make<QComboBox>("combobox1");
        editableCombo = make<QComboBox>("cmbRecords");
        editableCombo->setEditable(true);
        list = make<QListWidget>("lstCompete");
        players = make<QListView>("lstWatch");
        radYes = make<QRadioButton>("radYes");
        radNo = make<QRadioButton>("radNo");
        memo = make<QPlainTextEdit>("Memo1");
        button = make<QPushButton>("Button4");
        picture = make<view::Picture>("imgNeon1d");
        tabs = make<QTabWidget>("PageControl1");
        auto* page0 = new QWidget;
        page0->setObjectName("TabSheet2");
        auto* page1 = new QWidget;
        page1->setObjectName("TabSheet1");
        tabs->addTab(page0, "x");
        tabs->addTab(page1, "y");
        timer = new QTimer(&root);
        timer->setObjectName("Timer1");
        timer->setInterval(50);
        label->move(10, 20);

        for (const char* name : {"lblStatus", "txtUserName", "combobox1", "cmbRecords",
                                 "lstCompete", "lstWatch", "radYes", "radNo", "Memo1", "Button4",
                                 "imgNeon1d", "PageControl1", "TabSheet2", "TabSheet1", "Timer1"})
            form.add(name);
        form.self().setCaption("Welcome");
        form["lblStatus"].setCaption("Idle.");
        form["Button4"].setCaption("Login");
        form["Button4"].setHint("Click here to login and start");
        form["combobox1"].setItems({"<Select Room>", "Free (Practice)", "$2.20/$4.00"});
        form["combobox1"].setItemIndex(0);
        form["PageControl1"].setItems({"Deposit Money", "Withdrawal Money"});
        form["PageControl1"].setItemIndex(0);
        form["TabSheet2"].setCaption("Deposit Money");
        form["TabSheet1"].setCaption("Withdrawal Money");
        form["radNo"].setChecked(true);
        form["imgNeon1d"].setHint("answer:a");
        form["Memo1"].setText("line one\r\nline two");
    }

    template <typename W> W* make(const char* name)
    {
        auto* widget = new W(&root);
        widget->setObjectName(name);
        return widget;
    }

    // Binds with a handler counter on each control that takes input.
    void bind()
    {
        binder = std::make_unique<view::FormBinder>(form, root, dialogs);
        binder->hideHint("imgNeon1d");
        for (const char* name : {"txtUserName", "combobox1", "cmbRecords", "radYes", "radNo",
                                 "Memo1", "PageControl1", "lstCompete", "lstWatch"})
            binder->onChange(name, [this, name] { changes.push_back(name); });
        binder->onClick("Button4", [this] { clicks.push_back("Button4"); });
        binder->onTimer("Timer1", [this] { ++ticks; });
        binder->bind();
    }

    QApplication& application = app(); // before any widget
    common::Form form;
    QWidget root;
    testing_support::FakeDialogs dialogs;
    std::unique_ptr<view::FormBinder> binder;
    QLabel* label;
    QLineEdit* edit;
    QComboBox* combo;
    QComboBox* editableCombo;
    QListWidget* list;
    QListView* players;
    QRadioButton* radYes;
    QRadioButton* radNo;
    QPlainTextEdit* memo;
    QPushButton* button;
    view::Picture* picture;
    QTabWidget* tabs;
    QTimer* timer;
    std::vector<std::string> changes;
    std::vector<std::string> clicks;
    int ticks = 0;
};

TEST_F(BinderTest, BindPushesTheModelIntoEveryWidget)
{
    bind();
    EXPECT_TRUE(binder->missing().empty());
    EXPECT_EQ(root.windowTitle(), "Welcome");
    EXPECT_EQ(label->text(), "Idle.");
    EXPECT_EQ(button->text(), "Login");
    EXPECT_EQ(button->toolTip(), "Click here to login and start");
    ASSERT_EQ(combo->count(), 3);
    EXPECT_EQ(combo->itemText(2), "$2.20/$4.00");
    EXPECT_EQ(combo->currentIndex(), 0);
    EXPECT_EQ(editableCombo->count(), 0);
    EXPECT_EQ(tabs->tabText(0), "Deposit Money");
    EXPECT_EQ(tabs->tabText(1), "Withdrawal Money");
    EXPECT_TRUE(radNo->isChecked());
    EXPECT_FALSE(radYes->isChecked());
    EXPECT_EQ(memo->toPlainText(), "line one\nline two");
    EXPECT_TRUE(timer->isActive());
    // The answer picture's hint is data, never a tooltip.
    EXPECT_TRUE(picture->toolTip().isEmpty());
    // The designed place comes from the widget tree.
    EXPECT_EQ(form["lblStatus"].left(), 10);
    EXPECT_EQ(form["lblStatus"].top(), 20);
    EXPECT_TRUE(changes.empty());
}

TEST_F(BinderTest, ModelChangesReachTheirWidgets)
{
    bind();
    form.self().setCaption("Quizmint - Welcome User alice/Current Room: $11/$20");
    form["lblStatus"].setCaption("Connecting...");
    form["Button4"].setEnabled(false);
    form["lblStatus"].setVisible(false);
    form["txtUserName"].setText("alice");
    form["lblStatus"].setPosition(33, 44);
    form["radYes"].setChecked(true);
    form["Memo1"].setText("a\r\nb\r\nc");
    form["Button4"].setHint("other");
    form["PageControl1"].setItemIndex(1);
    form["Timer1"].setEnabled(false);

    EXPECT_EQ(root.windowTitle(), "Quizmint - Welcome User alice/Current Room: $11/$20");
    EXPECT_EQ(label->text(), "Connecting...");
    EXPECT_FALSE(button->isEnabled());
    EXPECT_TRUE(label->isHidden());
    EXPECT_EQ(edit->text(), "alice");
    EXPECT_EQ(label->pos(), QPoint(33, 44));
    EXPECT_TRUE(radYes->isChecked());
    EXPECT_EQ(memo->toPlainText(), "a\nb\nc");
    EXPECT_EQ(button->toolTip(), "other");
    EXPECT_EQ(tabs->currentIndex(), 1);
    EXPECT_FALSE(timer->isActive());
    form["Timer1"].setEnabled(true);
    EXPECT_TRUE(timer->isActive());
    // Selections and checks made by the program raise no change handler.
    form["combobox1"].setItemIndex(2);
    EXPECT_EQ(combo->currentIndex(), 2);
    EXPECT_TRUE(changes.empty());
}

TEST_F(BinderTest, TypingGoesIntoTheModelWithoutEchoThenToTheHandler)
{
    bind();
    QTest::keyClicks(edit, "bob");
    EXPECT_EQ(form["txtUserName"].text(), "bob");
    EXPECT_EQ(changes, (std::vector<std::string>{"txtUserName", "txtUserName", "txtUserName"}));
    // Nothing was written back into the edit while the user typed.
    EXPECT_EQ(binder->textPushes("txtUserName"), 0);
    // A later change by the program does reach it.
    form["txtUserName"].setText("carol");
    EXPECT_EQ(edit->text(), "carol");
    EXPECT_EQ(binder->textPushes("txtUserName"), 1);
}

// A screen reader or an on-screen keyboard sets the text whole through the accessibility
// interface, with no key event: the model and the handler learn of it as of typing.
TEST_F(BinderTest, TextSetThroughTheAccessibilityInterfaceReachesTheModel)
{
    bind();
    QAccessibleInterface* access = QAccessible::queryAccessibleInterface(edit);
    ASSERT_NE(access, nullptr);

    access->setText(QAccessible::Value, QStringLiteral("bob"));
    EXPECT_EQ(edit->text(), "bob");
    EXPECT_EQ(form["txtUserName"].text(), "bob");
    EXPECT_EQ(changes, (std::vector<std::string>{"txtUserName"}));

    QAccessibleEditableTextInterface* editable = access->editableTextInterface();
    ASSERT_NE(editable, nullptr);
    editable->insertText(3, QStringLiteral("by"));
    EXPECT_EQ(form["txtUserName"].text(), "bobby");
    editable->replaceText(0, 3, QString::fromUtf8("caf\u00e9"));
    EXPECT_EQ(form["txtUserName"].text(), "caf\xE9" "by");
    editable->deleteText(0, 4);
    EXPECT_EQ(form["txtUserName"].text(), "by");
    EXPECT_EQ(changes.size(), 4u);

    // The model's own change is not taken for the user's.
    changes.clear();
    form["txtUserName"].setText("carol");
    EXPECT_EQ(access->text(QAccessible::Value), "carol");
    EXPECT_TRUE(changes.empty());
}

TEST_F(BinderTest, TextsCrossTheCodePageBothWays)
{
    bind();
    // Windows-1252: 0xE9 is e acute, 0x80 the euro sign, 0x93/0x94 curly quotes.
    form["lblStatus"].setCaption("caf\xE9 \x80 \x93ok\x94");
    EXPECT_EQ(label->text(), QString::fromUtf8("café € “ok”"));

    struct Case {
        const char* typed; // UTF-8
        std::string bytes;
    };
    const Case cases[] = {
        {"café", "caf\xE9"},
        {"€5", "\x80"
               "5"},
        {"日本", "??"}, // no byte in the code page
        {"a😀b", "a?b"}, // outside the basic plane: one character, one "?"
    };
    for (const auto& c : cases) {
        edit->clear();
        typeText(edit, QString::fromUtf8(c.typed));
        EXPECT_EQ(form["txtUserName"].text(), c.bytes) << c.typed;
        // The model's "?" is not echoed over what the user sees typed.
        EXPECT_EQ(edit->text(), QString::fromUtf8(c.typed));
    }
}

// Names, balances, log fields and questions come from the server or a file: whatever they hold,
// each widget shows the characters as sent, never reading them as markup or Qt's own marks.
TEST_F(BinderTest, TextsFromOutsideAreShownAsSent)
{
    bind();
    root.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&root));
    const std::string sent[] = {"<b>A</b>", "<i>x</i> &amp; <a href=\"#\">y</a>",
                                "Room [*] & <br>two"};
    for (const std::string& text : sent) {
        SCOPED_TRACE(text);
        const QString shown = QString::fromStdString(text);

        form["lblStatus"].setCaption(text);
        EXPECT_EQ(label->text(), shown);
        // Drawn as a label that knows the text is plain would draw it.
        QLabel plain;
        plain.setTextFormat(Qt::PlainText);
        plain.setFont(label->font());
        plain.setText(shown);
        plain.resize(label->size());
        label->setAutoFillBackground(true);
        plain.setAutoFillBackground(true);
        EXPECT_EQ(label->grab().toImage(), plain.grab().toImage());

        form.self().setCaption(text);
        QCoreApplication::processEvents();
        ASSERT_NE(root.windowHandle(), nullptr);
        EXPECT_EQ(root.windowHandle()->title(), shown);

        form["Button4"].setHint(text);
        QTextDocument tip;
        tip.setHtml(button->toolTip());
        EXPECT_EQ(Qt::mightBeRichText(button->toolTip()) ? tip.toPlainText() : button->toolTip(),
                  shown);

        form["lstCompete"].setItems({text});
        EXPECT_EQ(list->item(0)->text(), shown);
        form["lstWatch"].setItems({text});
        EXPECT_EQ(players->model()->index(0, 0).data().toString(), shown);
        form["combobox1"].setItems({text});
        EXPECT_EQ(combo->itemText(0), shown);
        form["Memo1"].setText(text);
        EXPECT_EQ(memo->toPlainText(), shown);
    }
    // An ordinary hint stays an ordinary tooltip.
    form["Button4"].setHint("Click here to login and start");
    EXPECT_EQ(button->toolTip(), "Click here to login and start");
}

TEST_F(BinderTest, UserPicksRunTheChangeHandlerAfterTheModelMoved)
{
    bind();
    combo->setFocus();
    int seen = -2;
    binder->onChange("combobox1", [&] { seen = form["combobox1"].itemIndex(); });
    // Keyboard selection in a closed drop-down list is the user's pick.
    QTest::keyClick(combo, Qt::Key_Down);
    EXPECT_EQ(combo->currentIndex(), 1);
    EXPECT_EQ(seen, 1);
    EXPECT_EQ(form["combobox1"].selectedItem(), "Free (Practice)");

    // The user's tab switch moves the page.
    tabs->findChild<QTabBar*>()->setCurrentIndex(1);
    EXPECT_EQ(form["PageControl1"].itemIndex(), 1);
    EXPECT_EQ(changes.back(), "PageControl1");
}

TEST_F(BinderTest, EditableComboKeepsTypedTextAndNeverAddsEntries)
{
    form["cmbRecords"].setItems({"01/02/2003 10:00:00", "02/02/2003 11:00:00"});
    bind();
    QTest::keyClicks(editableCombo->lineEdit(), "x");
    QTest::keyClick(editableCombo->lineEdit(), Qt::Key_Return);
    EXPECT_EQ(editableCombo->count(), 2);
    EXPECT_FALSE(form["cmbRecords"].text().empty());
    EXPECT_EQ(changes.front(), "cmbRecords");

    form["cmbRecords"].setItemIndex(1);
    EXPECT_EQ(editableCombo->currentText(), "02/02/2003 11:00:00");
}

TEST_F(BinderTest, RadioButtonsFollowTheUserAndTheirSiblings)
{
    bind();
    QTest::mouseClick(radYes, Qt::LeftButton);
    EXPECT_TRUE(form["radYes"].checked());
    EXPECT_FALSE(form["radNo"].checked());
    EXPECT_NE(std::find(changes.begin(), changes.end(), "radYes"), changes.end());

    changes.clear();
    // The program checks radNo: Qt unchecks radYes, whose model follows without a handler.
    form["radNo"].setChecked(true);
    EXPECT_TRUE(radNo->isChecked());
    EXPECT_FALSE(radYes->isChecked());
    EXPECT_FALSE(form["radYes"].checked());
    EXPECT_TRUE(changes.empty());
}

TEST_F(BinderTest, ListOperationsAreIncremental)
{
    form["lstCompete"].setItems({"alice", "bob", "carol"});
    bind();
    ASSERT_EQ(list->count(), 3);
    QListWidgetItem* alice = list->item(0);
    QListWidgetItem* carol = list->item(2);

    form["lstCompete"].appendItem("dave");
    form["lstCompete"].insertItem(0, "bob -$2.20");
    ASSERT_EQ(list->count(), 5);
    EXPECT_EQ(list->item(0)->text(), "bob -$2.20");
    EXPECT_EQ(list->item(4)->text(), "dave");
    // The items that were there are the same objects: nothing was refilled.
    EXPECT_EQ(list->item(1), alice);
    EXPECT_EQ(list->item(3), carol);

    form["lstCompete"].removeItem(2); // bob
    ASSERT_EQ(list->count(), 4);
    EXPECT_EQ(list->item(1), alice);
    EXPECT_EQ(list->item(2), carol);

    form["lstCompete"].clearItems();
    EXPECT_EQ(list->count(), 0);
    EXPECT_TRUE(changes.empty());
}

// A plain list view reads the items from the model's own list: each change is one row.
TEST_F(BinderTest, AListViewShowsTheItemListRowByRow)
{
    form["lstWatch"].setItems({"alice", "bob"});
    bind();
    QAbstractItemModel* rows = players->model();
    ASSERT_NE(rows, nullptr);
    QSignalSpy inserted(rows, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(rows, &QAbstractItemModel::rowsRemoved);
    QSignalSpy reset(rows, &QAbstractItemModel::modelReset);

    form["lstWatch"].appendItem("carol");
    form["lstWatch"].insertItem(0, "dave");
    form["lstWatch"].removeItem(2); // bob
    ASSERT_EQ(rows->rowCount(), 3);
    const auto text = [&](int row) { return rows->index(row, 0).data().toString(); };
    EXPECT_EQ(text(0), "dave");
    EXPECT_EQ(text(1), "alice");
    EXPECT_EQ(text(2), "carol");
    EXPECT_EQ(inserted.count(), 2);
    EXPECT_EQ(removed.count(), 1);
    EXPECT_EQ(reset.count(), 0);
    EXPECT_EQ(removed.at(0).at(1).toInt(), 2);

    form["lstWatch"].setItemIndex(1);
    EXPECT_EQ(players->currentIndex().row(), 1);
    // The user's click selects in the model.
    players->setCurrentIndex(rows->index(2, 0));
    EXPECT_EQ(form["lstWatch"].itemIndex(), 2);
    changes.clear();
    form["lstWatch"].clearItems();
    EXPECT_EQ(rows->rowCount(), 0);
    EXPECT_EQ(reset.count(), 1);
    EXPECT_TRUE(changes.empty());
}

TEST_F(BinderTest, ComboBoxListsKeepTheModelsSelection)
{
    form["cmbRecords"].setItems({});
    bind();
    // Qt would select the first entry put into an empty combo box; the model has none.
    form["cmbRecords"].appendItem("01/02/2003 10:00:00");
    form["cmbRecords"].appendItem("02/02/2003 11:00:00");
    EXPECT_EQ(editableCombo->count(), 2);
    EXPECT_EQ(editableCombo->currentIndex(), -1);

    form["cmbRecords"].setItemIndex(1);
    form["cmbRecords"].removeItem(1);
    EXPECT_EQ(editableCombo->count(), 1);
    EXPECT_EQ(editableCombo->currentIndex(), -1);
    EXPECT_TRUE(changes.empty());
}

TEST_F(BinderTest, AnEmptyComboBoxFilledWholeListsEveryEntryWithTheModelsSelection)
{
    form["cmbRecords"].setItems({});
    bind();
    // Filled from empty, refilled while full, then emptied and filled again: every way
    // leaves the rows, the selection and the field as the model has them.
    const std::vector<std::vector<std::string>> fills = {
        {"01/02/2003 10:00:00", "02/02/2003 11:00:00", "03/02/2003 12:00:00"},
        {"04/02/2003 13:00:00"},
        {},
        {"05/02/2003 14:00:00", "06/02/2003 15:00:00"},
    };
    for (const auto& fill : fills) {
        form["cmbRecords"].setItems(fill);
        ASSERT_EQ(editableCombo->count(), static_cast<int>(fill.size()));
        for (int i = 0; i < editableCombo->count(); ++i)
            EXPECT_EQ(editableCombo->itemText(i).toStdString(), fill[static_cast<std::size_t>(i)]);
        EXPECT_EQ(editableCombo->currentIndex(), -1);
        EXPECT_EQ(editableCombo->currentText(), QString());
    }
    form["cmbRecords"].setItemIndex(1);
    form["cmbRecords"].setText("06/02/2003 15:00:00");
    EXPECT_EQ(editableCombo->currentIndex(), 1);
    EXPECT_EQ(editableCombo->currentText(), QStringLiteral("06/02/2003 15:00:00"));
    EXPECT_TRUE(changes.empty());
}

TEST_F(BinderTest, AnEditableMemoReportsItsLinesJoinedByCrLf)
{
    bind();
    memo->clear();
    QTest::keyClicks(memo, "one");
    QTest::keyClick(memo, Qt::Key_Return);
    QTest::keyClicks(memo, "two");
    EXPECT_EQ(form["Memo1"].text(), "one\r\ntwo");

    // A read-only memo is the program's alone.
    memo->setReadOnly(true);
    changes.clear();
    memo->setPlainText("typed elsewhere");
    EXPECT_TRUE(changes.empty());
    EXPECT_EQ(form["Memo1"].text(), "one\r\ntwo");
}

// The model's new text leaves the memo as a fresh one, whatever the player did in it: the caret
// at the start with nothing selected, the view at the top, nothing to undo back into the old.
TEST_F(BinderTest, AMemoTheModelRefillsStartsAfreshAtItsTop)
{
    bind();
    memo->resize(200, 60);
    root.show();
    const auto lines = [](const std::string& word) {
        std::string text;
        for (int i = 0; i < 40; ++i)
            text += word + " " + std::to_string(i) + "\r\n";
        return text;
    };
    form["Memo1"].setText(lines("old"));
    memo->moveCursor(QTextCursor::End);
    memo->moveCursor(QTextCursor::PreviousBlock, QTextCursor::KeepAnchor);
    QTest::keyClicks(memo, "typed");
    memo->moveCursor(QTextCursor::PreviousBlock, QTextCursor::KeepAnchor);
    ASSERT_TRUE(memo->document()->isUndoAvailable());
    ASSERT_GT(memo->verticalScrollBar()->value(), 0);
    ASSERT_TRUE(memo->textCursor().hasSelection());
    const std::size_t typed = changes.size();

    form["Memo1"].setText(lines("new"));
    EXPECT_TRUE(memo->toPlainText().startsWith("new 0\nnew 1\n"));
    EXPECT_EQ(memo->textCursor().position(), 0);
    EXPECT_FALSE(memo->textCursor().hasSelection());
    EXPECT_EQ(memo->verticalScrollBar()->value(), 0);
    EXPECT_FALSE(memo->document()->isUndoAvailable());
    EXPECT_EQ(changes.size(), typed);
    EXPECT_EQ(form["Memo1"].text(), lines("new"));
}

TEST_F(BinderTest, HandlersRunAtTheHandlerBoundary)
{
    bind();
    binder->onClick("Button4",
                    [] { throw std::runtime_error("(Host :1250) Socket not connected"); });
    QTest::mouseClick(button, Qt::LeftButton);
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_EQ(dialogs.shown[0], (testing_support::Shown{testing_support::Shown::Error,
                                                        "(Host :1250) Socket not connected"}));
}

TEST_F(BinderTest, TimerTicksReachTheHandler)
{
    bind();
    EXPECT_TRUE(QTest::qWaitFor([&] { return ticks > 0; }, kDeadlineMs));
}

TEST_F(BinderTest, ClosingAndFocusGoToTheView)
{
    bool closed = false;
    bind();
    binder->onCloseRequest([&] { closed = true; });
    form.close();
    EXPECT_TRUE(closed);

    root.show();
    QApplication::setActiveWindow(&root);
    form["txtUserName"].setFocus();
    EXPECT_TRUE(QTest::qWaitFor([&] { return root.focusWidget() == edit; }, kDeadlineMs));
}

TEST_F(BinderTest, AModelControlWithoutAWidgetIsRefusedInEveryBuild)
{
    form.add("lblNowhere");
    form.add("lblElsewhere");
    binder = std::make_unique<view::FormBinder>(form, root, dialogs);
    try {
        binder->bind();
        ADD_FAILURE() << "bound a model control that has no widget";
    } catch (const std::logic_error& e) {
        EXPECT_STREQ(e.what(), "Window Form9 has no widget for lblElsewhere, lblNowhere");
    }
    EXPECT_EQ(binder->missing(), (std::vector<std::string>{"lblElsewhere", "lblNowhere"}));
}

TEST_F(BinderTest, AHandlerUnderANameWithoutAControlIsRefused)
{
    bind();
    const auto handler = [this] { clicks.push_back("stray"); };
    EXPECT_THROW(binder->onClick("Buton4", handler), std::logic_error);
    EXPECT_THROW(binder->onChange("txtUsername", handler), std::logic_error);
    EXPECT_THROW(binder->onTimer("Timer2", handler), std::logic_error);
    // The window itself takes no handler by name either.
    EXPECT_THROW(binder->onClick("Form9", handler), std::logic_error);

    // A skipped control has no widget, so nothing could run its handler.
    form.add("fndTCPClient1");
    view::FormBinder other(form, root, dialogs);
    other.skip("fndTCPClient1");
    EXPECT_THROW(other.onClick("fndTCPClient1", handler), std::logic_error);

    // The refused names left the wiring as it was.
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(clicks, std::vector<std::string>{"Button4"});
}

TEST_F(BinderTest, UnchangedTextsAreNotPushedAgain)
{
    bind();
    form["lblStatus"].setCaption("Connecting...");
    form["lblStatus"].setCaption("Connecting...");
    form["Memo1"].setText("q");
    form["Memo1"].setText("q");
    EXPECT_EQ(binder->textPushes("lblStatus"), 1);
    EXPECT_EQ(binder->textPushes("Memo1"), 1);
}

} // namespace

namespace {

// Captions and states of the controls that are no plain widget: a frame with a title, a menu
// (shown and enabled through its action), an action, and a checkable action.
TEST(BinderKinds, TitlesMenusAndActionsTakeTheirStateWhereQtKeepsIt)
{
    app();
    common::Form form("Form8");
    QWidget root;
    root.setObjectName("Form8");
    auto* group = new QGroupBox(&root);
    group->setObjectName("GroupBox1");
    auto* menu = new QMenu(&root);
    menu->setObjectName("File1");
    auto* action = new QAction(&root);
    action->setObjectName("Exit1");
    auto* toggle = new QAction(&root);
    toggle->setObjectName("Sound1");
    toggle->setCheckable(true);
    auto* line = new QAction(&root);
    line->setObjectName("N1");
    menu->addAction(action);
    menu->addAction(line);
    for (const char* name : {"GroupBox1", "File1", "Exit1", "Sound1", "N1"})
        form.add(name);
    // A menu item captioned "-" is a separator line.
    form["N1"].setCaption("-");
    form["GroupBox1"].setCaption("Status");
    form["File1"].setCaption("&File");
    form["Exit1"].setCaption("E&xit");
    form["Exit1"].setHint("Leave");
    form["Sound1"].setChecked(true);
    testing_support::FakeDialogs dialogs;
    view::FormBinder binder(form, root, dialogs);
    int triggered = 0;
    binder.onClick("Exit1", [&] { ++triggered; });
    binder.bind();

    EXPECT_EQ(group->title(), "Status");
    EXPECT_EQ(menu->title(), "&File");
    EXPECT_EQ(action->text(), "E&xit");
    EXPECT_EQ(action->toolTip(), "Leave");
    EXPECT_TRUE(toggle->isChecked());
    // A separator with a text is drawn by some styles as a section title: a stray "-".
    EXPECT_TRUE(line->isSeparator());
    EXPECT_TRUE(line->text().isEmpty());
    form["N1"].setCaption("-");
    EXPECT_TRUE(line->text().isEmpty());

    form["GroupBox1"].setCaption("Help");
    form["File1"].setVisible(false);
    form["File1"].setEnabled(false);
    form["Exit1"].setVisible(false);
    form["Exit1"].setEnabled(false);
    form["Sound1"].setChecked(false);
    EXPECT_EQ(group->title(), "Help");
    EXPECT_FALSE(menu->menuAction()->isVisible());
    EXPECT_FALSE(menu->menuAction()->isEnabled());
    EXPECT_FALSE(action->isVisible());
    EXPECT_FALSE(action->isEnabled());
    EXPECT_FALSE(toggle->isChecked());
    EXPECT_EQ(binder.textPushes("GroupBox1"), 1);

    form["Exit1"].setEnabled(true);
    action->trigger();
    EXPECT_EQ(triggered, 1);
}

// Names are found once for the whole window; a name that two widgets carry still binds the one
// Qt's own search finds: a direct child before anything deeper, an earlier child's tree before
// a later one's.
TEST(BinderNames, EachControlIsTheWidgetQtsSearchFinds)
{
    app();
    common::Form form("Form7");
    QWidget root;
    root.setObjectName("Form7");
    const auto label = [](QWidget* parent, const char* name) {
        auto* made = new QLabel(parent);
        made->setObjectName(name);
        return made;
    };
    auto* first = new QFrame(&root);
    first->setObjectName("Panel1");
    auto* second = new QFrame(&root);
    second->setObjectName("Panel2");
    QLabel* deepStatus = label(first, "lblStatus");
    QLabel* nearStatus = label(&root, "lblStatus");
    QLabel* firstName = label(first, "Label2");
    QLabel* laterName = label(second, "Label2");
    QLabel* onlyDeep = label(label(second, "Label3"), "Label4");
    for (const char* name : {"Panel1", "Panel2", "lblStatus", "Label2", "Label3", "Label4"})
        form.add(name);
    form["lblStatus"].setCaption("Idle.");
    form["Label2"].setCaption("Name");
    form["Label4"].setCaption("Deep");
    testing_support::FakeDialogs dialogs;
    view::FormBinder binder(form, root, dialogs);
    binder.bind();

    for (const char* name : {"lblStatus", "Label2", "Label4"})
        EXPECT_EQ(binder.object(name), root.findChild<QObject*>(QString::fromUtf8(name))) << name;
    EXPECT_EQ(nearStatus->text(), "Idle.");
    EXPECT_TRUE(deepStatus->text().isEmpty());
    EXPECT_EQ(firstName->text(), "Name");
    EXPECT_TRUE(laterName->text().isEmpty());
    EXPECT_EQ(onlyDeep->text(), "Deep");
}

} // namespace

