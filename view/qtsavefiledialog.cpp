/*
 * Asks the user for a save path with a modal Qt dialog, giving nullopt on cancel, and keeps the
 * accepted file's folder so that the next call opens there.
 */
#include "qtsavefiledialog.h"

#include "common/qtpath.h"
#include "text.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QStandardPaths>

namespace view {

QtSaveFileDialog::QtSaveFileDialog(std::function<QWidget*()> parent) : m_parent(std::move(parent))
{
}

std::optional<std::filesystem::path> QtSaveFileDialog::chooseSaveFile(const Request& request)
{
    // Looked up on each call; the active window stands in only when no callback was given, not
    // when the callback returns null.
    QWidget* parent = m_parent ? m_parent() : QApplication::activeWindow();
    QFileDialog dialog(parent, fromBytes(request.caption));
    dialog.setObjectName(QStringLiteral("SaveFileDialog"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    const QString extension = fromBytes(request.extension);
    dialog.setNameFilters(
        {fromBytes(request.typeName) + QStringLiteral(" (*.") + extension + QStringLiteral(")"),
         QStringLiteral("All files (*)")});
    // Completes a name typed without a suffix: with extension "txt", "notes" comes back as
    // "notes.txt".
    dialog.setDefaultSuffix(extension);
    QString folder = m_lastFolder;
    if (folder.isEmpty())
        folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // The remembered folder may have been removed since the last save, so it is checked again each
    // time.
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        folder = QDir::homePath();
    dialog.setDirectory(folder);
    dialog.selectFile(fromBytes(request.suggestedName));
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    const QStringList chosen = dialog.selectedFiles();
    if (chosen.isEmpty() || chosen.constFirst().isEmpty())
        return std::nullopt;
    m_lastFolder = QFileInfo(chosen.constFirst()).absolutePath();
    return common::fromQtPath(chosen.constFirst());
}

} // namespace view
