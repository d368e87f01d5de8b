#include "sales-documents/tests/SalesDocStore.h"

#include "core/DravikData.h"
#include "platform/db/Table.h"
#include "platform/report/tests/ReportTestUtil.h"
#include "purchasing/stock/StockList.h"
#include "reports/framework/ReportEngine.h"
#include "sales-documents/DeliveryEditor.h"
#include "sales-documents/Order.h"
#include "sales-documents/Package.h"
#include "sales-documents/SalesDocumentPrint.h"
#include "testing/TestSupport.h"
#include "tickets/SaleFrame.h"

#include <QAction>
#include <QComboBox>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QSignalBlocker>
#include <gtest/gtest.h>

namespace {

using namespace SalesDocumentTests;

class DeliveryEditorTest : public SalesDocStore {
protected:
    void SetUp() override
    {
        SalesDocStore::SetUp();
        // Locations 1 "Warehouse" and 2 "Van".
        Stock = Root + "/STOCK";
        ASSERT_TRUE(QDir().mkpath(Stock));
        CreateStocksTable(Stock);
        SetStockFolderForLists(Stock);
        {
            TStockList list(Stock);
            for (const char *name : {"Warehouse", "Van"}) {
                std::unique_ptr<TqObject> item = list.CreateItem();
                auto *stock = static_cast<TStock *>(item.get());
                stock->SetName(QString::fromLatin1(name));
                list.SaveStock(*stock);
            }
        }
        // Barcodes "111" of a box of 6 Cola and "222" of one Burger.
        TFieldDefs defs;
        defs.Add("N_PLU", ftInteger);
        defs.Add("C_BARCODE", ftString, 20);
        defs.Add("QTY", ftInteger);
        TIndexDefs indexes;
        indexes.Add("C_BARCODE", "C_BARCODE");
        DbTest::CreateTable(DravikSettings().RetailPath, "rtBarcode.dbf", defs, 4, indexes);
        auto table = DbTest::OpenTable(DravikSettings().RetailPath, "rtBarcode.dbf");
        for (const auto &[plu, code, qty] : {std::tuple{1, "111", 6}, std::tuple{2, "222", 0}}) {
            table->Append();
            table->FieldByName("N_PLU").SetAsInteger(plu);
            table->FieldByName("C_BARCODE").SetAsString(code);
            table->FieldByName("QTY").SetAsInteger(qty);
            table->Post();
        }
    }
    void TearDown() override
    {
        SetStockFolderForLists({});
        SalesDocStore::TearDown();
    }
    // An editor with client 5 ("Acme") in its list.
    std::unique_ptr<TrtDeliveryEditor> Editor()
    {
        auto editor = std::make_unique<TrtDeliveryEditor>(nullptr, Invoices);
        const QSignalBlocker quiet(editor->ClientBox());
        editor->ClientBox()->addItem("Acme", 5);
        editor->ClientBox()->setCurrentIndex(-1);
        return editor;
    }
    // A stored document of client 5 in `state` with one line per (PLU, quantity).
    template <class Doc>
    int Store(int state, std::initializer_list<std::pair<int, int>> lines)
    {
        Doc doc(Invoices);
        doc.SetClientID(5);
        doc.State = state;
        const double today = double(DateToDayNumber(QDate::currentDate()));
        doc.SetDocDate(today - 1);
        doc.ValidUntil = today + 1;
        for (const auto &[plu, qty] : lines)
            AddLine(doc, plu, qty);
        EXPECT_TRUE(doc.SaveToDataSet());
        return doc.ID();
    }
    // "PLU x quantity" of the top lines.
    static QStringList Lines(const TSaleDoc &doc)
    {
        QStringList lines;
        for (int i = 0; i < doc.Count(); ++i)
            lines << QStringLiteral("%1x%2").arg(doc.GetItems(i)->GetPLU()).arg(doc.GetItems(i)->Qty());
        return lines;
    }

    QString Stock;
};

TEST_F(DeliveryEditorTest, ProductsComeOnlyOnceASourceIsChosenAndBarcodesCountTheirItems)
{
    struct Case { int Warehouse; QString Source; };
    for (const Case &c : {Case{1, "Warehouse"}, Case{0, ""}}) {
        SCOPED_TRACE(c.Warehouse);
        Start().Warehouse = c.Warehouse;
        auto editor = Editor();
        EXPECT_EQ(editor->Delivery().StockID, c.Warehouse);
        EXPECT_EQ(editor->SourceEdit()->text(), c.Source);
        EXPECT_EQ(editor->AddProductAction()->isEnabled(), c.Warehouse != 0);
        EXPECT_EQ(editor->AcceptAction()->isEnabled(), c.Warehouse != 0);
        EXPECT_TRUE(editor->ImportAction()->isEnabled());
        editor->Scanned("111", 2);
        EXPECT_EQ(editor->Delivery().Count(), c.Warehouse != 0 ? 1 : 0);
        if (c.Warehouse == 0)
            editor->SetSource(2);
        EXPECT_EQ(editor->SourceEdit()->text(), c.Warehouse != 0 ? "Warehouse" : "Van");
        EXPECT_TRUE(editor->AddProductAction()->isEnabled());
        editor->Delivery().Clear();
        // A box barcode multiplies what is typed (none typed: one box); a single's does not. Lines
        // of one product join.
        editor->Scanned("111", 2);
        editor->Scanned("111", 0);
        editor->Scanned("222", 3);
        editor->Scanned("222", 0);
        EXPECT_EQ(Lines(editor->Delivery()), (QStringList{"1x18", "2x4"}));
    }
}

// A code's units are worked out in 64 bits: a quantity below 0, or boxes that come to more than
// a line holds, are refused and named, and nothing is added.
TEST_F(DeliveryEditorTest, CodesRefuseQuantitiesALineCanNotMean)
{
    Start().Warehouse = 1;
    auto editor = Editor();
    const struct {
        const char *Code;
        int Qty;
        const char *Says;   // empty: taken
    } cases[] = {
        {"111", 357913941, ""},   // 2,147,483,646 items
        {"111", 400000000, "The quantity comes to more than 2147483647 units."},
        {"222", 2147483647, ""},
        {"111", -5, "A quantity below 0 can not be taken: -5"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Qty);
        editor->Delivery().Clear();
        Boxes.clear();
        editor->Scanned(QString::fromLatin1(c.Code), c.Qty);
        EXPECT_EQ(Boxes, *c.Says ? QStringList{QString::fromLatin1(c.Says)} : QStringList());
        EXPECT_EQ(editor->Delivery().Count(), *c.Says ? 0 : 1);
    }
}

// "Packed" typed below 0 is refused with the line named, as a code's quantity is; the line keeps
// what it had, and nothing negative is there to accept.
TEST_F(DeliveryEditorTest, APackedQuantityBelowZeroIsRefusedWhereTyped)
{
    Start().Warehouse = 1;
    auto editor = Editor();
    editor->Scanned("222", 3);
    ASSERT_EQ(editor->Delivery().Count(), 1);
    TSaleDocSource &grid = *editor->Delivery().DataSource();
    int packed = -1;
    for (int column = 0; column < grid.columnCount(); ++column)
        if (grid.GetItemHandle(column) == 5)
            packed = column;
    ASSERT_GE(packed, 0);
    const QString line = QStringLiteral("Line 1 (%1): ").arg(editor->Delivery().GetItems(0)->GetValue(1).toString());
    for (const QVariant &typed : {QVariant(-3), QVariant(QStringLiteral("-3"))}) {
        Boxes.clear();
        grid.setData(grid.index(0, packed), typed, Qt::EditRole);
        EXPECT_EQ(Boxes, QStringList{line + QStringLiteral("A quantity below 0 can not be taken: -3")});
        EXPECT_EQ(editor->Delivery().GetItems(0)->Qty(), 3);
    }
    Boxes.clear();
    grid.setData(grid.index(0, packed), 5, Qt::EditRole);
    EXPECT_EQ(Boxes, QStringList());
    EXPECT_EQ(editor->Delivery().GetItems(0)->Qty(), 5);
}

TEST_F(DeliveryEditorTest, APackageLineGoesWithItsPackageAnOrderLineAlone)
{
    Start().Warehouse = 1;
    const int first = Store<TrtPackage>(1, {{1, 2}, {2, 1}});
    const int second = Store<TrtPackage>(1, {{3, 4}});
    const int order = Store<TrtOrder>(1, {{1, 5}, {2, 7}});
    auto editor = Editor();
    editor->SetClient(5);
    EXPECT_TRUE(editor->FromPackageAction()->isEnabled());
    editor->AddPackages({first, second});
    editor->AddOrders({order}, false);
    TrtDelivery &delivery = editor->Delivery();
    QStringList sources;
    for (int i = 0; i < delivery.Count(); ++i) {
        const auto &line = dynamic_cast<const TLookupSaleItem &>(*delivery.GetItems(i));
        sources << QStringLiteral("%1:%2").arg(line.FLookupType).arg(line.FLookupID);
    }
    const QString p1 = QStringLiteral("2:%1").arg(first), p2 = QStringLiteral("2:%1").arg(second), o = QStringLiteral("1:%1").arg(order);
    EXPECT_EQ(sources, (QStringList{p1, p1, p2, o, o}));
    EXPECT_FALSE(editor->Frame()->OnEditing(0, 5));   // a package's line is not edited
    EXPECT_TRUE(editor->Frame()->OnEditing(3, 5));

    editor->Frame()->SetFocusedRecordIndex(1);   // the first package's second line
    EXPECT_TRUE(editor->DeleteAction()->isEnabled());
    editor->DeleteLine(false);
    EXPECT_EQ(Lines(delivery), (QStringList{"3x4", "1x5", "2x7"}));
    editor->Frame()->SetFocusedRecordIndex(2);
    editor->DeleteLine(false);
    EXPECT_EQ(Lines(delivery), (QStringList{"3x4", "1x5"}));
}

TEST_F(DeliveryEditorTest, AcceptingBooksTheOrderAndLeavesTheEditorReadOnly)
{
    Start().Warehouse = 1;
    const int order = Store<TrtOrder>(1, {{1, 10}, {2, 3}});
    auto editor = Editor();
    EXPECT_FALSE(editor->AcceptDelivery());   // no client
    editor->SetClient(5);
    editor->AddOrders({order}, false);
    editor->Delivery().GetItems(0)->SetQty(4);
    ASSERT_TRUE(editor->AcceptDelivery()) << Boxes.join('\n').toStdString();
    const int id = editor->Delivery().ID();

    // The accepting editor, and another that loads the stored delivery.
    std::unique_ptr<TrtDeliveryEditor> loaded = Editor();
    ASSERT_TRUE(loaded->LoadDelivery(id));
    for (TrtDeliveryEditor *shown : {editor.get(), loaded.get()}) {
        EXPECT_EQ(shown->Delivery().State, 1);
        EXPECT_NE(loaded->Delivery().Number, "DLV-");
        EXPECT_EQ(shown->NumberEdit()->text(), loaded->Delivery().Number);   // as stored, not the prefix
        for (QAction *action : {shown->AcceptAction(), shown->AddProductAction(), shown->DeleteAction(), shown->ImportAction()})
            EXPECT_FALSE(action->isEnabled()) << action->text().toStdString();
        EXPECT_FALSE(shown->ClientBox()->isEnabled());
        EXPECT_FALSE(shown->Frame()->OnEditing(0, 5));
        shown->Frame()->SetFocusedRecordIndex(0);
        shown->DeleteLine(false);
        shown->Scanned("222", 1);
        EXPECT_EQ(Lines(shown->Delivery()), (QStringList{"1x4", "2x3"}));
    }
    EXPECT_TRUE(editor->SaveClick());   // closes without storing again

    // An independent reader sees the delivery accepted and the order lines booked.
    const char *script = R"(
import json, sys
from dbfread import DBF
out = {}
for key, path in zip(('head', 'lines', 'orders'), sys.argv[1:]):
    out[key] = [{k: v for k, v in dict(r).items() if isinstance(v, (int, str, type(None)))} for r in DBF(path, ignorecase=True)]
print(json.dumps(out))
)";
    QString error;
    const QByteArray out = DbTest::RunPython(QString::fromLatin1(script),
                                             {Invoices + "/Delivery.DBF", Invoices + "/DelivDetail.DBF", Invoices + "/OrdersDetail.DBF"}, &error);
    ASSERT_FALSE(out.isEmpty()) << error.toStdString();
    const QJsonObject json = QJsonDocument::fromJson(out).object();
    ASSERT_EQ(json["head"].toArray().size(), 1);
    const QJsonObject head = json["head"].toArray()[0].toObject();
    EXPECT_EQ(head["STATE"].toInt(), 1);
    EXPECT_EQ(head["STOCKID"].toInt(), 1);
    EXPECT_EQ(head["CLIENTID"].toInt(), 5);
    QStringList lines, treated;
    for (const QJsonValue &row : json["lines"].toArray())
        lines << QStringLiteral("%1/%2/%3").arg(row["PLU"].toInt()).arg(row["QTY"].toInt()).arg(row["LOOKUP_ID"].toInt());
    for (const QJsonValue &row : json["orders"].toArray())
        treated << QStringLiteral("%1/%2").arg(row["QTY"].toInt()).arg(row["TREATED"].toInt());
    EXPECT_EQ(lines, (QStringList{QStringLiteral("1/4/%1").arg(order), QStringLiteral("2/3/%1").arg(order)}));
    EXPECT_EQ(treated, (QStringList{"10/4", "3/3"}));
}

TEST_F(DeliveryEditorTest, PrintsTheShippedFormWithItsLines)
{
    Start().Warehouse = 1;
    auto editor = Editor();
    ASSERT_TRUE(QFile::copy(TestSupport::SourceDir() + "/forms/trClDelivery.fr3", editor->ReportFileName()));
    editor->SetClient(5);
    editor->Scanned("111", 1);
    editor->ReferenceEdit()->setText("van 2");
    editor->NumberEdit()->setText("DLV-7");
    ASSERT_TRUE(editor->TakeControls());
    TSalesDocumentPrint data(editor->Delivery());
    TReportEngine engine(editor->ReportFileName(), &data);
    engine.Prepare();
    ASSERT_TRUE(engine.Prepared());
    const QString text = ReportTest::PrintedText(engine.FastReport(), Root + "/delivery.pdf");
    QString missing;
    EXPECT_TRUE(ReportTest::InOrder(text, {"Delivery DLV-7", "Reference: van 2", "1", "Cola", "6"}, &missing))
        << missing.toStdString() << "\n" << text.toStdString();
    EXPECT_EQ(TableText(Invoices, "Delivery.DBF"), "");   // printing never saves
}

} // namespace
