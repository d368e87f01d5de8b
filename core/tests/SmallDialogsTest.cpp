#include "core/CSVEditor.h"
#include "core/CorelGlyphButton.h"
#include "core/DateRange.h"
#include "core/DeleteDlg.h"
#include "core/DravikData.h"
#include "core/InputQueryDlg.h"
#include "core/LogViewForm.h"
#include "core/MessageBoxes.h"
#include "core/Services.h"
#include "foundation/DateTimeFormat.h"
#include "foundation/qDataSources.h"
#include "platform/db/tests/DbTestUtil.h"
#include "testing/ModalAnswer.h"
#include "testing/ProgramDateForm.h"

#include <QDateEdit>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using TestSupport::AnswerNextModal;

TEST(InputQuery, OkClosesOnlyWithTextUnlessEmptyIsAllowed)
{
    struct TCase { const char *Text; bool EnableEmpty; bool Trims; bool Closes; const char *Value; };
    const TCase cases[] = {
        {"", false, false, false, ""},      {"", true, false, true, ""},
        {"  ", false, false, true, "  "},   {"  ", false, true, false, ""},
        {" Shop ", false, false, true, " Shop "}, {" Shop ", false, true, true, "Shop"},
    };
    for (const TCase &c : cases) {
        std::unique_ptr<TInputQueryDlg> dialog;
        if (c.Trims)
            dialog = std::make_unique<TInputStringDialog>("Name", "Name :", c.Text, c.EnableEmpty);
        else
            dialog = std::make_unique<TInputQueryDlg>("Name", "Name :", c.Text, c.EnableEmpty);
        dialog->TryAccept();
        EXPECT_EQ(dialog->result() == QDialog::Accepted, c.Closes) << "'" << c.Text << "' " << c.EnableEmpty << c.Trims;
        EXPECT_EQ(dialog->Value(), c.Value);
    }

    QString value = "Bar";
    AnswerNextModal([](QWidget *dialog) {
        static_cast<TInputQueryDlg *>(dialog)->Edit()->setText("  Terrace  ");
        static_cast<TInputQueryDlg *>(dialog)->TryAccept();
    });
    EXPECT_TRUE(QueryStringEx("Name", "Name :", value, false));
    EXPECT_EQ(value, "Terrace");
    AnswerNextModal([](QWidget *dialog) { static_cast<QDialog *>(dialog)->reject(); });
    EXPECT_FALSE(QueryString("Name", "Name :", value, false));
    EXPECT_EQ(value, "Terrace");
}

TEST(DateRange, ChoicesAcrossWeekMonthAndYearEnds)
{
    using C = TPeriodChoice;
    struct TCase { const char *Today; C Choice; int Month; const char *From; const char *Until; };
    const TCase cases[] = {
        {"2024-03-15", C::Today, 0, "2024-03-15", "2024-03-15"},
        {"2024-03-15", C::Yesterday, 0, "2024-03-14", "2024-03-14"},
        {"2024-03-15", C::FromStartOfWeek, 0, "2024-03-11", "2024-03-15"},
        {"2024-03-17", C::FromStartOfWeek, 0, "2024-03-11", "2024-03-17"},   // a Sunday: six days back
        {"2024-03-17", C::LastWeek, 0, "2024-03-04", "2024-03-10"},
        {"2024-03-15", C::FromStartOfMonth, 0, "2024-03-01", "2024-03-15"},
        {"2024-03-15", C::LastMonth, 0, "2024-02-01", "2024-02-29"},        // leap year
        {"2023-03-05", C::LastMonth, 0, "2023-02-01", "2023-02-28"},
        {"2100-03-01", C::LastMonth, 0, "2100-02-01", "2100-02-28"},        // no leap year
        {"2000-03-31", C::LastMonth, 0, "2000-02-01", "2000-02-29"},
        {"2024-03-15", C::Month, 0, "2024-03-01", "2024-03-31"},
        {"2024-03-15", C::Month, 11, "2023-11-01", "2023-11-30"},           // later month: last year
        {"2024-03-15", C::Month, 3, "2024-03-01", "2024-03-31"},
        {"2024-01-01", C::Yesterday, 0, "2023-12-31", "2023-12-31"},
        {"2024-01-01", C::FromStartOfWeek, 0, "2024-01-01", "2024-01-01"},  // a Monday
        {"2024-01-01", C::LastWeek, 0, "2023-12-25", "2023-12-31"},
        {"2024-01-01", C::LastMonth, 0, "2023-12-01", "2023-12-31"},
        {"2024-01-31", C::Month, 2, "2023-02-01", "2023-02-28"},
        {"2024-12-31", C::Month, 12, "2024-12-01", "2024-12-31"},
    };
    for (const TCase &c : cases) {
        const TDatePeriod period = PeriodOfChoice(c.Choice, QDate::fromString(c.Today, Qt::ISODate), c.Month);
        EXPECT_EQ(period.From, QDate::fromString(c.From, Qt::ISODate)) << c.Today << " " << int(c.Choice) << " " << c.Month;
        EXPECT_EQ(period.Until, QDate::fromString(c.Until, Qt::ISODate)) << c.Today << " " << int(c.Choice) << " " << c.Month;
    }
}

TEST(DateRange, DialogMonthListAndSwappedDates)
{
    TDateRange dialog(nullptr, QDate(2024, 3, 15));
    EXPECT_EQ(dialog.FromDate(), QDate(2024, 3, 15));
    dialog.ChooseMonth(11);
    EXPECT_EQ(dialog.FromDate(), QDate(2023, 11, 1));
    EXPECT_EQ(dialog.UntilDate(), QDate(2023, 11, 30));
    dialog.Choose(TPeriodChoice::Yesterday);   // clears the month list
    EXPECT_EQ(dialog.ChosenMonth(), 0);
    dialog.Choose(TPeriodChoice::Month);       // none chosen: this month, now shown in the list
    EXPECT_EQ(dialog.ChosenMonth(), 3);
    EXPECT_EQ(dialog.UntilDate(), QDate(2024, 3, 31));

    QDate from(2024, 1, 1), until(2024, 1, 2);
    AnswerNextModal([](QWidget *shown) {
        auto *range = static_cast<TDateRange *>(shown);
        EXPECT_EQ(range->FromDate(), QDate(2024, 1, 1));   // the given dates are shown
        range->SetDates(QDate(2024, 3, 10), QDate(2024, 3, 1));
        range->accept();
    });
    ASSERT_TRUE(GetDateRange(from, until));
    EXPECT_EQ(from, QDate(2024, 3, 1));
    EXPECT_EQ(until, QDate(2024, 3, 10));
}

TEST(DateRange, BoxesAndTextsShowTheProgramsOneDateForm)
{
    const TFormatSettings saved = ProgramFormatSettings();
    const struct { const char *Pattern; char Separator; const char *Box; const char *Text; } cases[] = {
        {"dd/mm/yyyy", '.', "dd.MM.yyyy HH:mm", "02.05.2024 06:07:08"},
        {"m/d/yy", '/', "M/d/yy HH:mm", "5/2/24 06:07:08"},
        {"yyyy-mm-dd", '-', "yyyy-MM-dd HH:mm", "2024-05-02 06:07:08"},
    };
    for (const auto &c : cases) {
        TFormatSettings settings;
        settings.ShortDateFormat = QString::fromLatin1(c.Pattern);
        settings.DateSeparator = QChar::fromLatin1(c.Separator);
        SetProgramFormatSettings(settings);
        QDateEdit box;
        UseProgramDateFormat(box, true);
        EXPECT_EQ(box.displayFormat(), c.Box) << c.Pattern;
        const QDateTime moment(QDate(2024, 5, 2), QTime(6, 7, 8));
        EXPECT_EQ(ProgramDateTimeText(moment), c.Text) << c.Pattern;
        EXPECT_TRUE(QString::fromLatin1(c.Text).startsWith(ProgramDateText(moment.date()))) << c.Pattern;
    }
    SetProgramFormatSettings(saved);
}

// A date typed into the box is its date once the user presses Enter or leaves the box; text that
// is no date (or lies outside the box's range) gives the old date back.
TEST(DateBox, TakesATypedDate)
{
    const TestSupport::TProgramDateForm form("dd/mm/yyyy", u'/');
    struct Case { const char *typed; bool enter; QDate expected; bool noDate = false; };
    const Case cases[] = {
        {"20/12/2026", true, {2026, 12, 20}},
        {"20.12.26", true, {2026, 12, 20}},
        {"20122026", false, {2026, 12, 20}},
        {"3-1-27", false, {2027, 1, 3}},
        {"31.02.2026", true, {2026, 12, 17}},
        {"2/1/1900", true, {2026, 12, 17}},
        // A box whose minimum stands for no date: cleared it is no date, and it still reads typing.
        {"", false, {2000, 1, 1}, true},
        {"20.12.26", false, {2026, 12, 20}, true},
    };
    for (const auto &c : cases) {
        QWidget window;
        auto *box = new TDateBox(&window);
        auto *other = new QLineEdit(&window);
        box->setMinimumDate(QDate(2000, 1, 1));
        if (c.noDate)
            box->setSpecialValueText(QStringLiteral(" "));
        box->setDate(QDate(2026, 12, 17));
        window.show();
        box->setFocus();
        ASSERT_TRUE(QTest::qWaitFor([&] { return box->hasFocus(); }));
        auto *edit = box->findChild<QLineEdit *>();
        ASSERT_NE(edit, nullptr);
        edit->selectAll();
        if (*c.typed)
            QTest::keyClicks(box, QString::fromLatin1(c.typed));
        else
            QTest::keyClick(box, Qt::Key_Backspace);
        if (c.enter)
            QTest::keyClick(box, Qt::Key_Return);
        else
            other->setFocus();
        ASSERT_TRUE(QTest::qWaitFor([&] { return c.enter || !box->hasFocus(); }));
        EXPECT_EQ(box->date(), c.expected) << c.typed;
        EXPECT_EQ(box->text(), c.expected == box->minimumDate() && c.noDate ? QStringLiteral(" ") : ProgramDateText(c.expected)) << c.typed;
    }
}

// A date and time typed into the box: a date alone keeps the box's time, a time alone its date;
// what is neither, or lies after the box's latest moment, gives the old value back.
TEST(DateTimeBox, TakesATypedDateAndTime)
{
    const TestSupport::TProgramDateForm form("dd/mm/yyyy", u'/');
    const QDateTime shown(QDate(2026, 12, 17), QTime(9, 15));
    struct Case { const char *typed; QDateTime expected; };
    const Case cases[] = {
        {"20/12/2026 14:30", {QDate(2026, 12, 20), QTime(14, 30)}},
        {"20.12.26 7:05", {QDate(2026, 12, 20), QTime(7, 5)}},
        {"20122026", {QDate(2026, 12, 20), QTime(9, 15)}},
        {"14:30", {QDate(2026, 12, 17), QTime(14, 30)}},
        {"20/12/2026 25:00", shown},
        {"31.02.2026 10:00", shown},
        {"20/12/2027 10:00", shown},   // after the latest moment
    };
    for (const auto &c : cases) {
        QWidget window;
        auto *box = new TDateTimeBox(&window);
        auto *other = new QLineEdit(&window);
        box->setMaximumDateTime(QDateTime(QDate(2027, 1, 1), QTime(0, 0)));
        box->setDateTime(shown);
        window.show();
        box->setFocus();
        ASSERT_TRUE(QTest::qWaitFor([&] { return box->hasFocus(); }));
        box->findChild<QLineEdit *>()->selectAll();
        QTest::keyClicks(box, QString::fromLatin1(c.typed));
        other->setFocus();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !box->hasFocus(); }));
        EXPECT_EQ(box->dateTime(), c.expected) << c.typed;
        EXPECT_EQ(box->text(), ProgramDateText(c.expected.date()) + c.expected.toString(" HH:mm")) << c.typed;
    }
}

TEST(Confirmations, DeleteAndWarningAskTheBoxes)
{
    QList<QPair<int, QString>> asked;
    int answer = MessageBoxes::YesButton;
    MessageBoxes::SetHook([&](MessageBoxes::TBoxKind kind, const QString &text, int) {
        asked.append({int(kind), text});
        return answer;
    });
    EXPECT_TRUE(CanDelete());
    EXPECT_EQ(asked.last().second, "Deleting record cannot be undone.\r\nAre you sure you want to delete?");
    answer = MessageBoxes::NoButton;
    EXPECT_FALSE(CanDelete("Delete the group Bar?"));
    EXPECT_EQ(asked.last().second, "Delete the group Bar?");
    answer = 0;   // dismissed
    EXPECT_FALSE(ConfirmWarningDlg("Overwrite?"));
    EXPECT_EQ(asked.last().first, int(MessageBoxes::bkWarning));
    MessageBoxes::SetHook({});

    TDeleteDlg dialog;
    AnswerNextModal([](QWidget *shown) {
        // "No" is the default: Enter would not delete.
        for (QPushButton *button : shown->findChildren<QPushButton *>())
            EXPECT_EQ(button->isDefault(), button->text() == "No") << qPrintable(button->text());
        static_cast<QDialog *>(shown)->accept();
    });
    EXPECT_EQ(dialog.exec(), QDialog::Accepted);
}

TEST(LogView, ShowsTheLines)
{
    AnswerNextModal([](QWidget *shown) {
        auto *form = static_cast<TLogViewForm *>(shown);
        EXPECT_EQ(form->windowTitle(), "Import Log");
        EXPECT_EQ(form->Memo()->toPlainText(), "Bad format of line 2\nBad format of line 5");
        EXPECT_TRUE(form->Memo()->isReadOnly());
        form->reject();
    });
    ShowMemo({"Bad format of line 2", "Bad format of line 5"});
}

TEST(GlyphButton, StockGlyphsAndCustomImage)
{
    TCorelGlyphButton button("&OK", glOK);
    EXPECT_EQ(button.size(), QSize(75, 25));
    EXPECT_GT(button.GlyphWidth(), 0);
    button.SetGlyphKind(glNone);
    EXPECT_EQ(button.GlyphWidth(), 0);
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(QColor(0x80, 0x80, 0x00));
    image.setPixel(1, 1, qRgb(255, 0, 0));
    button.SetImage(QPixmap::fromImage(image));
    button.SetGlyphKind(glCustom);
    EXPECT_EQ(button.GlyphWidth(), 8);
    const QImage glyph = button.Glyph().toImage().convertToFormat(QImage::Format_ARGB32);
    EXPECT_EQ(qAlpha(glyph.pixel(0, 0)), 0);     // olive is transparent
    EXPECT_EQ(qAlpha(glyph.pixel(1, 1)), 255);
    button.grab();   // paints without a fault
}

namespace CsvEditorTests {

// Products 1 Bread and 2 Wine; codes from the in-store price prefix 21 are cut to seven digits.
class TFakeProducts : public IProductLookup {
public:
    bool FindProduct(int plu, TProductFacts &facts) override
    {
        if (plu == 1)
            facts = {1, "BR-1", "Bread"};
        else if (plu == 2)
            facts = {2, "WI-2", "Wine"};
        else
            return false;
        return true;
    }
    QString ProductCode(const QString &barcode) override { return barcode.startsWith("21") ? barcode.left(7) : barcode; }
};

class CsvEditor : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Dir.isValid());
        TFieldDefs defs;
        defs.Add("N_PLU", ftInteger);
        defs.Add("PACKAGEID", ftInteger);
        defs.Add("C_BARCODE", ftString, 20);
        defs.Add("QTY", ftInteger);
        DbTest::CreateTable(Dir.path(), "rtBarcode.DBF", defs);
        auto table = DbTest::OpenTable(Dir.path(), "rtBarcode.DBF");
        // A box of six breads, a single bottle, a weighed bread, a barcode of a product that is gone.
        const struct { int Plu; const char *Code; int Qty; } rows[] = {
            {1, "5400000000016", 6}, {2, "5400000000023", 0}, {1, "2100001", 1}, {77, "5400000000771", 1}};
        for (const auto &row : rows) {
            table->Append();
            table->FieldByName("N_PLU").SetAsInteger(row.Plu);
            table->FieldByName("C_BARCODE").SetAsString(row.Code);
            table->FieldByName("QTY").SetAsInteger(row.Qty);
            table->Post();
        }
        Services().ProductLookup.Provide(std::make_shared<TFakeProducts>());
        File = Dir.filePath("count.csv");
        QFile file(File);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("5400000000016;2\r\n"        // 2 boxes of 6
                   "5400000000023\t\t3\r\n"     // pack quantity 0 counts as 1
                   "5400000000016,abc\r\n"      // no whole quantity
                   "9999999999999  1\r\n"       // unknown barcode
                   "5400000000771 1\r\n"        // unknown product
                   "5400000000016|4\r\n"        // no separator
                   "2100001049950 ;; 1; extra\r\n"   // a price barcode
                   "5400000000023 0\r\n");      // no items
        file.close();
        Original = ReadAll();
    }
    void TearDown() override { Services().ProductLookup.Provide(nullptr); }
    QByteArray ReadAll() const
    {
        QFile file(File);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // "Accept|Items|Description" of each row.
    static QStringList Rows(TCSVEditor &editor)
    {
        QStringList rows;
        TqDataSource &grid = editor.DataSource();
        for (int r = 0; r < grid.rowCount(); ++r) {
            const auto value = [&](int tag) { return grid.GetValue(grid.RecordOfRow(r), tag).toString(); };
            rows << QString(grid.GetValue(grid.RecordOfRow(r), 3).toBool() ? "+" : "-") + u'|' + value(7) + u'|' + value(10);
        }
        return rows;
    }

    QTemporaryDir Dir;
    QString File;
    QByteArray Original;
};

} // namespace CsvEditorTests

using namespace CsvEditorTests;

TEST_F(CsvEditor, BadLinesAreMarkedAndNeverTaken)
{
    QList<TCSVLine> lines;
    QStringList log;
    ASSERT_TRUE(ReadQuantityFile(File, lines, &log));
    ASSERT_EQ(lines.size(), 8);
    EXPECT_EQ(lines[0], (TCSVLine{"5400000000016", 2}));
    EXPECT_EQ(lines[2], TCSVLine{});
    EXPECT_EQ(lines[6], (TCSVLine{"2100001049950", 1}));
    EXPECT_EQ(log, (QStringList{"Bad format of line 3", "Bad format of line 6"}));
    EXPECT_FALSE(ReadQuantityFile(Dir.filePath("none.csv"), lines));

    TCSVEditor editor(nullptr, Dir.path());
    editor.SetLines(lines);
    EXPECT_EQ(Rows(editor), (QStringList{"+|12|Bread", "+|3|Wine", "-|0|Bad format of line", "-|0|Unknown barcode",
                                         "-|0|Unknown product", "-|0|Bad format of line", "+|1|Bread", "-|0|Wine"}));

    // The user's edits: a quantity is checked again; a mark on a bad line does not hold.
    TqDataSource &grid = editor.DataSource();
    const int qty = 3, accept = 1;   // columns
    EXPECT_FALSE(grid.flags(grid.index(0, 2)).testFlag(Qt::ItemIsEditable));
    ASSERT_TRUE(grid.setData(grid.index(1, qty), 5, Qt::EditRole));
    ASSERT_TRUE(grid.setData(grid.index(3, accept), Qt::Checked, Qt::CheckStateRole));
    ASSERT_TRUE(grid.setData(grid.index(0, accept), Qt::Unchecked, Qt::CheckStateRole));
    const QStringList rows = Rows(editor);
    EXPECT_EQ(rows[0], "-|12|Bread");
    EXPECT_EQ(rows[1], "+|5|Wine");
    EXPECT_EQ(rows[3], "-|0|Unknown barcode");
    EXPECT_EQ(editor.AcceptedLines(), (QList<TCSVLine>{{"5400000000023", 5}, {"2100001049950", 1}}));

    const QString sheet = Dir.filePath("lines");
    editor.ExportTo(sheet);
    QFile exported(sheet + ".xlsx");
    ASSERT_TRUE(exported.open(QIODevice::ReadOnly));
    EXPECT_TRUE(exported.read(2) == "PK");
    EXPECT_EQ(ReadAll(), Original);   // the source file is never written
}

// A spreadsheet's file (the UTF-8 mark first) is read as UTF-8 after the mark, any other as
// 8-bit text; a quantity beyond a stored one and an overlong line are refused with their line.
TEST_F(CsvEditor, FilesWithTheMarkAndLinesBeyondWhatAQuantityHolds)
{
    const QString marked = Dir.filePath("marked.csv");
    DbTest::WriteFile(marked, "\xEF\xBB\xBF" "5400000000016;2\n"
                              "caf\xC3\xA9;2147483647\n"
                              "5400000000016;-2147483647\n"
                              "5400000000016;2147483648\n"
                              "5400000000016;-000000000000000000000099999999999\n"
                              "5400000000016;1;" + QByteArray(300, 'x') + "\n");
    QList<TCSVLine> lines;
    QStringList log;
    ASSERT_TRUE(ReadQuantityFile(marked, lines, &log));
    EXPECT_EQ(lines, (QList<TCSVLine>{{"5400000000016", 2}, {QStringLiteral("caf\u00e9"), 2147483647}, {"5400000000016", -2147483647}, {}, {}, {}}));
    EXPECT_EQ(log, (QStringList{"The quantity of line 4 is beyond 2147483647", "The quantity of line 5 is beyond 2147483647",
                                "Line 6 is longer than 256 characters"}));
    const QString plain = Dir.filePath("plain.csv");
    DbTest::WriteFile(plain, "caf\xE9 3\r\n");
    ASSERT_TRUE(ReadQuantityFile(plain, lines));
    EXPECT_EQ(lines, (QList<TCSVLine>{{QStringLiteral("caf\u00e9"), 3}}));
}

TEST_F(CsvEditor, OkTakesTheAcceptedLinesAndCancelEmptiesTheList)
{
    QList<TCSVLine> lines;
    ASSERT_TRUE(ReadQuantityFile(File, lines));
    {
        // No accepted row: "OK" does nothing.
        TCSVEditor editor(nullptr, Dir.path());
        editor.SetLines({{"9999999999999", 1}});
        editor.TryAccept();
        EXPECT_NE(editor.result(), QDialog::Accepted);
    }
    // The editor the callers open reads the data module's retail folder.
    TDravikData data;
    data.RetailPath = Dir.path() + u'/';
    SetDravikData(&data);
    QList<TCSVLine> list = lines;
    AnswerNextModal([](QWidget *shown) { static_cast<TCSVEditor *>(shown)->TryAccept(); });
    EXPECT_TRUE(EditCSVFile(File, list));
    EXPECT_EQ(list, (QList<TCSVLine>{{"5400000000016", 2}, {"5400000000023", 3}, {"2100001049950", 1}}));

    list = lines;
    AnswerNextModal([](QWidget *shown) { static_cast<QDialog *>(shown)->reject(); });
    EXPECT_FALSE(EditCSVFile(File, list));
    EXPECT_TRUE(list.isEmpty());
    EXPECT_EQ(ReadAll(), Original);
    SetDravikData(nullptr);
}
