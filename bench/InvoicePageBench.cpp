#include "bench/BenchTables.h"
#include "bench/WidgetBenchMain.h"
#include "core/DravikData.h"
#include "foundation/qDataSources.h"
#include "platform/db/Table.h"
#include "sales-documents/SalesDocumentViews.h"
#include "tools/demo/DemoInstallation.h"

#include <QDir>
#include <QSettings>
#include <QTreeView>
#include <benchmark/benchmark.h>

namespace {

constexpr int InvoiceCount = 20'000;

// The demo installation with 20,000 invoices in its invoices folder; made once.
struct TInvoicePageData {
    TInvoicePageData()
    {
        const QString folder = BenchFolder(QStringLiteral("invoice-page"));
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, folder + QStringLiteral("/registry"));
        const QString demo = folder + QStringLiteral("/demo");
        QDir(demo).removeRecursively();
        WriteDemoInstallation(demo);
        Data.DravikDataCreate({QStringLiteral("tallric"), QStringLiteral("-ID=1"), QStringLiteral("-PATH=") + demo});
        SetDravikData(&Data);
        TTable invoices;
        invoices.SetDatabaseName(Data.InvoicePath);
        invoices.SetTableName(QStringLiteral("Invoices.DBF"));
        invoices.Open();
        for (int i = invoices.RecordCount(); i < InvoiceCount; ++i) {
            invoices.Append();
            invoices.FieldByName(QStringLiteral("ID")).SetAsInteger(1000 + i);
            invoices.FieldByName(QStringLiteral("NUMBER")).SetAsString(QStringLiteral("FCT-%1").arg(1000 + i));
            invoices.FieldByName(QStringLiteral("CLIENTID")).SetAsInteger(1261 + i % 5);
            invoices.FieldByName(QStringLiteral("REFERENCE")).SetAsString(QStringLiteral("Order %1").arg(i));
            invoices.FieldByName(QStringLiteral("DOCDATE")).SetAsDate(QDate(2026, 1, 1).addDays(i % 300));
            invoices.FieldByName(QStringLiteral("VALIDUNTIL")).SetAsDate(QDate(2026, 2, 1).addDays(i % 300));
            invoices.FieldByName(QStringLiteral("CREATEBY")).SetAsInteger(i % 3);
            invoices.FieldByName(QStringLiteral("STATE")).SetAsInteger(i % 3);
            invoices.FieldByName(QStringLiteral("TOTAL")).SetAsFloat(10 + i % 997);
            invoices.FieldByName(QStringLiteral("PRICELEVEL")).SetAsInteger(1 + i % 8);
            invoices.Post();
        }
        AtBenchEnd([] { SetDravikData(nullptr); });
    }
    TDravikData Data;
};

TInvoicePageData &InvoicePageData()
{
    static TInvoicePageData data;
    return data;
}

} // namespace

// Opening the invoices page on 20,000 invoices: the table read, the names looked up, the last
// invoice focused and the first screen painted.
static void BM_InvoicePageOpen(benchmark::State &state)
{
    InvoicePageData();
    int rows = 0;
    for (auto _ : state) {
        TInvoiceView page;
        page.AfterConstruction();
        page.resize(1280, 760);
        benchmark::DoNotOptimize(page.grab());
        rows = page.Source().rowCount();
    }
    state.counters["rows"] = rows;
    state.SetItemsProcessed(state.iterations() * InvoiceCount);
}
BENCHMARK(BM_InvoicePageOpen)->Unit(benchmark::kMillisecond);
