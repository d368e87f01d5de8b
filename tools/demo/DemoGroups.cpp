/*
 * Completes the demo's product groups with upmarks, prices, courses, printers and fashion
 * dimensions. WriteGroupDetails appends the extra groups to GROUPS.DBF and then goes over all its
 * records, so new and older groups get the same defaults. The constant tables refer to each other
 * by ID: a group detail names a course and a printing device, a dimension link a group and a
 * dimension. Courses and devices are written only when their table is missing, while the dimension
 * tables are created without such a check.
 */
#include "tools/demo/DemoGroups.h"
#include "tools/demo/DemoTills.h"

#include "foundation/Money.h"
#include "platform/db/Table.h"

#include <QDir>

namespace DemoGroupsDetail {

// Courses of the bistro's kitchen (TBLSTATE.DBF): 1 starter, 2 main course, 3 dessert, 4 drinks.
struct TDemoCourse { int ID; const char *Name; };
// Course in DemoGroupDetails holds one of these IDs, or 0 for none, so a changed ID must be
// changed there too.
const TDemoCourse DemoCourses[] = {{1, "Starter"}, {2, "Main course"}, {3, "Dessert"}, {4, "Drinks"}};

// Logical printing devices (LOGDEVICES.DBF): the kitchen and the bar print orders of their groups.
struct TDemoDevice { int ID; const char *Name; int Type; };
// Printers in DemoGroupDetails refers to these IDs: 1 for the kitchen, 2 for the bar and 0 for no
// printer.
const TDemoDevice DemoDevices[] = {{1, "Kitchen printer", 1}, {2, "Bar printer", 1}, {3, "Shop receipt printer", 2}};

// What the groups page shows beyond the product tree: upmark, group prices, course and printers.
struct TDemoGroupDetail { int ID; const char *Upmark; const char *Price; int Course; int Printers; };
// Amounts are text because SetMoney parses them. Group 102, for instance, has an upmark of 210, a
// price of 12.50, course 2 and printer 1. A group not listed here keeps the defaults of
// WriteGroupDetails; if an ID stood here twice, the later entry would win.
const TDemoGroupDetail DemoGroupDetails[] = {
    {1, "35", "0", 0, 0},      {2, "55", "0", 0, 0},     {3, "28", "0", 0, 0},      {4, "45", "0", 0, 0},
    {5, "38", "0", 0, 0},      {6, "32", "0", 0, 0},     {7, "30", "2.50", 4, 0},   {8, "60", "9.50", 4, 0},
    {9, "45", "2.40", 4, 0},   {10, "40", "0", 0, 0},    {11, "25", "0", 0, 0},     {100, "250", "0", 0, 0},
    {101, "320", "3.00", 4, 2}, {102, "210", "12.50", 2, 1}, {103, "190", "19.50", 2, 1}, {104, "230", "6.50", 3, 1},
    {105, "280", "4.50", 4, 2},
};

// Groups the page only shows with "Show deleted", and a fashion group with its dimensions.
struct TDemoExtraGroup { int ID, Parent; const char *Name; int Vat; bool Deleted, Fashion; const char *Upmark; };
// Group 22 lies below group 21, and that below group 1. None of the three is in DemoGroupDetails,
// so their upmark from here stays and their prices are 0.
const TDemoExtraGroup DemoExtraGroups[] = {
    {20, 1, "Tobacco", 21, true, false, "8"},
    {21, 1, "Merchandise", 21, false, true, "80"},
    {22, 21, "T-shirts", 21, false, true, "85"},
};

// Dimensions.DBF: top-level dimensions with their values below.
struct TDemoDimension { int ID, Parent; const char *Name; };
// Parent 0 marks a dimension; any other number is the dimension a value belongs to. M has parent 1
// and so is a size.
const TDemoDimension DemoDimensions[] = {
    {1, 0, "Size"}, {2, 1, "S"}, {3, 1, "M"}, {4, 1, "L"}, {5, 1, "XL"},
    {6, 0, "Colour"}, {7, 6, "Black"}, {8, 6, "White"}, {9, 6, "Green"},
    {10, 0, "Fit"}, {11, 10, "Regular"}, {12, 10, "Slim"},
};

// Stores an amount given as text by its raw Money value. A field the table lacks is passed over
// quietly, so a table with fewer price levels still works.
void SetMoney(TTable &table, const QString &field, const char *amount)
{
    if (TField *f = table.FindField(field))
        f->SetAsCurrencyRaw(Money::Parse(QString::fromLatin1(amount)).Raw());
}

void WriteCourses(const QString &dataFolder)
{
    TTable table;
    table.SetDatabaseName(dataFolder);
    table.SetTableName(QStringLiteral("TBLSTATE.DBF"));
    // An existing table is kept as it is, with whatever courses it holds.
    if (table.Exists())
        return;
    table.FieldDefs().Add(QStringLiteral("ID"), ftInteger);
    table.FieldDefs().Add(QStringLiteral("STATE_NAME"), ftString, 30);
    table.CreateTable();
    table.Open();
    for (const TDemoCourse &course : DemoCourses) {
        table.Append();
        table.FieldByName(QStringLiteral("ID")).SetAsInteger(course.ID);
        table.FieldByName(QStringLiteral("STATE_NAME")).SetAsString(QString::fromLatin1(course.Name));
        table.Post();
    }
}

void WritePrintingDevices(const QString &configFolder)
{
    TTable table;
    table.SetDatabaseName(configFolder);
    table.SetTableName(QStringLiteral("LOGDEVICES.DBF"));
    if (table.Exists())
        return;
    table.FieldDefs().Add(QStringLiteral("ID"), ftInteger);
    table.FieldDefs().Add(QStringLiteral("NAME"), ftString, 30);
    table.FieldDefs().Add(QStringLiteral("DEV_TYPE"), ftInteger);
    table.FieldDefs().Add(QStringLiteral("DELETED"), ftBoolean);
    table.CreateTable();
    table.Open();
    for (const TDemoDevice &device : DemoDevices) {
        table.Append();
        table.FieldByName(QStringLiteral("ID")).SetAsInteger(device.ID);
        table.FieldByName(QStringLiteral("NAME")).SetAsString(QString::fromLatin1(device.Name));
        table.FieldByName(QStringLiteral("DEV_TYPE")).SetAsInteger(device.Type);
        table.FieldByName(QStringLiteral("DELETED")).SetAsBoolean(false);
        table.Post();
    }
}

void WriteDimensions(const QString &retailFolder)
{
    TTable dimensions;
    dimensions.SetDatabaseName(retailFolder);
    dimensions.SetTableName(QStringLiteral("Dimensions.DBF"));
    dimensions.FieldDefs().Add(QStringLiteral("ID"), ftInteger);
    dimensions.FieldDefs().Add(QStringLiteral("PARENTID"), ftInteger);
    dimensions.FieldDefs().Add(QStringLiteral("Descript"), ftString, 40);
    dimensions.IndexDefs().Add(QStringLiteral("ID"), QStringLiteral("ID"));
    dimensions.IndexDefs().Add(QStringLiteral("PARENTID"), QStringLiteral("PARENTID"));
    dimensions.CreateTable();
    dimensions.Open();
    for (const TDemoDimension &dimension : DemoDimensions) {
        dimensions.Append();
        dimensions.FieldByName(QStringLiteral("ID")).SetAsInteger(dimension.ID);
        dimensions.FieldByName(QStringLiteral("PARENTID")).SetAsInteger(dimension.Parent);
        dimensions.FieldByName(QStringLiteral("Descript")).SetAsString(QString::fromLatin1(dimension.Name));
        dimensions.Post();
    }

    // The merchandise groups come in sizes and colours.
    TTable links;
    links.SetDatabaseName(retailFolder);
    links.SetTableName(QStringLiteral("GroupDim.dbf"));
    // The group number is text here, as it is in C_GR of GROUPS.DBF.
    links.FieldDefs().Add(QStringLiteral("GroupID"), ftString, 10);
    links.FieldDefs().Add(QStringLiteral("Dimension"), ftInteger);
    links.IndexDefs().Add(QStringLiteral("GROUPID"), QStringLiteral("GroupID"));
    links.CreateTable();
    links.Open();
    // Only top-level dimensions are linked (1 size, 6 colour, 10 fit); their values are found
    // through PARENTID. The groups are the two fashion groups of DemoExtraGroups, and only the
    // T-shirts have a fit.
    for (const auto &[group, dimension] : {std::pair{21, 1}, std::pair{21, 6}, std::pair{22, 1}, std::pair{22, 6}, std::pair{22, 10}}) {
        links.Append();
        links.FieldByName(QStringLiteral("GroupID")).SetAsString(QString::number(group));
        links.FieldByName(QStringLiteral("Dimension")).SetAsInteger(dimension);
        links.Post();
    }
}

// GROUPS.DBF must already exist, since it is opened here and not created.
void WriteGroupDetails(const QString &dataFolder)
{
    TTable table;
    table.SetDatabaseName(dataFolder);
    table.SetTableName(QStringLiteral("GROUPS.DBF"));
    table.Open();
    for (const TDemoExtraGroup &group : DemoExtraGroups) {
        table.Append();
        table.FieldByName(QStringLiteral("C_GR")).SetAsString(QString::number(group.ID));
        table.FieldByName(QStringLiteral("C_PARENT")).SetAsString(QString::number(group.Parent));
        table.FieldByName(QStringLiteral("C_DISPLAY")).SetAsString(QString::fromLatin1(group.Name));
        // The percentage picks the VAT rate; the record stores that rate's number and, below, its
        // account.
        table.FieldByName(QStringLiteral("N_VAT")).SetAsInteger(DemoVatRate(group.Vat).Number);
        table.FieldByName(QStringLiteral("N_SALE_ACC")).SetAsInteger(20);
        table.FieldByName(QStringLiteral("N_VAT_ACC")).SetAsInteger(DemoVatRate(group.Vat).Account);
        table.FieldByName(QStringLiteral("L_DELETED")).SetAsBoolean(group.Deleted);
        table.FieldByName(QStringLiteral("L_FASHION")).SetAsBoolean(group.Fashion);
        table.FieldByName(QStringLiteral("BCOLOR")).SetAsString(QStringLiteral("00F0FFE0"));
        table.FieldByName(QStringLiteral("FCOLOR")).SetAsString(QStringLiteral("00000000"));
        SetMoney(table, QStringLiteral("N_UPMARK"), group.Upmark);
        table.Post();
    }
    for (table.First(); !table.Eof(); table.Next()) {
        // Text that is not a number becomes 0, which counts as a shop group without details.
        const int id = table.FieldByName(QStringLiteral("C_GR")).AsString().trimmed().toInt();
        const bool bistro = id >= 100;
        table.Edit();
        table.FieldByName(QStringLiteral("BU")).SetAsString(bistro ? QStringLiteral("2") : QStringLiteral("1"));
        table.FieldByName(QStringLiteral("NOT_EXPORT")).SetAsBoolean(false);
        table.FieldByName(QStringLiteral("N_COURCE")).SetAsInteger(0);
        // All eight levels are set to 0 first, so after the details at most one holds a price:
        // level 2 with 12.50 for group 102, level 1 with 2.50 for group 7.
        for (int level = 1; level <= 8; ++level)
            SetMoney(table, QStringLiteral("N_PRICE%1").arg(level), "0");
        // Only an unset flag becomes false. The groups appended above already have theirs, and 21
        // and 22 must stay true.
        if (table.FieldByName(QStringLiteral("L_FASHION")).IsNull())
            table.FieldByName(QStringLiteral("L_FASHION")).SetAsBoolean(false);
        for (const TDemoGroupDetail &detail : DemoGroupDetails) {
            if (detail.ID != id)
                continue;
            SetMoney(table, QStringLiteral("N_UPMARK"), detail.Upmark);
            // The shop's level 1 and the bistro's level 2 price a product of the group by default.
            SetMoney(table, QStringLiteral("N_PRICE%1").arg(bistro ? 2 : 1), detail.Price);
            table.FieldByName(QStringLiteral("N_COURCE")).SetAsInteger(detail.Course);
            // The printer number is stored as text, and 0 as an empty text instead of a zero.
            table.FieldByName(QStringLiteral("C_PRINT")).SetAsString(detail.Printers ? QString::number(detail.Printers) : QString());
        }
        table.Post();
    }
}

} // namespace DemoGroupsDetail

using namespace DemoGroupsDetail;

void WriteDemoGroups(const QString &dataFolder, const QString &retailFolder)
{
    WriteGroupDetails(dataFolder);
    WriteDimensions(retailFolder);
    WriteCourses(dataFolder);
    // The configuration folder of the demo is its data folder.
    WritePrintingDevices(dataFolder);
}
