#include "tools/demo/DemoChoices.h"

#include "keyboards/KbdClassesTallric.h"
#include "keyboards/KeyboardStore.h"
#include "keyboards/tests/ChoiTableWriter.h"
#include "platform/db/Table.h"
#include "platform/os/Exception.h"
#include "tools/demo/DemoTills.h"

#include <QFile>
#include <QHash>

namespace DemoChoicesDetail {

using ChoiTableWriter::TChoiRow;

// The products of the demo's product table by name.
QHash<QString, int> DemoProductNumbers(const QString &dataFolder)
{
    QHash<QString, int> numbers;
    TTable table;
    table.SetDatabaseName(dataFolder);
    table.SetTableName(QStringLiteral("PRODUCT.DBF"));
    table.Open();
    for (table.First(); !table.Eof(); table.Next())
        numbers.insert(table.FieldByName(QStringLiteral("C_NAME")).AsString(), table.FieldByName(QStringLiteral("N_PLU")).AsInteger());
    return numbers;
}

std::vector<int> Named(const QHash<QString, int> &numbers, std::initializer_list<const char *> names)
{
    std::vector<int> found;
    for (const char *name : names) {
        const auto at = numbers.find(QString::fromUtf8(name));
        if (at == numbers.end())
            throw Exception(QStringLiteral("The demo choices name a product the demo does not have: %1").arg(QString::fromUtf8(name)));
        found.push_back(*at);
    }
    return found;
}

TChoiRow Look(TChoiRow row, const char *title, const char *bcolor, const char *fcolor = "00000000")
{
    row.Title = QString::fromLatin1(title);
    row.BColor = QString::fromLatin1(bcolor);
    row.FColor = QString::fromLatin1(fcolor);
    return row;
}

} // namespace DemoChoicesDetail

using namespace DemoChoicesDetail;

void WriteDemoChoices(const QString &dataFolder)
{
    const QHash<QString, int> products = DemoProductNumbers(dataFolder);
    for (const char *name : {"CHOIPROD.DBF", "ChoiProd.dbf", "CHOIFUNC.DBF"})
        QFile::remove(dataFolder + u'/' + QLatin1String(name));
    // 1 to 3 are the choices the bistro's dishes link to (LinkProd.dbf).
    ChoiTableWriter::CreateChoiProdTable(dataFolder, 10);
    ChoiTableWriter::AppendChoiRows(
        dataFolder, QStringLiteral("CHOIPROD.DBF"),
        {Look({1, QStringLiteral("Drink with the dish"), {2041, 2040, 2042, 2043}}, "Drink\r\n", "00F0D8B0"),
         Look({2, QStringLiteral("Dessert"), {2030, 2031}}, "Dessert\r\n", "00D0E8FF"),
         Look({3, QStringLiteral("Soup"), {2010}}, "Soup\r\n", "00C0F0F0"),
         Look({4, QStringLiteral("Side dishes"), Named(products, {"Bowl of fries", "Caesar salad", "Goat cheese salad", "Cheese croquettes"})},
              "Side\r\ndish\r\n", "0060C060", "00FFFFFF"),
         Look({5, QStringLiteral("Sauces"), Named(products, {"Mayonnaise", "Ketchup", "Mustard", "Tomato sauce", "Pesto"})},
              "Sauce\r\n", "004080C0", "00FFFFFF"),
         Look({6, QStringLiteral("Sides of the old menu"), Named(products, {"Bowl of fries", "Shrimp croquettes"}), true},
              "Old\r\nsides\r\n", "00C0C0C0")});

    // Function numbers are the records of FUNC3.DBF (DemoFunctions): 3 void line, 4 void ticket,
    // 5 return, 11 open drawer, 17 cash in, 18 cash out, 19 X report.
    ChoiTableWriter::CreateChoiFuncTable(dataFolder, 20);
    ChoiTableWriter::AppendChoiRows(dataFolder, QStringLiteral("CHOIFUNC.DBF"),
                                    {Look({1, QStringLiteral("Corrections"), {3, 4, 5}}, "Correct\r\n", "004040C0", "00FFFFFF"),
                                     Look({2, QStringLiteral("Drawer and reports"), {11, 17, 18, 19}}, "Drawer\r\n", "00808080", "00FFFFFF")});

    // Keys on the bistro keyboard that open the choices.
    TKeyboardStore store(dataFolder);
    const int keyboard = DemoStation(DemoBistroStation).Keyboard;
    const struct {
        int Cell, Code, Value;
        const char *Caption;
        quint32 Color;
    } keys[] = {{12, atProdWindow, 4, "Side dish", 0x0060C060}, {13, atProdWindow, 5, "Sauce", 0x004080C0},
                {14, atFuncWindow, 1, "Corrections", 0x004040C0}, {15, atFuncWindow, 2, "Drawer", 0x00808080}};
    for (const auto &made : keys) {
        TTRKeyDef key;
        key.ID = made.Cell;
        key.Code = made.Code;
        key.Value = made.Value;
        key.Caption = QString::fromLatin1(made.Caption);
        key.BColor = made.Color;
        key.FColor = 0x00FFFFFF;
        key.UseText = true;
        if (!store.DBAddKey(keyboard, key))
            throw Exception(QStringLiteral("The demo's choice keys could not be written."));
    }
}
