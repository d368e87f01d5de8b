#include "core/MessageBoxes.h"
#include "core/PosList.h"
#include "platform/db/Table.h"
#include "platform/db/tests/DbTestUtil.h"
#include "purchasing/stock/StockList.h"
#include "purchasing/stock/Transfer.h"
#include "purchasing/stock/TransferArchive.h"
#include "purchasing/stock/TransferViewForm.h"
#include "purchasing/tests/OrderFixture.h"
#include "testing/WholeAtEveryKill.h"

#include <QAction>
#include <QBrush>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTreeView>
#include <algorithm>
#include <utility>
#include <gtest/gtest.h>

namespace {

// A stock folder with the transfer tables, locations 1 Shop and 2 its store room, and a results
// folder whose month folders the archive uses (or the results folder itself, `monthFolders` off).
struct TTransferViewFolder {
    explicit TTransferViewFolder(bool autoInc = false)
    {
        Stock = Dir.filePath(QStringLiteral("stock"));
        Data = Dir.filePath(QStringLiteral("data"));
        Results = Dir.filePath(QStringLiteral("results")) + u'/';
        for (const QString &folder : {Stock, Data})
            QDir().mkpath(folder);
        CreateTransferTables(Stock, autoInc);
        CreateStocksTable(Stock);
        auto stocks = DbTest::OpenTable(Stock, QStringLiteral("Stocks.DB"));
        for (const auto &[parent, name, path] : {std::tuple{0, "Shop", "SHOP"}, std::tuple{1, "Store room", "SHOP\\STORE"}}) {
            stocks->Append();
            stocks->FieldByName("Parent").SetAsInteger(parent);
            stocks->FieldByName("Name").SetAsString(QString::fromLatin1(name));
            stocks->FieldByName("Path").SetAsString(QString::fromLatin1(path));
            stocks->Post();
        }
        Stations.CreatePos({1, 2, 3});
        MessageBoxes::SetHook([this](MessageBoxes::TBoxKind, const QString &text, int) {
            Boxes << text;
            return MessageBoxes::YesButton;
        });
    }
    ~TTransferViewFolder() { MessageBoxes::SetHook({}); }

    // A transfer header and its lines (one per PLU, 5 of each), as the tills and the dialog leave them.
    void Transfer(int id, QDate date, int state, int handled, int station = 1, std::initializer_list<int> plus = {100, 200}) const
    {
        auto header = DbTest::OpenTable(Stock, QStringLiteral("Transfer.db"));
        header->Append();
        if (header->FieldByName("ID").DataType() != ftAutoInc)
            header->FieldByName("ID").SetAsInteger(id);
        header->FieldByName("FromID").SetAsInteger(2);
        header->FieldByName("FromPath").SetAsString(QStringLiteral("SHOP\\STORE"));
        header->FieldByName("ToID").SetAsInteger(1);
        header->FieldByName("ToPath").SetAsString(QStringLiteral("SHOP"));
        header->FieldByName("State").SetAsInteger(state);
        header->FieldByName("Date").SetValue(date);
        header->FieldByName("UserID").SetAsInteger(0);
        header->FieldByName("PosUser").SetAsBoolean(false);
        header->FieldByName("PosID").SetAsInteger(station);
        header->FieldByName("ActionTime").SetValue(QTime(10, 30));
        header->FieldByName("STOCKHNLD").SetAsInteger(handled);
        header->Post();
        auto lines = DbTest::OpenTable(Stock, QStringLiteral("TransDtl.DB"));
        for (const int plu : plus) {
            lines->Append();
            lines->FieldByName("DocID").SetAsInteger(id);
            lines->FieldByName("StockID").SetAsInteger(2);
            lines->FieldByName("ItemID").SetAsInteger(plu);
            lines->FieldByName("Qty").SetAsInteger(5);
            lines->Post();
        }
    }

    QString MonthFolder(QDate date) const { return MonthFolders ? Results + date.toString(QStringLiteral("yyyy/MM/")) : Results; }

    TTransferArchive Archive() const
    {
        return TTransferArchive(Stock, [this](QDate date) { return MonthFolder(date); });
    }

    // The IDs of a transfer table of a folder, and the "DocID:ItemID:Qty" of its lines, sorted.
    static QList<int> IDs(const QString &folder)
    {
        QList<int> ids;
        if (!QFileInfo::exists(QDir(folder).filePath("Transfer.db")))
            return ids;
        auto table = DbTest::OpenTable(folder, QStringLiteral("Transfer.db"));
        for (table->First(); !table->Eof(); table->Next())
            ids << table->FieldByName("ID").AsInteger();
        std::sort(ids.begin(), ids.end());
        return ids;
    }
    static QStringList Lines(const QString &folder)
    {
        QStringList lines;
        if (!QFileInfo::exists(QDir(folder).filePath("TransDtl.DB")))
            return lines;
        auto table = DbTest::OpenTable(folder, QStringLiteral("TransDtl.DB"));
        for (table->First(); !table->Eof(); table->Next())
            lines << QStringLiteral("%1:%2:%3").arg(table->FieldByName("DocID").AsInteger()).arg(table->FieldByName("ItemID").AsInteger()).arg(table->FieldByName("Qty").AsInteger());
        lines.sort();
        return lines;
    }

    std::unique_ptr<TStockTransferViewForm> OpenPage(std::function<bool(int)> stationShown = {})
    {
        TTransferViewSetup setup;
        setup.Report.StockPath = Stock;
        setup.Report.DataPath = Data;
        setup.Report.StationShown = std::move(stationShown);
        setup.ArchiveFolder = [this](QDate date) { return MonthFolder(date); };
        auto page = std::make_unique<TStockTransferViewForm>(nullptr, setup, &Stations);
        page->SetFormName(QStringLiteral("TStockTransferViewForm"));
        page->AfterConstruction();
        page->OpenView();
        return page;
    }

    static QList<int> Shown(const TStockTransferViewForm &page)
    {
        QList<int> ids;
        for (int row = 0; row < page.Rows().rowCount(); ++row)
            ids << page.Rows().index(row, TStockTransferViewRow::tvID).data(Qt::EditRole).toInt();
        std::sort(ids.begin(), ids.end());
        return ids;
    }

    QTemporaryDir Dir;
    QString Stock, Data, Results;
    bool MonthFolders = true;
    TPosList Stations;
    QStringList Boxes;
};

const QDate Jan5(2026, 1, 5), Jan20(2026, 1, 20), Feb3(2026, 2, 3), Mar9(2026, 3, 9);

} // namespace

// Open transfers only until the box is ticked; accepted ones maroon and not erasable; Erase takes
// an open transfer with its lines; a regional manager sees only his stations' transfers.
TEST(TransferView, ClosedBoxEraseAndStations)
{
    TTransferViewFolder f;
    f.Transfer(1, Jan5, 0, 0, 1);
    f.Transfer(2, Jan20, 1, 1, 2);
    f.Transfer(3, Feb3, 0, 0, 3, {300});
    auto page = f.OpenPage();
    EXPECT_EQ(TTransferViewFolder::Shown(*page), (QList<int>{1, 3}));
    ASSERT_TRUE(page->Focused());
    EXPECT_EQ(page->Focused()->ID(), 3) << "opens on the last row";
    EXPECT_EQ(page->Rows().index(0, TStockTransferViewRow::tvSource).data().toString(), QStringLiteral("Shop - Store room"));
    EXPECT_EQ(page->Rows().index(0, TStockTransferViewRow::tvUserName).data().toString(), QStringLiteral("Supervisor"));

    page->FrameRetailStockDocGeneralFilter1->ckbShowClosedDocuments->setChecked(true);
    page->FilterController()->UpdateFilter();
    EXPECT_EQ(TTransferViewFolder::Shown(*page), (QList<int>{1, 2, 3}));
    EXPECT_EQ(page->Focused()->ID(), 3) << "the focus stays";
    ASSERT_TRUE(page->Focus(2));
    const QModelIndex accepted = page->Grid()->currentIndex();
    EXPECT_EQ(accepted.data(Qt::ForegroundRole).value<QBrush>().color(), QColor(128, 0, 0));
    EXPECT_TRUE(page->Rows().index(accepted.row(), TStockTransferViewRow::tvClosed).data(Qt::EditRole).toBool());
    EXPECT_FALSE(page->CommandEnable(CMD_ERASE));
    page->ExecuteCommand(CMD_ERASE);
    EXPECT_EQ(TTransferViewFolder::IDs(f.Stock), (QList<int>{1, 2, 3}));

    ASSERT_TRUE(page->Focus(1));
    EXPECT_FALSE(page->Grid()->currentIndex().data(Qt::ForegroundRole).isValid());
    EXPECT_TRUE(page->CommandEnable(CMD_ERASE));
    page->ExecuteCommand(CMD_ERASE);
    EXPECT_EQ(TTransferViewFolder::IDs(f.Stock), (QList<int>{2, 3}));
    EXPECT_EQ(TTransferViewFolder::Lines(f.Stock), (QStringList{"2:100:5", "2:200:5", "3:300:5"}));
    EXPECT_EQ(TTransferViewFolder::Shown(*page), (QList<int>{2, 3}));

    auto regional = f.OpenPage([](int station) { return station != 3; });
    EXPECT_TRUE(TTransferViewFolder::Shown(*regional).isEmpty()) << "only open ones, and 3 is not his";
    regional->FrameRetailStockDocGeneralFilter1->ckbShowClosedDocuments->setChecked(true);
    regional->FilterController()->UpdateFilter();
    EXPECT_EQ(TTransferViewFolder::Shown(*regional), (QList<int>{2}));
    EXPECT_EQ(f.Boxes.size(), 1) << "the confirmation only: " << f.Boxes.join(u'\n').toStdString();
}

// Erase takes the transfer as the page showed it: one accepted at another station meanwhile is
// refused with the reason and stays whole; the page then shows the transfers as they are.
TEST(TransferView, EraseOfATransferAcceptedElsewhereIsRefusedWithTheReason)
{
    TTransferViewFolder f;
    f.Transfer(1, Jan5, 0, 0, 1);
    auto page = f.OpenPage();
    ASSERT_TRUE(page->Focus(1));
    {
        auto header = DbTest::OpenTable(f.Stock, QStringLiteral("Transfer.db"));
        ASSERT_TRUE(header->Locate(QStringLiteral("ID"), {1}));
        header->Edit();
        header->FieldByName("State").SetAsInteger(1);
        header->Post();
    }
    page->ExecuteCommand(CMD_ERASE);
    EXPECT_EQ(TTransferViewFolder::IDs(f.Stock), (QList<int>{1}));
    EXPECT_EQ(TTransferViewFolder::Lines(f.Stock), (QStringList{"1:100:5", "1:200:5"}));
    ASSERT_EQ(f.Boxes.size(), 2) << "the confirmation, then the reason";
    EXPECT_EQ(f.Boxes[1], QStringLiteral("Can not delete the transfer. Reason: Transfer.db: the transfer has been accepted meanwhile"));
    EXPECT_TRUE(TTransferViewFolder::Shown(*page).isEmpty()) << "accepted transfers are not shown";
}

// Add and Change go through the dialog and the list follows; Backup and Restore are off with an
// auto-increment ID and when the rights take them away.
TEST(TransferView, CommandsAndTheirRights)
{
    TTransferViewFolder f;
    f.Transfer(1, Jan5, 0, 0);
    auto page = f.OpenPage();
    page->OnAddTransfer = [&f] {
        f.Transfer(7, Jan20, 0, 0);
        return 7;
    };
    page->ExecuteCommand(CMD_ADD);
    EXPECT_EQ(TTransferViewFolder::Shown(*page), (QList<int>{1, 7}));
    EXPECT_EQ(page->Focused()->ID(), 7);
    int edited = 0;
    page->OnEditTransfer = [&edited](int id) { return edited = id; };
    ASSERT_TRUE(page->Focus(1));
    page->ExecuteCommand(CMD_CHANGE);
    EXPECT_EQ(edited, 1);
    EXPECT_EQ(page->Focused()->ID(), 1);
    EXPECT_EQ(page->CommandName(TStockTransferViewForm::CMD_BACKUP), QStringLiteral("Backup"));
    EXPECT_TRUE(page->CommandEnable(TStockTransferViewForm::CMD_BACKUP));
    EXPECT_TRUE(page->RestoreAction()->isEnabled());
    page->DisableCommands(CommandBit(TStockTransferViewForm::CMD_RESTORE));
    EXPECT_TRUE(page->BackupAction()->isEnabled());
    EXPECT_FALSE(page->RestoreAction()->isEnabled());

    TTransferViewFolder autoInc(true);
    autoInc.Transfer(1, Jan5, 1, 1);
    auto tills = autoInc.OpenPage();
    bool asked = false;
    tills->OnAskPeriod = [&asked](QDate &, QDate &) { return asked = true; };
    EXPECT_FALSE(tills->CommandEnable(TStockTransferViewForm::CMD_BACKUP));
    EXPECT_FALSE(tills->CommandEnable(TStockTransferViewForm::CMD_RESTORE));
    EXPECT_FALSE(tills->BackupAction()->isEnabled());
    tills->ExecuteCommand(TStockTransferViewForm::CMD_BACKUP);
    EXPECT_FALSE(asked);
}

// Only finished transfers the tills have handled, dated in the period, move into the folder of
// their own month (made with both tables); without month folders all share the results folder.
// A restore brings back only what the live table lacks, and the archive keeps its copies.
TEST(TransferView, BackupAndRestoreOfAPeriod)
{
    for (const bool monthFolders : {true, false}) {
        TTransferViewFolder f;
        f.MonthFolders = monthFolders;
        f.Transfer(1, Jan5, 1, 1);      // moves
        f.Transfer(2, Jan20, 1, 0);     // not handled by the tills
        f.Transfer(3, Feb3, 0, 0);      // open
        f.Transfer(4, Feb3, 1, 1);      // moves, to February
        f.Transfer(5, Mar9, 1, 1);      // after the period
        auto page = f.OpenPage();
        page->OnAskPeriod = [](QDate &from, QDate &until) {
            from = QDate(2026, 2, 28);   // either order
            until = Jan5;
            return true;
        };
        page->ExecuteCommand(TStockTransferViewForm::CMD_BACKUP);
        EXPECT_TRUE(f.Boxes.isEmpty()) << f.Boxes.join(u'\n').toStdString();
        EXPECT_EQ(TTransferViewFolder::IDs(f.Stock), (QList<int>{2, 3, 5})) << monthFolders;
        EXPECT_EQ(TTransferViewFolder::Lines(f.Stock), (QStringList{"2:100:5", "2:200:5", "3:100:5", "3:200:5", "5:100:5", "5:200:5"}));
        if (monthFolders) {
            EXPECT_EQ(TTransferViewFolder::IDs(f.MonthFolder(Jan5)), (QList<int>{1}));
            EXPECT_EQ(TTransferViewFolder::Lines(f.MonthFolder(Jan5)), (QStringList{"1:100:5", "1:200:5"}));
            EXPECT_EQ(TTransferViewFolder::IDs(f.MonthFolder(Feb3)), (QList<int>{4}));
            EXPECT_FALSE(QFileInfo::exists(f.MonthFolder(Mar9)));
        } else {
            EXPECT_EQ(TTransferViewFolder::IDs(f.Results), (QList<int>{1, 4}));
            EXPECT_EQ(QDir(f.Results).entryList(QDir::Dirs | QDir::NoDotAndDotDot), QStringList());
        }
        // The archive tables have the live fields and keys.
        TTable archived;
        archived.SetDatabaseName(f.MonthFolder(Feb3));
        archived.SetTableName(QStringLiteral("Transfer.db"));
        archived.Open();
        auto live = DbTest::OpenTable(f.Stock, QStringLiteral("Transfer.db"));
        ASSERT_EQ(archived.FieldCount(), live->FieldCount());
        for (int i = 0; i < live->FieldCount(); ++i)
            EXPECT_EQ(archived.Fields(i).FieldName(), live->Fields(i).FieldName());
        ASSERT_TRUE(archived.Locate(QStringLiteral("ID"), {4}));
        EXPECT_EQ(archived.FieldByName(QStringLiteral("ActionTime")).Value().toTime(), QTime(10, 30));
        EXPECT_EQ(archived.FieldByName(QStringLiteral("STOCKHNLD")).AsInteger(), 1);
        archived.Close();
        live.reset();

        // Transfer 1 is back in the live table already (another station restored it).
        f.Transfer(1, Jan5, 1, 1, 1, {900});
        page->OnAskPeriod = [](QDate &from, QDate &until) {
            from = Jan5;
            until = QDate(2026, 3, 31);
            return true;
        };
        page->ExecuteCommand(TStockTransferViewForm::CMD_RESTORE);
        EXPECT_TRUE(f.Boxes.isEmpty()) << f.Boxes.join(u'\n').toStdString();
        EXPECT_EQ(TTransferViewFolder::IDs(f.Stock), (QList<int>{1, 2, 3, 4, 5}));
        EXPECT_EQ(TTransferViewFolder::Lines(f.Stock),
                  (QStringList{"1:900:5", "2:100:5", "2:200:5", "3:100:5", "3:200:5", "4:100:5", "4:200:5", "5:100:5", "5:200:5"}));
        EXPECT_EQ(TTransferViewFolder::IDs(f.MonthFolder(Feb3)).contains(4), true) << "the archive keeps its copy";
    }
}

// A transfer already archived is replaced there by the live copy, and lines a failed backup left
// behind are replaced, not doubled.
TEST(TransferView, BackupReplacesTheArchivedCopy)
{
    TTransferViewFolder f;
    f.Transfer(1, Jan5, 1, 1, 1, {100, 200});
    f.Transfer(2, Jan5, 1, 1, 1, {300});
    ASSERT_EQ(f.Archive().Backup(Jan5, Jan5).Moved, 2);
    // Restored, changed and finished again; meanwhile a failed backup left a line of 2 behind.
    TTransferArchive restore = f.Archive();
    ASSERT_EQ(restore.Restore(Jan5, Jan5).Moved, 2);
    {
        auto lines = DbTest::OpenTable(f.Stock, QStringLiteral("TransDtl.DB"));
        ASSERT_TRUE(lines->Locate(QStringLiteral("DocID;ItemID"), {1, 200}));
        lines->Delete();
        ASSERT_TRUE(lines->Locate(QStringLiteral("DocID;ItemID"), {1, 100}));
        lines->Edit();
        lines->FieldByName("Qty").SetAsInteger(9);
        lines->Post();
        auto archived = DbTest::OpenTable(f.MonthFolder(Jan5), QStringLiteral("Transfer.db"));
        ASSERT_TRUE(archived->Locate(QStringLiteral("ID"), {2}));
        archived->Delete();
    }
    const TTransferArchiveResult result = f.Archive().Backup(Jan5, Jan5);
    EXPECT_EQ(result.Moved, 2);
    EXPECT_TRUE(result.NotMoved.isEmpty());
    EXPECT_TRUE(TTransferViewFolder::IDs(f.Stock).isEmpty());
    EXPECT_EQ(TTransferViewFolder::IDs(f.MonthFolder(Jan5)), (QList<int>{1, 2}));
    EXPECT_EQ(TTransferViewFolder::Lines(f.MonthFolder(Jan5)), (QStringList{"1:100:9", "2:300:5"}));
}

// A transfer that can not be given to the change stays whole where it was, the other side keeps
// no part of it, the others of its change move and the end names what did not move.
TEST(TransferView, AFailedTransferMovesNothingOfItself)
{
    TTransferViewFolder f;
    f.Transfer(1, Jan5, 1, 1, 1, {100, 200});
    f.Transfer(2, Jan20, 1, 1, 1, {100, 200, 300});
    f.Transfer(3, Jan20, 1, 1, 1, {100});
    auto page = f.OpenPage();
    page->OnAskPeriod = [](QDate &from, QDate &until) {
        from = Jan5;
        until = Jan20;
        return true;
    };
    // The header of 1 and a line of 2 do not go in.
    page->OnArchive = [](TTransferArchive &archive) {
        archive.BeforeRow = [](const QString &table, int transfer) {
            if ((transfer == 1 && table == QLatin1String("Transfer.db")) || (transfer == 2 && table == QLatin1String("TransDtl.DB")))
                throw Exception(QStringLiteral("disk full"));
        };
    };
    page->ExecuteCommand(TStockTransferViewForm::CMD_BACKUP);
    EXPECT_EQ(TTransferViewFolder::IDs(f.Stock), (QList<int>{1, 2}));
    EXPECT_EQ(TTransferViewFolder::Lines(f.Stock), (QStringList{"1:100:5", "1:200:5", "2:100:5", "2:200:5", "2:300:5"}));
    EXPECT_EQ(TTransferViewFolder::IDs(f.MonthFolder(Jan5)), (QList<int>{3}));
    EXPECT_EQ(TTransferViewFolder::Lines(f.MonthFolder(Jan5)), (QStringList{"3:100:5"}));
    ASSERT_EQ(f.Boxes.size(), 1);
    EXPECT_EQ(f.Boxes[0], QStringLiteral("Can not back up the transfers 1, 2. Reason: Transfer.db: disk full"));

    // Restore: a line of 3 fails; nothing of 3 comes back.
    f.Boxes.clear();
    page->OnArchive = {};
    page->ExecuteCommand(TStockTransferViewForm::CMD_BACKUP);
    ASSERT_EQ(TTransferViewFolder::IDs(f.Stock), QList<int>());
    page->OnArchive = [](TTransferArchive &archive) {
        archive.BeforeRow = [](const QString &table, int transfer) {
            if (transfer == 3 && table == QLatin1String("TransDtl.DB"))
                throw Exception(QStringLiteral("disk full"));
        };
    };
    page->ExecuteCommand(TStockTransferViewForm::CMD_RESTORE);
    EXPECT_EQ(TTransferViewFolder::IDs(f.Stock), (QList<int>{1, 2}));
    EXPECT_FALSE(TTransferViewFolder::Lines(f.Stock).join(u' ').contains(QStringLiteral("3:")));
    EXPECT_EQ(TTransferViewFolder::IDs(f.MonthFolder(Jan5)), (QList<int>{1, 2, 3}));
    ASSERT_EQ(f.Boxes.size(), 1);
    EXPECT_EQ(f.Boxes[0], QStringLiteral("Can not restore the transfers 3. Reason: TransDtl.DB: disk full"));
}

// A till writes a transfer's header while the change that moves it is made: the change is refused
// when written, and the transfers are moved again one by one, that one as the till left it.
// Lines under a restored number that no live header owns give way to the archived ones.
TEST(TransferView, RowsWrittenMeanwhileAndLeftOver)
{
    TTransferViewFolder f;
    f.Transfer(1, Jan5, 1, 1);
    f.Transfer(2, Jan20, 1, 1);
    TTransferArchive archive = f.Archive();
    bool written = false;
    archive.BeforeRow = [&](const QString &, int transfer) {
        if (transfer != 2 || std::exchange(written, true))
            return;
        // ID 1, FromID 2, FromPath: as Paradox stores them.
        QFile file(QDir(f.Stock).filePath(QStringLiteral("Transfer.db")));
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        const QByteArray row = QByteArray("\x80\x00\x00\x01\x80\x00\x00\x02SHOP\\STORE", 18);
        const qsizetype at = file.readAll().indexOf(row);
        ASSERT_GE(at, 0);
        file.seek(at + row.size() - 1);
        file.write("X");
    };
    const TTransferArchiveResult result = archive.Backup(Jan5, Jan20);
    EXPECT_TRUE(written);
    EXPECT_EQ(result.Moved, 2) << result.Message(QStringLiteral("back up")).toStdString();
    EXPECT_TRUE(TTransferViewFolder::IDs(f.Stock).isEmpty());
    auto archived = DbTest::OpenTable(f.MonthFolder(Jan5), QStringLiteral("Transfer.db"));
    ASSERT_TRUE(archived->Locate(QStringLiteral("ID"), {1}));
    EXPECT_EQ(archived->FieldByName(QStringLiteral("FromPath")).AsString(), QStringLiteral("SHOP\\STORX"));
    archived.reset();

    {
        auto lines = DbTest::OpenTable(f.Stock, QStringLiteral("TransDtl.DB"));
        for (const int plu : {200, 700}) {
            lines->Append();
            lines->FieldByName("DocID").SetAsInteger(2);
            lines->FieldByName("StockID").SetAsInteger(2);
            lines->FieldByName("ItemID").SetAsInteger(plu);
            lines->FieldByName("Qty").SetAsInteger(1);
            lines->Post();
        }
    }
    EXPECT_EQ(f.Archive().Restore(Jan5, Jan20).Moved, 2);
    EXPECT_EQ(TTransferViewFolder::Lines(f.Stock), (QStringList{"1:100:5", "1:200:5", "2:100:5", "2:200:5"}));
}

// A damaged live table, a row a till holds and a field of the wrong kind: the message names the
// table, and the rows stay as they were.
TEST(TransferView, BadInput)
{
    using TillLock = std::unique_ptr<OrderTesting::TTillRecordLock>;
    struct Case {
        const char *Name;
        const char *Table;
        std::function<void(const QString &path, TillLock &till)> Damage;
        const char *Error;
    };
    const Case cases[] = {
        {"header that does not read", "TransDtl.DB",
         [](const QString &path, TillLock &) {
             QFile file(path);
             ASSERT_TRUE(file.open(QIODevice::ReadWrite));
             file.write(QByteArray(8, '\xff'));
         },
         "Can not back up the transfers. Reason: TransDtl.DB: "},
        {"row held by a till", "Transfer.db",
         [](const QString &path, TillLock &till) {
             till = std::make_unique<OrderTesting::TTillRecordLock>(path, 1);
             ASSERT_TRUE(till->Held);
         },
         "Can not back up the transfers 1. Reason: Transfer.db: "},
        {"field of the wrong type", "Transfer.db",
         [](const QString &path, TillLock &) {
             QFile file(path);   // State, the sixth field, becomes alpha
             ASSERT_TRUE(file.open(QIODevice::ReadWrite));
             file.seek(0x78 + 5 * 2);
             file.write(QByteArray("\x01", 1));
         },
         "Can not back up the transfers. Reason: Transfer.db: the field State is a text field"},
    };
    for (const Case &c : cases) {
        TTransferViewFolder f;
        f.Transfer(1, Jan5, 1, 1);
        f.Transfer(2, Jan5, 1, 1);
        const QString path = QDir(f.Stock).filePath(QString::fromLatin1(c.Table));
        const auto bytes = [&f] {
            QByteArray all;
            for (const char *name : {"Transfer.db", "TransDtl.DB"}) {
                QFile file(QDir(f.Stock).filePath(QString::fromLatin1(name)));
                EXPECT_TRUE(file.open(QIODevice::ReadOnly));
                all += file.readAll();
            }
            return all;
        };
        TillLock till;
        c.Damage(path, till);
        const QByteArray before = bytes();
        const QList<int> archivedBefore = TTransferViewFolder::IDs(f.MonthFolder(Jan5));
        QString message;
        try {
            message = f.Archive().Backup(Jan5, Jan5).Message(QStringLiteral("back up"));
        } catch (const ETransferError &error) {
            message = error.Message();
        }
        EXPECT_TRUE(message.startsWith(QString::fromLatin1(c.Error))) << c.Name << ": " << message.toStdString();
        if (till)
            EXPECT_EQ(TTransferViewFolder::IDs(f.MonthFolder(Jan5)), (QList<int>{2})) << c.Name << ": the walk goes on";
        else
            EXPECT_EQ(bytes(), before) << c.Name;
        EXPECT_EQ(archivedBefore, QList<int>());
    }
}

// The archive tables as pxlib reads them hold the live rows' values.
TEST(TransferView, ArchiveReadByPxlib)
{
#ifdef PXDUMP_PATH
    TTransferViewFolder f;
    f.Transfer(41, Jan20, 1, 1, 2, {100, 200});
    ASSERT_EQ(f.Archive().Backup(Jan5, Jan20).Moved, 1);
    const DbTest::TPxDump heads = DbTest::PxDump(QDir(f.MonthFolder(Jan20)).filePath("Transfer.db"));
    const DbTest::TPxDump rows = DbTest::PxDump(QDir(f.MonthFolder(Jan20)).filePath("TransDtl.DB"));
    EXPECT_EQ(heads.Column("ID"), (QStringList{"41"}));
    EXPECT_EQ(heads.Column("FromPath"), (QStringList{"SHOP\\STORE"}));
    EXPECT_EQ(heads.Column("State"), (QStringList{"1"}));
    EXPECT_EQ(heads.Column("PosID"), (QStringList{"2"}));
    EXPECT_EQ(heads.Column("STOCKHNLD"), (QStringList{"1"}));
    EXPECT_EQ(rows.Column("DocID"), (QStringList{"41", "41"}));
    EXPECT_EQ(rows.Column("ItemID"), (QStringList{"100", "200"}));
    EXPECT_EQ(rows.Column("Qty"), (QStringList{"5", "5"}));
#else
    GTEST_SKIP() << "pxdump not built";
#endif
}

namespace {

// A backup of January and February, or a restore of them, on a copy of the fixture; a transfer
// that does not move fails the run.
void RunArchive(const QString &root, bool backup)
{
    TTransferArchive archive(root + QStringLiteral("/stock"),
                             [root](QDate date) { return root + date.toString(QStringLiteral("/results/yyyy/MM/")); });
    const TTransferArchiveResult result = backup ? archive.Backup(Jan5, Feb3) : archive.Restore(QDate(2026, 1, 1), QDate(2026, 2, 28));
    if (!result.NotMoved.isEmpty())
        throw Exception(result.Message(QStringLiteral("move")));
}

const QStringList ArchiveFolders{QStringLiteral("stock"), QStringLiteral("results/2026/01"), QStringLiteral("results/2026/02")};
const QStringList ArchiveTablesSeen{QStringLiteral("STOCK/TRANSFER.DB"),           QStringLiteral("STOCK/TRANSDTL.DB"),
                                    QStringLiteral("RESULTS/2026/01/TRANSFER.DB"), QStringLiteral("RESULTS/2026/01/TRANSDTL.DB"),
                                    QStringLiteral("RESULTS/2026/02/TRANSFER.DB"), QStringLiteral("RESULTS/2026/02/TRANSDTL.DB")};

// Each transfer's rows of every table (the number leads each row): transfers 1 and 2 are judged
// one by one.
std::vector<KillHarness::TSnapshot> ByTransfer(const KillHarness::TSnapshot &tables)
{
    std::vector<KillHarness::TSnapshot> transfers;
    for (const QString &id : {QStringLiteral("1"), QStringLiteral("2")}) {
        KillHarness::TSnapshot rows;
        for (auto table = tables.cbegin(); table != tables.cend(); ++table) {
            QStringList mine;
            for (const QString &row : table.value())
                if (row.section(u'|', 0, 0) == id)
                    mine << row;
            rows.insert(table.key(), mine);
        }
        transfers.push_back(rows);
    }
    return transfers;
}

} // namespace

// A backup (and a restore) of two transfers of two months, ended at every single write: after the
// next open each transfer is whole in the live tables or in the archive, never partly and never
// in both (a restore leaves the archive's copy, as always), and the user's next run completes the
// move without doubling anything.
TEST(TransferArchiveKill, Backup)
{
    TTransferViewFolder f;
    // 1 was archived and restored; the archive's copy is older than the live transfer. February
    // has no archive yet.
    f.Transfer(1, Jan5, 1, 1, 1, {100, 300});
    ASSERT_EQ(f.Archive().Backup(Jan5, Jan5).Moved, 1);
    ASSERT_EQ(f.Archive().Restore(Jan5, Jan5).Moved, 1);
    {
        auto lines = DbTest::OpenTable(f.Stock, QStringLiteral("TransDtl.DB"));
        ASSERT_TRUE(lines->Locate(QStringLiteral("DocID;ItemID"), {1, 300}));
        lines->Delete();
    }
    f.Transfer(2, Feb3, 1, 1, 1, {100});
    const auto backup = [](const QString &root) { RunArchive(root, true); };
    const auto outcome = WholeAtEveryKill::Expect(f.Dir.path(), backup, {ArchiveFolders, ArchiveTablesSeen, {}, backup, false, ByTransfer});
    EXPECT_GT(outcome.Old, 0);
    EXPECT_GT(outcome.Mixed, 0);
    EXPECT_GT(outcome.New, 0);
}

TEST(TransferArchiveKill, Restore)
{
    TTransferViewFolder f;
    f.Transfer(1, Jan5, 1, 1, 1, {100});
    f.Transfer(2, Feb3, 1, 1, 1, {100});
    ASSERT_EQ(f.Archive().Backup(Jan5, Feb3).Moved, 2);
    {
        // A line of 2 that an older writer left without its header.
        auto lines = DbTest::OpenTable(f.Stock, QStringLiteral("TransDtl.DB"));
        lines->Append();
        lines->FieldByName("DocID").SetAsInteger(2);
        lines->FieldByName("StockID").SetAsInteger(2);
        lines->FieldByName("ItemID").SetAsInteger(100);
        lines->FieldByName("Qty").SetAsInteger(1);
        lines->Post();
    }
    const auto restore = [](const QString &root) { RunArchive(root, false); };
    const auto outcome = WholeAtEveryKill::Expect(f.Dir.path(), restore, {ArchiveFolders, ArchiveTablesSeen, {}, restore, false, ByTransfer});
    EXPECT_GT(outcome.Old, 0);
    EXPECT_GT(outcome.Mixed, 0);
    EXPECT_GT(outcome.New, 0);
}
