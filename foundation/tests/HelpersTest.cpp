#include "platform/os/Exception.h"
#include "foundation/DateInterval.h"
#include "foundation/qmTree.h"
#include "foundation/uHelpers.h"
#include "foundation/zrFileOperations.h"
#include "foundation/zrFunctions.h"
#include "foundation/zrGraphicsUtils.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QObject>
#include <QPainter>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

Money Amount(const char *text)
{
    bool ok = false;
    const Money value = Money::Parse(QString::fromLatin1(text), &ok);
    EXPECT_TRUE(ok) << text;
    return value;
}

void Touch(const QString &path, const QByteArray &content = "x")
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
}

} // namespace

TEST(RoundMoney, Directions)
{
    struct Case { const char *value; int direction; int decimals; const char *expected; };
    const Case cases[] = {
        {"2.345", 0, 2, "2.35"}, {"-2.345", 0, 2, "-2.35"}, {"2.341", 1, 2, "2.35"},
        {"2.349", -1, 2, "2.34"}, {"-2.341", 1, 2, "-2.35"}, {"-2.349", -1, 2, "-2.34"},
        {"2.34", 1, 2, "2.34"}, {"1.5", 0, 0, "2"}, {"1.0001", 1, 0, "2"},
        {"2.345", 0, -1, "2.35"},   // the system's currency decimals
        {"2.3456", 0, 6, "2.3456"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(RoundMoney(Amount(c.value), c.direction, c.decimals), Amount(c.expected))
            << c.value << " dir " << c.direction << " dec " << c.decimals;
}

TEST(zrRoundMoney, HalfAwayFromZeroAndTruncation)
{
    struct Case { int decimals; const char *value; const char *expected; };
    const Case cases[] = {
        {2, "2.345", "2.35"}, {2, "-2.345", "-2.35"}, {0, "2.9", "2"}, {0, "-2.9", "-2"},
        {-3, "7.7", "7"}, {-1, "1.005", "1.01"}, {3, "0.0005", "0.001"}, {5, "1.2345", "1.2345"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(zrRoundMoney(c.decimals, Amount(c.value)), Amount(c.expected)) << c.value << " dec " << c.decimals;
}

TEST(zrRoundMoney2, LastDigitZeroOrFive)
{
    struct Case { int decimals; const char *value; const char *expected; };
    const Case cases[] = {
        {2, "1.22", "1.20"}, {2, "1.23", "1.25"}, {2, "1.28", "1.30"}, {2, "-1.28", "-1.30"},
        {2, "1.25", "1.25"}, {2, "1.27", "1.25"}, {2, "1.215", "1.20"}, {2, "1.225", "1.20"},
        {1, "0.96", "1.0"}, {0, "3.7", "3"},
        {2, "900000000000.28", "900000000000.30"},   // far beyond 32-bit units of the last decimal
    };
    for (const auto &c : cases)
        EXPECT_EQ(zrRoundMoney2(c.decimals, Amount(c.value)), Amount(c.expected)) << c.value << " dec " << c.decimals;
}

TEST(zrParseCommaStringStr, Parts)
{
    QStringList parts{QStringLiteral("stale")};
    zrParseCommaStringStr(QStringLiteral("A**B*"), parts, QStringLiteral("*"));
    EXPECT_EQ(parts, (QStringList{"A", "B"}));
    zrParseCommaStringStr(QStringLiteral("A**B*"), parts, QStringLiteral("*"), true);
    EXPECT_EQ(parts, (QStringList{"A", "", "B", ""}));
    zrParseCommaStringStr(QString(), parts, QStringLiteral("*"), true);
    EXPECT_TRUE(parts.isEmpty());
    zrParseCommaStringStr(QStringLiteral(" a ;b,c"), parts, QStringLiteral(";,"));
    EXPECT_EQ(parts, (QStringList{" a ", "b", "c"}));
}

TEST(Helpers, BitsAndIff)
{
    EXPECT_EQ(SetBit(0, 3), 8);
    EXPECT_EQ(SetBit(0, 35), 8);   // modulo 32
    EXPECT_EQ(SetBit(0, 31), std::int32_t(0x80000000u));
    EXPECT_EQ(ClearBit(15, 0), 14);
    EXPECT_TRUE(TestBit(std::int32_t(0x80000000u), 31));
    EXPECT_FALSE(TestBit(8, 2));
    EXPECT_EQ(Iff(true, QStringLiteral("y"), QStringLiteral("n")), QStringLiteral("y"));
    EXPECT_EQ(Iff(false, 1, 2), 2);
    EXPECT_EQ(Iff(true, std::int64_t(1) << 40, std::int64_t(0)), std::int64_t(1) << 40);
}

TEST(TDateTimeInterval, IsCross)
{
    const TDateTimeInterval interval(100.0, 101.0);
    EXPECT_TRUE(interval.IsCross(100.5, 102.0));
    EXPECT_TRUE(interval.IsCross(99.0, 100.5));
    EXPECT_FALSE(interval.IsCross(101.0, 102.0));   // only touching
    EXPECT_FALSE(interval.IsCross(99.0, 100.0));
    EXPECT_FALSE(interval.IsCross(100.999999, 102.0));
}

TEST(TqmTree, ItemsAndParents)
{
    auto tree = std::make_unique<TqmTree>();
    TqmTreeItem *fruit = tree->AddItem(QStringLiteral("Fruit"));
    TqmTreeItem *apple = fruit->AddItem(QStringLiteral("Apple"));
    apple->AnObject = std::make_unique<QObject>();
    EXPECT_EQ(fruit->Parent(), nullptr);
    EXPECT_EQ(apple->Parent(), fruit);
    EXPECT_EQ(tree->FindItem(QStringLiteral("FRUIT")), fruit);
    EXPECT_EQ(fruit->FindItem(QStringLiteral("apple")), apple);
    EXPECT_EQ(tree->FindItem(QStringLiteral("Apple")), nullptr);
    EXPECT_EQ(tree->Items(0), fruit);
    EXPECT_EQ(tree->Count(), 1);
    tree.reset();   // children and their objects go with it (the sanitizer checks)
}

TEST(zrStretchDraw, KeepsAspectCentred)
{
    EXPECT_EQ(zrStretchRect(QRect(0, 0, 100, 100), QSize(200, 100)), QRect(0, 25, 100, 50));
    EXPECT_EQ(zrStretchRect(QRect(10, 10, 100, 100), QSize(10, 20)), QRect(35, 10, 50, 100));
    EXPECT_EQ(zrStretchRect(QRect(0, 0, 100, 40), QSize(50, 10)), QRect(0, 10, 100, 20));
    EXPECT_EQ(zrStretchRect(QRect(0, 0, 30, 40), QSize(0, 10)), QRect(0, 0, 30, 40));

    QImage graphic(200, 100, QImage::Format_RGB32);
    graphic.fill(Qt::red);
    QImage canvas(100, 100, QImage::Format_RGB32);
    canvas.fill(Qt::white);
    {
        QPainter painter(&canvas);
        zrStretchDraw(painter, canvas.rect(), graphic);
    }
    EXPECT_EQ(canvas.pixelColor(50, 10), QColor(Qt::white));
    EXPECT_EQ(canvas.pixelColor(50, 50), QColor(Qt::red));
    EXPECT_EQ(canvas.pixelColor(50, 80), QColor(Qt::white));
}

TEST(zrCopyMaskedFiles, CopiesMatchingFiles)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString from = dir.filePath(QStringLiteral("from"));
    const QString to = dir.filePath(QStringLiteral("to/deep"));
    QDir().mkpath(from + QStringLiteral("/sub.jpg"));
    Touch(from + QStringLiteral("/a.jpg"));
    Touch(from + QStringLiteral("/B.JPG"));
    Touch(from + QStringLiteral("/c.txt"));

    zrCopyMaskedFiles(QStringLiteral("*.png"), from, to, false);
    EXPECT_TRUE(QDir(to).exists());
    EXPECT_TRUE(QDir(to).entryList(QDir::Files).isEmpty());

    zrCopyMaskedFiles(QStringLiteral("*.jpg"), from, to, true);
    EXPECT_EQ(QDir(to).entryList(QDir::Files, QDir::Name), (QStringList{"B.JPG", "a.jpg"}));
    EXPECT_EQ(QDir(from).entryList(QDir::Files), QStringList{"c.txt"});

    // An existing target fails the copy; what this call copied is taken back.
    Touch(from + QStringLiteral("/0.jpg"));
    Touch(from + QStringLiteral("/a.jpg"), "new");
    EXPECT_THROW(zrCopyMaskedFiles(QStringLiteral("*.jpg"), from, to, false), Exception);
    EXPECT_FALSE(QFileInfo::exists(to + QStringLiteral("/0.jpg")));
    zrCopyMaskedFiles(QStringLiteral("*.jpg"), from, to, false, true);
    EXPECT_TRUE(QFileInfo::exists(to + QStringLiteral("/0.jpg")));
    zrCopyMaskedFiles(QStringLiteral("a.jpg"), from, to, false, false, true);
    QFile copied(to + QStringLiteral("/a.jpg"));
    ASSERT_TRUE(copied.open(QIODevice::ReadOnly));
    EXPECT_EQ(copied.readAll(), QByteArray("new"));

    EXPECT_THROW(zrTryCopyFile(from + QStringLiteral("/none"), to + QStringLiteral("/none"), true), Exception);
}
