#include "purchasing/invoices/InvoiceDoc.h"
#include "purchasing/orders/Order.h"
#include "purchasing/orders/OrderTables.h"
#include "purchasing/tests/DeliveryFixture.h"
#include "purchasing/tests/InvoiceFixture.h"

#include <QDir>
#include <QFile>
#include <functional>
#include <gtest/gtest.h>

namespace {

using namespace DeliveryTesting;

// Every table file of a folder, to see that a refused save wrote nothing.
QByteArray FolderBytes(const QString &folder)
{
    QByteArray bytes;
    const QDir dir(folder);
    for (const QString &name : dir.entryList(QDir::Files, QDir::Name)) {
        QFile file(dir.filePath(name));
        if (file.open(QIODevice::ReadOnly))
            bytes += name.toUtf8() + file.readAll();
    }
    return bytes;
}

const QDate Stored(2026, 3, 2), Other(2026, 3, 3);

// A stored document saved again: the second save's error (empty when it wrote), whether the stock
// folder stayed as it was, and the number and date stored before and after it.
struct TResave {
    QString Error;
    bool Unchanged = false;
    QString NumberBefore, NumberAfter;
    QDate DateAfter;
};

// Runs `save`, with the number and date of the only row of `table` read before and after it.
TResave Resave(const QString &stock, const char *table, const char *numberField, const char *dateField, const std::function<void()> &save)
{
    const auto row = [&](QString &number, QDate *date) {
        TTable header;
        header.SetDatabaseName(stock);
        header.SetTableName(QString::fromLatin1(table));
        header.Open();
        header.First();
        number = header.FieldByName(QString::fromLatin1(numberField)).AsString().trimmed();
        if (date)
            *date = header.FieldByName(QString::fromLatin1(dateField)).AsDate();
    };
    TResave result;
    row(result.NumberBefore, nullptr);
    const QByteArray before = FolderBytes(stock);
    try {
        save();
    } catch (const Exception &error) {
        result.Error = error.Message();
    }
    result.Unchanged = FolderBytes(stock) == before;
    row(result.NumberAfter, &result.DateAfter);
    return result;
}

void SetStoredState(const QString &stock, const char *table, int state)
{
    TTable header;
    header.SetDatabaseName(stock);
    header.SetTableName(QString::fromLatin1(table));
    header.Open();
    header.First();
    header.Edit();
    header.FieldByName(QStringLiteral("STATE")).SetAsInteger(state);
    header.Post();
}

// A delivery of supplier 2 dated `Stored`, stored in `state`, then read by a data module whose
// number prefix is `prefix`, changed by `change` and saved again: the header alone, as the dialog
// saves an accepted delivery, or with its lines, as a dialog opened before the acceptance does.
TResave ResaveDelivery(int state, const char *prefix, bool withLines, const std::function<void(TDeliveryRecord &)> &change)
{
    TDeliveryInstallation inst;
    const int id = inst.Save(2, Lines(Line(100, 11, 2, 6)), state);
    TDeliverySetup setup = inst.Setup();
    setup.DeliveryPrefix = QString::fromLatin1(prefix);
    TdmDeliveryData data(setup);
    TDeliveryRecord record;
    std::vector<std::unique_ptr<TDeliveryItem>> lines;
    EXPECT_TRUE(data.LoadDelivery(id, record, lines));
    change(record);
    return Resave(inst.Stock, DeliveryTables::DeliveryTableName, "DOC_NR", "DELIV_DATE", [&] {
        if (withLines)
            data.SaveDelivery(record, lines);
        else
            data.SaveHeader(record);
    });
}

// An order of Cola dated `Stored`, stored in `state` (1 placed), then loaded, changed by `change`
// and saved again.
TResave ResaveOrder(int state, const std::function<void(TOrder &)> &change)
{
    OrderTesting::TOrderInstallation inst;
    OrderTesting::TRecordingUser user;
    int id = 0;
    {
        const auto data = inst.Open(user);
        TedOrderItem *line = nullptr;
        EXPECT_TRUE(data->Order().AddItem(100, 0, false, &line));
        line->Qty = 1;
        data->Order().SetValue(TOrder::ovOrderDate, QDateTime(Stored, QTime(9, 0)));
        id = data->Order().SaveOrder(true, false, false, false);
    }
    SetStoredState(inst.Stock, OrderTables::OrdersTableName, state);
    const auto data = inst.Open(user);
    TOrder &order = data->Order();
    EXPECT_TRUE(order.LoadOrder(id));
    change(order);
    return Resave(inst.Stock, OrderTables::OrdersTableName, "ORDERNR", "ORDERDATE", [&] { order.SaveOrder(true, false, false, false); });
}

// A supplier invoice of supplier 2 dated `Stored`, stored in `state` (1 accepted), then loaded,
// changed by `change` and saved again.
TResave ResaveInvoice(int state, const std::function<void(TInvoiceDoc &)> &change)
{
    InvoiceTesting::TInvoiceInstallation inst;
    int id = 0;
    {
        const auto doc = inst.Doc();
        doc->SetVendorID(2);
        doc->FDocDate = QDateTime(Stored, QTime(0, 0));
        InvoiceTesting::AddLine(*doc, 100, "10.00", 6, "6");
        EXPECT_TRUE(doc->Save());
        id = doc->FID;
    }
    SetStoredState(inst.Stock, InvoiceTables::InvoiceHeaderTable, state);
    const auto doc = inst.Doc();
    EXPECT_TRUE(doc->Load(id));
    change(*doc);
    return Resave(inst.Stock, InvoiceTables::InvoiceHeaderTable, "INV_NR", "INV_DATE", [&] { doc->Save(); });
}

// A supplier document that is accepted (placed, closed) keeps its number and date: a save that
// changes either, from a stale dialog or any other path, is refused with the reason and writes
// nothing; a prefix changed since does not renumber it. An open one takes both.
TEST(AcceptedSupplierDocuments, KeepTheirNumberAndDate)
{
    const auto otherDate = [](TDeliveryRecord &record) { record.DelivDate = Other; };
    const auto keep = [](TDeliveryRecord &) {};
    struct Case {
        const char *Name;
        std::function<TResave()> Run;
        const char *Refusal;      // with %1 for the stored number; null: the save writes
        const char *NewNumber;    // null: the stored number stays
        QDate NewDate;            // null: the stored date stays
    };
    const Case cases[] = {
        {"accepted delivery, other date", [&] { return ResaveDelivery(dsAccepted, "DEL", false, otherDate); },
         "Delivery %1 is accepted: its number and date can not be changed.", nullptr, {}},
        {"closed delivery, other date", [&] { return ResaveDelivery(dsClosed, "DEL", false, otherDate); },
         "Delivery %1 is accepted: its number and date can not be changed.", nullptr, {}},
        {"accepted delivery, prefix changed since", [&] { return ResaveDelivery(dsAccepted, "NEW", false, keep); }, nullptr, nullptr, {}},
        {"closed delivery, lines of a dialog opened before", [&] { return ResaveDelivery(dsClosed, "DEL", true, keep); },
         "the delivery has been closed meanwhile", nullptr, {}},
        {"created delivery, other date and prefix", [&] { return ResaveDelivery(dsCreated, "NEW", true, otherDate); }, nullptr, "NEW1", Other},
        {"placed order, other number", [] { return ResaveOrder(1, [](TOrder &o) { o.SetValue(TOrder::ovOrderNr, QStringLiteral("X-7")); }); },
         "Order %1 is accepted: its number and date can not be changed.", nullptr, {}},
        {"placed order, other date", [] { return ResaveOrder(1, [](TOrder &o) { o.SetValue(TOrder::ovOrderDate, QDateTime(Other, QTime(9, 0))); }); },
         "Order %1 is accepted: its number and date can not be changed.", nullptr, {}},
        {"placed order, other time of the day", [] { return ResaveOrder(1, [](TOrder &o) { o.SetValue(TOrder::ovOrderDate, QDateTime(Stored, QTime(17, 0))); }); },
         nullptr, nullptr, {}},
        {"created order, other number and date", [] {
             return ResaveOrder(0, [](TOrder &o) {
                 o.SetValue(TOrder::ovOrderNr, QStringLiteral("X-7"));
                 o.SetValue(TOrder::ovOrderDate, QDateTime(Other, QTime(9, 0)));
             });
         }, nullptr, "X-7", Other},
        {"accepted supplier invoice, other date", [] { return ResaveInvoice(1, [](TInvoiceDoc &d) { d.FDocDate = QDateTime(Other, QTime(0, 0)); }); },
         "the invoice has been accepted meanwhile", nullptr, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        const TResave result = c.Run();
        ASSERT_FALSE(result.NumberBefore.isEmpty());
        if (c.Refusal) {
            EXPECT_TRUE(result.Error.startsWith(QStringLiteral("Can not save "))) << result.Error.toStdString();
            const QString refusal = QString::fromLatin1(c.Refusal).replace(QStringLiteral("%1"), result.NumberBefore);
            EXPECT_TRUE(result.Error.contains(refusal)) << result.Error.toStdString();
            EXPECT_TRUE(result.Unchanged);
        } else {
            EXPECT_TRUE(result.Error.isEmpty()) << result.Error.toStdString();
        }
        EXPECT_EQ(result.NumberAfter, c.NewNumber ? QString::fromLatin1(c.NewNumber) : result.NumberBefore);
        EXPECT_EQ(result.DateAfter, c.NewDate.isValid() ? c.NewDate : Stored);
    }
}

} // namespace
