#pragma once
#include "foundation/zrClasses.h"
#include "platform/os/Exception.h"

#include <QString>
#include <cstdint>
#include <map>
#include <memory>
#include <typeindex>
#include <vector>

class TCustomTicketContext;
class TTable;

// The kinds of operators, fixed by the classes that implement them. The ranges matter: 100-199
// logical operators, 200-299 rule operators, 300-399 modifiers.
enum TOperatorType : std::int16_t {
    otOr = 101,
    otAnd = 102,
    otRuleOperatorInit = 200,
    otEqualTo = 201,
    otGreaterThan = 202,
    otLowerThan = 203,
    otBetween = 204,
    otGreaterOrEqual = 205,
    otLowerOrEqual = 206,
    otContains = 207,
    otTimeRangeModifierInit = 300,
    otTimeRangeModifierMinutes = 301,
    otTimeRangeModifierHours = 302,
    otTimeRangeModifierDays = 303,
    otTimeRangeModifierWeeks = 304,
    otTimeRangeModifierMonths = 305,
    otTimeRangeModifierYears = 306,
};
using TOperatorArray = std::vector<TOperatorType>;

class ERuleEngineException : public Exception {
public:
    using Exception::Exception;
};

class TRule;
class TRuleEngine;
class TRuleObjectList;
class TRuleSet;
class TRuleSetLine;
class TRuleType;
class TRuleWithOperator;

// New objects carry temporary IDs from here upward until they are written.
constexpr int RuleTempIdBase = 1'000'000'000;

// The value as the engine shows a number: shortest general form, '.' as decimal point.
QString RuleDecimalText(double value);

class TRuleObject {
public:
    explicit TRuleObject(TRuleEngine *ruleEngine) : FRuleEngine(ruleEngine) {}
    virtual ~TRuleObject() = default;
    TRuleObject(const TRuleObject &) = delete;
    TRuleObject &operator=(const TRuleObject &) = delete;

    TRuleEngine *RuleEngine() const { return FRuleEngine; }

    // New or changed since the last write.
    virtual bool GetModified() const { return GetNew() || FModified; }
    virtual void InternalSaveToDataSet(TTable &dataSet) const;
    // The key field of records of this kind.
    virtual QString GetIdFieldName() const { return QStringLiteral("ID"); }
    // A new, empty object of the same class for the same engine.
    virtual std::unique_ptr<TRuleObject> CreateCopy() const;
    virtual void LoadFromDataSet(TTable &dataSet);
    void SaveToDataSet(TTable &dataSet);
    // To be written again (a write that failed after SaveToDataSet).
    void MarkModified() { FModified = true; }
    // A copy of the content under ID 0, so the copy counts as new.
    std::unique_ptr<TRuleObject> Clone() const;
    // Gives a temporary ID to an object that has none.
    virtual void Init();
    virtual bool Validate() { return true; }
    // Copies the content, never the ID.
    virtual void Assign(const TRuleObject &source) { (void)source; }
    // Same class and same content; IDs never count.
    virtual bool EqualTo(const TRuleObject &source) const;

    // Not yet written: no ID, or a temporary one.
    bool GetNew() const { return Id == 0 || Id >= RuleTempIdBase; }

    int Id = 0;

protected:
    TRuleEngine *FRuleEngine;
    bool FModified = false;
};

// Clone with the caller's type.
template <class T>
std::unique_ptr<T> CloneOf(const T &object)
{
    return std::unique_ptr<T>(static_cast<T *>(object.Clone().release()));
}

class TRuleNamedObject : public TRuleObject {
public:
    using TRuleObject::TRuleObject;
    const QString &GetName() const { return FName; }
    void SetName(const QString &name);
    void InternalSaveToDataSet(TTable &dataSet) const override;
    void LoadFromDataSet(TTable &dataSet) override;
    void Assign(const TRuleObject &source) override;
    bool EqualTo(const TRuleObject &source) const override;

protected:
    QString FName;
};

// How a rule of a registered type is made: the class, for comparing registrations, and its factory.
struct TRuleClass {
    using Factory = std::unique_ptr<TRule> (*)(TRuleEngine *, TRuleType *);
    std::type_index Type = typeid(void);
    Factory Create = nullptr;
    bool operator==(const TRuleClass &other) const { return Type == other.Type; }
};

template <class R>
TRuleClass RuleClassOf();

class TRuleType : public TRuleNamedObject {
public:
    TRuleType(TRuleEngine *ruleEngine, TRuleClass ruleClass) : TRuleNamedObject(ruleEngine), RuleClass(ruleClass) {}
    QString GetIdFieldName() const override { return QStringLiteral("TYPEID"); }
    std::unique_ptr<TRuleObject> CreateCopy() const override;
    int GetTypeId() const { return Id; }
    // A new rule of this type, of the class registered for it.
    std::unique_ptr<TRule> CreateRule();

    TRuleObjectList *FList = nullptr;
    TRuleClass RuleClass;
};

class TBasicOperator : public TRuleNamedObject {
public:
    TBasicOperator(TRuleEngine *ruleEngine, TOperatorType operatorType)
        : TRuleNamedObject(ruleEngine), FOperatorType(operatorType)
    {
    }
    QString GetIdFieldName() const override { return QStringLiteral("OPERATOR"); }
    std::unique_ptr<TRuleObject> CreateCopy() const override;
    virtual QString GetDisplayText() const { return FName; }
    TOperatorType OperatorType() const { return FOperatorType; }

protected:
    TOperatorType FOperatorType;
};

class TRuleOperator : public TBasicOperator {
public:
    using TBasicOperator::TBasicOperator;
    using TBasicOperator::GetDisplayText;
    using TBasicOperator::Validate;
    virtual int GetValueCount() const { return 0; }
    // The operator's name with "%V1".."%V3" replaced by the rule's values.
    virtual QString GetDisplayText(const TRuleWithOperator &rule) const;
    // Sets the rule's times satisfied when true.
    virtual bool IsTrue(TRuleWithOperator &rule) const;
    virtual bool Validate(const TRuleWithOperator &rule);
};

class TRuleOperatorInit : public TRuleOperator {
public:
    using TRuleOperator::TRuleOperator;
    using TRuleOperator::Validate;
    bool Validate(const TRuleWithOperator &) override { return false; }
};

class TOneOperandOperator : public TRuleOperator {
public:
    using TRuleOperator::TRuleOperator;
    int GetValueCount() const override { return 1; }
};

class TTwoOperandOperator : public TRuleOperator {
public:
    using TRuleOperator::TRuleOperator;
    int GetValueCount() const override { return 2; }
};

#define TALLRIC_RULE_OPERATOR(Name, Base)                      \
    class Name : public Base {                                 \
    public:                                                    \
        using Base::Base;                                      \
        bool IsTrue(TRuleWithOperator &rule) const override;   \
    };
TALLRIC_RULE_OPERATOR(TEqualToOperator, TOneOperandOperator)
TALLRIC_RULE_OPERATOR(TGreaterThanOperator, TOneOperandOperator)
TALLRIC_RULE_OPERATOR(TLowerThanOperator, TOneOperandOperator)
TALLRIC_RULE_OPERATOR(TGreaterOrEqualToOperator, TOneOperandOperator)
TALLRIC_RULE_OPERATOR(TLowerOrEqualToOperator, TOneOperandOperator)
TALLRIC_RULE_OPERATOR(TBetweenOperator, TTwoOperandOperator)
TALLRIC_RULE_OPERATOR(TContainsOperator, TRuleOperator)
#undef TALLRIC_RULE_OPERATOR

class TLogicalRuleOperator : public TBasicOperator {
public:
    using TBasicOperator::TBasicOperator;
    virtual bool GetIsOr() const { return true; }
};

class TLogicalRuleOperatorOR : public TLogicalRuleOperator {
public:
    using TLogicalRuleOperator::TLogicalRuleOperator;
};

class TLogicalRuleOperatorAND : public TLogicalRuleOperator {
public:
    using TLogicalRuleOperator::TLogicalRuleOperator;
    bool GetIsOr() const override { return false; }
};

class TRuleModifier : public TBasicOperator {
public:
    using TBasicOperator::TBasicOperator;
};

class TRuleModifierInit : public TRuleModifier {
public:
    using TRuleModifier::TRuleModifier;
};

// A span of time that ends now; dates are day numbers with the time as fraction.
class TTimeRangeModifier : public TRuleModifier {
public:
    using TRuleModifier::TRuleModifier;
    // The start of a span of timeUnits units that ends at endDate.
    virtual double CalcStartDate(int timeUnits, double endDate) const { (void)timeUnits; return endDate; }
    // The span of the rule's second modifier in units, ending at `now`; always true.
    bool CalcTimeRange(const TRule &rule, double &startDate, double &endDate) const;
    bool CalcTimeRange(const TRule &rule, double &startDate, double &endDate, double now) const;
};

#define TALLRIC_RANGE_MODIFIER(Name)                                                  \
    class Name : public TTimeRangeModifier {                                          \
    public:                                                                           \
        using TTimeRangeModifier::TTimeRangeModifier;                                 \
        double CalcStartDate(int timeUnits, double endDate) const override;           \
    };
TALLRIC_RANGE_MODIFIER(TMinutesRangeModifier)
TALLRIC_RANGE_MODIFIER(THoursRangeModifier)
TALLRIC_RANGE_MODIFIER(TDaysRangeModifier)
TALLRIC_RANGE_MODIFIER(TWeeksRangeModifier)
TALLRIC_RANGE_MODIFIER(TMonthsRangeModifier)
TALLRIC_RANGE_MODIFIER(TYearsRangeModifier)
#undef TALLRIC_RANGE_MODIFIER

class TRule : public TRuleObject {
public:
    TRule(TRuleEngine *ruleEngine, TRuleType *ruleType) : TRuleObject(ruleEngine), FRuleType(ruleType) {}

    void InternalSaveToDataSet(TTable &dataSet) const override;
    std::unique_ptr<TRuleObject> CreateCopy() const override;
    void LoadFromDataSet(TTable &dataSet) override;
    void Assign(const TRuleObject &source) override;
    bool EqualTo(const TRuleObject &source) const override;

    // The value the operator compares; false when it cannot be computed.
    virtual bool CalcObjectValue(double &calculatedValue);
    virtual bool InternalIsValid() { return false; }
    virtual bool GetCanBeSatisfiedMultiTimes() const { return false; }
    // Meaningful after IsValid; 0 before the rule was ever evaluated.
    virtual int GetTimesSatisfied() const { return FTimesSatisfied; }
    virtual QString GetDisplayText() const { return {}; }
    virtual QString GetObjectDisplayText() const { return RuleDecimalText(FObjectValue); }
    virtual int GetModifierCount() const { return 0; }
    virtual void InitModifiers();
    virtual QString GetDisplayModifier(int index) const { return RuleDecimalText(GetModifier(index)); }
    // Resolves modifier objects from the modifier values.
    virtual void CreateModifiers() {}
    // Whether the rule holds for the context; `object` is passed through to the rules.
    virtual bool IsValid(TCustomTicketContext *context, void *object);
    virtual TOperatorArray GetPossibleModifiers() const { return {}; }

    TRuleType *GetRuleType() const { return FRuleType; }
    TRuleSet *GetParentRuleSet() const { return FParentRuleSet; }
    void SetParentRuleSet(TRuleSet *ruleSet) { FParentRuleSet = ruleSet; }
    TCustomTicketContext *GetContext() const { return FContext; }
    void *GetObject() const { return FObject; }
    double GetObjectValue() const { return FObjectValue; }
    void SetObjectValue(double value);
    int ModifierArrayLength() const { return int(FModifiers.size()); }
    double GetModifier(int index) const;
    void SetModifier(int index, double value);
    void SetTimesSatisfied(int times) { FTimesSatisfied = times; }

    // Made by a rule class's factory, after construction.
    void AfterCreate(const TRuleClass &ruleClass);

protected:
    TRuleSet *FParentRuleSet = nullptr;
    TRuleType *FRuleType;
    TCustomTicketContext *FContext = nullptr;
    void *FObject = nullptr;
    double FObjectValue = 0.0;
    int FTimesSatisfied = 0;
    std::vector<double> FModifiers;
    TRuleClass FRuleClass;
};

template <class R>
TRuleClass RuleClassOf()
{
    return {typeid(R), [](TRuleEngine *engine, TRuleType *type) -> std::unique_ptr<TRule> {
                auto rule = std::make_unique<R>(engine, type);
                rule->AfterCreate(RuleClassOf<R>());
                return rule;
            }};
}

class TRuleWithOperator : public TRule {
public:
    using TRule::TRule;

    void InternalSaveToDataSet(TTable &dataSet) const override;
    void LoadFromDataSet(TTable &dataSet) override;
    // A temporary ID, and the only possible operator, or "no operator chosen".
    void Init() override;
    bool Validate() override;
    void Assign(const TRuleObject &source) override;
    bool EqualTo(const TRuleObject &source) const override;
    bool InternalIsValid() override;
    QString GetDisplayText() const override;

    virtual QString FormatValue(double value) const { return RuleDecimalText(value); }
    // The loaded operator of that type, values resized without marking the rule modified.
    virtual void LoadOperator(TOperatorType operatorType);
    virtual bool ValidateValue(double value) const { (void)value; return true; }
    virtual double GetInitialValue() const { return 0.0; }
    virtual void InitValues();
    virtual bool ValidateObjectValue() const { return true; }
    virtual TOperatorArray GetPossibleOperators() const;

    TRuleOperator *GetOperator() const { return FOperator; }
    void SetOperator(TRuleOperator *op);
    int ValueArrayLength() const { return int(FValues.size()); }
    double GetValue(int index) const;
    void SetValue(int index, double value);
    QString GetDisplayValue(int index) const { return FormatValue(GetValue(index)); }

protected:
    TRuleOperator *FOperator = nullptr;
    std::vector<double> FValues;
};

// A rule set used as a rule; its set's ID is kept in the object value.
class TRuleSetRule : public TRule {
public:
    using TRule::TRule;

    void LoadFromDataSet(TTable &dataSet) override;
    void InternalSaveToDataSet(TTable &dataSet) const override;
    // A temporary ID and a new, empty nested set held by the engine.
    void Init() override;
    bool Validate() override;
    void Assign(const TRuleObject &source) override;
    bool EqualTo(const TRuleObject &source) const override;
    bool GetCanBeSatisfiedMultiTimes() const override { return true; }
    int GetTimesSatisfied() const override;
    bool InternalIsValid() override;
    QString GetDisplayText() const override;

    int GetRuleSetId() const { return int(FObjectValue); }
    TRuleSet *GetRuleSet() const { return FRuleSet; }
    void SetRuleSet(TRuleSet *ruleSet) { FRuleSet = ruleSet; }

protected:
    TRuleSet *FRuleSet = nullptr;
};

// One line of a rule set: how its rule joins the lines before it. The rule belongs to the engine's
// rule list; a rule not (yet) in that list, such as a copy's, belongs to the line.
class TRuleSetLine : public TRuleObject {
public:
    using TRuleObject::TRuleObject;
    ~TRuleSetLine() override;

    std::unique_ptr<TRuleObject> CreateCopy() const override { return std::make_unique<TRuleSetLine>(FRuleEngine); }
    void LoadFromDataSet(TTable &dataSet) override;
    void InternalSaveToDataSet(TTable &dataSet) const override;
    bool Validate() override;
    void Assign(const TRuleObject &source) override;
    bool EqualTo(const TRuleObject &source) const override;

    TLogicalRuleOperator *GetLogicalOperator() const { return FLogicalOperator; }
    void SetLogicalOperator(TLogicalRuleOperator *op);
    TRule *GetRule() const { return FRule; }
    // A rule of the engine's rule list, or (owning form) a rule the line keeps until it is
    // registered. The old rule is freed.
    void SetRule(TRule *rule);
    void SetRule(std::unique_ptr<TRule> rule);
    // Enters a rule the line keeps into the engine's rule list, under a temporary ID if it has none.
    void RegisterRule();
    bool OwnsRule() const { return FOwnedRule != nullptr; }
    TRuleSet *GetParentRuleSet() const;
    // Takes the line out of its set; the caller owns it.
    std::unique_ptr<TRuleSetLine> Delete();
    QString GetDisplayText() const;

private:
    void DropRule();

    TLogicalRuleOperator *FLogicalOperator = nullptr;
    TRule *FRule = nullptr;
    std::unique_ptr<TRule> FOwnedRule;
};

class TRuleSet : public TRuleNamedObject {
public:
    using TRuleNamedObject::TRuleNamedObject;
    ~TRuleSet() override;

    std::unique_ptr<TRuleObject> CreateCopy() const override;
    bool Validate() override;
    // Appends copies of the source's lines after the existing ones.
    void Assign(const TRuleObject &source) override;
    bool EqualTo(const TRuleObject &source) const override;
    // Reads a line from the current record and appends it.
    virtual void LoadRuleSetLine(TTable &dataSet);

    int GetRuleCount() const { return int(FLineList.size()); }
    TRuleSetLine *GetLine(int index) const { return FLineList.at(size_t(index)).get(); }
    TRuleSetLine *AddLine(std::unique_ptr<TRuleSetLine> line);
    bool HasModified() const;
    // The innermost line that failed the last Validate, or none.
    TRuleSetLine *GetValidationFailLine() const;
    bool IsValid(TCustomTicketContext *context, void *object);
    int GetTimesSatisfied() const;

    // Whether this set is `target` or holds it in a nested set, at any depth.
    bool Reaches(const TRuleSet &target) const;

private:
    friend class TRuleSetLine;
    friend class TRuleSetWalk;
    std::vector<std::unique_ptr<TRuleSetLine>> FLineList;
    TRuleSetLine *FValidationFailsOnLine = nullptr;
    // The walks through nested sets now passing this set (one bit per kind of walk): a set met
    // again inside its own walk, a cycle in stored data, ends that walk there.
    mutable unsigned FWalks = 0;
};

// An owning list of engine objects keyed by integer, filled from data sets.
class TRuleObjectList : public TzrIndexedList<TRuleObject> {
public:
    explicit TRuleObjectList(TRuleEngine *ruleEngine) : TzrIndexedList(limByKey), FRuleEngine(ruleEngine) {}
    virtual ~TRuleObjectList() = default;

    // A new object for the current record, or none to skip it.
    virtual std::unique_ptr<TRuleObject> CreateItem(TTable &dataSet) { (void)dataSet; return nullptr; }
    virtual TRuleObject *AddItem(std::unique_ptr<TRuleObject> item);
    // Whether reading an existing key reloads that object.
    virtual bool CanReload() const { return false; }
    virtual QString GetIdFieldName() const { return QStringLiteral("ID"); }
    // Reads every record from the current one to the end.
    void LoadFromDataSet(TTable &dataSet);
    virtual void LoadItemFromDataSet(TTable &dataSet);

    template <class T>
    T *FindAs(int key) const { return dynamic_cast<T *>(FindKey(key)); }

protected:
    TRuleEngine *FRuleEngine;
};

class TRuleSetList : public TRuleObjectList {
public:
    using TRuleObjectList::TRuleObjectList;
    std::unique_ptr<TRuleObject> CreateItem(TTable &dataSet) override;
    TRuleSet *FindRuleSet(int id) const { return FindAs<TRuleSet>(id); }
};

class TRuleList : public TRuleObjectList {
public:
    using TRuleObjectList::TRuleObjectList;
    std::unique_ptr<TRuleObject> CreateItem(TTable &dataSet) override;
    TRule *FindRule(int id) const { return FindAs<TRule>(id); }
};

class TRuleTypeList : public TRuleObjectList {
public:
    using TRuleObjectList::TRuleObjectList;
    std::unique_ptr<TRuleObject> CreateItem(TTable &dataSet) override;
    TRuleObject *AddItem(std::unique_ptr<TRuleObject> item) override;
    bool CanReload() const override { return true; }
    QString GetIdFieldName() const override { return QStringLiteral("TYPEID"); }

    // The same class again leaves the entry alone; another class replaces it.
    void RegisterRuleType(const TRuleClass &ruleClass, int typeId);
    // The registered class of a type ID, or none.
    const TRuleClass *GetRegisteredClass(int typeId) const;
    // The loaded rule type, or none.
    TRuleType *GetByTypeId(int typeId) const { return FindAs<TRuleType>(typeId); }

private:
    std::map<int, TRuleClass> FRuleTypeRegistry;
};

class TRuleOperatorList : public TRuleObjectList {
public:
    using TRuleObjectList::TRuleObjectList;
    std::unique_ptr<TRuleObject> CreateItem(TTable &dataSet) override;
    TRuleObject *AddItem(std::unique_ptr<TRuleObject> item) override;
    bool CanReload() const override { return true; }
    QString GetIdFieldName() const override { return QStringLiteral("OPERATOR"); }
    virtual bool IsMyOperator(int operatorType) const { return operatorType >= 200 && operatorType <= 299; }

    // A new operator of the class that implements the type; any other value raises.
    static std::unique_ptr<TBasicOperator> CreateOperator(TRuleEngine *ruleEngine, int operatorType);
    TBasicOperator *FindOperator(int operatorType) const { return FindAs<TBasicOperator>(operatorType); }
};

class TLogicalRuleOperatorList : public TRuleOperatorList {
public:
    using TRuleOperatorList::TRuleOperatorList;
    bool IsMyOperator(int operatorType) const override { return operatorType >= 100 && operatorType <= 199; }
};

class TModifierRuleOperatorList : public TRuleOperatorList {
public:
    using TRuleOperatorList::TRuleOperatorList;
    bool IsMyOperator(int operatorType) const override { return operatorType >= 300 && operatorType <= 399; }
};

// The rule engine: keyed lists of every rule type, operator, rule set and rule, each owned by its
// list. Made by New<Engine>(), which fills the lists' classes and registers the rule types of the
// engine's kind.
class TRuleEngine {
public:
    TRuleEngine() = default;
    virtual ~TRuleEngine();
    TRuleEngine(const TRuleEngine &) = delete;
    TRuleEngine &operator=(const TRuleEngine &) = delete;

    template <class E = TRuleEngine>
    static std::unique_ptr<E> New()
    {
        auto engine = std::make_unique<E>();
        engine->Setup();
        return engine;
    }

    TRuleSetList &RuleSets() const { return *FRuleSetList; }
    TRuleTypeList &RuleTypes() const { return *FRuleTypeList; }
    TRuleList &Rules() const { return *FRuleList; }
    TRuleOperatorList &RuleOperators() const { return *FRuleOperatorList; }
    TLogicalRuleOperatorList &LogicalOperators() const { return *FLogicalRuleOperatorList; }
    TModifierRuleOperatorList &Modifiers() const { return *FModifierOperatorList; }
    bool Destroying() const { return FDestroying; }

    // 1,000,000,000 on the first call, one more on each later call.
    int GetTempId() { return FTempId++; }

    // A new, empty rule set of the engine's class, not in any list.
    virtual std::unique_ptr<TRuleSet> CreateRuleSet();
    virtual std::unique_ptr<TRuleType> CreateRuleType(const TRuleClass &ruleClass);
    // Enters a set kept outside the lists (a copy) into the rule-set list under a temporary ID,
    // with the rules its lines keep, nested sets included.
    TRuleSet *RegisterRuleSet(std::unique_ptr<TRuleSet> ruleSet);

protected:
    virtual std::unique_ptr<TRuleTypeList> CreateRuleTypeList();
    virtual std::unique_ptr<TRuleSetList> CreateRuleSetList();
    // The base registers the nested rule set as type 10; a derived engine adds its own types.
    virtual void RegisterRuleTypes();

private:
    void Setup();

    std::unique_ptr<TRuleSetList> FRuleSetList;
    std::unique_ptr<TRuleTypeList> FRuleTypeList;
    std::unique_ptr<TRuleList> FRuleList;
    std::unique_ptr<TRuleOperatorList> FRuleOperatorList;
    std::unique_ptr<TLogicalRuleOperatorList> FLogicalRuleOperatorList;
    int FTempId = RuleTempIdBase;
    std::unique_ptr<TModifierRuleOperatorList> FModifierOperatorList;
    bool FDestroying = false;
};
