/*
 * Saves the demo's staff as a selection file and then writes a table of selection templates, each
 * a TExClientSelection turned into a stream. The staff file comes first and one template refers to
 * it by name. A single selection object serves for the templates in turn. If the client table
 * can't be opened or the staff can't be saved, an exception ends the work before the templates are
 * written.
 */
#include "tools/demo/DemoClientSelections.h"

#include "clients/Client.h"
#include "clients/ClientSelection.h"
#include "clients/ClientTables.h"
#include "clients/tests/ClientTablesWriter.h"
#include "platform/db/Table.h"
#include "platform/os/Exception.h"

#include <QDir>

void WriteDemoClientSelections(const QString &clientsFolder)
{
    // The staff (client group 3) as a saved selection.
    TTable clients;
    clients.SetReadOnly(true);
    if (!OpenClientTable(clients, clientsFolder, QStringLiteral("Cliens.DB")))
        throw Exception(QStringLiteral("Can not open the demo's Cliens.DB"));
    TClientList staff;
    for (clients.First(); !clients.Eof(); clients.Next()) {
        if (clients.Fields(cfClientType).AsInteger() != 3)
            continue;
        TClient client;
        client.LoadFromDataSet(clients);
        staff.AddCopy(client);
    }
    QString error;
    QDir().mkpath(clientsFolder + QStringLiteral("/Selections"));
    // The base name Staff is what ExcludeSelections uses further down, so the two have to change
    // together.
    if (!staff.SaveToFile(clientsFolder + QStringLiteral("/Selections/Staff.slk"), false, nullptr, &error))
        throw Exception(error);

    QList<TSelectTemplateRow> rows;
    // Streams the selection as it stands at the call: criteria are set before add, and Reset
    // follows before the next template, or the old criteria would carry over.
    const auto add = [&rows](const char *name, const char *info, const TExClientSelection &selection) {
        rows.append({QString::fromUtf8(name), QString::fromUtf8(info), selection.SaveToStream()});
    };
    TExClientSelection selection;
    add("Temporary", "", selection);
    selection.Birthdate.DataFrom = QStringLiteral("0/0/");
    add("Birthdays today", "Persons whose birthday is today", selection);
    selection.Reset();
    selection.ClientType.Add(2, ebTrue);
    selection.ValidUntil.Expression1 = peLess;
    selection.ValidUntil.DataFrom = QStringLiteral("1/1/+1");
    add("Members to renew", "Members whose card ends this year", selection);
    selection.Reset();
    selection.ClientType.Add(1, ebTrue);
    selection.PostCode.DataFrom = QStringLiteral("9000");
    selection.ExcludeSelections << QStringLiteral("Staff");
    add("Regulars from Gent", "Regular clients of 9000 Gent, the staff left out", selection);
    selection.Reset();
    selection.VisitCount.Expression1 = peMore;
    selection.VisitCount.DataFrom = QStringLiteral("20");
    selection.SendMail = ebTrue;
    add("Frequent visitors", "Twenty visits or more, and mail wanted", selection);
    selection.Reset();
    selection.MailingList.Add(2, ebTrue);
    selection.Organisation = ebFalse;
    // Relation 2 is Partner in the table that WriteDemoClients makes.
    selection.ExcludeRelations << 2;
    add("Wine tastings", "The tastings list, one of each couple", selection);
    CreateSelectsTable(clientsFolder, rows);
}
