// Every control of the five windows, built as the program builds them (the secondary windows
// on first use), has a name for assistive technology: each widget that takes the focus or
// input or shows something, each menu and menu item, each tab. Pure artwork is exempt only
// while it takes neither the focus nor the mouse. Each field has a label as its buddy.

#include "app/client.h"
#include "boxanswerer.h"
#include "support/fakes.h"
#include "testapplication.h"

#include <QAbstractScrollArea>
#include <QAccessible>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

std::string where(const QWidget* widget)
{
    std::string path;
    for (const QWidget* w = widget; w; w = w->isWindow() ? nullptr : w->parentWidget()) {
        const QString name = w->objectName().isEmpty()
                                 ? QStringLiteral("(%1)").arg(w->metaObject()->className())
                                 : w->objectName();
        path = name.toStdString() + (path.empty() ? "" : "/" + path);
    }
    return path;
}

QString accessibleName(QObject* object)
{
    QAccessibleInterface* access = QAccessible::queryAccessibleInterface(object);
    return access ? access->text(QAccessible::Name).trimmed() : QString();
}

// A part that Qt builds inside one of its compound widgets (a scroll area's viewport and bars,
// a combo box's popup, a tab widget's stack), reached by assistive technology through that
// widget; the tab bar's tabs and the menus' items are checked on their own.
bool qtPart(const QWidget* widget)
{
    if (widget->objectName().startsWith(QLatin1String("qt_")))
        return true;
    if (!widget->objectName().isEmpty())
        return false;
    for (const QWidget* w = widget->parentWidget(); w; w = w->parentWidget()) {
        if (qobject_cast<const QComboBox*>(w) || qobject_cast<const QAbstractScrollArea*>(w) ||
            qobject_cast<const QTabWidget*>(w))
            return true;
    }
    return false;
}

// A bare layout area (a main window's central widget, a tab page): it shows nothing of its
// own and takes nothing.
bool bareArea(const QWidget* widget)
{
    return widget->metaObject() == &QWidget::staticMetaObject &&
           widget->focusPolicy() == Qt::NoFocus && !widget->hasMouseTracking();
}

// What assistive technology would miss in `window`, one line each.
std::vector<std::string> findings(QWidget& window)
{
    std::vector<std::string> found;
    QList<QWidget*> widgets = window.findChildren<QWidget*>();
    widgets.prepend(&window);
    for (QWidget* widget : widgets) {
        if (widget->property("decoration").toBool()) {
            if (widget->focusPolicy() != Qt::NoFocus ||
                !widget->testAttribute(Qt::WA_TransparentForMouseEvents))
                found.push_back(where(widget) + ": decoration that takes the focus or the mouse");
            continue;
        }
        if (auto* tabs = qobject_cast<QTabBar*>(widget)) {
            for (int i = 0; i < tabs->count(); ++i)
                if (tabs->tabText(i).remove(QLatin1Char('&')).trimmed().isEmpty())
                    found.push_back(where(widget) + ": tab " + std::to_string(i) + " unnamed");
        }
        if (qobject_cast<QMenu*>(widget) || qobject_cast<QMenuBar*>(widget)) {
            QAccessibleInterface* menu = QAccessible::queryAccessibleInterface(widget);
            for (int i = 0; menu && i < menu->childCount(); ++i) {
                QAccessibleInterface* item = menu->child(i);
                if (item->role() != QAccessible::Separator &&
                    item->text(QAccessible::Name).trimmed().isEmpty())
                    found.push_back(where(widget) + ": item " + std::to_string(i) + " unnamed");
            }
        }
        if (qtPart(widget) || bareArea(widget))
            continue;
        if (accessibleName(widget).isEmpty())
            found.push_back(where(widget) + ": no accessible name");
        if ((qobject_cast<QLineEdit*>(widget) || qobject_cast<QComboBox*>(widget))) {
            const auto labels = widget->parentWidget()->findChildren<QLabel*>(
                QString(), Qt::FindDirectChildrenOnly);
            if (std::none_of(labels.begin(), labels.end(),
                             [&](const QLabel* label) { return label->buddy() == widget; }))
                found.push_back(where(widget) + ": a field without a label as its buddy");
        }
    }
    return found;
}

std::string lines(const std::vector<std::string>& found)
{
    std::string text;
    for (const std::string& line : found)
        text += "\n  " + line;
    return text;
}

class Accessibility : public ::testing::Test {
protected:
    Accessibility()
    {
        std::ofstream(folder.path().toStdString() + "/login.dat").flush();
        app::Client::Options options;
        options.executableFolder = folder.path().toStdString();
        options.configFolder = folder.path().toStdString();
        options.shell = &shell;
        client = std::make_unique<app::Client>(options);
    }

    QApplication& application = testing_support::testApplication();
    QTemporaryDir folder;
    testing_support::RecordingShell shell;
    std::unique_ptr<app::Client> client;
};

TEST_F(Accessibility, EveryControlOfTheFiveWindowsHasAName)
{
    QWidget* windows[] = {&client->mainWindow(), &client->recordsWindow(), &client->aboutWindow(),
                          &client->newAccountWindow(), &client->cashierWindow()};
    for (QWidget* window : windows) {
        const std::vector<std::string> found = findings(*window);
        EXPECT_TRUE(found.empty()) << window->objectName().toStdString() << ":" << lines(found);
    }
}

// The names a screen reader speaks where the picture or the text alone says nothing.
TEST_F(Accessibility, PicturesAndValuesAreNamedByWhatTheyDoAndShow)
{
    QWidget& main = client->mainWindow();
    const auto name = [&](QWidget& window, const char* widget) {
        QWidget* w = window.findChild<QWidget*>(QString::fromUtf8(widget));
        return w ? accessibleName(w).toStdString() : std::string("(no ") + widget + ")";
    };
    EXPECT_EQ(name(main, "imgNeon1d"), "Answer A");
    EXPECT_EQ(name(main, "Image6"), "Answer B");
    EXPECT_EQ(name(main, "Image7"), "Answer C");
    EXPECT_EQ(name(main, "Image8"), "Answer D");
    EXPECT_EQ(name(main, "imgAddButGif"), "Add money");
    EXPECT_EQ(name(main, "File1"), "File");
    // The login prompt is empty until it types itself; its name is what it will say.
    EXPECT_EQ(name(main, "Label4"), "Please login.");

    // A value label speaks its value and is labelled by its caption; emptied, the caption
    // names it.
    auto* balance = main.findChild<QLabel*>(QStringLiteral("lblBalance"));
    EXPECT_EQ(name(main, "lblBalance"), "N/A");
    QAccessibleInterface* access = QAccessible::queryAccessibleInterface(balance);
    const auto labelledBy = access->relations(QAccessible::Label);
    ASSERT_EQ(labelledBy.size(), 1);
    EXPECT_EQ(labelledBy.front().first->text(QAccessible::Name), "Balance:");
    auto* date = client->recordsWindow().findChild<QLabel*>(QStringLiteral("lblDate"));
    date->clear();
    EXPECT_EQ(name(client->recordsWindow(), "lblDate"), "Date:");
}

// The cashier's wire-transfer note is a link for the keyboard too: Tab reaches it after the
// deposit button (and Shift+Tab goes back), it speaks what it does and that it is a link, and
// its press action, Enter, the keypad's Enter and Space each open the mail as a click does,
// leaving the cashier open. A click leaves the focus where it was.
TEST_F(Accessibility, TheWireTransferNoteIsReachedAndPressedByTheKeyboard)
{
    testing_support::BoxAnswerer answerer;
    bool ran = false;
    answerer.onWindow = [&](QDialog& window) {
        ran = true;
        const auto child = [&](const char* name) {
            return window.findChild<QWidget*>(QString::fromUtf8(name));
        };
        QWidget* note = child("Label8");
        ASSERT_NE(note, nullptr);
        EXPECT_EQ(accessibleName(note), "Email us about a bank wire transfer");
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        child("Edit2")->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == child("Edit2"); }));
        const auto tab = [](Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, modifiers);
            return QApplication::focusWidget();
        };
        EXPECT_EQ(tab(), child("Button2"));
        EXPECT_EQ(tab(), note);
        EXPECT_EQ(tab(Qt::ShiftModifier), child("Button2"));
        EXPECT_EQ(tab(), note);

        // Spoken as a link that has the focus, pressed through its action.
        QAccessibleInterface* access = QAccessible::queryAccessibleInterface(note);
        ASSERT_NE(access, nullptr);
        EXPECT_EQ(access->role(), QAccessible::Link);
        EXPECT_TRUE(access->state().focusable);
        EXPECT_TRUE(access->state().focused);
        QAccessibleActionInterface* actions = access->actionInterface();
        ASSERT_NE(actions, nullptr);
        EXPECT_TRUE(actions->actionNames().contains(QAccessibleActionInterface::pressAction()));
        actions->doAction(QAccessibleActionInterface::pressAction());

        QTest::keyClick(note, Qt::Key_Return);
        QTest::keyClick(note, Qt::Key_Enter, Qt::KeypadModifier);
        QTest::keyClick(note, Qt::Key_Space);
        // Other keys, and Enter with a modifier, press nothing.
        QTest::keyClick(note, Qt::Key_A);
        QTest::keyClick(note, Qt::Key_Return, Qt::ControlModifier);
        EXPECT_TRUE(window.isVisible());

        child("Edit2")->setFocus(Qt::TabFocusReason);
        QTest::mouseClick(note, Qt::LeftButton, {}, note->rect().center());
        EXPECT_EQ(QApplication::focusWidget(), child("Edit2"));
        window.close();
    };
    client->form1().menus().addMoney();
    EXPECT_TRUE(ran);
    const std::string mail = "mailto:" + common::Settings{}.WireInfoEmail;
    EXPECT_EQ(shell.opened, (std::vector<std::string>{mail, mail, mail, mail, mail}));
    EXPECT_TRUE(answerer.boxes.empty());
}

} // namespace
