#pragma once

#include "common/dialogs.h"

#include <QString>

#include <functional>

class QWidget;

namespace view {

// The save dialog over QFileDialog: the desktop's own where it has one. It opens in the user's
// documents folder, then where the last file was saved during this run.
class QtSaveFileDialog final : public common::SaveFileDialog {
public:
    // `parent` returns the window the dialog belongs to (the main window once it exists).
    explicit QtSaveFileDialog(std::function<QWidget*()> parent = {});

    std::optional<std::filesystem::path> chooseSaveFile(const Request& request) override;

private:
    std::function<QWidget*()> m_parent;
    QString m_lastFolder;
};

} // namespace view
