#include "modalwindow.h"

#include <QPushButton>
#include <QScreen>

namespace view {

ModalWindow::ModalWindow(common::Form& form, QtDialogs& dialogs, QWidget* parent)
    : QDialog(parent), m_form(form), m_dialogs(dialogs),
      m_binder(std::make_unique<FormBinder>(form, *this, dialogs))
{
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
}

ModalWindow::~ModalWindow()
{
    m_dialogs.unregisterWindow(m_form);
}

void ModalWindow::finishSetup(std::function<void()> onShow)
{
    setFixedSize(size());
    // Enter presses only a button designed as the default one, as the designed windows do;
    // a focused button no longer takes the default role by itself.
    for (QPushButton* button : findChildren<QPushButton*>()) {
        if (!button->isDefault())
            button->setAutoDefault(false);
    }
    m_binder->onCloseRequest([this] {
        if (isVisible())
            done(QDialog::Rejected);
    });
    m_binder->onHideRequest([this] {
        if (isVisible())
            done(QDialog::Rejected);
    });
    m_binder->bind();
    m_dialogs.registerWindow(m_form, *this, std::move(onShow));
}

void ModalWindow::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (const QScreen* screen = this->screen()) {
        const QRect area = screen->availableGeometry();
        move(area.center() - QPoint(frameGeometry().width() / 2, frameGeometry().height() / 2));
    }
}

void ModalWindow::done(int result)
{
    // Hidden already: the close has been handled.
    if (!isVisible()) {
        QDialog::done(result);
        return;
    }
    if (m_onClosing)
        m_binder->run(m_onClosing);
    QDialog::done(result);
}

} // namespace view
