#include "foundation/ExcelLink.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QUrl>
#include <gtest/gtest.h>

namespace {

// A connected link writing into a temporary folder; the files it would open are recorded.
struct TTestExcel : TAdvExcel {
    explicit TTestExcel(const QString &folder)
    {
        Folder = folder;
        Opener = [this](const QUrl &url) {
            Opened << url.toLocalFile();
            return true;
        };
        Connect();
    }
    // The base disconnects in its destructor and would record into a list already gone.
    ~TTestExcel() override { Disconnect(); }
    QStringList Opened;
};

// The sheet as LibreOffice reads it, converted to CSV (one line per row).
QStringList SheetAsCsv(const QString &file, const QString &work)
{
    QProcess office;
    office.start(QStringLiteral("soffice"),
                 {QStringLiteral("-env:UserInstallation=") + QUrl::fromLocalFile(work + QStringLiteral("/profile")).toString(),
                  QStringLiteral("--headless"), QStringLiteral("--convert-to"),
                  // UTF-8, comma-separated, cells as shown (with their number format)
                  QStringLiteral("csv:Text - txt - csv (StarCalc):44,34,76,1,,1033,false,true,true"),
                  QStringLiteral("--outdir"), work + QStringLiteral("/csv"), file});
    EXPECT_TRUE(office.waitForFinished(180000)) << "soffice (tools/setup installs libreoffice-calc-nogui)";
    QFile csv(work + QStringLiteral("/csv/") + QFileInfo(file).completeBaseName() + QStringLiteral(".csv"));
    EXPECT_TRUE(csv.open(QIODevice::ReadOnly)) << office.readAllStandardError().toStdString();
    return QString::fromUtf8(csv.readAll()).split(QStringLiteral("\n"), Qt::SkipEmptyParts);
}

TEST(ExcelLink, SelectionsAndCellLetters)
{
    QTemporaryDir dir;
    TTestExcel excel(dir.path());
    EXPECT_EQ(excel.RowChar(), u'R');
    EXPECT_EQ(excel.ColChar(), u'C');
    struct Case { const char *sel; const char *part; TExcelCell topLeft, bottomRight; };
    const Case cases[] = {
        {"[Book1]Sheet1!R12C3", "[Book1]Sheet1", {12, 3}, {12, 3}},
        {"[Book1]Sheet1!R1C1:R10C12", "[Book1]Sheet1", {1, 1}, {10, 12}},
        {"[Book1]Sheet1!R2C2;R5C5:R6C6", "[Book1]Sheet1", {2, 2}, {2, 2}},
        {"R1C1:R10C12", "", {0, 0}, {0, 0}},
    };
    for (const Case &c : cases) {
        TExcelCell topLeft, bottomRight;
        EXPECT_EQ(excel.ParseSelEntry(topLeft, bottomRight, c.sel), c.part) << c.sel;
        EXPECT_EQ(topLeft, c.topLeft) << c.sel;
        EXPECT_EQ(bottomRight, c.bottomRight) << c.sel;
    }

    // A sheet in another language writes other letters; the link learns them and speaks them.
    TTestExcel german(dir.path());
    german.Disconnect();
    german.Conversation().RowChar = u'Z';
    german.Conversation().ColChar = u'S';
    german.Connect();
    EXPECT_EQ(german.AddressOfCell(4, 2), "Z4S2");
    german.Select(4, 2);
    TExcelCell topLeft, bottomRight;
    EXPECT_EQ(german.GetRectSelection(topLeft, bottomRight), "[Book1]Sheet1");
    EXPECT_EQ(topLeft, (TExcelCell{4, 2}));
}

TEST(ExcelLink, InsertMovesTheCursorAsAsked)
{
    QTemporaryDir dir;
    TTestExcel excel(dir.path());
    excel.Select(3, 3);
    struct Case { TCellDir dir; TExcelCell after; };
    const Case cases[] = {{dirDown, {4, 3}}, {dirRight, {4, 4}}, {dirUp, {3, 4}}, {dirLeft, {3, 3}}, {dirNone, {3, 3}}};
    for (const Case &c : cases) {
        excel.MoveActiveCell = c.dir;
        excel.Insert(QStringLiteral("7"));
        EXPECT_EQ(excel.Conversation().Cursor(), c.after) << int(c.dir);
    }
    excel.Select(0, 5);   // nothing
    EXPECT_EQ(excel.Conversation().Cursor(), (TExcelCell{3, 3}));
    excel.MoveActiveCell = dirDown;
    excel.InsertAt(0, 5, QStringLiteral("8"));   // the current cell, then down
    EXPECT_EQ(excel.Conversation().Cell(3, 3), QVariant(8.0));
    EXPECT_EQ(excel.Conversation().Cursor(), (TExcelCell{4, 3}));
    EXPECT_EQ(excel.GetDataAt(3, 3), "8");
    EXPECT_EQ(excel.GetDataAt(0, 0), "7");   // the cursor's cell
    excel.Select(9, 9);
    EXPECT_EQ(excel.GetDataAt(0, 0), "");
    EXPECT_EQ(excel.Request(QStringLiteral("Nonsense")), "*** No Reply ***");
    EXPECT_TRUE(excel.GetReady());
}

TEST(ExcelLink, CommandsTheSheetDoesNotTakeAreErrors)
{
    QTemporaryDir dir;
    TTestExcel excel(dir.path());
    for (const QString &cmd : {QStringLiteral("[QUIT()]"), QStringLiteral("[FORMULA(\"a\", \"R0C1\")]"),
                               QStringLiteral("[SELECT(\"R2000000C1\")]"), QStringLiteral("FORMULA(1)"),
                               QStringLiteral("[FORMULA(\"open)]")}) {
        try {
            excel.Exec(cmd);
            ADD_FAILURE() << cmd.toStdString();
        } catch (const ExcelError &error) {
            EXPECT_EQ(error.Message(), u'"' + cmd + "\" not accepted by Excel");
        }
    }
    excel.Disconnect();
    EXPECT_THROW(excel.Exec(QStringLiteral("[FORMULA(1)]")), ExcelError);
    EXPECT_FALSE(excel.GetReady());
}

TEST(ExcelLink, TheWrittenSheetOpensWithTheCellsAsEntered)
{
    QTemporaryDir dir;
    TTestExcel excel(dir.path());
    excel.SetDecimals(2);
    excel.SetDecimalSeparator(u',');
    excel.PutStrAt(1, 1, QStringLiteral("Name"));
    excel.PutStrAt(1, 2, QStringLiteral("Price"));
    excel.PutStrAt(2, 1, QStringLiteral("=HYPERLINK(\"http://x\")"));
    excel.InsertAt(2, 2, QStringLiteral("12.5"));
    EXPECT_EQ(excel.GetDataAt(2, 2), "12,5");
    // A quote in the text can not close the argument and move the value to another cell.
    excel.PutStrAt(3, 1, QStringLiteral("Tom's \"best\", \"R9C9"));
    excel.InsertAt(3, 2, QStringLiteral("TRUE"));
    excel.InsertAt(4, 1, QStringLiteral("=1+1"));   // a bare word is text too
    excel.PutStrAt(4, 2, QStringLiteral("0042"));
    excel.Disconnect();

    const QString book = dir.filePath("Book1.xlsx");
    EXPECT_EQ(excel.FileName(), book);
    EXPECT_EQ(excel.Opened, QStringList{book});
    EXPECT_FALSE(excel.Connected());
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"Book1.xlsx"});
    EXPECT_EQ(SheetAsCsv(book, dir.path()),
              (QStringList{"Name,Price", "\"=HYPERLINK(\"\"http://x\"\")\",12.50", "\"Tom's \"\"best\"\", \"\"R9C9\",TRUE", "=1+1,0042"}));
}

TEST(ExcelLink, EachSheetIsANewBookAndAFailedWriteLeavesNothing)
{
    QTemporaryDir dir;
    {
        TTestExcel empty(dir.path());
        empty.Disconnect();
        EXPECT_TRUE(empty.Opened.isEmpty());
    }
    for (const char *expected : {"Book1.xlsx", "Book2.xlsx"}) {
        TTestExcel excel(dir.path());
        excel.InsertAt(1, 1, QStringLiteral("1"));
        excel.Disconnect();
        EXPECT_EQ(QFileInfo(excel.FileName()).fileName(), expected);
    }

    QFile blocker(dir.filePath("blocker"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    TTestExcel excel(dir.filePath("blocker/sub"));
    excel.InsertAt(1, 1, QStringLiteral("1"));
    try {
        excel.Disconnect();
        ADD_FAILURE() << "written";
    } catch (const ExcelError &error) {
        EXPECT_TRUE(error.Message().startsWith("Can not export. Reason: ")) << error.Message().toStdString();
    }
    EXPECT_TRUE(excel.Connected());   // the cells stay for another try
    excel.Folder = dir.filePath("reports");
    excel.Disconnect();
    EXPECT_EQ(excel.FileName(), dir.filePath("reports/Book1.xlsx"));
    QStringList left = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden);
    left.sort();
    EXPECT_EQ(left, (QStringList{"Book1.xlsx", "Book2.xlsx", "blocker"}));
}

} // namespace
