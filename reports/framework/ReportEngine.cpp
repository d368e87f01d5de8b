#include "reports/framework/ReportEngine.h"

#include "foundation/DayNumber.h"
#include "foundation/Money.h"
#include "foundation/logging.h"
#include "platform/report/Report.h"
#include "platform/script/PublishedValues.h"
#include "tickets/TicketTrace.h"

#include <QDateTime>
#include <algorithm>

namespace ReportEngineDetail {

// Level 0: the data object as the one entry of a list.
class TSingleObjectList final : public IReportObjectList {
public:
    explicit TSingleObjectList(const IPublishedObject *object) : FObject(object) {}
    int Count() const override { return 1; }
    const IPublishedObject *Item(int index) const override { return index == 0 ? FObject : nullptr; }

private:
    const IPublishedObject *FObject;
};

const IPublishedObject *ObjectOf(const QVariant &value)
{
    return value.metaType() == QMetaType::fromType<const IPublishedObject *>() ? value.value<const IPublishedObject *>() : nullptr;
}

const IReportObjectList *ListOf(const IPublishedObject *object)
{
    return dynamic_cast<const IReportObjectList *>(object);
}

// The value at the end of a path of published names ("Customer.Address.City"), typed for the
// report: money as a number, day numbers as date-times; Null when a name is not published, an
// object on the way is missing or the getter fails.
QVariant ReadPath(const IPublishedObject *object, const QString &path)
{
    try {
        const QStringList names = path.split(u'.');
        for (qsizetype i = 0; i < names.size() && object; ++i) {
            const TPublishedValue *published = object->PublishedClass().Find(QStringView(names[i]).trimmed());
            if (!published || !published->Get)
                return QVariant();
            const QVariant value = published->Get(*object);
            if (i + 1 < names.size()) {
                object = ObjectOf(value);
                continue;
            }
            if (value.metaType() == QMetaType::fromType<const IPublishedObject *>())
                return QVariant();   // an object prints as nothing
            if (value.metaType() == QMetaType::fromType<Money>())
                return value.value<Money>().ToDouble();
            if (published->Kind == TPublishedKind::DateTime && value.isValid() && !value.isNull()
                && value.metaType() != QMetaType::fromType<QDateTime>()) {
                bool ok = false;
                const double days = value.toDouble(&ok);
                return ok ? QVariant(DayNumberToDateTime(days)) : QVariant();
            }
            return value;
        }
    } catch (const std::exception &) {
    }
    return QVariant();
}

} // namespace ReportEngineDetail

QVariant ReportObjectValue(const IPublishedObject *object)
{
    return QVariant::fromValue(object);
}

// ---------------------------------------------------------------------------------------------
// TRepEngUserDataSet

TRepEngUserDataSet::TRepEngUserDataSet(TReportEngine &engine, int level, TRepEngUserDataSet *parent, const IPublishedObject *data)
    : ReportEngine(engine), Parent(parent), Level(level)
{
    if (!Parent)
        FData = std::make_unique<ReportEngineDetail::TSingleObjectList>(data);
}

TRepEngUserDataSet::~TRepEngUserDataSet() = default;

QString TRepEngUserDataSet::Name() const
{
    return QStringLiteral("RepEngLevel%1").arg(Level);
}

const IReportObjectList *TRepEngUserDataSet::Items() const
{
    if (!Parent)
        return FData.get();
    return ReportEngineDetail::ListOf(Parent->CurrentItem());
}

const IPublishedObject *TRepEngUserDataSet::CurrentItem() const
{
    const IReportObjectList *items = Items();
    return items && CurrentPos >= 0 && CurrentPos < items->Count() ? items->Item(CurrentPos) : nullptr;
}

bool TRepEngUserDataSet::Eof() const
{
    const IReportObjectList *items = Items();
    return !items || CurrentPos < 0 || CurrentPos >= items->Count();
}

QVariant TRepEngUserDataSet::GetValue(const QString &name)
{
    // While the report prints, the current object is the row it prints at this level (pages are
    // drawn later than they are laid out); otherwise the one navigation left.
    TReport &report = ReportEngine.FastReport();
    return report.CurrentBand() ? report.CurrentValue(Name(), name) : ValueAt(CurrentPos, name);
}

QVariant TRepEngUserDataSet::ValueAt(int row, const QString &name)
{
    QString path = name.trimmed();
    if (path.startsWith(QLatin1String("::"))) {
        path = path.mid(2);
        if (Parent)
            return Parent->GetValue(path);
    }
    const IReportObjectList *items = Items();
    if (!items || row < 0 || row >= items->Count())
        return QVariant();
    return ReportEngineDetail::ReadPath(items->Item(row), path);
}

int TRepEngUserDataSet::FieldIndex(const QString &name)
{
    const auto found = FNameIndex.constFind(name);
    if (found != FNameIndex.cend())
        return found.value();
    FNames << name;
    FNameIndex.insert(name, int(FNames.size() - 1));
    return int(FNames.size() - 1);
}

int TRepEngUserDataSet::RowCount()
{
    const IReportObjectList *items = Items();
    return items ? std::max(0, items->Count()) : 0;
}

QVariant TRepEngUserDataSet::Value(int row, int field)
{
    return field >= 0 && field < FNames.size() ? ValueAt(row, FNames[field]) : QVariant();
}

void TRepEngUserDataSet::SetParentRow(int parentRow)
{
    if (Parent && parentRow >= 0)
        Parent->CurrentPos = parentRow;
}

// ---------------------------------------------------------------------------------------------
// TReportEngine

TReportEngine::TReportEngine(const QString &reportFileName, const IPublishedObject *reportData)
    : FFileName(reportFileName), FData(reportData), FFastReport(std::make_unique<TReport>())
{
    FFastReport->SetBandFilter([this](const TReportBand &band) { return BeforePrint(band); });
    FFastReport->SetValueLookup([this](const QString &name, QVariant &value) { return ValueRequest(name, value); });
}

TReportEngine::~TReportEngine()
{
    // The report holds the data sets too; it goes first, so nothing reads a set being freed.
    FFastReport.reset();
    FDataSetList.clear();
}

void TReportEngine::SetFileName(const QString &fileName)
{
    FFileName = fileName;
    FPrepared = false;
}

void TReportEngine::SetData(const IPublishedObject *data)
{
    FData = data;
    FPrepared = false;
}

void TReportEngine::ClearDataSets()
{
    CurrentDataSet = nullptr;
    for (const auto &set : FDataSetList)
        FFastReport->SetDataSet(set->Name(), nullptr);
    FDataSetList.clear();
    FBandDataSetLevels.clear();
}

void TReportEngine::Prepare()
{
    FPrepared = false;
    ClearDataSets();
    try {
        FFastReport->LoadFromFile(FFileName);
        auto root = std::make_shared<TRepEngUserDataSet>(*this, 0, nullptr, FData);
        FDataSetList.push_back(root);
        std::vector<const IReportObjectList *> path;
        Explore(*root, *root->Items(), path);
        for (const auto &set : FDataSetList)
            FFastReport->SetDataSet(set->Name(), set);
        BindBands();
        FPrepared = true;
    } catch (const Exception &error) {
        HandleException(error);
    } catch (const std::exception &error) {
        HandleException(Exception(QString::fromLocal8Bit(error.what())));
    }
}

// Every entry that is a non-empty list opens the next level when that level has no data set
// yet, so a level is defined by the first non-empty list met at its depth. A list that holds
// one of the lists above it ends the walk.
void TReportEngine::Explore(TRepEngUserDataSet &set, const IReportObjectList &objects, std::vector<const IReportObjectList *> &path)
{
    path.push_back(&objects);
    const int count = objects.Count();
    for (int i = 0; i < count; ++i) {
        const IReportObjectList *list = ReportEngineDetail::ListOf(objects.Item(i));
        if (!list || list->Count() <= 0 || DataSetByLevel(set.Level + 1))
            continue;
        if (std::find(path.begin(), path.end(), list) != path.end()) {
            Logger()->Log(QStringLiteral("Report %1: the data object holds itself at level %2; the levels end there")
                              .arg(FFileName)
                              .arg(set.Level + 1),
                          ltWarning);
            break;
        }
        auto next = std::make_shared<TRepEngUserDataSet>(*this, set.Level + 1, &set);
        FDataSetList.push_back(next);
        Explore(*next, *list, path);
    }
    path.pop_back();
}

void TReportEngine::BindBands()
{
    for (const TReportPage &page : FFastReport->Template().Pages)
        for (const TReportBand &band : page.Bands) {
            const int level = DataLevel(band.Kind);
            if (level <= 0)
                continue;
            const TRepEngUserDataSet *set = DataSetByLevel(level);
            FFastReport->SetBandDataSet(band.Name, set ? set->Name() : QString());
            const QString named = band.DataSetName.trimmed().toUpper();
            if (!named.isEmpty() && !FBandDataSetLevels.contains(named))
                FBandDataSetLevels.insert(named, level);
        }
}

void TReportEngine::Preview(QWidget *parent)
{
    if (!FPrepared)
        Prepare();
    if (!FPrepared)
        return;
    try {
        FFastReport->Prepare();
        FFastReport->ShowPreview(parent);
    } catch (const Exception &error) {
        HandleException(error);
    } catch (const std::exception &error) {
        HandleException(Exception(QString::fromLocal8Bit(error.what())));
    }
}

TRepEngUserDataSet *TReportEngine::DataSetByLevel(int level) const
{
    for (const auto &set : FDataSetList)
        if (set->Level == level)
            return set.get();
    return nullptr;
}

void TReportEngine::HandleException(const Exception &error)
{
    if (FOnError) {
        FOnError(*this, error);
        return;
    }
    Logger()->LogError(QStringLiteral("Report %1: %2").arg(FFileName, error.Message()));
}

TRepEngUserDataSet *TReportEngine::DataSetOfBand(const TReportBand *band) const
{
    if (band) {
        if (TRepEngUserDataSet *set = DataSetByLevel(DataLevel(band->Kind)); set && set->Level > 0)
            return set;
        if (band->Kind == TBandKind::GroupHeader)
            return DataSetByLevel(1);
    }
    return DataSetByLevel(0);
}

bool TReportEngine::BeforePrint(const TReportBand &band)
{
    TRACE(band.Name + QStringLiteral(" --  ") + band.ClassName);
    CurrentDataSet = DataSetOfBand(&band);
    return true;
}

// Names the template uses that the report itself does not know. Pages are drawn later than they
// are laid out, so the band being printed is asked of the report each time.
bool TReportEngine::ValueRequest(const QString &requested, QVariant &value)
{
    QString name = requested.trimmed();
    // The report reads "A.B" as the field B of a data set A: a data set a bound band names in the
    // template is a level; otherwise it is a path through object values.
    if (const qsizetype quote = name.indexOf(QLatin1String(".\"")); quote > 0 && name.endsWith(u'"')) {
        const QString field = name.mid(quote + 2, name.size() - quote - 3);
        if (TRepEngUserDataSet *set = DataSetByLevel(FBandDataSetLevels.value(name.left(quote).trimmed().toUpper(), -1))) {
            value = set->GetValue(field);
            return true;
        }
        name = name.left(quote).trimmed() + u'.' + field;
    }
    TRepEngUserDataSet *set = nullptr;
    QString field = name;
    const qsizetype separator = name.indexOf(QLatin1String("::"));
    bool numbered = false;
    const int level = separator > 0 ? name.left(separator).toInt(&numbered) : 0;
    if (numbered) {
        set = DataSetByLevel(level);
        field = name.mid(separator + 2);
    } else {
        set = CurrentDataSet = DataSetOfBand(FFastReport->CurrentBand());
    }
    if (!set)
        return false;
    value = set->GetValue(field);
    return true;
}
