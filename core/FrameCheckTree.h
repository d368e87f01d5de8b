#pragma once
#include "foundation/qroBaseClasses.h"

#include <QFrame>
#include <QIcon>
#include <QList>
#include <memory>
#include <vector>

class QLineEdit;
class QToolButton;
class TPosFilterItem;
class TPosList;
class TQBits;
class TSearchStringFilterItem;
class TqroVirtualTreeListEx;
class TzrDelayedExecution;

// The value index of the check column; the text column is value index 1.
constexpr int TREELIST_CHECKBOX_ITEM_TAG_VALUE = 30000;
constexpr int ALL_NODE_HANDLE = -1;
constexpr int NONE_NODE_HANDLE = -2;
constexpr int BUSINESS_UNIT_ID_OFFSET = 1000000;

// One row of a check tree. ID is the row's key; Handle tells the special rows (ALL_NODE_HANDLE,
// NONE_NODE_HANDLE) from the object rows (0 and up, the data source's own kinds).
class TCheckTreeRow : public TqroObject {
public:
    int Handle = 0;
    int Number = 0;       // the object's own number (a station number, a unit ID)
    int ParentNumber = 0; // the number of the object it belongs to
};

// The rows of a check tree: "All" above the object rows, optionally a "None" row first. The
// rows never change after they are built; a search only rearranges which rows show where.
// Check states are read and written through value index TREELIST_CHECKBOX_ITEM_TAG_VALUE.
class TCheckTreeDataSource : public TqroDataSource {
public:
    TCheckTreeDataSource();
    ~TCheckTreeDataSource() override;

    virtual QString GetAllText() const { return QStringLiteral("All"); }
    QString AllText() const { return FAllText; }
    TCheckTreeRow *AllRow() const { return FAllRow; }
    TCheckTreeRow *NoneRow() const { return FNoneRow; }
    // The rows after the special ones, in record order.
    const std::vector<TCheckTreeRow *> &ObjectRows() const { return FObjectRows; }
    bool NoneChecked() const { return FNoneChecked; }
    void SetNoneChecked(bool value);
    // Tells the views that every check may have changed.
    void ChecksChanged();
    // The image of a row in the frame's TreeImageList; -1 for none.
    virtual int GetRowImage(const TCheckTreeRow &) const { return -1; }

protected:
    // The special rows come first in record order: call before adding the object rows.
    void AddSpecialRows(bool showNone, const QString &noneText);
    TCheckTreeRow *AddObjectRow(int handle, int key, const QString &text, int number, int parentNumber);
    // Hangs the rows under their parents and reloads the tree; call once the rows are added.
    void Arrange();
    // Puts the rows under "All" (none row and "All" are already at the top).
    virtual void ArrangeObjectRows();
    // The check value of an object row or of "All": true, false or no value (a parent that
    // follows its children).
    virtual QVariant GetRowCheck(const TCheckTreeRow &) const { return {}; }
    virtual void SetRowCheck(const TCheckTreeRow &, bool) {}

private:
    QVariant RowValue(const TCheckTreeRow &row, int item) const;
    void SetRowValue(const TCheckTreeRow &row, int item, const QVariant &value);

    TqroObjectList FRows;
    QString FAllText;
    TCheckTreeRow *FAllRow = nullptr;
    TCheckTreeRow *FNoneRow = nullptr;
    std::vector<TCheckTreeRow *> FObjectRows;
    bool FNoneChecked = false;
};

// A check tree that shows only the rows whose name holds the search words.
class TFilteredCheckTreeDataSource : public TCheckTreeDataSource {
public:
    TFilteredCheckTreeDataSource();
    ~TFilteredCheckTreeDataSource() override;

    // Rebuilds the selection when the text (in upper case) differs from the current search.
    void SetFilterText(const QString &text);
    QString FilterText() const;
    bool SearchActive() const;
    const std::vector<TCheckTreeRow *> &Selection() const { return FSelection; }
    int GetAllRecordCount() const { return int(ObjectRows().size()); }
    int RecordIndexOffset() const { return NoneRow() ? 2 : 1; }

protected:
    // Adds a matching row (and what belongs to it) to the selection.
    virtual void AddFilteredItem(TCheckTreeRow &row) = 0;
    bool InSelection(const TCheckTreeRow *row) const;
    void AddToSelection(TCheckTreeRow *row) { FSelection.push_back(row); }

private:
    std::unique_ptr<TSearchStringFilterItem> FSearchStringFilterItem;
    std::vector<TCheckTreeRow *> FSelection;
};

// The business units and their stations; the checked stations are a station set (bit n - 1 for
// station n). Bits of stations that are not listed are kept as they were.
class TPosValidityDataSource : public TFilteredCheckTreeDataSource {
public:
    enum { rhBusinessUnit = 0, rhStation = 1 };
    TPosValidityDataSource(const TPosList *stations, bool showNone = false);
    ~TPosValidityDataSource() override;

    TQBits &Bits() { return *FBits; }
    bool StationChecked(int number) const;
    bool AllStationsChecked() const;
    // The bit numbers of the listed stations.
    const QList<int> &ExistingBits() const { return FExistingBits; }

protected:
    void ArrangeObjectRows() override;
    QVariant GetRowCheck(const TCheckTreeRow &row) const override;
    void SetRowCheck(const TCheckTreeRow &row, bool value) override;
    void AddFilteredItem(TCheckTreeRow &row) override;
    int GetRowImage(const TCheckTreeRow &row) const override { return row.Handle == rhStation ? 0 : -1; }

private:
    // The station rows of a business-unit row, in record order.
    std::vector<TCheckTreeRow *> StationsOf(const TCheckTreeRow &unit) const;
    std::unique_ptr<TQBits> FBits;
    QList<int> FExistingBits;
};

// The station data source of the filter frames: a "None" row, and exactly the listed stations
// checked at first.
class TPosDataSourceForFilters : public TPosValidityDataSource {
public:
    explicit TPosDataSourceForFilters(const TPosList *stations);
};

// A tree with check boxes under a root row "All".
class TFrameCheckTree : public QFrame {
public:
    TFrameCheckTree(std::unique_ptr<TCheckTreeDataSource> source, QWidget *parent = nullptr);
    ~TFrameCheckTree() override;

    TqroVirtualTreeListEx *TreeList() const { return FTreeList; }
    TCheckTreeDataSource *DataSource() const { return FDataSource.get(); }
    virtual int GetRootNodeIndex() const;
    // True when the tree is empty or the root row is checked.
    bool IsAllSelected() const;
    // False when the tree is empty, else true when the root row is unchecked.
    bool IsNoneSelected() const;
    void SetColumnCaption(const QString &caption);
    // The row images the data source names.
    QList<QIcon> TreeImageList;
    // Expands the root row once the event loop runs.
    TzrDelayedExecution *zrDelayedExecution1 = nullptr;

protected:
    int RootNodeState() const;

private:
    TqroVirtualTreeListEx *FTreeList;
    std::unique_ptr<TCheckTreeDataSource> FDataSource;
};

// A check tree with a search box above it.
class TFrameFilteredCheckTree : public TFrameCheckTree {
public:
    TFrameFilteredCheckTree(std::unique_ptr<TFilteredCheckTreeDataSource> source, QWidget *parent = nullptr);

    TFilteredCheckTreeDataSource *FilteredDataSource() const;
    int GetRootNodeIndex() const override;
    bool NoneNodeSelected() const;
    void SetNoneNodeSelected(bool value);
    QLineEdit *edtPosFilter;
    QToolButton *btnClearPosFilter;
};

// The stations for which a record is valid, grouped by business unit.
class TFramePosValidity : public TFrameFilteredCheckTree {
public:
    // `stations` null: the data module's station list.
    explicit TFramePosValidity(QWidget *parent = nullptr, const TPosList *stations = nullptr);

    // The frame's own set: changes to it show after a repaint.
    TQBits &GetBits();
    virtual void LoadBits(const TQBits &bits);
    // Checks or unchecks every station.
    void Reset(bool value);

protected:
    TFramePosValidity(std::unique_ptr<TPosValidityDataSource> source, QWidget *parent);
    TPosValidityDataSource *PosDataSource() const;
};

// The station filter of list pages: stations and a "None" row for records valid nowhere.
class TFramePosValidityForFilters : public TFramePosValidity {
public:
    explicit TFramePosValidityForFilters(QWidget *parent = nullptr, const TPosList *stations = nullptr);

    void LoadFilter(const TPosFilterItem &item);
    void SetFilter(TPosFilterItem &item) const;
    // The program-wide station filter (GlobalPosFilter): a page loads it when it opens and
    // writes the ticks back when they change, so the choice holds for every page. Nothing while
    // there is no data module.
    void LoadGlobalFilter();
    void SetGlobalFilter() const;
};
