/*
 * Supplies report rows from four kinds of source: rows held in memory, a list read through
 * callbacks, a copy of a Qt item model, and a cursor that the caller walks. Reading takes two
 * steps: FieldIndex turns a name into an index, then Value reads by row and index, giving a null
 * QVariant for an index out of range. The two sets built on callbacks register each new name they
 * are asked for, while the other two answer -1 for an unknown one.
 */
#include "platform/report/ReportData.h"

#include "platform/db/Query.h"
#include "platform/db/Table.h"

#include <QAbstractItemModel>

TReportMemTable::TReportMemTable(const QStringList &fieldNames)
{
    for (const QString &name : fieldNames)
        AddField(name);
}

// Names are indexed in upper case, so lookups ignore case, and a repeated name leads to the newer
// column. Existing rows grow by a null value, because Value relies on each row having one entry
// per field.
void TReportMemTable::AddField(const QString &name)
{
    FIndex.insert(name.toUpper(), int(FFields.size()));
    FFields << name;
    for (QVariantList &row : FRows)
        row.append(QVariant());
}

// Fits the row to the fields: with three fields, two values get a null third, and a fourth value
// is dropped.
void TReportMemTable::AppendRow(const QVariantList &values)
{
    QVariantList row = values.mid(0, FFields.size());
    while (row.size() < FFields.size())
        row.append(QVariant());
    FRows.push_back(std::move(row));
}

// A position outside the table is ignored, so the row must be appended before its values are set.
void TReportMemTable::SetValue(int row, int field, const QVariant &value)
{
    if (row >= 0 && row < int(FRows.size()) && field >= 0 && field < FFields.size())
        FRows[row][field] = value;
}

int TReportMemTable::FieldIndex(const QString &name)
{
    return FIndex.value(name.toUpper(), -1);
}

QVariant TReportMemTable::Value(int row, int field)
{
    if (row < 0 || row >= int(FRows.size()) || field < 0 || field >= FFields.size())
        return QVariant();
    return FRows[row].at(field);
}

// The rows of a table's or query's cursor from its first, with its fields' names.
template <typename TCursorSet>
std::shared_ptr<TReportMemTable> TReportMemTable::CopyRows(TCursorSet &cursor)
{
    auto copy = std::make_shared<TReportMemTable>();
    for (int i = 0; i < cursor.FieldCount(); ++i)
        copy->AddField(cursor.Fields(i).FieldName());
    // The walk moves the cursor itself and leaves it at the end.
    for (cursor.First(); !cursor.Eof(); cursor.Next()) {
        QVariantList row;
        row.reserve(cursor.FieldCount());
        for (int i = 0; i < cursor.FieldCount(); ++i)
            row << cursor.Fields(i).Value();
        copy->FRows.push_back(std::move(row));
    }
    return copy;
}

std::shared_ptr<TReportMemTable> TReportMemTable::FromTable(TTable &table)
{
    const bool wasOpen = table.Active();
    if (!wasOpen)
        table.Open();
    // The rows are copied before a table opened here is closed again. One that was already open
    // stays open, with its cursor at the end.
    std::shared_ptr<TReportMemTable> copy = CopyRows(table);
    if (!wasOpen)
        table.Close();
    return copy;
}

// Calls no Open, unlike FromTable: the query is read as the caller hands it over.
std::shared_ptr<TReportMemTable> TReportMemTable::FromQuery(TQuery &query)
{
    return CopyRows(query);
}

TReportListDataSet::TReportListDataSet(TCount count, TValue value) : FCount(std::move(count)), FValue(std::move(value))
{
}

// Never answers -1: a new name is appended and its position returned. Asking for "A", "B", "A"
// gives 0, 1, 0. The comparison is exact, so "a" would become a separate field.
int TReportListDataSet::FieldIndex(const QString &name)
{
    const int known = int(FNames.indexOf(name));
    if (known >= 0)
        return known;
    FNames << name;
    return int(FNames.size()) - 1;
}

QVariant TReportListDataSet::Value(int row, int field)
{
    if (!FValue || field < 0 || field >= FNames.size() || row < 0 || row >= RowCount())
        return QVariant();
    return FValue(row, FNames.at(field));
}

// Copies the display texts at once, so later changes to the model do not reach the report. An
// empty `columns` means all top-level columns.
TReportModelDataSet::TReportModelDataSet(const QAbstractItemModel &model, const QList<int> &columns)
{
    QList<int> shown = columns;
    if (shown.isEmpty())
        for (int c = 0; c < model.columnCount(); ++c)
            shown << c;
    for (int c : shown)
        FNames << model.headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
    // Walks depth first, so children follow their parent directly, and FLevels stays parallel to
    // FRows. A with child A1, followed by B, gives the rows A, A1, B with levels 0, 1, 0.
    const std::function<void(const QModelIndex &, int)> walk = [&](const QModelIndex &parent, int level) {
        const int rows = model.rowCount(parent);
        for (int r = 0; r < rows; ++r) {
            QStringList texts;
            texts.reserve(shown.size());
            for (int c : shown) {
                const QModelIndex cell = model.index(r, c, parent);
                QString text = cell.data(Qt::DisplayRole).toString();
                // A check box has no text of its own: a ticked one prints a tick.
                if (text.isEmpty() && cell.data(Qt::CheckStateRole).toInt() == Qt::Checked)
                    text = QStringLiteral("\u2713");
                texts << text;
            }
            FRows.push_back(std::move(texts));
            FLevels.push_back(level);
            // By Qt's convention children hang from column 0, whichever columns are shown. The
            // depth limit ends the walk on a model that nests without end; rows at level 64 are
            // still copied, but not their children.
            const QModelIndex first = model.index(r, 0, parent);
            if (level < 64 && model.hasChildren(first))
                walk(first, level + 1);
        }
    };
    walk(QModelIndex(), 0);
}

int TReportModelDataSet::FieldIndex(const QString &name)
{
    // "Column2" means the second shown column, index 1, whatever its header says. A number out of
    // range falls through to the headers, where the first match wins.
    if (name.startsWith(QLatin1String("Column"), Qt::CaseInsensitive)) {
        bool ok = false;
        const int n = name.mid(6).toInt(&ok);
        if (ok && n >= 1 && n <= FNames.size())
            return n - 1;
    }
    for (int i = 0; i < FNames.size(); ++i)
        if (FNames.at(i).compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

QVariant TReportModelDataSet::Value(int row, int field)
{
    if (row < 0 || row >= int(FRows.size()) || field < 0 || field >= FNames.size())
        return QVariant();
    return FRows[row].at(field);
}

TReportRowSource::TReportRowSource(TCallbacks callbacks) : FCallbacks(std::move(callbacks))
{
}

void TReportRowSource::First()
{
    if (FCallbacks.First)
        FCallbacks.First();
}

void TReportRowSource::Next()
{
    if (FCallbacks.Next)
        FCallbacks.Next();
}

// Without an Eof callback the source counts as finished, so a walk over it ends at once.
bool TReportRowSource::Eof()
{
    return !FCallbacks.Eof || FCallbacks.Eof();
}

// Ignores case and registers new names. The spelling asked for first is the one later passed to
// the Value callback.
int TReportRowSource::FieldIndex(const QString &name)
{
    for (int i = 0; i < FNames.size(); ++i)
        if (FNames.at(i).compare(name, Qt::CaseInsensitive) == 0)
            return i;
    FNames << name;
    return int(FNames.size()) - 1;
}

// Tells only whether there are rows: 1 stands for any number of them. It rewinds the caller's
// cursor, so a call in the middle of a walk loses the place.
int TReportRowSource::RowCount()
{
    First();
    return Eof() ? 0 : 1;
}

// The row number is ignored, as the callback answers for the row the caller's cursor stands on.
QVariant TReportRowSource::Value(int, int field)
{
    if (!FCallbacks.Value || field < 0 || field >= FNames.size())
        return QVariant();
    return FCallbacks.Value(FNames.at(field));
}
