/*
 * Creates the empty sales-document tables that the tests work on. One static list of kinds gives
 * the file names and extra fields of each pair, and both the list of pairs and the creation of the
 * tables walk it, so a kind added there reaches both. A header table gets the shared fields and
 * then its own; a detail table gets the common sale-line fields, its own, and the DocID index.
 */
#include "sales-documents/tests/SalesDocTablesWriter.h"

#include "platform/db/Table.h"
#include "tickets/tests/SaleDetailFields.h"

#include <utility>

namespace SalesDocTables {

// Size is given for the string fields; the other types leave it 0.
struct TField {
    const char *Name;
    TFieldType Type;
    int Size = 0;
};

// Every header table: the common fields and the priced ones (a kind that is not priced leaves
// them blank, and reading several documents as one reads the percentages of any kind).
const TField HeaderFields[] = {
    {"ID", ftInteger}, {"NUMBER", ftString, 10}, {"CLIENTID", ftInteger}, {"REFERENCE", ftString, 32},
    {"DOCDATE", ftDate}, {"VALIDUNTIL", ftDate}, {"CREATEBY", ftInteger}, {"CREATEDAT", ftDate},
    {"CHANGEBY", ftInteger}, {"CHANGEDAT", ftDate}, {"STATE", ftInteger}, {"NOTES", ftMemo},
    {"STOCKHNLD", ftInteger}, {"TOTAL", ftCurrency}, {"DISC_PERC", ftCurrency}, {"CLIEN_PERC", ftCurrency},
    {"PRICELEVEL", ftInteger}, {"VATINCLUDE", ftBoolean},
};

// The lines that remember the document line they were taken from.
const TField LookupLineFields[] = {
    {"CLIEN_PERC", ftCurrency}, {"DOC_PERC", ftCurrency}, {"LOOKUP_TYP", ftInteger}, {"LOOKUP_ID", ftInteger},
    {"LOOKUP_REC", ftInteger}, {"LOOKUP_REF", ftString, 32}, {"LOOKUP_NR", ftString, 10}, {"LOOKUP_DAT", ftDate},
    {"LOOKUP_QTY", ftInteger},
};
// Unlike the lookup lines above, these carry no percentages and no LOOKUP_TYP.
const TField PackageLineFields[] = {
    {"LOOKUP_ID", ftInteger}, {"LOOKUP_REC", ftInteger}, {"LOOKUP_NR", ftString, 10},
    {"LOOKUP_DAT", ftDate}, {"LOOKUP_REF", ftString, 32}, {"LOOKUP_QTY", ftInteger},
};

// The extra fields follow the shared ones in the table; an empty list adds nothing.
struct TKind {
    TSalesDocTablePair Pair;
    std::vector<TField> HeaderExtra;
    std::vector<TField> DetailExtra;
};

// Built on the first call and kept until the program ends. The order here is also the order of
// SalesDocTablePairs().
const std::vector<TKind> &Kinds()
{
    static const std::vector<TKind> kinds = {
        {{"Offers.DBF", "OffersDetail.DBF"}, {}, {}},
        {{"Orders.DBF", "OrdersDetail.DBF"}, {{"BOOLVALUES", ftInteger}}, {}},
        {{"Packages.DBF", "PackDetail.DBF"},
         {{"WIDTH", ftCurrency}, {"HEIGHT", ftCurrency}, {"DEPTH", ftCurrency}, {"WEIGHT", ftCurrency},
          {"BARCODE", ftString, 13}, {"LOCATION", ftString, 32}},
         {std::begin(PackageLineFields), std::end(PackageLineFields)}},
        {{"Delivery.DBF", "DelivDetail.DBF"}, {{"StockID", ftInteger}, {"INVOICEID", ftInteger}},
         {std::begin(LookupLineFields), std::end(LookupLineFields)}},
        {{"Invoices.DBF", "InvDetail.DBF"}, {{"PAYMENT", ftInteger}},
         {std::begin(LookupLineFields), std::end(LookupLineFields)}},
        {{"InvoiceTemplate.DBF", "InvDetailTemplate.DBF"}, {{"PAYMENT", ftInteger}, {"TEMPNAME", ftString, 32}},
         {std::begin(LookupLineFields), std::end(LookupLineFields)}},
    };
    return kinds;
}

void Add(TFieldDefs &defs, const TField &field)
{
    defs.Add(QString::fromLatin1(field.Name), field.Type, field.Size);
}

} // namespace SalesDocTables

const std::vector<TSalesDocTablePair> &SalesDocTablePairs()
{
    // The pairs are copied, but their names point to string literals, so they stay valid for the
    // whole run.
    static const std::vector<TSalesDocTablePair> pairs = [] {
        std::vector<TSalesDocTablePair> list;
        for (const auto &kind : SalesDocTables::Kinds())
            list.push_back(kind.Pair);
        return list;
    }();
    return pairs;
}

void CreateSalesDocTables(const QString &folder)
{
    for (const SalesDocTables::TKind &kind : SalesDocTables::Kinds()) {
        TTable header;
        header.SetDatabaseName(folder);
        header.SetTableName(QString::fromLatin1(kind.Pair.Header));
        header.SetTableLevel(4);
        // The definitions have to be complete before CreateTable, which makes the file from them.
        for (const auto &field : SalesDocTables::HeaderFields)
            SalesDocTables::Add(header.FieldDefs(), field);
        for (const auto &field : kind.HeaderExtra)
            SalesDocTables::Add(header.FieldDefs(), field);
        header.CreateTable();

        TTable detail;
        detail.SetDatabaseName(folder);
        detail.SetTableName(QString::fromLatin1(kind.Pair.Detail));
        detail.SetTableLevel(4);
        AddSaleDetailFields(detail.FieldDefs());
        for (const auto &field : kind.DetailExtra)
            SalesDocTables::Add(detail.FieldDefs(), field);
        // Rows() of the test fixture selects one document's lines by a range on this index, and
        // RemakeWithFieldType() tells a detail table from a header table by its presence.
        detail.IndexDefs().Add(QStringLiteral("DocID"), QStringLiteral("DOCID"), 0);
        detail.CreateTable();
    }
}
