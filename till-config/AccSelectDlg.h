#pragma once
#include <QDialog>
#include <QHash>

class QTreeWidget;
class QTreeWidgetItem;
class TTable;

// "Select Account": the account groups and accounts of ACC_NR.DBF as a tree under "COMMON" and
// the top-level groups. Picks an account, or in group mode a group ("COMMON" is 0).
class TAccSelectDlg : public QDialog {
public:
    // Reads the accounts table of `dataFolder` (empty: the data module's data folder) once.
    explicit TAccSelectDlg(QWidget *parent = nullptr, const QString &dataFolder = {});
    ~TAccSelectDlg() override;

    // The chosen account's number (N_NR), -1 when cancelled.
    int SelectAccount(int start);
    // The chosen group's number, 0 for "COMMON", -1 when cancelled.
    int SelectGroup(int start);
    // The names from the top-level group down to the group, joined by " - "; "COMMON" for 0;
    // empty for a group the tree does not hold.
    QString GetGroupName(int number) const;

    // The dialog made ready as SelectAccount or SelectGroup makes it, without showing it.
    void Prepare(bool groupMode, int start);
    // What "OK", Enter and a double click do: closes on an item the mode allows, else beeps.
    void TryAccept();
    // The number of the chosen item; -1 before one was accepted.
    int Chosen() const { return FChosen; }
    QTreeWidget *Tree() const { return FTree; }
    QTreeWidgetItem *ItemOf(int number) const { return FItems.value(number); }
    static bool IsAccountItem(const QTreeWidgetItem *item);
    static int NumberOf(const QTreeWidgetItem *item);

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    struct TRow {
        QString Number, Text;
        int Parent = 0;
        bool Group = false, Deleted = false;
    };
    void Build(TTable &table);
    QTreeWidgetItem *CreateNode(int number, QHash<int, TRow> &rows, QHash<int, bool> &visiting);
    // Account items shown (deleted ones stay hidden) or hidden.
    void ShowAccounts(bool show);
    int Run(bool groupMode, int start);

    QTreeWidget *FTree;
    QHash<int, QTreeWidgetItem *> FItems;
    bool FGroupMode = false;
    int FChosen = -1;
};
