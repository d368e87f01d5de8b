#pragma once
#include "reports/catalogue/SelectReportForm.h"
#include "reports/catalogue/DebiteurData.h"

#include <QAbstractItemModel>
#include <QDate>
#include <memory>
#include <vector>

class QCheckBox;
class QMenu;
class QTreeView;

// The tree of the payments-per-client page: client rows, their payment-method rows and, when the
// data were gathered by date, month and day rows below each method. A cell keeps its number; a
// zero shows blank.
class TClPaymentsTree final : public QAbstractItemModel {
public:
    enum TColumn { ClientColumn, TicketsColumn, AmountColumn, RateColumn, EuroAmountColumn, ColumnCount };
    explicit TClPaymentsTree(QObject *parent = nullptr);

    QModelIndex index(int row, int column, const QModelIndex &parent = {}) const override;
    QModelIndex parent(const QModelIndex &child) const override;
    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    void Clear();
    // Sorts the clients, methods, months and days by their texts and shows them (months and days
    // only with `withDates`).
    void Fill(std::vector<std::unique_ptr<TPaymentReportClient>> &clients, bool withDates);
    void RetranslateCaptions();
    bool IsEmpty() const { return FTop.empty(); }

private:
    struct TNode {
        int Parent = -1;        // node index; -1 for a client row
        int Row = 0;            // row under its parent
        QString Name;
        int Count = 0;
        Money Amount, Rate, ExAmount;
        std::vector<int> Children;
    };
    int AddNode(int parent, TNode node);
    const TNode *NodeOf(const QModelIndex &index) const;

    std::vector<TNode> FNodes;
    std::vector<int> FTop;
    QStringList FCaptions;
};

// Page 24, payments per client: the clients' payments of a range of days as a tree of client,
// payment method and optionally month and day; Preview and Print through the report templates,
// and an export to a spreadsheet.
class TClPaymentsView : public TSelectReportForm {
public:
    explicit TClPaymentsView(QWidget *owner = nullptr);
    ~TClPaymentsView() override;

    void Add() override;
    void Preview() override;
    void Print() override;
    void LanguageChanged(int languageIndex) override;

    // Gathers a range (what Add does after the period dialog) and fills the tree.
    void Select(const QDate &start, const QDate &stop);
    // Prints or previews when the grouping box matches the tree; false when nothing went out.
    bool Output(bool toPrinter);
    // Writes the export to `fileName`; false (and no file) for a stopped export or a result without rows.
    bool Export(const QString &fileName);

    TDebiteurData &Data() const { return *FData; }
    TClPaymentsTree &Tree() const { return *FTree; }
    QTreeView *ResultList() const { return FResultList; }
    QCheckBox *chkGroupOnMonth() const { return FGroupOnMonth; }
    QMenu *PopupMenu1() const { return FPopup; }
    QDate StartDate, StopDate;

private:
    void GroupOnMonthClick();
    void FillTree();
    bool GroupingMatches() const;

    std::unique_ptr<TDebiteurData> FData;
    std::unique_ptr<TClPaymentsTree> FTree;
    QTreeView *FResultList = nullptr;
    QCheckBox *FGroupOnMonth = nullptr;
    QMenu *FPopup = nullptr;
    bool FLastDataWithGroup = false;
};
