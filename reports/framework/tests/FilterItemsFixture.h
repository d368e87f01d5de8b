#pragma once
#include "core/DravikData.h"
#include "core/PosList.h"
#include "platform/db/Table.h"
#include "platform/db/tests/DbTestUtil.h"
#include "reports/framework/FilterItem.h"
#include "reports/framework/FilterView.h"
#include "reports/framework/ReportStream.h"
#include "reports/framework/tests/ReportDayFixture.h"
#include "reports/framework/tests/ReportStreamBytes.h"
#include "tickets/JournalTicket.h"
#include "tickets/TicketConsts.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QVariant>
#include <functional>
#include <initializer_list>
#include <memory>

namespace TestSupport {

// One column of a fixture table: a name and a type; a size for texts, decimals for numbers.
struct TFixtureColumn {
    const char *Name;
    TFieldType Type;
    int Size = 0;
};

// Writes a table of the given columns and rows (values in column order; an invalid QVariant leaves
// the field empty).
inline void WriteFixtureTable(const QString &folder, const QString &name, std::initializer_list<TFixtureColumn> columns,
                              const QList<QVariantList> &rows)
{
    QDir().mkpath(folder);
    TTable table;
    table.SetDatabaseName(folder);
    table.SetTableName(name);
    for (const TFixtureColumn &column : columns) {
        if (column.Type == ftBCD) {
            TFieldDef def;
            def.Name = QString::fromLatin1(column.Name);
            def.DataType = ftBCD;
            def.Precision = 10;
            def.Size = column.Size;
            table.FieldDefs().Add(def);
        } else {
            table.FieldDefs().Add(QString::fromLatin1(column.Name), column.Type, column.Size);
        }
    }
    table.CreateTable();
    table.Open();
    for (const QVariantList &row : rows) {
        table.Append();
        for (int i = 0; i < row.size(); ++i)
            if (row[i].isValid())
                table.Fields(i).SetValue(row[i]);
        table.Post();
    }
    table.Close();
}

// Sets an item's choice as its stream would: nothing listed keeps `checked` for every value.
inline void SetChoice(TFilterItem &item, bool checked, const QList<qint32> &list, bool onlyRecords = false,
                      int hideNotClient = 1)
{
    TStreamBytes bytes;
    bytes.Byte(onlyRecords ? 1 : 0).Byte(checked ? 1 : 0).Int32(list.isEmpty() ? -1 : qint32(list.size()));
    for (qint32 id : list)
        bytes.Int32(id);
    bytes.Int32(hideNotClient);
    TReportStream stream(bytes.Bytes());
    item.LoadFromStream(stream, true);
}

// A filter tree as "text[data]" per node, group nodes marked "*", struck-out nodes "~", children
// in braces.
inline QString TreeText(const QTreeWidget &tree)
{
    std::function<QString(QTreeWidgetItem &)> node = [&node](QTreeWidgetItem &item) {
        QString text = item.text(0) + u'[' + QString::number(FilterTree::NodeData(item)) + u']';
        if (FilterTree::NodeTag(item) == FilterTree::ntGroup)
            text += u'*';
        if (item.font(0).strikeOut())
            text += u'~';
        if (item.childCount() > 0) {
            QStringList children;
            for (int i = 0; i < item.childCount(); ++i)
                children << node(*item.child(i));
            text += u'{' + children.join(u',') + u'}';
        }
        return text;
    };
    QStringList roots;
    for (int i = 0; i < tree.topLevelItemCount(); ++i)
        roots << node(*tree.topLevelItem(i));
    return roots.join(u',');
}

// A journal ticket of a station, user and sale type; lines are added with the helpers below.
inline std::unique_ptr<TTicket> FixtureTicket(int station, int user = 1, int saleType = N_SALETYPE_CASH, int typeNr = 0)
{
    auto ticket = std::make_unique<TTicket>();
    ticket->TicketHeader.nPOS = station;
    ticket->TicketHeader.nUser = user;
    ticket->TicketHeader.nSaleType = saleType;
    ticket->TicketHeader.nTypeNr = Money::FromInt(typeNr);
    ticket->TicketHeader.nPriceLevel = 1;
    return ticket;
}

inline void AddProductLine(TTicket &ticket, int saleAccount, int vatAccount)
{
    auto line = std::make_unique<TProduct>();
    line->nCode = N_CODE_PRODUCT;
    line->nSaleAcc = saleAccount;
    line->nVatAcc = vatAccount;
    ticket.AddProduct(std::move(line));
}

struct TPaymentSpec {
    int Method = 1;
    qint64 Amount = 10;
    int Account = 0;
    int Whos = 0;
    int Staff = 0;
    int Code = N_CODE_PAYMENT;
};

inline void AddPaymentLine(TTicket &ticket, const TPaymentSpec &spec)
{
    auto line = std::make_unique<TPayment>();
    line->nCode = spec.Code;
    line->nTypeNr = spec.Method;
    line->nTotalPr = Money::FromInt(spec.Amount);
    line->nFinAccount = spec.Account;
    line->Whos = spec.Whos;
    line->StaffCode = spec.Staff;
    ticket.AddPayment(std::move(line));
}

// Stations 1 and 2 of business unit North (1; concepts 1 and 2), station 3 of South (2); the
// data folder and clients folder in a temporary folder.
class FilterItemsFixture : public ReportDayFixture {
protected:
    void SetUp() override
    {
        ReportDayFixture::SetUp();
        ASSERT_TRUE(Dir.isValid());
        DataFolder = Dir.filePath(QStringLiteral("DATA"));
        ClientsFolder = Dir.filePath(QStringLiteral("CLIENTS"));
        QDir().mkpath(DataFolder);
        QDir().mkpath(ClientsFolder);
        Data.DataPath = DataFolder + u'/';
        Data.ClientsPath = ClientsFolder + u'/';
        Data.ResultsPath = Dir.filePath(QStringLiteral("RESULTS")) + u'/';
        QFile ini(Dir.filePath(QStringLiteral("Sales.ini")));
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.write("[POS1]\r\nPosName=Shop\r\nConcept=1\r\nBusinessUnit=1\r\n"
                  "[POS2]\r\nPosName=Bistro\r\nConcept=2\r\nBusinessUnit=1\r\n"
                  "[POS3]\r\nPosName=Bar\r\nConcept=1\r\nBusinessUnit=2\r\n");
        ini.close();
        Data.IniPath = Dir.path() + u'/';
        Data.BusinessUnitDefs = {{1, QStringLiteral("North")}, {2, QStringLiteral("South")}};
        Data.PosIDList = {1, 2, 3};
        Data.LoadPosSystems();
    }

    QTemporaryDir Dir;
    QString DataFolder, ClientsFolder;
    TReportPeriod Period;
};

} // namespace TestSupport
