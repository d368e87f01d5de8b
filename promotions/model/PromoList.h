#pragma once
#include "promotions/model/PromoDetails.h"
#include "promotions/model/PromoSources.h"

#include <QHash>
#include <array>
#include <functional>
#include <initializer_list>
#include <memory>
#include <vector>

class TCustomValidity;
class TDmPromoRuleModule;
class TKeyGen;
class TPromoRuleChange;
class TPromoRuleEngine;
class TTable;
class TTableChange;
class TPromoFilter;
class TPromoProductFilter;

// Where a promotion list keeps its data.
struct TPromoListSetup {
    QString Folder;                        // the RETAIL folder with the four promotion tables
    TKeyGen *KeyGen = nullptr;             // detail and set line IDs
    TCustomValidity *PromoValidity = nullptr;   // PROMOVALID.DBF; null: stations are not stored
    // The logged-on regional operations manager's stations (current record of RomPosSystems);
    // null for any other user: every promotion is loaded.
    TCustomValidity *ManagerStations = nullptr;
    int ProductSetPLU = 0;                 // the configured product-set product
};

// The texts the tables hold with a width.
enum class TPromoText { Name, TicketText, SetName };

// All promotions with their details, and the only writer of rtPromo.DBF, rtPromoDetl.DBF,
// rtPromoSet.DBF and rtPromoSetDtl.DBF. Table failures raise EPromoRuleTableError "Can not ...
// <table>. Reason: ..."; a failed write leaves the row as it was.
class TPromoList {
public:
    // Opens the tables and loads.
    explicit TPromoList(const TPromoListSetup &setup);
    ~TPromoList();
    TPromoList(const TPromoList &) = delete;
    TPromoList &operator=(const TPromoList &) = delete;

    void Load();
    int Count() const { return int(FPromos.size()); }
    TPromo *Items(int index) const { return FPromos[std::size_t(index)].get(); }
    TPromo *FindPromo(int id) const;

    // A new detail of the kind (0 to 7) in the promotion; null for another number.
    TPromoDetail *AddItem(TPromo &promo, int kind);
    // A new detail of the kind that belongs to no promotion yet; null for another number.
    std::unique_ptr<TPromoDetail> NewItem(int kind) { return MakeDetail(kind); }

    // The rule writes of an editor's OK go into this change (made on first use); the next save
    // of a promotion, a detail or a set writes them with its rows as one change, whole or not at
    // all. A save that fails drops them and puts the rules in memory back.
    TPromoRuleChange &RuleChange(TDmPromoRuleModule *module, TPromoRuleEngine *engine);
    // Drops rule writes that no save took (an add declined after its editor's OK).
    void DropRuleChange();
    // Rule writes wait for a save.
    bool RuleChangePending() const;

    // Stores the header and the stations (PosValid) as one change; a promotion not yet in the
    // list is taken into it. Its position in the list.
    int Save(std::unique_ptr<TPromo> promo);
    int Save(TPromo &promo);
    // One detail row; its ID.
    int Save(TPromoDetail &detail);
    // The rows of several details as one change.
    void Save(const std::vector<TPromoDetail *> &details);
    // Details the promotion took in memory (TPromo::Add), stored as one change; a failed save
    // takes them out of the promotion again.
    void SaveAdded(TPromo &promo, const std::vector<TPromoDetail *> &added);
    // Raises (as a save would) when another program holds the detail's row.
    void CheckDetailRowFree(const TPromoDetail &detail);
    // The set row and the set's detail row as one change; the detail ID.
    int SaveSet(TPromoDetailSet &set);
    // One set line row; its ID.
    int SaveSetLine(TPromoSetItem &line);
    // The set with its detail row and its lines, main lines before their alternatives.
    int SaveSetWithLines(TPromoDetailSet &set);

    // How many characters the tables hold of a promotion's name and ticket text and of a set's
    // description; 0 when the table has no such field.
    int TextWidth(TPromoText text);

    // Deletes the row and frees the detail.
    void Erase(TPromoDetail *detail);
    // Deletes the line's row with those of its alternatives, all or none; the object stays with
    // its owner.
    void EraseSetLine(const TPromoSetItem &line);
    // The lines' rows, the set row and the set's detail row, all or none; then frees the set.
    void EraseSet(TPromoDetailSet *set);
    // Every detail, set and line row of the promotion and its header, all or none (also when the
    // process is killed half way); its rule sets and its stations stay.
    void Erase(TPromo *promo);

    // A copy of the detail (with its lines) in the promotion, stored with new IDs.
    TPromoDetail *Drop(TPromo &promo, const TPromoDetail &detail);

    // The logged-on manager has a station the promotion is valid for.
    bool CheckPromoIsValid4ROM(int promoId);
    // Keeps a product that can not be sold here, once per product ID.
    void CheckIsValidProduct(TProductInfo *product);
    const QHash<int, TProductInfo *> &NotValidProductList() const { return FNotValidProductList; }

    // The promotion whose details are on show (or none): the shared lists then refer to those of
    // its details that pass the product filter.
    void SelectPromo(TPromo *promo);
    // The promotions running on chosen days: BeginRange, SelectRangeDate for each day, EndRange;
    // the shared lists then refer to their details (filtered), each promotion once.
    void BeginRange();
    void SelectRangeDate(double day);
    void EndRange();
    const std::vector<TPromo *> &SelectionList() const { return FSelectionList; }
    // Whether a promotion overlapping the edited (else the selected) promotion uses the product;
    // the texts of the first such promotion go into `texts`, after a heading line naming the
    // product. False without a reference promotion.
    bool UnderPromotion(int plu, QStringList *texts = nullptr) const;
    // The station filter of the promotion list: kept while its station item is active.
    void SetFilter(TPromoFilter *filter);
    TPromoFilter *SelectionFilter() const { return FSelectionFilter; }
    // Whether the station filter lets the promotion be shown.
    bool PromoShown(const TPromo &promo) const;
    // The product filter of the details (null: none); the shared lists are filled again.
    void SetFilter(TPromoProductFilter *filter);
    // Whether the product filter lets the detail be shown.
    bool DetailShown(const TPromoDetail &detail) const;
    TPromo *SelectedPromo() const { return FSelectedPromo; }
    TPromo *EditedPromo = nullptr;
    TPromo *GetEditedPromo() const { return EditedPromo ? EditedPromo : FSelectedPromo; }
    const std::vector<TPromoDetail *> &SharedList(int kind) const { return FShared[std::size_t(kind)]; }
    using TDetailLists = std::array<std::vector<TPromoDetail *>, PromoTypeCount>;
    // Binds the twelve sources to the lists, kind by kind (the levels of a kind share its list);
    // null: they show nothing.
    void SetDataSources(const TDetailLists *lists);
    // The first-level source of a kind 0 to 7.
    TPromoDetailDataSource *KindSource(int kind) const;
    // A detail's values changed: its row repaints in the grid of its kind.
    void DetailChanged(const TPromoDetail &detail);
    // The first detail with that ID in the shared lists, in kind order.
    TPromoDetail *FindPromotionDetail(int id) const;

    bool AmountSetEnabled() const { return FAmountSetEnabled; }

    // The grids of the details on show (the shared lists), in kind order; sets and group
    // discounts with their lower levels.
    std::unique_ptr<TPromoDetailDataSource> SpecialPriceSource, ProdDiscountSource;
    std::unique_ptr<TqMasterDataSource> GroupDiscountSource;
    std::unique_ptr<TqDetailDataSource> GroupContextSource;
    std::unique_ptr<TqMasterDataSource> ProductSetSource;
    std::unique_ptr<TqDetailDataSource> ProdSetContextSource;
    std::unique_ptr<TqSubDetailDataSource> ProdSetAlternSource;
    std::unique_ptr<TqMasterDataSource> QuantumSetSource;
    std::unique_ptr<TqDetailDataSource> QtySetContextSource;
    std::unique_ptr<TPromoDetailDataSource> AmountDiscountSource, AmountSetSource, VoucherPromoSource;
    std::function<QString(int)> GetVoucherTypeName;

private:
    struct TRowsOf;
    TTable &Open(std::unique_ptr<TTable> &table, const QString &file, const QString &index);
    TRowsOf Rows(std::unique_ptr<TTable> &table, const QString &file, const QString &index);
    static void DeleteTogether(const QString &description, std::initializer_list<TRowsOf *> all);
    static void FindSetRows(const TPromoDetailSet &set, TRowsOf &lines, TRowsOf &sets);
    void TakeOut(const TPromoDetail *detail);
    // The detail's row given to `change`; its ID (a new one for a new row), which the detail
    // takes once the change is written.
    int StageDetailRow(TPromoDetail &detail, TTableChange &change);
    // The rows (after those `first` gives) with the staged rule writes, committed once.
    void WriteDetailRows(const std::vector<TPromoDetail *> &details, const std::function<void(TTableChange &)> &first = {});
    // `stage` gives its rows to the change of the staged rule writes (or to a change of its own
    // when there are none), which is then committed; a failure drops the rule writes too.
    void WithRuleChange(TTable &table, const std::function<void(TTableChange &change)> &stage, const QString &description);
    std::unique_ptr<TPromoDetail> MakeDetail(int kind);
    int NewKey(int definition, const TTable &table);

    TPromoListSetup FSetup;
    std::unique_ptr<TTable> FPromoTable, FDetailTable, FSetTable, FDetailSetTable;
    std::vector<std::unique_ptr<TPromo>> FPromos;
    std::unique_ptr<TPromoRuleChange> FRuleChange;
    void FillShared(const std::vector<TPromo *> &promos);

    TPromo *FSelectedPromo = nullptr;
    std::vector<TPromo *> FSelectionList;
    TPromoFilter *FSelectionFilter = nullptr;
    TPromoProductFilter *FProductFilter = nullptr;
    bool FRangeShown = false;
    TDetailLists FShared;
    bool FAmountSetEnabled = false;
    QHash<int, TProductInfo *> FNotValidProductList;
};

// In a list of details: the first whose key is `key`, passing over those restricted to selected
// prices when `passSelected`; the first that is the same item as `detail`. Null when none.
TPromoDetail *FindItemByKey(const std::vector<TPromoDetail *> &list, int key, bool passSelected);
TPromoDetail *FindSameItem(const std::vector<TPromoDetail *> &list, const TPromoDetail &detail);
// In the details of its kind, the one that a new detail (not in `list`) goes into when it is
// added: for special prices and product discounts the same item, for group and amount discounts,
// amount sets and voucher promotions the same key. Null when it becomes a row of its own (sets
// always do).
TPromoDetail *FindMergeTarget(const std::vector<TPromoDetail *> &list, const TPromoDetail &made);

// The four promotion tables, empty, with their indexes ("ID" on the set table, "SETID" on the set
// lines); without `amountSets` the detail table has no DISCn columns.
void CreatePromoTables(const QString &folder, bool amountSets = true);
