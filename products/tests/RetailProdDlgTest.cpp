#include "core/Accounts.h"
#include "core/DravikData.h"
#include "core/MessageBoxes.h"
#include "foundation/KeyGen.h"
#include "platform/db/Table.h"
#include "products/GroupsList.h"
#include "products/ProductEditor.h"
#include "products/ProductSelections.h"
#include "products/RetailProdDlg.h"
#include "products/RetailProduct.h"
#include "products/tests/ProductTables.h"
#include "testing/KillHarness.h"
#include "testing/ModalAnswer.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <map>
#include <unistd.h>

namespace RetailProdDlgTests {

// A DBF file as an independent reader sees it: the record bytes by record and the fields' places.
struct TDbfImage {
    std::vector<QByteArray> Records;
    std::map<QString, std::pair<int, int>> Fields;   // name -> offset in the record, length
};

TDbfImage ReadDbf(const QString &path)
{
    QFile file(path);
    TDbfImage image;
    if (!file.open(QIODevice::ReadOnly))
        return image;
    const QByteArray bytes = file.readAll();
    auto u16 = [&bytes](int at) { return int(quint8(bytes[at])) | int(quint8(bytes[at + 1])) << 8; };
    const int count = u16(4) | u16(6) << 16, header = u16(8), length = u16(10);
    int offset = 1;
    for (int at = 32; at + 32 <= header && bytes[at] != '\x0D'; at += 32) {
        const QString name = QString::fromLatin1(bytes.mid(at, 11).constData());
        const int width = quint8(bytes[at + 16]);
        image.Fields[name] = {offset, width};
        offset += width;
    }
    for (int i = 0; i < count; ++i)
        image.Records.push_back(bytes.mid(header + i * length, length));
    return image;
}

QByteArray FileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The fields of one record that differ between two images of a table.
QStringList ChangedFields(const TDbfImage &before, const TDbfImage &after, int record)
{
    QStringList changed;
    for (const auto &[name, place] : after.Fields)
        if (before.Records[size_t(record)].mid(place.first, place.second) != after.Records[size_t(record)].mid(place.first, place.second))
            changed << name;
    changed.sort();
    return changed;
}

// Output of Debian's dbfread on a table: one line a record, the fields asked for, separated by "|".
QString DbfRead(const QString &path, const QStringList &fields)
{
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"),
                 QStringList{QStringLiteral("-c"),
                             QStringLiteral("import sys, dbfread\n"
                                            "for r in dbfread.DBF(sys.argv[1], char_decode_errors='strict'):\n"
                                            "    print('|'.join(str(r[f]).strip() for f in sys.argv[2:]))\n"),
                             path}
                     + fields);
    if (!python.waitForFinished(60000) || python.exitCode() != 0)
        return QStringLiteral("dbfread failed: ") + QString::fromUtf8(python.readAllStandardError());
    return QString::fromUtf8(python.readAllStandardOutput());
}

// Products 1001 Bread (group 2, barcode, a bottle-sized package, a Dutch description), 1002
// Cheese (barcode) and 1003 Wine, in one folder that is data, retail, entrance and client folder;
// languages 1 Dutch and 2 French; counters: products from 2001, packages from 101.
class RetailProdDlgTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Folder = Dir.path() + u'/';
        TTable products;
        // Price level 8 narrow: seven digits with two decimals.
        CreateTypedProductTable(products, Folder, [](TFieldDefs &defs) {
            defs[PR_PRICE1 + 7].DataType = ftBCD;
            defs[PR_PRICE1 + 7].Size = 2;
            defs[PR_PRICE1 + 7].Precision = 7;
        });
        products.Open();
        AppendTypedProduct(products, 1001, "Bread", "2.50", 2, [](TTable &t) { t.Fields(PR_PRICE1 + 2).SetAsCurrencyRaw(27500); });
        AppendTypedProduct(products, 1002, "Cheese", "4.00", 2);
        AppendTypedProduct(products, 1003, "Wine", "7.95", 3);
        products.Close();
        MakeGroupTable(Folder, {{"2", "0", "Bakery"}, {"3", "0", "Drinks"}});
        MakeTable(Folder, "rtBarcode.DBF",
                  {{"N_PLU", ftInteger}, {"PACKAGEID", ftInteger}, {"C_BARCODE", ftString, 20}, {"QTY", ftInteger}, {"ID", ftInteger}},
                  {{1001, 0, "5400000010014", 1, 1}, {1002, 0, "5400000010021", 1, 2}});
        MakeTable(Folder, "rtProdPack.DBF",
                  {{"ID", ftInteger}, {"PACKAGEID", ftInteger}, {"LEVEL", ftInteger}, {"PLU", ftInteger}, {"NAME", ftString, 30},
                   {"QTY", ftInteger}, {"ITEMS_QTY", ftInteger}, {"CONTAIN_ID", ftInteger}, {"WIDTH", ftFloat}, {"HEIGHT", ftFloat},
                   {"DEPTH", ftFloat}, {"WEIGHT", ftFloat}, {"DEFAULT", ftBoolean}, {"NOTORDRBL", ftBoolean}},
                  {{7, 0, 0, 1001, "Loaf", 1, 1, 0, 0.0, 0.0, 0.0, 0.8, true, false}});
        MakeTable(Folder, "rtProdDiscr.DBF",
                  {{"ID", ftInteger}, {"N_LANGUAGE", ftInteger}, {"PLU", ftInteger}, {"C_NAME", ftString, 30},
                   {"C_LONGNAME", ftString, 60}, {"M_DESCRIPT", ftMemo}},
                  {{3, 1, 1001, "Brood", "Brood, 800 g", "Elke ochtend vers."}});
        TTable languages;
        languages.SetDatabaseName(Folder);
        languages.SetTableName("Language.DB");
        languages.FieldDefs().Add("ID", ftInteger);
        languages.FieldDefs().Add("Name", ftString, 32);
        languages.CreateTable();
        languages.Open();
        for (const auto &[id, name] : {std::pair{1, "Dutch"}, std::pair{2, "French"}}) {
            languages.Append();
            languages.Fields(0).SetAsInteger(id);
            languages.Fields(1).SetAsString(name);
            languages.Post();
        }
        languages.Close();
        CreateKeyGenTable(Folder);
        Gen.Open(Folder);
        for (auto [counter, last] : {std::pair{int(KG_PRODUCT_ID), 2000}, std::pair{int(KG_PACKAGE_ID), 100}}) {
            Gen.GenerateKey(counter);
            Gen.AcceptKey(last);
        }
        Data.DataPath = Data.RetailPath = Data.EntrancePath = Data.ClientsPath = Folder;
        Data.CurrentUserName = QStringLiteral("anna");
        SetDravikData(&Data);
        CreateGroupList(Folder);
        MessageBoxes::SetHook([this](MessageBoxes::TBoxKind, const QString &text, int) {
            Boxes << text;
            return MessageBoxes::OkButton;
        });
        Dialog = std::make_unique<TRetailProdDlg>();
        Dialog->KeyGen = &Gen;
    }
    void TearDown() override
    {
        Dialog.reset();
        MessageBoxes::SetHook({});
        DestroyGroupList();
        DestroyProductSelections();
        FreeAccounts();
        FreeProductBaseLists();
        SetDravikData(nullptr);
    }

    QString File(const char *name) const { return Folder + QString::fromLatin1(name); }
    // Every table's bytes, to show that nothing was written.
    std::map<QString, QByteArray> Snapshot() const
    {
        std::map<QString, QByteArray> files;
        for (const QString &name : QDir(Folder).entryList(QDir::Files))
            if (!name.startsWith(QLatin1String("Gen_ID"), Qt::CaseInsensitive))
                files[name] = FileBytes(Folder + name);
        return files;
    }
    int Row(QTableWidget *grid, const QString &text, int column = 0) const
    {
        for (int row = 0; row < grid->rowCount(); ++row)
            if (grid->item(row, column) && grid->item(row, column)->text() == text)
                return row;
        return -1;
    }

    QTemporaryDir Dir;
    QString Folder;
    TKeyGen Gen;
    TDravikData Data;
    QStringList Boxes;
    std::unique_ptr<TRetailProdDlg> Dialog;
};

TEST_F(RetailProdDlgTest, ANewProductIsReadBackAsTheTillsReadIt)
{
    ASSERT_TRUE(Dialog->LoadNew(QStringLiteral("2")));
    EXPECT_TRUE(Dialog->PriorButton->isHidden());
    Dialog->NameEdit->setText(QStringLiteral("Spelt loaf"));
    Dialog->LongNameEdit->setText(QStringLiteral("Spelt loaf, 500 g"));
    Dialog->PriceEdits[0]->setText(QStringLiteral("3.25"));
    // A single loaf and a crate of six that holds it, both new; the barcode is the crate's.
    Dialog->AddPackageButton->click();
    Dialog->PackageGrid->item(0, TRetailProdDlg::pcName)->setText(QStringLiteral("Loaf"));
    Dialog->AddPackageButton->click();
    Dialog->PackageGrid->item(1, TRetailProdDlg::pcName)->setText(QStringLiteral("Crate"));
    Dialog->PackageGrid->item(1, TRetailProdDlg::pcItems)->setText(QStringLiteral("6"));
    auto *contains = qobject_cast<QComboBox *>(Dialog->PackageGrid->cellWidget(1, TRetailProdDlg::pcContains));
    ASSERT_NE(contains, nullptr);
    contains->setCurrentIndex(contains->findText(QStringLiteral("Loaf")));
    Dialog->AddBarcodeButton->click();
    Dialog->BarcodeGrid->item(0, TRetailProdDlg::bcBarcode)->setText(QStringLiteral("5400000020013"));
    auto *package = qobject_cast<QComboBox *>(Dialog->BarcodeGrid->cellWidget(0, TRetailProdDlg::bcPackage));
    package->setCurrentIndex(package->findText(QStringLiteral("Crate")));
    for (const char *language : {"Dutch", "French"}) {
        Dialog->LanguageBox->setCurrentIndex(Dialog->LanguageBox->findText(QString::fromLatin1(language)));
        Dialog->AddDescriptionButton->click();
        Dialog->DescriptionEdit->setPlainText(QStringLiteral("Text %1").arg(QString::fromLatin1(language)));
    }
    Dialog->DescriptionGrid->item(1, TRetailProdDlg::dcName)->setText(QStringLiteral("Pain d'épeautre"));

    ASSERT_TRUE(Dialog->TryAccept()) << Boxes.join('\n').toStdString();
    EXPECT_TRUE(Dialog->Saved());
    EXPECT_TRUE(Boxes.isEmpty());
    EXPECT_EQ(Dialog->Product()->PLU(), 2001);

    // The group's code, the name and price, the change stamp; packages 101 (the loaf) and 102.
    EXPECT_EQ(DbfRead(File("PRODUCT.DBF"), {"N_PLU", "C_NAME", "F_010", "N_1", "F_036", "F_105"}).split('\n').at(3),
              "2001|Spelt loaf|2|3.25|Spelt loaf, 500 g|anna");
    EXPECT_EQ(DbfRead(File("rtProdPack.DBF"), {"ID", "PLU", "NAME", "ITEMS_QTY", "CONTAIN_ID", "LEVEL"}),
              "7|1001|Loaf|1|0|0\n101|2001|Loaf|1|0|0\n102|2001|Crate|6|101|0\n");
    const QString barcodes = DbfRead(File("rtBarcode.DBF"), {"N_PLU", "C_BARCODE", "PACKAGEID", "QTY"});
    EXPECT_TRUE(barcodes.endsWith("2001|5400000020013|102|1\n")) << barcodes.toStdString();
    EXPECT_EQ(DbfRead(File("rtProdDiscr.DBF"), {"PLU", "N_LANGUAGE", "C_NAME", "C_LONGNAME", "M_DESCRIPT"}),
              "1001|1|Brood|Brood, 800 g|Elke ochtend vers.\n"
              "2001|1|Spelt loaf|Spelt loaf, 500 g|Text Dutch\n"
              "2001|2|Pain d'épeautre|Spelt loaf, 500 g|Text French\n");
    // The product counter moved on; nothing is outstanding.
    EXPECT_EQ(Gen.GenerateKey(KG_PRODUCT_ID), 2002);
    Gen.CancelKey();
}

TEST_F(RetailProdDlgTest, ANameAndAPriceChangeOnlyThoseFields)
{
    const TDbfImage before = ReadDbf(File("PRODUCT.DBF"));
    const auto files = Snapshot();
    ASSERT_TRUE(Dialog->LoadProduct(1001));
    EXPECT_EQ(Dialog->PriceEdits[2]->text(), "2.75");
    EXPECT_EQ(Dialog->GroupBox->currentText(), "Bakery");
    Dialog->NameEdit->setText(QStringLiteral("Rye bread"));
    Dialog->PriceEdits[1]->setText(QStringLiteral("2.60"));
    ASSERT_TRUE(Dialog->TryAccept()) << Boxes.join('\n').toStdString();

    const TDbfImage after = ReadDbf(File("PRODUCT.DBF"));
    ASSERT_EQ(after.Records.size(), before.Records.size());
    // The name, the price and the change stamp (when, who); the other products not at all.
    EXPECT_EQ(ChangedFields(before, after, 0), (QStringList{"C_NAME", "F_104", "F_105", "N_2"}));
    EXPECT_EQ(after.Records[1], before.Records[1]);
    EXPECT_EQ(after.Records[2], before.Records[2]);
    EXPECT_EQ(DbfRead(File("PRODUCT.DBF"), {"C_NAME", "N_2", "N_3"}).split('\n').at(0), "Rye bread|2.6|2.75");
    for (const auto &[name, bytes] : files)
        if (name.compare("PRODUCT.DBF", Qt::CaseInsensitive) != 0) {
            EXPECT_EQ(FileBytes(Folder + name), bytes) << name.toStdString();
        }

    // Opened again and closed without a change: nothing is written, and the editor hears cpCancel.
    const QByteArray stored = FileBytes(File("PRODUCT.DBF"));
    ASSERT_TRUE(Dialog->LoadProduct(1001));
    EXPECT_EQ(Dialog->NameEdit->text(), "Rye bread");
    EXPECT_TRUE(Dialog->TryAccept());
    EXPECT_FALSE(Dialog->Saved());
    EXPECT_EQ(FileBytes(File("PRODUCT.DBF")), stored);
}

TEST_F(RetailProdDlgTest, TheButtonsAnswerTheProductEditor)
{
    TProductEditor editor{QString(), QString()};
    auto dialog = std::make_unique<TRetailProdDlg>();
    dialog->KeyGen = &Gen;
    TRetailProdDlg *shown = dialog.get();
    editor.SetDefaultEditor(std::move(dialog));
    EXPECT_FALSE(editor.Multiedit());   // the dialog edits one product at a time
    struct Case {
        const char *Name;
        std::function<QPushButton *()> Button;
        const char *NewName;   // null: nothing typed
        TChangeProdResult Expected;
    };
    const Case cases[] = {
        {"next", [shown] { return shown->NextButton; }, nullptr, cpNext},
        {"previous", [shown] { return shown->PriorButton; }, "Brown bread", cpPrior},
        {"ok changed", [shown] { return shown->OKButton; }, "White bread", cpOK},
        {"ok unchanged", [shown] { return shown->OKButton; }, nullptr, cpCancel},
        {"cancel", [shown] { return shown->CancelButton; }, "Lost bread", cpCancel},
    };
    for (const Case &c : cases) {
        TestSupport::AnswerNextModal([&c, shown](QWidget *) {
            if (c.NewName)
                shown->NameEdit->setText(QString::fromLatin1(c.NewName));
            c.Button()->click();
            if (shown->isVisible())   // refused: the test fails instead of waiting
                shown->CancelButton->click();
        });
        EXPECT_EQ(editor.Change(1001), c.Expected) << c.Name;
        EXPECT_EQ(shown->GoNext, 0) << c.Name;
    }
    EXPECT_EQ(DbfRead(File("PRODUCT.DBF"), {"C_NAME"}).split('\n').at(0), "White bread");
    EXPECT_TRUE(Boxes.isEmpty()) << Boxes.join('\n').toStdString();
}

TEST_F(RetailProdDlgTest, ABarcodeAnotherProductHoldsIsRefused)
{
    const auto files = Snapshot();
    struct Case {
        const char *Barcode;
        const char *Says;
    };
    const Case cases[] = {
        {"5400000010021", "The barcode 5400000010021 belongs to product 1002 Cheese."},
        {"5400000010014", "The barcode 5400000010014 is listed twice."},
        {"", "A barcode of the product is empty."},
    };
    for (const Case &c : cases) {
        Boxes.clear();
        ASSERT_TRUE(Dialog->LoadProduct(1001));
        Dialog->NameEdit->setText(QStringLiteral("Changed too"));
        Dialog->AddBarcodeButton->click();
        Dialog->BarcodeGrid->item(1, TRetailProdDlg::bcBarcode)->setText(QString::fromLatin1(c.Barcode));
        EXPECT_FALSE(Dialog->TryAccept()) << c.Barcode;
        ASSERT_EQ(Boxes.size(), 1) << c.Barcode;
        EXPECT_EQ(Boxes[0], QStringLiteral("Can not save product 1001. Reason: %1").arg(QString::fromLatin1(c.Says)));
        EXPECT_EQ(Snapshot(), files) << c.Barcode;
    }
    // A barcode moved to this product from nowhere else is taken.
    Boxes.clear();
    ASSERT_TRUE(Dialog->LoadProduct(1001));
    Dialog->BarcodeGrid->item(0, TRetailProdDlg::bcBarcode)->setText(QStringLiteral("5400000010038"));
    EXPECT_TRUE(Dialog->TryAccept()) << Boxes.join('\n').toStdString();
    EXPECT_EQ(DbfRead(File("rtBarcode.DBF"), {"N_PLU", "C_BARCODE", "ID"}), "1001|5400000010038|1\n1002|5400000010021|2\n");
}

TEST_F(RetailProdDlgTest, AValueTooWideForItsFieldIsRefusedBeforeAnyWrite)
{
    const auto files = Snapshot();
    struct Case {
        const char *Name;
        std::function<void(TRetailProdDlg &)> Enter;
        const char *Says;
    };
    const Case cases[] = {
        {"price", [](TRetailProdDlg &d) { d.PriceEdits[7]->setText(QStringLiteral("123456.5")); }, "Field N_8 of PRODUCT.DBF: "},
        {"decimals", [](TRetailProdDlg &d) { d.PriceEdits[7]->setText(QStringLiteral("1.234")); },
         "Field N_8 of PRODUCT.DBF holds 2 decimals; 1.234 has more."},
        {"description", [](TRetailProdDlg &d) { d.DescriptionGrid->item(0, TRetailProdDlg::dcName)->setText(QString(31, u'x')); },
         "Field C_NAME of rtProdDiscr.DBF holds 30 characters"},
        {"barcode", [](TRetailProdDlg &d) { d.BarcodeGrid->item(0, TRetailProdDlg::bcBarcode)->setText(QString(21, u'1')); },
         "Field C_BARCODE of rtBarcode.DBF holds 20 characters"},
    };
    for (const Case &c : cases) {
        Boxes.clear();
        ASSERT_TRUE(Dialog->LoadProduct(1001));
        Dialog->NameEdit->setText(QStringLiteral("Written with the rest or not at all"));
        c.Enter(*Dialog);
        EXPECT_FALSE(Dialog->TryAccept()) << c.Name;
        ASSERT_EQ(Boxes.size(), 1) << c.Name;
        EXPECT_TRUE(Boxes[0].startsWith("Can not save product 1001. Reason: " + QString::fromLatin1(c.Says))) << Boxes[0].toStdString();
        EXPECT_EQ(Snapshot(), files) << c.Name;
    }
}

TEST_F(RetailProdDlgTest, ARowATillHoldsIsNamedAndNothingIsWritten)
{
    const auto files = Snapshot();
    struct Case {
        const char *Table;
        qint64 Record;
        const char *Says;
    };
    const Case cases[] = {
        {"PRODUCT.DBF", 1, "Product 1001 (PRODUCT.DBF, record 1) is held by another user"},
        {"rtBarcode.DBF", 1, "The barcode 5400000010099 of product 1001 (rtBarcode.DBF, record 1) is held by another user"},
        {"rtProdPack.DBF", 1, "The package Small loaf of product 1001 (rtProdPack.DBF, record 1) is held by another user"},
    };
    for (const Case &c : cases) {
        // The till's lock: a byte-range lock of the record's byte on a handle of its own, as the
        // file share takes it for the till (on its open file, so that this process closing other
        // handles of the file does not drop it).
        const int fd = ::open(File(c.Table).toLocal8Bit().constData(), O_RDWR);
        ASSERT_GE(fd, 0);
        struct flock lock {};
        lock.l_type = F_WRLCK;
        lock.l_whence = SEEK_SET;
        lock.l_start = off_t(0xEFFFFFFELL - c.Record);
        lock.l_len = 1;
        ASSERT_EQ(::fcntl(fd, F_OFD_SETLK, &lock), 0);

        Boxes.clear();
        ASSERT_TRUE(Dialog->LoadProduct(1001));
        Dialog->NameEdit->setText(QStringLiteral("Held"));
        Dialog->BarcodeGrid->item(0, TRetailProdDlg::bcBarcode)->setText(QStringLiteral("5400000010099"));
        Dialog->PackageGrid->item(0, TRetailProdDlg::pcName)->setText(QStringLiteral("Small loaf"));
        EXPECT_FALSE(Dialog->TryAccept()) << c.Table;
        ASSERT_EQ(Boxes.size(), 1) << c.Table;
        EXPECT_TRUE(Boxes[0].startsWith("Can not save product 1001. Reason: " + QString::fromLatin1(c.Says))) << Boxes[0].toStdString();
        EXPECT_EQ(Snapshot(), files) << c.Table;
        ::close(fd);
    }
    // Let go, the same change is written.
    Boxes.clear();
    EXPECT_TRUE(Dialog->TryAccept()) << Boxes.join('\n').toStdString();
    EXPECT_EQ(DbfRead(File("rtBarcode.DBF"), {"C_BARCODE"}).split('\n').at(0), "5400000010099");
}

TEST_F(RetailProdDlgTest, ANumberThatCanNotBeHadWritesNothing)
{
    // The new barcode's ID can not be had: nothing of the change is written.
    const auto files = Snapshot();
    Dialog->KeyGen = nullptr;
    ASSERT_TRUE(Dialog->LoadProduct(1001));
    Dialog->NameEdit->setText(QStringLiteral("Put back"));
    Dialog->PriceEdits[0]->setText(QStringLiteral("9.99"));
    Dialog->AddBarcodeButton->click();
    Dialog->BarcodeGrid->item(1, TRetailProdDlg::bcBarcode)->setText(QStringLiteral("5400000010045"));
    EXPECT_FALSE(Dialog->TryAccept());
    ASSERT_EQ(Boxes.size(), 1);
    EXPECT_EQ(Boxes[0], "Can not save product 1001. Reason: The record-ID generator is not open");
    EXPECT_EQ(Snapshot(), files);
}

TEST_F(RetailProdDlgTest, AProductMadeATicketGetsItsEntranceDefinition)
{
    MakeTable(Folder, "entrance.DBF",
              {{"PLU", ftInteger}, {"ID", ftInteger}, {"VALIDUNIT", ftInteger}, {"SEPARATLY", ftBoolean}, {"FROMTIME", ftString, 8},
               {"PRINT", ftBoolean}},
              {});
    ASSERT_TRUE(Dialog->LoadProduct(1003));
    EXPECT_FALSE(Dialog->Tabs->isTabVisible(Dialog->Tabs->indexOf(Dialog->EntranceTab)));
    Dialog->TicketBox->setChecked(true);
    EXPECT_TRUE(Dialog->Tabs->isTabVisible(Dialog->Tabs->indexOf(Dialog->EntranceTab)));
    auto *from = Dialog->EntranceTab->findChild<QLineEdit *>("Entrance_FROMTIME");
    ASSERT_NE(from, nullptr);
    from->setText(QStringLiteral("25:99"));
    EXPECT_FALSE(Dialog->TryAccept());
    EXPECT_EQ(Boxes, QStringList{"From time is not a time of day: 25:99"});
    from->setText(QStringLiteral("9:30"));
    ASSERT_TRUE(Dialog->TryAccept()) << Boxes.join('\n').toStdString();
    // The blank definition's value unit and separate printing, the time typed, an ID of its own.
    EXPECT_EQ(DbfRead(File("entrance.DBF"), {"PLU", "VALIDUNIT", "SEPARATLY", "FROMTIME", "PRINT", "ID"}), "1003|-1|True|9:30|False|1\n");
    EXPECT_EQ(DbfRead(File("PRODUCT.DBF"), {"F_061"}).split('\n').at(2), "1");
}

TEST_F(RetailProdDlgTest, CancelWritesNothing)
{
    const auto files = Snapshot();
    TestSupport::AnswerNextModal([this](QWidget *) {
        Dialog->NameEdit->setText(QStringLiteral("Not kept"));
        Dialog->AddBarcodeButton->click();
        Dialog->BarcodeGrid->item(1, TRetailProdDlg::bcBarcode)->setText(QStringLiteral("5400000010045"));
        Dialog->CancelButton->click();
    });
    EXPECT_FALSE(Dialog->Change(1001));
    TestSupport::AnswerNextModal([this](QWidget *) {
        Dialog->NameEdit->setText(QStringLiteral("Not added"));
        Dialog->CancelButton->click();
    });
    EXPECT_EQ(Dialog->Add(QStringLiteral("2")), 0);
    EXPECT_EQ(Snapshot(), files);
    EXPECT_EQ(Gen.GenerateKey(KG_PRODUCT_ID), 2001);   // no number was taken
    Gen.CancelKey();
}

// OK on a product the user did not change, whose accounts, unit, selectors and most prices were
// never filled in, writes nothing and answers as Cancel.
TEST_F(RetailProdDlgTest, AnUntouchedOkWritesNothing)
{
    for (const int plu : {1001, 1002}) {
        SCOPED_TRACE(plu);
        const auto files = Snapshot();
        TestSupport::AnswerNextModal([this](QWidget *) { Dialog->OKButton->click(); });
        EXPECT_FALSE(Dialog->Change(plu));
        EXPECT_FALSE(Dialog->isVisible());
        EXPECT_EQ(Snapshot(), files);
        EXPECT_TRUE(Boxes.isEmpty()) << Boxes.join('\n').toStdString();
    }
}

// Killed at any write, a new product with its package, barcode and description, or a change
// of an existing one, is there whole or not at all.
TEST_F(RetailProdDlgTest, AKillAtAnyWriteLeavesTheOldProductOrTheNew)
{
    const auto save = [this](const QString &folder, int plu) {
        Data.DataPath = Data.RetailPath = Data.EntrancePath = folder + u'/';
        TKeyGen gen(folder);
        TRetailProdDlg dialog;
        dialog.KeyGen = &gen;
        if (plu) {
            ASSERT_TRUE(dialog.LoadProduct(plu));
            dialog.PackageGrid->item(0, TRetailProdDlg::pcName)->setText(QStringLiteral("Half loaf"));
            dialog.BarcodeGrid->item(0, TRetailProdDlg::bcBarcode)->setText(QStringLiteral("5400000010038"));
            dialog.DescriptionGrid->item(0, TRetailProdDlg::dcName)->setText(QStringLiteral("Half brood"));
        } else {
            ASSERT_TRUE(dialog.LoadNew(QStringLiteral("2")));
            dialog.AddPackageButton->click();
            dialog.PackageGrid->item(0, TRetailProdDlg::pcName)->setText(QStringLiteral("Loaf"));
            dialog.AddDescriptionButton->click();
            dialog.DescriptionEdit->setPlainText(QStringLiteral("Fresh"));
        }
        dialog.NameEdit->setText(QStringLiteral("Spelt loaf"));
        dialog.PriceEdits[0]->setText(QStringLiteral("3.25"));
        dialog.AddBarcodeButton->click();
        dialog.BarcodeGrid->item(dialog.BarcodeGrid->rowCount() - 1, TRetailProdDlg::bcBarcode)->setText(QStringLiteral("5400000020013"));
        EXPECT_TRUE(dialog.TryAccept()) << Boxes.join('\n').toStdString();
    };
    const QStringList tables = {"PRODUCT.DBF", "RTBARCODE.DBF", "RTPRODPACK.DBF", "RTPRODDISCR.DBF"};
    QTemporaryDir work;
    Dialog.reset();
    Gen.Close();
    const auto finished = KillHarness::EachKillLeavesOldOrNew(
        Folder, work.path(),
        {{QStringLiteral("new"), [&save](const QString &folder) { save(folder, 0); }},
         {QStringLiteral("changed"), [&save](const QString &folder) { save(folder, 1001); }}},
        tables);
    Data.DataPath = Data.RetailPath = Data.EntrancePath = Folder;
    EXPECT_TRUE(Boxes.isEmpty()) << Boxes.join('\n').toStdString();
    const auto added = finished.value(QStringLiteral("new")), changed = finished.value(QStringLiteral("changed"));
    EXPECT_EQ(added.value("PRODUCT.DBF").size(), 4);
    EXPECT_EQ(added.value("RTPRODPACK.DBF").size(), 2);
    EXPECT_EQ(added.value("RTBARCODE.DBF").size(), 3);
    EXPECT_EQ(changed.value("PRODUCT.DBF").size(), 3);
    EXPECT_EQ(changed.value("RTBARCODE.DBF").size(), 3);
    EXPECT_TRUE(changed.value("RTPRODDISCR.DBF").join('\n').contains("Half brood"));
}

} // namespace RetailProdDlgTests

namespace RetailProdDlgTests {

// A description another program wrote, with CRLF, LF or no line ends: OK without a change writes
// nothing and answers as cancelled; a change elsewhere in the product keeps the description's bytes.
TEST_F(RetailProdDlgTest, AnUntouchedDescriptionKeepsItsStoredBytes)
{
    const char *const texts[] = {"Elke ochtend vers.\r\nDrie dagen houdbaar.\r\n", "Elke ochtend vers.\nDrie dagen houdbaar.",
                                 "Elke ochtend vers."};
    const auto open = [this](const char *name) {
        auto table = std::make_unique<TTable>();
        table->SetDatabaseName(Folder);
        table->SetTableName(QString::fromLatin1(name));
        table->Open();
        return table;
    };
    const auto description = [&open] {
        auto table = open("rtProdDiscr.DBF");
        table->First();
        return table->FieldByName("M_DESCRIPT").AsString();
    };
    for (const char *text : texts) {
        {
            auto table = open("rtProdDiscr.DBF");
            table->First();
            table->Edit();
            table->FieldByName("M_DESCRIPT").SetAsString(QString::fromLatin1(text));
            table->Post();
        }
        const auto files = Snapshot();
        TestSupport::AnswerNextModal([this](QWidget *) {
            Dialog->Tabs->setCurrentWidget(Dialog->DescriptionsTab);   // shown, not edited
            Dialog->OKButton->click();
        });
        EXPECT_FALSE(Dialog->Change(1001)) << text;
        EXPECT_EQ(Snapshot(), files) << text;

        TestSupport::AnswerNextModal([this](QWidget *) {
            Dialog->PriceEdits[0]->setText(QStringLiteral("2.60"));
            Dialog->OKButton->click();
        });
        EXPECT_TRUE(Dialog->Change(1001)) << text;
        EXPECT_EQ(description(), QString::fromLatin1(text));
        {
            auto products = open("PRODUCT.DBF");
            products->First();
            products->Edit();
            products->Fields(PR_PRICE1).SetAsCurrencyRaw(25000);
            products->Post();
        }
    }
    EXPECT_TRUE(Boxes.isEmpty()) << Boxes.join('\n').toStdString();
}

} // namespace RetailProdDlgTests
