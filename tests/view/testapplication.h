#pragma once

#include <QApplication>

namespace testing_support {

// The one QApplication of a widget test executable, created on first use. It is never
// destroyed: a QApplication torn down by the static destructors after main() has returned
// crashes inside Qt's own input-device clean-up.
inline QApplication& testApplication()
{
    static int argc = 1;
    static char name[] = "quizmint_widget_test";
    static char* argv[] = {name, nullptr};
    static QApplication* application = new QApplication(argc, argv);
    return *application;
}

} // namespace testing_support
