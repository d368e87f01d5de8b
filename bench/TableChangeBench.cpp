#include "platform/db/FieldDefs.h"
#include "platform/db/Table.h"
#include "platform/db/TableChange.h"

#include <QTemporaryDir>
#include <benchmark/benchmark.h>

// What the change record costs a typical acceptance: a delivery of 40 lines, whose header gets its
// state, whose lines get their accepted quantities and whose emergency order (header and 40 lines)
// is made, written row by row with Post against the same rows through one TTableChange (record
// written and flushed, rows written, record removed). The difference is the record's cost.
namespace {

struct TDocumentTables {
    QTemporaryDir Dir;
    TTable Header, Lines, OrderHeader, OrderLines;

    TDocumentTables()
    {
        const auto create = [&](TTable &table, const char *name, const TFieldDefs &fields, const TIndexDefs &indexes) {
            table.SetDatabaseName(Dir.path());
            table.SetTableName(QString::fromLatin1(name));
            table.FieldDefs() = fields;
            table.IndexDefs() = indexes;
            table.SetTableLevel(4);
            table.CreateTable();
            table.Open();
        };
        TFieldDefs header;
        header.Add("ID", ftInteger);
        header.Add("SUPPLIER", ftInteger);
        header.Add("REF", ftString, 30);
        header.Add("STATE", ftSmallint);
        header.Add("NOTE", ftMemo);
        TFieldDefs lines;
        lines.Add("ID", ftInteger);
        lines.Add("DOC", ftInteger);
        lines.Add("PLU", ftInteger);
        lines.Add("QTY", ftInteger);
        lines.Add("ACCEPTED", ftInteger);
        lines.Add(TFieldDef{"PRICE", ftBCD, 4, 14});
        TIndexDefs byDoc, byId;
        byDoc.Add("DOC", "DOC");
        byId.Add("ID", "ID");
        create(Header, "DELIVERY.DBF", header, byId);
        create(Lines, "DELIVDTL.DBF", lines, byDoc);
        create(OrderHeader, "ORDERS.DBF", header, byId);
        create(OrderLines, "ORDERDTL.DBF", lines, byDoc);
        // A year of deliveries before this one.
        for (int doc = 1; doc <= 500; ++doc) {
            Header.Append();
            Header.FieldByName("ID").SetAsInteger(doc);
            Header.FieldByName("STATE").SetAsInteger(0);
            Header.Post();
        }
    }

    // Delivery `doc` gets 40 lines (set up outside the timing).
    void NewDelivery(int doc)
    {
        Header.Append();
        Header.FieldByName("ID").SetAsInteger(doc);
        Header.FieldByName("STATE").SetAsInteger(0);
        Header.Post();
        for (int i = 0; i < 40; ++i) {
            Lines.Append();
            Lines.FieldByName("DOC").SetAsInteger(doc);
            Lines.FieldByName("PLU").SetAsInteger(1000 + i);
            Lines.FieldByName("QTY").SetAsInteger(12);
            Lines.Post();
        }
    }

    // The acceptance: each row handed to `post` (Post, or the change's Post).
    template <typename TPost>
    void Accept(int doc, TPost post)
    {
        OrderHeader.Append();
        OrderHeader.FieldByName("ID").SetAsInteger(doc);
        OrderHeader.FieldByName("REF").SetAsString(QStringLiteral("Emergency order"));
        post(OrderHeader);
        Lines.SetIndexName("DOC");
        Lines.SetRange({doc}, {doc});
        for (Lines.First(); !Lines.Eof(); Lines.Next()) {
            OrderLines.Append();
            OrderLines.FieldByName("DOC").SetAsInteger(doc);
            OrderLines.FieldByName("PLU").SetAsInteger(Lines.FieldByName("PLU").AsInteger());
            OrderLines.FieldByName("QTY").SetAsInteger(12);
            OrderLines.FieldByName("PRICE").SetAsCurrencyRaw(12500);
            post(OrderLines);
            Lines.Edit();
            Lines.FieldByName("ACCEPTED").SetAsInteger(12);
            post(Lines);
        }
        Lines.CancelRange();
        Header.SetIndexName("ID");
        Header.FindKey({doc});
        Header.Edit();
        Header.FieldByName("STATE").SetAsInteger(1);
        post(Header);
    }
};

void BM_AcceptanceRowByRow(benchmark::State &state)
{
    TDocumentTables tables;
    int doc = 1000;
    for (auto _ : state) {
        state.PauseTiming();
        tables.NewDelivery(++doc);
        state.ResumeTiming();
        tables.Accept(doc, [](TTable &table) { table.Post(); });
    }
}
BENCHMARK(BM_AcceptanceRowByRow)->Unit(benchmark::kMillisecond)->Iterations(100);

void BM_AcceptanceAsOneChange(benchmark::State &state)
{
    TDocumentTables tables;
    int doc = 1000;
    for (auto _ : state) {
        state.PauseTiming();
        tables.NewDelivery(++doc);
        state.ResumeTiming();
        TTableChange change(QStringLiteral("delivery acceptance"));
        tables.Accept(doc, [&](TTable &table) { change.Post(table); });
        change.Commit();
    }
}
BENCHMARK(BM_AcceptanceAsOneChange)->Unit(benchmark::kMillisecond)->Iterations(100);

} // namespace

BENCHMARK_MAIN();
