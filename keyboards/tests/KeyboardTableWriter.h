#pragma once
#include <QString>
#include <QVariant>
#include <vector>

class TTRKeyboardList;

// Writes the keyboard tables as the tills' installation keeps them, for the tests, the benchmarks
// and the demo installation (the program itself never creates them).
namespace KeyboardTableWriter {

struct TKeyboardRow {
    TKeyboardRow() = default;
    TKeyboardRow(int id, const QString &name, int group = 0, int parent = 0, int rows = 6, int cols = 8,
                 const QString &productGroup = QString())
        : ID(id), Name(name), Group(group), Parent(parent), Rows(rows), Cols(cols), ProductGroup(productGroup)
    {
    }
    int ID = 0;
    QString Name;
    int Group = 0;
    int Parent = 0;
    int Rows = 6;
    int Cols = 8;
    QString ProductGroup;
    bool MenuOfDay = false;
};

struct TKeyRow {
    TKeyRow() = default;
    TKeyRow(int keyboard, int id, int code = 0, int value = 0, const QString &caption = QString(),
            const QString &bColor = QStringLiteral("00FFFFFF"), const QString &fColor = QStringLiteral("00000000"))
        : Keyboard(keyboard), ID(id), Code(code), Value(value), Caption(caption), BColor(bColor), FColor(fColor)
    {
    }
    int Keyboard = 0;
    int ID = 0;
    int Code = 0;
    int Value = 0;
    QString Caption;
    QString BColor = QStringLiteral("00FFFFFF");
    QString FColor = QStringLiteral("00000000");
    int ScaleX = 1;
    int ScaleY = 1;
    QString Params;
    int Image = 0;
    int UserLevel = 0;
    QString Password;
    bool UseText = true;
    bool UseIcon = false;
    int Ascii = 0;
};

struct TStepRow {
    TStepRow() = default;
    TStepRow(int keyboard, int key, int action, int value, const QString &params = QString())
        : Keyboard(keyboard), Key(key), Action(action), Value(value), Params(params)
    {
    }
    int Keyboard = 0;
    int Key = 0;
    int Action = 0;
    int Value = 0;
    QString Params;
};

struct TGroupRow {
    int ID = 0;
    QString Name;
    QVariant GroupType;   // null allowed
};

// Creates TOUCHKBD.DBF, TOUCHKEY.DBF (with N_ASCII when `withAscii`), KEYMACRO.DBF and
// KBDGROUP.DBF in `folder`, empty. Raises the table layer's error.
void CreateKeyboardTables(const QString &folder, bool withAscii = true);

void AppendKeyboards(const QString &folder, const std::vector<TKeyboardRow> &rows);
void AppendKeys(const QString &folder, const std::vector<TKeyRow> &rows);
void AppendSteps(const QString &folder, const std::vector<TStepRow> &rows);
void AppendGroups(const QString &folder, const std::vector<TGroupRow> &rows);

} // namespace KeyboardTableWriter
