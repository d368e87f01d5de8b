#pragma once
#include <QFrame>
#include <functional>

class QComboBox;
class TAccountList;

// Picks a ledger account by its number or its description: a number box whose items are the
// account numbers and a description box; both items carry the account's ID. Typing a number
// chooses that account's description; choosing a description writes its number.
class TAccountLookup : public QFrame {
public:
    explicit TAccountLookup(QWidget *parent = nullptr);

    // Rebuilds both lists from the accounts that are not deleted, sorted.
    void SetAccountList(TAccountList *list);
    TAccountList *AccountList() const { return FAccountList; }
    // The chosen account's ID, 0 for none.
    int GetAccountID() const;
    // Chooses the account (none when absent) without telling OnClick.
    void SetAccountID(int id);
    // False when the number box holds a text that is no account's number.
    bool IsValid() const;

    QComboBox *NumberEdit() const { return FNumber; }
    QComboBox *DescriptionBox() const { return FDescription; }

    // The chosen account changed by the user's hand.
    std::function<void(TAccountLookup *)> OnClick;

private:
    void NumberTyped(const QString &text);
    void DescriptionChosen(int index);
    void Changed();

    TAccountList *FAccountList = nullptr;
    QComboBox *FNumber;
    QComboBox *FDescription;
    int FLock = 0;
};
