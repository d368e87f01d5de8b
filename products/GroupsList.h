#pragma once
#include "foundation/Money.h"
#include "foundation/qBaseClasses.h"

#include <QColor>
#include <QList>
#include <array>
#include <atomic>

class TTable;

// A product group as the tree objects know it: its business units, accounts, colours and prices.
class TCustomGroupData : public TqTreeObject {
public:
    const QString &BU() const { return FBU; }
    qint64 binBU() const { return FbinBU; }
    // Stores the text and its value as a 64-bit number: decimal, or hexadecimal after "$", "x" or
    // "0x"; a text that is not a whole number gives the value of its leading digits (0 for none).
    void SetBU(const QString &text);

    int n_Vat = 0;
    bool l_Message = false;
    int n_SaleAccount = 0, n_VatAccount = 0;
    QString c_Print;
    bool l_Deleted = false;
    QColor BColor = QColor(0xFF, 0xFF, 0xFF), FColor = QColor(0, 0, 0);
    // The Windows colour values as read, whole (a system colour such as 8000000F has bits above
    // the 24 of a colour): written back while BColor and FColor still show them.
    quint32 BColorValue = 0x00FFFFFF, FColorValue = 0;
    Money n_Upmark;
    bool l_Hidden = false;
    int n_Units = 0;
    QString KeyStr;
    int Fashion = 0;
    std::array<Money, 8> Prices{};   // levels 1 to 8 at 0 to 7
    int Exported = 0;
    int CourceOrder = 0;
    bool SaleProduct = false;

protected:
    QString FBU;
    qint64 FbinBU = 0;
};

class TGroupsList;

class TGroupData : public TCustomGroupData {
public:
    // Fills the group from the table's current record; the list's format flags say which
    // optional fields the table has.
    void LoadFromDataSet(TTable &table, const TGroupsList &list);
    // Writes the group into the current record (in edit or insert state); the caller posts.
    // The list's format flags say which optional fields are written.
    void SaveToDataSet(TTable &table, const TGroupsList &list) const;
    // Copies the editable values of another group: not its ID, key, parent, name or sale flag.
    void Assign(const TGroupData &source);
    // Grid values: 1 the ID, 2 the name, 3 and 4 the full names of the sale and VAT ledger
    // accounts, 5 the VAT rate in percent, 6 the upmark; for the root only 2, the translated
    // "GROUPS".
    QVariant GetValue(int valueIndex) const override;
};

// Shows groups of chosen business units, and deleted groups only when asked; the root always.
class TGroupFilter : public TqBaseFilter {
public:
    bool ShowDeleted = false;
    qint32 BUMask = 0;
    bool BUActive = false;
    // The list the groups belong to: without "show deleted", the groups below a deleted group are
    // hidden with it. Null: each group is judged alone.
    TGroupsList *Groups = nullptr;
    bool Accept(TqObject *object) override;
    bool Active() const override { return !ShowDeleted || BUActive; }
};

// The product group tree, filled in the background by the group loader; reached through
// GroupsList(), which waits until it is loaded.
class TGroupsList : public TqObjectList {
public:
    TGroupsList();

    bool Loaded() const { return FLoaded.load(std::memory_order_acquire); }
    void SetLoaded(bool loaded) { FLoaded.store(loaded, std::memory_order_release); }
    bool BUnitUsed = false;
    bool FashionUsed = false;
    bool OldFormat = false;
    bool PricesUsed = false;

    TGroupData *SeekGroup(int groupID);
    // Whether `child` is `parent` or lies below it; a top-level group is not below the root 0.
    bool Descent(int child, int parent);
    // The names from the top group down to the group, joined by `delim`; empty for no group.
    QString FullPath(int groupID, const QString &delim);
    // The group and its ancestors, the group first; whether the group exists.
    bool GetGroupList(int groupID, QList<TGroupData *> &list);
    // The group and every group below it; the number of entries.
    int GetBranch(TGroupData *group, QList<TGroupData *> &list);

    // Reads the whole groups table of `table` (open) into the list: a root "GROUPS", then one
    // group per record. Stops early when `terminated` turns true.
    void LoadFromTable(TTable &table, const std::atomic<bool> *terminated = nullptr);

private:
    std::atomic<bool> FLoaded{false};
};

// The group list: null before CreateGroupList; waits while it is not yet loaded.
TGroupsList *GroupsList();
// Creates the list and starts its loader on the groups table of the data folder `path`.
void CreateGroupList(const QString &path);
// Stops the loader and frees the list.
void DestroyGroupList();
// Starts the loader of the list made by CreateGroupList on the groups table of `path`.
void LoadGroups(const QString &path, TGroupsList *list);
// Raises a running group loader to the higher priority.
void ForceLoadGroups();
// Asks the group loader to stop, waits for it and frees it; the list stays, marked loaded.
void StopLoadGroups();

// The path name of a group read from a groups table: the names from the top group down, joined
// by " \u2022 ". The table's open state is kept; a parent chain that comes back on itself ends.
QString GetGroupName(TTable &groups, int groupID);
// The name followed by " / ", or empty for an empty name.
QString IncludeForwardSlash(const QString &name);

// The printer mask of a product's printer text: 0 for an empty text, the number of a decimal
// text, else the older form where any character but a space at position n marks printer n.
int GetBinaryPrintersMask(const QString &text);

// `x` rounded half away from zero to `digits` decimals (a negative `digits` rounds to tens,
// hundreds ...). The scaled value is held in 64 bits, so large amounts do not overflow.
double RoundMoney(double x, int digits);
