#pragma once
#include "core/FormTallricPage.h"

#include <memory>

class QCheckBox;
class QLabel;
class TGridView;
class TRepCard;
class TRepCardEditor;
class TRepCardFilter;
class TRepCardList;
class TRepCardSource;
class TReportMemTable;

// The printed card list: every card that is not deleted and whose ledger account exists, with
// its group (empty when the group is gone), ordered by group and holder. Besides the query's
// columns each row carries what the template shows per card: "IDENTIFICATION" (the card number,
// else the card code; "X" for each character unless `showCardCode`, and then CLIENT_ID and
// CLIENT_CARD are masked too), the visit dates, ordered and used amounts only when set, the
// account in "ACC_TEXT" or, when deleted, "ACC_TEXT_DELETED", the expiry in "EXPIRES" or, when
// past, "EXPIRED", the budget texts and "GROUP_CAPTION". Throws the query's errors.
std::shared_ptr<TReportMemTable> RepCardsReportData(const QString &databaseName, bool showCardCode, int currencyDecimals);

// Page 4, "Rep.cards": the representation cards with their groups, accounts and budgets, the
// focused card's photo; add, change and erase cards, change groups, find a card with the card
// reader, print the card list.
class TcxRepCardViewForm : public TFormTallricPage {
public:
    explicit TcxRepCardViewForm(QWidget *owner = nullptr);
    ~TcxRepCardViewForm() override;

    static TTallricForm *Create(QWidget *owner) { return new TcxRepCardViewForm(owner); }

    void AfterConstruction() override;
    void OnCardEnter(const QString &cardText) override;
    void Add() override;
    void Change() override;
    void Delete() override;
    void Preview() override;
    void Print() override;
    QAbstractItemView *MainGrid() const override;
    bool GetCommandEnable(int command) const override;
    TCommandSet AccessibleCommands() const override;

    // The card of the focused data row; null on a group row or without focus.
    TRepCard *FocusedCard() const;
    // Focuses the card's row, opening its group; false when the card is not shown.
    bool FocusCard(const TRepCard *card);
    // The rows grouped by one column (-1: not grouped); the grid keeps the grouping with its layout.
    void SetGroupColumn(int column);
    // A group row is focused and the rows are grouped by "Group" alone.
    bool GroupRowChangeable() const;
    void ShowDeletedClick();
    // The user holds the page's Change command: only then are card numbers printed in clear.
    bool MayChangeCards() const;

    TGridView *Grid() const { return cxRepGrid; }
    QLabel *RepImage() const { return FRepImage; }
    QCheckBox *ShowDelBox() const { return FShowDelBox; }
    TRepCardList &CardList() const { return *FCardList; }
    TRepCardSource &DataSource() const { return *FDataSource; }
    QString ImagePath;

    static constexpr int GroupColumnIndex = 2;   // the "Group" column

private:
    void SetColumns();
    void FocusedRowChanged();
    void ChangeCard(TRepCard *card);
    void ChangeGroupOfFocusedRow();
    void RunReport(bool print);

    std::unique_ptr<TRepCardList> FCardList;
    std::unique_ptr<TRepCardFilter> FFilter;
    std::unique_ptr<TRepCardSource> FDataSource;
    TGridView *cxRepGrid = nullptr;
    QLabel *FRepImage = nullptr;
    QCheckBox *FShowDelBox = nullptr;
    bool FEditing = false;
};
