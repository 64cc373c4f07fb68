#include "qtapplication.h"

#include "helpviewer.h"

#include <QApplication>
#include <QFileInfo>
#include <QString>

namespace view {

QtApplication::QtApplication(std::function<QWidget*()> parent) : m_parent(std::move(parent)) {}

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
    return HelpViewer::showContents(path, m_parent ? m_parent() : QApplication::activeWindow());
}

} // namespace view
