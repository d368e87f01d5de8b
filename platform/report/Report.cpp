/*
 * Carries a report from template to painted pages. TReport is the outer face and passes its work
 * to a TReportCore, which holds the template, variables, data sets, compiled bands and laid-out
 * pages. Prepare drives the path: variables, queries, Compile (which ties bands together and turns
 * names and fields into slots), then Layout. Evaluation later reads values through those slots,
 * falling back to the lookup callback. Compiled bands point into the template, so calls that
 * replace or open it for editing first go through Uncompile, which also discards the prepared
 * pages.
 */
#include "platform/report/Report.h"

#include "platform/report/Fr3Reader.h"
#include "platform/report/ReportEngine.h"
#include "platform/report/ReportFormat.h"

#include <QFileInfo>
#include <QPainter>
#include <algorithm>

namespace ReportDetail {

// Names every text may use besides variables and fields.
enum TSystemName { snPage, snTotalPages, snLine, snDate, snTime };
// System names take slots from -10 downwards, clear of variable slots (0 and up) and of -1, which
// marks a name bound to nothing.
constexpr int SystemSlotBase = -10;

// Leaves slot untouched when the name is not a system name, so the caller can go on to look for a
// variable.
bool SystemName(const QString &name, int &slot)
{
    static const QHash<QString, TSystemName> names = {
        {QStringLiteral("PAGE"), snPage},       {QStringLiteral("PAGE#"), snPage},
        {QStringLiteral("TOTALPAGES"), snTotalPages}, {QStringLiteral("TOTALPAGES#"), snTotalPages},
        {QStringLiteral("LINE"), snLine},       {QStringLiteral("LINE#"), snLine},
        {QStringLiteral("DATE"), snDate},       {QStringLiteral("TIME"), snTime},
    };
    const auto found = names.constFind(name.trimmed().toUpper());
    if (found == names.constEnd())
        return false;
    // NameValue undoes this subtraction: TIME is 4 in the enum, so its slot is -10 - 4 = -14, and
    // -10 - (-14) gives 4 again. Reordering the enum is harmless, but both places must use the
    // same formula.
    slot = SystemSlotBase - int(*found);
    return true;
}

// An expression as a template's property holds it, with or without the brackets of a text.
QString ExpressionSource(const QString &expression)
{
    // "[Total]" and " Total " both come out as "Total". The trim comes first because a blank
    // outside the brackets would hide them.
    const QString source = expression.trimmed();
    return source.startsWith(u'[') && source.endsWith(u']') ? source.mid(1, source.size() - 2) : source;
}

bool IsAggregateResetBand(TBandKind kind)
{
    return kind == TBandKind::GroupFooter || kind == TBandKind::Footer || kind == TBandKind::ReportSummary
        || kind == TBandKind::PageFooter;
}

} // namespace ReportDetail

// ---------------------------------------------------------------------------------------------
// Aggregates

void TAggregate::Reset()
{
    // Only the running figures are cleared. Function, argument and bands stay, so the same
    // aggregate can start adding again without a new Compile.
    Sum = 0;
    Count = 0;
    Min = Max = QVariant();
}

// COUNT and SUM give 0 when no row was added, while AVG, MIN and MAX give an empty value, so an
// empty group shows no false average.
QVariant TAggregate::Result() const
{
    // Sums keep four decimals, so that amounts add up as they read.
    const auto rounded = [](double value) { return std::round(value * 10000.0) / 10000.0; };
    // Rounding hides binary residue: 0.1 + 0.2 is held as 0.30000000000000004 and comes out as
    // 0.3. Sum itself stays unrounded, so the error does not build up from row to row.
    if (Function == QLatin1String("COUNT"))
        return Count;
    if (Function == QLatin1String("SUM"))
        return rounded(Sum);
    if (Function == QLatin1String("AVG"))
        return Count == 0 ? QVariant() : QVariant(rounded(Sum / double(Count)));
    if (Function == QLatin1String("MIN"))
        return Min;
    // Every function name not matched above ends here, so a new aggregate needs its own test
    // before this line.
    return Max;
}

// ---------------------------------------------------------------------------------------------
// Binding the template to the data

void TReportCore::Fail(const QString &action, const QString &why) const
{
    // A template without a file name is reported by its own name. The method always throws, so
    // callers need no return after it.
    const QString name = Template.FileName.isEmpty() ? Template.Name : Template.FileName;
    throw EReportError(CanNotText(QStringLiteral("%1 %2").arg(action, name), why));
}

// The slot is a position in DataSets and holds only until a data set is removed. SetDataSet
// therefore uncompiles before it changes the list.
int TReportCore::DataSetSlot(const QString &name) const
{
    const QString trimmed = name.trimmed();
    for (int i = 0; i < int(DataSets.size()); ++i)
        if (DataSets[i].Name.compare(trimmed, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

// Finds the row to read from the cursors: the layout's own stack while pages are being built,
// otherwise the cursors set for the band being read.
QVariant TReportCore::FieldOf(int dataSet, int field) const
{
    if (dataSet < 0 || dataSet >= int(DataSets.size()) || field < 0)
        return QVariant();
    IReportDataSet *set = DataSets[dataSet].Set.get();
    const TCursor *cursors = InLayout ? Stack.data() : ReadCursors;
    const int count = InLayout ? int(Stack.size()) : ReadCursorCount;
    // Searched from the innermost cursor outwards, so when nested bands walk the same data set,
    // the inner band's row wins.
    for (int i = count - 1; i >= 0; --i)
        if (cursors[i].DataSet == dataSet)
            return set->Value(cursors[i].Row, field);
    // A data set no band walks: its first row; rows the caller walks: where the caller stands.
    if (dynamic_cast<TReportRowSource *>(set))
        return set->Value(0, field);
    // The row count is asked first because an empty data set has no row 0 to read.
    return set->RowCount() > 0 ? set->Value(0, field) : QVariant();
}

// Variables, data sets and band bindings survive; what is dropped is whatever was derived from
// them. It must run before the template changes, since Bands and InfoByBand hold addresses of the
// template's bands.
void TReportCore::Uncompile()
{
    Compiled = false;
    Prepared = false;
    Bands.clear();
    InfoByBand.clear();
    Aggregates.clear();
    ClearLayout();
}

// PageCache and CacheOrder are emptied together here and in the setters below, as one describes
// the other. ReadBand is reset because it may point at a band that Uncompile has just freed.
void TReportCore::ClearLayout()
{
    ReadBand = nullptr;
    Instances.clear();
    CursorPool.clear();
    AggregatePool.clear();
    FixedPool.clear();
    Pages.clear();
    PageCache.clear();
    CacheOrder.clear();
}

// Compiles on demand, so a band can be measured or drawn without Prepare. The key is the band's
// address: a copy of a template band is not found and gives null.
TBandInfo *TReportCore::InfoOf(const TReportBand &band)
{
    if (!Compiled)
        Compile();
    const auto found = InfoByBand.find(&band);
    return found == InfoByBand.end() ? nullptr : found->second;
}

// System names are tried first, so a variable called PAGE or DATE is never reached through an
// expression. An unknown name gets -1, which sends NameValue to the lookup callback.
void TReportCore::BindNames(TReportExprNode &root) const
{
    ForEachNode(root, [this](TReportExprNode &node) {
        if (node.Op == TReportExprOp::Name && !ReportDetail::SystemName(node.Name, node.Slot))
            node.Slot = ValueIndex.value(node.Name.trimmed().toUpper(), -1);
    });
}

namespace ReportDetail {

// Ties headers, footers, groups and details to their data bands, in the order the bands stand
// on the page.
void LinkBands(std::vector<std::unique_ptr<TBandInfo>> &bands, const QString &fileName)
{
    std::vector<TBandInfo *> ordered;
    for (auto &band : bands)
        ordered.push_back(band.get());
    // The links follow from vertical position, not from the order in the template. The sort is
    // stable so that bands with the same Top keep their template order.
    std::stable_sort(ordered.begin(), ordered.end(),
                     [](const TBandInfo *a, const TBandInfo *b) { return a->Band->Top < b->Band->Top; });
    // Headers and group headers stand above their data band, so they wait here until the next data
    // band claims them.
    TBandInfo *pendingHeader = nullptr;
    std::vector<TBandInfo *> pendingGroups;
    std::vector<TBandInfo *> stack;   // open data bands, outer first
    for (TBandInfo *info : ordered) {
        const TBandKind kind = info->Band->Kind;
        if (kind == TBandKind::Header) {
            pendingHeader = info;
        } else if (kind == TBandKind::GroupHeader) {
            pendingGroups.push_back(info);
        } else if (IsDataBand(kind)) {
            const int level = DataLevel(kind);
            // Closes bands of the same or a deeper level before the new one opens. With levels 1,
            // 2, 2 the second 2 pops the first, and both become details of the level 1 band.
            while (!stack.empty() && DataLevel(stack.back()->Band->Kind) >= level)
                stack.pop_back();
            if (!stack.empty())
                stack.back()->Details.push_back(info);
            info->Header = pendingHeader;
            if (pendingHeader)
                pendingHeader->Data = info;
            // Groups are stored in page order, outermost first. Their footers are still empty and
            // are matched further down.
            for (TBandInfo *group : pendingGroups) {
                info->Groups.push_back({group, nullptr});
                group->Data = info;
            }
            pendingHeader = nullptr;
            pendingGroups.clear();
            stack.push_back(info);
        } else if (kind == TBandKind::Footer) {
            // A footer goes to the innermost open data band that has none yet, so the first footer
            // below a master and its detail closes the detail and the next one the master.
            for (auto it = stack.rbegin(); it != stack.rend(); ++it)
                if (!(*it)->Footer) {
                    (*it)->Footer = info;
                    info->Data = *it;
                    // Drops the bands nested inside the footer's owner but keeps the owner itself
                    // open. A later group footer can then still find the owner's groups. The break
                    // must follow, as the erase invalidates the iterator.
                    stack.erase(std::next(it).base() + 1, stack.end());
                    break;
                }
        } else if (kind == TBandKind::GroupFooter) {
            bool placed = false;
            // Searches backwards on both levels so that footers mirror headers: group headers A, B
            // above the data pair with footers in the order B, A.
            for (auto it = stack.rbegin(); it != stack.rend() && !placed; ++it)
                for (auto group = (*it)->Groups.rbegin(); group != (*it)->Groups.rend(); ++group)
                    if (!group->Footer) {
                        group->Footer = info;
                        info->Data = *it;
                        placed = true;
                        break;
                    }
            if (!placed)
                ReportSettings::Log(QStringLiteral("Report %1: the group footer %2 has no group header").arg(fileName, info->Band->Name));
        }
    }
    if (pendingHeader || !pendingGroups.empty())
        ReportSettings::Log(QStringLiteral("Report %1: a header or group header has no data band below it").arg(fileName));
}

} // namespace ReportDetail

// Called by Prepare before the queries, whose parameters may name these variables, and again by
// Compile. TemplateVariable remembers which values came from here, so they are worked out afresh
// while values from SetVariable are skipped.
void TReportCore::EvaluateVariables()
{
    // The template's own variables take their value once; the program's values stand.
    for (const auto &[name, expression] : Template.Variables) {
        const QString key = name.toUpper();
        if (ValueIndex.contains(key) && !TemplateVariable.contains(key))
            continue;
        QVariant value;
        std::unique_ptr<TReportExprNode> node = ParseExpression(expression);
        if (node) {
            // Names are bound against the values stored so far, so an expression can use the
            // variables listed before it.
            BindNames(*node);
            value = Evaluate(*node, *this);
        } else if (!expression.trimmed().isEmpty()) {
            // Text that does not parse as an expression becomes the value itself; blank text
            // leaves the value empty.
            value = expression;
        }
        if (!ValueIndex.contains(key)) {
            ValueIndex.insert(key, int(Values.size()));
            Values.push_back(value);
        } else {
            // Written into the existing slot, because expressions bound earlier refer to the
            // variable by that number.
            Values[ValueIndex.value(key)] = value;
        }
        TemplateVariable.insert(key);
    }
}

// Runs in two passes. The first creates, links and binds the bands of all pages; the second
// compiles the objects' expressions, which need those links to decide which rows an aggregate
// covers.
void TReportCore::Compile()
{
    using namespace ReportDetail;
    Uncompile();
    // Must come before any binding: a variable missing from ValueIndex at that point would be
    // bound as unknown.
    EvaluateVariables();

    Bands.resize(Template.Pages.size());
    for (int p = 0; p < int(Template.Pages.size()); ++p) {
        for (const TReportBand &band : Template.Pages[p].Bands) {
            // Each band info is allocated on its own so that its address holds while the list
            // grows; InfoByBand and the links between bands are plain pointers to it.
            auto info = std::make_unique<TBandInfo>();
            info->Band = &band;
            info->Page = p;
            InfoByBand[&band] = info.get();
            Bands[p].push_back(std::move(info));
        }
        // Linked page by page, so a header or group never attaches to a data band of another
        // template page.
        LinkBands(Bands[p], Template.FileName);
        for (auto &info : Bands[p]) {
            if (!info->Band->ChildName.isEmpty())
                for (auto &other : Bands[p])
                    if (other.get() != info.get() && other->Band->Name.compare(info->Band->ChildName, Qt::CaseInsensitive) == 0)
                        info->Child = other.get();
            if (IsDataBand(info->Band->Kind)) {
                const QString key = info->Band->Name.toUpper();
                // A binding made with SetBandDataSet takes precedence over the template's, even
                // when it is an empty name.
                const QString name = BandDataSets.contains(key) ? BandDataSets.value(key) : info->Band->DataSetName;
                info->DataSet = name.trimmed().isEmpty() ? -1 : DataSetSlot(name);
                // Keeps two cases apart that both have DataSet -1: a band that names no data set,
                // and a band whose named set is absent. Only the second counts as unbound.
                info->Unbound = !name.trimmed().isEmpty() && info->DataSet < 0;
                // A missing set matters only during Prepare and without a manual build. It then
                // stops the report, or is merely logged if SetMissingDataSetsEmpty was turned on.
                if (info->Unbound && !ManualBuild && StrictBinding) {
                    const QString why = QStringLiteral("the band %1 is bound to the data set \"%2\", which the report does not have")
                                            .arg(info->Band->Name, name);
                    if (!MissingSetsEmpty)
                        Fail(QStringLiteral("prepare report"), why);
                    ReportSettings::Log(QStringLiteral("Report %1: %2; it prints nothing").arg(Template.FileName, why));
                }
            }
        }
    }

    // Names and fields are bound once; aggregates learn which rows they add up.
    const auto bindTree = [&](TReportExprNode &root, TBandInfo *shown) {
        BindNames(root);
        ForEachNode(root, [&](TReportExprNode &node) {
            if (node.Op == TReportExprOp::Field) {
                // A field whose data set is unknown keeps slot -1, and FieldValue then asks the
                // lookup callback for it.
                node.Slot = DataSetSlot(node.Name);
                node.FieldIndex = node.Slot >= 0 ? DataSets[node.Slot].Set->FieldIndex(node.Field) : -1;
            } else if (node.Op == TReportExprOp::Call && IsAggregateName(node.Name)) {
                // The rows to add up come from the data band named in the call, else from the band
                // that the showing band belongs to, else from the page's first level 1 band. If
                // none is found, the node is left without an aggregate.
                TBandInfo *data = nullptr;
                const TReportExprNode *argument = nullptr;
                const auto bandNamed = [&](const TReportExprNode *n) -> TBandInfo * {
                    if (!n || n->Op != TReportExprOp::Name)
                        return nullptr;
                    for (auto &info : Bands[shown->Page])
                        if (info->Band->Name.compare(n->Name.trimmed(), Qt::CaseInsensitive) == 0 && IsDataBand(info->Band->Kind))
                            return info.get();
                    return nullptr;
                };
                // COUNT adds up no expression, so its band is the first argument; for the other
                // functions the band is the second, after the value.
                if (node.Name == QLatin1String("COUNT")) {
                    data = bandNamed(node.Args.empty() ? nullptr : node.Args[0].get());
                } else {
                    if (node.Args.empty())
                        return;
                    data = bandNamed(node.Args.size() > 1 ? node.Args[1].get() : nullptr);
                    if (!data && node.Args.size() > 1)
                        return;   // Min(a, b), Max(a, b)
                    argument = node.Args[0].get();
                }
                if (!data)
                    data = shown->Data;
                if (!data)
                    for (auto &info : Bands[shown->Page])
                        if (DataLevel(info->Band->Kind) == 1) {
                            data = info.get();
                            break;
                        }
                if (!data)
                    return;
                TAggregate aggregate;
                aggregate.Function = node.Name;
                // Points into the expression tree owned by the showing band, so aggregates and
                // trees must be discarded together, as Uncompile does.
                aggregate.Argument = argument;
                aggregate.Data = data;
                aggregate.Shown = shown;
                // Slot counts over the whole report, Position within the showing band. The third
                // aggregate of the report that is the first on its band has slot 2 and position 0;
                // AggregateValue uses Position for a band's saved values.
                aggregate.Position = int(shown->Aggregates.size());
                node.Slot = int(Aggregates.size());
                shown->Aggregates.push_back(node.Slot);
                Aggregates.push_back(aggregate);
            }
        });
    };
    // An expression wins over a data field, and a field counts only when its data set is named
    // too. With neither the result is null, which the barcode case takes as a sign to use its
    // text.
    const auto valueOf = [](const QString &expression, const QString &dataSet, const QString &field) -> std::unique_ptr<TReportExprNode> {
        if (!expression.trimmed().isEmpty()) {
            const QString source = ExpressionSource(expression);
            if (auto node = ParseExpression(source))
                return node;
            // Text that does not parse is treated as one plain name, so it can still be a variable
            // or be answered by the lookup callback.
            auto name = std::make_unique<TReportExprNode>();
            name->Op = TReportExprOp::Name;
            name->Name = source;
            return name;
        }
        if (!field.isEmpty() && !dataSet.isEmpty()) {
            auto node = std::make_unique<TReportExprNode>();
            node->Op = TReportExprOp::Field;
            node->Name = dataSet;
            node->Field = field;
            return node;
        }
        return nullptr;
    };
    for (auto &page : Bands)
        for (auto &info : page) {
            for (const TReportObject &object : info->Band->Objects) {
                TObjectInfo objectInfo;
                objectInfo.Object = &object;
                switch (object.Kind) {
                case TObjectKind::Text:
                    // Otherwise the whole text becomes a single literal part. That keeps brackets
                    // as written, and printing fields are filled in later by Evaluated.
                    if (object.AllowExpressions && !object.PrintingFields)
                        objectInfo.Text = CompileText(object.Text, object.ExprOpen, object.ExprClose);
                    else
                        objectInfo.Text.Parts.push_back({object.Text, nullptr});
                    break;
                case TObjectKind::Barcode:
                    objectInfo.Value = valueOf(object.Expression, object.DataSetName, object.DataField);
                    if (!objectInfo.Value)
                        objectInfo.Text = CompileText(object.Text, object.ExprOpen, object.ExprClose);
                    break;
                case TObjectKind::CheckBox:
                case TObjectKind::Picture:
                    objectInfo.Value = valueOf(object.Expression, object.DataSetName, object.DataField);
                    break;
                default:
                    break;
                }
                for (TTextPart &part : objectInfo.Text.Parts)
                    if (part.Expr)
                        bindTree(*part.Expr, info.get());
                if (objectInfo.Value)
                    bindTree(*objectInfo.Value, info.get());
                // Both sides must agree: the band has to allow stretching and at least one of its
                // texts has to ask for it.
                if (info->Band->Stretched && object.Kind == TObjectKind::Text && object.Stretch != TStretchMode::DontStretch)
                    info->Stretches = true;
                info->Objects.push_back(std::move(objectInfo));
            }
            if (info->Condition == nullptr && info->Band->Kind == TBandKind::GroupHeader) {
                // The empty data set and field leave the expression as the sole source, so a group
                // header with a blank condition gets none.
                info->Condition = valueOf(info->Band->Condition, QString(), QString());
                if (info->Condition)
                    bindTree(*info->Condition, info.get());
            }
        }
    // Set last, so a Compile that throws leaves the report uncompiled and the next use starts
    // again from the beginning.
    Compiled = true;
}

// ---------------------------------------------------------------------------------------------
// What expressions read

QVariant TReportCore::NameValue(const TReportExprNode &node)
{
    using namespace ReportDetail;
    if (node.Slot >= 0 && node.Slot < int(Values.size()))
        return Values[node.Slot];
    if (node.Slot <= SystemSlotBase) {
        switch (TSystemName(SystemSlotBase - node.Slot)) {
        // ReadPage counts from 0, printed page numbers from 1.
        case snPage: return qint64(ReadPage + 1);
        // Counts this report's own pages; appended reports keep pages and totals of their own.
        case snTotalPages: return qint64(Pages.size());
        // The line number of the innermost cursor, or 0 when no row is being read.
        case snLine: {
            const TCursor *cursors = InLayout ? Stack.data() : ReadCursors;
            const int count = InLayout ? int(Stack.size()) : ReadCursorCount;
            return qint64(count > 0 ? cursors[count - 1].Line : 0);
        }
        case snDate: return PrintMoment.date();
        case snTime: return PrintMoment.time();
        }
    }
    QVariant value;
    // The callback gets the name trimmed but in the template's own letter case, unlike the
    // variables, which are matched in upper case.
    if (Lookup && Lookup(node.Name.trimmed(), value))
        return value;
    return QVariant();
}

QVariant TReportCore::FieldValue(const TReportExprNode &node)
{
    if (node.Slot < 0) {
        QVariant value;
        // The callback sees a field as the data set name, a dot and the quoted field name, for
        // example Orders."Amount".
        if (Lookup && Lookup(QStringLiteral("%1.\"%2\"").arg(node.Name.trimmed(), node.Field), value))
            return value;
        return QVariant();
    }
    return FieldOf(node.Slot, node.FieldIndex);
}

QVariant TReportCore::AggregateValue(const TReportExprNode &node)
{
    if (node.Slot < 0 || node.Slot >= int(Aggregates.size()))
        return QVariant();
    const TAggregate &aggregate = Aggregates[node.Slot];
    // Saved values apply only to the band being read, because Position is an index into that
    // band's own list. Aggregates shown by other bands give their running result.
    if (ReadAggregates && aggregate.Shown == ReadBand)
        return ReadAggregates[aggregate.Position];
    return aggregate.Result();
}

// Builds the text from its parts in order. single is filled only when the whole text is one
// expression, and stays untouched for formats that match none of the cases below.
QString TReportCore::Evaluated(const TObjectInfo &info, QVariant *single)
{
    const TReportObject &object = *info.Object;
    if (object.PrintingFields) {
        QString text = object.Text;
        text.replace(QLatin1String("[Page #]"), QString::number(ReadPage + 1));
        text.replace(QLatin1String("[Total Pages]"), QString::number(Pages.size()));
        text.replace(QLatin1String("[Date & Time Printed]"), ReportFormat::ValueText(PrintMoment));
        return text;
    }
    QString text;
    for (const TTextPart &part : info.Text.Parts) {
        if (!part.Expr) {
            text += part.Literal;
            continue;
        }
        const QVariant value = Evaluate(*part.Expr, *this);
        // Exports keep the value of a text that shows it as a number, a date or as it is, not as a
        // flag; a number shown as a date is kept as that date.
        if (single && info.Text.SingleExpression()) {
            QDateTime moment;
            if (object.Format.Kind == TFormatKind::Text || object.Format.Kind == TFormatKind::Numeric)
                *single = value;
            else if (object.Format.Kind == TFormatKind::DateTime && !object.Format.FormatStr.isEmpty() && ReportFormat::ToDateTime(value, moment))
                *single = moment;
            else if (object.Format.Kind == TFormatKind::DateTime && ReportFormat::IsDateValue(value))
                *single = value;
        }
        double number = 0;
        // Only the zero part is left out: "Qty: [n]" with n = 0 prints "Qty: ". A string "0" is
        // kept, since the test is meant for numeric values.
        if (object.HideZeros && ReportFormat::ToNumber(value, number) && value.typeId() != QMetaType::QString && number == 0)
            continue;
        text += ReportFormat::ApplyDisplayFormat(object.Format, value);
    }
    return text;
}

// ---------------------------------------------------------------------------------------------
// TReport

TReport::TReport() : FEngine(std::make_unique<TReportCore>(*this))
{
}

TReport::~TReport() = default;

void TReport::LoadFromFile(const QString &fileName)
{
    SetTemplate(ReadFr3File(fileName));
}

void TReport::LoadFromData(const QByteArray &data, const QString &name)
{
    SetTemplate(ReadFr3(data, name));
}

void TReport::SetTemplate(TReportTemplate reportTemplate)
{
    // Has to come before the assignment, because the compiled bands point into the template being
    // replaced.
    FEngine->Uncompile();
    FEngine->Template = std::move(reportTemplate);
    FEngine->HasTemplate = true;
}

const TReportTemplate &TReport::Template() const
{
    return FEngine->Template;
}

// Finish the changes before calling anything that compiles, such as Prepare or BandHeight; bands
// added or moved after that would leave compiled pointers behind. Pages prepared earlier are gone
// after this call.
TReportTemplate &TReport::EditTemplate()
{
    FEngine->Uncompile();
    return FEngine->Template;
}

QString TReport::FileName() const
{
    return FEngine->Template.FileName;
}

void TReport::SetTitle(const QString &title)
{
    FEngine->Title = title;
}

// Falls back from the title that was set to the template's name, then to the file name without
// folder and last suffix, so "Sales.fr3" gives "Sales".
QString TReport::Title() const
{
    if (!FEngine->Title.isEmpty())
        return FEngine->Title;
    if (!FEngine->Template.Name.isEmpty())
        return FEngine->Template.Name;
    return QFileInfo(FEngine->Template.FileName).completeBaseName();
}

const TReportBand *TReport::BandByTag(int tag) const
{
    return FEngine->Template.BandByTag(tag);
}

bool TReport::SetPicture(const QString &objectName, const QImage &picture)
{
    TReportObject *object = FEngine->Template.ObjectByName(objectName);
    if (!object)
        return false;
    object->Picture = picture;
    // The object is changed in place and no binding depends on its picture, so the layout stands
    // and only rendered pages are dropped.
    FEngine->PageCache.clear();
    FEngine->CacheOrder.clear();
    return true;
}

void TReport::SetVariable(const QString &name, const QVariant &value)
{
    const QString key = name.trimmed().toUpper();
    // From now on the value belongs to the program, and EvaluateVariables no longer replaces it
    // with the template's expression.
    FEngine->TemplateVariable.remove(key);
    const auto found = FEngine->ValueIndex.constFind(key);
    if (found != FEngine->ValueIndex.constEnd()) {
        // Bound expressions find the new value through the same slot, so a known variable can
        // change without losing the prepared layout. A new name costs a fresh Prepare.
        FEngine->Values[*found] = value;
    } else {
        FEngine->ValueIndex.insert(key, int(FEngine->Values.size()));
        FEngine->Values.push_back(value);
        FEngine->Uncompile();   // texts that name it are bound again
    }
    FEngine->PageCache.clear();
    FEngine->CacheOrder.clear();
}

QVariant TReport::Variable(const QString &name) const
{
    const int slot = FEngine->ValueIndex.value(name.trimmed().toUpper(), -1);
    return slot >= 0 ? FEngine->Values[slot] : QVariant();
}

// A null data set removes the one of that name. Since the query mark is cleared as well, a
// template query of the same name runs again at the next Prepare.
void TReport::SetDataSet(const QString &name, std::shared_ptr<IReportDataSet> dataSet)
{
    FEngine->Uncompile();
    FEngine->QueryDataSets.remove(name.trimmed().toUpper());   // the program's data set stands
    const int slot = FEngine->DataSetSlot(name);
    if (slot >= 0) {
        if (dataSet)
            FEngine->DataSets[slot].Set = std::move(dataSet);
        else
            FEngine->DataSets.erase(FEngine->DataSets.begin() + slot);
    } else if (dataSet) {
        FEngine->DataSets.push_back({name.trimmed(), std::move(dataSet)});
    }
}

IReportDataSet *TReport::DataSet(const QString &name) const
{
    const int slot = FEngine->DataSetSlot(name);
    return slot >= 0 ? FEngine->DataSets[slot].Set.get() : nullptr;
}

// Kept apart from the template, so it outlasts Uncompile and applies to each later Compile. An
// empty data set name detaches the band from the template's set.
void TReport::SetBandDataSet(const QString &bandName, const QString &dataSetName)
{
    FEngine->Uncompile();
    FEngine->BandDataSets.insert(bandName.trimmed().toUpper(), dataSetName);
}

void TReport::SetBandRowSource(const QString &bandName, const QString &dataSetName, std::shared_ptr<TReportRowSource> source)
{
    SetDataSet(dataSetName, std::move(source));
    SetBandDataSet(bandName, dataSetName);
}

void TReport::SetMissingDataSetsEmpty(bool value)
{
    FEngine->MissingSetsEmpty = value;
}

void TReport::SetPictureHook(TPictureHook hook)
{
    FEngine->PictureHook = std::move(hook);
    FEngine->PageCache.clear();
    FEngine->CacheOrder.clear();
}

void TReport::SetValueLookup(TValueLookup lookup)
{
    FEngine->Lookup = std::move(lookup);
    // The callback is asked at evaluation, not at binding, so the compiled names stay valid and
    // only pages rendered with the old answers are dropped.
    FEngine->PageCache.clear();
    FEngine->CacheOrder.clear();
}

void TReport::SetBandFilter(TBandFilter filter)
{
    FEngine->Filter = std::move(filter);
}

// Reads the row where the band now being built or drawn stands; with no cursor on that data set,
// FieldOf falls back to its first row.
QVariant TReport::CurrentValue(const QString &dataSetName, const QString &fieldName) const
{
    const int slot = FEngine->DataSetSlot(dataSetName);
    if (slot < 0)
        return QVariant();
    return FEngine->FieldOf(slot, FEngine->DataSets[slot].Set->FieldIndex(fieldName));
}

const TReportBand *TReport::CurrentBand() const
{
    return FEngine->ReadBand ? FEngine->ReadBand->Band : nullptr;
}

void TReport::SetManualBuild(TManualBuild build)
{
    FEngine->Uncompile();
    FEngine->ManualBuild = std::move(build);
}

void TReport::ShowBand(const TReportBand &band)
{
    // A band can be placed only while the layout is running under a manual build. At other times
    // the call is logged and does nothing.
    if (!FEngine->InLayout || !FEngine->ManualBuild) {
        ReportSettings::Log(QStringLiteral("Report %1: the band %2 was shown outside the report's build").arg(FileName(), band.Name));
        return;
    }
    if (TBandInfo *info = FEngine->InfoOf(band))
        FEngine->ShowBandByHand(info);
}

// The order matters: variables feed the query parameters, the queries supply the data sets that
// Compile binds to, and Layout needs the compiled bands.
void TReport::Prepare()
{
    TReportCore &e = *FEngine;
    if (!e.HasTemplate)
        throw EReportError(CanNotText(QStringLiteral("prepare report"), QStringLiteral("no template is loaded")));
    e.Uncompile();
    // Taken once, before any expression is evaluated, so that DATE, TIME and the printed moment
    // agree on all pages, however long the run takes.
    e.PrintMoment = QDateTime::currentDateTime();
    e.EvaluateVariables();
    e.RunQueries();
    // Clears the flag even when Compile or Layout throws. Otherwise a later on-demand Compile, as
    // for BandHeight, would also refuse missing data sets.
    struct TStrict {
        bool &Flag;
        ~TStrict() { Flag = false; }
    } strict{e.StrictBinding};
    e.StrictBinding = true;
    e.Compile();
    e.Layout();
    e.Prepared = true;
}

bool TReport::Prepared() const
{
    return FEngine->Prepared;
}

// An appended report counts its own appended reports in turn, so the sum covers the whole chain.
// An unprepared report has 0 pages.
int TReport::PageCount() const
{
    if (!FEngine->Prepared)
        return 0;
    int count = int(FEngine->Pages.size());
    for (const std::unique_ptr<TReport> &next : FEngine->Appended)
        count += next->PageCount();
    return count;
}

void TReport::AppendReport(std::unique_ptr<TReport> report)
{
    if (!report || report.get() == this)
        return;
    // Prepared before it is added, because an unprepared report would count as 0 pages. If Prepare
    // throws, nothing is appended.
    if (!report->Prepared())
        report->Prepare();
    FEngine->Appended.push_back(std::move(report));
}

// Turns a page number of the whole chain into the owning report and its own page number. With 3
// own pages and appended reports of 2 and 4, page 6 becomes 3, is past the first, becomes 1 and is
// page 1 of the second. Page numbers start at 0; out of range gives null and leaves pageInReport
// alone.
const TReport *TReport::ReportOfPage(int page, int &pageInReport) const
{
    if (!FEngine->Prepared || page < 0)
        return nullptr;
    const int own = int(FEngine->Pages.size());
    if (page < own) {
        pageInReport = page;
        return this;
    }
    page -= own;
    for (const std::unique_ptr<TReport> &next : FEngine->Appended) {
        if (const TReport *found = next->ReportOfPage(page, pageInReport))
            return found;
        page -= next->PageCount();
    }
    return nullptr;
}

QSizeF TReport::PageSize(int page) const
{
    int inReport = 0;
    const TReport *owner = ReportOfPage(page, inReport);
    if (!owner)
        return QSizeF();
    const TReportCore &e = *owner->FEngine;
    const TReportPage &templatePage = e.Template.Pages[e.Pages[inReport].TemplatePage];
    return QSizeF(templatePage.PaperWidth, templatePage.PaperHeight);
}

void TReport::DrawPage(int page, QPainter &painter, const QRectF &target) const
{
    int inReport = 0;
    const TReport *owner = ReportOfPage(page, inReport);
    if (!owner)
        return;
    // Handed over with the page number in that report, so its own engine and cache draw the page.
    if (owner != this) {
        owner->DrawPage(inReport, painter, target);
        return;
    }
    // The shared pointer keeps the page alive while it is painted, even if the cache lets go of it
    // meanwhile.
    const std::shared_ptr<const TRenderedPage> rendered = FEngine->RenderedPage(page);
    painter.save();
    painter.translate(target.topLeft());
    // Width and height scale separately, so the page fills the target exactly: an 800 by 1200 page
    // in a 400 by 600 target is drawn at 0.5 both ways. A target of other proportions distorts it.
    painter.scale(target.width() / rendered->SizePx.width(), target.height() / rendered->SizePx.height());
    FEngine->PaintPage(painter, *rendered);
    painter.restore();
}

// Sets up reading a band outside any page. Without cursors, fields come from the first row of
// their data set and LINE is 0; without saved values, aggregates give their running result.
void TReportCore::ReadAlone(TBandInfo *info)
{
    ReadCursors = nullptr;
    ReadCursorCount = 0;
    ReadAggregates = nullptr;
    ReadFixed = nullptr;
    ReadBand = info;
}

double TReport::BandHeight(const TReportBand &band)
{
    TBandInfo *info = FEngine->InfoOf(band);
    if (!info)
        return band.Height;
    FEngine->ReadAlone(info);
    const double height = FEngine->MeasureBand(info);
    // Cleared again so that CurrentBand answers null once the measuring is over.
    FEngine->ReadBand = nullptr;
    return height;
}

void TReport::DrawBand(const TReportBand &band, QPainter &painter, const QPointF &topLeft)
{
    TBandInfo *info = FEngine->InfoOf(band);
    if (!info)
        return;
    FEngine->ReadAlone(info);
    std::vector<TRenderItem> items;
    FEngine->RenderBand(info, topLeft.x(), topLeft.y(), items);
    FEngine->ReadBand = nullptr;
    // A bare page serves as a container for the items. RenderBand has already placed them at
    // topLeft, so they are painted without the scaling that DrawPage does.
    TRenderedPage page;
    page.Items = std::move(items);
    FEngine->PaintPage(painter, page);
}

// Goes by the last suffix in any letter case, so "a.b.XLSX" is Xlsx. An unknown suffix gives false
// and leaves format as it was.
bool ReportExportFormatOf(const QString &fileName, TReportExportFormat &format)
{
    const QString suffix = QFileInfo(fileName).suffix().toLower();
    if (suffix == QLatin1String("pdf"))
        format = TReportExportFormat::Pdf;
    else if (suffix == QLatin1String("csv"))
        format = TReportExportFormat::Csv;
    else if (suffix == QLatin1String("htm") || suffix == QLatin1String("html"))
        format = TReportExportFormat::Html;
    else if (suffix == QLatin1String("xml"))
        format = TReportExportFormat::Xml;
    else if (suffix == QLatin1String("txt"))
        format = TReportExportFormat::Text;
    else if (suffix == QLatin1String("xlsx"))
        format = TReportExportFormat::Xlsx;
    else
        return false;
    return true;
}

void TReportCore::RunQueries()
{
    for (const TReportQuery &query : Template.Queries) {
        const QString key = query.Name.trimmed().toUpper();
        // QueryDataSets holds the names filled by this method. Such a set is queried again at each
        // Prepare, while one given by the program is left alone.
        if (key.isEmpty() || (DataSetSlot(query.Name) >= 0 && !QueryDataSets.contains(key)))
            continue;   // the program gave a data set of that name
        QVariantMap params;
        for (const auto &[name, expression] : query.Params) {
            std::unique_ptr<TReportExprNode> node = ParseExpression(ReportDetail::ExpressionSource(expression));
            if (!node)
                Fail(QStringLiteral("prepare report"),
                     QStringLiteral("the parameter %1 of the query %2 is no expression").arg(name, query.Name));
            // Compile has not run yet, so names are bound here; this is why Prepare evaluates the
            // variables first.
            BindNames(*node);
            params.insert(name, Evaluate(*node, *this));
        }
        std::shared_ptr<IReportDataSet> result;
        const ReportSettings::TQueryOpener &opener = ReportSettings::QueryOpener();
        if (!opener) {
            ReportSettings::Log(QStringLiteral("Report %1: the query %2 is not run, no database is at hand").arg(Template.FileName, query.Name));
            // An empty table still takes the query's name, so bands bound to it print no rows
            // instead of failing as unbound.
            result = std::make_shared<TReportMemTable>();
        } else {
            try {
                result = opener(query, params);
            } catch (const Exception &error) {
                Fail(QStringLiteral("prepare report"), QStringLiteral("the query %1 failed: %2").arg(query.Name, error.Message()));
            }
            if (!result)
                result = std::make_shared<TReportMemTable>();
        }
        // A set is found here only if an earlier run or an earlier query of the same name stored
        // it; its result is then replaced in the same slot.
        const int slot = DataSetSlot(query.Name);
        if (slot >= 0)
            DataSets[slot].Set = std::move(result);
        else
            DataSets.push_back({query.Name.trimmed(), std::move(result)});
        QueryDataSets.insert(key);
    }
}
