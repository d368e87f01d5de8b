#include "platform/ui/DamageNote.h"

TDamageNote::TDamageNote(QWidget *parent) : QLabel(parent)
{
    setObjectName(QStringLiteral("DamageNote"));
    setWordWrap(true);
    // The text may carry a stored name: never read as markup.
    setTextFormat(Qt::PlainText);
    setStyleSheet(QStringLiteral("color: #a00000"));
    hide();
}

void TDamageNote::ShowDamage(const QString &text)
{
    setText(text);
    setVisible(!text.isEmpty());
}
