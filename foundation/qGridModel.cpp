#include "foundation/qGridModel.h"

#include "foundation/DateTimeFormat.h"
#include "foundation/DayNumber.h"
#include "foundation/Money.h"

#include <limits>
#include <QDateTime>
#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <numeric>
#include <optional>

namespace qGridModelImpl {

bool IsNull(const QVariant &value)
{
    return !value.isValid() || value.isNull();
}

bool IsIntegral(int typeId)
{
    switch (typeId) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::UChar:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::Bool:
        return true;
    default:
        return false;
    }
}

bool IsReal(int typeId)
{
    return typeId == QMetaType::Double || typeId == QMetaType::Float;
}

bool IsMoney(const QVariant &value)
{
    return value.metaType() == QMetaType::fromType<Money>();
}

// Texts without regard to case, as QString::compare does, with a fast path for ASCII.
int CompareTextNoCase(QStringView a, QStringView b)
{
    const qsizetype common = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < common; ++i) {
        char16_t ca = a[i].unicode();
        char16_t cb = b[i].unicode();
        if (ca == cb)
            continue;
        if (ca >= 128 || cb >= 128) {
            const int order = a.mid(i).compare(b.mid(i), Qt::CaseInsensitive);
            return order < 0 ? -1 : order > 0 ? 1 : 0;
        }
        if (ca >= 'A' && ca <= 'Z')
            ca += 32;
        if (cb >= 'A' && cb <= 'Z')
            cb += 32;
        if (ca != cb)
            return ca < cb ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : a.size() < b.size() ? -1 : 1;
}

std::optional<Money> ToMoney(const QVariant &raw)
{
    if (IsMoney(raw))
        return raw.value<Money>();
    const int type = raw.typeId();
    if (IsIntegral(type))
        return Money::FromInt(raw.toLongLong());
    if (IsReal(type)) {
        // Beyond what an amount holds is no amount, as a text of that size is not (Money::Parse).
        const double value = raw.toDouble();
        if (!std::isfinite(value) || std::abs(value) >= double(std::numeric_limits<std::int64_t>::max() / Money::Scale))
            return std::nullopt;
        return Money::FromDouble(value);
    }
    if (type == QMetaType::QString) {
        bool ok = false;
        const Money value = Money::Parse(raw.toString(), &ok);
        if (ok)
            return value;
    }
    return std::nullopt;
}

// A day number (whole days since 30 December 1899, the time as fraction) in a variant.
std::optional<double> ToDayNumber(const QVariant &raw)
{
    const int type = raw.typeId();
    if (IsReal(type) || (IsIntegral(type) && type != QMetaType::Bool))
        return raw.toDouble();
    return std::nullopt;
}

std::optional<QDateTime> ToDateTime(const QVariant &raw)
{
    switch (raw.typeId()) {
    case QMetaType::QDateTime: return raw.toDateTime();
    case QMetaType::QDate: return QDateTime(raw.toDate(), QTime(0, 0));
    default: break;
    }
    if (const auto day = ToDayNumber(raw); day && std::isfinite(*day))
        return DayNumberToDateTime(*day);
    return std::nullopt;
}

std::optional<QDate> ToDate(const QVariant &raw)
{
    if (raw.typeId() == QMetaType::QDate)
        return raw.toDate();
    if (const auto moment = ToDateTime(raw))
        return moment->date();
    return std::nullopt;
}

std::optional<QTime> ToTime(const QVariant &raw)
{
    if (raw.typeId() == QMetaType::QTime)
        return raw.toTime();
    if (raw.typeId() == QMetaType::QDate)
        return std::nullopt;
    if (const auto moment = ToDateTime(raw))
        return moment->time();
    return std::nullopt;
}

QString TimeText(const QTime &time)
{
    const TFormatSettings &settings = ProgramFormatSettings();
    return FormatDateTime(settings.LongTimeFormat, QDateTime(DayNumberZero(), time), settings);
}

QString ShortTimeText(const QTime &time)
{
    const TFormatSettings &settings = ProgramFormatSettings();
    return FormatDateTime(QStringLiteral("hh") + settings.TimeSeparator + QStringLiteral("nn"), QDateTime(DayNumberZero(), time),
                          settings);
}

int ClampDecimals(int decimals)
{
    return std::clamp(decimals, 0, Money::Decimals);
}

// A value shown as text for what it is: money, dates and times in the program's forms.
QString PlainText(const QVariant &raw, int moneyDecimals)
{
    if (IsMoney(raw))
        return raw.value<Money>().ToString(ClampDecimals(moneyDecimals));
    switch (raw.typeId()) {
    case QMetaType::QDate: return ProgramDateText(raw.toDate());
    case QMetaType::QDateTime: return ProgramDateTimeText(raw.toDateTime());
    case QMetaType::QTime: return TimeText(raw.toTime());
    default: return raw.toString();
    }
}

enum : char { kNull, kNumber, kReal, kText, kOther };

// One value's place in a sort: its form and its whole number, real or text.
struct TKey {
    char Form = kNull;
    qint64 Number = 0;
    double Real = 0;
    QString Text = {};
    QVariant Other = {};
};

TKey AutoKey(const QVariant &raw)
{
    if (IsMoney(raw))
        return {kNumber, raw.value<Money>().Raw()};
    const int type = raw.typeId();
    if (IsIntegral(type))
        return {kNumber, raw.toLongLong()};
    if (IsReal(type))
        return {kReal, 0, raw.toDouble()};
    switch (type) {
    case QMetaType::QString: return {kText, 0, 0, raw.toString()};
    case QMetaType::QDate: return {kNumber, raw.toDate().toJulianDay()};
    case QMetaType::QDateTime: return {kNumber, raw.toDateTime().toMSecsSinceEpoch()};
    case QMetaType::QTime: return {kNumber, raw.toTime().msecsSinceStartOfDay()};
    default: return {kOther, 0, 0, {}, raw};
    }
}

TKey KeyOf(const TqColumn &column, const QVariant &raw)
{
    if (IsNull(raw))
        return {kNull};
    switch (column.Kind) {
    case TqColumnKind::Money:
        if (const auto money = ToMoney(raw))
            return {kNumber, money->Raw()};
        break;
    case TqColumnKind::Date:
        if (const auto date = ToDate(raw))
            return {kNumber, date->toJulianDay()};
        break;
    case TqColumnKind::DateTime:
        if (const auto moment = ToDateTime(raw))
            return {kNumber, moment->toMSecsSinceEpoch()};
        break;
    case TqColumnKind::Time:
    case TqColumnKind::ShortTime:
        if (const auto time = ToTime(raw))
            return {kNumber, time->msecsSinceStartOfDay()};
        break;
    case TqColumnKind::Flag:
        return {kNumber, raw.toBool() ? 1 : 0};
    case TqColumnKind::Lookup:
        return {kText, 0, 0, TqCells::DisplayText(column, raw)};
    case TqColumnKind::Integer:
    case TqColumnKind::Text:
        break;
    }
    return AutoKey(raw);
}

int CompareKeys(char formA, qint64 numberA, double realA, const QString *textA, const QVariant *otherA,
                char formB, qint64 numberB, double realB, const QString *textB, const QVariant *otherB)
{
    if (formA == kNull || formB == kNull)
        return formA == formB ? 0 : formA == kNull ? -1 : 1;
    if ((formA == kNumber || formA == kReal) && (formB == kNumber || formB == kReal)) {
        if (formA == kNumber && formB == kNumber)
            return numberA < numberB ? -1 : numberA > numberB ? 1 : 0;
        const double x = formA == kNumber ? double(numberA) : realA;
        const double y = formB == kNumber ? double(numberB) : realB;
        return x < y ? -1 : x > y ? 1 : 0;
    }
    if (formA != formB)
        return formA < formB ? -1 : 1;
    if (formA == kText)
        return CompareTextNoCase(*textA, *textB);
    const QPartialOrdering order = QVariant::compare(*otherA, *otherB);
    if (order == QPartialOrdering::Less)
        return -1;
    if (order == QPartialOrdering::Greater)
        return 1;
    if (order == QPartialOrdering::Equivalent)
        return 0;
    return CompareTextNoCase(otherA->toString(), otherB->toString());
}

} // namespace qGridModelImpl

using namespace qGridModelImpl;

// --- TqCells ---

namespace TqCells {

QString DisplayText(const TqColumn &column, const QVariant &raw)
{
    if (IsNull(raw))
        return {};
    switch (column.Kind) {
    case TqColumnKind::Text:
        break;
    case TqColumnKind::Integer:
        if (IsIntegral(raw.typeId()) || IsReal(raw.typeId()))
            return column.BlankZero && raw.toLongLong() == 0 ? QString() : QString::number(raw.toLongLong());
        break;
    case TqColumnKind::Money:
        if (const auto money = ToMoney(raw))
            return column.BlankZero && money->IsZero() ? QString() : money->ToString(ClampDecimals(column.Decimals));
        break;
    case TqColumnKind::Date:
        if (const auto date = ToDate(raw))
            return date->isValid() ? ProgramDateText(*date) : QString();
        break;
    case TqColumnKind::DateTime:
        if (const auto moment = ToDateTime(raw))
            return moment->isValid() ? ProgramDateTimeText(*moment) : QString();
        break;
    case TqColumnKind::Time:
        if (const auto time = ToTime(raw))
            return time->isValid() ? TimeText(*time) : QString();
        break;
    case TqColumnKind::ShortTime:
        if (const auto time = ToTime(raw))
            return time->isValid() ? ShortTimeText(*time) : QString();
        break;
    case TqColumnKind::Flag:
        return {};
    case TqColumnKind::Lookup:
        if (column.Lookup)
            return column.Lookup(raw);
        break;
    }
    return PlainText(raw, column.Decimals);
}

std::optional<Money> MoneyValue(const QVariant &raw)
{
    return IsNull(raw) ? std::nullopt : ToMoney(raw);
}

QVariant Data(const TqColumn &column, const QVariant &raw, int role)
{
    switch (role) {
    case Qt::DisplayRole: {
        if (IsNull(raw) || column.Kind == TqColumnKind::Flag)
            return {};
        return DisplayText(column, raw);
    }
    case Qt::EditRole:
        return raw;
    case Qt::TextAlignmentRole: {
        Qt::Alignment alignment = column.Alignment;
        if (!alignment) {
            switch (column.Kind) {
            case TqColumnKind::Integer:
            case TqColumnKind::Money: alignment = Qt::AlignRight | Qt::AlignVCenter; break;
            case TqColumnKind::Flag: alignment = Qt::AlignCenter; break;
            default: alignment = Qt::AlignLeft | Qt::AlignVCenter; break;
            }
        }
        return int(alignment);
    }
    case Qt::CheckStateRole:
        if (column.Kind != TqColumnKind::Flag)
            return {};
        return int(!IsNull(raw) && raw.toBool() ? Qt::Checked : Qt::Unchecked);
    default:
        return {};
    }
}

QVariant WrittenValue(const TqColumn &column, const QVariant &value, int role)
{
    if (role == Qt::EditRole)
        return value;
    if (role == Qt::CheckStateRole && column.Kind == TqColumnKind::Flag)
        return value.toInt() == Qt::Checked;
    return {};
}

bool SetCaption(std::vector<TqColumn> &columns, int section, Qt::Orientation orientation, const QVariant &value, int role)
{
    if (orientation != Qt::Horizontal || section < 0 || section >= int(columns.size())
        || (role != Qt::DisplayRole && role != Qt::EditRole))
        return false;
    columns[size_t(section)].Caption = value.toString();
    return true;
}

Qt::ItemFlags Flags(const TqColumn &column, bool editable)
{
    Qt::ItemFlags result;
    if (editable)
        result |= column.Kind == TqColumnKind::Flag ? Qt::ItemIsUserCheckable : Qt::ItemIsEditable;
    return result;
}

int Compare(const TqColumn &column, const QVariant &a, const QVariant &b)
{
    const TKey x = KeyOf(column, a);
    const TKey y = KeyOf(column, b);
    return CompareKeys(x.Form, x.Number, x.Real, &x.Text, &x.Other, y.Form, y.Number, y.Real, &y.Text, &y.Other);
}

TSortKeys::TSortKeys(const TqColumn &column, int count, const std::function<QVariant(int)> &valueOf)
{
    FForm.resize(size_t(count));
    FNumber.resize(size_t(count));
    for (int i = 0; i < count; ++i) {
        TKey key = KeyOf(column, valueOf(i));
        FForm[size_t(i)] = key.Form;
        switch (key.Form) {
        case kNumber: FNumber[size_t(i)] = key.Number; break;
        case kReal: FNumber[size_t(i)] = std::bit_cast<qint64>(key.Real); break;
        case kText:
            if (FText.empty())
                FText.resize(size_t(count));
            FText[size_t(i)] = std::move(key.Text);
            break;
        case kOther:
            if (FOther.empty())
                FOther.resize(size_t(count));
            FOther[size_t(i)] = std::move(key.Other);
            break;
        default: break;
        }
    }
}

int TSortKeys::Compare(int a, int b) const
{
    const char formA = FForm[size_t(a)];
    const char formB = FForm[size_t(b)];
    if (formA == kNumber && formB == kNumber) {
        const qint64 x = FNumber[size_t(a)];
        const qint64 y = FNumber[size_t(b)];
        return x < y ? -1 : x > y ? 1 : 0;
    }
    if (formA == kText && formB == kText)
        return CompareTextNoCase(FText[size_t(a)], FText[size_t(b)]);
    const auto real = [this](int i) { return std::bit_cast<double>(FNumber[size_t(i)]); };
    return CompareKeys(formA, FNumber[size_t(a)], formA == kReal ? real(a) : 0, FText.empty() ? nullptr : &FText[size_t(a)],
                       FOther.empty() ? nullptr : &FOther[size_t(a)], formB, FNumber[size_t(b)],
                       formB == kReal ? real(b) : 0, FText.empty() ? nullptr : &FText[size_t(b)],
                       FOther.empty() ? nullptr : &FOther[size_t(b)]);
}

} // namespace TqCells

// --- TqGridModel ---

TqGridModel::TqGridModel(QObject *parent) : QAbstractTableModel(parent)
{
    RegisterMoneyMetaType();
}

void TqGridModel::SetColumns(std::vector<TqColumn> columns)
{
    beginResetModel();
    FColumns = std::move(columns);
    FSortColumn = -1;
    FOrder.clear();
    FRowOf.clear();
    FRowCount = GridRecordCount();
    endResetModel();
}

int TqGridModel::GetItemHandle(int itemIndex) const
{
    return itemIndex >= 0 && itemIndex < int(FColumns.size()) ? FColumns[size_t(itemIndex)].Tag : 0;
}

int TqGridModel::RowOfRecord(int record) const
{
    if (record < 0 || record >= FRowCount)
        return -1;
    return IsSorted() ? FRowOf[size_t(record)] : record;
}

int TqGridModel::RecordOfRow(int row) const
{
    if (row < 0 || row >= FRowCount)
        return -1;
    int record = IsSorted() ? FOrder[size_t(row)] : row;
    // While a row is being inserted the views still see the rows they were told of, over records
    // that moved one up.
    if (FInsertedRecord >= 0 && record >= FInsertedRecord)
        ++record;
    return record;
}

int TqGridModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : FRowCount;
}

int TqGridModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(FColumns.size());
}

QVariant TqGridModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid))
        return {};
    const TqColumn &column = FColumns[size_t(index.column())];
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
    case Qt::CheckStateRole:
        if (role == Qt::CheckStateRole && column.Kind != TqColumnKind::Flag)
            return {};
        return TqCells::Data(column, GridValue(RecordOfRow(index.row()), GetItemHandle(index.column())), role);
    case Qt::TextAlignmentRole:
        return TqCells::Data(column, {}, role);
    default:
        return {};
    }
}

bool TqGridModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid))
        return false;
    const TqColumn &column = FColumns[size_t(index.column())];
    if (role != Qt::EditRole && !(role == Qt::CheckStateRole && column.Kind == TqColumnKind::Flag))
        return false;
    const int record = RecordOfRow(index.row());
    const int refreshes = FRefreshes;
    GridSetValue(record, GetItemHandle(index.column()), TqCells::WrittenValue(column, value, role));
    if (FRefreshes == refreshes)   // the write repainted nothing yet
        RefreshRecordRow(record);
    return true;
}

QString TqGridModel::ColumnCaption(int section) const
{
    return FColumns[size_t(section)].Caption;
}

QVariant TqGridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && section >= 0 && section < int(FColumns.size())) {
        if (role == Qt::DisplayRole)
            return ColumnCaption(section);
        if (role == Qt::TextAlignmentRole)
            return TqCells::Data(FColumns[size_t(section)], {}, role);
    }
    return QAbstractTableModel::headerData(section, orientation, role);
}

bool TqGridModel::setHeaderData(int section, Qt::Orientation orientation, const QVariant &value, int role)
{
    if (!TqCells::SetCaption(FColumns, section, orientation, value, role))
        return false;
    emit headerDataChanged(orientation, section, section);
    return true;
}

Qt::ItemFlags TqGridModel::flags(const QModelIndex &index) const
{
    Qt::ItemFlags result = QAbstractTableModel::flags(index);
    if (index.isValid() && index.column() < int(FColumns.size()))
        result |= TqCells::Flags(FColumns[size_t(index.column())], FEditable);
    return result;
}

bool TqGridModel::SortsBefore(int a, int b) const
{
    const int tag = GetItemHandle(FSortColumn);
    int order = GridNativeCompare() ? GridCompare(a, b, tag)
                                    : TqCells::Compare(FColumns[size_t(FSortColumn)], GridValue(a, tag), GridValue(b, tag));
    if (FSortOrder == Qt::DescendingOrder)
        order = -order;
    return order != 0 ? order < 0 : a < b;
}

void TqGridModel::BuildOrder()
{
    FOrder.clear();
    FRowOf.clear();
    if (!IsSorted())
        return;
    const int tag = GetItemHandle(FSortColumn);
    FOrder.resize(size_t(FRowCount));
    std::iota(FOrder.begin(), FOrder.end(), 0);
    const bool descending = FSortOrder == Qt::DescendingOrder;
    if (GridNativeCompare()) {
        std::stable_sort(FOrder.begin(), FOrder.end(), [&](int a, int b) {
            return descending ? GridCompare(b, a, tag) < 0 : GridCompare(a, b, tag) < 0;
        });
    } else {
        const TqCells::TSortKeys keys(FColumns[size_t(FSortColumn)], FRowCount,
                                      [this, tag](int record) { return GridValue(record, tag); });
        std::stable_sort(FOrder.begin(), FOrder.end(), [&](int a, int b) {
            return descending ? keys.Compare(b, a) < 0 : keys.Compare(a, b) < 0;
        });
    }
    RebuildRowOf();
}

void TqGridModel::RebuildRowOf()
{
    FRowOf.assign(FOrder.size(), 0);
    for (size_t row = 0; row < FOrder.size(); ++row)
        FRowOf[size_t(FOrder[row])] = int(row);
}

int TqGridModel::SortedRow(int record, int skipRow) const
{
    // Binary search over the rows, as if `skipRow` were not there.
    int low = 0;
    int high = FRowCount - (skipRow >= 0 ? 1 : 0);
    while (low < high) {
        const int middle = low + (high - low) / 2;
        const int row = skipRow >= 0 && middle >= skipRow ? middle + 1 : middle;
        if (SortsBefore(RecordOfRow(row), record))
            low = middle + 1;
        else
            high = middle;
    }
    return low;
}

void TqGridModel::ResetRows(const std::function<void()> &change)
{
    if (FRemovingRecord >= 0)
        endRemoveRows();   // the reset below tells the views everything anew
    beginResetModel();
    if (change)
        change();
    PrepareRows();
    FInsertedRecord = -1;
    FRemovingRecord = -1;
    FRemovingRow = -1;
    FRowCount = GridRecordCount();
    BuildOrder();
    endResetModel();
}

void TqGridModel::InsertRecordRow(int record)
{
    if (record < 0)
        return;
    if (FRemovingRecord >= 0 || record > FRowCount || GridRecordCount() != FRowCount + 1) {
        ResetRows();   // the rows were not what this model was told: read them again
        return;
    }
    FInsertedRecord = record;
    const int row = IsSorted() ? SortedRow(record, -1) : record;
    beginInsertRows({}, row, row);
    if (IsSorted()) {
        for (int &entry : FOrder)
            if (entry >= record)
                ++entry;
        FOrder.insert(FOrder.begin() + row, record);
        RebuildRowOf();
    }
    ++FRowCount;
    FInsertedRecord = -1;
    endInsertRows();
}

void TqGridModel::BeginRemoveRecordRow(int record)
{
    const int row = RowOfRecord(record);
    if (row < 0 || FRemovingRecord >= 0)
        return;
    beginRemoveRows({}, row, row);
    FRemovingRecord = record;
    FRemovingRow = row;
}

void TqGridModel::EndRemoveRecordRow()
{
    if (FRemovingRecord < 0) {
        if (GridRecordCount() != FRowCount)
            ResetRows();
        return;
    }
    if (IsSorted()) {
        FOrder.erase(FOrder.begin() + FRemovingRow);
        for (int &entry : FOrder)
            if (entry > FRemovingRecord)
                --entry;
        RebuildRowOf();
    }
    --FRowCount;
    FRemovingRecord = -1;
    FRemovingRow = -1;
    endRemoveRows();
    if (GridRecordCount() != FRowCount)
        ResetRows();
}

void TqGridModel::RefreshRecordRow(int record)
{
    ++FRefreshes;
    int row = RowOfRecord(record);
    if (row < 0)
        return;
    if (IsSorted()) {
        const bool afterPrevious = row == 0 || SortsBefore(FOrder[size_t(row) - 1], record);
        const bool beforeNext = row == FRowCount - 1 || SortsBefore(record, FOrder[size_t(row) + 1]);
        if (!afterPrevious || !beforeNext) {
            const int target = SortedRow(record, row);
            beginMoveRows({}, row, row, {}, target > row ? target + 1 : target);
            FOrder.erase(FOrder.begin() + row);
            FOrder.insert(FOrder.begin() + target, record);
            RebuildRowOf();
            endMoveRows();
            row = target;
        }
    }
    if (!FColumns.empty())
        emit dataChanged(index(row, 0), index(row, int(FColumns.size()) - 1));
}

void TqGridModel::RefreshAllRows()
{
    if (FRowCount == 0 || FColumns.empty())
        return;
    if (IsSorted())
        sort(FSortColumn, FSortOrder);
    emit dataChanged(index(0, 0), index(FRowCount - 1, int(FColumns.size()) - 1));
}

void TqGridModel::sort(int column, Qt::SortOrder order)
{
    const QModelIndexList persistent = persistentIndexList();
    std::vector<int> records;
    records.reserve(size_t(persistent.size()));
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    for (const QModelIndex &index : persistent)
        records.push_back(RecordOfRow(index.row()));
    FSortColumn = column;
    FSortOrder = order;
    BuildOrder();
    QModelIndexList moved;
    moved.reserve(persistent.size());
    for (qsizetype i = 0; i < persistent.size(); ++i)
        moved.append(index(RowOfRecord(records[size_t(i)]), persistent[i].column()));
    changePersistentIndexList(persistent, moved);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}
