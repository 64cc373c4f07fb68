// Each window's generated controls bound to the widgets its form builds: every control finds
// its widget, and a name that the form lacks is refused at start-up.

#include "forms/aboutwindowcontrols.h"
#include "forms/cashierwindowcontrols.h"
#include "forms/mainwindowcontrols.h"
#include "forms/newaccountwindowcontrols.h"
#include "forms/recordswindowcontrols.h"
#include "support/fakes.h"
#include "ui_aboutwindow.h"
#include "ui_cashierwindow.h"
#include "ui_mainwindow.h"
#include "ui_newaccountwindow.h"
#include "ui_recordswindow.h"
#include "view/formbinder.h"

#include <QApplication>
#include <QDialog>
#include <QMainWindow>
#include <QTimer>

#include <gtest/gtest.h>

#include "testapplication.h"

#include <stdexcept>
#include <string>

namespace {

// A window built from its form, with the generated model of the same form.
template <typename Controls, typename Ui, typename Window> struct Built {
    // Runs after all members exist. setupUi fills the bare window with the form's widgets and
    // gives them their object names.
    Built()
    {
        ui.setupUi(&window);
        // The main window's one component without a widget: the view makes its timer.
        if (controls.form().has("Timer1")) {
            auto* timer = new QTimer(&window);
            // The other objects take their names from setupUi. This one is named by hand, as the
            // test below looks up every control name of the form.
            timer->setObjectName("Timer1");
        }
    }
    // Members are built in this order and destroyed in reverse, so the application exists before
    // the window and no widget outlives its form model.
    QApplication& application = testing_support::testApplication(); // before any widget
    Controls controls;
    Ui ui;
    Window window;
};

using MainWindow = Built<forms::MainWindowControls, Ui::Form1, QMainWindow>;
using RecordsWindow = Built<forms::RecordsWindowControls, Ui::Form2, QDialog>;
using NewAccountWindow = Built<forms::NewAccountWindowControls, Ui::Form4, QDialog>;
using CashierWindow = Built<forms::CashierWindowControls, Ui::Form5, QDialog>;
using AboutWindow = Built<forms::AboutWindowControls, Ui::AboutBox, QDialog>;

// The two typed tests below are compiled once for each type in the list, so five windows give ten
// tests.
template <typename W> class EveryWindow : public ::testing::Test {};
using Windows =
    ::testing::Types<MainWindow, RecordsWindow, NewAccountWindow, CashierWindow, AboutWindow>;
TYPED_TEST_SUITE(EveryWindow, Windows);

TYPED_TEST(EveryWindow, EveryGeneratedControlFindsItsWidget)
{
    TypeParam built;
    testing_support::FakeDialogs dialogs;
    view::FormBinder binder(built.controls.form(), built.window, dialogs);
    ASSERT_NO_THROW(binder.bind());
    EXPECT_TRUE(binder.missing().empty());
    for (const std::string& name : built.controls.form().controlNames())
        EXPECT_NE(binder.object(name), nullptr) << name;
    // setupUi also names the window itself, and that name must equal the one in the generated
    // model.
    EXPECT_EQ(built.window.objectName().toStdString(), built.controls.form().name());
}

TYPED_TEST(EveryWindow, ANameTheFormLacksIsRefused)
{
    TypeParam built;
    // The name goes into the model alone, after the window was built, so no widget can match it.
    built.controls.form().add("lblMisspelt");
    testing_support::FakeDialogs dialogs;
    view::FormBinder binder(built.controls.form(), built.window, dialogs);
    try {
        binder.bind();
        // ADD_FAILURE records the failure without throwing, so the catch below is not entered by
        // it.
        ADD_FAILURE() << "bound a control that the form lacks";
    } catch (const std::logic_error& e) {
        // Caught by hand, not with EXPECT_THROW, because the message must name both the window and
        // the control.
        EXPECT_EQ(std::string(e.what()),
                  "Window " + built.controls.form().name() + " has no widget for lblMisspelt");
    }
}

TEST(MainWindowForm, AHandlerUnderANameTheFormLacksIsRefused)
{
    MainWindow built;
    testing_support::FakeDialogs dialogs;
    view::FormBinder binder(built.controls.form(), built.window, dialogs);
    // The untouched form binds first, so a throw further down can come from onClick alone.
    binder.bind();
    EXPECT_NO_THROW(binder.onClick("Button3", [] {}));
    EXPECT_THROW(binder.onClick("Buton3", [] {}), std::logic_error);
}

} // namespace
