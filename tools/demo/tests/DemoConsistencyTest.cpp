#include "tools/demo/DemoInstallation.h"
#include "tools/demo/tests/DemoCopy.h"
#include "tools/demo/DemoJournal.h"

#include "core/Accounts.h"
#include "core/DravikData.h"
#include <QSettings>
#include "core/MessageBoxes.h"
#include "core/PosList.h"
#include "products/ProductsList.h"
#include "sales-documents/Invoice.h"
#include "tools/demo/DemoClients.h"
#include "till-config/PaymentList.h"
#include "till-config/UserInfo.h"
#include "tickets/JournalModule.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <map>
#include <set>

namespace DemoConsistencyTest {

double DayNumber(const QDate &day) { return double(QDate(1899, 12, 30).daysTo(day)); }

// The sales of one day per station, as the journal module reads them.
using TStationTotals = std::map<int, Money>;

// The demo installation read as the back office would: Sales.ini, the chart, the products, the
// payment methods and the users, and the journal module on its data folder.
class TDemoInstallationReader {
public:
    explicit TDemoInstallationReader(const QTemporaryDir &dir) : Today(QDate::currentDate())
    {
        CopyDemoInstallation(dir.path());
        Data.StationID = 3;
        Valid = Data.GetIniData(dir.path());
        SetDravikData(&Data);
        CreateProductsList(Data.DataPath);
        Accounts = std::make_unique<TAccountList>(Data.DataPath);
        Accounts->Refresh(true);
        Payments = std::make_unique<TPaymentList>(true, Data.DataPath);
        Users.Load(Data.DataPath);
        Module = std::make_unique<TJournalModule>(Data.DataPath);
        const QDate today = Today;
        Module->Clock = [today] { return QDateTime(today, QTime(12, 0)); };
    }
    ~TDemoInstallationReader()
    {
        Module.reset();
        DestroyProductsList();
        SetDravikData(nullptr);
    }

    // Reads the day and checks every ticket against the settings and tables; its sales per station.
    TStationTotals ReadDay(const QDate &day, bool fromTable)
    {
        TStationTotals totals;
        Module->SetDetailInclude(fromTable);
        if (!Module->OpenArchiveDay(false, DayNumber(day))) {
            ADD_FAILURE() << "no journal: " << qPrintable(Module->ReadErrors().join(u'\n'));
            return totals;
        }
        BinaryDay = Module->BinarySource();
        for (auto ticket = Module->CreateTicket(); Module->GetNextTicket(*ticket);) {
            CheckTicket(*ticket);
            totals[ticket->TicketHeader.nPOS] += ticket->GetSubtotal();
        }
        EXPECT_TRUE(Module->ReadErrors().isEmpty()) << qPrintable(Module->ReadErrors().join(u'\n'));
        Module->CloseDay();
        return totals;
    }

    void CheckTicket(const TTicket &ticket)
    {
        const TJournalTicketHeader &h = ticket.TicketHeader;
        SCOPED_TRACE(QStringLiteral("till %1 ticket %2").arg(h.nPOS).arg(h.nTicket).toStdString());
        const TPosInfo *station = Data.PosStations()->Find(h.nPOS);
        ASSERT_NE(station, nullptr);
        EXPECT_TRUE(Data.PosIDList.contains(h.nPOS));
        EXPECT_EQ(h.nPriceLevel, station->PosPrice);
        EXPECT_EQ(h.nBusUnit, station->BusinessID);
        const TUserInfo *user = Users.Find(h.nUser);
        EXPECT_TRUE(user && !user->Deleted) << h.nUser;
        for (const auto &line : ticket.Products()) {
            const TProductInfo *product = ProductsList()->SeekProduct(int(line->nPlu.Raw() / Money::Scale));
            ASSERT_NE(product, nullptr) << line->nPlu.ToString().toStdString();
            EXPECT_FALSE(product->Deleted);
            ASSERT_TRUE(line->nVat >= 1 && line->nVat <= 5) << line->nVat;
            EXPECT_EQ(line->nVat, product->VatID);
            EXPECT_EQ(line->nVatPercent, Data.VATS[std::size_t(line->nVat - 1)]);
            EXPECT_EQ(line->nVatAcc, Data.VatAccounts[std::size_t(line->nVat - 1)]);
            EXPECT_EQ(line->nVatAcc, product->VatAccount);
            EXPECT_EQ(line->nSaleAcc, product->SaleAccount);
            EXPECT_NE(Accounts->FindAccount(line->nSaleAcc), nullptr) << line->nSaleAcc;
            EXPECT_NE(Accounts->FindAccount(line->nVatAcc), nullptr) << line->nVatAcc;
            // Sold at the till's price level: per piece, or per kilogram when weighed. The
            // binary journal keeps no unit price, only the amounts.
            const Money price = product->GetProductPrice(h.nPriceLevel);
            const Money gross = line->nWeight != 0
                                    ? (price * qint64(line->nWeight)).Div(Money::FromInt(1000)).Round(2, Money::Rounding::HalfEven)
                                    : price * line->nNr;
            EXPECT_EQ(line->nTotalPr + line->nDisc, gross);
            if (!BinaryDay) {
                EXPECT_EQ(line->nUnitPrice, price);
            }
        }
        Money paid;
        for (const auto &payment : ticket.Payments()) {
            const TJournalPaymentMethod *method = Module->PaymentMethod(payment->nTypeNr);
            ASSERT_NE(method, nullptr) << payment->nTypeNr;
            const TPaymentInfo *defined = Payments->SeekPayment(payment->nTypeNr);
            ASSERT_NE(defined, nullptr) << payment->nTypeNr;
            EXPECT_EQ(method->IsCash, defined->Cash());
            EXPECT_EQ(method->FinAccount, defined->FinAccount());
            EXPECT_NE(Accounts->FindAccount(method->FinAccount), nullptr);
            paid += payment->nAmount;
        }
        // A kitchen order (type 1) is paid on the table's bill.
        EXPECT_EQ(paid, h.nType == 1 ? Money() : ticket.GetSubtotal());
    }

    const QDate Today;
    TDravikData Data;
    bool Valid = false;
    std::unique_ptr<TAccountList> Accounts;
    std::unique_ptr<TPaymentList> Payments;
    TUserInfoList Users;
    std::unique_ptr<TJournalModule> Module;
    bool BinaryDay = false;
};

} // namespace DemoConsistencyTest

using namespace DemoConsistencyTest;

// Every station, user, product, VAT rate, ledger account and payment method the demo's journals
// name is in Sales.ini and the tables, and every closed day's table holds the same sales per till
// as its binary journal.
TEST(DemoConsistency, JournalsAgreeWithSettingsAndTables)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    TDemoInstallationReader reader(dir);
    ASSERT_TRUE(reader.Valid);
    TStationTotals sales;
    int binaryDays = 0;
    for (QDate day = reader.Today.addDays(-14); day <= reader.Today; day = day.addDays(1)) {
        SCOPED_TRACE(day.toString(Qt::ISODate).toStdString());
        const TStationTotals read = reader.ReadDay(day, false);
        EXPECT_FALSE(read.empty());
        for (const auto &[station, total] : read)
            sales[station] += total;
        if (reader.BinaryDay) {
            ++binaryDays;
            EXPECT_EQ(reader.ReadDay(day, true), read);
            EXPECT_FALSE(reader.BinaryDay);
        }
    }
    EXPECT_EQ(binaryDays, 10);
    // The tills and the back office with its accepted invoices.
    ASSERT_EQ(sales.size(), 3u);
    for (const auto &[station, total] : sales) {
        EXPECT_GT(total, Money::FromInt(station == 3 ? 1 : 1000)) << station;
        RecordProperty("SalesOfStation" + std::to_string(station), total.ToString().toStdString());
    }
}

// A till numbers its tickets on from day to day, and the back office per day after its own last
// ticket: no journal of the demo holds a number of a till twice, and no day one of any station
// twice, as an independent reader of the journals checks.
TEST(DemoConsistency, NoStationUsesATicketNumberTwice)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    TDemoInstallationReader reader(dir);
    ASSERT_TRUE(reader.Valid);
    std::map<std::pair<int, int>, QDate> tillNumbers;
    for (QDate day = reader.Today.addDays(-14); day <= reader.Today; day = day.addDays(1)) {
        SCOPED_TRACE(day.toString(Qt::ISODate).toStdString());
        ASSERT_TRUE(reader.Module->OpenArchiveDay(false, DayNumber(day)));
        std::set<std::pair<int, int>> dayNumbers;
        for (auto ticket = reader.Module->CreateTicket(); reader.Module->GetNextTicket(*ticket);) {
            const std::pair key{ticket->TicketHeader.nPOS, ticket->TicketHeader.nTicket};
            EXPECT_TRUE(dayNumbers.insert(key).second) << key.first << "/" << key.second;
            if (key.first == 3)
                continue;
            const auto [at, added] = tillNumbers.emplace(key, day);
            EXPECT_TRUE(added || at->second == day) << key.first << "/" << key.second << " also on " << qPrintable(at->second.toString(Qt::ISODate));
        }
        reader.Module->CloseDay();
    }
}

// Day folders named by year and month are where the journal module looks for them.
TEST(DemoConsistency, DayFoldersFollowTheArchiveFormat)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QDate today(2024, 3, 2);
    WriteDemoJournal(dir.path(), today, 3, 1, 1);
    EXPECT_TRUE(QFile::exists(dir.filePath("2024/02/280224/SALEDATA.DBF")));
    EXPECT_TRUE(QFile::exists(dir.filePath("2024/03/010324/SALEDATA.BIN")));
    TDravikData data;
    data.DataPath = data.ResultsPath = dir.path() + u'/';
    data.ArchiveFormat = 1;
    data.OpenTime = QTime(6, 0);
    data.CloseTime = QTime(4, 0);
    data.VATS = {Money::FromInt(6), Money::FromInt(21), Money::FromInt(0), Money::FromInt(-1), Money::FromInt(-1)};
    SetDravikData(&data);
    {
        TJournalModule module(data.DataPath);
        module.Clock = [today] { return QDateTime(today, QTime(12, 0)); };
        for (const QDate &day : {QDate(2024, 2, 28), QDate(2024, 3, 1)}) {
            ASSERT_TRUE(module.OpenArchiveDay(false, DayNumber(day))) << qPrintable(day.toString());
            EXPECT_EQ(module.BinarySource(), day == QDate(2024, 3, 1));
            auto ticket = module.CreateTicket();
            EXPECT_TRUE(module.GetNextTicket(*ticket));
            module.CloseDay();
        }
    }
    SetDravikData(nullptr);
}

// The demo's back office (station 3) accepts an invoice dated today: its live table is made on the
// way, and the running day counts the invoice once, at what it bills: without VAT, as its prices
// exclude VAT.
TEST(DemoConsistency, AnInvoiceOfTodayAtTheBackOfficeCountsOnce)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, dir.filePath("registry"));
    CopyDemoInstallation(dir.filePath("demo"));
    QStringList boxes;
    MessageBoxes::SetHook([&boxes](MessageBoxes::TBoxKind, const QString &text, int) {
        boxes << text;
        return 0;
    });
    {
        TDravikData data;
        data.DravikDataCreate({"tallric", "-ID=3", "-PATH=" + dir.filePath("demo")});
        ASSERT_FALSE(data.StartupError);
        ASSERT_EQ(data.StationID, 3);
        SetDravikData(&data);
        CreateProductsList(data.DataPath);
        const QDate today = QDate::currentDate();
        auto stationTotals = [&data, today] {
            TJournalModule module(data.DataPath);
            module.Clock = [today] { return QDateTime(today, QTime(12, 0)); };
            TStationTotals totals;
            std::map<int, int> tickets;
            EXPECT_TRUE(module.OpenArchiveDay(false, DayNumber(today)));
            for (auto ticket = module.CreateTicket(); module.GetNextTicket(*ticket);) {
                totals[ticket->TicketHeader.nPOS] += ticket->GetSubtotal();
                tickets[ticket->TicketHeader.nPOS] += 1;
            }
            EXPECT_TRUE(module.ReadErrors().isEmpty()) << qPrintable(module.ReadErrors().join(u'\n'));
            EXPECT_LE(tickets[3], 1);
            return totals;
        };
        const TStationTotals before = stationTotals();
        EXPECT_EQ(before.count(3), 0u);
        EXPECT_FALSE(QFile::exists(data.DataPath + "SALE_3.DBF"));

        TrtInvoice invoice(data.InvoicePath);
        invoice.Clock = [today] { return QDateTime(today, QTime(12, 0)); };
        invoice.SetDocDate(DayNumber(today));
        invoice.SetClientID(DemoFirstCompanyClient);
        invoice.SetVatInclude(false);
        invoice.SetPriceLevel(1);
        Money withVat;
        for (int i = 0; i < 3; ++i) {
            TProductInfo *product = ProductsList()->Items(i);
            std::unique_ptr<TSaleItem> line = invoice.CreateSaleItem();
            line->SetProduct(product);
            line->SetQty(i + 1);
            withVat += product->GetProductPrice(1) * (i + 1);
            invoice.AppendItem(std::move(line));
        }
        const Money expected = invoice.BilledTotal();
        EXPECT_LT(expected, withVat);
        ASSERT_TRUE(invoice.Accept()) << qPrintable(boxes.join(u'\n'));
        EXPECT_EQ(invoice.State, 1);
        EXPECT_TRUE(QFile::exists(data.DataPath + "SALE_3.DBF"));

        const TStationTotals after = stationTotals();
        ASSERT_EQ(after.count(3), 1u);
        EXPECT_EQ(after.at(3), expected);
        for (const auto &[station, total] : before)
            EXPECT_EQ(after.at(station), total) << station;
        DestroyProductsList();
    }
    MessageBoxes::SetHook({});
}
