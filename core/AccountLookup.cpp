#include "core/AccountLookup.h"

#include "core/Accounts.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLineEdit>

TAccountLookup::TAccountLookup(QWidget *parent) : QFrame(parent)
{
    FNumber = new QComboBox;
    FNumber->setEditable(true);
    FNumber->setInsertPolicy(QComboBox::NoInsert);
    FDescription = new QComboBox;
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(FNumber, 1);
    layout->addWidget(FDescription, 3);
    connect(FNumber, &QComboBox::editTextChanged, this, &TAccountLookup::NumberTyped);
    connect(FDescription, &QComboBox::currentIndexChanged, this, &TAccountLookup::DescriptionChosen);
}

void TAccountLookup::SetAccountList(TAccountList *list)
{
    FAccountList = list;
    ++FLock;
    FNumber->clear();
    FNumber->clearEditText();
    FDescription->clear();
    if (list) {
        for (int i = 0; i < list->Count(); ++i) {
            const auto *account = static_cast<const TAccount *>(list->Items(i));
            if (account->Deleted)
                continue;
            FNumber->addItem(account->Number, account->ID());
            FDescription->addItem(account->Name(), account->ID());
        }
    }
    FNumber->model()->sort(0);
    FDescription->model()->sort(0);
    FNumber->setCurrentIndex(-1);
    FNumber->clearEditText();
    FDescription->setCurrentIndex(-1);
    --FLock;
}

int TAccountLookup::GetAccountID() const
{
    return FDescription->currentIndex() >= 0 ? FDescription->currentData().toInt() : 0;
}

void TAccountLookup::SetAccountID(int id)
{
    ++FLock;
    const int index = FDescription->findData(id);
    FDescription->setCurrentIndex(index);
    const int number = FNumber->findData(id);
    if (number >= 0)
        FNumber->setEditText(FNumber->itemText(number));
    else
        FNumber->clearEditText();
    --FLock;
}

bool TAccountLookup::IsValid() const
{
    const QString text = FNumber->currentText();
    return text.isEmpty() || FNumber->findText(text, Qt::MatchExactly) >= 0;
}

void TAccountLookup::NumberTyped(const QString &text)
{
    if (FLock)
        return;
    ++FLock;
    const int number = FNumber->findText(text, Qt::MatchExactly);
    FDescription->setCurrentIndex(number >= 0 ? FDescription->findData(FNumber->itemData(number)) : -1);
    --FLock;
    Changed();
}

void TAccountLookup::DescriptionChosen(int index)
{
    if (FLock)
        return;
    ++FLock;
    const int number = index >= 0 ? FNumber->findData(FDescription->itemData(index)) : -1;
    if (number >= 0)
        FNumber->setEditText(FNumber->itemText(number));
    else
        FNumber->clearEditText();
    --FLock;
    Changed();
}

void TAccountLookup::Changed()
{
    if (OnClick)
        OnClick(this);
}
