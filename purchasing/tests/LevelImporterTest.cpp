#include "core/MessageBoxes.h"
#include "purchasing/stock/LevelImporter.h"
#include "purchasing/tests/StockLevelsFixture.h"

#include <QFile>
#include <QFileInfo>
#include <QStandardItemModel>

namespace {

using StockLevelTesting::StockLevels;

QString Golden(const char *name)
{
    QFile file(QFileInfo(QString::fromUtf8(__FILE__)).dir().filePath(QStringLiteral("golden/") + QString::fromLatin1(name)));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name;
    return QString::fromUtf8(file.readAll());
}

// Answers the boxes: records every text, says `answer` to the level question.
class LevelImport : public StockLevels {
protected:
    void SetUp() override
    {
        StockLevels::SetUp();
        AddLevels({{1, "Shop"}});
        MessageBoxes::SetHook([this](MessageBoxes::TBoxKind, const QString &text, int) {
            Boxes << text;
            return Answer;
        });
    }
    void TearDown() override { MessageBoxes::SetHook({}); }

    // The dialog's rows: PLU and the level cells, joined by blanks.
    static QStringList RowTexts(const TLevelImporter &importer)
    {
        QStringList rows;
        for (int row = 0; row < importer.Rows().rowCount(); ++row) {
            QStringList cells;
            for (int column = 1; column < importer.Rows().columnCount(); ++column)
                if (column != 2 && column != 3)
                    cells << importer.Rows().item(row, column)->text();
            rows << cells.join(u' ');
        }
        return rows;
    }

    QStringList Boxes;
    int Answer = MessageBoxes::YesButton;
};

// Every header fault is a box and no dialog; nothing is imported.
TEST_F(LevelImport, HeaderFaultsEndTheImport)
{
    struct Case {
        QStringList Lines;
        const char *Box;
    };
    const std::vector<Case> cases{
        {{"Product,Shop"}, "File is empty"},
        {{"Product", "PLU"}, "File header has bad format : Product"},
        {{"Product,", "PLU,Min"}, "File header has bad format : Product,"},
        {{"Product,Shop,", "PLU,Min"}, "File header has bad format : PLU,Min"},
        {{",Product,Shop", "Min,PLU,Max"}, "File header has bad format : Min,PLU,Max"},
        {{"Product,Shop", "Code,Min"}, "Can not find key field in CSV header : Code,Min"},
        {{"Product;Shop;", "PLU;Low;Max", "1001;1;2"}, "Unknown column name : Low"},
        {{"Product,Shop", "EAN,Max"}, "Can not open barcode table"},
    };
    auto list = Open();
    for (const Case &c : cases) {
        Boxes.clear();
        TLevelImporter importer(*list);
        EXPECT_FALSE(importer.LoadLines(c.Lines)) << c.Box;
        EXPECT_EQ(Boxes, QStringList{QString::fromLatin1(c.Box)});
    }
    EXPECT_TRUE(LimitsByDbfread().isEmpty());
}

// A file of the two header lines opens with no rows and no log.
TEST_F(LevelImport, TwoLineFileOpensEmpty)
{
    auto list = Open();
    TLevelImporter importer(*list);
    ASSERT_TRUE(importer.LoadLines({"Product;Shop;", "PLU;Min;Max"}));
    EXPECT_EQ(importer.Rows().rowCount(), 0);
    EXPECT_TRUE(importer.LogText().isEmpty());
    EXPECT_TRUE(Boxes.isEmpty());
}

// Rows are checked in order, refused ones logged with the file's third line as row 2; a missing
// level is created on "Yes"; blank limits leave the stored value, 0 stores 0; MIN anywhere in a
// column name makes a minimum column, also beside MAX.
TEST_F(LevelImport, RowsAreCheckedLoggedAndStored)
{
    AddLimits({{1002, 1, 7, 30}});
    auto list = Open();
    TLevelImporter importer(*list);
    ASSERT_TRUE(importer.LoadLines({
        "Product,,Shop,,store,",
        "PLU,Name,Min,Max,maximum,MaxMin",
        "1001,Cola,2,10,50,5",
        "\"1002\",Milk,1,1,1,1",
        "1002,Milk,1,2,3",
        "9999,Nothing,1,1,1,1",
        "1004,Tea,1,1,1,1",
        "1003,Bread,1,1,1,1",
        "1002,Milk, 3,-1,,",
        "1002,Milk,4 ,1,,",
        "1002;Milk; 3;;0;",
    }));
    EXPECT_EQ(Boxes, QStringList{"Stock level does not exisis : store\nDo you want to create it?"});
    EXPECT_EQ(importer.LogText(), Golden("LevelImportRows.log"));
    EXPECT_EQ(RowTexts(importer), (QStringList{"1001 2 10 50 5", "1002 3  0 "}));
    importer.OkButtonClick();
    EXPECT_EQ(importer.result(), QDialog::Accepted);
    EXPECT_EQ(list->LevelNameList().GetLevelName(2), QStringLiteral("store"));
    EXPECT_EQ(LimitsByDbfread(), (QStringList{"1002 1 3 30", "1001 1 2 10", "1001 2 5 50", "1002 2 0 0"}));
}

// The product section is the first with a PLU or EAN column, PLU winning within it; a section the
// user does not create is neither shown nor imported; a name with a leading blank is another name.
TEST_F(LevelImport, KeyColumnsAndUncreatedLevels)
{
    TFieldDefs fields;
    fields.Add(QStringLiteral("C_BARCODE"), ftString, 20);
    fields.Add(QStringLiteral("N_PLU"), ftInteger);
    TIndexDefs indexes;
    indexes.Add(QStringLiteral("C_BARCODE"), QStringLiteral("C_BARCODE"));
    DbTest::CreateTable(Retail, QStringLiteral("rtBarcode.DBF"), fields, 3, indexes);
    {
        auto barcodes = DbTest::OpenTable(Retail, QStringLiteral("rtBarcode.DBF"));
        barcodes->Append();
        barcodes->FieldByName("C_BARCODE").SetAsString(QStringLiteral("5400000000017"));
        barcodes->FieldByName("N_PLU").SetAsInteger(1001);
        barcodes->Post();
    }
    Answer = MessageBoxes::NoButton;
    auto list = Open();
    {
        TLevelImporter importer(*list);
        ASSERT_TRUE(importer.LoadLines({"Product,,Shop", "EAN,PLU,Max", "5400000000017,1002,9"}));
        EXPECT_NE(importer.Sections().PLUField, nullptr);
        EXPECT_EQ(importer.Sections().EANField, nullptr);
        EXPECT_EQ(RowTexts(importer), QStringList{"1002 9"});
    }
    {
        TLevelImporter importer(*list);
        ASSERT_TRUE(importer.LoadLines({"Product, Shop,Other", "EAN,PLU,Max", "5400000000017,1,2", "4000000000000,1,2"}));
        EXPECT_EQ(importer.Sections().PLUField, nullptr);
        EXPECT_NE(importer.Sections().EANField, nullptr);
        EXPECT_EQ(Boxes, (QStringList{"Stock level does not exisis :  Shop\nDo you want to create it?",
                                      "Stock level does not exisis : Other\nDo you want to create it?"}));
        EXPECT_EQ(importer.Rows().columnCount(), 4) << "no level columns";
        EXPECT_EQ(importer.LogText(), Golden("LevelImportEan.log"));
        importer.OkButtonClick();
    }
    EXPECT_EQ(list->LevelNameList().Count(), 1);
    EXPECT_TRUE(LimitsByDbfread().isEmpty());
}

// A row whose "Accept" is cleared leaves its product untouched.
TEST_F(LevelImport, UncheckedRowsAreLeftAlone)
{
    auto list = Open();
    TLevelImporter importer(*list);
    ASSERT_TRUE(importer.LoadLines({"Product;Shop;", "PLU;Min;Max", "1001;1;5", "1002;2;6"}));
    importer.Rows().item(0, 0)->setCheckState(Qt::Unchecked);
    importer.OkButtonClick();
    EXPECT_EQ(LimitsByDbfread(), QStringList{"1002 1 2 6"});
    EXPECT_EQ(list->Find(1002)->GetValue(LevelMaxIndex(1)).toInt(), 6);
}

// Import files are Windows-1252 unless they start with a UTF-8 byte-order mark; any line break.
TEST_F(LevelImport, FilesReadInEitherEncoding)
{
    struct Case {
        QByteArray Bytes;
        QStringList Lines;
    };
    for (const Case &c : {Case{"Caf\xE9;Shop\r\nPLU;Max\r1001;2\n", {"Caf\u00E9;Shop", "PLU;Max", "1001;2"}},
                          Case{"\xEF\xBB\xBF" "Caf\xC3\xA9;Shop\nPLU;Max", {"Caf\u00E9;Shop", "PLU;Max"}}}) {
        QFile file(QDir(Stock).filePath("levels.csv"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(c.Bytes);
        file.close();
        EXPECT_EQ(ReadImportLines(file.fileName()), c.Lines);
    }
}

} // namespace
