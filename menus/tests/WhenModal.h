#pragma once
#include <QApplication>
#include <QObject>
#include <QTimer>
#include <functional>

// Runs `action` on the modal dialog of type T as soon as it shows.
template <typename T>
void WhenModal(std::function<void(T &)> action)
{
    auto *timer = new QTimer;
    timer->setInterval(0);
    QObject::connect(timer, &QTimer::timeout, [timer, action] {
        if (auto *dialog = dynamic_cast<T *>(QApplication::activeModalWidget())) {
            timer->stop();
            timer->deleteLater();
            action(*dialog);
        }
    });
    timer->start();
}
