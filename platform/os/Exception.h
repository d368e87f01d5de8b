#pragma once
#include <QString>
#include <exception>

// Base of every exception the program raises. Callers that report a failure show
// "Can not <action>. Reason: " followed by Message().
class Exception : public std::exception {
public:
    explicit Exception(QString message) : FMessage(std::move(message)), FUtf8(FMessage.toUtf8()) {}
    const QString &Message() const noexcept { return FMessage; }
    const char *what() const noexcept override { return FUtf8.constData(); }

private:
    QString FMessage;
    QByteArray FUtf8;
};

// A step cancelled on purpose before it began: callers let it pass without a message.
class EAbort : public Exception {
public:
    EAbort() : Exception(QStringLiteral("Operation aborted")) {}
};

// "Can not <action>. Reason: <message>", the form every reported failure takes.
inline QString CanNotText(const QString &action, const QString &reason)
{
    return QStringLiteral("Can not %1. Reason: %2").arg(action, reason);
}
