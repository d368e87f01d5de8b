/*
 * Presents a flat source table as a grouped, sorted and summed grid with group rows, data rows and
 * group footers. Build reads the source into a record order, a preorder list of group nodes and
 * sums kept per node; BuildRows then flattens the open nodes into the rows that views see. Source
 * signals and setting changes lead to Regroup, which runs Build inside a model reset, at once or
 * at the last EndUpdate. Open groups survive this through keys made of their values, read before
 * the source's rows move. Text and values of cells are looked up on demand.
 */
#include "platform/ui/GroupedGridModel.h"

#include <QBrush>
#include <QColor>
#include <QDate>
#include <QDateTime>
#include <QFont>
#include <QHash>
#include <QTime>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <unordered_map>

namespace GroupedGridDetail {

// Sort keys of a column's raw values: Null first, then numbers, dates and times, then texts
// (without regard to case; equal texts by case).
enum : quint8 { kNull, kNumber, kDate, kText };

// Parallel arrays indexed by source row, read once so that sorting does not go back to the source
// model for each comparison.
struct TKeys {
    // Form decides which of the other two arrays holds the key: Text for kText, Number for kNumber
    // and kDate, neither for kNull.
    std::vector<quint8> Form;
    std::vector<double> Number;
    std::vector<QString> Text;

    // Gives a negative, zero or positive result for source rows a and b. Forms are compared first,
    // so Number is never weighed against Text. Callers turn the sign round for a descending order,
    // which puts Null last there.
    int Compare(int a, int b) const
    {
        if (Form[a] != Form[b])
            return Form[a] < Form[b] ? -1 : 1;
        switch (Form[a]) {
        case kNull: return 0;
        case kText: {
            // Case only breaks ties: "abc" and "ABC" end up next to each other but do not compare
            // equal, in step with GroupRanks, which gives them separate ids.
            const int c = Text[a].compare(Text[b], Qt::CaseInsensitive);
            return c != 0 ? c : Text[a].compare(Text[b]);
        }
        default: return Number[a] < Number[b] ? -1 : (Number[b] < Number[a] ? 1 : 0);
        }
    }
};

// A number of one of the number types, or of a type that converts to a double (the program's
// Money); a text that reads as a number is no number here.
bool NumberOf(const QVariant &value, double &number, bool &whole)
{
    // Set before the switch so that it holds on every path; only the integer types turn it on, and
    // AddToSum uses it to choose exact integer adding.
    whole = false;
    switch (value.typeId()) {
    case QMetaType::Int: case QMetaType::UInt: case QMetaType::LongLong: case QMetaType::ULongLong:
    case QMetaType::Short: case QMetaType::UShort: case QMetaType::Long: case QMetaType::ULong:
    case QMetaType::SChar: case QMetaType::UChar:
        whole = true;
        number = value.toDouble();
        return true;
    case QMetaType::Double: case QMetaType::Float:
        number = value.toDouble();
        // Infinity and NaN are refused. A NaN key would break the strict ordering std::sort needs,
        // and AddToSum could not round it to an integer.
        return std::isfinite(number);
    default:
        // Only custom types with a registered converter get through. Asking QVariant whether it
        // can convert would also let in QString, and texts must stay texts.
        if (value.typeId() >= QMetaType::User
            && QMetaType::hasRegisteredConverterFunction(value.metaType(), QMetaType::fromType<double>())) {
            number = value.toDouble();
            return std::isfinite(number);
        }
        return false;
    }
}

// Fills only the output that belongs to the form found; callers pass in the other with a usable
// default, as PathKey does with number = 0.
void KeyOf(const QVariant &value, quint8 &form, double &number, QString &text)
{
    bool whole = false;
    if (!value.isValid() || value.isNull()) {
        form = kNull;
    } else if (NumberOf(value, number, whole)) {
        form = kNumber;
    } else if (value.typeId() == QMetaType::Bool) {
        form = kNumber;
        // A Bool sorts among the numbers as 0 or 1 and shares a group with an equal number.
        // NumberOf still refuses it, so it adds nothing to a sum.
        number = value.toBool() ? 1 : 0;
    } else if (value.typeId() == QMetaType::QDate) {
        form = kDate;
        number = double(value.toDate().toJulianDay());
    } else if (value.typeId() == QMetaType::QDateTime) {
        const QDateTime moment = value.toDateTime();
        form = kDate;
        // Whole days plus the part of the day: noon is 43200000 / 86400000 = 0.5, so it sorts half
        // a day after the plain date, which counts as midnight.
        number = double(moment.date().toJulianDay()) + moment.time().msecsSinceStartOfDay() / 86400000.0;
    } else if (value.typeId() == QMetaType::QTime) {
        form = kDate;
        // A time alone has no day part, so its key lies from 0 up to, but not including, 1.
        number = value.toTime().msecsSinceStartOfDay() / 86400000.0;
    } else {
        form = kText;
        text = value.toString();
    }
}

// Reads raw values through EditRole, so the order does not depend on how the source formats them
// for display.
TKeys ReadKeys(const QAbstractItemModel &source, int column, int count)
{
    TKeys keys;
    keys.Form.resize(count);
    keys.Number.resize(count);
    keys.Text.resize(count);
    for (int r = 0; r < count; ++r)
        KeyOf(source.data(source.index(r, column), Qt::EditRole), keys.Form[r], keys.Number[r], keys.Text[r]);
    return keys;
}

// Value ids of a column: records with equal values share an id; ids are ranked in the groups' order.
std::vector<int> GroupRanks(const TKeys &keys, int count, Qt::SortOrder order)
{
    // Ids are first handed out in order of appearance and turned into ranks at the end. For B, A,
    // B ascending: ids 0, 1, 0, then ranks 1, 0, 1.
    std::vector<int> id(count);
    std::vector<int> firstOf;   // id -> a record holding it
    // One map for each form below kText, so a number and a date with the same key do not fall into
    // one group.
    std::unordered_map<double, int> numbers[kText];
    QHash<QString, int> texts;
    for (int r = 0; r < count; ++r) {
        int found = -1;
        if (keys.Form[r] == kText) {
            const auto it = texts.constFind(keys.Text[r]);
            if (it != texts.constEnd())
                found = *it;
            else
                texts.insert(keys.Text[r], found = int(firstOf.size()));
        } else {
            // Null records have no key of their own; a fixed 0 in their separate map brings them
            // together under one id.
            const double key = keys.Form[r] == kNull ? 0 : keys.Number[r];
            auto &map = numbers[keys.Form[r]];
            const auto it = map.find(key);
            if (it != map.end())
                found = it->second;
            else
                map.emplace(key, found = int(firstOf.size()));
        }
        // A value not met before was given the next free id, which equals the size of firstOf.
        // Adding its record here keeps firstOf indexed by id.
        if (found == int(firstOf.size()))
            firstOf.push_back(r);
        id[r] = found;
    }
    std::vector<int> ids(firstOf.size());
    for (size_t i = 0; i < ids.size(); ++i)
        ids[i] = int(i);
    // Sorts one record per distinct value instead of the whole column. Distinct ids can stand for
    // each other's records because equal values share an id.
    std::sort(ids.begin(), ids.end(), [&](int a, int b) {
        const int c = keys.Compare(firstOf[a], firstOf[b]);
        return order == Qt::AscendingOrder ? c < 0 : c > 0;
    });
    // Turns the sorted list of ids round, so that an id leads to its place in the order.
    std::vector<int> rank(ids.size());
    for (size_t i = 0; i < ids.size(); ++i)
        rank[ids[i]] = int(i);
    for (int &value : id)
        value = rank[value];
    return id;
}

// Adds one value to a running sum. Integers go to whole, other numbers to scaled in
// ten-thousandths, so adding 0.1 and 0.2 gives 1000 + 2000 = 3000, exactly 0.3 in that unit.
// Values that are not numbers leave the sum untouched.
void AddToSum(qint64 &whole, qint64 &scaled, bool &fraction, bool &any, const QVariant &value, int roundEach = -1)
{
    double number = 0;
    bool isWhole = false;
    if (!NumberOf(value, number, isWhole))
        return;
    // Lets SumValue tell a sum of 0 from a column without a single number.
    any = true;
    if (isWhole) {
        whole += value.toLongLong();
    } else {
        qint64 part = std::llround(number * 10000.0);
        // Rounds each value before adding, halves away from zero, so the sum matches the rounded
        // figures. With roundEach 2 the unit is 100: 1.005 is 10050, (10050 + 50) / 100 = 101,
        // giving 10100 or 1.01. From 4 decimals on there is nothing left to round.
        if (roundEach >= 0 && roundEach < 4) {
            qint64 unit = 1;
            for (int d = roundEach; d < 4; ++d)
                unit *= 10;
            // Works on the absolute value and puts the sign back afterwards, because integer
            // division cuts towards zero and would round negative halves differently.
            const qint64 units = (std::abs(part) + unit / 2) / unit;
            part = (part < 0 ? -units : units) * unit;
        }
        scaled += part;
        // Once set, SumValue gives a double even if the fractions happen to add up to a whole
        // number.
        fraction = true;
    }
}

// Integers are written without decimals whatever the setting. Other values get 2 decimals when the
// setting is negative, and no more than 10.
QString NumberText(const QVariant &value, int decimals)
{
    if (value.typeId() == QMetaType::LongLong || value.typeId() == QMetaType::Int)
        return QString::number(value.toLongLong());
    return QString::number(value.toDouble(), 'f', decimals < 0 ? 2 : std::min(decimals, 10));
}

} // namespace GroupedGridDetail


int TGridSummaryScope::RecordCount() const
{
    if (!Model)
        return 0;
    // A negative Node means the whole grid, here and in the other methods that take a node.
    if (Node < 0)
        return int(Model->FOrder.size());
    const auto &node = Model->FNodes.at(Node);
    return node.End - node.First;
}

// Adds up any column over the scope's records, including one without a summary setting. It reads
// the source anew on each call and rounds no single value, unlike the stored sums, which follow
// RoundEach.
QVariant TGridSummaryScope::Sum(int column) const
{
    if (!Model || !Model->FSource)
        return {};
    TGroupedGridModel::TSum sum;
    const int first = Node < 0 ? 0 : Model->FNodes.at(Node).First;
    const int end = Node < 0 ? int(Model->FOrder.size()) : Model->FNodes.at(Node).End;
    for (int i = first; i < end; ++i)
        GroupedGridDetail::AddToSum(sum.Whole, sum.Scaled, sum.Fraction, sum.Any, Model->SourceValue(Model->FOrder[i], column));
    return Model->SumValue(sum);
}

TGroupedGridModel::TGroupedGridModel(QObject *parent) : QAbstractTableModel(parent) {}

TGroupedGridModel::~TGroupedGridModel()
{
    // The connected lambdas use this object's members, so they are cut off before those members
    // are destroyed.
    Disconnect();
}

// Removes only the connections made by Connect; other connections between the two models stay.
void TGroupedGridModel::Disconnect()
{
    for (const auto &connection : FConnections)
        disconnect(connection);
    FConnections.clear();
}

void TGroupedGridModel::Connect()
{
    QAbstractItemModel *s = FSource;
    // Every structural change comes as a pair of signals: the first opens a model reset while the
    // old rows can still be read, the second rebuilds and closes it.
    const auto before = [this] { SourceAboutToChange(); };
    const auto after = [this] { SourceChanged(); };
    FConnections = {
        connect(s, &QAbstractItemModel::modelAboutToBeReset, this, before),
        connect(s, &QAbstractItemModel::modelReset, this, after),
        connect(s, &QAbstractItemModel::layoutAboutToBeChanged, this, before),
        connect(s, &QAbstractItemModel::layoutChanged, this, after),
        connect(s, &QAbstractItemModel::rowsAboutToBeInserted, this, before),
        connect(s, &QAbstractItemModel::rowsInserted, this, after),
        connect(s, &QAbstractItemModel::rowsAboutToBeRemoved, this, before),
        connect(s, &QAbstractItemModel::rowsRemoved, this, after),
        connect(s, &QAbstractItemModel::rowsAboutToBeMoved, this, before),
        connect(s, &QAbstractItemModel::rowsMoved, this, after),
        connect(s, &QAbstractItemModel::columnsAboutToBeInserted, this, before),
        connect(s, &QAbstractItemModel::columnsInserted, this, after),
        connect(s, &QAbstractItemModel::columnsAboutToBeRemoved, this, before),
        connect(s, &QAbstractItemModel::columnsRemoved, this, after),
        connect(s, &QAbstractItemModel::dataChanged, this,
                [this](const QModelIndex &from, const QModelIndex &to) { SourceDataChanged(from, to); }),
        connect(s, &QAbstractItemModel::headerDataChanged, this,
                [this](Qt::Orientation orientation, int first, int last) {
                    // Columns are passed on one to one, so the section numbers hold as they are.
                    // Vertical headers are not passed on, as rows here are not source rows.
                    if (orientation == Qt::Horizontal)
                        emit headerDataChanged(orientation, first, last);
                }),
        connect(s, &QObject::destroyed, this, [this] {
            // The source is already being destroyed, so the pointer is dropped before Build, which
            // then produces an empty grid without reading from it.
            beginResetModel();
            FConnections.clear();
            FSource = nullptr;
            Build();
            endResetModel();
        }),
    };
}

// Takes a new source or null. The model does not become the source's owner here.
void TGroupedGridModel::SetSourceModel(QAbstractItemModel *source)
{
    beginResetModel();
    Disconnect();
    FSource = source;
    // Groups of the old source are forgotten. Marking them as already kept stops Build from
    // calling KeepOpenGroups, which would look up old record numbers in the new source.
    FKeptOpen.clear();
    FOpenKept = true;
    if (FSource)
        Connect();
    Build();
    endResetModel();
}

// Runs before the source's rows move. This is the last moment when FOrder still matches the source
// and group keys can be read through it.
void TGroupedGridModel::SourceAboutToChange()
{
    // Only the first change since the last Build reads the keys. After it FOrder is out of date,
    // so later changes in the same batch must not read them again.
    if (!FOpenKept)
        KeepOpenGroups();
    if (FUpdateDepth > 0) {
        FDirty = true;
        return;
    }
    // Several announcements may come before one rebuild; FResetOpen keeps beginResetModel from
    // being called twice.
    if (!FResetOpen) {
        beginResetModel();
        FResetOpen = true;
    }
}

void TGroupedGridModel::SourceChanged()
{
    if (FUpdateDepth > 0) {
        FDirty = true;
        return;
    }
    Regroup();
}

// Cell edits have no signal beforehand, so no reset is open here. Regroup opens its own, and the
// repaint path needs none.
void TGroupedGridModel::SourceDataChanged(const QModelIndex &from, const QModelIndex &to)
{
    if (FUpdateDepth > 0) {
        FDirty = true;
        return;
    }
    // A value that orders, groups or sums rows regroups them; any other repaints its rows.
    const auto orders = [this](int column) {
        if (column == FSortColumn || std::find(FGroupColumns.begin(), FGroupColumns.end(), column) != FGroupColumns.end())
            return true;
        // Any summary kind counts, not only Sum, so an edit in a column with a Count also
        // rebuilds.
        const TGridColumnOptions &options = ColumnOptions(column);
        return options.GroupSummary.Kind != TGridSummaryKind::None || options.FooterSummary.Kind != TGridSummaryKind::None;
    };
    // An invalid corner gives no usable range, so the change is taken to touch everything.
    bool regroup = !from.isValid() || !to.isValid();
    for (int c = from.column(); c <= to.column() && !regroup; ++c)
        regroup = orders(c);
    if (regroup) {
        Regroup();
        return;
    }
    for (int r = from.row(); r <= to.row(); ++r) {
        // Source rows are scattered over the grid, so each is looked up and reported alone. -1
        // means that the record lies in a closed group and needs no repaint.
        const int shown = r < int(FShownRowOf.size()) ? FShownRowOf[r] : -1;
        if (shown >= 0)
            emit dataChanged(index(shown, from.column()), index(shown, to.column()));
    }
}

// Rebuilds everything inside one reset, either the one SourceAboutToChange left open or one opened
// here. Either way it is closed here exactly once.
void TGroupedGridModel::Regroup()
{
    const bool own = !FResetOpen;
    if (own)
        beginResetModel();
    FResetOpen = false;
    Build();
    endResetModel();
}

// Calls may be nested, and each needs its own EndUpdate. Until the last one, changes only mark the
// model as dirty.
void TGroupedGridModel::BeginUpdate()
{
    ++FUpdateDepth;
}

void TGroupedGridModel::EndUpdate()
{
    // A call without a matching BeginUpdate is ignored, and inner calls only lower the depth.
    // After two BeginUpdate calls only the second EndUpdate regroups.
    if (FUpdateDepth == 0 || --FUpdateDepth > 0)
        return;
    // A reset can be open without FDirty when the update began between a source's two signals, so
    // it is checked too and closed by Regroup.
    if (FDirty || FResetOpen) {
        FDirty = false;
        Regroup();
    }
}

// For a column without settings gives a shared default, so callers need no range check. The
// reference into FOptions does not outlive a resize of that vector.
const TGridColumnOptions &TGroupedGridModel::ColumnOptions(int column) const
{
    static const TGridColumnOptions none;
    return column >= 0 && column < int(FOptions.size()) ? FOptions[column] : none;
}

void TGroupedGridModel::SetColumnOptions(int column, TGridColumnOptions options)
{
    if (column < 0)
        return;
    // Grows the list on demand, so columns can be set up before there is a source; Build never
    // shrinks it.
    if (column >= int(FOptions.size()))
        FOptions.resize(column + 1);
    FOptions[column] = std::move(options);
    SettingChanged();
}

// Marks the model dirty. Outside an update it plays a one-step update, so that the rebuild takes
// the same path through EndUpdate as a batch does.
void TGroupedGridModel::SettingChanged()
{
    FDirty = true;
    if (FUpdateDepth == 0) {
        ++FUpdateDepth;
        EndUpdate();
    }
}

void TGroupedGridModel::SetGroupFooters(TGridFooterMode mode)
{
    FFooterMode = mode;
    SettingChanged();
}

// Styles affect only how data rows look, so the shown rows are repainted and nothing is regrouped.
void TGroupedGridModel::SetRowStyle(TRowStyleHook hook)
{
    FRowStyle = std::move(hook);
    if (!FRows.empty())
        emit dataChanged(index(0, 0), index(int(FRows.size()) - 1, std::max(0, columnCount() - 1)));
}

int TGroupedGridModel::SourceColumnCount() const
{
    return FSource ? FSource->columnCount() : 0;
}

QVariant TGroupedGridModel::SourceValue(int row, int column, int role) const
{
    return FSource ? FSource->data(FSource->index(row, column), role) : QVariant();
}

// With no nodes the earlier keys stay, so a source that is emptied and filled again gets its open
// groups back. With nodes present the set is replaced, even by an empty one.
void TGroupedGridModel::KeepOpenGroups()
{
    if (!FNodes.empty()) {
        FKeptOpen.clear();
        for (int n = 0; n < int(FNodes.size()); ++n)
            if (FNodes[n].Expanded)
                FKeptOpen.insert(PathKey(n));
    }
    FOpenKept = true;
}

// Recomputes everything derived from source and settings. Must run inside a model reset, since it
// replaces the rows without signals. The steps depend on each other: group columns, record order,
// nodes, sums, rows.
void TGroupedGridModel::Build()
{
    // The open groups are remembered by their values, so a regroup keeps them open; after a
    // change of the source's rows they were read before the change.
    if (!FOpenKept)
        KeepOpenGroups();
    // The next rebuild has to read the open groups afresh, as the user may open or close some
    // until then.
    FOpenKept = false;
    FNodes.clear();
    FTopNodes.clear();
    FOrder.clear();
    FSumColumns.clear();
    FFooterSumColumns.clear();
    FNodeSums.clear();
    FFooterSums.clear();
    const int count = FSource ? FSource->rowCount() : 0;
    const int columns = SourceColumnCount();
    // Only grows, so that FOptions[c] below is valid for each source column.
    if (int(FOptions.size()) < columns)
        FOptions.resize(columns);

    std::vector<int> groupColumns;
    for (int c = 0; c < columns; ++c)
        if (FOptions[c].GroupIndex >= 0)
            groupColumns.push_back(c);
    // Columns with the same GroupIndex keep their column order.
    std::stable_sort(groupColumns.begin(), groupColumns.end(),
                     [this](int a, int b) { return FOptions[a].GroupIndex < FOptions[b].GroupIndex; });
    if (groupColumns != FGroupColumns) {
        // A column that stays grouped keeps its direction even if its level changes; a newly
        // grouped one starts ascending.
        std::vector<Qt::SortOrder> order(groupColumns.size(), Qt::AscendingOrder);
        for (size_t i = 0; i < groupColumns.size(); ++i)
            for (size_t j = 0; j < FGroupColumns.size(); ++j)
                if (FGroupColumns[j] == groupColumns[i] && j < FGroupOrder.size())
                    order[i] = FGroupOrder[j];
        FGroupColumns = groupColumns;
        FGroupOrder = order;
    }

    FAlignment.assign(columns, Qt::AlignLeft | Qt::AlignVCenter);
    for (int c = 0; c < columns; ++c) {
        // The first source row speaks for the whole column; without rows the header's alignment is
        // used. Without a source there are no columns, so the loop does not run and FSource is not
        // touched.
        const QVariant align = count > 0 ? SourceValue(0, c, Qt::TextAlignmentRole)
                                         : FSource->headerData(c, Qt::Horizontal, Qt::TextAlignmentRole);
        if (align.isValid())
            FAlignment[c] = Qt::Alignment(align.toInt());
    }

    FOrder.resize(count);
    for (int r = 0; r < count; ++r)
        FOrder[r] = r;
    // Orders records inside the groups. A grouped sort column is left out, since its direction is
    // held in FGroupOrder and its values are equal within a group.
    if (FSortColumn >= 0 && FSortColumn < columns
        && std::find(FGroupColumns.begin(), FGroupColumns.end(), FSortColumn) == FGroupColumns.end()) {
        const GroupedGridDetail::TKeys keys = GroupedGridDetail::ReadKeys(*FSource, FSortColumn, count);
        const bool ascending = FSortOrder == Qt::AscendingOrder;
        // Stable in both directions: records with equal keys keep the source's order, also when
        // descending.
        std::stable_sort(FOrder.begin(), FOrder.end(), [&](int a, int b) {
            const int c = keys.Compare(a, b);
            return ascending ? c < 0 : c > 0;
        });
    }
    const int levels = int(FGroupColumns.size());
    std::vector<std::vector<int>> ranks(levels);
    for (int g = 0; g < levels; ++g)
        ranks[g] = GroupedGridDetail::GroupRanks(GroupedGridDetail::ReadKeys(*FSource, FGroupColumns[g], count), count, FGroupOrder[g]);
    if (levels > 0) {
        // Runs after the record sort and is stable, so records with equal ranks on all levels keep
        // the order made above. Comparing small integers avoids comparing the values again.
        std::stable_sort(FOrder.begin(), FOrder.end(), [&](int a, int b) {
            for (int g = 0; g < levels; ++g)
                if (ranks[g][a] != ranks[g][b])
                    return ranks[g][a] < ranks[g][b];
            return false;
        });
        // Groups in preorder: a record whose value differs from the one before at level g
        // closes the open groups from g down and opens new ones.
        std::vector<int> open(levels, -1), lastChild(levels, -1);
        int lastTop = -1;
        for (int i = 0; i < count; ++i) {
            const int r = FOrder[i];
            int from = 0;
            if (i > 0) {
                const int p = FOrder[i - 1];
                // Starts at levels, meaning no difference: a record with the same values opens no
                // node and simply extends the current ones.
                from = levels;
                for (int g = 0; g < levels; ++g)
                    if (ranks[g][r] != ranks[g][p]) {
                        from = g;
                        break;
                    }
            }
            for (int g = from; g < levels; ++g) {
                if (open[g] >= 0)
                    FNodes[open[g]].End = i;
                TNode node;
                node.Level = g;
                node.First = i;
                node.Parent = g > 0 ? open[g - 1] : -1;
                const int id = int(FNodes.size());
                FNodes.push_back(node);
                if (g == 0) {
                    if (lastTop >= 0)
                        FNodes[lastTop].NextSibling = id;
                    lastTop = id;
                    FTopNodes.push_back(id);
                } else {
                    // Taken only after push_back, which may move the nodes in memory. open[g - 1]
                    // is already the new parent, because the loop runs from the outer level
                    // inwards.
                    TNode &parent = FNodes[open[g - 1]];
                    if (parent.FirstChild < 0)
                        parent.FirstChild = id;
                    else
                        FNodes[lastChild[g]].NextSibling = id;
                }
                lastChild[g] = id;
                open[g] = id;
            }
        }
        for (int g = 0; g < levels; ++g)
            if (open[g] >= 0)
                FNodes[open[g]].End = count;
        // With no kept keys the nodes keep the state they were created with.
        if (!FKeptOpen.isEmpty())
            for (int n = 0; n < int(FNodes.size()); ++n)
                FNodes[n].Expanded = FKeptOpen.contains(PathKey(n));
    }

    // Sums, read once per regroup.
    for (int c = 0; c < columns; ++c) {
        if (FOptions[c].GroupSummary.Kind == TGridSummaryKind::Sum && levels > 0)
            FSumColumns.push_back(c);
        if (FOptions[c].FooterSummary.Kind == TGridSummaryKind::Sum)
            FFooterSumColumns.push_back(c);
    }
    // A column with both a group sum and a footer sum must be read only once, so the two lists are
    // merged without duplicates.
    std::vector<int> summed = FSumColumns;
    summed.insert(summed.end(), FFooterSumColumns.begin(), FFooterSumColumns.end());
    std::sort(summed.begin(), summed.end());
    summed.erase(std::unique(summed.begin(), summed.end()), summed.end());
    if (!summed.empty()) {
        // One flat table, node by node: with 3 summed columns, slot 1 of node 2 is at 2 * 3 + 1 =
        // 7. SummaryValue uses the same formula.
        FNodeSums.assign(FNodes.size() * FSumColumns.size(), TSum());
        FFooterSums.assign(FFooterSumColumns.size(), TSum());
        // The deepest groups add up their records; every record also reaches its ancestors.
        std::vector<int> leafOf(count, -1);
        // Maps a position in FOrder, not a source row, to its deepest group. Without grouping it
        // stays -1 and the walk over parents ends at once.
        for (int n = 0; n < int(FNodes.size()); ++n)
            if (FNodes[n].Level == levels - 1)
                for (int i = FNodes[n].First; i < FNodes[n].End; ++i)
                    leafOf[i] = n;
        for (int c : summed) {
            const auto groupSlot = std::find(FSumColumns.begin(), FSumColumns.end(), c);
            const auto footerSlot = std::find(FFooterSumColumns.begin(), FFooterSumColumns.end(), c);
            for (int i = 0; i < count; ++i) {
                const QVariant value = SourceValue(FOrder[i], c);
                if (footerSlot != FFooterSumColumns.end()) {
                    TSum &sum = FFooterSums[footerSlot - FFooterSumColumns.begin()];
                    // Footer and group sums are added separately because each may round single
                    // values differently.
                    GroupedGridDetail::AddToSum(sum.Whole, sum.Scaled, sum.Fraction, sum.Any, value,
                                                FOptions[c].FooterSummary.RoundEach);
                }
                if (groupSlot != FSumColumns.end())
                    for (int n = leafOf[i]; n >= 0; n = FNodes[n].Parent) {
                        TSum &sum = FNodeSums[n * FSumColumns.size() + (groupSlot - FSumColumns.begin())];
                        GroupedGridDetail::AddToSum(sum.Whole, sum.Scaled, sum.Fraction, sum.Any, value,
                                                    FOptions[c].GroupSummary.RoundEach);
                    }
            }
        }
    }
    BuildRows();
}

// Names a group by column, form and value for each level down to its own, read from its first
// record. Grouped by columns 2 and 0 with values "A" and 5, the inner key is 2/3/A and 0/1/5, each
// closed by the 0x1f character. Column numbers in the key keep a group from matching one made by
// another column.
QString TGroupedGridModel::PathKey(int node) const
{
    QString key;
    const int record = FOrder.at(FNodes[node].First);
    for (int g = 0; g <= FNodes[node].Level && g < int(FGroupColumns.size()); ++g) {
        quint8 form = GroupedGridDetail::kNull;
        double number = 0;
        QString text;
        GroupedGridDetail::KeyOf(SourceValue(record, FGroupColumns[g]), form, number, text);
        // 17 significant digits tell any two different doubles apart, so close values do not share
        // a key.
        key += QString::number(FGroupColumns[g]) + u'/' + QString::number(form) + u'/'
             + (form == GroupedGridDetail::kText ? text : QString::number(number, 'g', 17)) + QChar(0x1f);
    }
    return key;
}

// Appends a node's block: group row, then subgroups or records, then the footer. Index means a
// node for group and footer rows but a source row for data rows. With all set, every level counts
// as open and Expanded is left alone.
void TGroupedGridModel::AppendNode(std::vector<TGridRow> &rows, int node, bool all) const
{
    const TNode &n = FNodes[node];
    rows.push_back({TGridRowKind::Group, n.Level, node});
    const bool open = all || n.Expanded;
    if (open) {
        if (n.FirstChild >= 0) {
            for (int child = n.FirstChild; child >= 0; child = FNodes[child].NextSibling)
                AppendNode(rows, child, all);
        } else {
            const int depth = GroupLevelCount();
            for (int i = n.First; i < n.End; ++i)
                rows.push_back({TGridRowKind::Data, depth, FOrder[i]});
        }
    }
    // A closed group has a footer only in the Always mode. SetExpanded relies on the footer being
    // the last row of the block.
    if (HasGroupSummaries()
        && (FFooterMode == TGridFooterMode::Always || (FFooterMode == TGridFooterMode::WhenExpanded && open)))
        rows.push_back({TGridRowKind::GroupFooter, n.Level, node});
}

// Sends no signals, so callers wrap it in a model reset.
void TGroupedGridModel::BuildRows()
{
    FRows.clear();
    if (FGroupColumns.empty()) {
        FRows.reserve(FOrder.size());
        for (int record : FOrder)
            FRows.push_back({TGridRowKind::Data, 0, record});
    } else {
        for (int top : FTopNodes)
            AppendNode(FRows, top, false);
    }
    // The way back from source row to shown row, used by SourceDataChanged; -1 marks records
    // hidden in closed groups.
    FShownRowOf.assign(FOrder.size(), -1);
    for (int r = 0; r < int(FRows.size()); ++r)
        if (FRows[r].Kind == TGridRowKind::Data && FRows[r].Index < int(FShownRowOf.size()))
            FShownRowOf[FRows[r].Index] = r;
}

// Gives the rows as if every group were open, without changing what the views show.
std::vector<TGridRow> TGroupedGridModel::ExpandedRows() const
{
    if (FGroupColumns.empty())
        return FRows;
    std::vector<TGridRow> rows;
    // An upper bound: each record appears once, and each node gives at most a group row and a
    // footer.
    rows.reserve(FOrder.size() + FNodes.size() * 2);
    for (int top : FTopNodes)
        AppendNode(rows, top, true);
    return rows;
}

// Opens the levels below the given one and closes the rest: 0 closes everything, 1 opens only the
// top groups. Returns whether anything changed, and resets the model only then.
bool TGroupedGridModel::ExpandToLevel(int level)
{
    bool changed = false;
    for (TNode &node : FNodes) {
        const bool open = node.Level < level;
        changed = changed || node.Expanded != open;
        node.Expanded = open;
    }
    if (changed) {
        beginResetModel();
        BuildRows();
        endResetModel();
    }
    return changed;
}

bool TGroupedGridModel::IsExpanded(int row) const
{
    return row >= 0 && row < int(FRows.size()) && FRows[row].Kind == TGridRowKind::Group && FNodes[FRows[row].Index].Expanded;
}

// Builds the group's block before and after the change and reports the difference as removed and
// inserted rows, so views keep their selection and scrolling elsewhere. Rows that are not group
// rows are ignored.
void TGroupedGridModel::SetExpanded(int row, bool expanded, bool recursive)
{
    if (row < 0 || row >= int(FRows.size()) || FRows[row].Kind != TGridRowKind::Group)
        return;
    const int node = FRows[row].Index;
    std::vector<TGridRow> before;
    AppendNode(before, node, false);
    FNodes[node].Expanded = expanded;
    // Nodes are in preorder, so the descendants follow the node directly; the first one outside
    // its range or not deeper ends the loop.
    if (recursive)
        for (int n = node + 1; n < int(FNodes.size()) && FNodes[n].First < FNodes[node].End && FNodes[n].Level > FNodes[node].Level; ++n)
            FNodes[n].Expanded = expanded;
    std::vector<TGridRow> after;
    AppendNode(after, node, false);
    // The group row stays; a footer shown both before and after stays at the block's end.
    const bool footerStays = before.size() > 1 && after.size() > 1 && before.back().Kind == TGridRowKind::GroupFooter
                          && after.back().Kind == TGridRowKind::GroupFooter;
    const int keep = footerStays ? 1 : 0;
    // Counts the rows between the group row and a footer that stays. Closing a group of 3 records
    // with a footer in Always mode: 5 rows before, 2 after, so 5 - 1 - 1 = 3 removed and 0
    // inserted.
    const int removed = int(before.size()) - 1 - keep;
    const int inserted = int(after.size()) - 1 - keep;
    if (removed > 0) {
        beginRemoveRows({}, row + 1, row + removed);
        FRows.erase(FRows.begin() + row + 1, FRows.begin() + row + 1 + removed);
        endRemoveRows();
    }
    if (inserted > 0) {
        beginInsertRows({}, row + 1, row + inserted);
        FRows.insert(FRows.begin() + row + 1, after.begin() + 1, after.begin() + 1 + inserted);
        endInsertRows();
    }
    // Rows below the block have moved too, so the whole map is made again.
    FShownRowOf.assign(FOrder.size(), -1);
    for (int r = 0; r < int(FRows.size()); ++r)
        if (FRows[r].Kind == TGridRowKind::Data)
            FShownRowOf[FRows[r].Index] = r;
    // The group row itself was neither removed nor inserted, but its Expanded role changed and
    // needs a repaint.
    emit dataChanged(index(row, 0), index(row, std::max(0, columnCount() - 1)));
}

// Outside the range gives a data row with Index -1, so callers can tell it from a real record.
TGridRow TGroupedGridModel::RowAt(int row) const
{
    return row >= 0 && row < int(FRows.size()) ? FRows[row] : TGridRow{TGridRowKind::Data, 0, -1};
}

// Group summaries count only while something is grouped; AppendNode asks this before it adds
// footers.
bool TGroupedGridModel::HasGroupSummaries() const
{
    if (FGroupColumns.empty())
        return false;
    return std::any_of(FOptions.begin(), FOptions.end(),
                       [](const TGridColumnOptions &o) { return o.GroupSummary.Kind != TGridSummaryKind::None; });
}

bool TGroupedGridModel::HasFooterSummaries() const
{
    return std::any_of(FOptions.begin(), FOptions.end(),
                       [](const TGridColumnOptions &o) { return o.FooterSummary.Kind != TGridSummaryKind::None; });
}

// Invalid when no number was met, so the cell stays empty instead of showing 0. Integers alone
// give an integer, otherwise both parts are joined: whole 3 and scaled 25000 give 5.5.
QVariant TGroupedGridModel::SumValue(const TSum &sum) const
{
    if (!sum.Any)
        return {};
    if (!sum.Fraction)
        return sum.Whole;
    return double(sum.Whole) + double(sum.Scaled) / 10000.0;
}

// Finds the column's place in the sum tables, which hold only summed columns; -1 if it has no sum
// there.
int TGroupedGridModel::SumSlot(int column, bool footer) const
{
    const std::vector<int> &columns = footer ? FFooterSumColumns : FSumColumns;
    const auto it = std::find(columns.begin(), columns.end(), column);
    return it == columns.end() ? -1 : int(it - columns.begin());
}

QVariant TGroupedGridModel::SummaryValue(const TGridSummary &summary, int node, int column, bool footer) const
{
    switch (summary.Kind) {
    case TGridSummaryKind::Sum: {
        const int slot = SumSlot(column, footer);
        if (slot < 0)
            return {};
        return SumValue(footer ? FFooterSums[slot] : FNodeSums[node * FSumColumns.size() + slot]);
    }
    case TGridSummaryKind::Count:
        // Counts records, not filled cells, so the column does not matter. Node -1 counts the
        // whole grid.
        return TGridSummaryScope{this, node, -1}.RecordCount();
    default:
        return {};
    }
}

// A negative node selects the grid's footer, any other the group's sums. A Text hook is asked even
// when the value is invalid, so it can supply a text for an empty sum.
QString TGroupedGridModel::SummaryText(const TGridSummary &summary, int node, int level, int column) const
{
    if (summary.Kind == TGridSummaryKind::None)
        return {};
    const QVariant value = SummaryValue(summary, node, column, node < 0);
    if (summary.Text)
        return summary.Text(value, TGridSummaryScope{this, node, level});
    if (!value.isValid())
        return {};
    return GroupedGridDetail::NumberText(value, summary.Decimals);
}

QString TGroupedGridModel::FooterText(int column) const
{
    return SummaryText(ColumnOptions(column).FooterSummary, -1, -1, column);
}

QVariant TGroupedGridModel::FooterValue(int column) const
{
    return SummaryValue(ColumnOptions(column).FooterSummary, -1, column, true);
}

QString TGroupedGridModel::SourceText(int row, int column, TGridRowKind kind, bool forExport) const
{
    const QVariant shown = SourceValue(row, column, Qt::DisplayRole);
    QString text = shown.typeId() == QMetaType::QString ? shown.toString() : shown.toString();
    const TGridColumnOptions &options = ColumnOptions(column);
    // An export without its own hook falls back to the display hook.
    const TGridTextHook &hook = forExport && options.ExportText ? options.ExportText : options.DisplayText;
    if (hook)
        hook(TGridTextArgs{column, row, kind, SourceValue(row, column)}, text);
    return text;
}

// A group row has text only in the column it is grouped by. Its first record stands for the group,
// since its records share that value.
QString TGroupedGridModel::CellText(const TGridRow &row, int column, bool forExport) const
{
    switch (row.Kind) {
    case TGridRowKind::Data:
        return SourceText(row.Index, column, TGridRowKind::Data, forExport);
    case TGridRowKind::Group:
        if (row.Level < int(FGroupColumns.size()) && FGroupColumns[row.Level] == column)
            return SourceText(FOrder[FNodes[row.Index].First], column, TGridRowKind::Group, forExport);
        return {};
    case TGridRowKind::GroupFooter:
        return SummaryText(ColumnOptions(column).GroupSummary, row.Index, row.Level, column);
    }
    return {};
}

QVariant TGroupedGridModel::CellValue(const TGridRow &row, int column) const
{
    switch (row.Kind) {
    case TGridRowKind::Data:
        return SourceValue(row.Index, column);
    case TGridRowKind::Group:
        if (row.Level < int(FGroupColumns.size()) && FGroupColumns[row.Level] == column)
            return SourceValue(FOrder[FNodes[row.Index].First], column);
        return {};
    case TGridRowKind::GroupFooter:
        return SummaryValue(ColumnOptions(column).GroupSummary, row.Index, column, false);
    }
    return {};
}

QString TGroupedGridModel::ColumnCaption(int column) const
{
    return FSource ? FSource->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString() : QString();
}

// Gives the caption and value, such as "City: Paris", or the value alone when the caption is
// switched off or empty. data() shows this in column 0, whichever column is grouped.
QString TGroupedGridModel::GroupText(const TGridRow &row, bool forExport) const
{
    if (row.Kind != TGridRowKind::Group || row.Level >= int(FGroupColumns.size()))
        return {};
    const int column = FGroupColumns[row.Level];
    const QString value = CellText(row, column, forExport);
    const QString caption = ColumnCaption(column);
    if (!ColumnOptions(column).CaptionInGroupRow || caption.isEmpty())
        return value;
    return caption + QStringLiteral(": ") + value;
}

// A data row counts as one record; group and footer rows count the records of their node,
// including those in subgroups.
int TGroupedGridModel::GroupRecordCount(const TGridRow &row) const
{
    if (row.Kind == TGridRowKind::Data)
        return 1;
    return TGridSummaryScope{this, row.Index, row.Level}.RecordCount();
}

// Gives source row numbers in shown order, also for closed groups; a negative node gives every
// record.
std::vector<int> TGroupedGridModel::NodeRecords(int node) const
{
    if (node < 0)
        return FOrder;
    return std::vector<int>(FOrder.begin() + FNodes.at(node).First, FOrder.begin() + FNodes.at(node).End);
}

bool TGroupedGridModel::NumberOf(const QVariant &value, double &number)
{
    bool whole = false;
    return GroupedGridDetail::NumberOf(value, number, whole);
}

Qt::Alignment TGroupedGridModel::ColumnAlignment(int column) const
{
    return column >= 0 && column < int(FAlignment.size()) ? FAlignment[column] : Qt::Alignment(Qt::AlignLeft | Qt::AlignVCenter);
}

int TGroupedGridModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(FRows.size());
}

int TGroupedGridModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : SourceColumnCount();
}

// Serves the grid's own roles first, then data rows, then group and footer rows. Styles and fonts
// of data rows take precedence over those of the source.
QVariant TGroupedGridModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= int(FRows.size()))
        return {};
    const TGridRow &row = FRows[index.row()];
    const int column = index.column();
    switch (role) {
    case TGridRole::RowKind: return int(row.Kind);
    case TGridRole::Level: return row.Level;
    case TGridRole::Expanded: return row.Kind == TGridRowKind::Group && FNodes[row.Index].Expanded;
    case TGridRole::SourceRow: return row.Kind == TGridRowKind::Data ? row.Index : -1;
    default: break;
    }
    if (row.Kind == TGridRowKind::Data) {
        if (role == Qt::DisplayRole)
            return CellText(row, column);
        // The hook receives the source row, not the shown one, and is called for each role that
        // reaches this point, so it should be quick.
        const TGridRowStyle style = FRowStyle ? FRowStyle(row.Index) : TGridRowStyle::Normal;
        if (style != TGridRowStyle::Normal) {
            if (role == Qt::ForegroundRole && style == TGridRowStyle::Deleted)
                return QBrush(QColor(Qt::gray));
            if (role == Qt::BackgroundRole && style == TGridRowStyle::Marked)
                return QBrush(QColor(0xff, 0xf2, 0xb3));
            if (role == Qt::FontRole) {
                QFont font;
                font.setStrikeOut(style == TGridRowStyle::Deleted);
                font.setBold(style == TGridRowStyle::Marked);
                return font;
            }
        }
        // Roles the style does not decide come from the source, such as the alignment of a marked
        // row.
        return SourceValue(row.Index, column, role);
    }
    if (role == Qt::DisplayRole)
        return row.Kind == TGridRowKind::Group && column == 0 ? GroupText(row) : CellText(row, column);
    if (role == Qt::EditRole)
        return CellValue(row, column);
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(ColumnAlignment(column));
    if (role == Qt::FontRole) {
        QFont font;
        font.setBold(true);
        return font;
    }
    return {};
}

// Only data rows can be edited. Nothing is signalled here: the source's own dataChanged comes back
// through SourceDataChanged, which repaints or regroups.
bool TGroupedGridModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (!index.isValid() || index.row() >= int(FRows.size()) || FRows[index.row()].Kind != TGridRowKind::Data || !FSource)
        return false;
    return FSource->setData(FSource->index(FRows[index.row()].Index, index.column()), value, role);
}

QVariant TGroupedGridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || !FSource)
        return {};
    return FSource->headerData(section, orientation, role);
}

bool TGroupedGridModel::setHeaderData(int section, Qt::Orientation orientation, const QVariant &value, int role)
{
    return FSource && FSource->setHeaderData(section, orientation, value, role);
}

Qt::ItemFlags TGroupedGridModel::flags(const QModelIndex &index) const
{
    if (!index.isValid() || index.row() >= int(FRows.size()))
        return Qt::NoItemFlags;
    const TGridRow &row = FRows[index.row()];
    if (row.Kind == TGridRowKind::Data && FSource)
        return FSource->flags(FSource->index(row.Index, index.column()));
    // Group and footer rows can be selected but not edited, which fits setData refusing them.
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

// Sorting a grouped column changes only the direction of its groups and leaves the record sort in
// place, so both can hold together. Columns that are out of range or not sortable are ignored.
void TGroupedGridModel::sort(int column, Qt::SortOrder order)
{
    if (column < 0) {
        // As in Qt's proxies: no column, the source's order.
        if (FSortColumn < 0)
            return;
        // Group directions are not touched; only the records inside the groups go back to the
        // source's order.
        FSortColumn = -1;
        SettingChanged();
        return;
    }
    if (column >= SourceColumnCount() || !ColumnOptions(column).Sortable)
        return;
    const auto group = std::find(FGroupColumns.begin(), FGroupColumns.end(), column);
    if (group != FGroupColumns.end()) {
        FGroupOrder[group - FGroupColumns.begin()] = order;
    } else {
        FSortColumn = column;
        FSortOrder = order;
    }
    SettingChanged();
}
