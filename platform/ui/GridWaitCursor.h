#pragma once
#include <QCursor>
#include <QGuiApplication>

// The wait cursor while a report page is made, taken back on every way out.
class TGridWaitCursor {
public:
    TGridWaitCursor()
    {
        if (qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
            QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    }
    ~TGridWaitCursor()
    {
        if (qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
            QGuiApplication::restoreOverrideCursor();
    }
    TGridWaitCursor(const TGridWaitCursor &) = delete;
    TGridWaitCursor &operator=(const TGridWaitCursor &) = delete;
};
