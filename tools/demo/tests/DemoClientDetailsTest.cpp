/*
 * Writes the demo's clients and their details into one temporary folder and reads them back
 * through the client editor's data class. The client numbers in the test are fixed, so it depends
 * on which clients the demo writers give photos, documents, relations and accounts.
 */
#include "tools/demo/DemoClientDetails.h"
#include "tools/demo/DemoClients.h"

#include "clients/ClientDBData.h"
#include "clients/ReferenceData.h"
#include "platform/db/Table.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

// What the client editor's tabs read for the demo's clients decodes and is there.
TEST(DemoInstallation, ClientEditorTabs)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    WriteDemoClients(dir.path(), dir.path(), QDate(2026, 3, 2));
    WriteDemoClientDetails(dir.path(), dir.path());

    TDmClientDbBDEData data(dir.path(), dir.path());
    QImage first, last;
    data.LoadFirstPhoto(1003, first);
    data.LoadLastPhoto(1003, last);
    // The exact size shows that the stored picture was decoded, as an image that failed to load
    // would be empty.
    EXPECT_EQ(first.size(), QSize(120, 150));
    EXPECT_EQ(last.size(), QSize(120, 150));
    std::array<QImage, 4> documents;
    data.LoadDocPhotos(1002, documents);
    EXPECT_FALSE(documents[0].isNull());
    EXPECT_FALSE(documents[1].isNull());
    TMemRecords relations;
    ASSERT_TRUE(data.LoadRelations(relations, 1265));
    EXPECT_FALSE(relations.isEmpty());

    TMemRecord company;
    data.LoadClientData(1264, company);
    EXPECT_FALSE(company.Text("DeliveryAddress").isEmpty());
    EXPECT_GT(company.Value("FreeDeliveryLimit").toDouble(), 0);
    TMemRecord person;
    data.LoadClientData(1020, person);
    EXPECT_FALSE(person.Text("Str3").isEmpty());

    TTable accounts;
    accounts.SetDatabaseName(dir.path());
    accounts.SetTableName("rtClientAccounts.DBF");
    accounts.Open();
    // Locate leaves the table on the record it finds, which the next check reads; without a match
    // the test stops here.
    ASSERT_TRUE(accounts.Locate("CLIENTID", {1264}));
    EXPECT_EQ(accounts.FieldByName("ORD_AMOUNT").AsInteger(), 20);
}
