#include "platform/report/ReportGridView.h"

#include "platform/report/ReportFormat.h"

#include <QAbstractTableModel>
#include <cmath>

// The records of a report's grid: rows of raw values, shown by the columns' kinds and patterns.
class TReportGridView::TRecords : public QAbstractTableModel {
public:
    explicit TRecords(const TReportGridView &view) : FView(view) {}

    std::vector<TReportGridColumn> Columns;
    // The records read on demand (SetRecordSource), then those of its own.
    int SourceCount = 0;
    std::function<QVariant(int record, int column)> ValueOf;
    std::vector<std::vector<QVariant>> Rows;
    int Filling = 0;

    int Count() const { return SourceCount + int(Rows.size()); }
    QVariant Raw(int row, int column) const
    {
        if (row < 0 || row >= Count() || column < 0)
            return {};
        if (row < SourceCount)
            return column < int(Columns.size()) ? ValueOf(row, column) : QVariant();
        // A record of its own may hold values past the columns.
        const std::vector<QVariant> &own = Rows[size_t(row - SourceCount)];
        return column < int(own.size()) ? own[size_t(column)] : QVariant();
    }

    int rowCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : Count(); }
    int columnCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : int(Columns.size()); }

    QVariant data(const QModelIndex &index, int role) const override
    {
        if (!index.isValid() || index.row() >= Count() || index.column() >= int(Columns.size()))
            return {};
        const QVariant value = Raw(index.row(), index.column());
        switch (role) {
        case Qt::DisplayRole: return FView.ValueText(index.column(), value);
        case Qt::EditRole: return value;
        case Qt::TextAlignmentRole: return QVariant::fromValue(Alignment(index.column()));
        default: return {};
        }
    }

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation != Qt::Horizontal || section < 0 || section >= int(Columns.size()))
            return {};
        if (role == Qt::DisplayRole)
            return Columns[section].Caption;
        if (role == Qt::TextAlignmentRole)
            return QVariant::fromValue(Alignment(section));
        return {};
    }

    Qt::Alignment Alignment(int column) const
    {
        const TReportGridColumn &c = Columns[column];
        if (c.Alignment & Qt::AlignHorizontal_Mask)
            return (c.Alignment & Qt::AlignHorizontal_Mask) | Qt::AlignVCenter;
        const bool number = c.Kind == TReportColumnKind::Integer || c.Kind == TReportColumnKind::Float;
        return (number ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter;
    }

    void Begin() { if (Filling++ == 0) beginResetModel(); }
    void End() { if (Filling > 0 && --Filling == 0) endResetModel(); }

    void AddColumn(const TReportGridColumn &column)
    {
        if (Filling == 0)
            beginInsertColumns({}, int(Columns.size()), int(Columns.size()));
        Columns.push_back(column);
        if (Filling == 0)
            endInsertColumns();
    }

    int Append(const QVariantList &values)
    {
        const int row = Count();
        if (Filling == 0)
            beginInsertRows({}, row, row);
        Rows.emplace_back(values.begin(), values.end());
        Rows.back().resize(std::max(Rows.back().size(), Columns.size()));
        if (Filling == 0)
            endInsertRows();
        return row;
    }

    void Set(int row, int column, const QVariant &value)
    {
        if (row < SourceCount || row >= Count() || column < 0 || column >= int(Columns.size()))
            return;
        std::vector<QVariant> &own = Rows[size_t(row - SourceCount)];
        if (column >= int(own.size()))
            own.resize(size_t(column) + 1);
        own[size_t(column)] = value;
        if (Filling == 0)
            emit dataChanged(index(row, column), index(row, column));
    }

private:
    const TReportGridView &FView;
};

TReportGridView::TReportGridView(QWidget *parent) : TGridView(parent), FRecords(std::make_unique<TRecords>(*this))
{
    SetSourceModel(FRecords.get());
}

TReportGridView::~TReportGridView()
{
    SetSourceModel(nullptr);
}

int TReportGridView::AddColumn(const TReportGridColumn &column)
{
    const int index = int(FRecords->Columns.size());
    BeginUpdate();
    FRecords->AddColumn(column);
    TGridColumnOptions options = ColumnOptions(index);
    options.Visible = column.Visible;
    options.Sortable = column.Sortable;
    SetColumnOptions(index, options);
    SetColumnBand(index, column.Band);
    SetColumnWidth(index, column.Width);
    EndUpdate();
    return index;
}

int TReportGridView::RecordColumnCount() const
{
    return int(FRecords->Columns.size());
}

const TReportGridColumn &TReportGridView::Column(int column) const
{
    return FRecords->Columns.at(column);
}

int TReportGridView::ColumnByTag(int tag) const
{
    for (int c = 0; c < int(FRecords->Columns.size()); ++c)
        if (FRecords->Columns[c].Tag == tag)
            return c;
    return -1;
}

QString TReportGridView::ValueText(int column, const QVariant &value) const
{
    if (column < 0 || column >= int(FRecords->Columns.size()) || !value.isValid() || value.isNull())
        return {};
    const TReportGridColumn &c = FRecords->Columns[column];
    switch (c.Kind) {
    case TReportColumnKind::Integer:
    case TReportColumnKind::Float: {
        double number = 0;
        if (!TGroupedGridModel::NumberOf(value, number) && !ReportFormat::ToNumber(value, number))
            return value.toString();
        if (!c.DisplayFormat.isEmpty())
            return ReportFormat::FormatFloat(c.DisplayFormat, number);
        return c.Kind == TReportColumnKind::Integer ? QString::number(std::llround(number)) : ReportFormat::ValueText(number);
    }
    case TReportColumnKind::DateTime: {
        QDateTime moment;
        if (!ReportFormat::ToDateTime(value, moment))
            return value.toString();
        return c.DisplayFormat.isEmpty() ? ReportFormat::ValueText(moment) : ReportFormat::FormatDateTime(c.DisplayFormat, moment);
    }
    case TReportColumnKind::Text:
        break;
    }
    return value.toString();
}

void TReportGridView::SetSummaries(int column, TGridSummaryKind groups, TGridSummaryKind footer, const QString &format)
{
    if (column < 0 || column >= int(FRecords->Columns.size()))
        return;
    const QString pattern = format.isEmpty() ? FRecords->Columns[column].DisplayFormat : format;
    const std::function<QString(const QVariant &, const TGridSummaryScope &)> text = [pattern](const QVariant &value,
                                                                                              const TGridSummaryScope &) {
        if (!value.isValid())
            return QString();
        if (!pattern.isEmpty())
            return ReportFormat::FormatFloat(pattern, value.toDouble());
        return value.typeId() == QMetaType::Double ? QString::number(value.toDouble(), 'f', 2) : value.toString();
    };
    TGridColumnOptions options = ColumnOptions(column);
    options.GroupSummary = {groups, -1, groups == TGridSummaryKind::Sum ? text : nullptr};
    options.FooterSummary = {footer, -1, footer == TGridSummaryKind::Sum ? text : nullptr};
    SetColumnOptions(column, options);
}

void TReportGridView::BeginFill()
{
    BeginUpdate();
    FRecords->Begin();
}

void TReportGridView::EndFill()
{
    FRecords->End();
    EndUpdate();
}

void TReportGridView::ClearRecords()
{
    BeginFill();
    FRecords->Rows.clear();
    FRecords->SourceCount = 0;
    FRecords->ValueOf = nullptr;
    EndFill();
}

int TReportGridView::AppendRecord(const QVariantList &values)
{
    return FRecords->Append(values);
}

void TReportGridView::SetRecordSource(int count, std::function<QVariant(int record, int column)> valueOf)
{
    BeginFill();
    FRecords->SourceCount = valueOf ? std::max(0, count) : 0;
    FRecords->ValueOf = std::move(valueOf);
    EndFill();
}

void TReportGridView::SetValue(int record, int column, const QVariant &value)
{
    FRecords->Set(record, column, value);
}

QVariant TReportGridView::Value(int record, int column) const
{
    return FRecords->Raw(record, column);
}

int TReportGridView::RecordCount() const
{
    return FRecords->Count();
}
