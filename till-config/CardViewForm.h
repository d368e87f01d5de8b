#pragma once
#include "core/FormTallricPage.h"
#include "foundation/qDataSources.h"

#include <memory>

class QCheckBox;
class QDockWidget;
class QTreeView;
class TCardInfo;
class TCardInfoEditor;
class TCardsFilter;
class TCardsInfoList;
class TFramePosValidityForFilters;
class TPersonnelGroupList;

// The grid of the identification page. Card codes are log-on credentials: without the right to
// change cards the code column shows a mask and cannot be searched.
class TCardsSource : public TqDataSourceEx {
public:
    using TqDataSourceEx::TqDataSourceEx;
    QVariant GetValue(int recordHandle, int itemHandle) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool ShowCodes = false;
    const TPersonnelGroupList *Groups = nullptr;
};

// Page 3, "Identification": every identification card with its holder; add, change and erase
// cards, find one by presenting it to the card reader, print the card list.
class TcxCardViewForm : public TFormCustomWithSidePanels {
public:
    explicit TcxCardViewForm(QWidget *owner = nullptr);
    ~TcxCardViewForm() override;

    void AfterConstruction() override;
    void OpenView() override;
    void OnCardEnter(const QString &cardText) override;
    void Add() override;
    void Change() override;
    void Delete() override;
    void Preview() override;
    void Print() override;
    QAbstractItemView *MainGrid() const override;
    bool GetCommandEnable(int command) const override;
    TCommandSet AccessibleCommands() const override;

    // Edits a copy of the card; on OK saves it and reloads the list.
    void ChangeCard(TCardInfo *card);
    TCardInfo *FocusedCard() const;
    void FocusCard(const TCardInfo *card);
    void RefreshFilter();
    // The user's group may change cards: only then are codes shown and printed.
    bool MayChangeCards() const;
    // The editor, made on first use.
    TCardInfoEditor &Editor();
    TCardInfoEditor *EditorIfMade() const { return FEditor.get(); }

    QTreeView *Grid() const { return FGrid; }
    QCheckBox *ShowDeletedBox() const { return FShowDeleted; }
    TCardsSource &DataSource() const { return *FSource; }
    TCardsInfoList *CardsList() const { return FCardsList; }
    QDockWidget *PosPanel() const { return FilterPanel(); }

private:
    void SetColumns();
    void RunReport(bool print);

    TCardsInfoList *FCardsList = nullptr;
    std::unique_ptr<TPersonnelGroupList> FGroupList;
    std::unique_ptr<TCardsFilter> FFilter;
    std::unique_ptr<TCardsSource> FSource;
    std::unique_ptr<TCardInfoEditor> FEditor;
    QTreeView *FGrid = nullptr;
    QCheckBox *FShowDeleted = nullptr;
    TFramePosValidityForFilters *FPosFrame = nullptr;
    bool FEditing = false;
};
