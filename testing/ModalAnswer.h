#pragma once
#include <QApplication>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <functional>

namespace TestSupport {

// Answers the next modal dialog that opens (a dialog's exec, a message box): `answer` runs on it
// once the event loop of its exec is running, and must close it. For tests that drive code which
// shows a dialog and waits for it.
inline void AnswerNextModal(std::function<void(QWidget *dialog)> answer)
{
    auto *timer = new QTimer;
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, [timer, answer = std::move(answer)] {
        QWidget *dialog = QApplication::activeModalWidget();
        if (!dialog || !dialog->isVisible())
            return;
        timer->stop();
        timer->deleteLater();
        answer(dialog);
    });
    timer->start();
}

} // namespace TestSupport
