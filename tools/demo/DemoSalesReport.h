#pragma once
#include "products/GroupsList.h"
#include "products/ProductsList.h"
#include "reports/framework/ProductHeader.h"
#include "reports/framework/ReportDataModule.h"
#include "reports/framework/ReportDataPump.h"
#include "reports/framework/TaxHeader.h"
#include "reports/framework/TimeHeader.h"
#include "tickets/JournalModule.h"
#include "tools/demo/DemoTills.h"

#include <QDateTime>
#include <memory>

// What a sales report over the demo's journals needs besides them, for the tests and benchmarks
// that run one without the program's loaders.

// The product groups and the products the demo's tills sell, as the program's lists hold them.
inline void FillDemoProductLists(TGroupsList &groups, TProductsList &products)
{
    for (const TDemoProductGroup &g : DemoProductGroups()) {
        auto group = std::make_unique<TGroupData>();
        group->SetID(g.ID);
        group->SetParentID(g.Parent);
        group->SetName(QString::fromLatin1(g.Name));
        groups.Add(std::move(group));
    }
    for (const TDemoSoldProduct &p : DemoSoldProducts()) {
        auto product = std::make_unique<TProductInfo>();
        product->SetID(p.Plu);
        product->SetName(QString::fromLatin1(p.Name));
        product->LongName = product->Name();   // as the demo's product table holds it
        product->Group = p.Group;
        products.Add(std::move(product));
    }
}

// A products header over those lists rather than the program's, not yet made (Create).
inline std::unique_ptr<TDimensionHeader> DemoProductsHeader(TGroupsList &groups, TProductsList &products)
{
    auto header = std::make_unique<TProductsHeader>();
    header->SetLists(&groups, &products);
    return header;
}

// The axis of a demo layout's dimension for the tests that run the demo's stored sales reports
// without the program's master tables: the products over the lists above, the VAT rates of the
// settings, and a time axis for any other dimension. Made (Create) with the view level and labels.
inline std::unique_ptr<TDimensionHeader> DemoLayoutHeader(TGroupsList &groups, TProductsList &products, int dimension,
                                                          int viewLevel, const QList<int> *labels)
{
    std::unique_ptr<TDimensionHeader> header;
    if (dimension == 1)
        header = DemoProductsHeader(groups, products);
    else if (dimension == 20)
        header = std::make_unique<TVATHeader>();
    else
        header = std::make_unique<TTimeHeader>();
    header->Create(viewLevel, labels);
    return header;
}

// A data pump whose journal takes `now` as the present moment, which decides the running day.
inline std::unique_ptr<TReportDataPump> DemoClockedPump(const QDateTime &now)
{
    return std::make_unique<TReportDataPump>(nullptr, [now](int kind) -> std::unique_ptr<TReportDataModule> {
        auto module = CreateStandardReportDataModule(kind);
        if (auto *sales = dynamic_cast<TSalesDataModule *>(module.get()))
            sales->Journal().Clock = [now] { return now; };
        return module;
    });
}
