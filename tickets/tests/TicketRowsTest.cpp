#include "foundation/TableUtils.h"
#include "platform/db/Table.h"
#include "testing/KillHarness.h"
#include "testing/LogCapture.h"
#include "tickets/JournalColumns.h"
#include "tickets/JournalTicket.h"
#include "tickets/TicketModel.h"
#include "tickets/tests/JournalTableWriter.h"
#include "tickets/tests/TicketTestLines.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>

using namespace TicketTestLines;

namespace {

namespace JC = JournalColumn;

class TicketRows : public ::testing::Test {
protected:
    // An open journal table of the given width in the test's folder.
    TTable &Journal(int columns = JC::Count)
    {
        CreateJournalTable(FTable, FDir.filePath(QStringLiteral("SALE_%1.DBF").arg(++FTables)), columns, false);
        return FTable;
    }
    void ReadBack(TCustomTicketContext &ticket, TTable *table = nullptr)
    {
        TTable &from = table ? *table : FTable;
        from.First();
        ticket.Load(from);
    }
    // The display text is written as the line's text; the rest of a line travels as it is.
    static void TakeDisplayTexts(TCustomTicketItem &line)
    {
        line.c_Text = line.AsText();
        for (int i = 0; i < line.GetCount(); ++i)
            TakeDisplayTexts(*line.GetItems(i));
    }

    // Puts a cell into a dBASE file's bytes as another writer leaves it: right-aligned unless
    // `left`, the rest of the field blank.
    static void PlaceCell(QByteArray &bytes, int record, int column, const QByteArray &cell, bool left)
    {
        const int headerLength = quint8(bytes[8]) | quint8(bytes[9]) << 8;
        const int recordLength = quint8(bytes[10]) | quint8(bytes[11]) << 8;
        int offset = 1;
        for (int i = 0; i < column; ++i)
            offset += quint8(bytes[32 + 32 * i + 16]);
        const int width = quint8(bytes[32 + 32 * column + 16]);
        QByteArray field(width, ' ');
        field.replace(left ? 0 : width - int(cell.size()), cell.size(), cell);
        bytes.replace(headerLength + (record - 1) * recordLength + offset, width, field);
    }
    // A new journal table holding the ticket "F/17 Sold End/20", its file's bytes then changed by
    // `edit` (PlaceCell); open again.
    TTable &SoldTicketEdited(const std::function<void(QByteArray &)> &edit)
    {
        TCustomTicketContext ticket;
        AddLines(ticket, "F/17 Sold End/20");
        TTable &table = Journal();
        ticket.Save(table);
        const QString path = table.FullPath();
        table.Close();
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::ReadWrite));
        QByteArray bytes = file.readAll();
        edit(bytes);
        file.seek(0);
        file.write(bytes);
        file.close();
        table.Open();
        return table;
    }

    QTemporaryDir FDir;
    TTable FTable;
    int FTables = 0;
};

TEST_F(TicketRows, TicketRoundTripsThroughRows)
{
    TCustomTicketContext ticket;
    BuildSale(ticket);
    Find(ticket, "Cola")->n_PLU = 123456789012LL;   // rows keep the whole 64-bit number
    Find(ticket, "Cola")->n_OrigTable = 8;
    Find(ticket, "Cola")->FCashCheckId = 41;
    Find(ticket, "Cola")->FSummaryId = 42;
    Find(ticket, "Soup")->n_ClientDiscount = M("0.25");
    Find(ticket, "Soup")->n_PromoID = 77;
    Find(ticket, "Steak")->n_OriginPrice = M("12.1234");
    TTable &table = Journal();
    ticket.Save(table);
    EXPECT_EQ(table.RecordCount(), 16);

    TCustomTicketContext read;
    ReadBack(read);
    EXPECT_TRUE(table.Eof());
    EXPECT_EQ(Shape(read), "F S Cola Menu[Soup Steak[Sauce Fries]] Combi[Part] Sep Sub Cash Card Back End");
    for (int i = 0; i < ticket.GetCount(); ++i)
        TakeDisplayTexts(*ticket.GetItems(i));
    EXPECT_EQ(SaveTicket(read), SaveTicket(ticket));
    EXPECT_EQ(read.FTicket, 4711);
    EXPECT_EQ(read.FEntityID, 5);
    EXPECT_EQ(read.FDateTime, 45456.5);
    EXPECT_EQ(read.FPriceLevel, 2);
    EXPECT_EQ(read.FDiscountPercent, M("10"));
    EXPECT_EQ(read.FClientDiscountPercent, M("2.5"));
    EXPECT_EQ(read.DBTableName, table.TableName());
    EXPECT_EQ(read.DBRecNo, 1);
    const TCustomTicketItem *cola = Find(read, "Cola");
    EXPECT_EQ(cola->n_OrigTable, 8);
    EXPECT_EQ(cola->FCashCheckId, 41);
    EXPECT_EQ(cola->FSummaryId, 42);
    EXPECT_EQ(Find(read, "Menu")->n_MenuPrice, M("33.75"));   // the menu's last part gives it its price back
    for (const char *name : {"F", "Cola", "Sauce", "End"})
        EXPECT_FALSE(Find(read, name)->GetNoJoin()) << name;
}

TEST_F(TicketRows, OlderTablesReadMissingColumnsAsZero)
{
    TCustomTicketContext ticket;
    AddLines(ticket, "F/17 A{ B} Pay/19@5 End/20");
    for (const char *name : {"A", "B"}) {
        TCustomTicketItem *line = Find(ticket, name);
        line->n_OriginPrice = M("1.5");
        line->n_ProductDiscount = M("0.5");
        line->n_TicketDiscount = M("0.25");
        line->n_PercentValue = M("21");
        line->n_ClientDiscount = M("0.1");
        line->n_PromoID = 9;
        line->FConceptPrice = M("2");
        line->FOrderNumber = 7;
        line->n_EntityID = 3;
    }
    ticket.SetEntityID(3);
    TTable &full = Journal();
    ticket.Save(full);

    // The same rows in a table that ends before the origin price, as older tills wrote them.
    TTable older;
    CreateJournalTable(older, FDir.filePath(QStringLiteral("OLDER.DBF")), JC::N_ORG_PR, false);
    full.First();
    for (; !full.Eof(); full.Next()) {
        older.Append();
        for (int i = 0; i < JC::N_ORG_PR; ++i)
            older.Fields(i).SetValue(full.Fields(i).Value());
        older.Post();
    }
    TCustomTicketContext read;
    ReadBack(read, &older);
    EXPECT_EQ(Shape(read), "F A[B] Pay End");
    for (const char *name : {"A", "B"}) {
        const TCustomTicketItem *line = Find(read, name);
        EXPECT_EQ(line->n_OriginPrice, Money()) << name;
        EXPECT_EQ(line->n_ProductDiscount, Money()) << name;
        EXPECT_EQ(line->n_TicketDiscount, Money()) << name;
        EXPECT_EQ(line->n_PercentValue, Money()) << name;
        EXPECT_EQ(line->n_ClientDiscount, Money()) << name;
        EXPECT_EQ(line->n_PromoID, 0) << name;
        EXPECT_EQ(line->FConceptPrice, Money()) << name;
        EXPECT_EQ(line->FOrderNumber, 0) << name;
        EXPECT_EQ(line->n_EntityID, 0) << name;
    }
    EXPECT_EQ(Find(read, "Pay")->n_TotalPrice, M("5"));
}

TEST_F(TicketRows, ModelOnlyLinesAndTheirBlocks)
{
    struct Case {
        const char *lines;
        int modelLine;          // 0: none; 1: a model-only line with a sub-line as A's last sub-line; 2: the same, persistent
        int rows;
        const char *shape;
    };
    const Case cases[] = {
        {"F/17 A{ B C D} E End/20", 0, 7, "F A[B C D] E End"},
        // Not written, neither with its sub-line: A's block closes on C.
        {"F/17 A{ B C} E End/20", 1, 6, "F A[B C] E End"},
        {"F/17 A{ B C} E End/20", 2, 8, "F A[B C Money[Sub]] E End"},
        // A's only sub-line is not written: A opens no block.
        {"F/17 A E End/20", 1, 4, "F A E End"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.lines);
        TCustomTicketContext ticket;
        AddLines(ticket, c.lines);
        if (c.modelLine) {
            auto money = ParseLine(ticket, QStringLiteral("Money/1001"));
            if (c.modelLine == 2)
                money->n_ExtCode |= ITEM_EXT_CODE_PERSISTENT;
            money->Add(ParseLine(ticket, QStringLiteral("Sub")), true);
            Find(ticket, "A")->Add(std::move(money), true);
        }
        TTable &table = Journal();
        ticket.Save(table);
        EXPECT_EQ(table.RecordCount(), c.rows);
        TCustomTicketContext read;
        ReadBack(read);
        EXPECT_EQ(Shape(read), c.shape);
    }
}

TEST_F(TicketRows, ThreeSubLinesMarkTheirBlock)
{
    TCustomTicketContext ticket;
    AddLines(ticket, "F/17 A End/20");
    TCustomTicketItem *a = Find(ticket, "A");
    for (const char *name : {"B", "C", "D"}) {
        auto sub = ParseLine(ticket, QString::fromLatin1(name));
        sub->n_ExtCode = ITEM_EXT_CODE_STOP_BLOCK;    // stale bits from elsewhere
        a->Add(std::move(sub), true);
    }
    TTable &table = Journal();
    ticket.Save(table);
    EXPECT_TRUE(a->GetCombineItem());
    EXPECT_EQ(Find(ticket, "B")->n_ExtCode & ITEM_EXT_CODE_STOP_BLOCK, 0);
    EXPECT_EQ(Find(ticket, "C")->n_ExtCode & ITEM_EXT_CODE_STOP_BLOCK, 0);
    EXPECT_NE(Find(ticket, "D")->n_ExtCode & ITEM_EXT_CODE_STOP_BLOCK, 0);
    TCustomTicketContext read;
    ReadBack(read);
    EXPECT_EQ(Shape(read), "F A[B C D] End");
}

// Equal lines read from the journal stay two lines, as the till wrote them.
TEST_F(TicketRows, ReadingNeverJoinsLines)
{
    TCustomTicketContext ticket;
    AddLines(ticket, "F/17");
    ticket.Add(Tree(ticket, "Menu^[Cola#5@2 Cola#5@2~]"));
    AddLines(ticket, "Cola#5@2 Cola#5@2 End/20");
    ASSERT_EQ(Shape(ticket), "F Menu[Cola Cola] Cola Cola End");
    TTable &table = Journal();
    ticket.Save(table);
    TCustomTicketContext read;
    ReadBack(read);
    EXPECT_EQ(Shape(read), "F Menu[Cola Cola] Cola Cola End");
}

TEST_F(TicketRows, LoadStopsAfterTheEndLineAndReadsTheRowForms)
{
    TCustomTicketContext first, second;
    AddLines(first, "F/17 Address/30 End/20");
    first.TextLocale.TimeSeparator = u':';
    first.SetTicket(1);
    first.SetDateTime(45000.0 + (13 * 3600 + 5 * 60 + 9) / 86400.0);
    AddLines(second, "F/17 X End/20");
    second.SetTicket(2);
    TTable &table = Journal();
    first.Save(table);
    second.Save(table);
    table.SetRecNo(2);
    table.Edit();
    table.Fields(JC::C_DISPLAY).SetAsString(QStringLiteral("   12 Market Square"));
    table.Post();
    table.First();
    EXPECT_EQ(table.Fields(JC::C_TIME).AsString(), "13:05:09");

    TCustomTicketContext read;
    read.Load(table);
    EXPECT_EQ(table.RecNo(), 4);                  // on the next ticket's header
    EXPECT_EQ(read.FTicket, 1);
    EXPECT_EQ(read.FDateTime, first.FDateTime);
    EXPECT_EQ(Find(read, "12 Market Square")->n_Code, N_CODE_CLADDRESS);
    read.Load(table);
    EXPECT_EQ(read.FTicket, 2);
    EXPECT_EQ(Shape(read), "F X End");
}

TEST_F(TicketRows, WritesAreRefusedWholeWhenTheTableCanNotTakeThem)
{
    TCustomTicketContext ticket;
    AddLines(ticket, "F/17 A B End/20");
    const auto refused = [&](TTable &table, const char *reason) {
        const qint64 before = table.RecordCount();
        try {
            ticket.Save(table);
            ADD_FAILURE() << "saved";
        } catch (const Exception &error) {
            EXPECT_TRUE(error.Message().startsWith("Can not save ticket. Reason: ")) << error.Message().toStdString();
            EXPECT_TRUE(error.Message().contains(QString::fromLatin1(reason))) << error.Message().toStdString();
        }
        EXPECT_EQ(table.RecordCount(), before);
    };
    refused(Journal(JC::N_ORG_PR), "at least 59");             // no N_ORIG_TABLE column
    refused(Journal(JC::N_ORIG_TABLE), "at least 59");

    // A table of another layout: a text where the journal has its ticket number.
    TTable other;
    other.SetDatabaseName(FDir.path());
    other.SetTableName(QStringLiteral("OTHER.DBF"));
    AddJournalFieldDefs(other.FieldDefs());
    other.FieldDefs()[JC::N_TICKET] = TFieldDef{QStringLiteral("C_TICKET"), ftString, 10};
    other.CreateTable();
    other.Open();
    refused(other, "C_TICKET");

    // A value that does not fit: the last line's text has a character the table's code page lacks,
    // and not even the lines before it are written.
    TTable &table = Journal();
    TCustomTicketItem *b = Find(ticket, "B");
    b->c_Name = QString::fromUtf8("B \u4E2D");
    refused(table, "code page");
    b->c_Name = QStringLiteral("B");
    b->n_PLU = 1000000000000000LL;                            // beyond the column's 15 digits
    refused(table, "N_PLU");
    b->n_PLU = 5;
    ticket.Save(table);
    EXPECT_EQ(table.RecordCount(), 4);
}

TEST_F(TicketRows, FailedRowsAreReportedAfterTheTicket)
{
    TCustomTicketContext ticket;
    AddLines(ticket, "F/17 A B End/20");
    TTable &older = Journal(JC::N_TICKET);        // ends before the date, the till and the code
    for (int i = 0; i < ticket.GetCount(); ++i) {
        older.Append();
        older.Fields(JC::C_NAME).SetAsString(ticket.GetItems(i)->c_Name);
        older.Post();
    }
    TCustomTicketContext read;
    ReadBack(read);                               // without DEBUG the missing columns are skipped
    EXPECT_EQ(Shape(read), "F A B End");

    SetJournalDebugMode(true);
    TestSupport::LogCapture log;
    try {
        ReadBack(read);
        ADD_FAILURE() << "read";
    } catch (const ETicketRowError &error) {
        EXPECT_EQ(error.Message().count("Field with index 12 does not exist in SALETABLE.DBF"), 4);
    }
    SetJournalDebugMode(false);
    EXPECT_EQ(read.GetCount(), 4);                // every row was still read
    EXPECT_TRUE(log.Text().contains("TCustomTicketItem.Load SALE_1.DBF. Error: Field with index 12"));
    EXPECT_TRUE(FTable.Eof());
}

// Cells as other writers leave them: each value is read as the table layer reads its column.
TEST_F(TicketRows, CellsInEveryFormReadAsTheirColumnsRead)
{
    struct Case {
        int column;
        QByteArray cell;     // right-aligned unless `left`; the rest of the field blank
        bool left;
        std::function<qint64(const TCustomTicketItem &)> value;
        qint64 expected;
    };
    const auto qty = [](const TCustomTicketItem &l) { return qint64(l.n_Qty); };
    const Case cases[] = {
        {JC::N_NR, "-3", false, qty, -3},
        {JC::N_PLU, "00042", false, [](const TCustomTicketItem &l) { return l.n_PLU; }, 42},
        {JC::N_UNIT_PR, "-0.5000", false, [](const TCustomTicketItem &l) { return l.n_UnitPrice.Raw(); }, -5000},
        {JC::N_PRICE, "1.5", true, [](const TCustomTicketItem &l) { return l.n_Price.Raw(); }, 15000},
        {JC::N_DISC, "12", false, [](const TCustomTicketItem &l) { return l.n_Discount.Raw(); }, 120000},
        {JC::N_TOTAL_PR, "", false, [](const TCustomTicketItem &l) { return l.n_TotalPrice.Raw(); }, 0},
        {JC::N_CLIENT, "4294967297", false, [](const TCustomTicketItem &l) { return qint64(l.n_Client); }, 1},
        {JC::N_USER, " -7 ", true, [](const TCustomTicketItem &l) { return qint64(l.n_User); }, -7},
        {JC::N_PROMO_ID, "99999999", false, [](const TCustomTicketItem &l) { return qint64(l.n_PromoID); }, 99999999},
    };
    TTable &table = SoldTicketEdited([&](QByteArray &bytes) {
        for (const Case &c : cases)
            PlaceCell(bytes, 2, c.column, c.cell, c.left);
        PlaceCell(bytes, 2, JC::C_NAME, QByteArray("Caf\xe9\0\0", 6), true); // NULs end a text as blanks do
        PlaceCell(bytes, 2, JC::C_GROUP, "  G1", true);
        PlaceCell(bytes, 2, JC::C_TIME, "9:5:7", true);
        PlaceCell(bytes, 2, JC::D_DATE, "", true);
        PlaceCell(bytes, 3, JC::N_VAT, "1x", false); // not a number: the row fails
    });

    TCustomTicketContext read;
    try {
        ReadBack(read);
        ADD_FAILURE() << "read";
    } catch (const ETicketRowError &error) {
        EXPECT_TRUE(error.Message().contains("1x")) << error.Message().toStdString();
    }
    ASSERT_EQ(read.GetCount(), 3);
    const TCustomTicketItem &sold = *read.GetItems(1);
    for (const Case &c : cases) {
        EXPECT_EQ(c.value(sold), c.expected) << c.cell.constData();
    }
    EXPECT_EQ(sold.c_Name, QString::fromUtf8("Caf\u00e9"));
    EXPECT_EQ(sold.c_Group, "  G1");
    EXPECT_DOUBLE_EQ(sold.d_DateTime, (9 * 3600 + 5 * 60 + 7) / 86400.0);
    table.SetRecNo(2);
    EXPECT_EQ(sold.c_Name, table.Fields(JC::C_NAME).AsString());
    for (const Case &c : cases) {
        TField &field = table.Fields(c.column);
        const bool amount = JC::Kind(c.column) == JC::TKind::Decimal;
        if (c.column != JC::N_CLIENT) {                           // the line keeps 32 bits of it
            EXPECT_EQ(c.value(sold), amount ? field.AsCurrencyRaw() : field.AsLargeInt()) << c.cell.constData();
        }
    }
    EXPECT_EQ(read.GetItems(2)->c_Name, "End");                   // the failed row is read up to its fault
}

// The journal pump's ticket reads each cell as the field-by-position helpers read it: a whole
// number beyond 32 bits or a cell that is no number gives 0 and no error.
TEST_F(TicketRows, PumpTicketReadsCellsAsTheFieldHelpersRead)
{
    struct Case {
        int column;
        QByteArray cell;     // right-aligned unless `left`
        bool left;
        std::function<qint64(const TProduct &)> value;
        qint64 expected;
    };
    const auto integer = [](std::int32_t TProduct::*member) {
        return [member](const TProduct &p) { return qint64(p.*member); };
    };
    const auto amount = [](Money TProduct::*member) { return [member](const TProduct &p) { return (p.*member).Raw(); }; };
    const Case cases[] = {
        {JC::N_NR, "4294967297", false, integer(&TProduct::nNr), 0},
        {JC::N_VAT, "1x", false, integer(&TProduct::nVat), 0},
        {JC::N_SALE_ACC, " -7 ", true, integer(&TProduct::nSaleAcc), -7},
        {JC::N_EXT_CODE, "99999999", false, integer(&TProduct::nExtCode), 99999999},
        {JC::N_PLU, "00042", false, amount(&TProduct::nPlu), 42 * Money::Scale},
        {JC::N_UNIT_PR, "-0.5000", false, amount(&TProduct::nUnitPrice), -5000},
        {JC::N_PRICE, "1.5", true, amount(&TProduct::nPrice), 15000},
        {JC::N_DISC, "12", false, amount(&TProduct::nDisc), 120000},
        {JC::N_DISC_PRC, "2x", false, amount(&TProduct::nDiscPrc), 0},
        {JC::N_TOTAL_PR, "", false, amount(&TProduct::nTotalPr), 0},
    };
    TTable &table = SoldTicketEdited([&](QByteArray &bytes) {
        for (const Case &c : cases)
            PlaceCell(bytes, 2, c.column, c.cell, c.left);
        PlaceCell(bytes, 2, JC::N_REAL_QTY, "-3", false);
        PlaceCell(bytes, 2, JC::C_GROUP, "  G1", true);
        PlaceCell(bytes, 2, JC::C_PRINT, QByteArray("Caf\xe9\0\0", 6), true);
    });

    TTicket pump;
    pump.FDataSet = &table;
    table.First();
    ASSERT_TRUE(pump.ReadTicket());
    ASSERT_EQ(pump.Products().size(), 1u);
    const TProduct &sold = *pump.Products().front();
    for (const Case &c : cases) {
        EXPECT_EQ(c.value(sold), c.expected) << c.cell.constData();
    }
    EXPECT_EQ(sold.nWeight, -3.0);
    EXPECT_EQ(sold.cGroup, "G1");
    EXPECT_EQ(sold.cPrint, QString::fromUtf8("Caf\u00e9"));
    table.SetRecNo(2);
    for (const Case &c : cases) {
        const bool whole = JC::Kind(c.column) == JC::TKind::Whole && c.column != JC::N_PLU;
        EXPECT_EQ(c.value(sold), whole ? qint64(GetAsInteger(table, c.column)) : GetAsCurrency(table, c.column).Raw())
            << c.cell.constData();
    }
    EXPECT_EQ(sold.nWeight, GetAsFloat(table, JC::N_REAL_QTY));
    EXPECT_EQ(sold.cPrint, GetAsString(table, JC::C_PRINT).trimmed());
}

// A ticket goes into the journal with one write of its rows and the end mark, then the header's
// count: wherever the writer is ended, a reader that takes no lock sees the journal without the
// ticket or with all of it.
TEST_F(TicketRows, AKilledWriteLeavesTheWholeTicketOrNone)
{
    const QString folder = FDir.filePath(QStringLiteral("journal"));
    QDir().mkpath(folder);
    const QString name = QStringLiteral("SALE_1.DBF");
    {
        TTable journal;
        CreateJournalTable(journal, QDir(folder).filePath(name), JC::Count, false);
        TCustomTicketContext first;
        AddLines(first, "F/17 A B End/20");
        first.Save(journal);
    }
    QTemporaryDir work;
    const auto runs = KillHarness::AtEveryWrite(folder, work.path(), [&](const QString &copy) {
        TTable journal;
        journal.SetDatabaseName(copy);
        journal.SetTableName(name);
        journal.Open();
        TCustomTicketContext ticket;
        BuildSale(ticket);
        ticket.Save(journal);
    });
    ASSERT_GE(runs.size(), 3u);
    ASSERT_EQ(runs.back().KilledBefore, 0);
    const auto seen = KillHarness::ReadTables(QStringList{folder} + KillHarness::Folders(runs));
    const QStringList before = seen.front().value(name), after = seen.back().value(name);
    ASSERT_EQ(before.size(), 4);
    ASSERT_EQ(after.size(), 20);
    EXPECT_EQ(after.mid(0, 4), before);
    for (size_t i = 0; i < runs.size(); ++i) {
        const QStringList &rows = seen[i + 1].value(name);
        EXPECT_TRUE(rows == before || rows == after) << "killed before write " << runs[i].KilledBefore << ": " << rows.size() << " rows";
    }
}

} // namespace
