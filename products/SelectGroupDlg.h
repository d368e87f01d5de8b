#pragma once
#include "platform/db/Table.h"

#include <QColor>
#include <QDialog>

class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;
class TGroupData;

// "Select Group": picks one product group from a tree read from GROUPS.DBF when the dialog is
// made (groups added later are not in it). Only groups of the current user's business units are
// listed. A group may be chosen when it is not deleted and has no subgroups; in category mode any
// group with a key. Besides the key it gives the group's key colours and its full name.
class TSelectGroupDlg : public QDialog {
public:
    // `dataPath` empty: the data module's data folder.
    explicit TSelectGroupDlg(QWidget *parent = nullptr, const QString &dataPath = {});
    ~TSelectGroupDlg() override;

    // Category mode: any group may be chosen, not only leaf groups; switching it on enables OK.
    bool CategoryEnable() const { return FCategory; }
    void SetCategory(bool value);
    // Shown above every other window; takes effect at once while the dialog is shown.
    bool TopWindow() const { return FTopWindow; }
    void SetOnTop(bool value);

    // Selects the group whose ID is the number in the text (the previous choice stays when there
    // is no such group in the tree) and shows the dialog modally: the modal result.
    int Select(const QString &group);
    // The same by ID: true when the dialog was closed with OK.
    bool Select(int groupID);
    // Selects the group without showing the dialog: its full name, empty when it is not in the tree.
    QString GetGroupName(const QString &group);
    QString GetGroupName(int groupID);
    // The chosen group's key when GROUPS.DBF still holds it, else empty.
    QString GetKey();

    // What OK and a double click do: close with OK when GetKey gives a key, or in category mode.
    void TryAccept();

    const QString &Key() const { return FKey; }
    bool BUInUse = false;
    QColor BColor = QColor(0xFF, 0xFF, 0xFF), FColor = QColor(0, 0, 0);
    // The names from the top-level group down to the chosen one, joined by " - ".
    QString GroupName;

    QTreeWidget *Tree;
    QPushButton *OKButton, *CancelButton;

private:
    void Choose(QTreeWidgetItem *node);
    void ClearChoice();
    void SelectNode(int groupID);
    void PruneForUser(qint64 userMask);

    TTable FGroups;
    QString FKey;
    bool FCategory = false;
    bool FTopWindow = false;
};
