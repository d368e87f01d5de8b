#pragma once
// The installation the sales-document tests run in, and their helpers.
#include "sales-documents/tests/SalesDocTablesWriter.h"

#include "core/tests/AccountsFixture.h"
#include "foundation/DayNumber.h"
#include "foundation/KeyGen.h"
#include "products/tests/ProductTables.h"

#include <QDir>
#include <QProcess>
#include <array>
#include <memory>

namespace SalesDocumentTests {

inline Money DM(const char *text)
{
    return Money::Parse(QString::fromLatin1(text));
}

inline double Day(int y, int m, int d)
{
    return double(DateToDayNumber(QDate(y, m, d)));
}

// Every value of every row of a table, in file order; the file's bytes when it does not read.
inline QString TableText(const QString &folder, const char *name)
{
    try {
        auto table = DbTest::OpenTable(folder, name);
        QStringList rows;
        for (table->First(); !table->Eof(); table->Next()) {
            QStringList row;
            for (int i = 0; i < table->FieldCount(); ++i)
                row << table->Fields(i).AsString();
            rows << row.join(u'|');
        }
        return rows.join(u'\n');
    } catch (const std::exception &) {
        return QString::fromLatin1(DbTest::ReadFile(folder + u'/' + QString::fromLatin1(name)).toHex());
    }
}

// Another program that holds one record of a table locked through a plain file handle, in a
// process of its own, until it is let go.
class TForeignRecordLock {
public:
    TForeignRecordLock(const QString &file, qint64 recNo)
    {
        const char *script = R"(
import fcntl, os, sys
fd = os.open(sys.argv[1], os.O_RDWR)
fcntl.lockf(fd, fcntl.LOCK_EX | fcntl.LOCK_NB, 1, int(sys.argv[2]), 0)
print('locked', flush=True)
sys.stdin.readline()
)";
        FProcess.start(QStringLiteral("/usr/bin/python3"),
                       {QStringLiteral("-c"), QString::fromLatin1(script), file, QString::number(0xEFFFFFFELL - recNo)});
        FLocked = FProcess.waitForReadyRead(30000) && FProcess.readAllStandardOutput().startsWith("locked");
    }
    ~TForeignRecordLock() { Release(); }
    TForeignRecordLock(const TForeignRecordLock &) = delete;
    TForeignRecordLock &operator=(const TForeignRecordLock &) = delete;
    bool Locked() const { return FLocked; }
    void Release()
    {
        if (FProcess.state() == QProcess::NotRunning)
            return;
        FProcess.closeWriteChannel();
        FProcess.waitForFinished(30000);
    }

private:
    QProcess FProcess;
    bool FLocked = false;
};

} // namespace SalesDocumentTests

using namespace SalesDocumentTests;

// An installation started as the program starts (station 1, user 7), its invoices folder holding
// every sales-document table pair; products 1 "Cola" 2.50, 2 "Burger" 8.00, 3 "Fries" 3.00.
class SalesDocStore : public AccountsTesting::AccountsInstallation {
protected:
    void SetUp() override
    {
        AccountsInstallation::SetUp();
        MakeProductTable(Data, {{1, "Cola", {"2.50"}, "1"}, {2, "Burger", {"8"}, "1"}, {3, "Fries", {"3"}, "1"}});
        Start().CurrentUserID = 7;
        CreateProductsList(Data);
        Invoices = Root + "/INVOICE";
        ASSERT_TRUE(QDir().mkpath(Invoices));
        CreateSalesDocTables(Invoices);
    }
    void TearDown() override
    {
        DestroyProductsList();
        AccountsInstallation::TearDown();
    }
    TProductInfo *P(int plu) { return ProductsList()->SeekProduct(plu); }
    // A line of `plu` at `qty` with the sub-lines of the products given, one each.
    void AddLine(TSaleDoc &doc, int plu, int qty, std::initializer_list<int> subs = {})
    {
        std::unique_ptr<TSaleItem> line = doc.CreateSaleItem();
        line->SetProduct(P(plu));
        line->SetQty(qty);
        for (int sub : subs) {
            std::unique_ptr<TSaleItem> part = doc.CreateSaleItem();
            part->SetProduct(P(sub));
            part->SetQty(qty);
            line->Add(std::move(part));
        }
        doc.AppendItem(std::move(line));
    }
    // ID/PARENTID/PLU/QTY of the detail rows of document `id`, in index order.
    QStringList Rows(const char *detail, int id)
    {
        auto table = DbTest::OpenTable(Invoices, detail);
        table->SetIndexName("DocID");
        table->SetRange({id}, {id});
        QStringList rows;
        for (table->First(); !table->Eof(); table->Next())
            rows << QStringLiteral("%1/%2/%3/%4").arg(table->FieldByName("ID").AsInteger()).arg(table->FieldByName("PARENTID").AsInteger())
                        .arg(table->FieldByName("PLU").AsInteger()).arg(table->FieldByName("QTY").AsInteger());
        return rows;
    }
    // Sets fields of the header row of document `id` as another program would.
    void SetHeader(const char *header, int id, std::initializer_list<std::pair<const char *, QVariant>> values)
    {
        auto table = DbTest::OpenTable(Invoices, header);
        ASSERT_TRUE(table->Locate("ID", {id}));
        table->Edit();
        for (const auto &[name, value] : values)
            table->FieldByName(name).SetValue(value);
        table->Post();
    }
    // Appends detail rows (ID, PARENTID, PLU, QTY, TREATED) of document `docID`.
    void AppendDetails(const char *detail, int docID, const std::vector<std::array<int, 5>> &rows)
    {
        auto table = DbTest::OpenTable(Invoices, detail);
        for (const auto &row : rows) {
            table->Append();
            table->FieldByName("DOCID").SetAsInteger(docID);
            int i = 0;
            for (const char *name : {"ID", "PARENTID", "PLU", "QTY", "TREATED"})
                table->FieldByName(name).SetAsInteger(row[size_t(i++)]);
            table->Post();
        }
    }
    // Makes the table anew and empty, with `field` of type `type`, as another program might have.
    void RemakeWithFieldType(const char *name, const char *field, TFieldType type)
    {
        TFieldDefs defs = DbTest::OpenTable(Invoices, name)->FieldDefs();
        const bool detail = DbTest::OpenTable(Invoices, name)->IndexNames().contains("DocID", Qt::CaseInsensitive);
        TTable table;
        table.SetDatabaseName(Invoices);
        table.SetTableName(name);
        table.SetTableLevel(4);
        for (int i = 0; i < defs.Count(); ++i) {
            TFieldDef def = defs[i];
            if (def.Name.compare(QLatin1String(field), Qt::CaseInsensitive) == 0)
                def = TFieldDef{def.Name, type};
            table.FieldDefs().Add(def);
        }
        if (detail)
            table.IndexDefs().Add("DocID", "DOCID", 0);
        table.CreateTable();
    }
    enum TDamage { dmHeaderBytes, dmLockedRow, dmWrongType };
    // Spoils header table `name` as a failing installation has it: a header length shorter than
    // its field list, its first row held by another program (the lock is returned), or made anew
    // and empty with `field` a date.
    std::unique_ptr<TForeignRecordLock> Damage(const char *name, TDamage damage, const char *field)
    {
        const QString file = Invoices + u'/' + QString::fromLatin1(name);
        if (damage == dmHeaderBytes) {
            QByteArray bytes = DbTest::ReadFile(file);
            bytes[8] = char(0x01);
            DbTest::WriteFile(file, bytes);
        } else if (damage == dmLockedRow) {
            auto lock = std::make_unique<TForeignRecordLock>(file, 1);
            EXPECT_TRUE(lock->Locked());
            return lock;
        } else {
            RemakeWithFieldType(name, field, ftDate);
        }
        return nullptr;
    }
    int Generated(int definition)
    {
        const int id = KeyGenerator()->GenerateKey(definition);
        KeyGenerator()->CancelKey();
        return id;
    }

    QString Invoices;
};
