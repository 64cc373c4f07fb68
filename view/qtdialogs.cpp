#include "qtdialogs.h"

#include "common/handlerguard.h"
#include "text.h"

#include <QApplication>
#include <QDialog>
#include <QMessageBox>

#include <stdexcept>

namespace view {

QtDialogs::QtDialogs(std::function<QWidget*()> parent) : m_parent(std::move(parent)) {}

QWidget* QtDialogs::parentWidget() const
{
    if (m_parent)
        return m_parent();
    return QApplication::activeWindow();
}

namespace {

QMessageBox::StandardButton showBox(QWidget* parent, QMessageBox::Icon icon, const QString& caption,
                                    const QString& text, QMessageBox::StandardButtons buttons,
                                    QMessageBox::StandardButton defaultButton)
{
    QMessageBox box(icon, caption, text, buttons, parent);
    box.setDefaultButton(defaultButton);
    box.setTextFormat(Qt::PlainText);
    return static_cast<QMessageBox::StandardButton>(box.exec());
}

} // namespace

void QtDialogs::information(std::string_view text)
{
    showBox(parentWidget(), QMessageBox::NoIcon, QStringLiteral("Quizmint"), fromBytes(text),
            QMessageBox::Ok, QMessageBox::Ok);
}

bool QtDialogs::confirm(std::string_view question)
{
    return showBox(parentWidget(), QMessageBox::Question, QStringLiteral("Confirm"),
                   fromBytes(question), QMessageBox::Yes | QMessageBox::No,
                   QMessageBox::Yes) == QMessageBox::Yes;
}

void QtDialogs::error(std::string_view text)
{
    showBox(parentWidget(), QMessageBox::Critical, QStringLiteral("Quizmint"), fromBytes(text),
            QMessageBox::Ok, QMessageBox::Ok);
}

void QtDialogs::registerWindow(common::Form& form, QDialog& dialog, std::function<void()> onShow)
{
    m_windows[&form] = Window{&dialog, std::move(onShow)};
}

void QtDialogs::unregisterWindow(common::Form& form)
{
    m_windows.erase(&form);
}

void QtDialogs::registerBuilder(common::Form& form, std::function<void()> build)
{
    m_builders[&form] = std::move(build);
}

void QtDialogs::showModal(common::Form& form)
{
    if (const auto built = m_windows.find(&form);
        built == m_windows.end() || !built->second.dialog) {
        if (const auto builder = m_builders.find(&form); builder != m_builders.end()) {
            // Taken out first: a window is built once, whatever its building does.
            const std::function<void()> build = std::move(builder->second);
            m_builders.erase(builder);
            if (build)
                build();
        }
    }
    const auto it = m_windows.find(&form);
    if (it == m_windows.end() || !it->second.dialog)
        throw std::logic_error("No window to show for " + form.name());
    QPointer<QDialog> dialog = it->second.dialog;
    const std::function<void()> onShow = it->second.onShow;

    form.self().setVisible(true);
    // Modal before it is shown: a window's modality cannot change while it is visible.
    dialog->setWindowModality(Qt::ApplicationModal);
    dialog->show();
    if (onShow)
        common::runHandler(*this, onShow);
    // A close asked for inside the show handler has already hidden the window. Entering
    // exec() now would show it again and wait for a close that has been and gone.
    if (dialog && dialog->isVisible())
        dialog->exec();
    if (dialog && dialog->isVisible())
        dialog->hide();
    form.self().setVisible(false);
}

} // namespace view
