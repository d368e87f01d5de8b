#include "products/dmConceptsU.h"

#include "core/DravikData.h"
#include "foundation/DBQUtils.h"
#include "foundation/DayNumber.h"
#include "foundation/dmTableIdGeneratorU.h"
#include "foundation/logging.h"
#include "platform/db/DbError.h"
#include "platform/db/FieldDefs.h"
#include "platform/db/Table.h"
#include "platform/db/TableChange.h"
#include "products/LocationPrices.h"
#include "products/ProductsList.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>
#include <algorithm>
#include <array>
#include <vector>

namespace DmConceptsDetail {

const QString ConceptPricesName = QStringLiteral("ConceptPrices.DBF");
const QString LocationPricesName = QStringLiteral("PriceRaiseDiscount.DBF");

std::unique_ptr<TDmConcepts> &Instance()
{
    static std::unique_ptr<TDmConcepts> instance;
    return instance;
}

// A mask of eight bits as two hexadecimal digits, and back (empty or unreadable: 0).
QString MaskText(quint8 mask)
{
    return QStringLiteral("%1").arg(mask, 2, 16, QLatin1Char('0')).toUpper();
}

quint8 MaskOf(const QString &text)
{
    bool ok = false;
    const uint value = text.trimmed().toUInt(&ok, 16);
    return ok ? quint8(value & 0xFF) : 0;
}

std::array<TField *, PriceLevelCount> PriceFields(TTable &table)
{
    std::array<TField *, PriceLevelCount> fields{};
    for (int level = 1; level <= PriceLevelCount; ++level)
        fields[size_t(level - 1)] = &table.FieldByName(QStringLiteral("PRICE%1").arg(level));
    return fields;
}

// The group prices of a row of the older form: a comma-separated list whose item i is an object
// with the number "GroupPrice<i + 1>". Unreadable items are skipped and logged.
void ReadOlderGroupPrices(TLocationConceptBunitDatePrices &record, const QString &memo)
{
    const QStringList items = memo.split(u',');
    for (int i = 0; i < PriceLevelCount && i < items.size(); ++i) {
        const QString member = QStringLiteral("GroupPrice%1").arg(i + 1);
        QJsonParseError error{};
        const QJsonDocument document = QJsonDocument::fromJson(items[i].trimmed().toUtf8(), &error);
        QString failure;
        if (error.error != QJsonParseError::NoError)
            failure = error.errorString();
        else if (!document.isObject())
            failure = QStringLiteral("not an object");
        else if (const QJsonValue value = document.object().value(member); !value.isUndefined() && !value.isDouble())
            failure = QStringLiteral("%1 is not a number").arg(member);
        if (!failure.isEmpty()) {
            Logger()->Log(QStringLiteral("Exception in LoadLocationProduct. PLU=%1: RecID:%2 BU:%3 GROUPPRICE.String: %4 Error: %5")
                              .arg(record.ObjectId()).arg(record.RecordId).arg(record.BusinessUnitId()).arg(memo, failure),
                          ltWarning);
            continue;
        }
        const double number = document.object().value(member).toDouble();
        if (number == 0)
            continue;
        record.Prices[size_t(i)] = Money::FromDouble(number);
        record.PriceIsSet |= quint8(1u << i);
        record.ValueIsActual |= quint8(1u << i);
    }
}

} // namespace DmConceptsDetail

using namespace DmConceptsDetail;

TDmConcepts::TDmConcepts(const QString &dataPath, QObject *parent)
    : QObject(parent),
      FDataPath(dataPath),
      FConceptPrices(std::make_unique<TTable>()),
      FLocationLoad(std::make_unique<TTable>()),
      FLocationWrite(std::make_unique<TTable>()),
      FIdGenerator(std::make_unique<TDmTableIdGenerator>()),
      FTimer(new QTimer(this))
{
    FConceptPrices->SetTableName(ConceptPricesName);
    FLocationLoad->SetTableName(LocationPricesName);
    FLocationLoad->SetReadOnly(true);
    FLocationWrite->SetTableName(LocationPricesName);
    for (TTable *table : {FConceptPrices.get(), FLocationLoad.get(), FLocationWrite.get()})
        table->SetDatabaseName(FDataPath);
    try {
        FIdGenerator->Open(FDataPath);
    } catch (const std::exception &error) {
        // Without the counter table new rows are numbered after the table's highest ID.
        Logger()->Log(QStringLiteral("The ID counters of %1 can not be opened: %2").arg(FDataPath, QString::fromUtf8(error.what())),
                      ltWarning);
    }
    RenewWatchers();
    FTimer->setInterval(1000);
    connect(FTimer, &QTimer::timeout, this, &TDmConcepts::CheckTablesChanged);
    FTimer->start();
}

TDmConcepts::~TDmConcepts()
{
    CloseTables();
}

bool TDmConcepts::OpenTable(TTable &table, const QString &indexName)
{
    if (table.Active())
        return true;
    if (!table.Exists())
        return false;
    table.SetIndexName(indexName);
    table.Open();
    return true;
}

void TDmConcepts::EnsureWritable(TTable &table, const QString &indexName, bool concepts)
{
    if (table.Active())
        return;
    if (!table.Exists()) {
        TTable maker;
        maker.SetDatabaseName(FDataPath);
        maker.SetTableName(table.TableName());
        if (concepts)
            DefineConceptPricesTable(maker.FieldDefs(), maker.IndexDefs());
        else
            DefinePriceRaiseDiscountTable(maker.FieldDefs(), maker.IndexDefs());
        maker.CreateTable();
    }
    OpenTable(table, indexName);
}

void TDmConcepts::CloseTables()
{
    for (TTable *table : {FConceptPrices.get(), FLocationLoad.get(), FLocationWrite.get()})
        if (table->Active()) {
            if (table->State() != dsBrowse)
                table->Cancel();
            table->Close();
        }
}

// ---- reading -------------------------------------------------------------------------------------

void TDmConcepts::LoadConceptPriceTable()
{
    TConceptPriceProductList &list = ConceptPriceProductList();
    if (list.Loaded)
        return;
    list.Loaded = true;
    try {
        if (!OpenTable(*FConceptPrices, QStringLiteral("PLU")))
            return;
        TTable &table = *FConceptPrices;
        table.Refresh();
        TField &conceptField = table.FieldByName(QStringLiteral("CONCEPTID"));
        TField &plu = table.FieldByName(QStringLiteral("PLU"));
        const std::array<TField *, PriceLevelCount> prices = PriceFields(table);
        for (table.First(); !table.Eof(); table.Next()) {
            TConceptPrice &price = list.Ensure(plu.AsInteger()).EnsureConcept(conceptField.AsInteger());
            for (int level = 1; level <= PriceLevelCount; ++level)
                price.SetPrice(level, Money::FromRaw(prices[size_t(level - 1)]->AsCurrencyRaw()));
        }
    } catch (const std::exception &error) {
        list.Clear();
        Logger()->Log(QStringLiteral("The concept prices can not be read: %1").arg(QString::fromUtf8(error.what())), ltError);
    }
}

TConceptPriceProduct *TDmConcepts::LoadConceptPrices(int plu)
{
    LoadConceptPriceTable();
    return ConceptPriceProductList().Find(plu);
}

void TDmConcepts::LoadLocationTable()
{
    TLocationProductList &products = LocationProductList();
    TLocationGroupList &groups = LocationGroupList();
    if (products.Loaded && groups.Loaded)
        return;
    products.Loaded = groups.Loaded = true;
    std::vector<TLocationConceptBunitDatePrices *> dayZeroProducts;
    try {
        if (!OpenTable(*FLocationLoad, QStringLiteral("OBJECTID")))
            return;
        TTable &table = *FLocationLoad;
        table.Refresh();
        TField &id = table.FieldByName(QStringLiteral("ID"));
        TField &object = table.FieldByName(QStringLiteral("OBJECTID"));
        TField &business = table.FieldByName(QStringLiteral("BUSINESSID"));
        TField &conceptField = table.FieldByName(QStringLiteral("CONCEPTID"));
        TField &validFrom = table.FieldByName(QStringLiteral("VALIDFROM"));
        TField &isGroup = table.FieldByName(QStringLiteral("ISGROUP"));
        TField &rounded = table.FieldByName(QStringLiteral("ROUNDED"));
        TField &reseted = table.FieldByName(QStringLiteral("RESETED"));
        TField &priceFlag = table.FieldByName(QStringLiteral("PRICEFLAG"));
        TField &valueFlag = table.FieldByName(QStringLiteral("VALTYPFLAG"));
        TField &groupPrice = table.FieldByName(QStringLiteral("GROUPPRICE"));
        const std::array<TField *, PriceLevelCount> prices = PriceFields(table);
        TProductsList *productList = ProductsList();
        TLocationPricesSearchProperties loading;
        loading.Loading = true;
        for (table.First(); !table.Eof(); table.Next()) {
            const bool group = isGroup.AsBoolean();
            loading.SetConceptId(conceptField.AsInteger());
            loading.BusinessUnitId = business.AsInteger();
            loading.Day = validFrom.IsNull() ? 0 : int(DateToDayNumber(validFrom.AsDate()));
            TLocationProductList &list = group ? groups : products;
            auto &node = static_cast<TLocationProduct &>(list.Ensure(object.AsInteger()));
            TLocationConceptBunitDatePrices *record = node.FindPrices(loading, true);
            if (!record)
                continue;
            record->IsGroup = group;
            record->Rounded = rounded.AsBoolean();
            record->RecordId = id.AsInteger();
            record->Reseted = reseted.AsBoolean();
            record->PriceIsSet = MaskOf(priceFlag.AsString());
            const QString valueTypes = valueFlag.AsString().trimmed();
            record->ValueIsActual = MaskOf(valueTypes);
            const bool olderForm = valueTypes.isEmpty();
            for (int level = 1; level <= PriceLevelCount; ++level) {
                TField &field = *prices[size_t(level - 1)];
                std::optional<Money> value;
                if (!field.IsNull())
                    value = Money::FromDouble(field.AsFloat());
                record->Prices[size_t(level - 1)] = value;
                if (olderForm && (!value || value->IsZero()))
                    record->PriceIsSet &= quint8(~(1u << (level - 1)));
            }
            if (olderForm && group)
                if (const QString memo = groupPrice.AsString().trimmed(); !memo.isEmpty())
                    ReadOlderGroupPrices(*record, memo);
            if (!group && loading.Day == 0 && productList && productList->SeekProduct(record->ObjectId()))
                dayZeroProducts.push_back(record);
        }
    } catch (const std::exception &error) {
        products.Clear();
        groups.Clear();
        Logger()->Log(QStringLiteral("The location prices can not be read: %1").arg(QString::fromUtf8(error.what())), ltError);
        return;
    }
    // A product's record of day 0 is rounded as its group's record of day 0 for the same concept
    // and business unit is.
    TProductsList *productList = ProductsList();
    for (TLocationConceptBunitDatePrices *record : dayZeroProducts) {
        const TProductInfo *product = productList ? productList->SeekProduct(record->ObjectId()) : nullptr;
        if (!product)
            continue;
        TLocationPricesSearchProperties search;
        search.SetConceptId(record->ConceptId());
        search.BusinessUnitId = record->BusinessUnitId();
        TLocationConceptBunitDatePrices *group = groups.FindPrices(product->Group, search, false);
        if (group && group->Day() == 0)
            record->Rounded = group->Rounded;
    }
}

TLocationProduct *TDmConcepts::LoadLocationProduct(int objectId, bool isGroup)
{
    LoadLocationTable();
    return isGroup ? LocationGroupList().Find(objectId) : LocationProductList().Find(objectId);
}

// ---- writing -------------------------------------------------------------------------------------

void TDmConcepts::SaveConceptPrice(const TConceptPrice &price, int level)
{
    SaveConceptPrices({&price}, level);
}

void TDmConcepts::SaveConceptPrices(const QList<const TConceptPrice *> &prices, int level)
{
    for (const TConceptPrice *price : prices)
        if (!price->Product())
            throw EDBEngineError(TDbErrorCode::General, QStringLiteral("The concept price belongs to no product."), ConceptPricesName);
    const bool changedBefore = TablesChanged();
    EnsureWritable(*FConceptPrices, QStringLiteral("PLU"), true);
    TTable &table = *FConceptPrices;
    TTableChange change(QStringLiteral("concept prices"));
    try {
        table.Refresh();
        for (const TConceptPrice *price : prices) {
            const int plu = price->Product()->ID();
            table.SetRange({plu}, {plu});
            bool found = false;
            for (table.First(); !table.Eof(); table.Next())
                if (table.FieldByName(QStringLiteral("CONCEPTID")).AsInteger() == price->ID()) {
                    found = true;
                    break;
                }
            if (found) {
                table.Edit();
            } else {
                table.Append();
                table.FieldByName(QStringLiteral("CONCEPTID")).SetAsInteger(price->ID());
                table.FieldByName(QStringLiteral("PLU")).SetAsInteger(plu);
            }
            for (int each = 1; each <= PriceLevelCount; ++each)
                if (level < 1 || each == level)
                    table.FieldByName(QStringLiteral("PRICE%1").arg(each)).SetAsCurrencyRaw(price->Price(each).Raw());
            change.Post(table);
            table.CancelRange();
        }
        change.Commit();
    } catch (...) {
        if (table.Active() && table.State() != dsBrowse)
            table.Cancel();
        if (table.Active() && table.RangeActive())
            table.CancelRange();
        throw;
    }
    AfterOwnWrite(changedBefore);
}

int TDmConcepts::NextRowId()
{
    const int id = FIdGenerator->GetNextIDForTable(*FLocationWrite, FIdCounterRow);
    if (id > 0)
        return id;
    // No counter to be had: the table's highest ID, safe while the table is locked.
    return BiggestTableId(*FLocationWrite, QStringLiteral("ID")) + 1;
}

void TDmConcepts::SaveLocationConceptBunitDatePrices(TLocationConceptBunitDatePrices &record)
{
    SaveLocationPrices({&record});
}

void TDmConcepts::SaveLocationPrices(const std::vector<TLocationConceptBunitDatePrices *> &records, qsizetype *failed)
{
    if (failed)
        *failed = -1;
    const bool changedBefore = TablesChanged();
    EnsureWritable(*FLocationWrite, QStringLiteral("ID"), false);
    TTable &table = *FLocationWrite;
    std::vector<int> recordIds;
    recordIds.reserve(records.size());
    for (const TLocationConceptBunitDatePrices *record : records)
        recordIds.push_back(record->RecordId);
    qsizetype current = -1;
    try {
        table.Refresh();
        // Seeking, numbering and writing under the change's lock: no other program takes an ID
        // between.
        TTableChange change(QStringLiteral("location prices"));
        change.Begin({&table});
        int lastNewId = 0;   // staged rows are not in the table yet: new IDs count on from here
        for (current = 0; current < qsizetype(records.size()); ++current) {
            TLocationConceptBunitDatePrices &record = *records[size_t(current)];
            if (record.RecordId > 0 && table.FindKey({record.RecordId})) {
                table.Edit();
            } else {
                table.Append();
                if (record.RecordId <= 0) {
                    record.RecordId = std::max(NextRowId(), lastNewId + 1);
                    lastNewId = record.RecordId;
                }
            }
            SetLocationFields(table, record);
            change.Post(table);
        }
        current = -1;
        change.Commit();
    } catch (...) {
        if (table.Active() && table.State() != dsBrowse)
            table.Cancel();
        for (size_t i = 0; i < records.size(); ++i)
            records[i]->RecordId = recordIds[i];
        if (failed)
            *failed = current;
        throw;
    }
    AfterOwnWrite(changedBefore);
}

void TDmConcepts::SetLocationFields(TTable &table, const TLocationConceptBunitDatePrices &record)
{
    table.FieldByName(QStringLiteral("ID")).SetAsInteger(record.RecordId);
    table.FieldByName(QStringLiteral("OBJECTID")).SetAsInteger(record.ObjectId());
    table.FieldByName(QStringLiteral("BUSINESSID")).SetAsInteger(record.BusinessUnitId());
    table.FieldByName(QStringLiteral("CONCEPTID")).SetAsInteger(record.ConceptId());
    TField &validFrom = table.FieldByName(QStringLiteral("VALIDFROM"));
    if (record.Day() > 0)
        validFrom.SetAsDate(DayNumberToDate(record.Day()));
    else
        validFrom.Clear();
    table.FieldByName(QStringLiteral("ISGROUP")).SetAsBoolean(record.IsGroup);
    table.FieldByName(QStringLiteral("ROUNDED")).SetAsBoolean(record.Rounded);
    table.FieldByName(QStringLiteral("RESETED")).SetAsBoolean(record.Reseted);
    table.FieldByName(QStringLiteral("PRICEFLAG")).SetAsString(MaskText(record.PriceIsSet));
    for (int level = 1; level <= PriceLevelCount; ++level) {
        TField &field = table.FieldByName(QStringLiteral("PRICE%1").arg(level));
        if (const std::optional<Money> value = record.Value(level))
            field.SetAsFloat(value->ToDouble());
        else
            field.Clear();
    }
    table.FieldByName(QStringLiteral("VALTYPFLAG")).SetAsString(MaskText(record.ValueIsActual));
    table.FieldByName(QStringLiteral("GROUPPRICE")).Clear();
}

// ---- watching ------------------------------------------------------------------------------------

void TDmConcepts::RenewWatchers()
{
    FLocationWatcher = std::make_unique<TDBTableWatcher>(FLocationWrite->FullPath());
    FConceptWatcher = std::make_unique<TDBTableWatcher>(FConceptPrices->FullPath());
}

bool TDmConcepts::TablesChanged() const
{
    for (const TDBTableWatcher *watcher : {FLocationWatcher.get(), FConceptWatcher.get()}) {
        if (watcher->Changed())
            return true;
        // A table another program made since: what was read (nothing) is out of date.
        if (!watcher->FileFound() && QFileInfo::exists(watcher->FileName()))
            return true;
    }
    return false;
}

void TDmConcepts::AfterOwnWrite(bool changedBefore)
{
    if (changedBefore)
        return;   // the next look still sees the other program's change
    if (!FLocationWatcher->FileFound() || !FConceptWatcher->FileFound())
        RenewWatchers();   // a table this write made
    FLocationWatcher->Update();
    FConceptWatcher->Update();
}

void TDmConcepts::CheckTablesChanged()
{
    const bool wasRunning = FTimer->isActive();
    FTimer->stop();
    if (TablesChanged()) {
        CloseTables();
        FreeLists();
        RenewWatchers();
        if (FCallBack)
            FCallBack();
    }
    if (wasRunning && FWatching)
        FTimer->start();
}

void TDmConcepts::SetWatchTablesChanges(bool on)
{
    FWatching = on;
    if (on)
        FTimer->start();
    else
        FTimer->stop();
}

bool TDmConcepts::WatchTablesChanges() const
{
    return FWatching;
}

TDmConcepts *DmConcepts()
{
    std::unique_ptr<TDmConcepts> &instance = Instance();
    if (!instance) {
        const TDravikData *data = DravikData();
        instance = std::make_unique<TDmConcepts>(data ? data->DataPath : QString());
    }
    return instance.get();
}

void FreeDmConcepts()
{
    FreeLists();
    Instance().reset();
}
