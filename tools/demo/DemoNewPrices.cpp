/*
 * Prepares the price planner's demo data in three steps: settings in Sales.ini, planned prices in
 * Newprices.dbf, and a sample import file. The settings and the import file belong together, since
 * FileFormat names the columns in the order in which the file's lines give them. Plan dates are
 * counted from the given day, so the plans lie ahead whenever the demo is made.
 */
#include "tools/demo/DemoNewPrices.h"

#include "foundation/Money.h"
#include "foundation/QIni.h"
#include "platform/db/Table.h"
#include "products/PricesData.h"

#include <QDir>
#include <QFile>

namespace DemoNewPricesDetail {

// One planned change of one product. A product may have several: 1001 goes to 3.95 after 3 days
// and to 4.10 after 14.
struct TDemoPlan {
    int DaysAhead, Plu;
    const char *Price;      // every level
    int Comission, Bonus;   // level 1
};

// A summer promotion on the bistro's drinks next week, bakery prices up in two weeks, dairy in
// three, and a few single changes in between.
const TDemoPlan DemoPlans[] = {
    {3, 1001, "3.95", 1, 0},  {3, 1002, "2.20", 1, 0},  {3, 1003, "1.50", 0, 2},
    {7, 2001, "2.40", 2, 0},  {7, 2002, "3.10", 2, 0},  {7, 2040, "4.95", 3, 5},
    {7, 2041, "3.20", 3, 5},  {7, 2043, "2.90", 0, 0},  {10, 1050, "9.45", 0, 0},
    {14, 1001, "4.10", 1, 0}, {14, 1002, "2.25", 1, 0}, {14, 1003, "1.55", 1, 0},
    {21, 1010, "1.35", 0, 0}, {21, 1011, "3.15", 0, 0}, {21, 1020, "3.40", 0, 1},
    {24, 1070, "8.95", 2, 10}, {30, 2020, "25.50", 3, 0}, {30, 2021, "23.00", 3, 0},
};

} // namespace DemoNewPricesDetail

using namespace DemoNewPricesDetail;

void WriteDemoNewPrices(const QString &iniFolder, const QString &retailFolder, const QString &importFolder, const QDate &today)
{
    {
        // The inner block ends this object's life before the tables are made.
        TQIniFile ini(QDir(iniFolder).filePath(QStringLiteral("Sales.ini")));
        ini.WriteString(QStringLiteral("TRNewPrices"), QStringLiteral("FieldSeparator"), QStringLiteral(";"));
        ini.WriteString(QStringLiteral("TRNewPrices"), QStringLiteral("FileFormat"), QStringLiteral("PLU;Barcode;Price1;Price2;Comission1;Bonus1"));
        ini.WriteString(QStringLiteral("SALES"), QStringLiteral("Prov1"), QStringLiteral("2.5"));
        ini.WriteString(QStringLiteral("SALES"), QStringLiteral("Prov2"), QStringLiteral("5"));
        ini.WriteString(QStringLiteral("SALES"), QStringLiteral("Prov3"), QStringLiteral("7.5"));
    }
    CreateNewPricesTable(retailFolder);
    TTable table;
    table.SetDatabaseName(retailFolder);
    table.SetTableName(QStringLiteral("Newprices.dbf"));
    table.Open();
    int id = 0;
    for (const TDemoPlan &plan : DemoPlans) {
        table.Append();
        table.FieldByName(QStringLiteral("ID")).SetAsInteger(++id);
        table.FieldByName(QStringLiteral("PLU")).SetAsInteger(plan.Plu);
        table.FieldByName(QStringLiteral("DATE")).SetAsDate(today.addDays(plan.DaysAhead));
        // Parsed once per plan, then stored as the same raw amount in all eight price levels.
        const Money price = Money::Parse(QString::fromLatin1(plan.Price));
        // The plan {7, 2040, "4.95", 3, 5} gives N1 to N8 the price 4.95, P_1 the value 3 and
        // N_AUTO_P1 the value 5; levels 2 to 8 get 0 for both.
        for (int level = 1; level <= 8; ++level) {
            table.FieldByName(QStringLiteral("N%1").arg(level)).SetAsCurrencyRaw(price.Raw());
            table.FieldByName(QStringLiteral("P_%1").arg(level)).SetAsInteger(level == 1 ? plan.Comission : 0);
            table.FieldByName(QStringLiteral("N_AUTO_P%1").arg(level)).SetAsInteger(level == 1 ? plan.Bonus : 0);
        }
        table.Post();
    }
    table.Close();
    // A supplier's price file: by number or by barcode, one line that names an unknown product and
    // one with a price the program can not read.
    QDir().mkpath(importFolder);
    QFile csv(QDir(importFolder).filePath(QStringLiteral("NewPrices.csv")));
    if (!csv.open(QIODevice::WriteOnly))
        throw std::runtime_error("Can not write NewPrices.csv");
    // Six columns per line: "1030;;3.10;3.00;;" has a number, no barcode, two prices, and no
    // commission or bonus. The third line leaves the number empty and goes by barcode, with bonus
    // 2. 9999 is the unknown product, and the decimal comma in "2,35" makes the unreadable price.
    csv.write("1030;;3.10;3.00;;\r\n"
              "1031;;3.80;3.70;1;\r\n"
              ";5400000010408;19.50;19.00;;2\r\n"
              "1060;;2.95;2.90;;\r\n"
              "9999;;1.00;1.00;;\r\n"
              "1080;;2,35;2.30;;\r\n");
}
