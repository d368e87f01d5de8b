/*
 * Loads and saves deliveries in the two delivery tables of the stock folder and finds the supply
 * conditions that tell in which packages a supplier delivers a product. The constructor opens and
 * checks the tables; later calls share those handles, so each one selects the index, range or row
 * it needs. Loading turns rows into a record and line items with return lines made positive, and
 * saving puts the sign back and writes through TDocumentSaveAs. The record carries the version of
 * the header it came from, which the save passes on to detect a stale copy. Two free functions set
 * up an acceptance's order and find it again by its mark.
 */
#include "purchasing/deliveries/DeliveryData.h"

#include "core/DravikData.h"
#include "core/FixedDocuments.h"
#include "foundation/DocumentSave.h"
#include "foundation/KeyGen.h"
#include "foundation/LanguageManager.h"
#include "foundation/logging.h"
#include "platform/db/Table.h"
#include "platform/db/TableChange.h"
#include "products/ProductBase.h"
#include "products/ProductPackages.h"
#include "products/ProductsList.h"
#include "purchasing/deliveries/Delivery.h"
#include "purchasing/orders/Order.h"
#include "purchasing/orders/OrderTables.h"

#include <QTime>
#include <utility>


namespace {

// The same list makes the table in CreateDeliveryTables and checks an opened one in the
// constructor, so a change here affects existing installations too. STOCKID and INVOICEID, which
// carry the trailing true, are looked up with FindField before use because a table may lack them.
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

// Serves both creation and layout check, like the header's list. RECEIVED, ITEMSQTY and QTY hold
// negative numbers for a return line; the other counts are stored without that sign.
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

// Text that is no GUID, an empty column included, gives a null QUuid instead of an error.
QUuid StoredGuid(TField &field) { return QUuid::fromString(field.AsString().trimmed()); }

// A null number reads as 0, the value the records and lines use for "none" in their ID members.
int IntValue(TField &field) { return field.IsNull() ? 0 : field.AsInteger(); }

} // namespace

// SaveDelivery hands this to Hold as the source of the refusal's reason and also calls it itself
// for a delivery that is past the created state. The default text covers dsCreated: the state is
// then the same, but the stored header is another one.
QString DeliveryChangedMeanwhile(int state)
{
    switch (state) {
    case dsAccepted: return Translate(QStringLiteral("the delivery has been accepted meanwhile"));
    case dsClosed: return Translate(QStringLiteral("the delivery has been closed meanwhile"));
    case dsDeleted: return Translate(QStringLiteral("the delivery has been deleted meanwhile"));
    default: return Translate(QStringLiteral("the delivery has been changed meanwhile"));
    }
}

// Without a data module the prefix stays empty, and a delivery's number is then its bare ID.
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
    // The ID index is the one the constructor selects for finding a delivery by its key.
    StockTables::CreateTable(stockFolder, QString::fromLatin1(DeliveryTables::DeliveryTableName), DeliveryHeaderFields(), {"ID"});
    // DELIVERYID must be among the indexes: loading and saving both select it to reach the rows of
    // one delivery.
    StockTables::CreateTable(stockFolder, QString::fromLatin1(DeliveryTables::LinesTableName), DeliveryLineFields(), {"ID", "DELIVERYID", "ORDERID"});
}

// Any failure here leaves as an EOrderError that names the table concerned, so a constructed
// object has both delivery tables checked and both key generators ready. The supply table is only
// configured, and a problem with it shows at the first lookup.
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
    // One table at a time, so that the error names the one that failed.
    for (const auto &entry : tables) {
        const QString name = QString::fromLatin1(entry.Name);
        try {
            entry.Table->SetDatabaseName(FSetup.Orders.StockPath);
            entry.Table->SetTableName(name);
            entry.Table->Open();
            StockTables::CheckLayout(*entry.Table, entry.Fields);
        } catch (const std::exception &error) {
            // The inner message may already start with the order tables' own heading. It is cut
            // out so that the text does not carry two "Can not open ..." headings in a row.
            throw EOrderError(StockTables::Failure(operation, name, QString::fromUtf8(error.what()).remove(QStringLiteral("Can not open the order tables. Reason: "))));
        }
    }
    // Decided once from the opened table; ReadRecord and SaveDelivery both rely on it before
    // touching STOCKID.
    FHasStockID = FDelivery->FindField(QStringLiteral("STOCKID")) != nullptr;
    // LoadDelivery's FindKey searches on this index, so code that borrows the table through
    // DeliveryTable() and changes the index must set it back.
    FDelivery->SetIndexFieldNames(QStringLiteral("ID"));
    // The line table is only pointed at its folder; its user opens it on the index it needs.
    FDelivDtl->Close();
    FItemSup->SetDatabaseName(FSetup.Orders.RetailPath);
    FItemSup->SetTableName(QStringLiteral("rtItemSupply.DBF"));
    // Conditions are only looked up here, never written.
    FItemSup->SetReadOnly(true);
    try {
        // Separate generators: FKeyGen numbers the deliveries, FDetailKeyGen the line rows.
        FKeyGen = std::make_unique<TKeyGen>(FSetup.Orders.DataPath);
        FDetailKeyGen = std::make_unique<TKeyGen>(FSetup.Orders.DataPath);
    } catch (const std::exception &error) {
        throw EOrderError(StockTables::Failure(operation, QStringLiteral("Gen_ID.DBF"), QString::fromUtf8(error.what())));
    }
}

TdmDeliveryData::~TdmDeliveryData() = default;

// Walks the product's conditions through the PLU index and stops at the first match. With
// conditions 11 (package 5) and 12 (package 7, preferred), package 5 gives 11, while package 0
// gives 12.
int TdmDeliveryData::GetConditionID(int aPLU, int aPackageID)
{
    TTable &supply = *FItemSup;
    if (!supply.Active())
        supply.Open();
    // The column may be missing; then no row counts as deleted.
    TField *deleted = supply.FindField(QStringLiteral("L_DELETED"));
    supply.SetIndexFieldNames(QStringLiteral("PLU"));
    supply.SetRange({aPLU}, {aPLU});
    int result = 0;
    // The search ends on a nonzero ID, so a matching row whose ID is null or 0 does not stop it.
    for (supply.First(); !supply.Eof() && result == 0; supply.Next()) {
        if (deleted && deleted->AsBoolean())
            continue;
        const bool match = aPackageID == 0 ? supply.FieldByName(QStringLiteral("PREFFERED")).AsBoolean()
                                           : IntValue(supply.FieldByName(QStringLiteral("PACKAGE_ID"))) == aPackageID;
        if (match)
            result = IntValue(supply.FieldByName(QStringLiteral("ID")));
    }
    // The handle is shared with the other lookups and with users of ItemSupTable(), which would
    // otherwise see this product's rows only.
    supply.CancelRange();
    return result;
}

// Fills a throwaway line with the supplier's packages and selects the wanted one, so the answer
// follows the same supplier mapping and deletion rule as a loaded line. Unlike GetConditionID, it
// does respect the supplier.
int TdmDeliveryData::OfferedConditionID(int aPLU, int vendorID, int aPackageID)
{
    TDeliveryItem offers;
    offers.PLU = aPLU;
    FillPackageList(offers, vendorID);
    offers.SetPackageID(aPackageID);
    return offers.PackageInfo() ? offers.PackageInfo()->ID : 0;
}

// Adds to the line without clearing it first, so it is meant for a line that has no packages yet.
// PLU must be set before the call, and UnitName too, because a condition without a package takes
// its name from there.
void TdmDeliveryData::FillPackageList(TDeliveryItem &line, int vendorID)
{
    TTable &supply = *FItemSup;
    if (!supply.Active())
        supply.Open();
    TField *deleted = supply.FindField(QStringLiteral("L_DELETED"));
    supply.SetIndexFieldNames(QStringLiteral("PLU"));
    supply.SetRange({line.PLU}, {line.PLU});
    // Loaded at the first condition that names a package and then reused, so products sold by the
    // unit alone cost no extra read.
    std::unique_ptr<TPackageList> packages;
    for (supply.First(); !supply.Eof(); supply.Next()) {
        // A condition's supplier number is mapped to this station's business unit first.
        const int vendor = IntValue(supply.FieldByName(QStringLiteral("VENDOR_ID")));
        // The comparison uses the mapped number. If MapVendor turns 12 into 40, a condition stored
        // for 12 is offered for vendorID 40 and left out for 12. Without a mapping function the
        // stored number counts as it is.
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
            // A package number missing from the product's list is still offered, with an empty
            // name.
            const TPackage *known = packages->GetPack(package->PackageID);
            package->PackageName = known ? known->Name : QString();
        } else {
            package->PackageName = line.UnitName;
        }
        // The line owns the package from here on.
        line.AddPackage(std::move(package));
    }
    supply.CancelRange();
}

QString TdmDeliveryData::DocumentNumber(int id)
{
    // The width comes from the opened table, not from the layout list above.
    return StockTables::FittedDocumentNumber(FSetup.DeliveryPrefix, id, FDelivery->FieldByName(QStringLiteral("DOC_NR")).Size());
}

int TdmDeliveryData::SaveDelivery(TDeliveryRecord &record, const std::vector<std::unique_ptr<TDeliveryItem>> &lines)
{
    return SaveDelivery(record, &lines);
}

int TdmDeliveryData::SaveHeader(TDeliveryRecord &record)
{
    return SaveDelivery(record, nullptr);
}

// The pointer tells two cases apart: null leaves the stored rows alone, while an empty list
// replaces them with no rows at all.
int TdmDeliveryData::SaveDelivery(TDeliveryRecord &record, const std::vector<std::unique_ptr<TDeliveryItem>> *newLines)
{
    static const std::vector<std::unique_ptr<TDeliveryItem>> noLines;
    const std::vector<std::unique_ptr<TDeliveryItem>> &lines = newLines ? *newLines : noLines;
    const QString headerName = QString::fromLatin1(DeliveryTables::DeliveryTableName);
    const QString linesName = QString::fromLatin1(DeliveryTables::LinesTableName);
    TTable &header = *FDelivery;
    TTable &rows = *FDelivDtl;
    TDocumentSaveAs<EOrderError> save(QStringLiteral("save the delivery"), header);
    // Run as a named step so that a failure to open or index the rows is reported under the line
    // table, not the header.
    save.Step(linesName, [&] {
        if (!rows.Active())
            rows.Open();
        rows.SetIndexFieldNames(QStringLiteral("DELIVERYID"));
    });
    // The line table is registered before Begin, for a header-only save as well. The row writer
    // below does not set DELIVERYID itself; the column is named here.
    save.AddLines(rows, QStringLiteral("DELIVERYID"));
    save.Begin();
    const bool fresh = record.ID == 0;
    const int id = fresh ? save.TakeNumber(*FKeyGen, KG_DELIVERY_ID) : record.ID;
    // The number is the prefix and the ID; where DOC_NR can not hold both, the prefix gives way.
    QString docNr = save.Number(FSetup.DeliveryPrefix, id, QStringLiteral("DOC_NR"));
    // Kept only to notice a shortened prefix. A 14-character prefix and ID 12345 need 19
    // characters, but DOC_NR is laid out for 16, so the fitted number differs from this one.
    const QString wholeNr = FSetup.DeliveryPrefix + QString::number(id);
    int state = record.State;
    // A new delivery has no stored row to hold. Stored() and StoredValue() are consulted only when
    // this is true.
    const bool held = !fresh && save.Hold(id, record.Version, DeliveryChangedMeanwhile);
    if (held && save.Stored().State != dsCreated) {
        // Once accepted, the delivery's order and invoice name its number and date: both stay (a
        // prefix changed since does not renumber it), and its state and lines are no longer this
        // save's.
        if (newLines)
            save.Fail(headerName, DeliveryChangedMeanwhile(save.Stored().State));
        const QString storedNumber = save.StoredValue(QStringLiteral("DOC_NR")).toString().trimmed();
        // Two missing dates compare equal, so a delivery stored without a date passes when the
        // record has none either.
        if (save.StoredValue(QStringLiteral("DELIV_DATE")).toDate() != record.DelivDate)
            save.Fail(headerName, FixedNumberAndDateRefusal(TFixedDocument::Delivery).arg(storedNumber));
        // With a prefix changed from A to B, delivery 17 would come out as B17; the stored A17 is
        // kept.
        docNr = storedNumber;
        // The stored state wins over the record's, so a header save can not move an accepted
        // delivery back to created.
        state = save.Stored().State;
    }
    // Set on the record at once, before anything is written, so a save repeated after a failure
    // uses the same GUID.
    if (record.Guid.isNull())
        record.Guid = QUuid::createUuid();
    const QString deliveryGuid = FullGuidText(record.Guid);
    // Working copies: the record's date and time change only after the commit has succeeded.
    QDate createDate = record.CreateDate;
    QString createTime = record.CreateTime;
    if (newLines) {
        // The lines take the delivery's rows by position, each with a new row ID.
        int firstRowID = 0;
        // Takes the whole block of IDs in one call. For three lines and a first ID of 501 the rows
        // get 501, 502 and 503.
        save.Step(linesName, [&] { firstRowID = StockTables::ReserveRowIDs(*FDetailKeyGen, linesName, int(lines.size())); });
        save.WriteLines(rows, save.Rows(rows), int(lines.size()), [&](int i, bool) {
            TDeliveryItem &line = *lines[size_t(i)];
            // The counterpart of the sign handling in LoadDelivery. A return of 3 packages of 6 is
            // stored as RECEIVED -3 and ITEMSQTY -18, whereas TORETURN, DAMAGED and ORDEREDQTY are
            // written as they are.
            const int sign = line.IsReturn ? -1 : 1;
            const auto set = [&rows](const char *name, const QVariant &value) { rows.FieldByName(QString::fromLatin1(name)).SetValue(value); };
            set("ID", firstRowID + i);
            set("ORDERID", line.OrderID);
            set("ORDDETLSID", line.OrdDetlId);
            set("PLU", line.PLU);
            set("PACKAGEID", line.PackageID());
            set("RECEIVED", sign * line.Received);
            set("ITEMSQTY", sign * line.ReseivedItems);
            set("QTY", sign * line.Accepted);
            set("ORDEREDQTY", line.OrderedItems);
            set("TORETURN", line.ToReturn);
            set("RTRN_REASN", line.ReturnReason);
            set("DAMAGED", line.Damaged);
            set("DMGE_REASN", line.DamageReason);
            // The line items bring no cost, and a row taken over by position may still hold an
            // older value, so 0 is written explicitly.
            rows.FieldByName(QStringLiteral("ITEMCOST")).SetAsCurrencyRaw(0);
            set("GUID", FullGuidText(line.GetGuid()));
            set("DELIVGUID", deliveryGuid);
            set("ORDGUID", FullGuidText(line.OrderGuid()));
            set("ORDDTLGUID", FullGuidText(line.OrderDetailGuid()));
        });
    }
    // Date and time are stamped together, and only when the record brings no valid date. A held
    // delivery without a creation date stays without one rather than getting today's.
    if (!held && !createDate.isValid()) {
        const QDateTime now = QDateTime::currentDateTime();
        createDate = now.date();
        createTime = now.time().toString(QStringLiteral("hh:mm:ss"));
    }
    // The state goes to Commit by itself and is not among the fields set below. The returned
    // version replaces the record's, so the same record can be saved again without being taken for
    // a stale copy.
    record.Version = save.Commit(state, [&](TTable &h) {
        const auto set = [&h](const char *name, const QVariant &value) { h.FieldByName(QString::fromLatin1(name)).SetValue(value); };
        set("VENDORID", record.VendorID);
        set("DELIV_DATE", record.DelivDate.isValid() ? QVariant(record.DelivDate) : QVariant());
        set("REFERENCE", record.Reference);
        set("DOC_NR", docNr);
        set("STATIONID", FSetup.Orders.StationID);
        set("GUID", deliveryGuid);
        set("CREATEDATE", createDate.isValid() ? QVariant(createDate) : QVariant());
        set("CREATETIME", createTime);
        // Setting a column the table lacks would fail, so the destination is dropped on such
        // tables.
        if (FHasStockID)
            set("STOCKID", record.StockID);
    });
    // The second condition keeps repeated saves quiet: once the record carries the shortened
    // number, it equals docNr. It also covers an accepted delivery that keeps a number made with
    // an earlier prefix.
    if (docNr != wholeNr && docNr != record.DocNr) {
        const QString text = Translate(QStringLiteral("The delivery prefix %1 and the delivery's number do not fit the %2 characters of the "
                                                      "deliveries table; the prefix is shortened: delivery %3 is numbered %4."))
                                 .arg(FSetup.DeliveryPrefix)
                                 .arg(header.FieldByName(QStringLiteral("DOC_NR")).Size())
                                 .arg(id)
                                 .arg(docNr);
        Logger()->Log(text, ltWarning);
        // The log gets every case, the user only the first one per data object. FUser is tested
        // first, so the flag is not used up while nobody listens.
        if (FUser && !std::exchange(FFittedNumberTold, true))
            FUser->Warn(text);
    }
    // Reached only after the commit, so a failed save of a new delivery leaves ID 0 and the next
    // attempt counts as new again.
    record.ID = id;
    record.DocNr = docNr;
    record.State = state;
    record.StationID = FSetup.Orders.StationID;
    record.CreateDate = createDate;
    record.CreateTime = createTime;
    return id;
}

// Only fills the order in memory; saving it and adding its lines is up to the caller.
void SetUpAcceptanceOrder(TOrder &order, int vendor, const QDate &date, const QString &number, const QString &reference, int editor,
                          const QUuid &mark)
{
    // Must come first, since it would wipe the values set below.
    order.Reset();
    order.SetSupplierID(vendor);
    order.SetValue(TOrder::ovState, 1);
    order.SetValue(TOrder::ovOrderDate, QDateTime(date, QTime(0, 0)));
    // A width of 0 or less sets no limit, and the number is taken as it is. With width 10, the
    // 12-character number DELIV-004711 is not used as order number; it becomes the reference if
    // the document has none.
    const int width = order.TextWidth(false, "ORDERNR");
    if (width > 0 && number.size() > width) {
        order.SetValue(TOrder::ovReference, reference.isEmpty() ? number : reference);
    } else {
        order.SetValue(TOrder::ovReference, reference);
        order.SetValue(TOrder::ovOrderNr, number);
    }
    // FindLeftOrder searches for exactly this value, so without it a repeated acceptance could not
    // recognise the order of an interrupted run.
    order.SetGuid(mark);
    order.CategoryID = -1;
    order.SetValue(TOrder::ovEditor, editor);
}

int FindLeftOrder(TOrderData &orders, const QUuid &mark)
{
    TTable &header = orders.OrdersTable();
    // Brings in rows stored since the table was last read, such as an order left by another run.
    header.Refresh();
    return DocumentSave::MarkedDocument(header, mark);
}

// Reads the row the delivery table stands on, so the caller must have found it first.
void TdmDeliveryData::ReadRecord(TDeliveryRecord &record)
{
    TTable &header = *FDelivery;
    const auto field = [&header](const char *name) -> TField & { return header.FieldByName(QString::fromLatin1(name)); };
    record.ID = IntValue(field("ID"));
    record.VendorID = IntValue(field("VENDORID"));
    // A null date becomes an invalid QDate, which SaveDelivery writes back as null.
    record.DelivDate = field("DELIV_DATE").IsNull() ? QDate() : field("DELIV_DATE").AsDate();
    record.Reference = field("REFERENCE").AsString().trimmed();
    record.DocNr = field("DOC_NR").AsString().trimmed();
    record.State = IntValue(field("STATE"));
    record.StationID = IntValue(field("STATIONID"));
    record.Guid = StoredGuid(field("GUID"));
    record.CreateDate = field("CREATEDATE").IsNull() ? QDate() : field("CREATEDATE").AsDate();
    record.CreateTime = field("CREATETIME").AsString().trimmed();
    record.StockID = FHasStockID ? IntValue(field("STOCKID")) : 0;
    // Looked up at each read because the column may be missing; the invoice is then 0.
    // SaveDelivery does not write this field.
    TField *invoice = header.FindField(QStringLiteral("INVOICEID"));
    record.InvoiceID = invoice ? IntValue(*invoice) : 0;
    // Taken from the same row as the values above, so it vouches for exactly what was read.
    record.Version = DocumentSave::ReadVersion(header);
}

// When the delivery is not found, `lines` is already empty but `record` keeps its former contents,
// so callers must check the result before using the record.
bool TdmDeliveryData::LoadDelivery(int id, TDeliveryRecord &record, std::vector<std::unique_ptr<TDeliveryItem>> &lines)
{
    const QString operation = QStringLiteral("load the delivery");
    QString current = QString::fromLatin1(DeliveryTables::DeliveryTableName);
    lines.clear();
    try {
        // Another handle or program may have changed the table since it was opened.
        FDelivery->Refresh();
        if (id == 0 || !FDelivery->FindKey({id}))
            return false;
        ReadRecord(record);
        // From here on a failure is reported under the line table, also one that arises while
        // reading units or packages.
        current = QString::fromLatin1(DeliveryTables::LinesTableName);
        TTable &rows = *FDelivDtl;
        if (!rows.Active())
            rows.Open();
        rows.SetIndexFieldNames(QStringLiteral("DELIVERYID"));
        rows.Refresh();
        TUnitsList units;
        units.LoadFromFolder(FSetup.Orders.DataPath);
        // The row numbers are collected first and then visited one by one, which keeps the loop
        // independent of the table's own cursor.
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
            // Stored counts of -3 and -18 become 3 and 18 with IsReturn set; SaveDelivery applies
            // the sign again.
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
            // Row IDs are new after each save that replaces the lines, but the GUID read here is
            // written back, so it still identifies the line.
            line->SetGuid(StoredGuid(field("GUID")));
            line->SetOrderGuid(StoredGuid(field("ORDGUID")));
            line->SetOrderDetailGuid(StoredGuid(field("ORDDTLGUID")));
            const int package = IntValue(field("PACKAGEID"));
            // The product lookup is optional. Without it, or for an unknown product, the name and
            // unit stay empty and the line is loaded all the same.
            if (FSetup.Orders.ProductInfo)
                line->FProductInfo = FSetup.Orders.ProductInfo(line->PLU);
            if (line->FProductInfo) {
                line->Name = line->FProductInfo->LongName;
                line->UnitID = line->FProductInfo->UnitsID;
                line->UnitName = units.UnitName(line->UnitID);
            }
            // Has to follow the unit name, which names the conditions without a package, and
            // precede SetPackageID, which picks from this list.
            FillPackageList(*line, record.VendorID);
            line->SetPackageID(package);
            if (!line->PackageInfo()) {
                // A package the supplier no longer offers stays the row's, with the units per
                // package its counts show, so that a save writes the row back as it was.
                auto kept = std::make_unique<TDeliveryPackageInfo>();
                kept->PackageID = package;
                // 24 units in 4 packages give 6 per package. With 25 units in 4, or no packages
                // received, no whole number can be derived and it stays 0.
                kept->QtyPerPack = line->Received != 0 && line->ReseivedItems % line->Received == 0 ? line->ReseivedItems / line->Received : 0;
                if (package != 0) {
                    TPackageList names(FSetup.Orders.RetailPath);
                    names.Load(line->PLU);
                    const TPackage *known = names.GetPack(package);
                    // A package that has no name any more shows its number instead.
                    kept->PackageName = known ? known->Name : QString::number(package);
                } else {
                    kept->PackageName = line->UnitName;
                }
                line->SetPackageID(line->AddPackage(std::move(kept))->PackageID);
            }
            lines.push_back(std::move(line));
        }
    } catch (const EOrderError &) {
        // Already worded for the user; wrapping it again would put a second heading before the
        // reason.
        throw;
    } catch (const std::exception &error) {
        throw EOrderError(StockTables::Failure(operation, current, QString::fromUtf8(error.what())));
    }
    return true;
}
