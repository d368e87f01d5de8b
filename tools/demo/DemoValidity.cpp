#include "tools/demo/DemoValidity.h"

#include "foundation/QBits.h"
#include "foundation/ValidityEx.h"
#include "platform/db/Table.h"
#include "products/ProductBase.h"

#include <QFile>
#include <QMap>
#include <type_traits>

namespace DemoValidityDetail {

struct TDemoValidityTable {
    QString Folder;
    bool Stations = false;
    bool Concepts = false;
};

// Room for 128 stations and 64 concepts.
void CreateValidityTable(const QString &folder, const QString &name, const TDemoValidityTable &layout)
{
    TTable table;
    table.SetDatabaseName(folder);
    table.SetTableName(name);
    TFieldDefs &defs = table.FieldDefs();
    defs.Add(QStringLiteral("ID"), ftInteger);
    if (layout.Stations) {
        defs.Add(QStringLiteral("VALIDITY"), ftString, 16);
        defs.Add(QStringLiteral("VALIDITY1"), ftString, 16);
    }
    if (layout.Concepts)
        defs.Add(QStringLiteral("CNCPTVALID"), ftString, 16);
    table.IndexDefs().Add(QStringLiteral("ID"), QStringLiteral("ID"));
    table.CreateTable();
}

// The bistro till is station 2 of the demo's three.
QString BistroTillOnly()
{
    TQBits bits(3);
    bits.Reset(0);
    bits.SetBit(1, true);
    return bits.GetAsHexString();
}

void WriteBistroProductRows(const QString &dataFolder)
{
    TTable products;
    products.SetDatabaseName(dataFolder);
    products.SetTableName(QStringLiteral("PRODUCT.DBF"));
    products.SetReadOnly(true);
    products.Open();
    TTable validity;
    validity.SetDatabaseName(dataFolder);
    validity.SetTableName(QStringLiteral("PRODVALID.DBF"));
    validity.Open();
    for (products.First(); !products.Eof(); products.Next()) {
        if (products.Fields(PR_GROUP).AsString().trimmed().toInt() < 100)
            continue;
        validity.Append();
        validity.FieldByName(QStringLiteral("ID")).SetAsInteger(products.Fields(PR_PLU).AsInteger());
        validity.FieldByName(QStringLiteral("VALIDITY")).SetAsString(BistroTillOnly());
        validity.Post();
    }
}

} // namespace DemoValidityDetail

void WriteDemoValidityTables(const QString &dataFolder, const QString &stockFolder, const QString &clientsFolder)
{
    using DemoValidityDetail::TDemoValidityTable;
    // Two kinds may share a table (the keyboards' station and concept sets).
    QMap<QString, TDemoValidityTable> tables;
    auto note = [&](const QString &className, const QString &table, bool concepts) {
        TDemoValidityTable &layout = tables[table];
        layout.Folder = className == QLatin1String("TSupplierValidity")  ? stockFolder
                        : className == QLatin1String("TClientValidity") ? clientsFolder
                                                                        : dataFolder;
        (concepts ? layout.Concepts : layout.Stations) = true;
    };
#define DEMO_VALIDITY_TABLE(Name, Base, Table) \
    note(QStringLiteral("T" #Name), QStringLiteral(Table), std::is_base_of_v<TCustomConceptValidity, T##Name>);
    TALLRIC_VALIDITY_KINDS(DEMO_VALIDITY_TABLE)
#undef DEMO_VALIDITY_TABLE
    for (auto it = tables.cbegin(); it != tables.cend(); ++it) {
        QFile::remove(it->Folder + u'/' + it.key());
        DemoValidityDetail::CreateValidityTable(it->Folder, it.key(), it.value());
    }
    DemoValidityDetail::WriteBistroProductRows(dataFolder);
}
