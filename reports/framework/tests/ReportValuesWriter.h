#pragma once
#include <QString>
#include <QVariant>
#include <vector>

// One row of RESULTS5.DBF, the table of report values.
struct TReportValueRow {
    TReportValueRow(int id, int repType, QString title, QString funcName, bool comparison = false, bool property = true,
                    QString dataType = {}, QString format = {}, int width = 0, QString func = {},
                    QVariant showTotal = {})
        : Id(id), RepType(repType), Title(std::move(title)), FuncName(std::move(funcName)), Comparison(comparison),
          Property(property), DataType(std::move(dataType)), Format(std::move(format)), Width(width),
          Func(std::move(func)), ShowTotal(std::move(showTotal))
    {
    }

    int Id = 0;
    int RepType = 0;
    QString Title;
    QString FuncName;
    bool Comparison = false;
    bool Property = true;
    QString DataType;       // empty: '$'
    QString Format;         // empty: the type's default
    int Width = 0;
    QString Func;           // the script of a value that is no property
    QVariant ShowTotal;     // Null, true or false
};

// Writes RESULTS5.DBF (with its memo file) into `folder`, replacing one that is there. The program
// only reads the table; the tests and the demo installation write it.
void WriteReportValuesTable(const QString &folder, const std::vector<TReportValueRow> &rows);
