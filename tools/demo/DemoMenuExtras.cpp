/*
 * Writes the definitions of the dishes' extra fields, then a table with one column for each
 * definition and one row per dish, and last adds translated texts to an existing table. Rows are
 * given as plain lists of values that AppendRow stores by position, so the order of each list has
 * to follow the order of the table's columns. The first two tables are created here; the texts
 * table must already be in the retail folder.
 */
#include "tools/demo/DemoMenuExtras.h"

#include "platform/db/Table.h"

#include <QVariant>

namespace DemoMenuExtrasDetail {

// Sets only the names and field definitions. The caller creates the table itself, which leaves
// room to add an index first, as is done for the dishes' values.
void CreateExtrasTable(TTable &table, const QString &folder, const QString &name,
                       std::initializer_list<std::tuple<const char *, TFieldType, int>> fields)
{
    table.SetDatabaseName(folder);
    table.SetTableName(name);
    for (const auto &[field, type, size] : fields)
        table.FieldDefs().Add(QString::fromLatin1(field), type, size);
}

// Value i goes into field i. An invalid QVariant leaves its field unset but keeps its position, so
// the values after it still reach the right columns.
void AppendRow(TTable &table, const QVariantList &values)
{
    table.Append();
    for (int i = 0; i < values.size(); ++i)
        if (values[i].isValid())
            table.Fields(i).SetValue(values[i]);
    table.Post();
}

} // namespace DemoMenuExtrasDetail

using namespace DemoMenuExtrasDetail;

void WriteDemoMenuExtras(const QString &dataFolder, const QString &retailFolder)
{
    TTable fields;
    // FIELDNAME holds the name of a column in ProdExtraInfo.DBF, so a definition added here needs
    // a column there as well. Its 10 characters match the longest column name a DBF file can hold.
    CreateExtrasTable(fields, dataFolder, QStringLiteral("ProdExtraFields.DBF"),
                      {{"ID", ftInteger, 0}, {"DESCRIPT", ftString, 40}, {"FIELDNAME", ftString, 10}, {"TYPE", ftInteger, 0},
                       {"DECIMALPL", ftInteger, 0}, {"L_DELETED", ftBoolean, 0}, {"ISALLERGEN", ftBoolean, 0}});
    fields.CreateTable();
    fields.Open();
    // Allergen fields hold "J" (contained), "N" (not contained) or "O" (unknown).
    const QVariantList definitions[] = {
        {1, "Gluten", "GLUTEN", 1, 0, false, true},   {2, "Milk", "MILK", 1, 0, false, true},
        {3, "Egg", "EGG", 1, 0, false, true},         {4, "Nuts", "NUTS", 1, 0, false, true},
        {5, "Celery", "CELERY", 1, 0, false, true},   {6, "Fish", "FISH", 1, 0, false, true},
        {7, "Energy (kcal)", "KCAL", 2, 0, false, false}, {8, "Served", "SERVED", 1, 0, false, false},
        {9, "Spiciness", "SPICY", 1, 0, true, false},   // no longer used
    };
    // TYPE is 1 for the text columns and 2 for the integer column KCAL. Spiciness is marked
    // deleted, yet its column SPICY is still created below.
    for (const QVariantList &row : definitions)
        AppendRow(fields, row);
    fields.Close();

    TTable values;
    CreateExtrasTable(values, dataFolder, QStringLiteral("ProdExtraInfo.DBF"),
                      {{"PLU", ftInteger, 0}, {"GLUTEN", ftString, 1}, {"MILK", ftString, 1}, {"EGG", ftString, 1}, {"NUTS", ftString, 1},
                       {"CELERY", ftString, 1}, {"FISH", ftString, 1}, {"KCAL", ftInteger, 0}, {"SERVED", ftString, 30},
                       {"SPICY", ftString, 1}});
    values.IndexDefs().Add(QStringLiteral("PLUX"), QStringLiteral("PLU"));
    values.CreateTable();
    values.Open();
    // The values follow the column order: 2012 has gluten, milk and egg, nuts unknown ("O"), no
    // celery or fish, 540 kcal, and is served warm. QVariant() leaves SPICY unset; only 2010 and
    // 2022 have a value in that retired field.
    const QVariantList dishes[] = {
        {2010, "J", "J", "N", "N", "J", "N", 180, "Hot", "N"},                  // soup of the day
        {2011, "J", "J", "J", "N", "N", "N", 620, "Warm", QVariant()},          // club sandwich
        {2012, "J", "J", "J", "O", "N", "N", 540, "Warm", QVariant()},          // quiche with salad
        {2020, "N", "J", "N", "N", "J", "N", 890, "Hot", QVariant()},           // steak with fries
        {2021, "N", "J", "N", "N", "N", "J", 610, "Hot", QVariant()},           // fish of the day
        {2022, "N", "N", "N", "J", "J", "N", 560, "Hot", "J"},                  // vegetable curry
        {2030, "N", "J", "J", "J", "N", "N", 430, "Cold", QVariant()},          // dame blanche
        {2031, "J", "J", "J", "O", "N", "N", 380, "Room temperature", QVariant()},   // apple pie
        {2100, "J", "J", "N", "N", "J", "N", 150, "Hot", QVariant()},           // tomato soup
        {2126, "J", "J", "J", "N", "J", "N", 720, "Hot", QVariant()},
        {2139, "N", "J", "J", "N", "N", "N", 350, "Cold", QVariant()},
    };
    for (const QVariantList &row : dishes)
        AppendRow(values, row);
    values.Close();

    // The dishes in Dutch (1) and French (2), the client database's languages (Language.DB).
    TTable texts;
    texts.SetDatabaseName(retailFolder);
    texts.SetTableName(QStringLiteral("rtProdDiscr.DBF"));
    texts.Open();
    int id = 0;
    // Finds the highest ID in use, so that the new rows continue after it: with 12 as the highest
    // the first gets 13, and an empty table starts at 1.
    for (texts.First(); !texts.Eof(); texts.Next())
        id = std::max(id, texts.FieldByName(QStringLiteral("ID")).AsInteger());
    struct TText {
        int Language, PLU;
        const char *Name, *LongName, *Description;
    };
    // Not each dish has both languages: 2021 and 2022 have a Dutch text only.
    const TText translated[] = {
        {1, 2010, "Dagsoep", "Soep van de dag", "Met vers brood."},
        {2, 2010, "Soupe du jour", "Soupe du jour", "Avec du pain frais."},
        {1, 2020, "Steak friet", "Steak met frietjes", "Met salade en bearnaisesaus."},
        {2, 2020, "Steak frites", "Steak frites", "Avec salade et sauce béarnaise."},
        {1, 2021, "Vis", "Vis van de dag", "Volgens de aanvoer."},
        {1, 2022, "Groentecurry", "Groentecurry met rijst", "Mild gekruid."},
        {1, 2031, "Appeltaart", "Appeltaart", "Huisgemaakt."},
        {2, 2031, "Tarte aux pommes", "Tarte aux pommes maison", ""},
    };
    // The order must match the first six columns of the existing table. The names are read as
    // UTF-8 because of the accents, as in "béarnaise".
    for (const TText &text : translated)
        AppendRow(texts, {++id, text.Language, text.PLU, QString::fromUtf8(text.Name), QString::fromUtf8(text.LongName),
                          QString::fromUtf8(text.Description)});
    texts.Close();
}
