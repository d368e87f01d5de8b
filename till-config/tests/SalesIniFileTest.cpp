// The in-memory ini file and Sales.ini's quoted entries.
#include "foundation/QIni.h"
#include "till-config/SalesIniFile.h"
#include "till-config/tests/IniFileBytes.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace SalesIniFileTests {

using namespace IniFileBytes;

class MemIniFile : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(Dir.isValid()); }
    QString Path() const { return Dir.filePath("Sales.ini"); }
    QTemporaryDir Dir;
};

// Comments, blank lines, lines before the first header, a bare line, CR LF.
const QByteArray Fixture = "; shared with the tills\r\n"
                           "Orphan=1\r\n"
                           "\r\n"
                           "[SALES]\r\n"
                           "Vat1= 6\r\n"
                           "Header1= Welcome\r\n"
                           "BareLine\r\n"
                           "; about Vat2\r\n"
                           "Vat2=21\r\n"
                           "[POS1]\r\n"
                           "Printer=1\r\n";

TEST_F(MemIniFile, LoadsSectionsAndTrimsBothEnds)
{
    WriteBytes(Path(), Fixture);
    TzrMemIniFile ini(Path());
    // Sections come in file order. "Orphan=1" stands before the first header and so belongs to
    // none of them.
    EXPECT_EQ(ini.ReadSections(), QStringList({"SALES", "POS1"}));
    // The section is found whatever its case. The bare line is kept as an entry, while comments
    // and blank lines are dropped.
    EXPECT_EQ(ini.ReadSectionValues("sales"), QStringList({"Vat1=6", "Header1=Welcome", "BareLine", "Vat2=21"}));
    // Blanks on both sides of "=" and after the value.
    WriteBytes(Dir.filePath("other.ini"), "[S]\n  Key  =  value  \n");
    EXPECT_EQ(TzrMemIniFile(Dir.filePath("other.ini")).ReadSectionValues("S"), QStringList({"Key=value"}));
    // The two classes differ only in the blanks before the value: "  Key  =  value  " gives
    // "Key=value" in the base class and "Key=  value" here. The key and the right end are trimmed
    // in both.
    EXPECT_EQ(TSalesIniFile(Dir.filePath("other.ini")).ReadSectionValues("S"), QStringList({"Key=  value"}));
    EXPECT_EQ(ini.ReadString("SALES", "VAT1", "x"), "6");
    EXPECT_EQ(ini.ReadString("SALES", "Missing", "x"), "x");
    EXPECT_EQ(ini.ReadString("Orphans", "Orphan", "none"), "none");

    TSalesIniFile sales(Path());
    // Trimmed at the right end only: the raw line keeps the blank, the ordinary key reads trimmed.
    EXPECT_EQ(sales.ReadSectionValues("SALES")[0], "Vat1= 6");
    EXPECT_EQ(sales.ReadString("SALES", "Vat1", ""), "6");
    // Header1 is one of the keys whose leading blank has a meaning, so it is read back in quotes;
    // Vat1 is not, and loses its blank.
    EXPECT_EQ(sales.ReadString("SALES", "Header1", ""), "\" Welcome\"");
}

TEST_F(MemIniFile, LoadFilterKeepsOutSectionsAndKeys)
{
    WriteBytes(Path(), Fixture);
    QStringList asked;
    // The filter is asked once for a section and then for each of its keys. Printer is missing
    // from the expected list because a refused section's keys are not offered at all.
    TzrMemIniFile ini(Path(), [&](const QString &name, bool isSection, bool &canAdd) {
        asked << (isSection ? "[" + name + "]" : name);
        canAdd = name != "POS1" && name != "Vat2";
    });
    EXPECT_EQ(asked, QStringList({"[SALES]", "Vat1", "Header1", "BareLine", "Vat2", "[POS1]"}));
    EXPECT_EQ(ini.ReadSections(), QStringList({"SALES"}));
    EXPECT_EQ(ini.ReadSection("SALES"), QStringList({"Vat1", "Header1", "BareLine"}));
}

TEST_F(MemIniFile, GroupedSectionsInNumericOrder)
{
    WriteBytes(Path(), "[SALES]\na=1\n[POS10]\n[POS2]\n[POSX]\n[pos3]\n[POS]\n[POS007]\n[POS99999999999999999999]\n");
    TzrMemIniFile ini(Path());
    const TTagStringList groups = ini.GetGroupedSectionList("SALES", "POS");
    // Only names with a number after the prefix belong to the group, so POS and POSX stay out. The
    // order is by value: POS007 counts as 7 and comes before POS10. The twenty-digit number does
    // not fit in 64 bits and must still sort last.
    EXPECT_EQ(groups, QStringList({"SALES", "POS2", "pos3", "POS007", "POS10", "POS99999999999999999999"}));
    EXPECT_EQ(groups.Tag, 3);
    // The base comes first also when it does not exist.
    EXPECT_EQ(ini.GetGroupedSectionList("KITCHEN", "KIT"), QStringList({"KITCHEN"}));
    // A section without keys does not count as existing.
    EXPECT_TRUE(ini.SectionExists("SALES"));
    EXPECT_FALSE(ini.SectionExists("POS2"));
    // AddSection appends without looking for the same name, so the empty POS2 is then listed
    // twice.
    ini.AddSection("POS2");
    EXPECT_EQ(ini.ReadSections().count("POS2"), 2);
}

TEST_F(MemIniFile, WriteBackChangesOneLineAndKeepsTheRest)
{
    WriteBytes(Path(), Fixture);
    {
        TSalesIniFile ini(Path());
        ini.WriteString("SALES", "Vat2", "19");
        ini.UpdateFile();
        // Byte for byte the old file with one line replaced: comments, blank lines, the orphan and
        // the CR LF ends must survive.
        const std::string expected = QByteArray(Fixture).replace("Vat2=21", "Vat2=19").toStdString();
        EXPECT_EQ(ReadBytes(Path()), expected);
        // A second write-back finds nothing to write: the file is not touched.
        ASSERT_TRUE(QFile::rename(Path(), Path() + ".kept"));
        ASSERT_TRUE(QFile::link(Dir.filePath("gone/Sales.ini"), Path()));
        ini.UpdateFile();   // a save would fail through the link
        ASSERT_TRUE(QFile::remove(Path()) && QFile::rename(Path() + ".kept", Path()));
    }
    // A key and a section added here are added to the file; the bare line is never written.
    TSalesIniFile ini(Path());
    ini.WriteString("POS1", "Drawer", "2");
    ini.WriteString("POS2", "Printer", "3");
    ini.UpdateFile();
    // Drawer goes to the end of POS1, which is also the end of the file, and the new POS2 section
    // follows it.
    EXPECT_EQ(ReadBytes(Path()), (QByteArray(Fixture).replace("Vat2=21", "Vat2=19") + "Drawer=2\r\n[POS2]\r\nPrinter=3\r\n").toStdString());
}

TEST_F(MemIniFile, WriteBackKeepsWhatOthersWroteMeanwhile)
{
    WriteBytes(Path(), Fixture);
    TSalesIniFile ini(Path());
    ini.WriteString("SALES", "Vat1", "7");
    {
        TQIniFile other(Path());
        other.WriteString("POS1", "Printer", "5");
    }
    // The object still holds the Printer=1 it loaded. Writing back more than its own changed
    // entries would undo the 5 that the other program stored.
    ini.UpdateFile();
    TQIniFile after(Path(), true);
    EXPECT_EQ(after.ReadString("SALES", "Vat1", ""), "7");
    EXPECT_EQ(after.ReadString("POS1", "Printer", ""), "5");
}

TEST_F(MemIniFile, RefusesTextOutsideTheCodePage)
{
    WriteBytes(Path(), "[SALES]\r\nName=caf\xe9 \x80\r\n");
    TSalesIniFile ini(Path());
    EXPECT_EQ(ini.ReadString("SALES", "Name", ""), QString::fromUtf8("café €"));
    // The Ω has no place in Windows-1252, while é and € do. It is refused at WriteString and not
    // at the write-back, so no change is left pending.
    EXPECT_THROW(ini.WriteString("SALES", "Name", QString::fromUtf8("Ω")), EQIniException);
    EXPECT_FALSE(ini.HasChanges());

    EXPECT_FALSE(TzrMemIniFile::IsStorableText(QString::fromUtf8("Ω")));
    EXPECT_TRUE(TzrMemIniFile::IsStorableText(QString::fromUtf8("café €")));
}

TEST_F(MemIniFile, FailedWriteBackKeepsTheChanges)
{
    WriteBytes(Path(), Fixture);
    TSalesIniFile ini(Path());
    ini.WriteString("SALES", "Vat2", "19");
    // A link into a folder that does not exist: the save fails, also for root.
    ASSERT_TRUE(QFile::remove(Path()));
    ASSERT_TRUE(QFile::link(Dir.filePath("gone/Sales.ini"), Path()));
    // The pending changes may be cleared only after a successful save. The second UpdateFile below
    // depends on that to bring Vat2=19 into the restored file.
    EXPECT_THROW(ini.UpdateFile(), EQIniException);
    ASSERT_TRUE(QFile::remove(Path()));
    WriteBytes(Path(), Fixture);
    EXPECT_TRUE(ini.HasChanges());
    ini.UpdateFile();
    EXPECT_NE(ReadBytes(Path()).find("Vat2=19\r\n"), std::string::npos);
}

TEST(SaleIniEntries, QuotedAndOrdinaryKeys)
{
    struct Case {
        const char *key, *value, *stored;
    };
    const Case cases[] = {
        {"Header3", " Welcome", "\" Welcome\""},
        {"header3", "Welcome", "Welcome"},
        {"FOOTER1", "  Bye ", "\"  Bye \""},
        {"Head5", " x", "\" x\""},
        {"Footer10", " x", "\" x\""},
        {"Header1", "\" quoted\"", "\" quoted\""},
        {"TicketRemark", " Table, Terrace; Bar", "\" Table\", Terrace; Bar"},
        {"ClientOrderRemark", ", Late,Early", ",\" Late\",Early"},
        {"ClientOrderRemark", "Late, Early", "Late, Early"},
        {"TicketRemark", ";, x;y", ";,\" x\";y"},
        {"Footer11", "  Bye ", "Bye"},
        {"Head6", " x", "x"},
        {"Vat1", "  6  ", "6"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(WriteSaleEntryStringValue(c.key, c.value), QString(c.stored)) << c.key << " [" << c.value << "]";
}

TEST(SaleIniEntries, Unquoting)
{
    // Inside quotes a doubled quote stands for one. A quote that is opened but not closed is taken
    // as plain text, as the next line shows.
    EXPECT_EQ(SaleIniQuoting::Unquote("\" He said \"\"hi\"\"\""), " He said \"hi\"");
    EXPECT_EQ(SaleIniQuoting::Unquote("\" open"), "\" open");
    EXPECT_EQ(SaleIniQuoting::UnquoteList("\" a\", b"), " a, b");
    // The lookup ignores case, and the entry found carries the function that turns the stored form
    // back into the plain one.
    const TStringWriteFunctionObject *entry = SaleIniEntryFactory().Find("HEADER2");
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->FStringReadFunction("\" x\""), " x");
}

TEST_F(MemIniFile, SalesFileStoresQuotedForm)
{
    WriteBytes(Path(), "[SALES]\r\nHeader3=Old\r\n");
    TSalesIniFile ini(Path());
    ini.WriteString("SALES", "Header3", " Welcome");
    ini.WriteString("SALES", "TicketRemark", " Table, Terrace");
    ini.WriteString("SALES", "Vat1", " 6 ");
    // The quotes are added at WriteString already, so memory and file hold the same form and a
    // read before the write-back agrees with one after it.
    EXPECT_EQ(ini.ReadString("SALES", "Header3", ""), "\" Welcome\"");
    ini.UpdateFile();
    EXPECT_EQ(ReadBytes(Path()), "[SALES]\r\nHeader3=\" Welcome\"\r\nTicketRemark=\" Table\", Terrace\r\nVat1=6\r\n");
}

} // namespace SalesIniFileTests
