/*
 * Checks how sales documents are stored, read back, refused and deleted, on table files in the
 * fixture's invoices folder. A document is saved through one object and read through another, so
 * that what is compared has passed through the files, and the raw rows are looked at besides. A
 * refusal is judged by the false result, the message in Boxes and the unchanged text of the tables
 * taken together. Boxes keeps its messages until cleared, so it is emptied before a step whose
 * message is counted. Rules that several kinds share run over KindCases().
 */
#include "sales-documents/Delivery.h"
#include "sales-documents/Invoice.h"
#include "sales-documents/Offer.h"
#include "sales-documents/Order.h"
#include "sales-documents/Package.h"
#include "sales-documents/tests/SalesDocStore.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <fcntl.h>
#include <unistd.h>

TEST_F(SalesDocStore, OffersAndOrdersKeepTheirHeaderAndLines)
{
    // Generated() draws a key and cancels it again, so this is the ID the offer's own save should
    // get. It holds as long as nothing else draws from the offer counter in between.
    const int offerID = Generated(KG_CLIENT_OFFER);
    TrtOffer offer(Invoices);
    EXPECT_EQ(offer.CreateBy, 7);
    EXPECT_EQ(offer.ValidUntil, MonthAfter(offer.DocDate()));
    offer.SetDocDate(Day(2024, 1, 31));
    offer.ValidUntil = MonthAfter(offer.DocDate());
    // A month after 31 January 2024 would be 31 February; the date stops at the last day of the
    // month, the 29th in a leap year.
    EXPECT_EQ(offer.ValidUntil, Day(2024, 2, 29));
    offer.Reference = QStringLiteral("Your ref 12");
    offer.SetNotes(QStringLiteral("Deliver at the back\r\nRing twice"));
    offer.ChangeBy = 3;
    offer.ChangeAt = Day(2024, 2, 1);
    offer.SetPriceLevel(2);
    offer.SetVatInclude(true);
    offer.SetDiscountPercent(DM("5"));
    AddLine(offer, 2, 2, {3, 1});
    AddLine(offer, 1, 4);
    ASSERT_TRUE(offer.SaveToDataSet()) << Boxes.join('\n').toStdString();
    EXPECT_EQ(offer.ID(), offerID);
    // Rows are numbered line by line, each line before its sub-lines. Burger is row 1, its Fries
    // and Cola are rows 2 and 3 with parent 1, and the second line is row 4 with parent 0, which
    // stands for a top line.
    EXPECT_EQ(Rows("OffersDetail.DBF", offerID), (QStringList{"1/0/2/2", "2/1/3/2", "3/1/1/2", "4/0/1/4"}));

    TrtOffer read(Invoices);
    ASSERT_TRUE(read.LoadFromDataSet(offerID));
    EXPECT_EQ(read.Number, QStringLiteral("OFR-%1").arg(offerID));
    EXPECT_EQ(read.Reference, offer.Reference);
    EXPECT_EQ(read.Notes, (QStringList{"Deliver at the back", "Ring twice"}));
    EXPECT_EQ(read.DocDate(), Day(2024, 1, 31));
    EXPECT_EQ(read.ValidUntil, Day(2024, 2, 29));
    EXPECT_EQ(read.CreateBy, 7);
    EXPECT_EQ(read.ChangeBy, 3);
    EXPECT_EQ(read.ChangeAt, Day(2024, 2, 1));
    EXPECT_EQ(read.PriceLevel(), 2);
    EXPECT_TRUE(read.VatInclude());
    EXPECT_EQ(read.DiscountPercent(), DM("5"));
    EXPECT_EQ(read.State, 0);   // never written: blank
    ASSERT_EQ(read.Count(), 2);
    EXPECT_EQ(read.GetItems(0)->Count(), 2);
    // Loading has to make lines of the offer's own class, not plain sale items.
    EXPECT_NE(dynamic_cast<TrtOfferItem *>(read.GetItems(0)), nullptr);
    EXPECT_EQ(read.GetTotalNetto(), offer.GetTotalNetto());

    // Fewer rows: the surplus goes from the end and the rest is numbered anew; more rows are appended.
    read.DeleteItem(read.GetItems(0)->Items(0));
    ASSERT_TRUE(read.SaveToDataSet());
    // The Fries sub-line is gone, so three rows remain of four: Cola under Burger moves from 3 to
    // 2, the last line from 4 to 3, and row 4 is removed.
    EXPECT_EQ(Rows("OffersDetail.DBF", offerID), (QStringList{"1/0/2/2", "2/1/1/2", "3/0/1/4"}));
    AddLine(read, 3, 1, {1});
    ASSERT_TRUE(read.SaveToDataSet());
    // The new line becomes row 4, and its sub-line names 4 as parent: parents follow the numbering
    // of this save.
    EXPECT_EQ(Rows("OffersDetail.DBF", offerID), (QStringList{"1/0/2/2", "2/1/1/2", "3/0/1/4", "4/0/3/1", "5/4/1/1"}));

    // The offers page closed it: a save keeps it closed.
    SetHeader("Offers.DBF", offerID, {{"STATE", 2}});
    TrtOffer closed(Invoices);
    ASSERT_TRUE(closed.LoadFromDataSet(offerID));
    EXPECT_EQ(closed.State, 2);
    // The object now disagrees with the stored row on purpose. The 2 found after the save shows
    // that an offer's save leaves STATE alone.
    closed.State = 0;
    ASSERT_TRUE(closed.SaveToDataSet());
    EXPECT_EQ(DbTest::OpenTable(Invoices, "Offers.DBF")->FieldByName("STATE").AsInteger(), 2);

    // An order stores its state and switches; deleting it leaves the offer alone.
    TrtOrder order(Invoices);
    order.State = 1;
    order.BackOrder = order.SelfPickup = true;
    AddLine(order, 1, 1);
    ASSERT_TRUE(order.SaveToDataSet());
    EXPECT_TRUE(order.Number.startsWith("ORD-"));
    TrtOrder again(Invoices);
    ASSERT_TRUE(again.LoadFromDataSet(order.ID()));
    EXPECT_EQ(again.State, 1);
    ASSERT_TRUE(again.DeleteFromDataSet(order.ID()));
    EXPECT_TRUE(Rows("OrdersDetail.DBF", order.ID()).isEmpty());
    EXPECT_FALSE(TrtOrder(Invoices).LoadFromDataSet(order.ID()));
    // Offers and orders draw from separate counters, so both documents may have the same ID. A
    // delete that reached into the wrong table pair would show up here.
    EXPECT_EQ(Rows("OffersDetail.DBF", offerID).size(), 5);
    EXPECT_TRUE(Boxes.isEmpty()) << Boxes.join('\n').toStdString();
}

// A delivery, order or package past its open state keeps its number and date: a save that
// changes either is refused with the reason and writes nothing; another header value still saves,
// and so does the number of an open document.
TEST_F(SalesDocStore, AcceptedDocumentsKeepTheirNumberAndDate)
{
    struct Kind {
        const char *Header, *Detail, *Refusal;
        // Makes a new object at each call, so the copy that is loaded and changed shares nothing
        // with the one that was saved.
        std::function<std::unique_ptr<TrtSalesDoc>()> Make;
    };
    const Kind kinds[] = {
        {"Delivery.DBF", "DelivDetail.DBF", "Delivery %1 is accepted", [this] { return std::make_unique<TrtDelivery>(Invoices); }},
        {"Orders.DBF", "OrdersDetail.DBF", "Order %1 is accepted", [this] { return std::make_unique<TrtOrder>(Invoices); }},
        {"Packages.DBF", "PackDetail.DBF", "Package %1 is closed", [this] { return std::make_unique<TrtPackage>(Invoices); }},
    };
    struct Change {
        const char *Name;
        int State;
        std::function<void(TrtSalesDoc &)> Apply;
        bool Saved;
    };
    // The third change pairs a forbidden value with an allowed one: the whole save is refused, so
    // the reference is not stored either. The fourth shows that the same reference alone goes
    // through.
    const Change changes[] = {
        {"number", 1, [](TrtSalesDoc &doc) { doc.Number = "X-99"; }, false},
        {"date", 1, [](TrtSalesDoc &doc) { doc.SetDocDate(Day(2024, 3, 1)); }, false},
        {"number and reference", 2, [](TrtSalesDoc &doc) { doc.Number = "X-99"; doc.Reference = "changed"; }, false},
        {"reference", 1, [](TrtSalesDoc &doc) { doc.Reference = "changed"; }, true},
        {"number of an open document", 0, [](TrtSalesDoc &doc) { doc.Number = "X-99"; }, true},
    };
    for (const Kind &kind : kinds) {
        const std::unique_ptr<TrtSalesDoc> doc = kind.Make();
        doc->SetDocDate(Day(2024, 3, 4));
        AddLine(*doc, 3, 1);
        ASSERT_TRUE(doc->SaveToDataSet()) << kind.Header << Boxes.join('\n').toStdString();
        // The changes run on one stored document, so their order counts. The last one stores
        // "X-99" as the number; placed earlier, it would leave the refused changes with nothing to
        // change, and the messages with another number than doc->Number.
        for (const Change &c : changes) {
            SCOPED_TRACE(std::string(kind.Header) + " " + c.Name);
            // The state is set before the document is loaded, so the copy and the stored row agree
            // on it. A refusal then comes from the accepted state and not from a copy that has
            // gone stale.
            SetHeader(kind.Header, doc->ID(), {{"STATE", c.State}});
            const QString header = TableText(Invoices, kind.Header), lines = TableText(Invoices, kind.Detail);
            const std::unique_ptr<TrtSalesDoc> loaded = kind.Make();
            ASSERT_TRUE(loaded->LoadFromDataSet(doc->ID()));
            c.Apply(*loaded);
            Boxes.clear();
            EXPECT_EQ(loaded->SaveToDataSet(), c.Saved);
            if (c.Saved) {
                EXPECT_NE(TableText(Invoices, kind.Header), header);
                continue;
            }
            EXPECT_EQ(Boxes, QStringList{"Can not save document. Reason: " + QString::fromLatin1(kind.Header) + ": "
                                         + QString::fromLatin1(kind.Refusal).arg(doc->Number) + ": its number and date can not be changed."});
            EXPECT_EQ(TableText(Invoices, kind.Header), header);
            EXPECT_EQ(TableText(Invoices, kind.Detail), lines);
        }
    }
}

TEST_F(SalesDocStore, NumbersFollowTheKeyDescription)
{
    struct Case { const char *typed; const char *stored; };   // typed null: left as made; stored null: refused
    // A number equal to the prefix, typed or left as made, gets the ID put behind it at the save:
    // with ID 12, "OFR-" is stored as "OFR-12". Other text is kept as typed, the empty one
    // included. "2024-ABCDEFGH" has thirteen characters for a field of ten and is refused whole.
    const Case cases[] = {
        {nullptr, "OFR-%1"},
        {"A-17", "A-17"},
        {"", ""},
        {"OFR-", "OFR-%1"},
        {"ofr-", "ofr-"},                      // not the prefix: the rule is case-sensitive
        {"2024-ABCDEFGH", nullptr},           // the field holds ten characters: never cut
    };
    for (const Case &c : cases) {
        TrtOffer offer(Invoices);
        if (c.typed)
            offer.Number = QString::fromLatin1(c.typed);
        if (!c.stored) {
            // The text of both tables is taken together, so a header written without its lines, or
            // the reverse, would be noticed too.
            const QString stored = TableText(Invoices, "Offers.DBF") + TableText(Invoices, "OffersDetail.DBF");
            Boxes.clear();
            EXPECT_FALSE(offer.SaveToDataSet()) << c.typed;
            ASSERT_EQ(Boxes.size(), 1) << c.typed;
            EXPECT_TRUE(Boxes[0].startsWith("Can not save document. Reason: ")) << Boxes[0].toStdString();
            EXPECT_TRUE(Boxes[0].contains(QString::fromLatin1(c.typed)) && Boxes[0].contains("NUMBER")) << Boxes[0].toStdString();
            EXPECT_EQ(TableText(Invoices, "Offers.DBF") + TableText(Invoices, "OffersDetail.DBF"), stored);
            continue;
        }
        ASSERT_TRUE(offer.SaveToDataSet());
        QString expected = QString::fromLatin1(c.stored);
        // QString::arg warns when the text has no marker, so only the expectations with a place
        // for the ID are filled in.
        if (expected.contains(QLatin1String("%1")))
            expected = expected.arg(offer.ID());
        TrtOffer read(Invoices);
        ASSERT_TRUE(read.LoadFromDataSet(offer.ID()));
        EXPECT_EQ(read.Number, expected) << (c.typed ? c.typed : "(made)");
        // Saved again, the number is no longer the prefix and stays.
        ASSERT_TRUE(read.SaveToDataSet());
        TrtOffer twice(Invoices);
        ASSERT_TRUE(twice.LoadFromDataSet(offer.ID()));
        EXPECT_EQ(twice.Number, expected);
    }

    // A description changed in the key table numbers the offers made after the change.
    TrtOffer before(Invoices);
    {
        auto table = DbTest::OpenTable(Data, "Gen_ID.DBF");
        // The counter constant doubles as the record number of that counter's row in Gen_ID.DBF.
        table->SetRecNo(KG_CLIENT_OFFER);
        table->Edit();
        table->FieldByName("C_DESCRIPT").SetAsString("OF24/");
        table->Post();
    }
    TrtOffer after(Invoices);
    // The prefix is read when a document is made, not when it is saved: this one was made before
    // the change and keeps the old prefix.
    EXPECT_EQ(before.NumberPrefix, QStringLiteral("OFR-"));
    EXPECT_EQ(after.NumberPrefix, QStringLiteral("OF24/"));
    ASSERT_TRUE(after.SaveToDataSet());
    EXPECT_EQ(after.Number, QStringLiteral("OF24/%1").arg(after.ID()));
    // Each counter has a description of its own, so the change to the offers' row does not reach
    // the orders.
    EXPECT_EQ(TrtOrder(Invoices).NumberPrefix, QStringLiteral("ORD-"));
}

// What every kind shares: its tables and counter, and a new document of it.
struct TSalesDocKindCase {
    const char *Header, *Detail;
    int Counter;
    // False for the offer, whose save leaves STATE as it is stored; tests of a state changed
    // elsewhere pass it over.
    bool WritesState;
    // The folder is a parameter because the list is static and outlives the single test, while the
    // invoices folder belongs to the running fixture.
    std::function<std::unique_ptr<TrtSalesDoc>(const QString &folder)> Make;
};

const std::vector<TSalesDocKindCase> &KindCases()
{
    static const std::vector<TSalesDocKindCase> kinds = {
        {"Offers.DBF", "OffersDetail.DBF", KG_CLIENT_OFFER, false, [](const QString &f) { return std::make_unique<TrtOffer>(f); }},
        {"Orders.DBF", "OrdersDetail.DBF", KG_CLIENT_ORDER, true, [](const QString &f) { return std::make_unique<TrtOrder>(f); }},
        {"Packages.DBF", "PackDetail.DBF", KG_CLIENT_PACKAGE, true, [](const QString &f) { return std::make_unique<TrtPackage>(f); }},
        {"Delivery.DBF", "DelivDetail.DBF", KG_CLIENT_DELIVERY, true, [](const QString &f) { return std::make_unique<TrtDelivery>(f); }},
        {"Invoices.DBF", "InvDetail.DBF", KG_INVOICES, true, [](const QString &f) { return std::make_unique<TrtInvoice>(f); }},
    };
    return kinds;
}

// A new document's number is its counter's prefix and its ID, in the ten characters of NUMBER. A
// prefix that leaves the ID fewer than two of them is refused with the reason, naming the counter
// table where it is set; once the ID outgrows what is left, the prefix gives way at its end, never
// the ID: no number is ever cut, since a cut number is another document's.
TEST_F(SalesDocStore, ACounterPrefixTooLongForTheNumberIsRefusedAndNoNumberIsCut)
{
    struct Prefix { const char *Text; int CounterAt; const char *Stored; };   // CounterAt 0: as it is; Stored null: refused
    // The rows run in this order on one counter. The first sets it to 12, so the IDs that follow
    // have two digits, and "OF-2026/" with its eight characters just fits. At 99 the next ID is
    // 100, which makes eleven characters. Dropping the slash alone would give "OF-2026100", where
    // year and ID run together, so the digits before it go as well and "OF-100" is stored.
    const Prefix prefixes[] = {
        {"FACT-2026/", 12, nullptr},     // ten characters: none left
        {"OFFER2026", 0, nullptr},       // nine: one
        {"OFR-2026/", 0, nullptr},
        {"OF-2026/", 0, "OF-2026/%1"},   // eight: two digits
        {"OF-2026/", 99, "OF-%1"},       // the ID has three: the prefix gives way, up to its digits
    };
    for (const TSalesDocKindCase &kind : KindCases()) {
        for (const Prefix &prefix : prefixes) {
            SCOPED_TRACE(std::string(kind.Header) + " " + prefix.Text + " " + std::to_string(prefix.CounterAt));
            {
                // The inner block ends the use of the counter table before the document is made,
                // which reads its prefix from there.
                auto table = DbTest::OpenTable(Data, "Gen_ID.DBF");
                table->SetRecNo(kind.Counter);
                table->Edit();
                table->FieldByName("C_DESCRIPT").SetAsString(prefix.Text);
                if (prefix.CounterAt)
                    table->FieldByName("N_ID").SetAsInteger(prefix.CounterAt);
                table->Post();
            }
            const std::unique_ptr<TrtSalesDoc> doc = kind.Make(Invoices);
            // A prefix that is too long is still taken over when the document is made; the refusal
            // comes with the save.
            ASSERT_EQ(doc->NumberPrefix, QString::fromLatin1(prefix.Text));
            AddLine(*doc, 1, 2);
            const QString stored = TableText(Invoices, kind.Header) + TableText(Invoices, kind.Detail);
            Boxes.clear();
            EXPECT_EQ(doc->SaveToDataSet(), prefix.Stored != nullptr);
            if (prefix.Stored) {
                EXPECT_EQ(doc->Number, QString::fromLatin1(prefix.Stored).arg(doc->ID()));
                // Read back through a second object, since the number in memory would not show a
                // value cut by the field.
                const std::unique_ptr<TrtSalesDoc> again = kind.Make(Invoices);
                ASSERT_TRUE(again->LoadFromDataSet(doc->ID()));
                EXPECT_EQ(again->Number, doc->Number);
                continue;
            }
            ASSERT_EQ(Boxes.size(), 1);
            EXPECT_TRUE(Boxes[0].startsWith("Can not save document. Reason: ")) << Boxes[0].toStdString();
            EXPECT_TRUE(Boxes[0].contains(QString::fromLatin1(prefix.Text)) && Boxes[0].contains("Gen_ID.DBF")) << Boxes[0].toStdString();
            EXPECT_EQ(TableText(Invoices, kind.Header) + TableText(Invoices, kind.Detail), stored);
        }
    }
}

// Two windows or stations on one document: what one stored (accepted, closed, erased) while the
// other had the document open is not overwritten by the other's save, which says why and writes
// nothing. The offer's state is its list page's: only its erasure counts.
TEST_F(SalesDocStore, AStaleCopyIsNotSavedOverWhatWasStoredElsewhere)
{
    // Loaded is the state the document is saved and opened with; Stored is what the other side
    // then puts in its place.
    struct Elsewhere { const char *Name; int Loaded; int Stored; };   // Stored -1: erased
    const Elsewhere cases[] = {
        {"accepted elsewhere", 0, 1},
        {"closed elsewhere", 1, 2},
        {"erased elsewhere", 0, -1},
    };
    for (const TSalesDocKindCase &kind : KindCases()) {
        for (const Elsewhere &c : cases) {
            // The offer's state is not its own to guard, so the two state cases do not apply to it
            // and only the erased one is run.
            if (!kind.WritesState && c.Stored >= 0)
                continue;
            SCOPED_TRACE(std::string(kind.Header) + " " + c.Name);
            const std::unique_ptr<TrtSalesDoc> doc = kind.Make(Invoices);
            doc->State = c.Loaded;
            doc->SetDocDate(Day(2024, 3, 4));
            AddLine(*doc, 1, 2);
            ASSERT_TRUE(doc->SaveToDataSet()) << Boxes.join('\n').toStdString();
            // The copy has to be loaded before the change below. Loaded after it, the copy would
            // know the new state and would not be stale.
            const std::unique_ptr<TrtSalesDoc> copy = kind.Make(Invoices);
            ASSERT_TRUE(copy->LoadFromDataSet(doc->ID()));
            if (c.Stored >= 0) {
                SetHeader(kind.Header, doc->ID(), {{"STATE", c.Stored}});
            } else {
                // Erased through a third object, so neither doc nor copy learns of it from its own
                // calls.
                ASSERT_TRUE(kind.Make(Invoices)->DeleteFromDataSet(doc->ID()));
            }
            copy->Reference = QStringLiteral("mine");
            AddLine(*copy, 2, 1);
            // Taken after the outside change: the comparison at the end then proves both that the
            // other side's state survives and that an erased document is not appended again.
            const QString stored = TableText(Invoices, kind.Header) + TableText(Invoices, kind.Detail);
            Boxes.clear();
            EXPECT_FALSE(copy->SaveToDataSet());
            ASSERT_EQ(Boxes.size(), 1);
            EXPECT_TRUE(Boxes[0].startsWith("Can not save document. Reason: ")) << Boxes[0].toStdString();
            EXPECT_TRUE(Boxes[0].contains(doc->Number) && Boxes[0].contains("elsewhere")) << Boxes[0].toStdString();
            EXPECT_EQ(TableText(Invoices, kind.Header) + TableText(Invoices, kind.Detail), stored);
        }
    }
}

TEST_F(SalesDocStore, ASubLineWithoutItsParentLoadsAsTopLine)
{
    TrtOffer offer(Invoices);
    // Saved without lines, so that the offer's detail rows are just those appended by hand below.
    ASSERT_TRUE(offer.SaveToDataSet());
    // Row 3 names line 9, which the document does not hold.
    AppendDetails("OffersDetail.DBF", offer.ID(), {{1, 0, 1, 2, 0}, {2, 1, 3, 2, 0}, {3, 9, 2, 1, 0}});
    TrtOffer read(Invoices);
    ASSERT_TRUE(read.LoadFromDataSet(offer.ID()));
    ASSERT_EQ(read.Count(), 2);
    // Row 2 names row 1 and hangs under it. Row 3 has no parent to hang under and is kept as the
    // second top line instead of being lost.
    EXPECT_EQ(read.GetItems(0)->Count(), 1);
    EXPECT_EQ(read.GetItems(1)->GetPLU(), 2);
    EXPECT_EQ(read.GetItems(1)->ParentItem(), nullptr);
    // Saved, it is numbered as it now stands.
    ASSERT_TRUE(read.SaveToDataSet());
    // The parent 9 that led nowhere has become 0, so the next load finds the same lines without
    // having to mend them.
    EXPECT_EQ(Rows("OffersDetail.DBF", offer.ID()), (QStringList{"1/0/1/2", "2/1/3/2", "3/0/2/1"}));
}

TEST_F(SalesDocStore, DeliverySwitchesAreTheBitsOfBoolValues)
{
    TrtOrder order(Invoices);
    ASSERT_TRUE(order.SaveToDataSet());
    // Eight values cover every combination of the three switches; 5, for one, is BackOrder and
    // SelfPickup without WaitFreeDelivery.
    for (int bits = 0; bits < 8; ++bits) {
        SetHeader("Orders.DBF", order.ID(), {{"BOOLVALUES", bits}});
        TrtOrder read(Invoices);
        ASSERT_TRUE(read.LoadFromDataSet(order.ID()));
        EXPECT_EQ(read.BackOrder, bool(bits & 1)) << bits;
        EXPECT_EQ(read.WaitFreeDelivery, bool(bits & 2)) << bits;
        EXPECT_EQ(read.SelfPickup, bool(bits & 4)) << bits;
        // Cleared behind the loaded document's back, so that the bits found after the save must
        // have been written by it and are not left over from the setup.
        SetHeader("Orders.DBF", order.ID(), {{"BOOLVALUES", 0}});
        ASSERT_TRUE(read.SaveToDataSet());
        EXPECT_EQ(DbTest::OpenTable(Invoices, "Orders.DBF")->FieldByName("BOOLVALUES").AsInteger(), bits);
    }
}

TEST_F(SalesDocStore, OpenOrderLinesAreTakenOverAsLookupLines)
{
    // Two orders of other numbers, dates, references and percentages; lines QTY/TREATED.
    struct Order { const char *number; double date; const char *reference; const char *percent; };
    const Order orders[] = {{"ORD-A", Day(2024, 3, 1), "first", "5"}, {"ORD-B", Day(2024, 3, 9), "second", "3"}};
    QList<int> ids;
    for (const Order &o : orders) {
        TrtOrder order(Invoices);
        order.Number = QString::fromLatin1(o.number);
        order.SetDocDate(o.date);
        order.Reference = QString::fromLatin1(o.reference);
        order.SetDiscountPercent(DM(o.percent));
        order.SetClientDiscountPercent(DM("2"));
        order.State = 1;
        ASSERT_TRUE(order.SaveToDataSet());
        ids << order.ID();
    }
    // What is open is QTY less TREATED: 10 - 4 = 6 and 3 - 3 = 0 here, and in the second order 6 -
    // 0 = 6 with a sub-line of 6 - 2 = 4.
    AppendDetails("OrdersDetail.DBF", ids[0], {{1, 0, 1, 10, 4}, {2, 0, 2, 3, 3}});
    AppendDetails("OrdersDetail.DBF", ids[1], {{1, 0, 3, 6, 0}, {2, 1, 1, 6, 2}});

    TrtLookupOrder lookup(Invoices);
    // The lines come in the order of the IDs asked for, the second order first. The ID 999 belongs
    // to no order and is passed over; the empty Boxes at the end show that no message is raised
    // for it.
    ASSERT_TRUE(lookup.LoadRange({ids[1], 999, ids[0]}));
    ASSERT_EQ(lookup.Count(), 3);
    // The percentages differ: the document's is 0, each line keeps its order's.
    EXPECT_EQ(lookup.DiscountPercent(), Money());
    // Both orders have 2 here, so this percentage is kept while the differing one falls back to 0.
    EXPECT_EQ(lookup.ClientDiscountPercent(), DM("2"));
    // rec is the row ID of the line within its order, and order is an index into both orders and
    // ids. A subQty of -1 stands for a line whose sub-lines are not checked.
    struct Expect { int qty; int lookupQty; int rec; int order; const char *percent; int subQty; };
    // The last entry is the line that was treated in full: it is still listed, with the quantity
    // 0.
    const Expect expected[] = {{6, 6, 1, 1, "3", 4}, {6, 6, 1, 0, "5", -1}, {0, 0, 2, 0, "5", -1}};
    for (int i = 0; i < 3; ++i) {
        const auto *line = dynamic_cast<const TLookupOrderItem *>(lookup.GetItems(i));
        ASSERT_NE(line, nullptr);
        const Expect &e = expected[i];
        const Order &o = orders[e.order];
        EXPECT_EQ(line->LookupType(), ltOrder);
        EXPECT_EQ(line->Qty(), e.qty) << i;
        // The treated quantity has already been taken off Qty, so a lookup line starts at 0 again;
        // carried over, it would be counted twice.
        EXPECT_EQ(line->Treated(), 0) << i;
        EXPECT_EQ(line->FLookupQty, e.lookupQty) << i;
        EXPECT_EQ(line->FLookupRec, e.rec) << i;
        EXPECT_EQ(line->FLookupID, ids[e.order]) << i;
        EXPECT_EQ(line->FLookupNumber, QString::fromLatin1(o.number)) << i;
        EXPECT_EQ(line->FLookupDate, o.date) << i;
        EXPECT_EQ(line->FLookupReference, QString::fromLatin1(o.reference)) << i;
        EXPECT_EQ(line->FDocDiscountPercent, DM(e.percent)) << i;
        EXPECT_EQ(line->GetDocDiscountPercent(), DM(e.percent)) << i;
        if (e.subQty >= 0) {
            ASSERT_EQ(line->Count(), 1);
            EXPECT_EQ(line->Items(0)->Qty(), e.subQty);   // its own open quantity
        }
    }
    // The same percentages on both: the document takes them.
    SetHeader("Orders.DBF", ids[1], {{"DISC_PERC", 5.0}});
    TrtLookupOrder same(Invoices);
    ASSERT_TRUE(same.LoadRange({ids[0], ids[1]}));
    EXPECT_EQ(same.DiscountPercent(), DM("5"));
    EXPECT_TRUE(Boxes.isEmpty()) << Boxes.join('\n').toStdString();
}

TEST_F(SalesDocStore, TheLinesOfALookupOfferComeFromNowhere)
{
    TrtOffer offer(Invoices);
    AddLine(offer, 1, 2);
    ASSERT_TRUE(offer.SaveToDataSet());
    TrtLookupOffer lookup(Invoices);
    ASSERT_TRUE(lookup.LoadRange({offer.ID()}));
    ASSERT_EQ(lookup.Count(), 1);
    const auto *line = dynamic_cast<const TLookupSaleItem *>(lookup.GetItems(0));
    ASSERT_NE(line, nullptr);
    // The lines have the lookup class but no source: the type is ltNone and the number stays
    // empty, unlike the lines taken from an order, which name it.
    EXPECT_EQ(line->LookupType(), ltNone);
    EXPECT_EQ(line->Qty(), 2);
    EXPECT_TRUE(line->FLookupNumber.isEmpty());
}

// Code that writes and reads the same mistake agrees with itself, so the stored files are read
// here by dbfread, a Python library that shares no code with the tables under test.
TEST_F(SalesDocStore, AnIndependentReaderReadsWhatWasStored)
{
    TrtOrder order(Invoices);
    order.SetDocDate(Day(2024, 5, 6));
    order.ValidUntil = Day(2024, 6, 6);
    order.Reference = QStringLiteral("PO 4471");
    order.SetNotes(QStringLiteral("Gate B\r\nCall ahead: 0471 22 33"));
    order.SetPriceLevel(3);
    order.SetDiscountPercent(DM("2.5"));
    order.WaitFreeDelivery = true;
    order.State = 1;
    AddLine(order, 2, 3, {3});
    ASSERT_TRUE(order.SaveToDataSet());

    // JSON has neither dates nor decimals, so the script passes both on as text, and an empty date
    // as null. With strict decoding, header text that does not fit the table's character set ends
    // the script instead of slipping through altered.
    const char *script = R"(
import json, sys
from dbfread import DBF
head = [dict(r) for r in DBF(sys.argv[1], ignorecase=True, char_decode_errors='strict')]
lines = [dict(r) for r in DBF(sys.argv[2], ignorecase=True)]
for r in head:
    # dbfread counts the dBASE IV memo block's 8-byte header into the text's length.
    r['NOTES'] = r['NOTES'].rstrip('\x00')
    for k in ('DOCDATE', 'VALIDUNTIL', 'CREATEDAT', 'CHANGEDAT'):
        r[k] = r[k].isoformat() if r[k] else None
    for k in ('TOTAL', 'DISC_PERC', 'CLIEN_PERC'):
        r[k] = str(r[k])
for r in lines:
    for k in ('UNIT_PRICE', 'VAT'):
        r[k] = str(r[k])
print(json.dumps({'head': head, 'lines': lines}))
)";
    QString error;
    const QByteArray out = DbTest::RunPython(QString::fromLatin1(script),
                                             {Invoices + "/Orders.DBF", Invoices + "/OrdersDetail.DBF"}, &error);
    ASSERT_FALSE(out.isEmpty()) << error.toStdString();
    const QJsonObject json = QJsonDocument::fromJson(out).object();
    const QJsonArray head = json["head"].toArray();
    ASSERT_EQ(head.size(), 1);
    const QJsonObject row = head[0].toObject();
    EXPECT_EQ(row["ID"].toInt(), order.ID());
    EXPECT_EQ(row["NUMBER"].toString(), order.Number);
    EXPECT_EQ(row["REFERENCE"].toString(), "PO 4471");
    EXPECT_EQ(row["NOTES"].toString(), "Gate B\r\nCall ahead: 0471 22 33");
    EXPECT_EQ(row["DOCDATE"].toString(), "2024-05-06");
    EXPECT_EQ(row["VALIDUNTIL"].toString(), "2024-06-06");
    EXPECT_EQ(row["CREATEBY"].toInt(), 7);
    EXPECT_EQ(Money::Parse(row["TOTAL"].toString()), order.GetTotalNetto());
    EXPECT_EQ(Money::Parse(row["DISC_PERC"].toString()), DM("2.5"));
    EXPECT_EQ(row["PRICELEVEL"].toInt(), 3);
    EXPECT_EQ(row["VATINCLUDE"].toBool(), false);
    EXPECT_EQ(row["STATE"].toInt(), 1);
    // WaitFreeDelivery is the only switch set on this order, and it is the bit worth 2.
    EXPECT_EQ(row["BOOLVALUES"].toInt(), 2);
    const QJsonArray lines = json["lines"].toArray();
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[0].toObject()["PLU"].toInt(), 2);
    EXPECT_EQ(lines[0].toObject()["QTY"].toInt(), 3);
    EXPECT_EQ(Money::Parse(lines[0].toObject()["UNIT_PRICE"].toString()), order.GetItems(0)->UnitPrice());
    // The Fries sub-line is the second row and names row 1, the Burger line, as its parent.
    EXPECT_EQ(lines[1].toObject()["PARENTID"].toInt(), 1);
    EXPECT_EQ(lines[1].toObject()["DOCID"].toInt(), order.ID());
}

// Damaged tables, rows another program holds and fields of the wrong type end a save, a load or a
// delete with an error naming the table, and the stored rows stay as they were.
TEST_F(SalesDocStore, BadTablesEndTheOperationAndKeepTheRows)
{
    enum TOperation { opSave, opLoad, opDelete };
    // Hides the fixture's enum of the same name within this test, dmHeaderBytes included, so these
    // values are not meant for the fixture's Damage().
    enum TDamage { dmHeaderBytes, dmFieldList, dmLockedHeader, dmLockedLine, dmWrongHeaderType, dmWrongLineType };
    struct Case { TOperation op; TDamage damage; const char *table; const char *says; };
    // For a locked row the message is spelled out in full. For the other kinds of damage only its
    // beginning is fixed, and the check that the table is named is made separately below.
    const Case cases[] = {
        {opSave, dmHeaderBytes, "Orders.DBF", "Can not save document. Reason: "},
        {opLoad, dmFieldList, "OrdersDetail.DBF", "Can not load document. Reason: "},
        {opSave, dmLockedHeader, "Orders.DBF", "Can not save document. Reason: Orders.DBF: Record locked by another user."},
        {opSave, dmLockedLine, "OrdersDetail.DBF", "Can not save document. Reason: OrdersDetail.DBF: Record locked by another user."},
        {opDelete, dmLockedLine, "OrdersDetail.DBF", "Can not delete document. Reason: OrdersDetail.DBF: Record locked by another user."},
        {opSave, dmWrongHeaderType, "Orders.DBF", "Can not save document. Reason: "},
        {opSave, dmWrongLineType, "OrdersDetail.DBF", "Can not save document. Reason: "},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.table) + " " + c.says + std::to_string(int(c.damage)));
        // Each case starts from new, empty tables, so neither the damage nor the rows of the case
        // before it carry over.
        CreateSalesDocTables(Invoices);
        const bool wrongType = c.damage == dmWrongHeaderType || c.damage == dmWrongLineType;
        if (wrongType) {
            // DISC_PERC of the header or PROMO_PERC of the lines a date, as another program made it.
            if (c.damage == dmWrongHeaderType)
                RemakeWithFieldType("Orders.DBF", "DISC_PERC", ftDate);
            else
                RemakeWithFieldType("OrdersDetail.DBF", "PROMO_PERC", ftDate);
            // A save into a table with a wrong field type is the very thing expected to fail, so
            // the document that has to survive is written field by field, under the ID 5.
            auto header = DbTest::OpenTable(Invoices, "Orders.DBF");
            header->Append();
            header->FieldByName("ID").SetAsInteger(5);
            header->FieldByName("REFERENCE").SetAsString("theirs");
            header->Post();
            // The same shape as the document saved in the other cases: a line with one sub-line,
            // then a second line, three rows in all.
            AppendDetails("OrdersDetail.DBF", 5, {{1, 0, 1, 2, 0}, {2, 1, 3, 2, 0}, {3, 0, 2, 1, 0}});
        }
        TrtOrder stored(Invoices);
        AddLine(stored, 1, 2, {3});
        AddLine(stored, 2, 1);
        if (!wrongType) {
            ASSERT_TRUE(stored.SaveToDataSet()) << Boxes.join('\n').toStdString();
        }
        const int id = wrongType ? 5 : stored.ID();
        int fd = -1;
        const QString file = Invoices + u'/' + QString::fromLatin1(c.table);
        if (c.damage == dmHeaderBytes || c.damage == dmFieldList) {
            // The file is spoiled only after a good save, so there are stored rows that the
            // failing operation could harm.
            QByteArray bytes = DbTest::ReadFile(file);
            if (c.damage == dmHeaderBytes)
                bytes[8] = char(0x01);          // a header length shorter than its field list
            else
                bytes.replace(32, 11, QByteArray(11, '\xff'));   // the first field's name and type
            DbTest::WriteFile(file, bytes);
        } else if (c.damage == dmLockedHeader || c.damage == dmLockedLine) {
            fd = ::open(file.toLocal8Bit().constData(), O_RDWR);
            ASSERT_GE(fd, 0);
            struct flock lock {};
            lock.l_type = F_WRLCK;
            lock.l_whence = SEEK_SET;
            // A record's lock is one byte at an offset that counts down from 0xEFFFFFFE by its
            // number: 0xEFFFFFFD for header row 1, 0xEFFFFFFB for line row 3. With the third line
            // held, a save or delete may meet the lock after it has dealt with the first two, and
            // those must come out unchanged as well.
            lock.l_start = off_t(0xEFFFFFFELL - (c.damage == dmLockedHeader ? 1 : 3));
            lock.l_len = 1;
            // This kind of lock belongs to the open file, not to the process, so it also stands
            // against the tables this same process opens. An ordinary fcntl lock would not hold
            // them off.
            ASSERT_EQ(::fcntl(fd, F_OFD_SETLK, &lock), 0);
        }
        // Taken after the damage. For a table that does not read, TableText() gives the bytes of
        // the file, so the comparison at the end works for spoiled files too.
        const QString header = TableText(Invoices, "Orders.DBF"), details = TableText(Invoices, "OrdersDetail.DBF");
        Boxes.clear();

        bool result = true;
        if (c.op == opSave) {
            TrtOrder doc(Invoices);
            if (c.damage != dmHeaderBytes) {
                // With a wrong field type the load may fail as well; its message is dropped here
                // so that only the save's message is counted. The ID is set by hand below, which
                // lets the save go for the stored document even when nothing was loaded.
                EXPECT_TRUE(doc.LoadFromDataSet(id) || wrongType);
                Boxes.clear();
            }
            doc.SetID(id);
            doc.Reference = QStringLiteral("changed");
            // The loaded lines make way for five new rows against three stored ones, so the save
            // has rows to rewrite and rows to append.
            doc.Clear();
            AddLine(doc, 3, 4);       // fewer rows than stored
            AddLine(doc, 1, 1);
            AddLine(doc, 2, 1);
            AddLine(doc, 2, 5, {1});  // and more
            result = doc.SaveToDataSet();
        } else if (c.op == opLoad) {
            TrtOrder doc(Invoices);
            result = doc.LoadFromDataSet(id);
            // A load that fails must not leave a document holding part of its lines.
            EXPECT_EQ(doc.Count(), 0);
        } else {
            result = TrtOrder(Invoices).DeleteFromDataSet(id);
        }
        EXPECT_FALSE(result);
        // One failed operation gives one message, even where several rows or both tables are
        // involved.
        ASSERT_EQ(Boxes.size(), 1);
        EXPECT_TRUE(Boxes[0].startsWith(QString::fromLatin1(c.says))) << Boxes[0].toStdString();
        EXPECT_TRUE(Boxes[0].contains(QString::fromLatin1(c.table), Qt::CaseInsensitive)) << Boxes[0].toStdString();
        // Closing the only descriptor of this open file gives up its lock, so the next case can
        // make the tables anew.
        if (fd >= 0)
            ::close(fd);
        EXPECT_EQ(TableText(Invoices, "Orders.DBF"), header);
        EXPECT_EQ(TableText(Invoices, "OrdersDetail.DBF"), details);
    }
}
