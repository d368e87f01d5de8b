/*
 * Checks the sets of bits that say at which stations, or for which concepts, a record is valid,
 * and how they are kept as hex text in database tables. Most tests create a table in a temporary
 * folder, call Setup on a kind with that folder, store a set and then compare both the raw text in
 * the row and the answers of the kind. Sets are stored directly or staged in a TTableChange, which
 * makes them count at its commit. Stations are numbered from 1 while bits are numbered from 0, so
 * station n is bit n - 1. The last test stands apart and loads the list of concepts from an ini
 * file.
 */
#include "foundation/QIni.h"
#include "foundation/Validity.h"
#include "foundation/ValidityEx.h"
#include "foundation/classConceptList.h"
#include "platform/db/DbError.h"
#include "platform/db/Session.h"
#include "platform/db/Table.h"
#include "platform/db/TableChange.h"
#include "platform/db/tests/DbTestUtil.h"
#include "testing/LogCapture.h"

#include <QDir>
#include <QFile>
#include <cstdio>
#include <QTemporaryDir>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>

namespace ValidityTests {

// A validity table with an ID and the text fields given (name, width).
void CreateValidityTable(const QString &folder, const QString &name, std::initializer_list<std::pair<const char *, int>> fields)
{
    // ID is field 0 and the texts follow from field 1; StoredRow and WriteRow rely on that order.
    TFieldDefs defs;
    defs.Add(QStringLiteral("ID"), ftInteger);
    for (const auto &[field, width] : fields)
        defs.Add(QString::fromLatin1(field), ftString, width);
    TIndexDefs indexes;
    indexes.Add(QStringLiteral("ID"), QStringLiteral("ID"));
    DbTest::CreateTable(folder, name, defs, 3, indexes);
}

// The stored text fields of a record, joined with "|".
QString StoredRow(const QString &folder, const QString &name, int id)
{
    // Opens the table anew, so the result is what the file holds and not what a kind keeps in
    // memory.
    auto table = DbTest::OpenTable(folder, name);
    // The marker tells a missing row from a row whose fields are empty.
    if (!table->Locate(QStringLiteral("ID"), {id}))
        return QStringLiteral("<none>");
    QStringList parts;
    // Trimmed because a field may be wider than its text: six digits in a field of eight must
    // compare as six.
    for (int i = 1; i < table->FieldCount(); ++i)
        parts << table->Fields(i).AsString().trimmed();
    return parts.join(u'|');
}

// Appends without looking for a row with this ID, so use it once for each record. Texts fill the
// fields after ID in order; fields beyond the list stay unset.
void WriteRow(const QString &folder, const QString &name, int id, const QStringList &texts)
{
    auto table = DbTest::OpenTable(folder, name);
    table->Append();
    table->FieldByName(QStringLiteral("ID")).SetAsInteger(id);
    for (int i = 0; i < texts.size(); ++i)
        table->Fields(i + 1).SetAsString(texts[i]);
    table->Post();
}

// Stations 1 to 20 with only the listed ones set; the spare bits as given.
std::unique_ptr<TQBits> Stations(std::initializer_list<int> numbers, bool spareBitsSet = false)
{
    auto bits = std::make_unique<TQBits>(20);
    // Reset also reaches the spare bits beyond the 20 stations. The loop then clears the 20 real
    // ones, so with spareBitsSet only the bits from 20 up remain on.
    bits->Reset(spareBitsSet ? 0xFFFFFFFFu : 0u);
    for (int i = 0; i < 20; ++i)
        bits->SetBit(i, false);
    for (int n : numbers)
        bits->SetBit(n - 1, true);
    return bits;
}

class ValidityTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Dir.isValid());
        // The sizes are set before a test asks for a kind, because a kind is made on first request
        // and takes its size from here. A test that needs another size changes it before that
        // request.
        Kinds.DefaultBitsSize = 20;
        Kinds.DefaultConceptBitsSize = 8;
    }
    QTemporaryDir Dir;
    // Declared after Dir, so it is destroyed first, while the folder with its tables still exists.
    TValidities Kinds;
};

} // namespace ValidityTests

using namespace ValidityTests;

TEST_F(ValidityTest, RowsInHexFormAcrossFields)
{
    CreateValidityTable(Dir.path(), "PRODVALID.DBF", {{"VALIDITY", 4}, {"VALIDITY1", 4}});
    TProductValidity &products = Kinds.ProductValidity();
    products.Setup(3, Dir.path());
    EXPECT_EQ(products.Fields().size(), 2);

    // Two hex digits hold eight stations, the lowest station in the lowest bit, and the bytes run
    // from low to high. Stations 1 and 9 are the first bits of bytes one and two, "0101"; stations
    // 17 to 20 fall in the second field, "00".
    products.SetRecordBits(7, *Stations({1, 9}));
    EXPECT_EQ(StoredRow(Dir.path(), "PRODVALID.DBF", 7), QStringLiteral("0101|00"));
    // The spare bits are stored as they are: bits 20 to 23 are the upper half of the third byte,
    // hence F0.
    products.SetRecordBits(8, *Stations({1, 9}, true));
    EXPECT_EQ(StoredRow(Dir.path(), "PRODVALID.DBF", 8), QStringLiteral("0101|F0"));
    // Station 2 is bit 1 of the first byte, 02, and station 20 is bit 3 of the third, 08.
    products.SetRecordBits(7, *Stations({2, 20}));   // the same row is written again
    EXPECT_EQ(StoredRow(Dir.path(), "PRODVALID.DBF", 7), QStringLiteral("0200|08"));

    EXPECT_EQ(products.GetRecordBits(7).GetAsString(), QStringLiteral("01000000000000000001"));
    EXPECT_TRUE(products.GetRecordValid(8, 9));
    EXPECT_FALSE(products.GetRecordValid(8, 10));
    // A record without a row takes the default: everywhere, or with default false nowhere.
    EXPECT_EQ(products.GetRecordBits(99).GetAsString(), QString(20, u'1'));
    products.Setup(3, Dir.path(), false);
    EXPECT_EQ(products.GetRecordBits(99).GetAsString(), QString(20, u'0'));
}

TEST_F(ValidityTest, LoadingStopsAtTheFirstEmptyField)
{
    // Forty stations need ten hex digits, so all three fields of four take part: 16, 16 and 8
    // stations.
    Kinds.DefaultBitsSize = 40;
    CreateValidityTable(Dir.path(), "CARDVALID.DBF", {{"VALIDITY", 4}, {"VALIDITY1", 4}, {"VALIDITY2", 4}});
    WriteRow(Dir.path(), "CARDVALID.DBF", 3, {"0000", "", "0000"});
    TCardValidity &cards = Kinds.CardValidity();
    cards.Setup(3, Dir.path());
    // The first field switches off stations 1 to 16. The empty second field ends the loading, so
    // the other 24 keep the default, valid, although the third field holds zeros.
    EXPECT_EQ(cards.GetRecordBits(3).GetAsString(), QString(16, u'0') + QString(24, u'1'));
}

TEST_F(ValidityTest, KindOffIsValidEverywhereAndStoresNothing)
{
    CreateValidityTable(Dir.path(), "PAYVALID.DBF", {{"VALIDITY", 6}});
    WriteRow(Dir.path(), "PAYVALID.DBF", 4, {"000000"});
    TPaymentValidity &payments = Kinds.PaymentValidity();
    // Setup with 0 switches the kind off: the stored zeros of record 4 no longer count, and the
    // write below leaves no row.
    payments.Setup(0, Dir.path());
    EXPECT_TRUE(payments.GetRecordValid(4, 3));
    payments.SetRecordBits(5, *Stations({1}));
    EXPECT_EQ(StoredRow(Dir.path(), "PAYVALID.DBF", 5), QStringLiteral("<none>"));

    TPosValidity pos(Dir.path(), 20);
    // Switched on again, the same kind now reads the zeros, so the station set copied from it is
    // empty.
    payments.Setup(3, Dir.path());
    pos.SetValidity(payments, 4);
    EXPECT_EQ(pos.GetAsString(), QString(20, u'0'));
    pos.SetValidity(payments, 0);   // record 0: all stations
    EXPECT_EQ(pos.GetAsString(), QString(20, u'1'));
    EXPECT_TRUE(pos.GetValid(20));
}

TEST_F(ValidityTest, StationAndConceptKindsShareTheKeyboardTable)
{
    CreateValidityTable(Dir.path(), "KBDVALID.DBF", {{"VALIDITY", 6}, {"CNCPTVALID", 2}});
    TKeyboardValidity &stations = Kinds.KeyboardValidity();
    TKeyboardConceptValidity &concepts = Kinds.KeyboardConceptValidity();
    stations.Setup(3, Dir.path());
    concepts.Setup(3, Dir.path());
    EXPECT_EQ(concepts.Size(), 8);

    stations.SetRecordBits(2, *Stations({3}));
    TQBits conceptBits(8);
    conceptBits.Reset(0);
    conceptBits.SetBit(1, true);
    // The second kind finds the row the first one made and fills only its own field. Station 3 is
    // bit 2, 04; concept 2 is bit 1, 02.
    concepts.SetRecordBits(2, conceptBits);
    EXPECT_EQ(StoredRow(Dir.path(), "KBDVALID.DBF", 2), QStringLiteral("040000|02"));
    EXPECT_TRUE(stations.GetRecordValid(2, 3));
    EXPECT_FALSE(stations.GetRecordValid(2, 2));
    EXPECT_TRUE(concepts.GetRecordValid(2, 2));
}

// A set staged for a change is the record's only once the change commits. A refused staging (the
// row held elsewhere), a refused commit (the table locked elsewhere) and a change dropped unwritten
// leave the stored set, and the kind's current set is that stored one, whichever record it is on,
// without being asked to load it again; a committed change shows at once.
TEST_F(ValidityTest, StagedStationsShowOnlyOnceCommitted)
{
    CreateValidityTable(Dir.path(), "CARDVALID.DBF", {{"VALIDITY", 8}});
    WriteRow(Dir.path(), "CARDVALID.DBF", 1, {"01000000"});   // station 1
    WriteRow(Dir.path(), "CARDVALID.DBF", 2, {"02000000"});   // station 2
    // The cases below run into locks on purpose, so each refusal should come soon. The session is
    // shared by the whole process, hence the longer wait set again after the loop.
    TSession::Default().SetLockWaitMs(50);
    TCardValidity &cards = Kinds.CardValidity();
    // With default false a station is valid only if a row says so, which keeps the checks below
    // clear.
    cards.Setup(3, Dir.path(), false);
    auto other = DbTest::OpenTable(Dir.path(), "CARDVALID.DBF");
    const auto stage = [&](TTableChange &change) { cards.StageRecordBits(1, *Stations({5}), change); };
    struct Case { const char *name; std::function<void()> fail; };
    const Case cases[] = {
        {"row held elsewhere", [&] {
             ASSERT_TRUE(other->Locate("ID", {1}));
             // Editing holds the row for the other table, so the staging itself is refused, before
             // there is anything to commit.
             other->Edit();
             TTableChange change;
             EXPECT_THROW(stage(change), EDBEngineError);
             other->Cancel();
         }},
        {"table locked at commit", [&] {
             TTableChange change;
             // Here the staging succeeds, as the table is locked only afterwards; the refusal
             // comes from Commit.
             stage(change);
             other->LockTable();
             EXPECT_THROW(change.Commit(), EDBEngineError);
             other->UnlockTable();
         }},
        {"change dropped", [&] {
             TTableChange change;
             // The change goes out of scope without Commit, which must leave no trace in the row
             // or in the kind.
             stage(change);
         }},
    };
    for (const Case &c : cases)
        for (const int current : {1, 2}) {
            SCOPED_TRACE(c.name + std::string(" on record ") + std::to_string(current));
            cards.SetCurrentRecordId(current);
            c.fail();
            EXPECT_EQ(cards.CurrentRecordId(), current);
            // Record 1 has only station 1 and record 2 only station 2, so these two answers also
            // tell which record's set the kind holds.
            EXPECT_EQ(cards.GetValid(1), current == 1);
            EXPECT_EQ(cards.GetValid(2), current == 2);
            EXPECT_FALSE(cards.GetValid(5));
            EXPECT_EQ(StoredRow(Dir.path(), "CARDVALID.DBF", 1), QStringLiteral("01000000"));
        }
    TSession::Default().SetLockWaitMs(5000);

    cards.SetCurrentRecordId(1);
    TTableChange change;
    stage(change);
    change.Commit();
    EXPECT_FALSE(cards.GetValid(1));
    EXPECT_TRUE(cards.GetValid(5));
    // Station 5 is bit 4, hex 10. Twenty stations take three bytes, so six digits replace the
    // eight that stood there.
    EXPECT_EQ(StoredRow(Dir.path(), "CARDVALID.DBF", 1), QStringLiteral("100000"));
}

// A set read between staging and commit is the stored one; after the commit the kind shows the
// committed set without being asked to load the record again, for one kind and for two kinds of
// one table, also when the table is not looked at again meanwhile.
TEST_F(ValidityTest, ASetReadWhileStagedIsRenewedByTheCommit)
{
    CreateValidityTable(Dir.path(), "CARDVALID.DBF", {{"VALIDITY", 8}});
    WriteRow(Dir.path(), "CARDVALID.DBF", 1, {"01000000"});   // station 1
    TCardValidity &cards = Kinds.CardValidity();
    cards.Setup(3, Dir.path(), false);
    // An hour, far longer than the test: the kind will not look at the file again by itself, so
    // the new set can only come from the commit.
    cards.SetRecheckMs(3'600'000);
    TTableChange change;
    cards.StageRecordBits(1, *Stations({5}), change);
    // This lookup loads record 1 while the change is still open and makes it the current record,
    // the one GetValid answers for.
    EXPECT_TRUE(cards.GetRecordValid(1, 1));
    EXPECT_FALSE(cards.GetValid(5));
    change.Commit();
    EXPECT_FALSE(cards.GetValid(1));
    EXPECT_TRUE(cards.GetValid(5));

    CreateValidityTable(Dir.path(), "KBDVALID.DBF", {{"VALIDITY", 6}, {"CNCPTVALID", 2}});
    TKeyboardValidity &stations = Kinds.KeyboardValidity();
    TKeyboardConceptValidity &concepts = Kinds.KeyboardConceptValidity();
    stations.Setup(3, Dir.path());
    concepts.Setup(3, Dir.path());
    stations.SetRecheckMs(3'600'000);
    concepts.SetRecheckMs(3'600'000);
    stations.SetRecordBits(2, *Stations({3}));
    TQBits conceptBits(8);
    conceptBits.Reset(0);
    // Stored empty first, because the default is valid everywhere: without this, concept 2 would
    // be valid already and the commit would show no difference.
    concepts.SetRecordBits(2, conceptBits);
    conceptBits.SetBit(1, true);
    TTableChange both;
    // Both sets go into one change for the same row, so one commit has to renew both kinds.
    stations.StageRecordBits(2, *Stations({4}), concepts, conceptBits, both);
    EXPECT_TRUE(stations.GetRecordValid(2, 3));
    EXPECT_FALSE(concepts.GetRecordValid(2, 2));
    both.Commit();
    EXPECT_FALSE(stations.GetValid(3));
    EXPECT_TRUE(stations.GetValid(4));
    EXPECT_TRUE(concepts.GetValid(2));
}

TEST_F(ValidityTest, BitsBeyondTheFieldsAreLogged)
{
    CreateValidityTable(Dir.path(), "TABLEVALID.DBF", {{"VALIDITY", 4}});
    TTableValidity &tables = Kinds.TableValidity();
    tables.Setup(3, Dir.path());

    TestSupport::LogCapture log;
    // Four digits hold stations 1 to 16. Stations 17 to 20 are cut off, but all are set, which is
    // also the default they read back as, so nothing is lost and nothing is logged.
    tables.SetRecordBits(1, *Stations({1, 17, 18, 19, 20}));   // what is cut off reads back the same
    EXPECT_FALSE(log.Text().contains(QStringLiteral("TABLEVALID.DBF")));
    // Now 18 to 20 are off and would read back as valid, so these are logged. Station 17 is cut
    // off too, but it equals the default.
    tables.SetRecordBits(1, *Stations({1, 17}));
    EXPECT_TRUE(log.Text().contains(QStringLiteral("numbers 18 to 20 are stored as the default")))
        << qPrintable(log.Text());
    EXPECT_EQ(StoredRow(Dir.path(), "TABLEVALID.DBF", 1), QStringLiteral("0100"));
    EXPECT_TRUE(tables.GetRecordValid(1, 18));
}

TEST_F(ValidityTest, RegistryByClassName)
{
    CreateValidityTable(Dir.path(), "PROMOVALID.DBF", {{"VALIDITY", 6}});
    Kinds.PromoValidity().Setup(3, Dir.path());
    // An unknown name gives no set, and storing under it is passed over without an exception.
    EXPECT_EQ(Kinds.GetValidityBits(QStringLiteral("TUnknownValidity"), 1), nullptr);
    Kinds.SetValidityBits(QStringLiteral("TUnknownValidity"), 1, *Stations({1}));

    // A caller may change the kind's own set and hand it back.
    TQBits *bits = Kinds.GetValidityBits(QStringLiteral("tpromovalidity"), 6);
    ASSERT_NE(bits, nullptr);
    EXPECT_EQ(bits, &Kinds.PromoValidity().Bits());
    bits->SetBit(1, false);
    // The argument is the kind's own set, so storing must cope with source and target being the
    // same object.
    Kinds.SetValidityBits(QStringLiteral("TPromoValidity"), 6, *bits);
    // Record 6 had no row, so its set began as the default with the spare bits on too. Only
    // station 2 was cleared: FF without bit 1 is FD.
    EXPECT_EQ(StoredRow(Dir.path(), "PROMOVALID.DBF", 6), QStringLiteral("FDFFFF"));
    EXPECT_FALSE(Kinds.PromoValidity().GetRecordValid(6, 2));

    // A kind nobody asked for yet is made by its name, switched off, with its kind's size.
    for (const auto &[name, className, size] : {std::tuple{"tcardvalidity", "TCardValidity", 20},
                                                std::tuple{"TKEYBOARDGROUPCONCEPTVALIDITY", "TKeyboardGroupConceptValidity", 8}}) {
        TCustomValidity *kind = Kinds.FindValidity(QString::fromLatin1(name));
        ASSERT_NE(kind, nullptr) << name;
        EXPECT_EQ(kind->ClassName(), QString::fromLatin1(className));
        EXPECT_TRUE(kind->Ignore());
        EXPECT_EQ(kind->Size(), size);
        // Either spelling must lead to the same object; a second one would have its own setup and
        // its own current record.
        EXPECT_EQ(Kinds.FindValidity(QString::fromLatin1(className)), kind);
    }
    EXPECT_EQ(&Kinds.CardValidity(), Kinds.FindValidity(QStringLiteral("TCardValidity")));
    // This kind was not set up, so it is off, yet it still hands out a set, with every station
    // valid up to bit 19.
    TQBits *stock = Kinds.GetValidityBits(QStringLiteral("TStockValidity"), 3);
    ASSERT_NE(stock, nullptr);
    EXPECT_TRUE(stock->GetBit(19));
}

// The data module sizes the kinds after it read the stations: a new size takes the fields that
// size needs, also when the table was open already.
TEST_F(ValidityTest, NewSizeTakesTheFieldsItNeeds)
{
    CreateValidityTable(Dir.path(), "PRODVALID.DBF", {{"VALIDITY", 2}, {"VALIDITY1", 2}});
    TProductValidity &products = Kinds.ProductValidity();
    // Each field of two digits holds eight stations, so a size of 8 takes only the first field and
    // leaves the second empty, although the set passed in has 20 bits.
    products.SetSize(8);
    products.Setup(3, Dir.path(), false);
    EXPECT_EQ(products.Fields().size(), 1);
    products.SetRecordBits(1, *Stations({2}));
    EXPECT_EQ(StoredRow(Dir.path(), "PRODVALID.DBF", 1), QStringLiteral("02|"));
    // Sized after Setup and after a write, so the kind must choose its fields again. Station 9
    // then lands in the second field as 01.
    products.SetSize(16);
    EXPECT_EQ(products.Fields().size(), 2);
    EXPECT_EQ(products.GetRecordBits(1).Size(), 16);
    products.SetRecordBits(1, *Stations({2, 9}));
    EXPECT_EQ(StoredRow(Dir.path(), "PRODVALID.DBF", 1), QStringLiteral("02|01"));
}

TEST_F(ValidityTest, FailuresNameTheTableAndRecord)
{
    TUserValidity &users = Kinds.UserValidity();
    // Setup does not fail on the missing table; the error comes with the first lookup or write.
    users.Setup(3, Dir.path());
    try {
        users.GetRecordBits(12);
        FAIL();
    } catch (const EDBEngineError &error) {
        EXPECT_EQ(error.ErrorCode(), TDbErrorCode::TableNotFound);
        EXPECT_TRUE(error.Message().startsWith(
            QStringLiteral("Can not load validity from table %1/USERVALID.DBF record 12. Reason: ").arg(Dir.path())))
            << qPrintable(error.Message());
    }
    EXPECT_THROW(users.SetRecordBits(12, *Stations({1})), EDBEngineError);
}

// Lookups read the table again only when its file changed, and then see every change another
// program made: an edit in place, an append, a delete, and a new file put under the table's name.
TEST_F(ValidityTest, LookupsSeeOtherProgramsChanges)
{
    CreateValidityTable(Dir.path(), "PRODVALID.DBF", {{"VALIDITY", 8}});
    WriteRow(Dir.path(), "PRODVALID.DBF", 1, {"01000000"});
    WriteRow(Dir.path(), "PRODVALID.DBF", 2, {"02000000"});
    TProductValidity &products = Kinds.ProductValidity();
    products.Setup(3, Dir.path(), false);
    EXPECT_TRUE(products.GetRecordValid(1, 1));
    EXPECT_TRUE(products.GetRecordValid(2, 2));

    // Within the interval after a look the file counts as unchanged; the change shows after it.
    auto other = DbTest::OpenTable(Dir.path(), "PRODVALID.DBF");
    ASSERT_TRUE(other->Locate("ID", {2}));
    other->Edit();
    other->FieldByName("VALIDITY").SetAsString("03000000");
    other->Post();
    // Hex 03 adds station 1 to record 2. The wait asks again and again until the interval has
    // passed and the kind reads the file anew.
    EXPECT_TRUE(QTest::qWaitFor([&products] { return products.GetRecordValid(2, 1); }, 5000));

    // With 0 there is no interval left, so each change below must show at the very next lookup.
    products.SetRecheckMs(0);
    ASSERT_TRUE(other->Locate("ID", {1}));
    other->Edit();
    other->FieldByName("VALIDITY").SetAsString("04000000");
    other->Post();
    // Hex 04 is station 3 alone, so station 1 must be gone as well as station 3 added.
    EXPECT_FALSE(products.GetRecordValid(1, 1));
    EXPECT_TRUE(products.GetRecordValid(1, 3));

    other->Append();
    other->FieldByName("ID").SetAsInteger(3);
    other->FieldByName("VALIDITY").SetAsString("08000000");
    other->Post();
    EXPECT_TRUE(products.GetRecordValid(3, 4));

    ASSERT_TRUE(other->Locate("ID", {2}));
    other->Delete();
    // The row is gone, so the record falls back to the default, which Setup made false.
    EXPECT_FALSE(products.GetRecordValid(2, 2));
    other.reset();

    // This program's own writes show at once and leave the others' rows as they were.
    products.SetRecordBits(4, *Stations({5}));
    EXPECT_TRUE(products.GetRecordValid(4, 5));
    EXPECT_TRUE(products.GetRecordValid(3, 4));

    const QString fresh = Dir.filePath("fresh");
    QDir().mkpath(fresh);
    CreateValidityTable(fresh, "PRODVALID.DBF", {{"VALIDITY", 8}});
    WriteRow(fresh, "PRODVALID.DBF", 1, {"10000000"});
    // Uses the C function because QFile::rename does not overwrite an existing file. The name now
    // leads to another file, while a table opened earlier could still be reading the old one.
    ASSERT_EQ(::rename(QFile::encodeName(fresh + "/PRODVALID.DBF").constData(),
                       QFile::encodeName(Dir.filePath("PRODVALID.DBF")).constData()),
              0);
    EXPECT_TRUE(products.GetRecordValid(1, 5));
    // The new file has no row for record 3, so an answer from the old file would show here.
    EXPECT_FALSE(products.GetRecordValid(3, 4));
}

TEST(ConceptList, LoadFromSalesIni)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("Sales.ini");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("[CONCEPTS]\r\nBistro=2\r\nShop=1\r\nTerrace=2\r\n");
    // Closed before the ini is read, so that the buffered text is on disk.
    file.close();
    TQIniFile ini(path);
    TConceptList list;
    LoadConcepts(ini, list);
    // Three lines give two concepts: Terrace repeats number 2, and the name that came first,
    // Bistro, is kept.
    ASSERT_EQ(list.Count(), 2);
    EXPECT_EQ(list.FindKey(2)->Name(), QStringLiteral("Bistro"));
    EXPECT_EQ(list.MaxConceptId(), 2);
    // Concept numbers start at 1 and bits at 0, so concepts 1 and 2 take bits 0 and 1.
    EXPECT_EQ(list.ConceptIdBitMask, QList<int>({0, 1}));

    TCompleteConceptList complete;
    complete.Copy(list);
    EXPECT_EQ(complete.Count(), 2);
    // After the copy no reference is set, which reads as -1; setting a single one is enough to
    // make UseCompleteList true.
    EXPECT_EQ(complete.ArrListRef(1), -1);
    EXPECT_FALSE(complete.UseCompleteList());
    complete.SetArrListRef(1, 0);
    EXPECT_TRUE(complete.UseCompleteList());

    // A value that is no number must make the whole loading fail with a message naming the source,
    // instead of being skipped.
    ini.WriteString("CONCEPTS", "Bar", "x");
    try {
        LoadConcepts(ini, list);
        FAIL();
    } catch (const Exception &error) {
        EXPECT_TRUE(error.Message().startsWith(QStringLiteral("Cannot load concepts from sales.ini. Reason: ")));
    }
    ini.DiscardChanges();
}
