/*
 * Reads a demo installation's client database the way the program does: settings first, then the
 * client list, the reference tables, the visits and the selections. The paths come from the
 * installation's own settings, so the test also shows that these lead to the tables. Most counts
 * are lower bounds, which leaves room for the demo to grow.
 */
#include "tools/demo/DemoInstallation.h"
#include "tools/demo/tests/DemoCopy.h"

#include "clients/Client.h"
#include "clients/ClientSelection.h"
#include "clients/ClientsDataEx.h"
#include "clients/ClientTables.h"
#include "core/DravikData.h"
#include "platform/db/Table.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

// Persons and companies in the clients folder, their visits and visitor logs in the log folder.
TEST(DemoInstallation, ClientDatabase)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    CopyDemoInstallation(dir.path());
    TDravikData data;
    data.StationID = 3;
    ASSERT_TRUE(data.GetIniData(dir.path()));

    TTable table;
    ASSERT_TRUE(OpenClientTable(table, data.ClientsPath, QStringLiteral("Cliens.DB")));
    TClientList clients(&table);
    ASSERT_TRUE(clients.LoadFromDataSet(table));
    EXPECT_GE(clients.Count(), 200);
    // These count the kinds of client, so that a demo with only plain persons or without deleted
    // clients fails.
    int organisations = 0, mailed = 0, deleted = 0;
    for (int i = 0; i < clients.Count(); ++i) {
        const TClient *client = clients.Client(i);
        EXPECT_FALSE(client->ClientName().isEmpty()) << client->ID();
        organisations += client->IsOrganisation() ? 1 : 0;
        mailed += client->bMail != 0 ? 1 : 0;
        deleted += client->FIsDeleted ? 1 : 0;
    }
    EXPECT_GT(organisations, 10);
    EXPECT_GT(mailed, 50);
    EXPECT_GT(deleted, 0);

    for (const char *name : {"Countrys.DB", "Cltype.DB", "MailList.DB", "ClientRelations.DB", "IDGen.DB"}) {
        TTable reference;
        EXPECT_TRUE(OpenClientTable(reference, data.ClientsPath, QString::fromLatin1(name))) << name;
        EXPECT_GT(reference.RecordCount(), 0) << name;
    }
    TTable visits;
    ASSERT_TRUE(OpenClientTable(visits, data.LogPath, QStringLiteral("ClVisits.DB")));
    ASSERT_GT(visits.RecordCount(), 50);
    visits.First();
    // The first field of a visit record holds the client's number. That client has to be in the
    // list, and its visits are then loaded from the same table.
    TClient *visitor = clients.FindClient(visits.Fields(0).AsInteger());
    ASSERT_NE(visitor, nullptr);
    visitor->LoadVisitsData(visits);
    EXPECT_GT(visitor->FVisitCount, 0);
    EXPECT_GT(visitor->FLastVisit, 0);
    TTable today;
    EXPECT_TRUE(OpenClientTable(today, data.LogPath, QStringLiteral("Log.DB")));

    // The selection templates each pick some of the clients; the last week has visitors.
    SetDravikData(&data);
    TClientsDataOptions options;
    options.ClientsDatabase = data.ClientsPath;
    options.LogDatabase = data.LogPath;
    options.ShowProgress = false;
    {
        // The module gets a block of its own, so it is destroyed before the settings are
        // unregistered.
        TClientsDataEx module(options);
        for (int id = 2; id <= 6; ++id) {
            TExClientSelection selection;
            ASSERT_TRUE(ReadSelectionTemplate(data.ClientsPath, id, selection)) << id;
            EXPECT_TRUE(selection.Prepare()) << id;
            // Template 2 has been read and prepared by now; only the count of its clients is left
            // out.
            if (id == 2)
                continue;           // nobody need have a birthday today
            module.CreateSelection(module.ClientList(), selection);
            // A template that picks nobody fails here, and one that picks every client fails on
            // the next line.
            EXPECT_GT(module.SelectionsList().Count(), 0) << id;
            EXPECT_LT(module.SelectionsList().Count(), module.ClientList().Count()) << id;
        }
        // Both ends are meant to count: six days back and today make a week, such as 12 to 18
        // March.
        module.CreateVisitorsList(QDate::currentDate().addDays(-6), QDate::currentDate());
        EXPECT_GT(module.VisitorsList().Count(), 10);
    }
    SetDravikData(nullptr);
}
