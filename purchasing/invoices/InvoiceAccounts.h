#pragma once
#include "foundation/Money.h"
#include "foundation/qBaseClasses.h"

#include <QString>
#include <memory>

class TAccountList;
class TInvoiceDoc;
class TInvoiceItem;
class TTable;
class TqDataSource;
class TqDetailSource;

// One line's share of a posting.
class TAccountSubItem : public TqObject {
public:
    TInvoiceItem *Item = nullptr;
    Money Amount;
    QVariant GetValue(int valueIndex) const override;
};

// One posting on a ledger account, with the lines' shares it is made of.
class TAccountItem : public TqMasterObject {
public:
    TqObjectClass SubitemClass() const override { return ItemClassOf<TAccountSubItem>(); }
    QString Number;
    bool Credit = false;
    Money Amount;
    bool Deleted = false;

    TAccountSubItem *Share(int index);
    TAccountSubItem *AddShare(TInvoiceItem *item, Money amount);
    // Appends a copy of each of the other posting's shares, amount negated.
    void AddSubitems(TAccountItem &other);
    QVariant GetValue(int valueIndex) const override;
};

// The postings of a supplier invoice per ledger account: purchase, input VAT and discounts.
class TAccounts : public TqObjectList {
public:
    // `retailPath`: where rtStockItem.DBF gives each product's accounts; without it there are no
    // postings. `accounts`: the ledger accounts (the program's own when null).
    explicit TAccounts(const QString &retailPath, TAccountList *accounts = nullptr);
    ~TAccounts() override;

    void Prepare(TInvoiceDoc &invoice);
    void JoinAccounts();
    TAccountItem *GetAccount(int accountID);
    TAccountItem *GetItems(int index) const;

    TqDataSource &DataSource() const { return *FDataSource; }
    TqDetailSource &DetailSource() const { return *FDetailSource; }

private:
    TAccountList *FAccounts;
    std::unique_ptr<TTable> FStockItem;
    std::unique_ptr<TqDataSource> FDataSource;
    std::unique_ptr<TqDetailSource> FDetailSource;
};
