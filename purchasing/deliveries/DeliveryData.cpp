#include "purchasing/deliveries/DeliveryData.h"

#include "core/DravikData.h"
#include "foundation/KeyGen.h"
#include "foundation/LanguageManager.h"
#include "platform/db/Table.h"
#include "products/ProductBase.h"
#include "products/ProductPackages.h"
#include "products/ProductsList.h"
#include "purchasing/deliveries/Delivery.h"
#include "purchasing/orders/OrderTables.h"

#include <QTime>


namespace {

const std::vector<StockTables::TStockFieldDef> &DeliveryHeaderFields()
{
    static const std::vector<StockTables::TStockFieldDef> fields = {
        {"ID", ftInteger}, {"VENDORID", ftInteger}, {"DELIV_DATE", ftDate}, {"REFERENCE", ftString, 32},
        {"DOC_NR", ftString, 16}, {"STATE", ftInteger}, {"STATIONID", ftInteger}, {"GUID", ftString, 38},
        {"CREATEDATE", ftDate}, {"CREATETIME", ftString, 8}, {"STOCKID", ftInteger, 0, true},
        {"INVOICEID", ftInteger, 0, true},
    };
    return fields;
}

const std::vector<StockTables::TStockFieldDef> &DeliveryLineFields()
{
    static const std::vector<StockTables::TStockFieldDef> fields = {
        {"ID", ftInteger}, {"DELIVERYID", ftInteger}, {"ORDERID", ftInteger}, {"ORDDETLSID", ftInteger},
        {"PLU", ftInteger}, {"PACKAGEID", ftInteger}, {"RECEIVED", ftInteger}, {"ITEMSQTY", ftInteger},
        {"QTY", ftInteger}, {"ORDEREDQTY", ftInteger}, {"TORETURN", ftInteger}, {"RTRN_REASN", ftString, 60},
        {"DAMAGED", ftInteger}, {"DMGE_REASN", ftString, 60}, {"ITEMCOST", ftCurrency}, {"GUID", ftString, 38},
        {"DELIVGUID", ftString, 38}, {"ORDGUID", ftString, 38}, {"ORDDTLGUID", ftString, 38},
        {"ORDDELIVER", ftInteger, 0, true},
    };
    return fields;
}

// GUIDs of the order and order line are written even when null, in the braced form.
QString FullGuidText(const QUuid &guid) { return guid.toString(QUuid::WithBraces).toUpper(); }

QUuid StoredGuid(TField &field) { return QUuid::fromString(field.AsString().trimmed()); }

int IntValue(TField &field) { return field.IsNull() ? 0 : field.AsInteger(); }

} // namespace

TDeliverySetup ProgramDeliverySetup()
{
    TDeliverySetup setup;
    setup.Orders = ProgramOrderSetup();
    if (const TDravikData *data = DravikData())
        setup.DeliveryPrefix = data->DeliveryPrefix;
    return setup;
}

void CreateDeliveryTables(const QString &stockFolder)
{
    StockTables::CreateTable(stockFolder, QString::fromLatin1(DeliveryTables::DeliveryTableName), DeliveryHeaderFields(), {"ID"});
    StockTables::CreateTable(stockFolder, QString::fromLatin1(DeliveryTables::LinesTableName), DeliveryLineFields(), {"ID", "DELIVERYID", "ORDERID"});
}

TdmDeliveryData::TdmDeliveryData(TDeliverySetup setup) : FSetup(std::move(setup))
{
    FDelivery = std::make_unique<TTable>();
    FDelivDtl = std::make_unique<TTable>();
    FItemSup = std::make_unique<TTable>();
    const QString operation = QStringLiteral("open the delivery tables");
    const struct {
        TTable *Table;
        const char *Name;
        const std::vector<StockTables::TStockFieldDef> &Fields;
    } tables[] = {{FDelivery.get(), DeliveryTables::DeliveryTableName, DeliveryHeaderFields()}, {FDelivDtl.get(), DeliveryTables::LinesTableName, DeliveryLineFields()}};
    for (const auto &entry : tables) {
        const QString name = QString::fromLatin1(entry.Name);
        try {
            entry.Table->SetDatabaseName(FSetup.Orders.StockPath);
            entry.Table->SetTableName(name);
            entry.Table->Open();
            StockTables::CheckLayout(*entry.Table, entry.Fields);
        } catch (const std::exception &error) {
            throw EOrderError(StockTables::Failure(operation, name, QString::fromUtf8(error.what()).remove(QStringLiteral("Can not open the order tables. Reason: "))));
        }
    }
    FHasStockID = FDelivery->FindField(QStringLiteral("STOCKID")) != nullptr;
    FDelivery->SetIndexFieldNames(QStringLiteral("ID"));
    // The line table is only pointed at its folder; its user opens it on the index it needs.
    FDelivDtl->Close();
    FItemSup->SetDatabaseName(FSetup.Orders.RetailPath);
    FItemSup->SetTableName(QStringLiteral("rtItemSupply.DBF"));
    FItemSup->SetReadOnly(true);
    try {
        FKeyGen = std::make_unique<TKeyGen>(FSetup.Orders.DataPath);
        FDetailKeyGen = std::make_unique<TKeyGen>(FSetup.Orders.DataPath);
    } catch (const std::exception &error) {
        throw EOrderError(StockTables::Failure(operation, QStringLiteral("Gen_ID.DBF"), QString::fromUtf8(error.what())));
    }
}

TdmDeliveryData::~TdmDeliveryData() = default;

int TdmDeliveryData::GetConditionID(int aPLU, int aPackageID)
{
    TTable &supply = *FItemSup;
    if (!supply.Active())
        supply.Open();
    TField *deleted = supply.FindField(QStringLiteral("L_DELETED"));
    supply.SetIndexFieldNames(QStringLiteral("PLU"));
    supply.SetRange({aPLU}, {aPLU});
    int result = 0;
    for (supply.First(); !supply.Eof() && result == 0; supply.Next()) {
        if (deleted && deleted->AsBoolean())
            continue;
        const bool match = aPackageID == 0 ? supply.FieldByName(QStringLiteral("PREFFERED")).AsBoolean()
                                           : IntValue(supply.FieldByName(QStringLiteral("PACKAGE_ID"))) == aPackageID;
        if (match)
            result = IntValue(supply.FieldByName(QStringLiteral("ID")));
    }
    supply.CancelRange();
    return result;
}

void TdmDeliveryData::FillPackageList(TDeliveryItem &line, int vendorID)
{
    TTable &supply = *FItemSup;
    if (!supply.Active())
        supply.Open();
    TField *deleted = supply.FindField(QStringLiteral("L_DELETED"));
    supply.SetIndexFieldNames(QStringLiteral("PLU"));
    supply.SetRange({line.PLU}, {line.PLU});
    std::unique_ptr<TPackageList> packages;
    for (supply.First(); !supply.Eof(); supply.Next()) {
        // A condition's supplier number is mapped to this station's business unit first.
        const int vendor = IntValue(supply.FieldByName(QStringLiteral("VENDOR_ID")));
        if ((deleted && deleted->AsBoolean()) || (FSetup.Orders.MapVendor ? FSetup.Orders.MapVendor(vendor) : vendor) != vendorID)
            continue;
        auto package = std::make_unique<TDeliveryPackageInfo>();
        package->ID = IntValue(supply.FieldByName(QStringLiteral("ID")));
        package->PackageID = IntValue(supply.FieldByName(QStringLiteral("PACKAGE_ID")));
        package->QtyPerPack = IntValue(supply.FieldByName(QStringLiteral("PACK_QTY")));
        package->Default = supply.FieldByName(QStringLiteral("PREFFERED")).AsBoolean();
        package->Article = supply.FieldByName(QStringLiteral("ARTICUL")).AsString().trimmed();
        package->Descript = supply.FieldByName(QStringLiteral("DESCRIPT")).AsString().trimmed();
        if (package->PackageID != 0) {
            if (!packages) {
                packages = std::make_unique<TPackageList>(FSetup.Orders.RetailPath);
                packages->Load(line.PLU);
            }
            const TPackage *known = packages->GetPack(package->PackageID);
            package->PackageName = known ? known->Name : QString();
        } else {
            package->PackageName = line.UnitName;
        }
        line.AddPackage(std::move(package));
    }
    supply.CancelRange();
}

int TdmDeliveryData::SaveDelivery(TDeliveryRecord &record, const std::vector<std::unique_ptr<TDeliveryItem>> &lines)
{
    return SaveDelivery(record, &lines);
}

int TdmDeliveryData::SaveHeader(TDeliveryRecord &record)
{
    return SaveDelivery(record, nullptr);
}

int TdmDeliveryData::SaveDelivery(TDeliveryRecord &record, const std::vector<std::unique_ptr<TDeliveryItem>> *newLines)
{
    static const std::vector<std::unique_ptr<TDeliveryItem>> noLines;
    const std::vector<std::unique_ptr<TDeliveryItem>> &lines = newLines ? *newLines : noLines;
    const QString operation = QStringLiteral("save the delivery");
    const QString headerName = QString::fromLatin1(DeliveryTables::DeliveryTableName);
    const QString linesName = QString::fromLatin1(DeliveryTables::LinesTableName);
    QString current = headerName;
    TTable &header = *FDelivery;
    TTable &rows = *FDelivDtl;
    StockTables::TRowLocks locks;
    qint64 headerRow = 0;
    std::vector<qint64> formerRows;
    try {
        // Every stored row of the delivery is locked before the first write.
        header.Refresh();
        if (record.ID != 0 && header.FindKey({record.ID}))
            headerRow = header.RecNo();
        if (headerRow)
            locks.Lock(header, headerRow);
        current = linesName;
        if (!rows.Active())
            rows.Open();
        rows.SetIndexFieldNames(QStringLiteral("DELIVERYID"));
        rows.Refresh();
        if (record.ID != 0 && newLines)
            formerRows = StockTables::RowsOf(rows, record.ID);
        for (const qint64 row : formerRows)
            locks.Lock(rows, row);
    } catch (const std::exception &error) {
        throw EOrderError(StockTables::Failure(operation, current, QString::fromUtf8(error.what())));
    }
    // Texts a field can not hold are refused before anything is written.
    const auto check = [&operation](TTable &table, const QString &name, const char *field, const QString &text) {
        QString reason;
        if (!text.isEmpty() && !table.FieldByName(QString::fromLatin1(field)).CanHold(text, &reason))
            throw EOrderError(StockTables::Failure(operation, name, reason));
    };
    check(header, headerName, "REFERENCE", record.Reference);
    for (const auto &line : lines) {
        check(rows, linesName, "RTRN_REASN", line->ReturnReason);
        check(rows, linesName, "DMGE_REASN", line->DamageReason);
    }

    int id = record.ID;
    bool newKey = false;
    if (id == 0) {
        id = FKeyGen->GetNewID(KG_DELIVERY_ID);
        if (id == 0) {
            FKeyGen->CancelKey();
            throw EOrderError(StockTables::Failure(operation, QStringLiteral("Gen_ID.DBF"), Translate(QStringLiteral("No new delivery number could be had."))));
        }
        newKey = true;
    }
    // The number is the prefix and the ID; one that the field can not hold is refused, not cut.
    const QString docNr = FSetup.DeliveryPrefix + QString::number(id);
    if (docNr.size() > header.FieldByName(QStringLiteral("DOC_NR")).Size()) {
        if (newKey)
            FKeyGen->CancelKey();
        throw EOrderError(StockTables::Failure(operation, headerName,
                                               Translate(QStringLiteral("The document number \"%1\" is longer than the %2 characters of DOC_NR."))
                                                   .arg(docNr)
                                                   .arg(header.FieldByName(QStringLiteral("DOC_NR")).Size())));
    }
    if (record.Guid.isNull())
        record.Guid = QUuid::createUuid();
    const QString deliveryGuid = FullGuidText(record.Guid);
    // The new line rows are written first and taken away again when a later step fails; the
    // former ones go only once the new ones and the header are stored.
    std::vector<qint64> appended;
    int keyDef = 0;
    try {
        current = linesName;
        for (const auto &line : lines) {
            const int sign = line->IsReturn ? -1 : 1;
            const int rowID = FDetailKeyGen->GenerateKey(linesName, QStringLiteral("StockDir"), keyDef);
            try {
                rows.Append();
                const auto set = [&rows](const char *name, const QVariant &value) { rows.FieldByName(QString::fromLatin1(name)).SetValue(value); };
                set("ID", rowID);
                set("DELIVERYID", id);
                set("ORDERID", line->OrderID);
                set("ORDDETLSID", line->OrdDetlId);
                set("PLU", line->PLU);
                set("PACKAGEID", line->PackageID());
                set("RECEIVED", sign * line->Received);
                set("ITEMSQTY", sign * line->ReseivedItems);
                set("QTY", sign * line->Accepted);
                set("ORDEREDQTY", line->OrderedItems);
                set("TORETURN", line->ToReturn);
                set("RTRN_REASN", line->ReturnReason);
                set("DAMAGED", line->Damaged);
                set("DMGE_REASN", line->DamageReason);
                rows.FieldByName(QStringLiteral("ITEMCOST")).SetAsCurrencyRaw(0);
                set("GUID", FullGuidText(line->GetGuid()));
                set("DELIVGUID", deliveryGuid);
                set("ORDGUID", FullGuidText(line->OrderGuid()));
                set("ORDDTLGUID", FullGuidText(line->OrderDetailGuid()));
                rows.Post();
                appended.push_back(rows.RecNo());
            } catch (...) {
                FDetailKeyGen->CancelKey();
                if (rows.State() != dsBrowse)
                    rows.Cancel();
                throw;
            }
            FDetailKeyGen->AcceptKey();
        }
        current = headerName;
        if (headerRow) {
            header.SetRecNo(headerRow);
            header.Edit();
        } else {
            header.Append();
            header.FieldByName(QStringLiteral("ID")).SetAsInteger(id);
            if (!record.CreateDate.isValid()) {
                const QDateTime now = QDateTime::currentDateTime();
                record.CreateDate = now.date();
                record.CreateTime = now.time().toString(QStringLiteral("hh:mm:ss"));
            }
        }
        const auto set = [&header](const char *name, const QVariant &value) { header.FieldByName(QString::fromLatin1(name)).SetValue(value); };
        set("VENDORID", record.VendorID);
        set("DELIV_DATE", record.DelivDate.isValid() ? QVariant(record.DelivDate) : QVariant());
        set("REFERENCE", record.Reference);
        set("DOC_NR", FSetup.DeliveryPrefix + QString::number(id));
        set("STATE", record.State);
        set("STATIONID", FSetup.Orders.StationID);
        set("GUID", deliveryGuid);
        set("CREATEDATE", record.CreateDate.isValid() ? QVariant(record.CreateDate) : QVariant());
        set("CREATETIME", record.CreateTime);
        if (FHasStockID)
            set("STOCKID", record.StockID);
        header.Post();
        if (newKey)
            FKeyGen->AcceptKey(id);
        newKey = false;
        current = linesName;
        for (auto it = formerRows.rbegin(); it != formerRows.rend(); ++it) {
            rows.SetRecNo(*it);
            rows.Delete();
        }
    } catch (const std::exception &error) {
        if (header.State() != dsBrowse)
            header.Cancel();
        if (newKey)
            FKeyGen->CancelKey();
        for (const qint64 row : appended) {
            try {
                rows.SetRecNo(row);
                rows.Delete();
            } catch (const std::exception &) {
            }
        }
        throw EOrderError(StockTables::Failure(operation, current, QString::fromUtf8(error.what())));
    }
    record.ID = id;
    record.DocNr = FSetup.DeliveryPrefix + QString::number(id);
    record.StationID = FSetup.Orders.StationID;
    return id;
}

void TdmDeliveryData::ReadRecord(TDeliveryRecord &record)
{
    TTable &header = *FDelivery;
    const auto field = [&header](const char *name) -> TField & { return header.FieldByName(QString::fromLatin1(name)); };
    record.ID = IntValue(field("ID"));
    record.VendorID = IntValue(field("VENDORID"));
    record.DelivDate = field("DELIV_DATE").IsNull() ? QDate() : field("DELIV_DATE").AsDate();
    record.Reference = field("REFERENCE").AsString().trimmed();
    record.DocNr = field("DOC_NR").AsString().trimmed();
    record.State = IntValue(field("STATE"));
    record.StationID = IntValue(field("STATIONID"));
    record.Guid = StoredGuid(field("GUID"));
    record.CreateDate = field("CREATEDATE").IsNull() ? QDate() : field("CREATEDATE").AsDate();
    record.CreateTime = field("CREATETIME").AsString().trimmed();
    record.StockID = FHasStockID ? IntValue(field("STOCKID")) : 0;
    TField *invoice = header.FindField(QStringLiteral("INVOICEID"));
    record.InvoiceID = invoice ? IntValue(*invoice) : 0;
}

bool TdmDeliveryData::LoadDelivery(int id, TDeliveryRecord &record, std::vector<std::unique_ptr<TDeliveryItem>> &lines)
{
    const QString operation = QStringLiteral("load the delivery");
    QString current = QString::fromLatin1(DeliveryTables::DeliveryTableName);
    lines.clear();
    try {
        FDelivery->Refresh();
        if (id == 0 || !FDelivery->FindKey({id}))
            return false;
        ReadRecord(record);
        current = QString::fromLatin1(DeliveryTables::LinesTableName);
        TTable &rows = *FDelivDtl;
        if (!rows.Active())
            rows.Open();
        rows.SetIndexFieldNames(QStringLiteral("DELIVERYID"));
        rows.Refresh();
        TUnitsList units;
        units.LoadFromFolder(FSetup.Orders.DataPath);
        for (const qint64 row : StockTables::RowsOf(rows, id)) {
            rows.SetRecNo(row);
            const auto field = [&rows](const char *name) -> TField & { return rows.FieldByName(QString::fromLatin1(name)); };
            auto line = std::make_unique<TDeliveryItem>();
            line->PLU = IntValue(field("PLU"));
            line->DeliveryID = IntValue(field("DELIVERYID"));
            line->OrderID = IntValue(field("ORDERID"));
            line->OrdDetlId = IntValue(field("ORDDETLSID"));
            line->Received = IntValue(field("RECEIVED"));
            line->ReseivedItems = IntValue(field("ITEMSQTY"));
            line->Accepted = IntValue(field("QTY"));
            // A return line is one whose delivered units are below 0.
            line->IsReturn = line->ReseivedItems < 0;
            if (line->IsReturn) {
                line->Received = -line->Received;
                line->ReseivedItems = -line->ReseivedItems;
                line->Accepted = -line->Accepted;
            }
            line->OrderedItems = IntValue(field("ORDEREDQTY"));
            line->ToReturn = IntValue(field("TORETURN"));
            line->ReturnReason = field("RTRN_REASN").AsString().trimmed();
            line->Damaged = IntValue(field("DAMAGED"));
            line->DamageReason = field("DMGE_REASN").AsString().trimmed();
            line->SetGuid(StoredGuid(field("GUID")));
            line->SetOrderGuid(StoredGuid(field("ORDGUID")));
            line->SetOrderDetailGuid(StoredGuid(field("ORDDTLGUID")));
            const int package = IntValue(field("PACKAGEID"));
            if (FSetup.Orders.ProductInfo)
                line->FProductInfo = FSetup.Orders.ProductInfo(line->PLU);
            if (line->FProductInfo) {
                line->Name = line->FProductInfo->LongName;
                line->UnitID = line->FProductInfo->UnitsID;
                line->UnitName = units.UnitName(line->UnitID);
            }
            FillPackageList(*line, record.VendorID);
            line->SetPackageID(package);
            lines.push_back(std::move(line));
        }
    } catch (const EOrderError &) {
        throw;
    } catch (const std::exception &error) {
        throw EOrderError(StockTables::Failure(operation, current, QString::fromUtf8(error.what())));
    }
    return true;
}
