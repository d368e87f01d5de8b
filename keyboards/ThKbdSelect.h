#pragma once
#include "core/FormTallricDialog.h"

#include <vector>
#include <QString>

class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

// "Select keyboard": the keyboards by group, under "Algemeen" those of the common group with the
// two standard targets "HOME" (0) and "GO BACK" (-1). Keyboards of a group that is not in the
// group table are not offered.
class TThKbdSelector : public TFormTallricDialog {
public:
    static constexpr int NO_VALUE = -100;   // nothing chosen

    // `databaseName`: where KBDGROUP.DBF and TOUCHKBD.DBF lie (alias or folder). A table that can
    // not be read is logged, naming the file; the tree then holds what was read before.
    explicit TThKbdSelector(QWidget *owner = nullptr, const QString &databaseName = QStringLiteral("DRAVIK"));
    ~TThKbdSelector() override;

    // Shows the dialog with keyboard `id` focused (none for 0): the chosen item's number, or
    // NO_VALUE for Cancel.
    int SelectThKeyboard(int id);
    // Empty for NO_VALUE, "GO BACK" for -1, "HOME" for 0, else the keyboard's name, or its number
    // when it has none or is unknown.
    QString GetKeyboardName(int id) const;

    bool TopWindow() const { return FTopWindow; }
    void SetOnTop(bool value);
    // "Select" and a double click: only a keyboard or a standard target; else a beep.
    void TrySelect();
    // The item of a number below the top level; null when there is none.
    QTreeWidgetItem *FindItem(int number) const;
    // The focused item's number, or NO_VALUE.
    int FocusedNumber() const;

    QTreeWidget *ElKbdTree;
    QPushButton *OKButton;
    QPushButton *CancelButton;

private:
    void LoadKeyboardList();
    void AddKbdGroups();
    void AddThKbds(QTreeWidgetItem *root, int groupID);
    QTreeWidgetItem *AddItem(QTreeWidgetItem *parent, const QString &text, int number);

    QString FDatabaseName;
    bool FTopWindow = false;
    // The keyboard rows as read: group and name by keyboard number, in table order.
    struct TKbdRow {
        int ID;
        int Group;
        QString Name;
    };
    std::vector<TKbdRow> FKeyboards;
};
