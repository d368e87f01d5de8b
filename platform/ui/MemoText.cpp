/*
 * Turns the "\n"-only text of a plain-text edit back into text to store, and undoes edits that
 * would store too many characters. The limiter judges each change against the last text it
 * accepted. Loads and accepted edits therefore both update that text.
 */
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
    // One "\r\n" anywhere makes every break "\r\n", even where the stored text mixed its line
    // ends.
    if (stored.contains(QStringLiteral("\r\n")))
        return AsShown(shown).replace(u'\n', QStringLiteral("\r\n"));
    return shown;
}

QString MemoTextToStore(const QString &stored, const QPlainTextEdit &edit)
{
    return MemoTextToStore(stored, edit.toPlainText());
}

TMemoLimit::TMemoLimit(QPlainTextEdit *edit, std::function<QString(const QString &)> toStore)
    : QObject(edit), FEdit(edit), FToStore(std::move(toStore)), FLast(edit->toPlainText())
{
    connect(edit, &QPlainTextEdit::textChanged, this, [this] { Changed(); });
}

int TMemoLimit::StoredLength(const QString &shown) const
{
    return int(FToStore ? FToStore(shown).size() : AsShown(shown).replace(u'\n', QStringLiteral("\r\n")).size());
}

void TMemoLimit::Load(const QString &text)
{
    // setPlainText emits textChanged before it returns, so the flag must already be set or Changed
    // could undo the load.
    FLoading = true;
    FEdit->setPlainText(text);
    FLoading = false;
    FLast = FEdit->toPlainText();
}

void TMemoLimit::Changed()
{
    const QString shown = FEdit->toPlainText();
    if (FLoading || FWidth <= 0 || shown == FLast) {
        FLast = shown;
        return;
    }
    const int length = StoredLength(shown);
    // With width 5, a loaded 8 may shrink to 7, but 9 is undone.
    if (length <= FWidth || length <= StoredLength(FLast)) {
        FLast = shown;
        return;
    }
    // The undoing comes back here through textChanged and finds the text it had.
    FEdit->setPlainText(FLast);
    FEdit->moveCursor(QTextCursor::End);
}
