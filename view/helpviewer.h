#pragma once

#include <QDialog>
#include <QString>

class QPushButton;
class QTextBrowser;

namespace view {

// The player's guide: an HTML file shown in a window of its own beside the game, opened on its
// contents topic (the top of the file). Links inside the file move within it; Back and Contents
// retrace them. It blocks nothing: a player can read it while a question runs and still answer.
class HelpViewer final : public QDialog {
    Q_OBJECT

public:
    explicit HelpViewer(QWidget* parent = nullptr);
    // Loads `file` at once; isLoaded() tells whether it could be read.
    HelpViewer(const QString& file, QWidget* parent);

    // Shows `file` from its start. False when it cannot be read: the viewer then stays empty.
    bool load(const QString& file);
    bool isLoaded() const { return m_loaded; }

    QTextBrowser* browser() const { return m_browser; }
    QPushButton* contentsButton() const { return m_contents; }
    QPushButton* backButton() const { return m_back; }
    QPushButton* closeButton() const { return m_close; }

    // Shows the contents of `file` and returns at once; a viewer already open is brought to the
    // front on the contents again. Returns false, showing nothing, when the file cannot be read.
    bool showContents(const QString& file);

private:
    QTextBrowser* m_browser = nullptr;
    QPushButton* m_contents = nullptr;
    QPushButton* m_back = nullptr;
    QPushButton* m_close = nullptr;
    bool m_loaded = false;
};

} // namespace view
