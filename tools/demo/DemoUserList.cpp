#include "tools/demo/DemoUserList.h"

#include "platform/db/Table.h"

#include <QHash>

void WriteDemoUserList(const QString &dataFolder)
{
    // Stations 1 shop till, 2 bistro till.
    const QHash<int, QString> valid = {{1, QStringLiteral("3")}, {2, QStringLiteral("1")}, {3, QStringLiteral("3")},
                                       {4, QStringLiteral("2")}};
    TTable cards;
    cards.SetDatabaseName(dataFolder);
    cards.SetTableName(QStringLiteral("CARDS.DBF"));
    cards.Open();
    for (cards.First(); !cards.Eof(); cards.Next()) {
        const auto mask = valid.constFind(cards.FieldByName(QStringLiteral("N_NR")).AsInteger());
        if (mask == valid.constEnd())
            continue;
        cards.Edit();
        cards.FieldByName(QStringLiteral("N_VALID")).SetAsString(*mask);
        cards.Post();
    }
}
