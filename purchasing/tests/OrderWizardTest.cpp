#include "foundation/DateTimeFormat.h"
#include "core/DravikData.h"
#include "core/MessageBoxes.h"
#include "core/ProfileManager.h"
#include "foundation/KeyGen.h"
#include "foundation/logging.h"
#include "core/CSVEditor.h"
#include "platform/db/Table.h"
#include "platform/ui/GridView.h"
#include "products/ProductBase.h"
#include "products/ProductsList.h"
#include "products/StockInfo.h"
#include "purchasing/orders/Order.h"
#include "purchasing/orders/OrderConfig.h"
#include "purchasing/orders/OrderData.h"
#include "purchasing/orders/OrderExport.h"
#include "purchasing/orders/OrderItem.h"
#include "purchasing/orders/OrderSources.h"
#include "purchasing/orders/OrderWizard.h"
#include "purchasing/orders/PassedOnOrders.h"
#include "purchasing/orders/SupplierOrders.h"
#include "purchasing/suppliers/SupplierTable.h"
#include "purchasing/tests/DeliveryFixture.h"
#include "purchasing/tests/KillFixture.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QTreeView>
#include <QFile>
#include <functional>
#include <map>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

using namespace DeliveryTesting;

// The delivery installation with a product list (Cola and Water in category 1, Milk in 2), two
// users (7 Anna, 8 Bert) and one stock location (2 Main). Every box is answered from `Answers`
// (Yes when empty) and its text kept in `Asked`.
class OrderWizard : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const auto &[plu, name, category] : {std::tuple{100, "Cola", 1}, std::tuple{200, "Milk", 2}, std::tuple{500, "Water", 1}}) {
            auto item = Products.CreateItem();
            auto *product = static_cast<TProductInfo *>(item.get());
            product->SetID(plu);
            product->LongName = QString::fromLatin1(name);
            product->Category = category;
            product->StockProduct = true;
            Products.Add(std::move(item));
        }
        MessageBoxes::SetHook([this](MessageBoxes::TBoxKind, const QString &text, int) {
            Asked << text;
            return Answers.isEmpty() ? int(QMessageBox::Yes) : Answers.takeFirst();
        });
    }
    void TearDown() override { MessageBoxes::SetHook({}); }

    // The setup over the installation, or over a copy of it at `root`.
    TOrderWizardSetup Setup(int offset = 1, bool byCategory = false, const QString &root = QString())
    {
        TOrderWizardSetup setup;
        setup.Delivery = root.isEmpty() ? Inst.Setup() : Inst.SetupAt(root);
        setup.Delivery.Orders.ProductInfo = [this](int plu) { return Products.SeekProduct(plu); };
        setup.Advice.UseFormerOrders = false;
        setup.Advice.UseMenuOrder = false;
        setup.Advice.OrderByCategory = byCategory;
        setup.Advice.OrderCatFreshID = 1;
        setup.Advice.OrderCatLongLifeID = 2;
        setup.Advice.OrderCatFrozenID = 3;
        setup.Products = &Products;
        setup.DeliveryDateOffset = offset;
        setup.Stocks = {{QStringLiteral("Main"), 2}};
        setup.Users = {{QStringLiteral("Anna"), 7}, {QStringLiteral("Bert"), 8}};
        setup.FormsList = Forms;
        setup.Print = [this](int id, const QString &form, int sortTag) { Printed << QStringLiteral("%1 %2 %3").arg(id).arg(form).arg(sortTag); };
        setup.ShowDelivery = [this](TRetailDelivery &dialog) {
            DeliveryShown = true;
            DeliveryDocNr = dialog.DocNrEdit()->text();
            DeliveryVendor = dialog.GetVendorID();
            DeliveryOrders = dialog.SelectedOrders();
        };
        return setup;
    }
    std::unique_ptr<TRtOrderWizard> Wizard(int offset = 1, bool byCategory = false)
    {
        return std::make_unique<TRtOrderWizard>(nullptr, Setup(offset, byCategory));
    }
    // A wizard on step 3 with a Cola line whose package takes `overhead` days to deliver.
    std::unique_ptr<TRtOrderWizard> OnStep3(int overhead)
    {
        auto wizard = Wizard();
        TedOrderItem *line = nullptr;
        EXPECT_TRUE(wizard->Order().AddItem(100, 11, true, &line));
        line->Condition()->Overhead = overhead;
        wizard->doMove(+1);
        wizard->doMove(+1);
        EXPECT_EQ(wizard->Step, 3);
        return wizard;
    }
    // Saves a Cola order through a wizard; its ID.
    int SavedOrder(int state = 0)
    {
        auto wizard = Wizard();
        wizard->Order().AddItem(100, 11, true);
        wizard->Order().MarkChanged();   // as the grid does
        wizard->SaveClick();
        const int id = wizard->Order().ID();
        if (state != 0) {
            auto orders = Inst.Table(Inst.Stock, "rtOrders.DBF");
            orders->First();
            orders->Edit();
            orders->FieldByName("STATE").SetAsInteger(state);
            orders->Post();
        }
        return id;
    }
    static QString Day(int days) { return ProgramDateText(QDate::currentDate().addDays(days)); }

    TDeliveryInstallation Inst;
    TProductsList Products;
    QStringList Forms;
    QStringList Asked, Printed;
    QList<int> Answers;
    bool DeliveryShown = false;
    QString DeliveryDocNr;
    int DeliveryVendor = 0;
    QList<int> DeliveryOrders;
};

// A new wizard is an unchanged emergency order on step 1 whose delivery date follows the offset;
// without a date step 1 is refused naming "Deliverydate".
TEST_F(OrderWizard, NewWizardStartsAsEmergencyOrderWithOffsetDate)
{
    for (int offset : {1, 3, 0}) {
        auto wizard = Wizard(offset);
        EXPECT_TRUE(wizard->EmergencyBox()->isChecked()) << offset;
        EXPECT_EQ(wizard->Order().CategoryID, -1) << offset;
        EXPECT_FALSE(wizard->Order().Changed()) << offset;
        EXPECT_EQ(wizard->Step, 1);
        EXPECT_EQ(wizard->Pages()->currentIndex(), 0);
        EXPECT_TRUE(wizard->PreviousButton()->isHidden());
        const QDate expected = offset == 0 ? QDate() : QDate::currentDate().addDays(offset);
        EXPECT_EQ(wizard->DeliveryDateBox()->Date(), expected) << offset;
        if (offset != 0) {
            EXPECT_EQ(wizard->Order().DeliveryDate(), expected) << offset;
        }

        wizard->doMove(+1);
        if (offset == 0) {
            EXPECT_EQ(wizard->Step, 1);
            EXPECT_TRUE(wizard->ErrorText().contains(QStringLiteral("- Deliverydate"))) << wizard->ErrorText().toStdString();
            EXPECT_FALSE(wizard->StepBox(1)->isChecked());
        } else {
            EXPECT_EQ(wizard->Step, 2) << offset;
            EXPECT_TRUE(wizard->ErrorText().isEmpty());
            EXPECT_TRUE(wizard->StepBox(1)->isChecked());
            EXPECT_EQ(wizard->Pages()->currentIndex(), 1);
        }
    }
    EXPECT_TRUE(Asked.isEmpty()) << Asked.join(u'|').toStdString();
}

// A date before the earliest allowed (tomorrow at the soonest) is replaced by it after the message.
TEST_F(OrderWizard, EarlyDeliveryDateIsReplacedAfterTheMessage)
{
    const struct { int Offset, Picked, Kept; } cases[] = {{0, 0, 1}, {3, 1, 3}, {1, 5, 5}};
    for (const auto &c : cases) {
        Asked.clear();
        auto wizard = Wizard(c.Offset);
        wizard->DeliveryDateBox()->Pick(QDate::currentDate().addDays(c.Picked));
        EXPECT_EQ(wizard->DeliveryDateBox()->Date(), QDate::currentDate().addDays(c.Kept)) << c.Offset << " " << c.Picked;
        EXPECT_EQ(wizard->Order().DeliveryDate(), QDate::currentDate().addDays(c.Kept));
        if (c.Kept != c.Picked)
            EXPECT_EQ(Asked, QStringList{QStringLiteral("Delivery date should be %1 or later.").arg(Day(c.Kept))});
        else
            EXPECT_TRUE(Asked.isEmpty());
    }
}

// "Previous" from step 3 asks about lines that can not come in time too: No stays with the field
// listed, Yes goes back. Lines that can come pass without a question.
TEST_F(OrderWizard, LeavingStep3AsksAboutUnavailableLines)
{
    auto wizard = OnStep3(10);
    EXPECT_EQ(wizard->NextButton()->text(), QStringLiteral("Process && Send"));
    Answers = {QMessageBox::No};
    wizard->doMove(-1);
    EXPECT_EQ(wizard->Step, 3);
    EXPECT_TRUE(wizard->ErrorText().contains(QStringLiteral("- Delivery Date.")));
    ASSERT_EQ(Asked.size(), 1);
    EXPECT_TRUE(Asked[0].startsWith(QStringLiteral("Some products will not be available")));
    wizard->doMove(-1);
    EXPECT_EQ(wizard->Step, 2);

    Asked.clear();
    auto inTime = OnStep3(1);
    inTime->doMove(-1);
    EXPECT_EQ(inTime->Step, 2);
    EXPECT_TRUE(Asked.isEmpty());
}

// Any answer but Yes to the processing question returns to step 3 (prepared again); Yes shows
// the sending page with "Close".
TEST_F(OrderWizard, Step4AnswersOtherThanYesReturnToStep3)
{
    for (int answer : {int(QMessageBox::No), int(QMessageBox::Cancel)}) {
        auto wizard = OnStep3(0);
        Answers = {answer};
        wizard->doMove(+1);
        EXPECT_EQ(wizard->Step, 3) << answer;
        EXPECT_EQ(wizard->Pages()->currentIndex(), 2);
        EXPECT_TRUE(wizard->CancelButton()->isVisibleTo(wizard.get()));
    }
    auto wizard = OnStep3(0);
    wizard->doMove(+1);
    EXPECT_EQ(wizard->Step, 4);
    EXPECT_EQ(wizard->NextButton()->text(), QStringLiteral("Close"));
    EXPECT_FALSE(wizard->CancelButton()->isVisibleTo(wizard.get()));
}

// An unchanged wizard ends with OK without a question; a changed one asks, and No keeps it open.
TEST_F(OrderWizard, CancelAsksOnlyWhenTheOrderChanged)
{
    const struct { bool Change; int Answer; bool Ends; int Questions; } cases[] = {
        {false, QMessageBox::No, true, 0}, {true, QMessageBox::No, false, 1}, {true, QMessageBox::Yes, true, 1}};
    for (const auto &c : cases) {
        Asked.clear();
        auto wizard = Wizard();
        if (c.Change)
            wizard->ReferenceEdit()->textEdited(QStringLiteral("Week 12"));
        Answers = {c.Answer};
        EXPECT_EQ(wizard->doCancel(), c.Ends);
        EXPECT_EQ(wizard->result(), c.Ends ? int(QDialog::Accepted) : int(QDialog::Rejected));
        EXPECT_EQ(Asked.size(), c.Questions);
        if (c.Questions) {
            EXPECT_EQ(Asked[0], QStringLiteral("You will lose all changes!\nAre you sure you want to continue?"));
        }
    }
    auto wizard = Wizard();
    wizard->show();
    wizard->ReferenceEdit()->textEdited(QStringLiteral("x"));
    Answers = {QMessageBox::No};
    wizard->close();
    EXPECT_TRUE(wizard->isVisible());
}

// "&Save" writes the header with the chosen owner as editor, while the log names who saved; a
// "No" to the availability question writes nothing.
TEST_F(OrderWizard, SaveWritesTheHeaderAndLogsWhoSaved)
{
    {
        auto wizard = Wizard();
        TedOrderItem *line = nullptr;
        wizard->Order().AddItem(100, 11, true, &line);
        line->Condition()->Overhead = 10;
        Answers = {QMessageBox::No};
        wizard->SaveClick();
        EXPECT_EQ(wizard->Order().ID(), 0);
        EXPECT_TRUE(Inst.Column("rtOrders.DBF", "ID").isEmpty());
    }
    auto wizard = Wizard();
    int refreshed = 0;
    wizard->OrdersChanged = [&] { ++refreshed; };
    EXPECT_FALSE(wizard->SaveAction()->isEnabled());
    wizard->OwnerBox()->setCurrentIndex(wizard->OwnerBox()->findData(8));
    wizard->Order().AddItem(100, 11, true);
    wizard->UpdateActions();
    EXPECT_TRUE(wizard->SaveAction()->isEnabled());
    wizard->SaveClick();
    ASSERT_GT(wizard->Order().ID(), 0);
    EXPECT_EQ(refreshed, 1);
    EXPECT_EQ(Inst.Column("rtOrders.DBF", "CHANGEBY"), QStringList{QStringLiteral("8")});
    EXPECT_EQ(Inst.Column("rtOrders.DBF", "DELIV_DATE").size(), 1);
    QFile log(Logger()->GetFileName());
    if (log.open(QIODevice::ReadOnly)) {
        EXPECT_TRUE(QString::fromUtf8(log.readAll()).contains(QStringLiteral("saved by user 7 (owner 8)")));
    }
}

// "Print" saves and prints with the first or the chosen template and the grid's sort; without
// templates it says which form is missing.
TEST_F(OrderWizard, PrintUsesTheTemplateAndTheGridSort)
{
    {
        auto wizard = Wizard();
        wizard->Order().AddItem(100, 11, true);
        wizard->PrintClick();
        EXPECT_EQ(Asked, QStringList{QStringLiteral("Can not find report form TROrderSupplier.fr3")});
        EXPECT_TRUE(Printed.isEmpty());
        EXPECT_EQ(wizard->Order().ID(), 0);
    }
    Forms = {QStringLiteral("/forms/orders/Plain.fr3"), QStringLiteral("/forms/orders/Wide.fr3")};
    auto wizard = Wizard();
    ASSERT_TRUE(wizard->PrintMenu());
    EXPECT_EQ(wizard->PrintMenu()->actions().size(), 2);
    EXPECT_EQ(wizard->PrintMenu()->actions()[1]->text(), QStringLiteral("Wide"));
    wizard->Order().AddItem(100, 11, true);
    wizard->PrintClick();
    const int id = wizard->Order().ID();
    ASSERT_GT(id, 0);
    wizard->ProductGrid()->Rows().sort(wizard->ProductColumn(6), Qt::DescendingOrder);   // the packages
    wizard->PrintMenu()->actions()[1]->trigger();
    wizard->ProductGrid()->Rows().sort(wizard->ProductColumn(0), Qt::AscendingOrder);    // the PLU
    wizard->PrintClick();
    EXPECT_EQ(Printed, (QStringList{QStringLiteral("%1 /forms/orders/Plain.fr3 0").arg(id), QStringLiteral("%1 /forms/orders/Wide.fr3 -7").arg(id),
                                    QStringLiteral("%1 /forms/orders/Plain.fr3 1").arg(id)}));
}

// A stored order opens on step 2 as it was saved (no new advice), unchanged; an unknown one does
// not open.
TEST_F(OrderWizard, EditOrderOpensOnStep2WithoutNewAdvice)
{
    const int id = SavedOrder();
    auto wizard = Wizard();
    EXPECT_FALSE(wizard->LoadForEdit(id + 100));
    ASSERT_TRUE(wizard->LoadForEdit(id));
    EXPECT_EQ(wizard->Step, 2);
    EXPECT_EQ(wizard->Pages()->currentIndex(), 1);
    EXPECT_EQ(wizard->Order().Count(), 1);
    EXPECT_EQ(wizard->OrderSource().GetRecordCount(), 1);
    EXPECT_FALSE(wizard->Order().Changed());
    EXPECT_TRUE(Asked.isEmpty()) << Asked.join(u'|').toStdString();
}

// An order by category keeps its categories: opened again, the boxes of its categories are grayed
// with their saved dates, the others stay unchecked.
TEST_F(OrderWizard, CategoryBoxesAreGrayedInEditModeWithTheirSavedDates)
{
    int id = 0;
    {
        auto wizard = Wizard(1, true);
        wizard->EmergencyBox()->setChecked(false);
        EXPECT_EQ(wizard->CategoryBox(0)->checkState(), Qt::Checked);
        wizard->CategoryBox(2)->setChecked(false);
        wizard->CategoryDateBox(0)->Pick(QDate::currentDate().addDays(2));
        wizard->CategoryDateBox(1)->Pick(QDate::currentDate().addDays(4));
        wizard->Order().AddItem(100, 11, false);
        wizard->Order().AddItem(200, 0, false);
        wizard->Order().MarkChanged();
        wizard->doMove(+1);
        wizard->doMove(+1);   // the supplier entries per category
        wizard->SaveClick();
        id = wizard->Order().ID();
        ASSERT_GT(id, 0);
    }
    auto wizard = Wizard(1, true);
    ASSERT_TRUE(wizard->LoadForEdit(id));
    EXPECT_EQ(wizard->CategoryBox(0)->checkState(), Qt::PartiallyChecked);
    EXPECT_EQ(wizard->CategoryBox(1)->checkState(), Qt::PartiallyChecked);
    EXPECT_EQ(wizard->CategoryBox(2)->checkState(), Qt::Unchecked);
    EXPECT_EQ(wizard->CategoryDateBox(0)->Date(), QDate::currentDate().addDays(2));
    EXPECT_EQ(wizard->CategoryDateBox(1)->Date(), QDate::currentDate().addDays(4));
    EXPECT_FALSE(wizard->EmergencyBox()->isChecked());
}

// "Create Delivery" is there only for a sent order without delivery lines; it opens the delivery
// dialog on the order's supplier with the order added, and the wizard ends.
TEST_F(OrderWizard, CreateDeliveryOnlyForASentOrderWithoutDelivery)
{
    const int draft = SavedOrder();
    {
        auto wizard = Wizard();
        ASSERT_TRUE(wizard->LoadForEdit(draft));
        EXPECT_FALSE(wizard->CreateDeliveryAction()->isEnabled());
    }
    auto orders = Inst.Table(Inst.Stock, "rtOrders.DBF");
    orders->First();
    orders->Edit();
    orders->FieldByName("STATE").SetAsInteger(1);
    orders->Post();
    orders->Close();
    auto wizard = Wizard();
    ASSERT_TRUE(wizard->LoadForEdit(draft));
    EXPECT_TRUE(wizard->CreateDeliveryAction()->isEnabled());
    wizard->CreateDeliveryClick();
    EXPECT_TRUE(DeliveryShown);
    EXPECT_TRUE(DeliveryDocNr.startsWith(QStringLiteral("DEL")));
    EXPECT_EQ(DeliveryVendor, wizard->Order().SupplierID());
    EXPECT_EQ(DeliveryOrders, QList<int>{draft});
    EXPECT_EQ(wizard->result(), int(QDialog::Accepted));

    std::vector<std::unique_ptr<TDeliveryItem>> lines;
    lines.push_back(Line(100, 11, 1, 6, draft));
    Inst.Save(wizard->Order().SupplierID(), std::move(lines));
    auto again = Wizard();
    ASSERT_TRUE(again->LoadForEdit(draft));
    EXPECT_FALSE(again->CreateDeliveryAction()->isEnabled());
}


// Bad tables end the operation with the table named and nothing stored changes: a row another
// program holds stops "&Save", a damaged or mistyped order table stops the wizard's opening.
TEST_F(OrderWizard, BadTablesEndWithAMessageNamingTheTable)
{
    const int id = SavedOrder();
    {
        auto wizard = Wizard();
        ASSERT_TRUE(wizard->LoadForEdit(id));
        wizard->ReferenceEdit()->textEdited(QStringLiteral("Week 12"));
        const QByteArray before = Inst.TableBytes();
        TTillRecordLock lock(QDir(Inst.Stock).filePath("rtOrders.DBF"), 1);
        ASSERT_TRUE(lock.Held);
        Asked.clear();
        wizard->SaveClick();
        ASSERT_EQ(Asked.size(), 1);
        EXPECT_TRUE(Asked[0].startsWith(QStringLiteral("Can not save the order. Reason: rtOrders.DBF"))) << Asked[0].toStdString();
        EXPECT_EQ(Inst.TableBytes(), before);
    }
    const struct { const char *Kind; std::function<void(const QString &)> Damage; } cases[] = {
        {"wrong type", [](const QString &path) { ASSERT_TRUE(RetypeField(path, "STATE", 'C')); }},
        {"damaged header", [](const QString &path) {
             QFile file(path);
             ASSERT_TRUE(file.open(QIODevice::ReadWrite));
             file.resize(20);
         }},
    };
    for (const auto &c : cases) {
        const QString path = QDir(Inst.Stock).filePath("rtOrders.DBF");
        QFile::remove(path + ".bak");
        QFile::copy(path, path + ".bak");
        c.Damage(path);
        try {
            Wizard();
            ADD_FAILURE() << c.Kind;
        } catch (const EOrderError &e) {
            EXPECT_TRUE(e.Message().startsWith(QStringLiteral("Can not open the order tables. Reason: rtOrders.DBF"))) << e.Message().toStdString();
        }
        QFile::remove(path);
        QFile::rename(path + ".bak", path);
    }
}

// Column widths and order of both grids come back when the wizard opens again; a kept layout
// brings back no column the settings do not offer.
TEST_F(OrderWizard, GridLayoutsAreKeptForTheNextWizard)
{
    TDravikData data;
    data.FormsPath = Inst.Dir.filePath(QStringLiteral("forms"));
    data.CurrentUserName = QStringLiteral("Anna");
    ASSERT_TRUE(QDir().mkpath(data.FormsPath));
    SetDravikData(&data);
    auto products = [](const TRtOrderWizard &wizard) { return wizard.ProductGrid()->TreeView()->header(); };
    auto suppliers = [](const TRtOrderWizard &wizard) { return wizard.SupplierGrid()->TreeView()->header(); };
    int description = -1, group = -1;
    {
        auto wizard = Wizard();
        description = wizard->ProductColumn(2);
        group = wizard->ProductColumn(60);
        ASSERT_TRUE(products(*wizard)->isSectionHidden(group));
        products(*wizard)->resizeSection(description, 333);
        products(*wizard)->setSectionHidden(group, false);
        suppliers(*wizard)->moveSection(suppliers(*wizard)->visualIndex(2), 0);   // "Name" first
        suppliers(*wizard)->resizeSection(4, 177);                                  // "Reference :"
    }
    EXPECT_TRUE(QFileInfo::exists(data.FormsPath + QStringLiteral("/Profiles/Anna/TRtOrderWizard_cxOrderView.ini")));
    EXPECT_TRUE(QFileInfo::exists(data.FormsPath + QStringLiteral("/Profiles/Anna/TRtOrderWizard_cxSupplierView.ini")));
    auto wizard = Wizard();
    EXPECT_EQ(products(*wizard)->sectionSize(description), 333);
    EXPECT_TRUE(products(*wizard)->isSectionHidden(group));
    EXPECT_EQ(suppliers(*wizard)->visualIndex(2), 0);
    EXPECT_EQ(suppliers(*wizard)->sectionSize(4), 177);
    wizard.reset();
    SetDravikData(nullptr);
    FreeProfileManager();
}

// Step 4 over an order of up to three suppliers (every supplier valid here): Cola from Fresh
// Fields (1), Milk from Northbank (2), Flour from Hillside (3), one line each in that order.
class OrderSending : public OrderWizard {
protected:
    void TearDown() override
    {
        SetDravikData(nullptr);
        OrderWizard::TearDown();
    }
    std::unique_ptr<TRtOrderWizard> SendingWizard(bool byCategory = false, const QString &root = QString())
    {
        TOrderWizardSetup setup = Setup(1, byCategory, root);
        setup.Delivery.Orders.SupplierValid = {};
        setup.DeliveryDialog.OrderExport = [this](const QString &name) {
            if (BeforeExport)
                BeforeExport();
            return TOrderExport::ForPlugin(name, &Config);
        };
        auto wizard = std::make_unique<TRtOrderWizard>(nullptr, setup);
        if (byCategory)
            wizard->EmergencyBox()->setChecked(false);
        return wizard;
    }
    std::unique_ptr<TRtOrderWizard> OnSuppliers(const std::vector<int> &plus)
    {
        auto wizard = SendingWizard();
        for (const int plu : plus) {
            // Cola has a preferred tray of Fresh Fields and of Hillside: the line takes the first.
            TedOrderItem *line = wizard->Order().Append(wizard->Order().CreateProduct(plu, true, plu == 100 ? 11 : 0));
            line->Qty = 2;
            line->SetSupplierID(plu == 100 ? 1 : plu == 300 ? 3 : 2);
        }
        wizard->Order().MarkChanged();
        wizard->doMove(+1);
        wizard->doMove(+1);
        EXPECT_EQ(wizard->Step, 3);
        return wizard;
    }
    // Empty order tables for the next run.
    void ClearOrderTables()
    {
        for (const char *table : {"rtOrders", "rtOrdDetls", "rtOrdSupDt", "rtOrderList"})
            for (const QString &file : QDir(Inst.Stock).entryList({QString::fromLatin1(table) + ".*"}, QDir::Files))
                QFile::remove(QDir(Inst.Stock).filePath(file));
        CreateOrderTables(Inst.Stock);
    }
    // Answers Yes to the processing question: the orders go.
    void Send(TRtOrderWizard &wizard)
    {
        wizard.doMove(+1);
        EXPECT_EQ(wizard.Step, 4);
    }
    struct THeader {
        int ID, Supplier, State, Category;
        bool operator==(const THeader &) const = default;
    };
    std::vector<THeader> Headers() const
    {
        std::vector<THeader> rows;
        auto table = Inst.Table(Inst.Stock, "rtOrders.DBF");
        for (table->First(); !table->Eof(); table->Next())
            rows.push_back({table->FieldByName("ID").AsInteger(), table->FieldByName("SUPPLIERID").AsInteger(),
                            table->FieldByName("STATE").AsInteger(), table->FieldByName("CATEGORYID").AsInteger()});
        return rows;
    }
    // The PLUs of an order's line rows.
    QStringList LinesOf(int orderID) const
    {
        QStringList plus;
        auto table = Inst.Table(Inst.Stock, "rtOrdDetls.DBF");
        for (table->First(); !table->Eof(); table->Next())
            if (table->FieldByName("ORDERID").AsInteger() == orderID)
                plus << table->FieldByName("PLU").AsString().trimmed();
        return plus;
    }
    // The product's purchase conditions gone, as another station deletes them while the wizard is open.
    static void DropConditionsOf(TRtOrderWizard &wizard, int plu)
    {
        TTable &supply = wizard.OrderData().ItemSupTable();
        for (supply.First(); !supply.Eof(); supply.Next())
            if (supply.FieldByName("PLU").AsInteger() == plu) {
                supply.Edit();
                supply.FieldByName("L_DELETED").SetAsBoolean(true);
                supply.Post();
            }
    }
    static std::vector<int> Pictures(const TRtOrderWizard &wizard)
    {
        std::vector<int> pictures;
        for (int i = 0; i < wizard.SendingRowCount(); ++i)
            pictures.push_back(wizard.SendingPicture(i));
        return pictures;
    }
    // Vendors.DB as the supplier dialog writes it, with each supplier's "Plugin"; the order-export
    // libraries in a plug-in folder that the listed names "Exp" and "Gone" point into.
    void UsePlugins(const QStringList &plugins)
    {
        Inst.WriteVendorsWithPlugins(plugins);
        const QString folder = Inst.Dir.filePath("plugins");
        if (!QDir(folder).exists()) {
            ASSERT_TRUE(QDir().mkpath(folder));
            ASSERT_TRUE(QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
            for (const char *library : {"OrderExport.so", "EndingExport.so"}) {
                const QString to = QDir(folder).filePath(QString::fromLatin1(library));
                ASSERT_TRUE(QFile::copy(QDir(QStringLiteral(TEST_ORDER_EXPORT_DIR)).filePath(QString::fromLatin1(library)), to));
                ASSERT_TRUE(QFile::setPermissions(to, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                                          | QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther
                                                          | QFileDevice::ExeOther));
            }
        }
        Config.SetPlugin("Exp", std::make_unique<TRtOrderPlugin>("Exp", "OrderExport.so"));
        Config.SetPlugin("Gone", std::make_unique<TRtOrderPlugin>("Gone", "Missing.so"));
        Data.DataPath = Inst.Data;
        Data.StockPath = Inst.Stock;
        Data.PluginPath = folder;
        SetDravikData(&Data);
    }
    // The next order takes an even ID, which the test library passes on.
    void NextOrderIdEven()
    {
        TKeyGen keys(Inst.Data);
        const int next = keys.GenerateKey(KG_ORDER_ID);
        if (next % 2)
            keys.AcceptKey(next);
        else
            keys.CancelKey();
    }
    // The order IDs the library was asked to place.
    QStringList Placed() const
    {
        QFile file(QDir(Inst.Data).filePath("order-export.calls"));
        QStringList placed;
        if (file.open(QIODevice::ReadOnly))
            for (const QString &call : QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts))
                if (call.startsWith("PlaceOrder "))
                    placed << call.mid(11);
        file.remove();
        return placed;
    }

    TRtOrderConfig Config;
    TDravikData Data;
    std::unique_ptr<TKeyGen> Held;   // another program's hold on the order counter
    std::function<void()> BeforeExport;   // runs as an order's export library is loaded
};

// The order becomes one order per chosen supplier, each saved and marked sent (state 1); the lines
// of unchosen suppliers stay with their suppliers: the wizard's order is the open order of the first
// of them, each other gets an open order of its own, and none is stored without supplier. With
// nothing left the wizard's order ends in state 3. A supplier not chosen shows as such (3), not as
// an order that failed (2).
TEST_F(OrderSending, OneOrderPerChosenSupplier)
{
    const struct {
        const char *Name;
        std::vector<int> Plus;
        std::vector<bool> DoOrder;
        std::vector<int> Pictures;
        std::vector<std::pair<int, int>> Stored;   // (supplier, state) of each stored header, by ID
        QStringList WizardLines;                    // the PLUs the wizard's order keeps
        int WizardState;
    } cases[] = {
        {"one chosen", {100}, {true}, {1}, {{1, 1}}, {"100"}, 1},
        {"one not chosen", {100}, {false}, {3}, {{1, 0}}, {"100"}, 0},
        {"second of three not chosen", {100, 200, 300}, {true, false, true}, {1, 3, 1}, {{3, 1}, {1, 1}, {2, 0}}, {"200"}, 0},
        {"two of three not chosen", {100, 200, 300}, {true, false, false}, {1, 3, 3}, {{3, 0}, {1, 1}, {2, 0}}, {"200"}, 0},
        {"none of three chosen", {100, 200, 300}, {false, false, false}, {3, 3, 3}, {{3, 0}, {2, 0}, {1, 0}}, {"100"}, 0},
        {"all of three chosen", {100, 200, 300}, {true, true, true}, {1, 1, 1}, {{3, 1}, {2, 1}, {1, 1}}, {}, 3},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        ClearOrderTables();
        Asked.clear();
        auto wizard = OnSuppliers(c.Plus);
        ASSERT_EQ(wizard->Order().SupplierCount(), int(c.Plus.size()));
        for (size_t i = 0; i < c.DoOrder.size(); ++i)
            wizard->Order().Suppliers(int(i))->DoOrder = c.DoOrder[i];
        int refreshed = 0;
        wizard->OrdersChanged = [&] { ++refreshed; };
        Send(*wizard);
        EXPECT_EQ(Pictures(*wizard), c.Pictures);
        std::vector<std::pair<int, int>> stored;
        for (const THeader &header : Headers())
            stored.push_back({header.Supplier, header.State});
        EXPECT_EQ(stored, c.Stored);
        QStringList kept;
        for (int i = 0; i < wizard->Order().Count(); ++i)
            kept << QString::number(wizard->Order().Items(i)->PLU);
        EXPECT_EQ(kept, c.WizardLines);
        EXPECT_EQ(wizard->Order().State(), c.WizardState);
        for (const THeader &header : Headers())
            EXPECT_EQ(LinesOf(header.ID).size(), header.ID == wizard->Order().ID() ? c.WizardLines.size() : 1) << header.ID;
        // Every line under its order's supplier.
        std::map<int, int> supplierOf;
        for (const THeader &header : Headers())
            supplierOf[header.ID] = header.Supplier;
        auto lines = Inst.Table(Inst.Stock, "rtOrdDetls.DBF");
        for (lines->First(); !lines->Eof(); lines->Next())
            EXPECT_EQ(lines->FieldByName("VENDORID").AsInteger(), supplierOf[lines->FieldByName("ORDERID").AsInteger()])
                << "line of " << lines->FieldByName("PLU").AsInteger();
        EXPECT_EQ(refreshed, 1);
        EXPECT_TRUE(wizard->StepBox(4)->isChecked());
        EXPECT_FALSE(wizard->PreviousButton()->isEnabled());
        EXPECT_TRUE(wizard->NextButton()->isEnabled());
        EXPECT_EQ(wizard->NextButton()->text(), QStringLiteral("Close"));
        EXPECT_EQ(Asked, QStringList{QStringLiteral("The order will be processed and sent. Continue?")});
    }
}

// Step 3 lists the suppliers the lines have now: one whose lines were deleted or moved to another
// supplier in step 2 is gone (and is not reported "not placed"); the others keep what was entered.
TEST_F(OrderSending, Step3ListsTheSuppliersOfTheLinesNow)
{
    const struct {
        const char *Name;
        std::function<void(TOrder &)> Step2;
        std::vector<int> Left;   // suppliers listed, in order
    } cases[] = {
        {"Northbank's only line deleted", [](TOrder &order) {
             for (int i = order.Count() - 1; i >= 0; --i)
                 if (order.Items(i)->PLU == 200)
                     order.DeleteItem(i, true);
         }, {1, 3}},
        {"Cola moved from Fresh Fields to Hillside", [](TOrder &order) {
             for (int i = 0; i < order.Count(); ++i)
                 if (order.Items(i)->PLU == 100)
                     order.Items(i)->SetSupplierID(3);
         }, {2, 3}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        ClearOrderTables();
        auto wizard = OnSuppliers({100, 200, 300});
        TOrder &order = wizard->Order();
        ASSERT_EQ(order.SupplierCount(), 3);
        for (int i = 0; i < 3; ++i) {
            TSupplierItem &entry = *order.Suppliers(i);
            entry.DoOrder = i != 2;
            entry.OrderNr = QStringLiteral("DOC-%1").arg(entry.SupplierID);
            entry.Reference = QStringLiteral("REF-%1").arg(entry.SupplierID);
            entry.DeliveryDate = QDate(2031, 3, entry.SupplierID);
        }
        wizard->doMove(-1);
        ASSERT_EQ(wizard->Step, 2);
        c.Step2(order);
        wizard->doMove(+1);
        ASSERT_EQ(wizard->Step, 3);
        std::vector<int> left;
        for (int i = 0; i < order.SupplierCount(); ++i) {
            const TSupplierItem &entry = *order.Suppliers(i);
            left.push_back(entry.SupplierID);
            EXPECT_EQ(entry.DoOrder, entry.SupplierID != 3) << entry.SupplierID;
            EXPECT_EQ(entry.OrderNr, QStringLiteral("DOC-%1").arg(entry.SupplierID));
            EXPECT_EQ(entry.Reference, QStringLiteral("REF-%1").arg(entry.SupplierID));
            EXPECT_EQ(entry.DeliveryDate, QDate(2031, 3, entry.SupplierID));
        }
        EXPECT_EQ(left, c.Left);
        EXPECT_EQ(wizard->SupplierSource().rowCount(), 2);
        Send(*wizard);
        ASSERT_EQ(wizard->SendingRowCount(), 2);
        EXPECT_EQ(Pictures(*wizard), (std::vector<int>{1, 3}));
    }
}

// An order by category goes out as one order per supplier and category.
TEST_F(OrderSending, CategoryOrdersSplitPerSupplierAndCategory)
{
    auto wizard = SendingWizard(true);
    for (const int plu : {100, 500}) {
        TedOrderItem *line = nullptr;
        ASSERT_TRUE(wizard->Order().AddItem(plu, 11, false, &line));
        line->SetSupplierID(2);
        line->Qty = 3;
    }
    wizard->doMove(+1);
    wizard->doMove(+1);
    ASSERT_EQ(wizard->Order().SupplierCount(), 2);
    Send(*wizard);
    ASSERT_EQ(wizard->SendingRowCount(), 2);
    EXPECT_EQ(wizard->SendingRowText(0), QStringLiteral("Northbank - Beverages"));
    EXPECT_EQ(wizard->SendingRowText(1), QStringLiteral("Northbank - Dairy"));
    EXPECT_EQ(Pictures(*wizard), (std::vector<int>{1, 1}));
    const std::vector<THeader> headers = Headers();
    ASSERT_EQ(headers.size(), 2u);
    EXPECT_EQ(headers[0].Category, 2);   // the last supplier line is made first
    EXPECT_EQ(headers[1].Category, 1);
    EXPECT_EQ(LinesOf(headers[0].ID), QStringList{"500"});
    EXPECT_EQ(LinesOf(headers[1].ID), QStringList{"100"});
    EXPECT_EQ(wizard->Order().State(), 3);
}

// A supplier's "Plugin" is the listed library that passes its order on; one that refuses, or a
// name the settings do not list or whose file is missing, leaves the order saved in state 0,
// named in the message. No "Plugin": sent without transmission.
TEST_F(OrderSending, ExportLibrariesDecideWhatIsSent)
{
    {
        UsePlugins({"Exp", "Exp"});
        auto wizard = OnSuppliers({100, 200});
        Send(*wizard);
        const std::vector<THeader> headers = Headers();
        ASSERT_EQ(headers.size(), 2u);
        EXPECT_EQ(Placed().size(), 2);
        // The test library passes on orders of an even ID only.
        for (const THeader &header : headers)
            EXPECT_EQ(header.State, header.ID % 2 == 0 ? 1 : 0) << header.ID;
        const THeader &refused = headers[0].ID % 2 ? headers[0] : headers[1];
        EXPECT_EQ(Pictures(*wizard)[size_t(refused.Supplier - 1)], 2);
        EXPECT_EQ(Pictures(*wizard)[size_t(2 - refused.Supplier)], 1);
        ASSERT_EQ(Asked.size(), 2);
        EXPECT_TRUE(Asked[1].contains(QStringLiteral("the export library \"Exp\" refused it"))) << Asked[1].toStdString();
        EXPECT_FALSE(QFileInfo::exists(QDir(Inst.Stock).filePath(TPassedOnOrders::FileName())));   // nothing left pending
    }
    ClearOrderTables();
    Asked.clear();
    UsePlugins({"Unlisted", "Gone", ""});
    auto wizard = OnSuppliers({100, 200, 300});
    Send(*wizard);
    EXPECT_TRUE(Placed().isEmpty());
    std::vector<std::pair<int, int>> stored;
    for (const THeader &header : Headers())
        stored.push_back({header.Supplier, header.State});
    EXPECT_EQ(stored, (std::vector<std::pair<int, int>>{{3, 1}, {2, 0}, {1, 0}}));
    EXPECT_EQ(Pictures(*wizard), (std::vector<int>{2, 2, 1}));
    ASSERT_EQ(Asked.size(), 2);
    EXPECT_TRUE(Asked[1].contains(QStringLiteral("of Fresh Fields is saved, but it was not sent. Reason: \"Unlisted\" is not listed")))
        << Asked[1].toStdString();
    EXPECT_TRUE(Asked[1].contains(QStringLiteral("has no file \"Missing.so\""))) << Asked[1].toStdString();
}

// A supplier order that can not be saved stops the run: the orders are written together or not at
// all, so nothing is stored or sent, every line stays in the wizard's order and "Previous" leads
// back to it.
TEST_F(OrderSending, AFailedSaveTakesBackTheRun)
{
    const struct {
        const char *Name;
        std::function<void(TRtOrderWizard &)> Break;
        const char *Says;
    } cases[] = {
        {"a text the table can not hold", [](TRtOrderWizard &wizard) { wizard.Order().Suppliers(0)->Reference = QString::fromUtf8("\xe7\x89\x9b"); },
         "Can not save the order. Reason: rtOrdSupDt.DBF"},
        {"no order number", [this](TRtOrderWizard &) { Held = std::make_unique<TKeyGen>(Inst.Data); Held->GenerateKey(KG_ORDER_ID); },
         "Orders table is busy."},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        Asked.clear();
        auto wizard = OnSuppliers({100, 200, 300});
        c.Break(*wizard);
        Send(*wizard);
        if (Held)
            Held->CancelKey();
        Held.reset();
        EXPECT_TRUE(Headers().empty());
        EXPECT_TRUE(Inst.Column("rtOrdDetls.DBF", "ID").isEmpty());
        EXPECT_EQ(Pictures(*wizard), (std::vector<int>{2, 2, 2}));
        EXPECT_EQ(wizard->Order().Count(), 3);
        EXPECT_EQ(wizard->Order().SupplierCount(), 3);
        EXPECT_EQ(wizard->Order().State(), 0);
        ASSERT_EQ(Asked.size(), 2);
        EXPECT_TRUE(Asked[1].startsWith(QString::fromLatin1(c.Says))) << Asked[1].toStdString();
        EXPECT_FALSE(wizard->StepBox(4)->isChecked());
        EXPECT_TRUE(wizard->PreviousButton()->isEnabled());
        wizard->doMove(-1);
        EXPECT_EQ(wizard->Step, 3);
        wizard->Order().Suppliers(0)->Reference.clear();
        Send(*wizard);   // and again, now that nothing is in the way
        EXPECT_EQ(Headers().size(), 3u);
        EXPECT_EQ(wizard->Order().Count(), 0);
        ClearOrderTables();
    }
}

// A line its supplier's new order does not take (its conditions went meanwhile) stays in the
// wizard's order with its supplier and is named; the supplier's other lines are sent.
TEST_F(OrderSending, ALineTheNewOrderRefusesStays)
{
    auto wizard = OnSuppliers({100, 200});
    TedOrderItem *water = nullptr;
    wizard->doMove(-1);
    ASSERT_TRUE(wizard->Order().AddItem(500, 0, true, &water));
    water->Qty = 1;
    wizard->doMove(+1);
    DropConditionsOf(*wizard, 200);
    Send(*wizard);
    ASSERT_EQ(Asked.size(), 2);
    EXPECT_EQ(Asked[1], QStringLiteral("The order of Northbank can not take the product with PLU = 200 (Milk); the line stays in this order."));
    EXPECT_EQ(Pictures(*wizard), (std::vector<int>{1, 1}));
    ASSERT_EQ(wizard->Order().Count(), 1);
    EXPECT_EQ(wizard->Order().Items(0)->PLU, 200);
    ASSERT_EQ(wizard->Order().SupplierCount(), 1);
    EXPECT_EQ(wizard->Order().Suppliers(0)->SupplierID, 2);
    std::vector<std::pair<int, int>> stored;
    for (const THeader &header : Headers())
        stored.push_back({header.Supplier, header.State});
    EXPECT_EQ(stored, (std::vector<std::pair<int, int>>{{2, 1}, {1, 1}, {2, 0}}));
    EXPECT_EQ(LinesOf(Headers()[0].ID), QStringList{"500"});
}

// A refused line beside a supplier not chosen would leave two suppliers' lines in the wizard's
// order: nothing is stored, every line stays, and the purchaser is told what to do.
TEST_F(OrderSending, RefusedLinesBesideASupplierNotChosenStoreNothing)
{
    auto wizard = OnSuppliers({100, 200, 300});
    wizard->Order().Suppliers(2)->DoOrder = false;
    DropConditionsOf(*wizard, 200);
    Send(*wizard);
    EXPECT_TRUE(Headers().empty());
    EXPECT_TRUE(Inst.Column("rtOrdDetls.DBF", "ID").isEmpty());
    EXPECT_EQ(wizard->Order().Count(), 3);
    ASSERT_FALSE(Asked.isEmpty());
    EXPECT_TRUE(Asked.last().contains(QStringLiteral("would stay in one order without a supplier"))) << Asked.last().toStdString();
}

// The reference and the supplier entries' order numbers and references are never cut: the
// reference edit holds what its field holds, the supplier grid refuses a longer text at once, and
// a save refuses one that got in otherwise, with nothing written.
TEST_F(OrderSending, TextsLongerThanTheirFieldsAreRefused)
{
    const QString number(10, u'N'), reference(32, u'R');
    {
        auto wizard = OnSuppliers({100});
        EXPECT_EQ(wizard->ReferenceEdit()->maxLength(), 32);
        const struct {
            const char *Name;
            int Tag;   // the supplier grid's value
            QString Text;
            bool Taken;
        } typed[] = {
            {"an order number that fits", 2, number, true},
            {"an order number one too long", 2, number + u'X', false},
            {"a reference that fits", 4, reference, true},
            {"a reference one too long", 4, reference + u'X', false},
        };
        for (const auto &c : typed) {
            SCOPED_TRACE(c.Name);
            Asked.clear();
            const QString before = wizard->SupplierSource().GetValue(0, c.Tag).toString();
            wizard->SupplierSource().SetValue(0, c.Tag, c.Text);
            EXPECT_EQ(wizard->SupplierSource().GetValue(0, c.Tag).toString(), c.Taken ? c.Text : before);
            EXPECT_EQ(Asked.size(), c.Taken ? 0 : 1) << Asked.join(u'|').toStdString();
        }
    }
    const struct {
        const char *Name;
        std::function<void(TOrder &)> Lengthen;
        const char *Table;
    } saved[] = {
        {"the order's reference", [&](TOrder &order) { order.SetValue(TOrder::ovReference, reference + u'X'); }, "rtOrders.DBF"},
        {"an entry's order number", [&](TOrder &order) { order.Suppliers(1)->OrderNr = number + u'X'; }, "rtOrdSupDt.DBF"},
        {"an entry's reference", [&](TOrder &order) { order.Suppliers(0)->Reference = reference + u'X'; }, "rtOrdSupDt.DBF"},
    };
    for (const auto &c : saved) {
        SCOPED_TRACE(c.Name);
        auto wizard = OnSuppliers({100, 200});
        c.Lengthen(wizard->Order());
        try {
            wizard->Order().SaveOrder(true, false, true, false);
            ADD_FAILURE() << "saved";
        } catch (const Exception &error) {
            EXPECT_TRUE(error.Message().startsWith(QStringLiteral("Can not save the order. Reason: ") + QString::fromLatin1(c.Table)))
                << error.Message().toStdString();
        }
        EXPECT_TRUE(Headers().empty());
        EXPECT_TRUE(Inst.Column("rtOrdDetls.DBF", "ID").isEmpty());
        EXPECT_TRUE(Inst.Column("rtOrdSupDt.DBF", "ID").isEmpty());
    }
}


// Process & Send ended at any write, then the stored order opened and sent again: every line is
// ordered exactly once. The supplier orders and what the wizard's order keeps are stored together
// before any is passed on, so an order saved by the killed run has left the wizard's order.
TEST_F(OrderSending, AKilledSendingAndSendingAgainOrderNothingTwice)
{
    int stored = 0;
    {
        auto wizard = OnSuppliers({100, 200});
        stored = wizard->Order().SaveOrder(true, false, true, false);
        ASSERT_GT(stored, 0);
    }
    // What the sending page does with the order, without its window: split, store, mark sent.
    const auto send = [&](const QString &root) {
        TOrderData data(Inst.SetupAt(root).Orders);
        TOrder &order = data.Order();
        order.SetUser(&SilentOrderUser());
        if (!order.LoadOrder(stored))
            throw Exception(QStringLiteral("no order %1").arg(stored));
        if (order.ReadOnly())
            return;   // every line went to its supplier's order
        QStringList problems;
        std::vector<int> empty;
        bool ownStored = false;
        std::vector<TSupplierOrder> parts = MakeSupplierOrders(data, order, problems, empty);
        if (!StoreSupplierOrders(order, parts, true, problems, ownStored))
            throw Exception(problems.join(u'\n'));
        for (TSupplierOrder &part : parts) {
            part.Order->SetValue(TOrder::ovState, 1);
            part.Order->SaveOrder(false, false, true, true);
        }
    };
    QTemporaryDir work;
    const auto runs = KillHarness::AtEveryWrite(Inst.Dir.path(), work.path(), send);
    ASSERT_GT(runs.size(), 2u);
    KillTesting::TRecoveryLog log;
    for (const auto &run : runs)
        send(run.Folder);
    EXPECT_TRUE(log.Text().contains(QStringLiteral("is finished"))) << log.Text().toStdString();
    const auto seen = KillHarness::ReadTables(KillHarness::Folders(runs));
    for (size_t i = 0; i < runs.size(); ++i) {
        SCOPED_TRACE(runs[i].KilledBefore);
        // (PLU, quantity) of every line of a supplier's order.
        QStringList ordered;
        QStringList ids = KillTesting::Column(seen[i], "STOCK/RTORDERS.DBF", 0);
        for (const QString &id : ids) {
            if (KillTesting::ColumnWhere(seen[i], "STOCK/RTORDERS.DBF", 0, id, 11) == QStringList{"0"})
                continue;
            const QStringList plus = KillTesting::ColumnWhere(seen[i], "STOCK/RTORDDETLS.DBF", 1, id, 2);
            const QStringList quantities = KillTesting::ColumnWhere(seen[i], "STOCK/RTORDDETLS.DBF", 1, id, 6);
            for (qsizetype k = 0; k < plus.size(); ++k)
                ordered << plus[k] + u':' + quantities[k];
        }
        ordered.sort();
        EXPECT_EQ(ordered, (QStringList{"100:2", "200:2"}));
        EXPECT_TRUE(KillTesting::ColumnWhere(seen[i], "STOCK/RTORDDETLS.DBF", 1, QString::number(stored), 2).isEmpty());
        EXPECT_EQ(ids.removeDuplicates(), 0);
    }
}

// An order the export library took whose state "sent" can not be written (a till holds its row)
// is told as passed on and noted in the record beside the order tables. Until its state is saved
// it is refused for a second send without its library being asked, also by a program started
// afresh, which knows of it only from the record; once the row is free, the next opening of the
// order, or the next send (which is refused still), writes state 1 and drops the note.
TEST_F(OrderSending, AnOrderPassedOnIsNeverSentTwice)
{
    UsePlugins({"Exp"});
    const QString header = QDir(Inst.Stock).filePath(QStringLiteral("rtOrders.DBF"));
    const QString record = QDir(Inst.Stock).filePath(TPassedOnOrders::FileName());
    for (const bool bySending : {false, true}) {
        SCOPED_TRACE(bySending ? "saved by the next send" : "saved by the next opening");
        ClearOrderTables();
        Asked.clear();
        NextOrderIdEven();
        std::unique_ptr<OrderTesting::TTillRecordLock> till;
        BeforeExport = [&] {
            till = std::make_unique<OrderTesting::TTillRecordLock>(header, 1);
            ASSERT_TRUE(till->Held);
        };
        int id = 0;
        {
            auto wizard = OnSuppliers({100});
            Send(*wizard);
            id = wizard->Order().ID();
            ASSERT_EQ(id % 2, 0);
            EXPECT_EQ(Placed(), QStringList{QString::number(id)});
            EXPECT_EQ(Pictures(*wizard), std::vector<int>{1});
            ASSERT_EQ(Asked.size(), 2);
            EXPECT_TRUE(Asked[1].contains(QStringLiteral("was passed on to the supplier, but its state \"sent\" could not be saved yet: it is "
                                                         "kept from a second send")))
                << Asked[1].toStdString();
        }
        BeforeExport = nullptr;
        ASSERT_EQ(Headers().size(), 1u);
        EXPECT_EQ(Headers()[0].State, 0);
        ASSERT_TRUE(QFileInfo::exists(record));

        // A program started afresh: the order opens as it is stored, and sending it again is
        // refused.
        Asked.clear();
        {
            auto wizard = SendingWizard();
            ASSERT_TRUE(wizard->LoadForEdit(id));
            EXPECT_FALSE(wizard->Order().ReadOnly());
            wizard->doMove(+1);
            ASSERT_EQ(wizard->Step, 3);
            Send(*wizard);
            EXPECT_TRUE(Placed().isEmpty());
            EXPECT_EQ(Pictures(*wizard), std::vector<int>{2});
            ASSERT_EQ(Asked.size(), 2);
            EXPECT_TRUE(Asked[1].startsWith(QStringLiteral("The order %1 was passed on to the supplier on ").arg(wizard->Order().OrderNr())))
                << Asked[1].toStdString();
            EXPECT_TRUE(Asked[1].endsWith(QStringLiteral("already; it is not sent again."))) << Asked[1].toStdString();
        }
        const std::vector<TPassedOnOrder> noted = TPassedOnOrders(Inst.Stock).Read();
        ASSERT_EQ(noted.size(), 1u);
        EXPECT_EQ(noted[0].ID, id);
        EXPECT_EQ(noted[0].SupplierID, 1);
        EXPECT_TRUE(noted[0].PassedOn.isValid());
        EXPECT_EQ(Headers()[0].State, 0);

        // The till lets go.
        auto wizard = SendingWizard();
        if (bySending) {
            ASSERT_TRUE(wizard->LoadForEdit(id));
            EXPECT_FALSE(wizard->Order().ReadOnly());
            wizard->doMove(+1);
            till.reset();
            Asked.clear();
            Send(*wizard);
            ASSERT_EQ(Asked.size(), 2);
            EXPECT_TRUE(Asked[1].endsWith(QStringLiteral("already; it is not sent again."))) << Asked[1].toStdString();
        } else {
            till.reset();
            ASSERT_TRUE(wizard->LoadForEdit(id));
        }
        EXPECT_TRUE(wizard->Order().ReadOnly());   // as stored now: no save writes state 0 back
        EXPECT_EQ(Headers()[0].State, 1);
        EXPECT_FALSE(QFileInfo::exists(record));
        EXPECT_TRUE(Placed().isEmpty());
    }
}

// Two windows on one stored order, both at step 3: the first sends it, wholly or only Fresh
// Fields' line (Northbank's stays in the order, open). The second then sends nothing, neither what
// went out nor what was left, writes nothing and says why; the library is asked once.
TEST_F(OrderSending, ASecondWindowOnASentOrderSendsNothingTwice)
{
    UsePlugins({"Exp", "Exp"});
    // A library that passes on every order, whatever ID the split gives it.
    const QString taking = Inst.Dir.filePath("plugins/TakingExport.so");
    ASSERT_TRUE(QFile::copy(QDir(QStringLiteral(TEST_ORDER_EXPORT_DIR)).filePath(QStringLiteral("TakingExport.so")), taking));
    ASSERT_TRUE(QFile::setPermissions(taking, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
    Config.SetPlugin("Exp", std::make_unique<TRtOrderPlugin>("Exp", "TakingExport.so"));
    const struct {
        const char *Name;
        std::vector<int> Plus;
        std::vector<bool> FirstSends;   // the first window's choice of each supplier
    } cases[] = {
        {"sent whole", {100}, {true}},
        {"partly sent", {100, 200}, {true, false}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        ClearOrderTables();
        Placed();
        int id = 0;
        {
            auto maker = OnSuppliers(c.Plus);
            id = maker->Order().SaveOrder(true, false, false, false);
            ASSERT_GT(id, 0);
        }
        std::unique_ptr<TRtOrderWizard> windows[2];
        for (auto &window : windows) {
            window = SendingWizard();
            ASSERT_TRUE(window->LoadForEdit(id));
            window->doMove(+1);
            ASSERT_EQ(window->Step, 3);
            ASSERT_EQ(window->Order().SupplierCount(), int(c.Plus.size()));
        }
        for (size_t i = 0; i < c.FirstSends.size(); ++i)
            windows[0]->Order().Suppliers(int(i))->DoOrder = c.FirstSends[i];
        Send(*windows[0]);
        const QStringList first = Placed();
        ASSERT_EQ(first.size(), 1) << first.join(u' ').toStdString();
        const std::vector<THeader> headers = Headers();
        QStringList lines;
        for (const THeader &header : headers)
            lines << LinesOf(header.ID).join(u',');

        Asked.clear();
        windows[1]->doMove(+1);
        EXPECT_TRUE(Placed().isEmpty());
        for (const int picture : Pictures(*windows[1]))
            EXPECT_NE(picture, 1);
        EXPECT_EQ(Headers(), headers);
        QStringList linesAfter;
        for (const THeader &header : Headers())
            linesAfter << LinesOf(header.ID).join(u',');
        EXPECT_EQ(linesAfter, lines);
        EXPECT_TRUE(Asked.join(u'\n').contains(QStringLiteral("elsewhere while it was open here"))) << Asked.join(u'\n').toStdString();
    }
}

// The order is noted as being sent before its library is asked: a program that ends as the
// library answers leaves it stored, not marked sent, and noted so; opening it marks nothing. Its
// next send asks whether the supplier has it: Cancel does nothing, Yes marks it sent without
// asking the library, No sends it again.
TEST_F(OrderSending, ASendingThatEndsAtTheAnswerIsAskedAbout)
{
    UsePlugins({"Exp"});
    const QString record = QDir(Inst.Stock).filePath(TPassedOnOrders::FileName());
    const struct {
        const char *Name;
        int Answer;
        bool SentAgain;
        int State;
        bool StillNoted;
    } cases[] = {
        {"nothing now", QMessageBox::Cancel, false, 0, true},
        {"the supplier has it", QMessageBox::Yes, false, 1, false},
        {"sent again", QMessageBox::No, true, 1, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        ClearOrderTables();
        QFile::remove(record);
        NextOrderIdEven();
        Config.SetPlugin("Exp", std::make_unique<TRtOrderPlugin>("Exp", "EndingExport.so"));
        EXPECT_FALSE(KillHarness::RunKilledAt(Inst.Dir.path(), 0, [this](const QString &) {
            auto wizard = OnSuppliers({100});
            Send(*wizard);
        })) << "the library ends the sending";
        Config.SetPlugin("Exp", std::make_unique<TRtOrderPlugin>("Exp", "OrderExport.so"));
        ASSERT_EQ(Headers().size(), 1u);
        const int id = Headers()[0].ID;
        EXPECT_EQ(Headers()[0].State, 0);
        EXPECT_EQ(Placed(), QStringList{QString::number(id)});
        std::vector<TPassedOnOrder> noted = TPassedOnOrders(Inst.Stock).Read();
        ASSERT_EQ(noted.size(), 1u);
        EXPECT_EQ(noted[0].ID, id);
        EXPECT_TRUE(noted[0].Sending);

        Asked.clear();
        Answers = {QMessageBox::Yes, c.Answer};
        auto wizard = SendingWizard();
        ASSERT_TRUE(wizard->LoadForEdit(id));
        EXPECT_FALSE(wizard->Order().ReadOnly()) << "opening marks nothing";
        wizard->doMove(+1);
        ASSERT_EQ(wizard->Step, 3);
        Send(*wizard);
        ASSERT_GE(Asked.size(), 2);
        EXPECT_TRUE(Asked[1].startsWith(QStringLiteral("The order %1 was being passed on to the supplier on ").arg(wizard->Order().OrderNr())))
            << Asked[1].toStdString();
        EXPECT_EQ(Asked.size(), c.Answer == QMessageBox::Yes ? 3 : 2) << Asked.join(u'\n').toStdString();
        EXPECT_EQ(Placed(), c.SentAgain ? QStringList{QString::number(id)} : QStringList{});
        EXPECT_EQ(Headers()[0].State, c.State);
        EXPECT_EQ(QFileInfo::exists(record), c.StillNoted);
    }
}

// A record that is there but does not read leaves nobody able to tell what went out: every send
// is refused with the reason, and nothing is passed on.
TEST_F(OrderSending, ARecordThatDoesNotReadRefusesSending)
{
    UsePlugins({"Exp"});
    QFile record(QDir(Inst.Stock).filePath(TPassedOnOrders::FileName()));
    ASSERT_TRUE(record.open(QIODevice::WriteOnly));
    record.write("[{\"id\": 4,");
    record.close();
    auto wizard = OnSuppliers({100});
    Send(*wizard);
    EXPECT_TRUE(Placed().isEmpty());
    EXPECT_TRUE(Headers().empty());
    ASSERT_EQ(Asked.size(), 2);
    EXPECT_TRUE(Asked[1].startsWith(QStringLiteral("Can not send the order. Reason: The record of orders passed on"))) << Asked[1].toStdString();
}

} // namespace

namespace {

// The products step over the wizard fixture's product list, where Cola is bought from Fresh
// Fields, Milk from Hillside before Northbank, Water from Northbank and Flour from Fresh Fields
// (which has no supply row for it). The seek dialog and the file windows are stand-ins.
class OrderLines : public OrderWizard {
protected:
    void SetUp() override
    {
        OrderWizard::SetUp();
        for (int id = 1; id <= 3; ++id) {
            auto supplier = std::make_unique<TSupplierInfo>();
            supplier->ID = id;
            Suppliers.push_back(std::move(supplier));
        }
        auto flour = Products.CreateItem();
        static_cast<TProductInfo *>(flour.get())->SetID(300);
        static_cast<TProductInfo *>(flour.get())->LongName = QStringLiteral("Flour");
        Products.Add(std::move(flour));
        for (const auto &[plu, suppliers] : {std::pair{100, std::vector<int>{1}}, std::pair{200, std::vector<int>{3, 2}},
                                             std::pair{500, std::vector<int>{2}}, std::pair{300, std::vector<int>{1}}})
            for (const int id : suppliers)
                Products.SeekProduct(plu)->EnsureStockInfo().AddSupplier(Suppliers[size_t(id - 1)].get());
    }
    // A wizard on the products step whose windows are the stand-ins.
    std::unique_ptr<TRtOrderWizard> OnProducts()
    {
        auto wizard = Wizard();
        wizard->SelectProducts = [this](QList<int> &plus, const QList<int> &) {
            plus = Chosen;
            return !Chosen.isEmpty();
        };
        wizard->ChooseImportFile = [] { return QStringLiteral("/import/week12.csv"); };
        wizard->LoadFile = [this](const QString &, QList<TCSVLine> &lines, QStringList *) {
            lines = FileLines;
            return FileReads;
        };
        wizard->EditCollected = [this](QList<TCSVLine> &lines) {
            Collected = lines;
            return CollectedAccepted;
        };
        wizard->ShowLog = [this](const QStringList &log) { Shown << log; };
        wizard->doMove(+1);
        EXPECT_EQ(wizard->Step, 2);
        return wizard;
    }
    // The PLUs in the order the grid shows them.
    static QList<int> Shown_(const TRtOrderWizard &wizard)
    {
        QList<int> plus;
        for (const TGridRow &row : wizard.ProductGrid()->Rows().ShownRows())
            if (row.Kind == TGridRowKind::Data)
                plus << wizard.Order().Items(wizard.OrderSource().RecordOfRow(row.Index))->PLU;
        return plus;
    }
    // Selects the grid rows of these lines (by PLU).
    static void Select(TRtOrderWizard &wizard, const QList<int> &plus)
    {
        QItemSelectionModel &selection = *wizard.ProductGrid()->TreeView()->selectionModel();
        selection.clearSelection();
        const auto &rows = wizard.ProductGrid()->Rows().ShownRows();
        for (size_t row = 0; row < rows.size(); ++row)
            if (plus.contains(wizard.Order().Items(wizard.OrderSource().RecordOfRow(rows[row].Index))->PLU))
                selection.select(wizard.ProductGrid()->Rows().index(int(row), 0),
                                 QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    int FocusedPlu(const TRtOrderWizard &wizard) const
    {
        const QModelIndex current = wizard.ProductGrid()->TreeView()->currentIndex();
        return current.isValid() ? wizard.Order().Items(wizard.OrderSource().RecordOfRow(current.data(TGridRole::SourceRow).toInt()))->PLU : 0;
    }

    std::vector<std::unique_ptr<TSupplierInfo>> Suppliers;
    QList<int> Chosen;
    QList<TCSVLine> FileLines, Collected;
    bool FileReads = true, CollectedAccepted = true;
    QList<QStringList> Shown;
};

// Products added to an empty order get the mark -1 (no picture) and keep the sort; added to an
// order with lines they get the mark 1 and come first, focused. A product whose first supplier
// valid here has no supply row is reported wherever it stands in the selection.
TEST_F(OrderLines, AddedProductsAreMarkedAndReported)
{
    auto wizard = OnProducts();
    EXPECT_FALSE(wizard->SortOnGroupAction()->isEnabled());
    wizard->ProductGrid()->TreeView()->header()->setSortIndicator(wizard->ProductColumn(0), Qt::DescendingOrder);
    Chosen = {100, 300, 500};
    wizard->AddProdClick();
    ASSERT_EQ(wizard->Order().Count(), 2);
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(wizard->Order().Items(i)->NewlyAdded, -1);
    EXPECT_EQ(wizard->Order().Items(0)->GetPackageID(), 11);   // Fresh Fields' first supply row of Cola
    EXPECT_EQ(Shown_(*wizard), (QList<int>{500, 100}));        // still by PLU, descending
    EXPECT_EQ(Shown, (QList<QStringList>{{"Add products", "", "Can not add product with PLU =  300"}}));
    EXPECT_TRUE(wizard->Order().Changed());
    EXPECT_TRUE(wizard->SortOnGroupAction()->isEnabled());
    EXPECT_TRUE(wizard->QtyToZeroAction()->isEnabled());

    Shown.clear();
    Chosen = {200};
    wizard->AddProdClick();
    ASSERT_EQ(wizard->Order().Count(), 3);
    EXPECT_EQ(wizard->Order().Items(2)->NewlyAdded, 1);
    EXPECT_EQ(wizard->Order().Items(2)->GetSupplierID(), 2);   // Hillside is not valid here
    EXPECT_EQ(Shown_(*wizard).first(), 200);
    EXPECT_EQ(FocusedPlu(*wizard), 200);
    EXPECT_TRUE(Shown.isEmpty());

    Chosen.clear();   // the seek dialog cancelled
    wizard->AddProdClick();
    EXPECT_EQ(wizard->Order().Count(), 3);
}

// The EAN column shows a 13-digit barcode whole, in a large desktop font too.
TEST_F(OrderLines, EanColumnShowsTheBarcodeWhole)
{
    const TLargeFont large;
    auto wizard = OnProducts();
    Chosen = {100};
    wizard->AddProdClick();
    ASSERT_EQ(wizard->Order().Count(), 1);
    const QString ean = wizard->Order().Items(0)->GetEan();
    ASSERT_EQ(ean.size(), 13);
    const QTreeView &tree = *wizard->ProductGrid()->TreeView();
    EXPECT_GE(tree.header()->sectionSize(wizard->ProductColumn(3)), tree.fontMetrics().horizontalAdvance(ean) + 6);
}

// Choosing a re-orderable package on a line that could not be re-ordered orders its shares in
// those packages (the menu share in whole packages, halves to even); a package that can not be
// re-ordered orders nothing. Such a line only lets its package change.
TEST_F(OrderLines, PackageChangeOrdersTheSharesInTheNewPackage)
{
    const struct { int Menu, History, Manual, Qty; } cases[] = {{25, 10, 0, 4}, {0, 18, 0, 2}, {0, 30, 0, 2}, {0, 6, 36, 4}};
    for (const auto &c : cases) {
        auto wizard = OnProducts();
        TedOrderItem *line = nullptr;
        ASSERT_TRUE(wizard->Order().AddItem(100, 12, true, &line));   // Fresh Fields' crate, not re-orderable
        line->SelectPackage(12);
        ASSERT_TRUE(line->GetNotReOrdable());
        EXPECT_EQ(wizard->LineHint(0), QStringLiteral("Not Orderable"));
        EXPECT_FALSE(wizard->CanEditCell(0, 6));
        EXPECT_TRUE(wizard->CanEditCell(0, 4));
        line->Conditions(0)->PackQty = 12;   // a tray of 12 that may be re-ordered
        line->QtyMenu = c.Menu;
        line->QtyHistory = c.History;
        line->QtyProduct = c.Manual;
        wizard->ChangePackage(0, 1);
        EXPECT_EQ(line->GetPackageID(), 11);
        EXPECT_EQ(line->Qty, c.Qty) << c.Menu << " " << c.History << " " << c.Manual;
        EXPECT_TRUE(wizard->LineHint(0).isEmpty());
        EXPECT_TRUE(wizard->Order().Changed());
        wizard->ChangePackage(0, 2);
        EXPECT_EQ(line->Qty, 0);
    }
}

// One selected row goes at once; several go together; No to the question keeps them.
TEST_F(OrderLines, DeleteRemovesTheSelectedLines)
{
    auto wizard = OnProducts();
    Chosen = {100, 200, 500};
    wizard->AddProdClick();
    ASSERT_EQ(wizard->Order().Count(), 3);
    Select(*wizard, {200});
    Answers = {QMessageBox::No};
    wizard->DelClick();
    EXPECT_EQ(wizard->Order().Count(), 3);
    Select(*wizard, {200});
    wizard->DelClick();
    EXPECT_EQ(Shown_(*wizard), (QList<int>{100, 500}));
    Select(*wizard, {100, 500});
    wizard->DelClick();
    EXPECT_EQ(wizard->Order().Count(), 0);
    EXPECT_FALSE(wizard->SortOnGroupAction()->isEnabled());
    ASSERT_EQ(Asked.size(), 3);
    for (const QString &question : Asked)
        EXPECT_TRUE(question.startsWith(QStringLiteral("Deleting record cannot be undone."))) << question.toStdString();
}

// "Sort on Group" sorts by the group and gives the purchaser's sort back when it is turned off;
// a sort the purchaser chooses meanwhile turns it off.
TEST_F(OrderLines, SortOnGroupGivesTheFormerSortBack)
{
    auto wizard = OnProducts();
    EXPECT_EQ(wizard->ProductGrid()->Rows().SortColumn(), wizard->ProductColumn(63));   // the supplier's description
    Chosen = {500, 100, 200};
    wizard->AddProdClick();
    QHeaderView *header = wizard->ProductGrid()->TreeView()->header();
    header->setSortIndicator(wizard->ProductColumn(0), Qt::DescendingOrder);
    EXPECT_EQ(Shown_(*wizard), (QList<int>{500, 200, 100}));

    wizard->SetSortOnGroup(true);
    EXPECT_TRUE(wizard->SortOnGroupAction()->isChecked());
    EXPECT_EQ(wizard->ProductGrid()->Rows().SortColumn(), wizard->ProductColumn(61));
    EXPECT_EQ(Shown_(*wizard), (QList<int>{100, 200, 500}));   // no groups here: by description
    wizard->SetSortOnGroup(false);
    EXPECT_EQ(wizard->ProductGrid()->Rows().SortColumn(), wizard->ProductColumn(0));
    EXPECT_EQ(wizard->ProductGrid()->Rows().SortOrder(), Qt::DescendingOrder);
    EXPECT_EQ(Shown_(*wizard), (QList<int>{500, 200, 100}));

    wizard->SortOnGroupAction()->trigger();
    EXPECT_TRUE(wizard->SortOnGroupAction()->isChecked());
    header->setSortIndicator(wizard->ProductColumn(7), Qt::AscendingOrder);
    EXPECT_FALSE(wizard->SortOnGroupAction()->isChecked());
    EXPECT_EQ(wizard->ProductGrid()->Rows().SortColumn(), wizard->ProductColumn(7));
}

// Lines come by barcode from a quantity file (its log shown under "Import"), the scanner and the
// data collector (after the purchaser accepts them); a file that does not read imports nothing.
TEST_F(OrderLines, CodesFromFileScannerAndCollector)
{
    auto wizard = OnProducts();
    FileLines = {{"5400000001118", 12}, {"999", 1}, {"", 0}};
    wizard->ImportClick();
    ASSERT_EQ(wizard->Order().Count(), 1);
    EXPECT_EQ(wizard->Order().Items(0)->PLU, 100);
    EXPECT_EQ(wizard->Order().Items(0)->Qty, 2);   // 12 units in trays of 6
    ASSERT_EQ(Shown.size(), 1);
    EXPECT_EQ(Shown[0].mid(0, 2), (QStringList{"Import /import/week12.csv", ""}));
    EXPECT_EQ(Shown[0].mid(2), QStringList{"LINE 2:Unknown barcode : 999"});

    FileReads = false;
    wizard->ImportClick();
    EXPECT_EQ(Asked.last(), QStringLiteral("Can not read file /import/week12.csv"));

    Asked.clear();
    wizard->OnScanner(QStringLiteral("999"), 1);
    EXPECT_EQ(Asked, QStringList{"Unknown barcode : 999"});   // a scan's message is a box
    Answers = {QMessageBox::Yes};
    wizard->OnScanner(QStringLiteral("5400000001118"), 6);    // already there: add to it
    EXPECT_EQ(wizard->Order().Items(0)->Qty, 3);

    CollectedAccepted = false;
    wizard->OnDataCollector({{"5400000001118", 6}});
    EXPECT_EQ(Collected.size(), 1);
    EXPECT_EQ(wizard->Order().Items(0)->Qty, 3);
    CollectedAccepted = true;
    Answers = {QMessageBox::Yes};
    wizard->OnDataCollector({{"5400000001118", 12}});
    EXPECT_EQ(wizard->Order().Items(0)->Qty, 5);

    wizard->doMove(-1);   // codes belong to the products step only
    wizard->OnScanner(QStringLiteral("5400000001118"), 6);
    EXPECT_EQ(wizard->Order().Items(0)->Qty, 5);
}

} // namespace
