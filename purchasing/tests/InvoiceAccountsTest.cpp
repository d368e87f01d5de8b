#include "purchasing/invoices/InvoiceAccounts.h"
#include "purchasing/tests/InvoiceFixture.h"

#include <QDir>
#include <gtest/gtest.h>

using namespace InvoiceTesting;

namespace {

// The invoice installation with a ledger: accounts 10 purchase "6000", 11 input VAT "4110",
// 12 discounts "6090" (credit), 13 "7000" and 14 "7000" (credit); and the stock items' accounts in
// a folder of their own: Cola 100 and Water 500 on 10/11/12, Milk 200 on 10, an unknown VAT
// account 99 and 13; Flour 300 has no stock item.
class TLedgerInstallation : public TInvoiceInstallation {
public:
    TLedgerInstallation()
    {
        Ledger = Dir.filePath("ledger");
        QDir().mkpath(Ledger);
        List = MakeLedger(Data, {{10, "6000", "Purchase", 0}, {11, "4110", "Input VAT", 0}, {12, "6090", "Discounts", 1},
                                 {13, "7000", "Returns", 0}, {14, "7000", "Returned", 1}});
        Make(Ledger, "rtStockItem.DBF", {{100, 10, 11, 12}, {500, 10, 11, 12}, {200, 10, 99, 13}});
    }

    static void Make(const QString &folder, const char *name, std::initializer_list<std::array<int, 4>> rows)
    {
        TTable table;
        table.SetDatabaseName(folder);
        table.SetTableName(QString::fromLatin1(name));
        for (const char *field : {"PLU", "TAKE_ACC", "INTVAT_ACC", "ENV_TAX"})
            table.FieldDefs().Add(QString::fromLatin1(field), ftInteger);
        table.IndexDefs().Add("PLU", "PLU");
        table.CreateTable();
        table.Open();
        for (const auto &row : rows) {
            table.Append();
            for (int i = 0; i < 4; ++i)
                table.Fields(i).SetAsInteger(row[size_t(i)]);
            table.Post();
        }
    }

    QString Ledger;
    std::unique_ptr<TAccountList> List;
};

// "number: amount [share amounts]" of every posting.
QStringList Postings(TAccounts &accounts)
{
    QStringList out;
    for (int i = 0; i < accounts.Count(); ++i) {
        TAccountItem *posting = accounts.GetItems(i);
        QStringList shares;
        for (int s = 0; s < posting->Subitems().Count(); ++s)
            shares << QStringLiteral("%1:%2").arg(posting->Share(s)->Item->PLU()).arg(posting->Share(s)->Amount.ToString(2));
        out << QStringLiteral("%1 %2 [%3]").arg(posting->Number, posting->Amount.ToString(2), shares.join(' '));
    }
    return out;
}

} // namespace

// Lines of one account share its posting; a line without stock item or with unknown accounts
// posts nothing there; discounts post only where there are some; the VAT the lines leave of a
// rate goes to the rate's last VAT posting and its first share.
TEST(InvoiceAccounts, PostingsOfAnInvoice)
{
    TLedgerInstallation installation;
    auto doc = installation.Doc();
    AddLine(*doc, 100, "0.35", 1, "21");
    AddLine(*doc, 500, "0.35", 1, "21", "10");   // 0.35 less 10 %: 0.32 (0.315 rounds up)
    AddLine(*doc, 200, "2.00", 1, "21");           // VAT account 99 is no account
    AddLine(*doc, 300, "5.00", 1, "6");            // no stock item
    doc->UpdateTotals();
    TAccounts accounts(installation.Ledger, installation.List.get());
    accounts.Prepare(*doc);
    // The rate 21 % has base 2.67 and VAT 0.56; the lines' own VAT is 0.07 + 0.07 (+ 0.42 of
    // Milk without a VAT account): the 0.42 goes to the VAT posting and its first share.
    EXPECT_EQ(Postings(accounts), (QStringList{"6000 2.70 [100:0.35 500:0.35 200:2.00]",
                                               "4110 0.56 [100:0.49 500:0.07]",
                                               "6090 0.03 [500:0.03]"}));
    EXPECT_EQ(accounts.GetItems(2)->GetValue(3), QVariant::fromValue(M("0.03")));   // credit shows as "Debit"
    EXPECT_FALSE(accounts.GetItems(2)->GetValue(4).isValid());

    // With a document discount every line with a discount account posts its share (Milk on
    // account 13); the lines' VAT is the VAT after that discount.
    doc->DiscountInfo().SetAchDiscount(M("10"));
    accounts.Prepare(*doc);
    EXPECT_EQ(Postings(accounts), (QStringList{"6000 2.70 [100:0.35 500:0.35 200:2.00]",
                                               "4110 0.50 [100:0.44 500:0.06]",
                                               "6090 0.10 [100:0.04 500:0.06]",
                                               "7000 0.20 [200:0.20]"}));

    // Without the stock items there is nothing to post.
    TAccounts none(installation.Dir.filePath("nowhere"), installation.List.get());
    none.Prepare(*doc);
    EXPECT_EQ(none.Count(), 0);
}

// Opposite postings of one number (any letter case) net into the larger; a posting joined away
// takes part in no further join.
TEST(InvoiceAccounts, JoinSimilarAccounts)
{
    TLedgerInstallation installation;
    struct TPosting { int Account; const char *Number; const char *Amount; };
    const struct {
        const char *Name;
        std::vector<TPosting> Postings;
        QStringList Expected;
    } cases[] = {
        {"credit absorbs debit", {{14, "7000", "100.00"}, {13, "7000", "30.00"}}, {"7000 70.00 [0:1.00 0:-1.00]"}},
        {"letter case", {{13, "abc", "30.00"}, {14, "ABC", "100.00"}}, {"ABC 70.00 [0:1.00 0:-1.00]"}},
        {"three of one number", {{13, "7000", "5.00"}, {10, "7000", "1.00"}, {14, "7000", "2.00"}},
         {"7000 3.00 [0:1.00 0:-1.00]", "7000 1.00 [0:1.00]"}},
        {"same side stays", {{13, "7000", "5.00"}, {10, "7000", "1.00"}}, {"7000 5.00 [0:1.00]", "7000 1.00 [0:1.00]"}},
    };
    for (const auto &c : cases) {
        auto doc = installation.Doc();
        TInvoiceItem *line = AddLine(*doc, 0, "1", 1, "0");
        TAccounts accounts(installation.Ledger, installation.List.get());
        for (const TPosting &p : c.Postings) {
            TAccountItem *posting = accounts.GetAccount(p.Account);
            ASSERT_NE(posting, nullptr);
            posting->Number = QString::fromLatin1(p.Number);
            posting->Amount = M(p.Amount);
            posting->AddShare(line, M("1"));
        }
        accounts.JoinAccounts();
        EXPECT_EQ(Postings(accounts), c.Expected) << c.Name;
    }
}
