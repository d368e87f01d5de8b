#include "platform/ui/MemoText.h"

#include <QPlainTextEdit>

namespace {

QString AsShown(QString text)
{
    return text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
}

} // namespace

QString MemoTextToStore(const QString &stored, const QString &shown)
{
    if (AsShown(stored) == AsShown(shown))
        return stored;
    if (stored.contains(QStringLiteral("\r\n")))
        return AsShown(shown).replace(u'\n', QStringLiteral("\r\n"));
    return shown;
}

QString MemoTextToStore(const QString &stored, const QPlainTextEdit &edit)
{
    return MemoTextToStore(stored, edit.toPlainText());
}
