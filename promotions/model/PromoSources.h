#pragma once
#include "foundation/qGridModel.h"

#include <functional>
#include <vector>

class TGroupContext;
class TPromo;
class TPromoDetail;
class TPromoList;
class TPromoProductFilter;
class TPromoSetItem;

// What one row of a promotion grid stands for: a detail, a product of a group discount or a set
// line (a main line or an alternative). Exactly one is set for a row that exists.
struct TPromoGridItem {
    TPromoDetail *Detail = nullptr;
    TGroupContext *GroupProduct = nullptr;
    TPromoSetItem *Line = nullptr;
    bool IsNull() const { return !Detail && !GroupProduct && !Line; }
};

// A grid over one list of promotion details (not owned): the cell of a column is the row's value
// of the column's tag. It sorts by the values shown. A change of one object repaints its row; a
// refill of the list goes between BeginUpdate and EndUpdate and resets once.
class TPromoDetailDataSource : public TqGridModel {
public:
    explicit TPromoDetailDataSource(QObject *parent = nullptr);
    ~TPromoDetailDataSource() override;

    // The list shown (null: nothing); the rows are read again, and so are the levels below.
    void SetList(const std::vector<TPromoDetail *> *list);
    const std::vector<TPromoDetail *> *List() const { return FList; }
    // The filter the lower levels pass their rows through (null: all pass).
    void SetFilter(TPromoProductFilter *filter);

    int RecordCount() const { return GetRecordCount(); }
    virtual int GetRecordCount() const;
    virtual TPromoGridItem GetItem(int record) const;
    virtual QVariant GetValue(int record, int tag) const;
    virtual bool HasChildren(int record) const { return false; }
    // The record showing the object, -1 when none.
    int RecordOf(const void *object) const;

    // Bulk change: single notices wait, the end reads everything again (levels below too).
    void BeginUpdate() { ++FUpdates; }
    void EndUpdate();
    // The object's values changed: its row repaints (and moves to its place in the sort).
    void DataChanged(const void *object);
    // The object is about to leave the list: its row goes; call ObjectRemoved once it is out.
    void ObjectRemoving(const void *object);
    void ObjectRemoved();

    // The level below that shows the sub-items of this level's focused record.
    void AddLower(TPromoDetailDataSource *lower) { FLower.push_back(lower); }

    // In-grid editing: the cells whose value number EditableTag accepts can be edited (while the
    // source is editable), and a typed value goes to OnSetValue with the row's record.
    std::function<bool(int tag)> EditableTag;
    std::function<void(int record, int tag, const QVariant &value)> OnSetValue;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    // The shown text of a cell in place of the column's own; a null answer keeps the column's.
    std::function<QVariant(int record, int tag)> CellText;
    // Rows of a product that is not valid at this location are drawn in red.
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    // The focused record (-1: none); the levels below follow it.
    void SetFocusedRecord(int record);
    int FocusedRecord() const { return FFocused; }

protected:
    void Reload();
    int GridRecordCount() const override { return GetRecordCount(); }
    QVariant GridValue(int record, int itemHandle) const override { return GetValue(record, itemHandle); }
    void GridSetValue(int record, int tag, const QVariant &value) override;

    const std::vector<TPromoDetail *> *FList = nullptr;
    TPromoProductFilter *FFilter = nullptr;
    TPromoDetailDataSource *FUpper = nullptr;

private:
    std::vector<TPromoDetailDataSource *> FLower;
    int FFocused = -1;
    int FUpdates = 0;
    bool FRemoving = false;
};

// The first level of a master-detail grid over group discounts or sets: a row has children when
// its detail has products or lines.
class TqMasterDataSource : public TPromoDetailDataSource {
public:
    using TPromoDetailDataSource::TPromoDetailDataSource;
    bool HasChildren(int record) const override;
};

// The second level: the products of the group discount, or the main lines of the set, focused in
// the master, as far as they pass the filter. A line with alternatives has children.
class TqDetailDataSource : public TPromoDetailDataSource {
public:
    explicit TqDetailDataSource(TqMasterDataSource *master, QObject *parent = nullptr);
    int GetRecordCount() const override;
    TPromoGridItem GetItem(int record) const override;
    QVariant GetValue(int record, int tag) const override;
    bool HasChildren(int record) const override;

private:
    TPromoDetail *MasterDetail() const;
    std::vector<TPromoGridItem> FRows;   // as of the last reload

protected:
    void PrepareRows() override;
};

// The third level: the alternatives of the main line focused in the second level.
class TqSubDetailDataSource : public TPromoDetailDataSource {
public:
    explicit TqSubDetailDataSource(TqDetailDataSource *detail, QObject *parent = nullptr);
    int GetRecordCount() const override;
    TPromoGridItem GetItem(int record) const override;
    QVariant GetValue(int record, int tag) const override;

private:
    TPromoSetItem *MainLine() const;
};

// The eight detail kinds as rows: tag 0 is the kind's name from the callback, other tags null; a
// row has children when the promotion list shows details of that kind.
class TPromotionTypeDatasource : public TqGridModel {
public:
    TPromotionTypeDatasource(TPromoList *list, std::function<QString(int kind)> nameOf, QObject *owner = nullptr);
    bool HasChildren(int record) const;

protected:
    int GridRecordCount() const override;
    QVariant GridValue(int record, int itemHandle) const override;
    void GridSetValue(int, int, const QVariant &) override {}

private:
    std::function<QString(int)> FPromotionTypeNameProviderMethod;
    TPromoList *FPromoList;
};

// The details of one promotion of the kind focused in the kind grid: tag 0 the detail ID, tag 1
// its name, other tags null.
class TPromotionDetailSelectionDataSource : public TqGridModel {
public:
    explicit TPromotionDetailSelectionDataSource(TPromo *promotion, QObject *parent = nullptr);
    // The kind row focused in the kind grid (-1: none).
    void SetMasterRecordIndex(int kind);
    int RecordCount() const { return GridRecordCount(); }
    TPromoDetail *GetItem(int record) const;

protected:
    int GridRecordCount() const override { return int(FRows.size()); }
    QVariant GridValue(int record, int itemHandle) const override;
    void GridSetValue(int, int, const QVariant &) override {}

private:
    TPromo *FPromotion;
    std::vector<TPromoDetail *> FRows;
};
