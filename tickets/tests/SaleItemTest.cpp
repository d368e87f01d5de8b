/*
 * Exercises sale lines against a small in-memory document and four products written to a temporary
 * PRODUCT.DBF. The fixture registers the global data and builds the products list before a test
 * runs, and the tests then make lines through the document's Add and hang sub-lines on them with
 * AddSub. The checks cover prices by level and VAT mode, discount steps, scaling by quantity,
 * joining, lookup texts and storage. The storage tests add a detail table in the same directory,
 * commit each line with its sub-lines as one change, and load the rows into a document or a bare
 * line.
 */
#include "tickets/SaleItem.h"

#include "core/DravikData.h"
#include "core/MoneyHelpers.h"
#include "platform/db/Table.h"
#include "platform/db/TableChange.h"
#include "products/ProductBase.h"
#include "products/ProductsList.h"
#include "products/tests/ProductTables.h"
#include "tickets/tests/SaleDetailFields.h"
#include "testing/ProgramDateForm.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace SaleItemTests {

// Amounts are given as text so that no expected value passes through a double on its way to Money.
Money SM(const char *text)
{
    return Money::Parse(QString::fromLatin1(text));
}

// A document as the sale line sees one. Its discount sequence is client, line, document, each a
// percentage of what the steps before left.
class TTestDoc : public TSaleItemOwner {
public:
    // A line keeps the mode it was made with, so tests set these before Add; changing them later
    // leaves existing lines as they are.
    int Level = 1;
    bool Include = true, Away = false;
    Money DocPercent, ClientPercent;
    bool MakeLookupLines = false;
    // Owns the top-level lines only; a sub-line belongs to the line it was added to. The pointers
    // keep line addresses stable while the vector grows, so references returned by Add stay
    // usable.
    std::vector<std::unique_ptr<TSaleItem>> Lines;
    // Counts the calls of DoDiscounts, which lets a test show that loading stored lines
    // recalculates nothing.
    int DiscountRuns = 0;
    // Lines reported through ChangeDetails in the order of the calls. The pointers are only
    // compared, never owned.
    QList<TSaleItem *> ChangedDetails;

    int PriceLevel() const override { return Level; }
    bool VatInclude() const override { return Include; }
    bool TakeOut() const override { return Away; }
    Money DiscountPercent() const override { return DocPercent; }
    Money ClientDiscountPercent() const override { return ClientPercent; }
    // Each step works on what the earlier ones left, and the promotion amount is added at the end
    // without lowering any base. For a price of 100 with 10 % client, 10 % line, 5 % document and
    // a promotion of 1, the steps are 10, 9 and 4.05, and the total is 24.05.
    void DoDiscounts(TSaleItem &line) override
    {
        ++DiscountRuns;
        // Cleared before the product check, so a line without product ends with a total of 0 while
        // its separate step fields keep their values.
        line.FDiscount = Money();
        if (!line.IsProduct())
            return;
        // The client and document percentages are read through the getters, because the fields
        // hold -1 while the line has none of its own and the document's percentage then applies.
        line.FClientDiscount = GetPercent(line.Price(), line.GetClientDiscountPercent());
        line.FProductDiscount = GetPercent(line.Price() - line.FClientDiscount, line.DiscountPercent());
        line.FDocDiscount = GetPercent(line.Price() - line.FClientDiscount - line.FProductDiscount, line.GetDocDiscountPercent());
        line.FDiscount = line.FClientDiscount + line.FProductDiscount + line.FDocDiscount + line.FPromoDiscount;
    }
    std::unique_ptr<TSaleItem> CreateSaleItem() override
    {
        if (MakeLookupLines)
            return std::make_unique<TLookupSaleItem>(this);
        return std::make_unique<TSaleItem>(this);
    }
    // Searches every top-level line together with its sub-lines; the first match wins, and nullptr
    // means that no line matches.
    TSaleItem *FindByID(int docID, int lineID) override
    {
        for (const auto &line : Lines)
            if (TSaleItem *found = Find(*line, docID, lineID))
                return found;
        return nullptr;
    }
    void AppendItem(std::unique_ptr<TSaleItem> line) override { Lines.push_back(std::move(line)); }
    // Only records the line, so tests can check which lines reported a change and how often.
    void ChangeDetails(TSaleItem &line) override { ChangedDetails << &line; }

    TSaleItem &Add(TProductInfo *product, int qty)
    {
        Lines.push_back(CreateSaleItem());
        Lines.back()->SetProduct(product);
        Lines.back()->SetQty(qty);
        return *Lines.back();
    }

private:
    // Depth first, the line itself before its sub-lines. Both the document and the line number
    // must match.
    static TSaleItem *Find(TSaleItem &line, int docID, int lineID)
    {
        if (line.FDocID == docID && line.ID() == lineID)
            return &line;
        for (int i = 0; i < line.Count(); ++i)
            if (TSaleItem *found = Find(*line.Items(i), docID, lineID))
                return found;
        return nullptr;
    }
};

// A sub-line of `line` for the product, made by the line's document.
TSaleItem &AddSub(TSaleItem &line, TProductInfo *product, int qty)
{
    // The line must have a document, since the sub-line is created through it without a null
    // check.
    std::unique_ptr<TSaleItem> sub = line.Document()->CreateSaleItem();
    // Set before the product and quantity, so both setters already see a sub-line with its master.
    sub->FMaster = &line;
    sub->SetProduct(product);
    sub->SetQty(qty);
    // Taken before the move, which empties `sub` but leaves the object itself where it is.
    TSaleItem &added = *sub;
    line.Add(std::move(sub));
    return added;
}

} // namespace SaleItemTests

using namespace SaleItemTests;

// VAT rates 21 %, 6 % and 12 %; products in the product list:
//   1 "Cola long"   21 %, take-out 6 % (with a take-out account), level 1 12.10, level 2 6.05
//   2 "Fries long"   6 %, take-out 6 % without account, 3.18
//   3 "Burger long" 12 %, 11.20; 4 "Menu long" 21 %, 18.15
class SaleItemFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Products refer to these rates by a position that starts at 1: VAT id 1 is 21 %, 2 is 6
        // %, 3 is 12 %. No product here uses the last two slots.
        Data.VATS = {SM("21"), SM("6"), SM("12"), SM("-1"), SM("-1")};
        SetDravikData(&Data);
        // `vat` and `takeOutVat` are such positions, so Cola's 1 and 2 mean 21 % and 6 %. An
        // account of 0 stands for no take-out account.
        struct Row { int plu; const char *name; int vat, takeOutVat, takeOutAccount; const char *price1, *price2; };
        std::vector<QVariantList> rows;
        for (const Row &r : {Row{1, "Cola", 1, 2, 700, "12.10", "6.05"}, {2, "Fries", 2, 2, 0, "3.18", "3.18"},
                             {3, "Burger", 3, 3, 0, "11.20", "11.20"}, {4, "Menu", 1, 1, 0, "18.15", "18.15"}}) {
            // Columns not assigned below stay invalid QVariants.
            QVariantList row(ProductTableMinFields);
            row[PR_PLU] = r.plu;
            row[PR_LONGNAME] = QStringLiteral("%1 long").arg(QString::fromLatin1(r.name));
            row[PR_EX_ARTICLE] = QStringLiteral("ART-%1").arg(r.plu);
            row[PR_VATID] = r.vat;
            row[PR_EX_TAKEOUTVAT] = r.takeOutVat;
            row[PR_EX_TAKEOUTACC] = r.takeOutAccount;
            row[PR_PRICE1] = Cash(r.price1);
            row[PR_PRICE2] = Cash(r.price2);
            rows.push_back(row);
        }
        // Written before CreateProductsList, which is given only the directory and so needs the
        // table to be there.
        MakeTable(Dir.path(), "PRODUCT.DBF",
                  PositionalFields(ProductTableMinFields,
                                   {{PR_PRICE1, {"PRICE1", ftCurrency}}, {PR_PRICE2, {"PRICE2", ftCurrency}},
                                    {PR_LONGNAME, {"LONGNAME", ftString, 30}}, {PR_EX_ARTICLE, {"ARTICLE", ftString, 10}}}),
                  rows);
        CreateProductsList(Dir.path());
        for (int plu = 1; plu <= 4; ++plu)
            P[plu] = ProductsList()->SeekProduct(plu);
        // A fatal failure here keeps GoogleTest from running the test body; TearDown still runs.
        ASSERT_NE(P[4], nullptr);
    }
    // Clears the global pointer while Data still exists, as Data is a member that goes with the
    // fixture.
    void TearDown() override
    {
        DestroyProductsList();
        SetDravikData(nullptr);
    }

    // Declared first and therefore destroyed last, after the document and its lines.
    QTemporaryDir Dir;
    TDravikData Data;
    // Borrowed from the products list and indexed by PLU, so slot 0 stays null.
    TProductInfo *P[5] = {};
    TTestDoc Doc;
};

// Run with and without a document, as neither may make an untouched line report a value.
TEST_F(SaleItemFixture, ANewLineReportsNothing)
{
    for (TSaleItem *line : {new TSaleItem(), new TSaleItem(&Doc)}) {
        std::unique_ptr<TSaleItem> owned(line);
        EXPECT_EQ(line->FClientDiscountPercent, SM("-1"));
        EXPECT_EQ(line->FDocDiscountPercent, SM("-1"));
        // Money values are recognised by their type. Of the rest, 1, 3, 4 and 6 are texts and must
        // be empty, while the others must read as 0.
        for (int id = 1; id <= 21; ++id) {
            const QVariant value = line->GetValue(id);
            if (value.metaType() == QMetaType::fromType<Money>())
                EXPECT_EQ(value.value<Money>(), Money()) << id;
            else if (id != 1 && id != 3 && id != 4 && id != 6)
                EXPECT_EQ(value.toInt(), 0) << id;
            else
                EXPECT_EQ(value.toString(), "") << id;
        }
        EXPECT_FALSE(line->GetValue(22).isValid());
        EXPECT_EQ(line->RecordCount(), 1);
    }
    Doc.ClientPercent = SM("10");
    TSaleItem line(&Doc);
    EXPECT_EQ(line.GetClientDiscountPercent(), SM("10"));   // the document's, while the line has none
    // Zero is a percentage of its own and overrides the document's 10 %; only -1 falls back to it.
    line.FClientDiscountPercent = Money();
    EXPECT_EQ(line.GetClientDiscountPercent(), Money());
    EXPECT_EQ(TSaleItem().GetDocDiscountPercent(), Money());   // no document
}

TEST_F(SaleItemFixture, PricedByLevelAndVatMode)
{
    Doc.Include = false;
    TSaleItem &cola = Doc.Add(P[1], 1);
    EXPECT_EQ(cola.UnitPrice(), SM("10.0000"));   // 12.10 without 21 %
    EXPECT_EQ(cola.Vat(), Money());
    EXPECT_EQ(cola.GetVatName(), "");
    cola.SetVatInclude(true);
    EXPECT_EQ(cola.UnitPrice(), SM("12.1000"));
    // The line holds its rate as a fraction, 0.21, where the global data holds the percentage 21.
    EXPECT_EQ(cola.Vat(), SM("0.21"));
    // The name is padded on the left to a fixed width, hence one blank before 21.00% and two
    // before 6.00%.
    EXPECT_EQ(cola.GetVatName(), " 21.00%");
    cola.SetPriceLevel(2);
    EXPECT_EQ(cola.UnitPrice(), SM("6.05"));
    cola.SetTakeOut(true);   // the take-out account: 6 %, price kept
    EXPECT_EQ(cola.Vat(), SM("0.06"));
    EXPECT_EQ(cola.GetVatName(), "  6.00%");
    EXPECT_EQ(cola.UnitPrice(), SM("6.05"));
    cola.SetVatInclude(false);
    EXPECT_EQ(cola.UnitPrice(), SM("5.7075"));   // 6.05 / 1.06 = 5.70754..
    EXPECT_EQ(cola.Vat(), Money());
    cola.SetTakeOut(false);   // a line without VAT keeps the rate 0
    EXPECT_EQ(cola.Vat(), Money());
    cola.SetPriceLevel(1);    // the net price of the level, at the product's rate
    // At the take-out rate of 6 % the result would be 11.4151, so 10.0000 shows that 21 % was
    // used.
    EXPECT_EQ(cola.UnitPrice(), SM("10.0000"));

    Doc.Include = true;
    Doc.Away = true;
    TSaleItem &fries = Doc.Add(P[2], 2);
    EXPECT_EQ(fries.Vat(), SM("0.06"));
    fries.SetTakeOut(false);   // no take-out account: the rate stays
    EXPECT_EQ(fries.Vat(), SM("0.06"));
    Doc.Away = false;
    TSaleItem &burger = Doc.Add(P[3], 1);
    // 10 x 1.12 gives 11.20, and value 8 leads back from there to the price without VAT.
    burger.SetUnitPriceExVat(SM("10"));
    EXPECT_EQ(burger.UnitPrice(), SM("11.20"));
    EXPECT_EQ(burger.GetValue(8).value<Money>(), SM("10"));
}

TEST_F(SaleItemFixture, AmountsAndDiscountParts)
{
    Doc.ClientPercent = SM("10");
    Doc.DocPercent = SM("5");
    TSaleItem &cola = Doc.Add(P[1], 3);   // 3 x 12.10 at 21 %
    cola.SetDiscountPercent(SM("10"));
    // Client 10 % of 36.30, line 10 % of 32.67, document 5 % of 29.40.
    struct Case { int id; const char *value; };
    // The amounts hang together: 36.30 / 1.21 = 30 leaves 6.30 VAT. After the discounts 36.30 -
    // 8.37 = 27.93, of which 27.93 / 1.21 = 23.0826 is net and 4.8474 is VAT.
    for (const Case &c : {Case{7, "12.10"}, {8, "10"}, {9, "36.30"}, {10, "30"}, {11, "10"}, {12, "3.27"},
                          {13, "1.47"}, {14, "8.37"}, {16, "0"}, {17, "27.93"}, {18, "23.0826"},
                          {19, "6.30"}, {20, "4.8474"}, {21, "3.63"}})
        EXPECT_EQ(cola.GetValue(c.id).value<Money>(), SM(c.value)) << "value " << c.id;
    EXPECT_EQ(cola.GetValue(1).toString(), "Cola long");
    EXPECT_EQ(cola.GetValue(2).toInt(), 1);
    EXPECT_EQ(cola.GetValue(3).toString(), "ART-1");
    EXPECT_EQ(cola.GetValue(5).toInt(), 3);
    EXPECT_EQ(cola.GetItemNettoAmount(), SM("27.93"));
    EXPECT_EQ(cola.GetMenuBruttoAmount(), Money());

    // Grid edits go through the setters; values that are no number change nothing.
    cola.SetValue(5, QStringLiteral("four"));
    EXPECT_EQ(cola.Qty(), 3);
    cola.SetValue(5, 2);
    // Text that does parse as a number is accepted, so this removes the line's own 10 % step.
    cola.SetValue(11, QStringLiteral("0"));
    cola.SetValue(7, 10.0);
    EXPECT_EQ(cola.Price(), SM("20"));
    EXPECT_EQ(cola.GetTotalDiscount(), SM("2.90"));   // 2.00 client, 0.90 document
    cola.SetValue(1, QStringLiteral("Cola long"));    // the product's name: no own text
    EXPECT_EQ(cola.OwnName(), "");
    cola.SetValue(1, QStringLiteral("Cola, no ice"));
    EXPECT_EQ(cola.GetDescription(), "Cola, no ice");

    // A menu's price covers its components; their discounts add to its own.
    TSaleItem &menu = Doc.Add(P[4], 1);
    menu.IsMenu = true;
    TSaleItem &burger = AddSub(menu, P[3], 1);
    TSaleItem &fries = AddSub(menu, P[2], 1);
    burger.SetUnitPrice(SM("8"));
    fries.SetUnitPrice(SM("3"));
    // Writing the field runs no calculation by itself.
    menu.FPromoDiscount = SM("1");
    menu.SetDiscountPercent(Money());
    EXPECT_EQ(menu.GetBruttoAmount(), SM("18.15"));
    // What the components leave of the menu's price: 18.15 - 8 - 3 = 7.15.
    EXPECT_EQ(menu.GetMenuBruttoAmount(), SM("7.15"));
    EXPECT_EQ(menu.GetMenuBruttoAmountExVat(), SM("5.9091"));   // 7.15 / 1.21
    // Each part is freed of VAT at its own rate: 7.15 at 21 %, 8 at 12 % and 3 at 6 %. Dividing
    // the whole 18.15 by 1.21 would give 15 instead of 15.8822.
    EXPECT_EQ(menu.GetBruttoAmountExVat(), SM("5.9091") + SM("7.1429") + SM("2.8302"));
    EXPECT_EQ(menu.GetUnitPriceExVat(), SM("15.8822"));
    EXPECT_EQ(menu.GetPromoDiscount(), SM("1"));
    EXPECT_EQ(menu.GetTotalDiscount(), menu.FDiscount + burger.FDiscount + fries.FDiscount);
    EXPECT_EQ(menu.RecordCount(), 3);

    // A quantity set has no price of its own: only its products count.
    TSaleItem head(&Doc);
    // The head has no product, so this flag alone decides whether the amounts of its sub-lines
    // count.
    head.IsQuantumSet = true;
    AddSub(head, P[2], 2);
    EXPECT_EQ(head.GetBruttoAmount(), SM("6.36"));
    EXPECT_EQ(head.GetBruttoAmountExVat(), SM("6"));
    head.IsQuantumSet = false;   // a text line
    EXPECT_EQ(head.GetBruttoAmountExVat(), Money());
}

TEST_F(SaleItemFixture, QuantityChangesScaleTheSubLines)
{
    TSaleItem &menu = Doc.Add(P[4], 2);
    menu.IsMenu = true;
    TSaleItem &burger = AddSub(menu, P[3], 3);
    AddSub(menu, P[2], 1);
    menu.SetQty(1);
    ASSERT_EQ(menu.Count(), 1);   // 1 x 1 / 2 cuts to 0: the fries go
    // The surviving sub-line is scaled in place, so references to it remain valid.
    EXPECT_EQ(menu.Items(0), &burger);
    EXPECT_EQ(burger.Qty(), 1);   // 1 x 3 / 2 cuts to 1
    EXPECT_EQ(burger.Price(), SM("11.20"));
    // The whole list is compared: building the lines reported nothing, and the burger did not
    // report its own scaling.
    EXPECT_EQ(Doc.ChangedDetails, QList<TSaleItem *>{&menu});
    // The sign carries over too: 1 x -4 / 1 = -4.
    menu.SetQty(-4);
    EXPECT_EQ(burger.Qty(), -4);

    menu.SetTreated(-2);
    EXPECT_EQ(menu.Treated(), -2);
    EXPECT_EQ(burger.Treated(), -2);

    // To and from 0 there is no proportion: the sub-lines and the discount steps go.
    TSaleItem line(&Doc);
    line.SetProduct(P[1]);
    AddSub(line, P[2], 1);
    line.FPromoDiscount = SM("1");
    line.SetQty(0);
    EXPECT_EQ(line.Count(), 0);
    EXPECT_EQ(line.FPromoDiscount, Money());
    EXPECT_EQ(line.GetNettoAmount(), Money());
    AddSub(line, P[2], 1);
    // The line's quantity is 0 here, so there is no proportion by which to pass the treated count
    // on.
    line.SetTreated(1);
    EXPECT_EQ(line.Items(0)->Treated(), 0);
    line.FDocDiscount = line.FPromoDiscount = SM("1");
    // Leaving 0 drops the sub-lines just as reaching it does, and the price restarts from the unit
    // price: 5 x 12.10.
    line.SetQty(5);
    EXPECT_EQ(line.Count(), 0);
    EXPECT_EQ(line.FPromoDiscount, Money());
    EXPECT_EQ(line.Price(), SM("60.50"));

    TSaleItem big(&Doc);
    big.SetProduct(P[1]);
    AddSub(big, P[2], 3);
    big.SetQty(INT_MAX);   // 3 x INT_MAX held at the largest quantity
    EXPECT_EQ(big.Items(0)->Qty(), INT_MAX);
}

TEST_F(SaleItemFixture, EqualLinesJoin)
{
    TSaleItem &first = Doc.Add(P[1], 2);
    AddSub(first, P[2], 2);
    TSaleItem second(&Doc);
    second.SetProduct(P[1]);
    second.SetQty(3);
    EXPECT_FALSE(first.Join(second));   // the sub-lines do not pair up
    AddSub(second, P[2], 3);
    // Joining adds the quantities pairwise, 2 + 3 on the line and on its sub-line. The result of 5
    // also shows that the refused attempt before it changed nothing.
    EXPECT_TRUE(first.Join(second));
    EXPECT_EQ(first.Qty(), 5);
    EXPECT_EQ(first.Items(0)->Qty(), 5);
    EXPECT_EQ(first.Price(), SM("60.50"));

    TSaleItem other(&Doc);
    other.Assign(first);   // the sub-lines are copied by the document
    ASSERT_EQ(other.Count(), 1);
    EXPECT_NE(other.Items(0), first.Items(0));
    // A copied sub-line must point to its new master, not to the line it was copied from.
    EXPECT_EQ(other.Items(0)->FMaster, &other);
    EXPECT_EQ(other.RecordCount(), 2);
    // One property differs at a time and is put back afterwards, so each refusal has a single
    // cause. CanJoin only asks and changes neither line.
    other.SetDiscountPercent(SM("5"));
    EXPECT_FALSE(first.CanJoin(other));
    other.SetDiscountPercent(Money());
    other.SetUnitPrice(SM("12"));
    EXPECT_FALSE(first.CanJoin(other));
    other.SetUnitPrice(SM("12.10"));
    EXPECT_TRUE(first.CanJoin(other));

    TLookupSaleItem ordered(&Doc), current(&Doc);
    for (TLookupSaleItem *line : {&ordered, &current}) {
        line->SetProduct(P[2]);
        line->SetQty(1);
    }
    ordered.FLookupType = ltOrder;
    EXPECT_FALSE(ordered.Join(current));   // a line taken over never joins, on either side
    EXPECT_FALSE(current.Join(ordered));
    // A lookup line that was not taken over can still join, so the refusals above come from the
    // lookup type.
    EXPECT_TRUE(current.CanJoin(current));
    TSaleItem plain;
    plain.Assign(first);   // without a document: no sub-lines
    EXPECT_EQ(plain.Count(), 0);
    EXPECT_EQ(plain.Qty(), 5);
}

TEST_F(SaleItemFixture, LookupValues)
{
    TLookupSaleItem line(&Doc);
    line.SetProduct(P[2]);
    // A line without a lookup source describes itself as current.
    EXPECT_EQ(line.GetValue(37).toString(), "Current");
    EXPECT_EQ(line.GetValue(36).toString(), "");
    line.FLookupType = ltDelivery;
    line.FLookupNumber = QStringLiteral("D-12");
    // The value counts days from 30 December 1899.
    line.FLookupDate = 45000;   // 15 March 2023
    line.FDocDiscountPercent = SM("5");
    line.FClientDiscountPercent = SM("2.5");
    // The source's date in the program's short date form, whatever it is.
    const struct {
        const char *form;
        // Replaces the slash in the form: dd/mm/yyyy with a dot gives 15.03.2023.
        char16_t separator;
        const char *expected;
    } forms[] = {
        {"dd/mm/yyyy", u'/', "Delivery D-12 from 15/03/2023; Discount: 5.00%, Client discount: 2.50% "},
        {"dd/mm/yyyy", u'.', "Delivery D-12 from 15.03.2023; Discount: 5.00%, Client discount: 2.50% "},
        {"yyyy-mm-dd", u'-', "Delivery D-12 from 2023-03-15; Discount: 5.00%, Client discount: 2.50% "},
        {"d/m/yy", u'/', "Delivery D-12 from 15/3/23; Discount: 5.00%, Client discount: 2.50% "},
    };
    for (const auto &f : forms) {
        // Lives for one pass of the loop, so each form is in force just while its text is checked.
        const TestSupport::TProgramDateForm form(f.form, f.separator);
        // The cast is needed because a narrow stream does not print a char16_t as a character.
        EXPECT_EQ(line.GetValue(37).toString(), f.expected) << f.form << " " << char(f.separator);
    }
    line.FLookupReference = QStringLiteral("PO 7");
    // The description already ends in a blank after the client discount, hence the blank before
    // the semicolon.
    EXPECT_TRUE(line.GetValue(37).toString().endsWith("% ; Ref.: PO 7"));
    line.FLookupType = ltPackage;
    EXPECT_EQ(line.GetValue(36).toString(), "");
    line.SetValue(31, true);
    EXPECT_TRUE(line.FSelected);
    EXPECT_EQ(line.GetValue(2).toInt(), 2);   // 30 and below: the sale line's
    EXPECT_FALSE(line.GetValue(30).isValid());
    EXPECT_FALSE(line.GetValue(38).isValid());
}

class SaleItemRows : public SaleItemFixture {
protected:
    // Adds to the field definitions the table already holds, so a table used before must be closed
    // and have them cleared first.
    void MakeDetailTable()
    {
        Table.SetDatabaseName(Dir.path());
        Table.SetTableName(QStringLiteral("DETAIL.DBF"));
        AddSaleDetailFields(Table.FieldDefs());
        Table.CreateTable();
        Table.Open();
    }
    // ID/PARENTID/PLU of every row.
    QStringList Rows()
    {
        QStringList rows;
        for (Table.First(); !Table.Eof(); Table.Next())
            rows << QStringLiteral("%1/%2/%3").arg(Table.FieldByName("ID").AsInteger())
                        .arg(Table.FieldByName("PARENTID").AsInteger()).arg(Table.FieldByName("PLU").AsInteger());
        return rows;
    }
    // The line and its sub-lines written as one change into the stored rows given, then new rows;
    // false when a row is refused or the table fails.
    bool Save(TSaleItem &line, int &number, const std::vector<qint64> &rows = {})
    {
        // Staging and committing are separate steps, so a refused sub-line leaves the rows staged
        // before it uncommitted. `number` is the next free line ID and carries on from one call to
        // the next.
        TTableChange change;
        std::size_t used = 0;
        // Exceptions become false, so a test handles a refused row and a failing table alike.
        try {
            if (!line.StageToDataSet(Table, change, 0, rows, used, number, 0))
                return false;
            change.Commit();
            return true;
        } catch (const std::exception &) {
            return false;
        }
    }
    // Belongs to the derived fixture and is therefore destroyed before the temporary directory
    // that holds its file.
    TTable Table;
};

TEST_F(SaleItemRows, StoredWithTheirParentsAndReadBack)
{
    MakeDetailTable();
    Doc.ClientPercent = SM("10");
    TSaleItem &menu = Doc.Add(P[4], 2);
    menu.IsMenu = true;
    TSaleItem &burger = AddSub(menu, P[3], 2);
    AddSub(burger, P[1], 2);   // a linked product of a component
    AddSub(menu, P[2], 2);
    menu.SetTreated(1);
    // Changed after the menu was made: the menu is stored with VAT included, the cola without.
    Doc.Include = false;
    TSaleItem &cola = Doc.Add(P[1], 3);
    cola.SetDiscountPercent(SM("5"));
    cola.FPromoID = 9;
    cola.FPromoType = 2;
    cola.FPromoPercent = SM("4");
    cola.FPromoDiscount = SM("0.50");
    cola.SetValue(1, QStringLiteral("Cola for the table"));
    Doc.Lines.push_back(Doc.CreateSaleItem());
    TSaleItem &text = *Doc.Lines.back();
    text.SetDescription(QStringLiteral("Delivered on Friday"));

    int number = 1;
    for (const auto &line : Doc.Lines)
        ASSERT_TRUE(Save(*line, number));
    // Four rows for the menu, one for the cola and one for the text use up 1 to 6.
    EXPECT_EQ(number, 7);
    // A line is written before its sub-lines, each of which names its direct parent: the linked
    // cola is row 3 under the burger, row 2, and not under the menu.
    EXPECT_EQ(Rows(), (QStringList{"1/0/4", "2/1/3", "3/2/1", "4/1/2", "5/0/1", "6/0/0"}));
    // Saving also gives the line in memory its row's ID.
    EXPECT_EQ(burger.ID(), 2);
    for (Table.First(); !Table.Eof(); Table.Next()) {   // the document's part of each row
        Table.Edit();
        Table.FieldByName("DOCID").SetAsInteger(7);
        Table.Post();
    }

    // A fresh document, so whatever it holds afterwards came from the table.
    TTestDoc read;
    for (Table.First(); !Table.Eof(); Table.Next())
        LoadSaleItem(read, Table);
    // Six rows make three top-level lines, as the other three went under their parents.
    ASSERT_EQ(read.Lines.size(), 3u);
    const TSaleItem &menuRead = *read.Lines[0];
    EXPECT_TRUE(menuRead.IsMenu);
    EXPECT_TRUE(menuRead.VatInclude());
    EXPECT_EQ(menuRead.FDocID, 7);
    EXPECT_EQ(menuRead.Treated(), 1);
    ASSERT_EQ(menuRead.Count(), 2);
    ASSERT_EQ(menuRead.Items(0)->Count(), 1);
    // The product is looked up again by PLU in the same list, which gives the same object.
    EXPECT_EQ(menuRead.Items(0)->Items(0)->Product(), P[1]);
    EXPECT_EQ(menuRead.GetTotalDiscount(), menu.GetTotalDiscount());
    EXPECT_EQ(menuRead.GetBruttoAmount(), menu.GetBruttoAmount());

    const TSaleItem &colaRead = *read.Lines[1];
    EXPECT_FALSE(colaRead.VatInclude());
    for (int id = 1; id <= 21; ++id)
        EXPECT_EQ(colaRead.GetValue(id), cola.GetValue(id)) << "value " << id;
    EXPECT_EQ(colaRead.FPromoID, 9);
    EXPECT_EQ(colaRead.FPromoType, 2);
    EXPECT_EQ(read.DiscountRuns, 0);   // the stored steps are taken as they are

    const TSaleItem &textRead = *read.Lines[2];
    EXPECT_FALSE(textRead.IsProduct());
    EXPECT_EQ(textRead.GetDescription(), "Delivered on Friday");

    // A line without product stored over a product row reloads without product; an unknown
    // product leaves the line without one.
    Table.First();
    // Drops the ID the line received from its first save.
    text.SetID(0);
    number = 1;
    // Passing the record number makes the save overwrite the menu's row instead of adding one, so
    // its PLU must go from 4 to 0.
    ASSERT_TRUE(Save(text, number, {Table.RecNo()}));
    Table.First();
    EXPECT_EQ(Table.FieldByName("PLU").AsInteger(), 0);
    TSaleItem again;
    again.LoadFromDataSet(Table);
    EXPECT_FALSE(again.IsProduct());
    Table.Edit();
    Table.FieldByName("PLU").SetAsInteger(99);
    Table.Post();
    again.LoadFromDataSet(Table);
    EXPECT_FALSE(again.IsProduct());
    // The line reports 0 and not the unknown 99 from the row.
    EXPECT_EQ(again.GetPLU(), 0);
}

TEST_F(SaleItemRows, FailuresAndDamagedRows)
{
    // A table without the promotion columns: the row is cancelled and the save fails.
    Table.SetDatabaseName(Dir.path());
    Table.SetTableName(QStringLiteral("SHORT.DBF"));
    for (const char *name : {"ID", "PARENTID", "PLU", "QTY"})
        Table.FieldDefs().Add(QString::fromLatin1(name), ftInteger);
    Table.FieldDefs().Add(QStringLiteral("NAME"), ftString, 40);
    Table.CreateTable();
    Table.Open();
    TSaleItem &cola = Doc.Add(P[1], 1);
    int number = 1;
    EXPECT_FALSE(Save(cola, number));
    // A failed save uses up no line ID, and the checks after it show that the table is out of edit
    // mode and has gained no row.
    EXPECT_EQ(number, 1);
    EXPECT_EQ(Table.State(), dsBrowse);
    EXPECT_EQ(Table.RecordCount(), 0);
    TSaleItem read;
    // Loading lets the exception out to its caller; it is the Save helper above that turns one
    // into false.
    EXPECT_THROW(read.LoadFromDataSet(Table), std::exception);
    Table.Close();

    // Rows that each name the one before as parent nest no deeper than the limit.
    Table.FieldDefs().Clear();
    MakeDetailTable();
    // A pointer, because it moves down to the newly added sub-line on each pass and a reference
    // could not.
    TSaleItem *line = &cola;
    // Adds MaxSaleLineNesting + 4 sub-lines, each below the last, which with cola makes
    // MaxSaleLineNesting + 5 rows.
    for (int depth = 1; depth < MaxSaleLineNesting + 5; ++depth)
        line = &AddSub(*line, P[2], 1);
    number = 1;
    // Saving accepts the deeper chain; the limit shows only when the rows are loaded.
    ASSERT_TRUE(Save(cola, number));
    TTestDoc readDoc;
    for (Table.First(); !Table.Eof(); Table.Next())
        LoadSaleItem(readDoc, Table);
    // The first line takes as many rows as the limit allows. The next row becomes a top-level line
    // of its own and the remaining 4 nest below it, which gives 5.
    EXPECT_EQ(readDoc.Lines.size(), 2u);
    EXPECT_EQ(readDoc.Lines[0]->RecordCount(), MaxSaleLineNesting);
    EXPECT_EQ(readDoc.Lines[1]->RecordCount(), 5);
}
