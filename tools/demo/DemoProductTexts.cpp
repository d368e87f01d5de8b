/*
 * Creates three tables in the retail folder and fills them from fixed lists: product names and
 * descriptions per language, short label texts, and the labels each product carries. One helper
 * creates each table and leaves it open, and the rows are then appended by field name. The label
 * rows refer to the label texts by ID, so these two lists have to be kept in step.
 */
#include "tools/demo/DemoProductTexts.h"

#include "platform/db/Table.h"

#include <initializer_list>

namespace DemoProductTextsDetail {

// Each entry is a field's name, type and size; the size counts for the text fields, and the
// callers pass 0 for the other types. On return the table is open and ready for rows.
void CreateDemoTable(TTable &table, const QString &folder, const QString &name,
                     std::initializer_list<std::tuple<const char *, TFieldType, int>> fields)
{
    table.SetDatabaseName(folder);
    table.SetTableName(name);
    for (const auto &[field, type, size] : fields)
        table.FieldDefs().Add(QString::fromLatin1(field), type, size);
    table.CreateTable();
    table.Open();
}

} // namespace DemoProductTextsDetail

using namespace DemoProductTextsDetail;

void WriteDemoProductTexts(const QString &retailFolder)
{
    // The client database's languages (Language.DB): 1 Dutch, 2 French, 4 English.
    struct TText {
        int ID, Language, PLU;
        // Name and LongName go into columns of 30 and 60 characters, so new texts have to stay
        // within that.
        const char *Name, *LongName, *Description;
    };
    // One row per product and language, and a product need not have them all: 1001 has three, 1040
    // has Dutch and English, 1070 only English.
    const TText texts[] = {
        {1, 4, 1001, "Sourdough bread", "Sourdough bread, 800 g", "Baked every morning with our own starter.\r\nKeeps three days."},
        {2, 1, 1001, "Desembrood", "Desembrood, 800 g", "Elke ochtend gebakken met ons eigen zuurdesem."},
        {3, 2, 1001, "Pain au levain", "Pain au levain, 800 g", "Cuit chaque matin avec notre levain."},
        {4, 4, 1040, "Aged cheese", "Aged farmhouse cheese per kg", "Matured for 18 months."},
        {5, 1, 1040, "Oude kaas", "Oude boerenkaas per kg", "18 maanden gerijpt."},
        {6, 4, 1070, "Red wine", "Red wine, Côtes du Rhône 75 cl", "Medium-bodied, with red fruit."},
    };
    TTable descriptions;
    CreateDemoTable(descriptions, retailFolder, QStringLiteral("rtProdDiscr.DBF"),
                    {{"ID", ftInteger, 0}, {"N_LANGUAGE", ftInteger, 0}, {"PLU", ftInteger, 0}, {"C_NAME", ftString, 30},
                     {"C_LONGNAME", ftString, 60}, {"M_DESCRIPT", ftMemo, 0}});
    for (const TText &text : texts) {
        descriptions.Append();
        descriptions.FieldByName(QStringLiteral("ID")).SetAsInteger(text.ID);
        descriptions.FieldByName(QStringLiteral("N_LANGUAGE")).SetAsInteger(text.Language);
        descriptions.FieldByName(QStringLiteral("PLU")).SetAsInteger(text.PLU);
        // Decoded as UTF-8 because of texts such as "Côtes du Rhône"; read as Latin-1, each
        // accented letter would turn into two characters.
        descriptions.FieldByName(QStringLiteral("C_NAME")).SetAsString(QString::fromUtf8(text.Name));
        descriptions.FieldByName(QStringLiteral("C_LONGNAME")).SetAsString(QString::fromUtf8(text.LongName));
        descriptions.FieldByName(QStringLiteral("M_DESCRIPT")).SetAsString(QString::fromUtf8(text.Description));
        descriptions.Post();
    }

    TTable bodies;
    CreateDemoTable(bodies, retailFolder, QStringLiteral("LblText.DBF"), {{"ID", ftInteger, 0}, {"BODY", ftString, 80}});
    // These IDs are what the label rows below store in LBL_TEXT. The texts are plain ASCII, so
    // Latin-1 decoding is enough.
    for (const auto &[id, body] : {std::pair{1, "Fresh from our bakery"}, std::pair{2, "Price per kg"}, std::pair{3, "Ask for a taste"}}) {
        bodies.Append();
        bodies.FieldByName(QStringLiteral("ID")).SetAsInteger(id);
        bodies.FieldByName(QStringLiteral("BODY")).SetAsString(QString::fromLatin1(body));
        bodies.Post();
    }

    // Label kinds: 1 shelf label, 2 price tag, 3 weighing label.
    struct TLabel {
        // Text is the ID of a row in LblText.DBF, or 0 for a label without one. Divisor and Fixed
        // are filled in on every row and stay 1 where the label needs nothing special.
        int PLU, Label, Text, Divisor, Fixed;
        bool UseFixed;
    };
    // A product may appear more than once, but each time with another label kind. The fifth row,
    // for example, is the shelf label of 1040 with text 3, "Ask for a taste", and the only one
    // with the fixed quantity switched on, here 2. The last row is the only one with a divisor
    // other than 1.
    const TLabel labels[] = {
        {1001, 1, 1, 1, 1, false}, {1001, 2, 0, 1, 1, false}, {1030, 3, 2, 1, 1, false},
        {1040, 3, 2, 1, 1, false}, {1040, 1, 3, 1, 2, true},  {1060, 2, 0, 6, 1, false},
    };
    TTable labelTable;
    CreateDemoTable(labelTable, retailFolder, QStringLiteral("rtProdLabel.DBF"),
                    {{"PLU", ftInteger, 0}, {"LABELID", ftInteger, 0}, {"LBL_TEXT", ftInteger, 0}, {"QTYDIVISOR", ftInteger, 0},
                     {"FIXEDQTY", ftInteger, 0}, {"USEFIXED", ftBoolean, 0}});
    for (const TLabel &label : labels) {
        labelTable.Append();
        labelTable.FieldByName(QStringLiteral("PLU")).SetAsInteger(label.PLU);
        labelTable.FieldByName(QStringLiteral("LABELID")).SetAsInteger(label.Label);
        labelTable.FieldByName(QStringLiteral("LBL_TEXT")).SetAsInteger(label.Text);
        labelTable.FieldByName(QStringLiteral("QTYDIVISOR")).SetAsInteger(label.Divisor);
        labelTable.FieldByName(QStringLiteral("FIXEDQTY")).SetAsInteger(label.Fixed);
        labelTable.FieldByName(QStringLiteral("USEFIXED")).SetAsBoolean(label.UseFixed);
        labelTable.Post();
    }
}
