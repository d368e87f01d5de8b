#pragma once
#include "promotions/rules/RuleEngine.h"

#include <QString>
#include <functional>

class TCustomTicketItem;
class TGroupsList;
class TPromoRuleEngine;

// --- exclude lists -----------------------------------------------------------------------------

// One entry of an exclude list: a value that takes matching ticket lines out of a ticket amount.
class TExcludeListItem : public TRuleObject {
public:
    using TRuleObject::TRuleObject;
    void InternalSaveToDataSet(TTable &dataSet) const override;
    void LoadFromDataSet(TTable &dataSet) override;
    virtual bool IsExcluded(const TCustomTicketItem &item) const { (void)item; return false; }

    int Value = 0;
};

// Excludes the product lines of one PLU.
class TProductExcludeListItem : public TExcludeListItem {
public:
    using TExcludeListItem::TExcludeListItem;
    bool IsExcluded(const TCustomTicketItem &item) const override;
};

// Excludes the product lines of one product group (that group only, not its subgroups).
class TProductGroupExcludeListItem : public TExcludeListItem {
public:
    using TExcludeListItem::TExcludeListItem;
    bool IsExcluded(const TCustomTicketItem &item) const override;
};

class TExcludeList : public TRuleNamedObject {
public:
    using TRuleNamedObject::TRuleNamedObject;
    using ItemFactory = std::unique_ptr<TExcludeListItem> (*)(TRuleEngine *);

    // Whether any item takes the line out.
    bool IsExcluded(const TCustomTicketItem &item) const;
    // The item class of a stored TYPE: 1 product, 2 product group; any other raises.
    static ItemFactory GetItemClass(int itemType);
    // Reads the current record (its "TYPE" picks the class) into a new item and appends it.
    void LoadItem(TTable &dataSet);

    int GetItemCount() const { return int(FItems.size()); }
    TExcludeListItem *GetItem(int index) const { return FItems.at(size_t(index)).get(); }
    TExcludeListItem *AddItem(std::unique_ptr<TExcludeListItem> item);

private:
    std::vector<std::unique_ptr<TExcludeListItem>> FItems;
};

// The engine's exclude lists, keyed by ID; every record read becomes a list.
class TExcludeLists : public TRuleObjectList {
public:
    using TRuleObjectList::TRuleObjectList;
    std::unique_ptr<TRuleObject> CreateItem(TTable &dataSet) override;
    TExcludeList *FindExcludeList(int id) const { return FindAs<TExcludeList>(id); }
};

// --- the engine --------------------------------------------------------------------------------

// A name for an ID; empty when the host does not know it.
using TObjectNameMethod = std::function<QString(int id)>;
using TGetClientTypeMethod = std::function<int(int clientId)>;
// Whether group `groupId` lies below group `parentGroupId`.
using TIsProductGroupSubgroupMethod = std::function<bool(int groupId, int parentGroupId)>;
// How often a promotion (or, with `isPromoDetail`, a promotion detail) was applied to a client
// between two moments (day numbers).
using TGetClientPromoHistoryMethod =
    std::function<int(int clientId, int id, bool isPromoDetail, double startDate, double endDate)>;

// Group descent over a product-group tree, as the subgroup callback wants it. The list must live
// as long as the callback.
TIsProductGroupSubgroupMethod GroupDescentMethod(TGroupsList *groups);

// The rule engine with the promotion rule types, its exclude lists and the host's lookups. The
// names are for presentation; the client type, group descent and history are needed only where
// rule sets are evaluated, and the rules that need a missing one fail.
class TPromoRuleEngine : public TRuleEngine {
public:
    TPromoRuleEngine();
    ~TPromoRuleEngine() override;

    TExcludeLists &ExcludeLists() const { return *FExcludeLists; }

    TObjectNameMethod ProductNameMethod;
    TObjectNameMethod ProductGroupNameMethod;
    TObjectNameMethod ClientNameMethod;
    TObjectNameMethod VoucherTypeNameMethod;
    TObjectNameMethod ClientTypeNameMethod;
    TGetClientTypeMethod GetClientTypeMethod;
    TIsProductGroupSubgroupMethod IsProductGroupSubgroupMethod;
    TObjectNameMethod GetPromotionNameMethod;
    TObjectNameMethod GetPromotionDetailNameMethod;
    TGetClientPromoHistoryMethod GetClientPromoHistoryMethod;

protected:
    void RegisterRuleTypes() override;

private:
    std::unique_ptr<TExcludeLists> FExcludeLists;
};

// --- rules -------------------------------------------------------------------------------------

class TPromoRule : public TRuleWithOperator {
public:
    using TRuleWithOperator::TRuleWithOperator;
    TPromoRuleEngine *GetRuleEngine() const { return static_cast<TPromoRuleEngine *>(FRuleEngine); }

protected:
    // The ticket is on a client's account; its client is the type number.
    bool IsClientTicket() const;
    // The object value as a whole number.
    int GetObjectIntValue() const;
    // The host's name for the ID, else the prefix followed by the ID.
    QString NameOr(const TObjectNameMethod &method, const QString &prefix, qint64 id) const;
};

// Adds up a value of every ticket line, sub-lines included.
class TThingIsInTicketRule : public TPromoRule {
public:
    using TPromoRule::TPromoRule;
    bool CalcObjectValue(double &calculatedValue) override;
    bool GetCanBeSatisfiedMultiTimes() const override { return true; }
    virtual double CalcItemValue(const TCustomTicketItem &item) const { (void)item; return 0.0; }
};

class TProductRule : public TThingIsInTicketRule {
public:
    using TThingIsInTicketRule::TThingIsInTicketRule;
    qint64 GetPlu() const;
    QString GetObjectDisplayText() const override;
    bool ValidateObjectValue() const override { return GetPlu() > 0; }
    // A product line of this PLU with a quantity above 0.
    virtual bool IsMyItem(const TCustomTicketItem &item) const;
};

class TProductIsInTicketRule : public TProductRule {
public:
    using TProductRule::TProductRule;
    TOperatorArray GetPossibleOperators() const override { return {otContains}; }
    double CalcItemValue(const TCustomTicketItem &item) const override;
};

class TProductIsNotInTicketRule : public TProductIsInTicketRule {
public:
    using TProductIsInTicketRule::TProductIsInTicketRule;
    bool InternalIsValid() override { return !TProductIsInTicketRule::InternalIsValid(); }
    bool GetCanBeSatisfiedMultiTimes() const override { return false; }
};

class TProductAmountRule : public TProductRule {
public:
    using TProductRule::TProductRule;
    QString FormatValue(double value) const override;
    double CalcItemValue(const TCustomTicketItem &item) const override;
};

class TProductGroupRule : public TThingIsInTicketRule {
public:
    using TThingIsInTicketRule::TThingIsInTicketRule;
    int GetGroupId() const { return GetObjectIntValue(); }
    bool GetIncludeSubGroups() const;
    QString GetObjectDisplayText() const override;
    int GetModifierCount() const override { return 1; }
    void InitModifiers() override;
    QString GetDisplayModifier(int index) const override;
    // A product line with a quantity above 0 of the group, or of a group below it when subgroups
    // are included and the host can tell.
    virtual bool IsMyItem(const TCustomTicketItem &item) const;
};

class TProductFromGroupIsInTicketRule : public TProductGroupRule {
public:
    using TProductGroupRule::TProductGroupRule;
    TOperatorArray GetPossibleOperators() const override { return {otContains}; }
    double CalcItemValue(const TCustomTicketItem &item) const override;
};

class TProductFromGroupIsNotInTicketRule : public TProductFromGroupIsInTicketRule {
public:
    using TProductFromGroupIsInTicketRule::TProductFromGroupIsInTicketRule;
    bool InternalIsValid() override { return !TProductFromGroupIsInTicketRule::InternalIsValid(); }
    bool GetCanBeSatisfiedMultiTimes() const override { return false; }
};

class TProductGroupAmountRule : public TProductGroupRule {
public:
    using TProductGroupRule::TProductGroupRule;
    QString FormatValue(double value) const override;
    double CalcItemValue(const TCustomTicketItem &item) const override;
};

// The ticket total over product lines, less the lines its exclude list takes out. The exclude
// list belongs to the engine; its ID is kept in the third value field.
class TTicketAmountRule : public TThingIsInTicketRule {
public:
    using TThingIsInTicketRule::TThingIsInTicketRule;
    void InternalSaveToDataSet(TTable &dataSet) const override;
    void LoadFromDataSet(TTable &dataSet) override;
    void Assign(const TRuleObject &source) override;
    bool EqualTo(const TRuleObject &source) const override;
    QString FormatValue(double value) const override;
    double CalcItemValue(const TCustomTicketItem &item) const override;

    TExcludeList *GetExcludeList() const { return FExcludeList; }
    void SetExcludeList(TExcludeList *excludeList);

private:
    TExcludeList *FExcludeList = nullptr;
};

// Counts the voucher lines of one voucher type.
class TVoucherIsInTicketRule : public TThingIsInTicketRule {
public:
    using TThingIsInTicketRule::TThingIsInTicketRule;
    int GetVoucherTypeId() const { return GetObjectIntValue(); }
    QString GetObjectDisplayText() const override;
    bool ValidateObjectValue() const override { return GetVoucherTypeId() > 0; }
    TOperatorArray GetPossibleOperators() const override { return {otContains}; }
    double CalcItemValue(const TCustomTicketItem &item) const override;
};

class TVoucherIsNotInTicketRule : public TVoucherIsInTicketRule {
public:
    using TVoucherIsInTicketRule::TVoucherIsInTicketRule;
    bool InternalIsValid() override { return !TVoucherIsInTicketRule::InternalIsValid(); }
    bool GetCanBeSatisfiedMultiTimes() const override { return false; }
};

// Holds for a client ticket of this client; the operator plays no part.
class TClientRule : public TPromoRule {
public:
    using TPromoRule::TPromoRule;
    int GetClientId() const { return GetObjectIntValue(); }
    bool InternalIsValid() override;
    QString GetObjectDisplayText() const override;
};

class TClientIsInTicketRule : public TClientRule {
public:
    using TClientRule::TClientRule;
    bool ValidateObjectValue() const override { return GetClientId() > 0; }
    TOperatorArray GetPossibleOperators() const override { return {otContains}; }
};

class TClientIsNotInTicketRule : public TClientIsInTicketRule {
public:
    using TClientIsInTicketRule::TClientIsInTicketRule;
    bool InternalIsValid() override { return !TClientIsInTicketRule::InternalIsValid(); }
};

// A value of the ticket's date and time, compared by the operator.
class TTicketDateTimeRule : public TPromoRule {
public:
    using TPromoRule::TPromoRule;
    bool GetCanBeSatisfiedMultiTimes() const override { return false; }
};

class TTicketDateRule : public TTicketDateTimeRule {
public:
    using TTicketDateTimeRule::TTicketDateTimeRule;
    bool CalcObjectValue(double &calculatedValue) override;
    QString FormatValue(double value) const override;
    double GetInitialValue() const override;
};

class TTicketTimeRule : public TTicketDateTimeRule {
public:
    using TTicketDateTimeRule::TTicketDateTimeRule;
    bool CalcObjectValue(double &calculatedValue) override;
    QString FormatValue(double value) const override;
};

class TTicketDayOfWeekRule : public TTicketDateTimeRule {
public:
    using TTicketDateTimeRule::TTicketDateTimeRule;
    bool CalcObjectValue(double &calculatedValue) override;
    QString FormatValue(double value) const override;
    double GetInitialValue() const override { return 1.0; }
};

class TTicketDayOfMonthRule : public TTicketDateTimeRule {
public:
    using TTicketDateTimeRule::TTicketDateTimeRule;
    bool CalcObjectValue(double &calculatedValue) override;
    double GetInitialValue() const override { return 1.0; }
};

class TTicketDayOfYearRule : public TTicketDateTimeRule {
public:
    using TTicketDateTimeRule::TTicketDateTimeRule;
    bool CalcObjectValue(double &calculatedValue) override;
    double GetInitialValue() const override { return 1.0; }
};

class TTicketMonthOfYearRule : public TTicketDateTimeRule {
public:
    using TTicketDateTimeRule::TTicketDateTimeRule;
    bool CalcObjectValue(double &calculatedValue) override;
    QString FormatValue(double value) const override;
    double GetInitialValue() const override;
};

// Holds for a client ticket whose client is of this client type, as the host tells.
class TClientTypeIsInTicketRule : public TPromoRule {
public:
    using TPromoRule::TPromoRule;
    int GetClientType() const { return GetObjectIntValue(); }
    bool InternalIsValid() override;
    QString GetObjectDisplayText() const override;
    bool ValidateObjectValue() const override { return GetClientType() > 0; }
    TOperatorArray GetPossibleOperators() const override { return {otContains}; }
};

class TClientTypeIsNotInTicketRule : public TClientTypeIsInTicketRule {
public:
    using TClientTypeIsInTicketRule::TClientTypeIsInTicketRule;
    bool InternalIsValid() override { return !TClientTypeIsInTicketRule::InternalIsValid(); }
};

// A rule over what happened to the ticket's client in a span of time that ends now; the span's
// unit is the time-range modifier in the first modifier. A cash ticket always satisfies it.
class TClientHistoryRule : public TPromoRule {
public:
    using TPromoRule::TPromoRule;
    bool InternalIsValid() override;
    // Resolves the modifier; a rule without one gets 300, "no time range chosen yet".
    void CreateModifiers() override;
    TOperatorArray GetPossibleModifiers() const override;
    // The span of the rule's time range; false while no time range is chosen.
    virtual bool CalcHistoryRange(double &startDate, double &endDate) const;

    TRuleModifier *GetTimeRangeModifier() const { return FTimeRangeModifier; }
    void SetTimeRangeModifier(TRuleModifier *modifier);

protected:
    TRuleModifier *FTimeRangeModifier = nullptr;
};

// How often a promotion or promotion detail was applied to the client in the span; modifier 2
// is the number of time units.
class TAppliedPromoClientHistoryRule : public TClientHistoryRule {
public:
    using TClientHistoryRule::TClientHistoryRule;
    bool CalcObjectValue(double &calculatedValue) override;
    int GetModifierCount() const override { return 2; }
    QString GetDisplayModifier(int index) const override;
    bool ValidateObjectValue() const override { return GetObjectIntValue() > 0; }
    virtual bool GetIsPromoDetail() const { return false; }
};

class TPromotionClientHistoryRule : public TAppliedPromoClientHistoryRule {
public:
    using TAppliedPromoClientHistoryRule::TAppliedPromoClientHistoryRule;
    int GetPromotionId() const { return GetObjectIntValue(); }
    QString GetObjectDisplayText() const override;
};

// The promotion that holds the rule (-1); the current ticket counts as one more application.
class TThisPromotionClientHistoryRule : public TPromotionClientHistoryRule {
public:
    TThisPromotionClientHistoryRule(TRuleEngine *ruleEngine, TRuleType *ruleType);
    bool CalcObjectValue(double &calculatedValue) override;
    bool ValidateObjectValue() const override { return true; }
};

class TPromotionDetailClientHistoryRule : public TAppliedPromoClientHistoryRule {
public:
    using TAppliedPromoClientHistoryRule::TAppliedPromoClientHistoryRule;
    int GetPromotionDetailId() const { return GetObjectIntValue(); }
    QString GetObjectDisplayText() const override;
    bool GetIsPromoDetail() const override { return true; }
};

class TThisPromotionDetailClientHistoryRule : public TPromotionDetailClientHistoryRule {
public:
    TThisPromotionDetailClientHistoryRule(TRuleEngine *ruleEngine, TRuleType *ruleType);
    bool CalcObjectValue(double &calculatedValue) override;
    bool ValidateObjectValue() const override { return true; }
};
