#pragma once

#include <QObject>

namespace view {

class MainWindow;

// The main window played from the keyboard. Enter in the login fields presses Login; while the
// window is active, A to D (and 1 to 4) answer the open question through the round's own answer
// path, so the "Confirm answer" choice still applies; Ctrl+B presses Buy-In. Each key does only
// what a click on its control could do at that moment.
//
// Ctrl+B rather than a bare key: B is an answer, Enter is Login's, and Space presses whichever
// button holds the focus, which keyboard users rely on.
class GameKeys final : public QObject {
    Q_OBJECT

public:
    explicit GameKeys(MainWindow& window);

private:
    void press(const char* button);
    void answer(int choice);

    MainWindow& m_window;
};

} // namespace view
