#pragma once
#include "core/FormTallricPage.h"

#include <QHash>
#include <QString>
#include <memory>
#include <vector>

class QAbstractItemModel;
class QLineEdit;
class QMenu;
class QModelIndex;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;
class QTabWidget;
class QTableWidget;
class QTreeView;
class TQIniFile;
class TSalesIniFile;
class TSalesIniSections;
class TDataSourceSectionKeys;
class TDataSourceGroupedKeys;
class TDataSourceGroups;

// The help text and the show-to-user mark of each Sales.ini key, kept in SalesIni.db (a keyed
// Paradox table of the data folder: C_NAME A30 key, M_DESCRIPTION memo, L_USER logical). Read once
// at opening; a table that cannot be read is left alone for the rest of the page's life.
class TSalesIniHelp {
public:
    struct TRow {
        QString Name;          // as stored
        QString Description;
        bool User = false;
    };
    // Reads every row. A missing table is no error; one that cannot be read gives Error().
    void Open(const QString &folder);
    bool IsOpen() const { return FOpen; }
    const QString &Error() const { return FError; }
    const TRow *Find(const QString &key) const;
    QString Description(const QString &key) const;
    bool ForUsers(const QString &key) const;
    // Stores the key's row (found by name and changed, or added); raises Exception on failure,
    // when the table is not open or when the key name is longer than the table's names hold (a
    // cut name would be another key's row).
    void Store(const QString &key, const QString &description, bool user);
    int Count() const { return int(FRows.size()); }

    static QString TableName() { return QStringLiteral("SalesIni.db"); }
    static constexpr int NameWidth = 30;

private:
    // Whole names: a key longer than the stored names has no row.
    static QString HashKey(const QString &key) { return key.toUpper(); }
    QString FFolder;
    bool FOpen = false;
    QString FError;
    QHash<QString, TRow> FRows;
};

// Creates an empty SalesIni.db in the folder (the demo installation and the tests).
void CreateSalesIniHelpTable(const QString &folder);

// A section group: the base section (SALES) and the prefix of its till variants (POS1, POS2 ...).
struct TSalesIniGroup {
    QString Base;
    QString Prefix;
};

// The Sales.ini editor: every section and key of the installation's Sales.ini, the keys of each
// section group side by side, help texts and show-to-user marks; values change through the key
// dialog and reach the file when the page closes. A user logged on by name sees and changes only
// the keys marked for users; the master-password log-on sees all.
class TSalesIniForm : public TFormTallricPage {
public:
    explicit TSalesIniForm(QWidget *owner = nullptr);
    ~TSalesIniForm() override;

    void AfterConstruction() override;
    void CloseView() override;
    bool FormCanClose() override;
    bool GetCommandEnable(int command) const override;
    void Add() override;
    void Change() override;
    void Seek() override;

    // The Add menu's items.
    void AddSection();
    void AddKey();
    // Writes the changes to Sales.ini; a failure is shown as "Can not save ..." and the changes
    // stay. True when nothing is left to write.
    bool SaveChanges();

    TSalesIniFile *IniFile() const { return FIni.get(); }
    TSalesIniHelp &Help() { return FHelp; }
    bool Restricted() const { return FRestricted; }
    const QString &LoadError() const { return FLoadError; }
    const std::vector<TSalesIniGroup> &Groups() const { return FGroups; }
    // The column captions of a group's key grid: "Key", the base section, then its variants.
    QStringList GroupColumns(int group) const;
    // The group a section belongs to: the one whose base it is, else the first whose prefix
    // and a number make its name; -1 for none.
    int GroupOfSection(const QString &section) const;
    // The selection Add Key and Change work on.
    QString SelectedKey() const;
    QString SelectedSection() const;

    QTabWidget *Tabs = nullptr;
    QTreeView *SectionTree = nullptr, *SectionGrid = nullptr, *GroupGrid = nullptr, *KeyGrid = nullptr;
    QTableWidget *KeySheet = nullptr;
    QStackedWidget *SectionDetail = nullptr;
    QPlainTextEdit *HelpMemo = nullptr;
    QWidget *SearchBar = nullptr;
    QLineEdit *SearchEdit = nullptr;
    QPushButton *FindNextButton = nullptr;
    QMenu *AddMenu = nullptr;

private:
    void Open();
    void ReadGroups(TQIniFile &ini);
    void CanAddName(const QString &name, bool isSection, bool &canAdd) const;
    void TreeFocusChanged(const QModelIndex &current);
    void ShowKeySheet(int section, int line);
    void ShowHelp(const QString &key);
    void GroupFocusChanged();
    void RefreshViews();
    void EditKey(const QString &key);
    void SearchTextChanged();
    void FindNext();
    bool Find(const QString &text, bool fromStart);
    void StartChange();
    // The focused tree node as (section, line), line -1 for a section; (-1, -1) for none.
    std::pair<int, int> TreeFocus() const;
    void FocusTree(int section, int line);

    std::unique_ptr<TSalesIniFile> FIni;
    TSalesIniHelp FHelp;
    bool FRestricted = false;
    QString FLoadError;
    std::vector<TSalesIniGroup> FGroups;
    std::unique_ptr<TSalesIniSections> FTreeSource;
    std::unique_ptr<TDataSourceSectionKeys> FSectionKeys;
    std::unique_ptr<TDataSourceGroups> FGroupSource;
    std::vector<std::unique_ptr<TDataSourceGroupedKeys>> FGroupKeys;
    bool FChanging = false;
};

// Whether the logged-on user sees only the keys marked for users: anybody but the master-password
// log-on (and the batch runs, which hold every right).
bool SalesIniRestrictedUser();
