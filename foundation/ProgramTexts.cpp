#include "foundation/ProgramTexts.h"

const QHash<QString, QString> &ProgramTexts()
{
    static const QHash<QString, QString> texts{
        {QStringLiteral("Add_popupmenu"), QStringLiteral("Add")},
        {QStringLiteral("Delete_popupmenu"), QStringLiteral("Delete")},
        {QStringLiteral("Edit_popupmenu"), QStringLiteral("Edit")},
        {QStringLiteral("Name_Descr"), QStringLiteral("Description")},
        {QStringLiteral("PORODUCT"), QStringLiteral("PRODUCT")},
        {QStringLiteral("Products_Article"), QStringLiteral("Article")},
    };
    return texts;
}

QString ProgramText(const QString &text)
{
    return ProgramTexts().value(text, text);
}
