#include "tools/demo/DemoLinkedProducts.h"

#include "platform/db/Table.h"

#include <vector>

namespace DemoLinkedProductsDetail {

constexpr int ChoiceColumns = 10;

struct TDemoChoice {
    int Nr;
    const char *Name;
    std::vector<int> Products;   // PLUs of DemoTills' sold products
};

struct TDemoLink {
    int Plu, Group, Min, Max;
};

} // namespace DemoLinkedProductsDetail

using namespace DemoLinkedProductsDetail;

void WriteDemoLinkedProducts(const QString &dataFolder, const QString &retailFolder)
{
    const TDemoChoice choices[] = {
        {1, "Drink with the dish", {2041, 2040, 2042, 2043}},
        {2, "Dessert", {2030, 2031}},
        {3, "Soup", {2010}},
    };
    TTable choice;
    choice.SetDatabaseName(dataFolder);
    choice.SetTableName(QStringLiteral("ChoiProd.dbf"));
    choice.FieldDefs().Add(QStringLiteral("N_NR"), ftInteger);
    choice.FieldDefs().Add(QStringLiteral("C_NAME"), ftString, 30);
    for (int i = 1; i <= ChoiceColumns; ++i)
        choice.FieldDefs().Add(QStringLiteral("N_PLU%1").arg(i), ftInteger);
    choice.CreateTable();
    choice.Open();
    for (const TDemoChoice &row : choices) {
        choice.Append();
        choice.FieldByName(QStringLiteral("N_NR")).SetAsInteger(row.Nr);
        choice.FieldByName(QStringLiteral("C_NAME")).SetAsString(QString::fromLatin1(row.Name));
        for (int i = 0; i < ChoiceColumns; ++i)
            choice.Fields(2 + i).SetAsInteger(i < int(row.Products.size()) ? row.Products[size_t(i)] : 0);
        choice.Post();
    }
    choice.Close();

    const TDemoLink links[] = {{2020, 1, 0, 1}, {2020, 2, 0, 1}, {2011, 3, 1, 1}};
    TTable link;
    link.SetDatabaseName(retailFolder);
    link.SetTableName(QStringLiteral("LinkProd.dbf"));
    for (const char *name : {"PLU", "GROUP_ID", "MIN_QTY", "MAX_QTY"})
        link.FieldDefs().Add(QString::fromLatin1(name), ftInteger);
    link.IndexDefs().Add(QStringLiteral("PLU"), QStringLiteral("PLU"));
    link.CreateTable();
    link.Open();
    for (const TDemoLink &row : links) {
        link.Append();
        link.FieldByName(QStringLiteral("PLU")).SetAsInteger(row.Plu);
        link.FieldByName(QStringLiteral("GROUP_ID")).SetAsInteger(row.Group);
        link.FieldByName(QStringLiteral("MIN_QTY")).SetAsInteger(row.Min);
        link.FieldByName(QStringLiteral("MAX_QTY")).SetAsInteger(row.Max);
        link.Post();
    }
    link.Close();
}
