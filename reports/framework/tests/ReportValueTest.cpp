#include "reports/framework/ReportValue.h"

#include "foundation/Money.h"
#include "platform/script/PublishedValues.h"
#include "reports/framework/tests/ReportValuesWriter.h"
#include "testing/LogCapture.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace ReportValueTests {

// A cell publishing a money, an integer and a float value; the derived cell adds one of its own.
class TTestCell : public IPublishedObject {
public:
    Money Amount() const { return FAmount; }
    int Qty() const { return FQty; }
    void SetQty(int value) { FQty = value; }
    double Weight() const { return 1.25; }

    static const TPublishedClass &Published()
    {
        static const TPublishedClass table = [] {
            TPublishedClass t(QStringLiteral("TTestCell"));
            t.Add(QStringLiteral("Amount"), TPublishedKind::Money, &TTestCell::Amount);
            t.Add(QStringLiteral("Qty"), TPublishedKind::Integer, &TTestCell::Qty, &TTestCell::SetQty);
            t.Add(QStringLiteral("Weight"), TPublishedKind::Float, &TTestCell::Weight);
            return t;
        }();
        return table;
    }
    const TPublishedClass &PublishedClass() const override { return Published(); }

    Money FAmount = Money::Parse(u"12.5");
    int FQty = 3;
};

class TTestCellEx : public TTestCell {
public:
    QString Unit() const { return QStringLiteral("kg"); }
    static const TPublishedClass &Published()
    {
        static const TPublishedClass table = [] {
            TPublishedClass t(QStringLiteral("TTestCellEx"), &TTestCell::Published());
            t.Add(QStringLiteral("Unit"), TPublishedKind::Text, &TTestCellEx::Unit);
            return t;
        }();
        return table;
    }
    const TPublishedClass &PublishedClass() const override { return Published(); }
};

std::vector<TReportValueRow> FixtureRows()
{
    return {
        {1, dkSales, "Amount", "Amount", false, true, "", "", 80},
        {2, dkSales, "Quantity", "QTY", false, true, "I"},
        {3, dkSales, "Average ticket", "AvgTicket", false, false, "$", "0.00", 0, "function AvgTicket(Cell: TSalesCell): Currency;"},
        {4, dkSales, "Growth", "AmountGrowth", true, false, "$", "", 0, "function AmountGrowth(A, B: TSalesCell): Currency;", true},
        {5, dkPerconnel, "Hours worked", "Hours", false, true, "@"},
        {6, dkSales, "Unit", "Unit", false, true, "N", "", -5},
        {7, dkSales, "Remark", "Remark", false, false, "A", "", 0, "function Remark(Cell: TSalesCell): String;", false},
        {8, dkSales, "Amount growth", "Amount", true, true},
    };
}

// Renames a field in a table's header, as a table of another layout would have it.
void RenameField(const QString &file, const QByteArray &from, const QByteArray &to)
{
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    QByteArray bytes = f.readAll();
    const qsizetype at = bytes.indexOf(from);
    ASSERT_GT(at, 0);
    bytes.replace(at, from.size(), to);
    f.seek(0);
    f.write(bytes);
}

} // namespace ReportValueTests

using namespace ReportValueTests;

class ReportValueTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(FDir.isValid());
        WriteReportValuesTable(FDir.path(), FixtureRows());
        FModule.Load(FDir.path());
        ASSERT_EQ(FModule.Values().size(), 8u);
    }
    const TReportValue &Value(int id) const { return *FModule.FindValue(id); }

    QTemporaryDir FDir;
    TReportValueModule FModule;
};

TEST_F(ReportValueTest, RowsBecomeValuesWithTheirDefaults)
{
    const TReportValue &amount = Value(1);
    EXPECT_EQ(amount.DataType, u'$');
    EXPECT_EQ(amount.Format, "0.00;-0.00; ");
    EXPECT_EQ(amount.Width, 80);
    EXPECT_EQ(amount.ReportType, dkSales);
    EXPECT_EQ(Value(2).DataType, u'I');
    EXPECT_EQ(Value(2).Format, "0;-0; ");
    EXPECT_EQ(Value(3).Format, "0.00");
    // The script is kept only for values that are no property; SHOWTOTAL Null reads false.
    EXPECT_TRUE(Value(3).Func.startsWith("function AvgTicket"));
    EXPECT_TRUE(Value(1).Func.isEmpty());
    EXPECT_FALSE(Value(3).ShowTotal);
    EXPECT_TRUE(Value(4).ShowTotal);
    EXPECT_EQ(FModule.FindValue(99), nullptr);

    TReportValueList list;
    FModule.GetValueList(list, dkSales, false);
    QList<int> ids;
    for (const TReportValue *value : list)
        ids << value->Id;
    EXPECT_EQ(ids, QList<int>({1, 2, 3, 6, 7}));
    FModule.GetValueList(list, dkSales, true);
    ASSERT_EQ(list.Count(), 2);
    EXPECT_EQ(list.Items(0)->Id, 4);

    // Names match without regard to case, but the property flag must match too.
    FModule.GetValueList(list, dkSales, false);
    EXPECT_TRUE(list.HasValue("qty", true));
    EXPECT_FALSE(list.HasValue("Qty", false));
    EXPECT_TRUE(list.HasValue("AVGTICKET", false));
    EXPECT_FALSE(list.HasValue("Hours", true));
}

TEST_F(ReportValueTest, ColumnsByDataType)
{
    using S = TReportColumnSetup;
    struct Case {
        int id;
        S::TValueType type;
        S::TEditor editor;
        Qt::Alignment alignment;
        QString displayFormat;
        bool groupTotal, footerTotal;
        QString totalText;   // what the group total shows for a sum of 90.5 (days for '@')
    };
    const Case cases[] = {
        {1, S::Float, S::FloatSpin, Qt::AlignRight, "0.00;-0.00; ", true, true, "90.50"},
        {2, S::Integer, S::IntegerSpin, Qt::AlignRight, "0;-0; ", true, true, "91"},
        {3, S::Float, S::FloatSpin, Qt::AlignRight, "0.00", true, true, "n/a"},   // a script without SHOWTOTAL
        {4, S::Float, S::FloatSpin, Qt::AlignRight, "0.00;-0.00; ", true, true, "90.50"},
        {5, S::Float, S::TextEdit, Qt::AlignRight, "", true, true, "2172:00"},
        {6, S::Text, S::TextEdit, Qt::AlignRight, "", true, false, "n/a"},
        {7, S::Text, S::TextEdit, Qt::AlignLeft, "", false, false, ""},
    };
    for (const Case &c : cases) {
        const TReportValue &value = Value(c.id);
        S column;
        column.Width = 64;
        value.SetupColumn(column);
        EXPECT_EQ(column.Caption, value.Title) << c.id;
        EXPECT_EQ(column.Value, &value) << c.id;
        EXPECT_EQ(column.Width, value.Width > 0 ? value.Width : 64) << c.id;
        EXPECT_EQ(column.ValueType, c.type) << c.id;
        EXPECT_EQ(column.Editor, c.editor) << c.id;
        EXPECT_EQ(column.Alignment, c.alignment) << c.id;
        EXPECT_EQ(column.DisplayFormat, c.displayFormat) << c.id;
        EXPECT_EQ(column.GroupTotal.has_value(), c.groupTotal) << c.id;
        EXPECT_EQ(column.FooterTotal.has_value(), c.footerTotal) << c.id;
        if (column.GroupTotal) {
            EXPECT_EQ(value.TotalText(*column.GroupTotal, 90.5), c.totalText) << c.id;
        }
        if (column.FooterTotal) {
            EXPECT_EQ(value.TotalText(*column.FooterTotal, 90.5), c.totalText) << c.id;
        }
    }
}

TEST_F(ReportValueTest, CellTexts)
{
    EXPECT_EQ(Value(1).DisplayText(QVariant::fromValue(Money::Parse(u"-3.456"))), "-3.46");
    EXPECT_EQ(Value(1).DisplayText(0.0), " ");
    EXPECT_EQ(Value(1).DisplayText(QVariant()), "");
    EXPECT_EQ(Value(2).DisplayText(42), "42");
    EXPECT_EQ(Value(5).DisplayText(1.5), "36:00");
    EXPECT_EQ(Value(6).DisplayText(QStringLiteral("kg")), "kg");

    struct Case {
        QVariant days;
        const char *text;
    };
    const Case cases[] = {
        {1.5, "36:00"}, {0.0625, "1:30"}, {QVariant(), ""}, {0.0, "0:00"},
        {2.0 + 59.0 / 1440.0, "48:59"}, {-0.5, "-12:00"}, {QVariant::fromValue(Money::Parse(u"0.25")), "6:00"},
        {QStringLiteral("not a number"), ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(TReportValue::TimeText(c.days), c.text) << c.days.toString().toStdString();
}

TEST_F(ReportValueTest, PropertiesAreReadByNameAndTheLookupIsKept)
{
    TTestCell cell;
    TReportValue amount = Value(1);
    EXPECT_EQ(amount.GetProperty(nullptr), QVariant());
    const QVariant read = amount.GetProperty(&cell);
    ASSERT_EQ(read.metaType(), QMetaType::fromType<Money>());
    EXPECT_EQ(read.value<Money>(), Money::Parse(u"12.5"));
    cell.FAmount = Money::FromInt(7);
    EXPECT_EQ(amount.GetProperty(&cell).value<Money>(), Money::FromInt(7));

    // Names are found without regard to case; writable values can be written by name.
    EXPECT_EQ(Value(2).GetProperty(&cell), QVariant(3));
    TTestCell::Published().Find(u"qty")->Set(cell, 8);
    EXPECT_EQ(cell.Qty(), 8);
    EXPECT_FALSE(TTestCell::Published().Find(u"Weight")->Set);

    // An unknown name gives Null, and the failed lookup is kept for that class ...
    TReportValue unit = Value(6);
    EXPECT_EQ(unit.GetProperty(&cell), QVariant());
    // ... while a class that publishes the name (through its own table) is looked up anew.
    TTestCellEx cellEx;
    EXPECT_EQ(unit.GetProperty(&cellEx), QVariant(QStringLiteral("kg")));
    EXPECT_EQ(amount.GetProperty(&cellEx).value<Money>(), Money::Parse(u"12.5"));
    EXPECT_EQ(unit.GetProperty(&cell), QVariant());

    TPublishedClass late(QStringLiteral("TLate"));
    struct TLateCell : IPublishedObject {
        const TPublishedClass *Table;
        const TPublishedClass &PublishedClass() const override { return *Table; }
    } lateCell;
    lateCell.Table = &late;
    TReportValue bonus = Value(1);
    EXPECT_EQ(bonus.GetProperty(&lateCell), QVariant());
    late.Add(TPublishedValue{QStringLiteral("Amount"), TPublishedKind::Float,
                             [](const IPublishedObject &) { return QVariant(1.0); }, {}});
    EXPECT_EQ(bonus.GetProperty(&lateCell), QVariant()) << "the first lookup is kept";
}

TEST(ReportValueModule, TablesThatCannotBeReadLeaveTheModuleEmptyWithOneLogLine)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = QDir(dir.path()).filePath("RESULTS5.DBF");
    struct Case {
        const char *name;
        std::function<void()> make;
    };
    const Case cases[] = {
        {"missing", [&] { QFile::remove(file); }},
        {"garbage", [&] {
             QFile f(file);
             ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
             f.write(QByteArray(50, 'x'));
         }},
        {"cut", [&] {
             WriteReportValuesTable(dir.path(), FixtureRows());
             QFile f(file);
             ASSERT_TRUE(f.open(QIODevice::ReadWrite));
             ASSERT_TRUE(f.resize(f.size() / 2));
         }},
        {"no FORMAT field", [&] {
             WriteReportValuesTable(dir.path(), FixtureRows());
             RenameField(file, "FORMAT", "FORMXX");
         }},
    };
    for (const Case &c : cases) {
        c.make();
        TReportValueModule module;
        TestSupport::LogCapture log;
        module.Load(dir.path());
        EXPECT_TRUE(module.Values().empty()) << c.name;
        EXPECT_EQ(log.Lines().size(), 1) << c.name << ": " << qPrintable(log.Text());
        EXPECT_TRUE(log.Text().contains("RESULTS5.DBF")) << c.name << ": " << qPrintable(log.Text());
    }
}

TEST(ReportValueModule, OlderTablesWithoutShowTotal)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    WriteReportValuesTable(dir.path(), FixtureRows());
    RenameField(QDir(dir.path()).filePath("RESULTS5.DBF"), "SHOWTOTAL", "SHOWTOTXX");
    TReportValueModule module;
    module.Load(dir.path());
    ASSERT_EQ(module.Values().size(), 8u);
    for (const auto &value : module.Values())
        EXPECT_FALSE(value->ShowTotal) << value->Id;
}
