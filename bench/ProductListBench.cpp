// The products page's product list of 50,000 products through the shipped template: its query
// on the products table, the group rows, the layout and every page drawn to a PDF.
#include "core/DravikData.h"
#include "core/ReportSetup.h"
#include "platform/db/Session.h"
#include "platform/db/Table.h"
#include "platform/report/Report.h"
#include "products/ProdListModule.h"
#include "products/ProductFilter.h"
#include "tools/demo/DemoSideTables.h"
#include "tools/demo/DemoTills.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace ProductListBenchDetail {

// Writes the tables into a temporary folder, then sets up the global data, the database and the
// report layer, in that order. Members are destroyed in reverse order, so the folder, declared
// first, is deleted only after the database object is gone.
class TListBenchData {
public:
    explicit TListBenchData(int count)
    {
        const QString path = FDir.path();
        WriteDemoProductsAtScale(path, count, 0);
        TTable groups;
        groups.SetDatabaseName(path);
        groups.SetTableName(QStringLiteral("GROUPS.DBF"));
        groups.FieldDefs().Add(QStringLiteral("C_GR"), ftString, 10);
        groups.FieldDefs().Add(QStringLiteral("C_PARENT"), ftString, 10);
        groups.FieldDefs().Add(QStringLiteral("C_DISPLAY"), ftString, 40);
        groups.CreateTable();
        groups.Open();
        for (const TDemoProductGroup &group : DemoProductGroups()) {
            groups.Append();
            // Both key columns are string fields, so the group numbers are stored as text.
            groups.FieldByName(QStringLiteral("C_GR")).SetAsString(QString::number(group.ID));
            groups.FieldByName(QStringLiteral("C_PARENT")).SetAsString(QString::number(group.Parent));
            groups.FieldByName(QStringLiteral("C_DISPLAY")).SetAsString(QString::fromUtf8(group.Name));
            groups.Post();
        }
        groups.Close();
        FData.DataPath = path;
        // The macro must be a string literal, as it is joined to the text beside it at compile
        // time. The forms come from the source tree, not from the temporary folder.
        FData.FormsPath = QStringLiteral(TALLRIC_SOURCE_ROOT "/forms/");
        SetDravikData(&FData);
        FDravik.SetDatabaseName(QStringLiteral("DRAVIK"));
        FDravik.SetParam(QStringLiteral("PATH"), path);
        FDravik.Open();
        SetupReportLayer(FData);
    }
    ~TListBenchData()
    {
        FDravik.Close();
        SetDravikData(nullptr);
    }
    QString Pdf() const { return FDir.filePath(QStringLiteral("list.pdf")); }

private:
    QTemporaryDir FDir;
    TDravikData FData;
    TDatabase FDravik;
};

} // namespace ProductListBenchDetail

static void BM_ProductListToPdf(benchmark::State &state)
{
    // Built on the first call with that call's count and kept until the program ends, so every Arg
    // has to give the same number; a second size would still run on the first tables.
    static ProductListBenchDetail::TListBenchData data(int(state.range(0)));
    TCustomProductFilter filter(nullptr);
    const QString form = QStringLiteral(TALLRIC_SOURCE_ROOT "/forms/Products/ProductList.fr3");
    int pages = 0;
    for (auto _ : state) {
        TProdListModule module;
        if (!module.PrepareReport(form, filter, std::nullopt)) {
            // SkipWithError does not leave a range-based for loop, so the return is what keeps an
            // unprepared report from being exported.
            state.SkipWithError("the product list did not prepare");
            return;
        }
        module.ListReport().ExportPdf(data.Pdf());
        pages = module.ListReport().PageCount();
    }
    state.counters["pages"] = pages;
    // Each pass writes to the same path, so this is the size of the last file in millions of
    // bytes: 2,500,000 bytes show as 2.5.
    state.counters["MB"] = double(QFileInfo(data.Pdf()).size()) / 1e6;
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ProductListToPdf)->Arg(50'000)->Unit(benchmark::kMillisecond)->Iterations(1);
