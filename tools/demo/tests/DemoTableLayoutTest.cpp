/*
 * Writes the demo's table layout into a temporary folder and reads it back from two places: the
 * floor plan stored in TBLOCATE.DBF and the restaurant table rows. The two sets of table numbers
 * must match, and the tables named by a generated day of tickets must lie within them.
 */
#include "tickets/JournalTicket.h"
#include "till-config/FloorPlanStream.h"
#include "till-config/tests/LayoutTablesWriter.h"
#include "tools/demo/DemoJournal.h"
#include "tools/demo/DemoTableLayout.h"
#include "platform/db/Table.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <set>

// Every table a bistro ticket names is on the floor plan and in Tables.DBF.
TEST(DemoTableLayout, TheBistroPlanHoldsTheTicketsTables)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    CreateLayoutTables(dir.path());   // the demo's own validity tables come from elsewhere
    WriteDemoTableLayout(dir.path());

    TTable locations;
    locations.SetDatabaseName(dir.path());
    locations.SetTableName("TBLOCATE.DBF");
    locations.Open();
    ASSERT_EQ(locations.RecordCount(), 1);
    std::set<int> onPlan;
    for (const TFloorPlanTable &table : FloorPlanStream::Read(locations.FieldByName("B_TABLES").AsBytes()))
        onPlan.insert(table.Number.toInt());
    EXPECT_FALSE(PictureBlob::Read(locations.FieldByName("B_BACKGRND").AsBytes()).isNull());
    std::set<int> inTables;
    for (const TRestaurantTableRow &row : ReadRestaurantTables(dir.path()))
        inTables.insert(int(row.Number));
    EXPECT_EQ(onPlan, inTables);

    TDemoTicketNumbers numbers;
    std::set<int> used;
    // Only tickets with sale type 1 are taken to name a table in nTypeNr.
    for (const auto &ticket : DemoDayTickets(QDate(2024, 3, 22), 0, 200, numbers))
        if (ticket->TicketHeader.nSaleType == 1)
            used.insert(int(ticket->TicketHeader.nTypeNr.ToDouble()));
    // Without this check an empty set would pass the loop below with nothing compared.
    ASSERT_FALSE(used.empty());
    for (int table : used)
        EXPECT_TRUE(onPlan.count(table)) << table;
}
