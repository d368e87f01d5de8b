/*
 * Creates the table that links dishes to choice groups and fills it with three fixed rows. Fields
 * and index are defined before CreateTable, and the rows are appended once the table is open.
 */
#include "tools/demo/DemoLinkedProducts.h"

#include "platform/db/Table.h"

#include <vector>

namespace DemoLinkedProductsDetail {

// Min and Max bound the quantity from the group: 0 to 1 makes the choice optional, 1 to 1 asks for
// exactly one.
struct TDemoLink {
    int Plu, Group, Min, Max;
};

} // namespace DemoLinkedProductsDetail

using namespace DemoLinkedProductsDetail;

void WriteDemoLinkedProducts(const QString & /*dataFolder*/, const QString &retailFolder)
{
    const TDemoLink links[] = {{2020, 1, 0, 1}, {2020, 2, 0, 1}, {2011, 3, 1, 1}};
    TTable link;
    link.SetDatabaseName(retailFolder);
    link.SetTableName(QStringLiteral("LinkProd.dbf"));
    for (const char *name : {"PLU", "GROUP_ID", "MIN_QTY", "MAX_QTY"})
        link.FieldDefs().Add(QString::fromLatin1(name), ftInteger);
    // Indexed by dish; a PLU may occur more than once, as 2020 does with groups 1 and 2.
    link.IndexDefs().Add(QStringLiteral("PLU"), QStringLiteral("PLU"));
    link.CreateTable();
    link.Open();
    for (const TDemoLink &row : links) {
        link.Append();
        link.FieldByName(QStringLiteral("PLU")).SetAsInteger(row.Plu);
        link.FieldByName(QStringLiteral("GROUP_ID")).SetAsInteger(row.Group);
        link.FieldByName(QStringLiteral("MIN_QTY")).SetAsInteger(row.Min);
        link.FieldByName(QStringLiteral("MAX_QTY")).SetAsInteger(row.Max);
        link.Post();
    }
    link.Close();
}
