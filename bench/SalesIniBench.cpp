#include "bench/BenchTables.h"
#include "core/DravikData.h"
#include "platform/db/Table.h"
#include "till-config/SalesIniView.h"

#include <QFile>
#include <QTabWidget>
#include <benchmark/benchmark.h>

// A Sales.ini of SALES with 600 keys and 60 till sections of 40 keys each (3,000 keys), and a help
// table of 1,000 rows, half of them marked for users.
static QString WriteLargeSalesIni()
{
    const QString root = BenchFolder(QStringLiteral("sales-ini"));
    QByteArray text = "; generated\r\n[SALES]\r\n";
    for (int key = 0; key < 600; ++key)
        text += "Key" + QByteArray::number(key) + "=value " + QByteArray::number(key) + "\r\n";
    for (int till = 1; till <= 60; ++till) {
        text += "[POS" + QByteArray::number(till) + "]\r\n";
        for (int key = 0; key < 40; ++key)
            text += "Key" + QByteArray::number((key * 7 + till) % 600) + "=" + QByteArray::number(till) + "\r\n";
    }
    QFile file(root + "/Sales.ini");
    file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    file.write(text);
    file.close();
    CreateSalesIniHelpTable(root);
    TTable table;
    table.SetDatabaseName(root);
    table.SetTableName(TSalesIniHelp::TableName());
    table.Open();
    for (int key = 0; key < 1000; ++key) {
        table.Append();
        table.FieldByName(QStringLiteral("C_NAME")).SetAsString(QStringLiteral("Key%1").arg(key));
        table.FieldByName(QStringLiteral("M_DESCRIPTION")).SetAsString(QStringLiteral("What key %1 does, in a sentence or two of help text.").arg(key));
        table.FieldByName(QStringLiteral("L_USER")).SetAsBoolean(key % 2 == 0);
        table.Post();
    }
    return root;
}

// Opening the Sales.ini editor: the help table read, the file loaded, the tree, the group grid and
// its 61 value columns built, and the page painted once.
static void BM_OpenSalesIniPage(benchmark::State &state)
{
    const QString root = WriteLargeSalesIni();
    TDravikData data;
    data.IniPath = root + u'/';
    data.DataPath = root + u'/';
    data.GrantBatchRights();
    SetDravikData(&data);
    { TSalesIniForm first; first.AfterConstruction(); }   // writes the group section once
    int keys = 0;
    for (auto _ : state) {
        TSalesIniForm page;
        page.AfterConstruction();
        page.resize(1200, 800);
        page.show();
        page.Tabs->setCurrentIndex(1);
        page.grab();
        keys = page.Help().Count();
    }
    state.counters["help rows"] = keys;
    SetDravikData(nullptr);
}
BENCHMARK(BM_OpenSalesIniPage)->Unit(benchmark::kMillisecond);
