#include "qtapplication.h"

#include "helpviewer.h"

#include <QApplication>
#include <QFileInfo>
#include <QString>

namespace view {

QtApplication::QtApplication(std::function<QWidget*()> parent) : m_parent(std::move(parent)) {}

QtApplication::~QtApplication() = default;

void QtApplication::requestTerminate()
{
    m_terminateRequested = true;
    QCoreApplication::exit(0);
}

bool QtApplication::showHelpContents(std::string_view helpFile)
{
    // A path from the file system: the local 8-bit encoding, not the logic's code page.
    const QString path =
        QString::fromLocal8Bit(helpFile.data(), static_cast<qsizetype>(helpFile.size()));
    const QFileInfo info(path);
    if (!info.isFile() || !info.isReadable())
        return false;
    if (!m_helpViewer) {
        QWidget* parent = m_parent ? m_parent() : QApplication::activeWindow();
        // The main window owns it, so its closing takes the guide along.
        auto* viewer = new HelpViewer(parent);
        if (!parent)
            m_ownHelpViewer.reset(viewer);
        m_helpViewer = viewer;
    }
    return m_helpViewer->showContents(path);
}

} // namespace view
