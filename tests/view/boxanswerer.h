#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <deque>
#include <functional>
#include <string>
#include <vector>

namespace testing_support {

// Answers the real message boxes that the code under test opens, as a user would: it watches
// for the active modal box from the event loop that the box itself runs, notes what it showed
// and presses a button. Confirmations get the scripted answers in order (Yes when none is
// left); other boxes get OK. Modal windows other than boxes go to `onWindow`.
class BoxAnswerer final : public QObject {
public:
    struct Box {
        std::string caption;
        std::string text;
        QMessageBox::Icon icon;
        QMessageBox::StandardButtons buttons;
    };

    BoxAnswerer()
    {
        m_timer.setInterval(1);
        QObject::connect(&m_timer, &QTimer::timeout, this, [this] { look(); });
        m_timer.start();
    }

    std::deque<QMessageBox::StandardButton> answers;
    std::vector<Box> boxes;
    std::function<void(QDialog&)> onWindow;

    std::vector<std::string> texts() const
    {
        std::vector<std::string> out;
        for (const Box& box : boxes)
            out.push_back(box.text);
        return out;
    }

private:
    void look()
    {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || !modal->isVisible())
            return;
        if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            boxes.push_back({box->windowTitle().toStdString(), box->text().toStdString(),
                             box->icon(), box->standardButtons()});
            QMessageBox::StandardButton answer = QMessageBox::Ok;
            if (box->standardButtons() & QMessageBox::Yes) {
                answer = QMessageBox::Yes;
                if (!answers.empty()) {
                    answer = answers.front();
                    answers.pop_front();
                }
            }
            if (QAbstractButton* button = box->button(answer))
                button->click();
            return;
        }
        if (auto* dialog = qobject_cast<QDialog*>(modal); dialog && onWindow && dialog != m_last) {
            // Once per showing. Run from the event loop rather than from this timer's slot: Qt
            // does not fire a timer again while its slot runs, and the window's handlers may
            // open boxes that this timer has to answer.
            m_last = dialog;
            QObject::connect(
                dialog, &QDialog::finished, this, [this] { m_last = nullptr; },
                Qt::SingleShotConnection);
            QPointer<QDialog> guarded(dialog);
            QMetaObject::invokeMethod(
                this,
                [this, guarded] {
                    if (guarded && onWindow)
                        onWindow(*guarded);
                },
                Qt::QueuedConnection);
        }
    }

    QTimer m_timer;
    QDialog* m_last = nullptr;
};

} // namespace testing_support
