#include "promotions/rules/RuleEngine.h"

#include "foundation/DayNumber.h"
#include "foundation/logging.h"
#include "platform/db/Table.h"

#include <QDate>
#include <QRegularExpression>
#include <climits>
#include <cmath>
#include <unordered_set>

QString RuleDecimalText(double value)
{
    return QString::number(value, 'g', 15);
}

namespace {

// A count from a quotient, truncated toward zero and kept within the count's range.
int TruncatedCount(double value)
{
    if (std::isnan(value))
        return 0;
    if (value >= double(INT_MAX))
        return INT_MAX;
    if (value <= double(INT_MIN))
        return INT_MIN;
    return int(std::trunc(value));
}

QString ReplaceAnyCase(QString text, const QString &placeholder, const QString &value)
{
    return text.replace(placeholder, value, Qt::CaseInsensitive);
}

} // namespace

// One walk through a rule set and its nested sets: entering a set that the same kind of walk is
// already passing (a set that holds itself) does not enter it again.
class TRuleSetWalk {
public:
    enum TKind : unsigned { Validate = 1, Modified = 2, FailLine = 4, Evaluate = 8, Times = 16, Equal = 32, Copy = 64 };
    TRuleSetWalk(const TRuleSet &set, TKind kind) : FSet(set), FKind(kind), FEntered(!(set.FWalks & kind))
    {
        if (FEntered)
            FSet.FWalks |= kind;
    }
    ~TRuleSetWalk()
    {
        if (FEntered)
            FSet.FWalks &= ~unsigned(FKind);
    }
    TRuleSetWalk(const TRuleSetWalk &) = delete;
    TRuleSetWalk &operator=(const TRuleSetWalk &) = delete;
    bool Entered() const { return FEntered; }

private:
    const TRuleSet &FSet;
    TKind FKind;
    bool FEntered;
};

// --- TRuleObject -------------------------------------------------------------------------------

void TRuleObject::InternalSaveToDataSet(TTable &dataSet) const
{
    dataSet.FieldByName(QStringLiteral("ID")).SetAsInteger(Id);
}

std::unique_ptr<TRuleObject> TRuleObject::CreateCopy() const
{
    return std::make_unique<TRuleObject>(FRuleEngine);
}

void TRuleObject::LoadFromDataSet(TTable &dataSet)
{
    Id = dataSet.FieldByName(GetIdFieldName()).AsInteger();
}

void TRuleObject::SaveToDataSet(TTable &dataSet)
{
    InternalSaveToDataSet(dataSet);
    FModified = false;
}

std::unique_ptr<TRuleObject> TRuleObject::Clone() const
{
    std::unique_ptr<TRuleObject> copy = CreateCopy();
    copy->Assign(*this);
    return copy;
}

void TRuleObject::Init()
{
    if (Id == 0)
        Id = FRuleEngine->GetTempId();
}

bool TRuleObject::EqualTo(const TRuleObject &source) const
{
    return typeid(*this) == typeid(source);
}

// --- TRuleNamedObject --------------------------------------------------------------------------

void TRuleNamedObject::SetName(const QString &name)
{
    if (name == FName)
        return;
    FName = name;
    FModified = true;
}

void TRuleNamedObject::InternalSaveToDataSet(TTable &dataSet) const
{
    TRuleObject::InternalSaveToDataSet(dataSet);
    dataSet.FieldByName(QStringLiteral("NAME")).SetAsString(FName);
}

void TRuleNamedObject::LoadFromDataSet(TTable &dataSet)
{
    TRuleObject::LoadFromDataSet(dataSet);
    FName = dataSet.FieldByName(QStringLiteral("NAME")).AsString();
}

void TRuleNamedObject::Assign(const TRuleObject &source)
{
    TRuleObject::Assign(source);
    if (auto *named = dynamic_cast<const TRuleNamedObject *>(&source))
        SetName(named->FName);
}

bool TRuleNamedObject::EqualTo(const TRuleObject &source) const
{
    return TRuleObject::EqualTo(source) && static_cast<const TRuleNamedObject &>(source).FName == FName;
}

// --- rule types and operators ------------------------------------------------------------------

std::unique_ptr<TRuleObject> TRuleType::CreateCopy() const
{
    auto copy = FRuleEngine->CreateRuleType(RuleClass);
    copy->FList = FList;
    return copy;
}

std::unique_ptr<TRule> TRuleType::CreateRule()
{
    return RuleClass.Create(FRuleEngine, this);
}

std::unique_ptr<TRuleObject> TBasicOperator::CreateCopy() const
{
    return TRuleOperatorList::CreateOperator(FRuleEngine, FOperatorType);
}

QString TRuleOperator::GetDisplayText(const TRuleWithOperator &rule) const
{
    QString text = FName;
    for (int i = 1; i <= GetValueCount(); ++i)
        text = ReplaceAnyCase(text, QStringLiteral("%V") + QString::number(i), rule.GetDisplayValue(i - 1));
    return text;
}

bool TRuleOperator::IsTrue(TRuleWithOperator &rule) const
{
    (void)rule;
    return false;
}

bool TRuleOperator::Validate(const TRuleWithOperator &rule)
{
    if (!Validate())
        return false;
    for (int i = 0; i < GetValueCount(); ++i)
        if (!rule.ValidateValue(rule.GetValue(i)))
            return false;
    return true;
}

namespace {

// The object value of the rule, or false when the rule cannot compute it.
bool ObjectValueOf(TRuleWithOperator &rule, double &value)
{
    value = 0.0;
    return rule.CalcObjectValue(value);
}

// Times satisfied of "greater" comparisons: how often the value fits into the object value.
void SetMultiples(TRuleWithOperator &rule, double objectValue, double value)
{
    rule.SetTimesSatisfied(value > 0 ? TruncatedCount(objectValue / value) : 1);
}

} // namespace

bool TEqualToOperator::IsTrue(TRuleWithOperator &rule) const
{
    double ov;
    return ObjectValueOf(rule, ov) && ov == rule.GetValue(0);
}

bool TGreaterThanOperator::IsTrue(TRuleWithOperator &rule) const
{
    double ov;
    if (!ObjectValueOf(rule, ov) || !(ov > rule.GetValue(0)))
        return false;
    SetMultiples(rule, ov, rule.GetValue(0));
    return true;
}

bool TLowerThanOperator::IsTrue(TRuleWithOperator &rule) const
{
    double ov;
    return ObjectValueOf(rule, ov) && ov < rule.GetValue(0);
}

bool TGreaterOrEqualToOperator::IsTrue(TRuleWithOperator &rule) const
{
    double ov;
    if (!ObjectValueOf(rule, ov) || !(ov >= rule.GetValue(0)))
        return false;
    SetMultiples(rule, ov, rule.GetValue(0));
    return true;
}

bool TLowerOrEqualToOperator::IsTrue(TRuleWithOperator &rule) const
{
    double ov;
    return ObjectValueOf(rule, ov) && ov <= rule.GetValue(0);
}

bool TBetweenOperator::IsTrue(TRuleWithOperator &rule) const
{
    double ov;
    return ObjectValueOf(rule, ov) && rule.GetValue(0) <= ov && ov <= rule.GetValue(1);
}

bool TContainsOperator::IsTrue(TRuleWithOperator &rule) const
{
    double ov;
    if (!ObjectValueOf(rule, ov) || !(ov > 0))
        return false;
    rule.SetTimesSatisfied(TruncatedCount(ov));
    return true;
}

bool TTimeRangeModifier::CalcTimeRange(const TRule &rule, double &startDate, double &endDate) const
{
    return CalcTimeRange(rule, startDate, endDate, DayNumberNow());
}

bool TTimeRangeModifier::CalcTimeRange(const TRule &rule, double &startDate, double &endDate, double now) const
{
    endDate = now;
    startDate = CalcStartDate(TruncatedCount(rule.GetModifier(1)), endDate);
    return true;
}

namespace {

// Calendar months back from a day number, keeping the time of day; a day past the end of the
// target month becomes its last day.
double MonthsBefore(double endDate, int months)
{
    const double day = std::floor(endDate);
    const QDate date = DayNumberToDate(qint64(day)).addMonths(-months);
    return double(DateToDayNumber(date)) + (endDate - day);
}

} // namespace

double TMinutesRangeModifier::CalcStartDate(int timeUnits, double endDate) const
{
    return endDate - timeUnits / 1440.0;
}

double THoursRangeModifier::CalcStartDate(int timeUnits, double endDate) const
{
    return endDate - timeUnits / 24.0;
}

double TDaysRangeModifier::CalcStartDate(int timeUnits, double endDate) const
{
    return endDate - timeUnits;
}

double TWeeksRangeModifier::CalcStartDate(int timeUnits, double endDate) const
{
    return endDate - 7.0 * timeUnits;
}

double TMonthsRangeModifier::CalcStartDate(int timeUnits, double endDate) const
{
    return MonthsBefore(endDate, timeUnits);
}

double TYearsRangeModifier::CalcStartDate(int timeUnits, double endDate) const
{
    return MonthsBefore(endDate, 12 * timeUnits);
}

// --- TRule -------------------------------------------------------------------------------------

namespace {

QString ModifierField(int number)
{
    return QStringLiteral("MODIFIER") + QString::number(number);
}

QString ValueField(int number)
{
    return QStringLiteral("VALUE") + QString::number(number);
}

} // namespace

void TRule::AfterCreate(const TRuleClass &ruleClass)
{
    FRuleClass = ruleClass;
    InitModifiers();
}

void TRule::InternalSaveToDataSet(TTable &dataSet) const
{
    TRuleObject::InternalSaveToDataSet(dataSet);
    dataSet.FieldByName(QStringLiteral("OBJVALUE")).SetAsFloat(FObjectValue);
    dataSet.FieldByName(QStringLiteral("TYPE")).SetAsInteger(FRuleType ? FRuleType->GetTypeId() : 0);
    for (int i = 0; i < int(FModifiers.size()); ++i)
        dataSet.FieldByName(ModifierField(i + 1)).SetAsFloat(FModifiers[size_t(i)]);
}

std::unique_ptr<TRuleObject> TRule::CreateCopy() const
{
    if (FRuleClass.Create)
        return FRuleClass.Create(FRuleEngine, FRuleType);
    return FRuleType->CreateRule();
}

void TRule::LoadFromDataSet(TTable &dataSet)
{
    TRuleObject::LoadFromDataSet(dataSet);
    FObjectValue = dataSet.FieldByName(QStringLiteral("OBJVALUE")).AsFloat();
    for (int i = 0; i < int(FModifiers.size()); ++i)
        FModifiers[size_t(i)] = dataSet.FieldByName(ModifierField(i + 1)).AsFloat();
    CreateModifiers();
}

void TRule::Assign(const TRuleObject &source)
{
    TRuleObject::Assign(source);
    auto *rule = dynamic_cast<const TRule *>(&source);
    if (!rule)
        return;
    SetObjectValue(rule->FObjectValue);
    for (int i = 0; i < int(rule->FModifiers.size()); ++i)
        SetModifier(i, rule->FModifiers[size_t(i)]);
}

bool TRule::EqualTo(const TRuleObject &source) const
{
    if (!TRuleObject::EqualTo(source))
        return false;
    const auto &rule = static_cast<const TRule &>(source);
    return rule.FRuleType == FRuleType && rule.FObjectValue == FObjectValue && rule.FModifiers == FModifiers;
}

bool TRule::CalcObjectValue(double &calculatedValue)
{
    calculatedValue = FObjectValue;
    return true;
}

void TRule::InitModifiers()
{
    FModifiers.assign(size_t(GetModifierCount()), 0.0);
    CreateModifiers();
}

bool TRule::IsValid(TCustomTicketContext *context, void *object)
{
    FTimesSatisfied = 1;
    FContext = context;
    FObject = object;
    return InternalIsValid();
}

void TRule::SetObjectValue(double value)
{
    if (value == FObjectValue)
        return;
    FObjectValue = value;
    FModified = true;
}

double TRule::GetModifier(int index) const
{
    return index >= 0 && index < int(FModifiers.size()) ? FModifiers[size_t(index)] : 0.0;
}

void TRule::SetModifier(int index, double value)
{
    if (index < 0 || index >= int(FModifiers.size()) || FModifiers[size_t(index)] == value)
        return;
    FModifiers[size_t(index)] = value;
    FModified = true;
}

// --- TRuleWithOperator -------------------------------------------------------------------------

void TRuleWithOperator::InternalSaveToDataSet(TTable &dataSet) const
{
    TRule::InternalSaveToDataSet(dataSet);
    dataSet.FieldByName(QStringLiteral("OPERATOR")).SetAsInteger(FOperator ? int(FOperator->OperatorType()) : 0);
    const int count = FOperator ? FOperator->GetValueCount() : 0;
    for (int i = 1; i <= 3; ++i) {
        TField &field = dataSet.FieldByName(ValueField(i));
        if (i <= count)
            field.SetAsFloat(GetValue(i - 1));
        else
            field.Clear();
    }
}

void TRuleWithOperator::LoadFromDataSet(TTable &dataSet)
{
    TRule::LoadFromDataSet(dataSet);
    LoadOperator(TOperatorType(dataSet.FieldByName(QStringLiteral("OPERATOR")).AsInteger()));
    for (int i = 0; i < int(FValues.size()); ++i)
        FValues[size_t(i)] = dataSet.FieldByName(ValueField(i + 1)).AsFloat();
}

void TRuleWithOperator::Init()
{
    TRule::Init();
    const TOperatorArray possible = GetPossibleOperators();
    LoadOperator(possible.size() == 1 ? possible.front() : otRuleOperatorInit);
}

bool TRuleWithOperator::Validate()
{
    return ValidateObjectValue() && FOperator && FOperator->Validate(*this);
}

void TRuleWithOperator::Assign(const TRuleObject &source)
{
    TRule::Assign(source);
    auto *rule = dynamic_cast<const TRuleWithOperator *>(&source);
    if (!rule)
        return;
    SetOperator(rule->FOperator);
    for (int i = 0; i < int(rule->FValues.size()); ++i)
        SetValue(i, rule->FValues[size_t(i)]);
}

bool TRuleWithOperator::EqualTo(const TRuleObject &source) const
{
    if (!TRule::EqualTo(source))
        return false;
    const auto &rule = static_cast<const TRuleWithOperator &>(source);
    return rule.FOperator == FOperator && rule.FValues == FValues;
}

bool TRuleWithOperator::InternalIsValid()
{
    return FOperator && FOperator->IsTrue(*this);
}

QString TRuleWithOperator::GetDisplayText() const
{
    QString text = FRuleType ? FRuleType->GetName() : QString();
    text = ReplaceAnyCase(text, QStringLiteral("%N"), GetObjectDisplayText());
    return ReplaceAnyCase(text, QStringLiteral("%O"), FOperator ? FOperator->GetDisplayText(*this) : QString());
}

void TRuleWithOperator::LoadOperator(TOperatorType operatorType)
{
    auto *op = dynamic_cast<TRuleOperator *>(FRuleEngine->RuleOperators().FindOperator(operatorType));
    if (!op)
        throw ERuleEngineException(QStringLiteral("Unsupported operator type %1.").arg(int(operatorType)));
    FOperator = op;
    FValues.resize(size_t(op->GetValueCount()), 0.0);
}

void TRuleWithOperator::InitValues()
{
    for (double &value : FValues)
        value = GetInitialValue();
}

TOperatorArray TRuleWithOperator::GetPossibleOperators() const
{
    return {otEqualTo, otGreaterThan, otLowerThan, otBetween, otGreaterOrEqual, otLowerOrEqual};
}

void TRuleWithOperator::SetOperator(TRuleOperator *op)
{
    if (op == FOperator)
        return;
    FOperator = op;
    if (op) {
        FValues.resize(size_t(op->GetValueCount()), 0.0);
        InitValues();
    }
    FModified = true;
}

double TRuleWithOperator::GetValue(int index) const
{
    return index >= 0 && index < int(FValues.size()) ? FValues[size_t(index)] : 0.0;
}

void TRuleWithOperator::SetValue(int index, double value)
{
    if (index < 0 || index >= int(FValues.size()) || FValues[size_t(index)] == value)
        return;
    FValues[size_t(index)] = value;
    FModified = true;
}

// --- TRuleSetRule ------------------------------------------------------------------------------

void TRuleSetRule::LoadFromDataSet(TTable &dataSet)
{
    TRule::LoadFromDataSet(dataSet);
    FRuleSet = FRuleEngine->RuleSets().FindRuleSet(GetRuleSetId());
    if (!FRuleSet)
        throw ERuleEngineException(QStringLiteral("Can not find RuleSet with id %1.").arg(GetRuleSetId()));
}

void TRuleSetRule::InternalSaveToDataSet(TTable &dataSet) const
{
    TRule::InternalSaveToDataSet(dataSet);
    dataSet.FieldByName(QStringLiteral("OBJVALUE")).SetAsFloat(FRuleSet ? double(FRuleSet->Id) : FObjectValue);
}

void TRuleSetRule::Init()
{
    TRule::Init();
    std::unique_ptr<TRuleSet> nested = FRuleEngine->CreateRuleSet();
    nested->Init();
    FRuleSet = static_cast<TRuleSet *>(FRuleEngine->RuleSets().AddItem(std::move(nested)));
}

bool TRuleSetRule::Validate()
{
    return TRule::Validate() && FRuleSet && FRuleSet->Validate();
}

void TRuleSetRule::Assign(const TRuleObject &source)
{
    TRule::Assign(source);
    auto *rule = dynamic_cast<const TRuleSetRule *>(&source);
    if (!rule)
        return;
    if (!FRuleSet)
        Init();
    if (rule->FRuleSet)
        FRuleSet->Assign(*rule->FRuleSet);
}

bool TRuleSetRule::EqualTo(const TRuleObject &source) const
{
    if (!TRule::EqualTo(source))
        return false;
    const auto &rule = static_cast<const TRuleSetRule &>(source);
    if (!FRuleSet || !rule.FRuleSet)
        return !FRuleSet && !rule.FRuleSet;
    return FRuleSet->EqualTo(*rule.FRuleSet);
}

int TRuleSetRule::GetTimesSatisfied() const
{
    return FRuleSet ? FRuleSet->GetTimesSatisfied() : 0;
}

bool TRuleSetRule::InternalIsValid()
{
    return FRuleSet && FRuleSet->IsValid(FContext, FObject);
}

QString TRuleSetRule::GetDisplayText() const
{
    return FRuleType ? FRuleType->GetName() : QString();
}

// --- TRuleSetLine ------------------------------------------------------------------------------

TRuleSetLine::~TRuleSetLine() = default;

void TRuleSetLine::LoadFromDataSet(TTable &dataSet)
{
    TRuleObject::LoadFromDataSet(dataSet);
    const int ruleId = dataSet.FieldByName(QStringLiteral("RULEID")).AsInteger();
    TRule *rule = FRuleEngine->Rules().FindRule(ruleId);
    if (!rule)
        throw ERuleEngineException(QStringLiteral("Can not find the rule with Id = %1.").arg(ruleId));
    const int logic = dataSet.FieldByName(QStringLiteral("LOGICOPER")).AsInteger();
    auto *op = dynamic_cast<TLogicalRuleOperator *>(FRuleEngine->LogicalOperators().FindOperator(logic));
    if (!op)
        throw ERuleEngineException(QStringLiteral("Unsupported logical operator type %1").arg(logic));
    FRule = rule;
    FLogicalOperator = op;
}

void TRuleSetLine::InternalSaveToDataSet(TTable &dataSet) const
{
    TRuleObject::InternalSaveToDataSet(dataSet);
    dataSet.FieldByName(QStringLiteral("RULEID")).SetAsInteger(FRule ? FRule->Id : 0);
    dataSet.FieldByName(QStringLiteral("LOGICOPER")).SetAsInteger(FLogicalOperator ? int(FLogicalOperator->OperatorType()) : 0);
    TRuleSet *parent = GetParentRuleSet();
    dataSet.FieldByName(QStringLiteral("SETID")).SetAsInteger(parent ? parent->Id : 0);
}

bool TRuleSetLine::Validate()
{
    return TRuleObject::Validate() && FRule && FRule->Validate();
}

void TRuleSetLine::Assign(const TRuleObject &source)
{
    TRuleObject::Assign(source);
    auto *line = dynamic_cast<const TRuleSetLine *>(&source);
    if (!line)
        return;
    SetLogicalOperator(line->FLogicalOperator);
    if (line->FRule)
        SetRule(CloneOf(*line->FRule));
    else
        SetRule(static_cast<TRule *>(nullptr));
}

bool TRuleSetLine::EqualTo(const TRuleObject &source) const
{
    if (!TRuleObject::EqualTo(source))
        return false;
    const auto &line = static_cast<const TRuleSetLine &>(source);
    if (line.FLogicalOperator != FLogicalOperator)
        return false;
    if (!FRule || !line.FRule)
        return !FRule && !line.FRule;
    return FRule->EqualTo(*line.FRule);
}

void TRuleSetLine::SetLogicalOperator(TLogicalRuleOperator *op)
{
    if (op == FLogicalOperator)
        return;
    FLogicalOperator = op;
    FModified = true;
}

void TRuleSetLine::DropRule()
{
    if (FOwnedRule)
        FOwnedRule.reset();
    else if (FRule && FRuleEngine->Rules().FindKey(FRule->Id) == FRule)
        FRuleEngine->Rules().Remove(FRule);
    FRule = nullptr;
}

void TRuleSetLine::SetRule(TRule *rule)
{
    if (rule == FRule)
        return;
    TRuleSet *parent = GetParentRuleSet();
    DropRule();
    FRule = rule;
    if (FRule && parent)
        FRule->SetParentRuleSet(parent);
    FModified = true;
}

void TRuleSetLine::SetRule(std::unique_ptr<TRule> rule)
{
    TRule *raw = rule.get();
    SetRule(raw);
    FOwnedRule = std::move(rule);
}

void TRuleSetLine::RegisterRule()
{
    if (!FOwnedRule)
        return;
    FOwnedRule->Init();
    FRuleEngine->Rules().AddItem(std::move(FOwnedRule));
}

TRuleSet *TRuleSetLine::GetParentRuleSet() const
{
    return FRule ? FRule->GetParentRuleSet() : nullptr;
}

std::unique_ptr<TRuleSetLine> TRuleSetLine::Delete()
{
    TRuleSet *parent = GetParentRuleSet();
    if (!parent)
        return nullptr;
    std::unique_ptr<TRuleSetLine> self;
    for (auto it = parent->FLineList.begin(); it != parent->FLineList.end(); ++it)
        if (it->get() == this) {
            self = std::move(*it);
            parent->FLineList.erase(it);
            break;
        }
    if (parent->FValidationFailsOnLine == this)
        parent->FValidationFailsOnLine = nullptr;
    FRule->SetParentRuleSet(nullptr);
    return self;
}

QString TRuleSetLine::GetDisplayText() const
{
    return FRule ? FRule->GetDisplayText() : QString();
}

// --- TRuleSet ----------------------------------------------------------------------------------

TRuleSet::~TRuleSet()
{
    // The engine frees its rules before its sets; a set freed on its own leaves its rules without
    // a parent.
    if (FRuleEngine->Destroying())
        return;
    for (const auto &line : FLineList)
        if (line->GetRule() && line->GetRule()->GetParentRuleSet() == this)
            line->GetRule()->SetParentRuleSet(nullptr);
}

std::unique_ptr<TRuleObject> TRuleSet::CreateCopy() const
{
    return FRuleEngine->CreateRuleSet();
}

bool TRuleSet::Validate()
{
    const TRuleSetWalk walk(*this, TRuleSetWalk::Validate);
    if (!walk.Entered())
        return false;
    FValidationFailsOnLine = nullptr;
    for (const auto &line : FLineList)
        if (!line->Validate()) {
            FValidationFailsOnLine = line.get();
            return false;
        }
    return true;
}

void TRuleSet::Assign(const TRuleObject &source)
{
    TRuleNamedObject::Assign(source);
    auto *set = dynamic_cast<const TRuleSet *>(&source);
    if (!set || set == this)
        return;
    const TRuleSetWalk walk(*set, TRuleSetWalk::Copy);
    if (!walk.Entered())
        return;
    const int count = set->GetRuleCount();
    for (int i = 0; i < count; ++i)
        AddLine(CloneOf(*set->GetLine(i)));
}

bool TRuleSet::EqualTo(const TRuleObject &source) const
{
    if (!TRuleNamedObject::EqualTo(source))
        return false;
    const auto &set = static_cast<const TRuleSet &>(source);
    if (set.GetRuleCount() != GetRuleCount())
        return false;
    const TRuleSetWalk walk(*this, TRuleSetWalk::Equal);
    if (!walk.Entered())
        return &set == this;
    for (int i = 0; i < GetRuleCount(); ++i)
        if (!GetLine(i)->EqualTo(*set.GetLine(i)))
            return false;
    return true;
}

void TRuleSet::LoadRuleSetLine(TTable &dataSet)
{
    auto line = std::make_unique<TRuleSetLine>(FRuleEngine);
    line->LoadFromDataSet(dataSet);
    // A line that nests a set holding this one would make the set hold itself: every walk
    // through it would go round for ever.
    if (auto *nested = dynamic_cast<TRuleSetRule *>(line->GetRule()); nested && nested->GetRuleSet()
        && nested->GetRuleSet()->Reaches(*this)) {
        Logger()->Log(QStringLiteral("Rule set %1: line %2 nests rule set %3, which holds rule set %1; the line is left out.")
                          .arg(Id)
                          .arg(line->Id)
                          .arg(nested->GetRuleSet()->Id),
                      ltWarning);
        return;
    }
    AddLine(std::move(line));
}

bool TRuleSet::Reaches(const TRuleSet &target) const
{
    std::unordered_set<const TRuleSet *> visited;
    std::vector<const TRuleSet *> pending{this};
    while (!pending.empty()) {
        const TRuleSet *set = pending.back();
        pending.pop_back();
        if (set == &target)
            return true;
        if (!visited.insert(set).second)
            continue;
        for (const auto &line : set->FLineList)
            if (auto *nested = dynamic_cast<const TRuleSetRule *>(line->GetRule()); nested && nested->GetRuleSet())
                pending.push_back(nested->GetRuleSet());
    }
    return false;
}

TRuleSetLine *TRuleSet::AddLine(std::unique_ptr<TRuleSetLine> line)
{
    if (line->GetRule())
        line->GetRule()->SetParentRuleSet(this);
    FLineList.push_back(std::move(line));
    return FLineList.back().get();
}

bool TRuleSet::HasModified() const
{
    if (GetModified())
        return true;
    const TRuleSetWalk walk(*this, TRuleSetWalk::Modified);
    if (!walk.Entered())
        return false;
    for (const auto &line : FLineList) {
        if (line->GetModified())
            return true;
        TRule *rule = line->GetRule();
        if (!rule)
            continue;
        if (rule->GetModified())
            return true;
        auto *nested = dynamic_cast<TRuleSetRule *>(rule);
        if (nested && nested->GetRuleSet() && nested->GetRuleSet()->HasModified())
            return true;
    }
    return false;
}

TRuleSetLine *TRuleSet::GetValidationFailLine() const
{
    TRuleSetLine *line = FValidationFailsOnLine;
    if (!line)
        return nullptr;
    const TRuleSetWalk walk(*this, TRuleSetWalk::FailLine);
    if (!walk.Entered())
        return nullptr;
    auto *nested = dynamic_cast<TRuleSetRule *>(line->GetRule());
    if (nested && nested->GetRuleSet())
        if (TRuleSetLine *deeper = nested->GetRuleSet()->GetValidationFailLine())
            return deeper;
    return line;
}

bool TRuleSet::IsValid(TCustomTicketContext *context, void *object)
{
    const TRuleSetWalk walk(*this, TRuleSetWalk::Evaluate);
    if (!walk.Entered())
        return false;
    const int count = GetRuleCount();
    int index = 0;
    while (index < count) {
        // A group: this line and every AND-joined line after it.
        bool groupTrue = GetLine(index)->GetRule()->IsValid(context, object);
        while (index + 1 < count && !GetLine(index + 1)->GetLogicalOperator()->GetIsOr()) {
            ++index;
            if (groupTrue)
                groupTrue = GetLine(index)->GetRule()->IsValid(context, object);
        }
        ++index;
        if (groupTrue)
            return true;
    }
    return false;
}

int TRuleSet::GetTimesSatisfied() const
{
    const TRuleSetWalk walk(*this, TRuleSetWalk::Times);
    if (!walk.Entered())
        return 0;
    int times = INT_MAX;
    for (const auto &line : FLineList) {
        TRule *rule = line->GetRule();
        if (rule && rule->GetCanBeSatisfiedMultiTimes())
            times = std::min(times, rule->GetTimesSatisfied());
    }
    return times;
}

// --- lists -------------------------------------------------------------------------------------

TRuleObject *TRuleObjectList::AddItem(std::unique_ptr<TRuleObject> item)
{
    TRuleObject *raw = item.get();
    AddPair(raw->Id, std::move(item));
    return raw;
}

void TRuleObjectList::LoadFromDataSet(TTable &dataSet)
{
    while (!dataSet.Eof()) {
        LoadItemFromDataSet(dataSet);
        dataSet.Next();
    }
}

void TRuleObjectList::LoadItemFromDataSet(TTable &dataSet)
{
    if (CanReload())
        if (TRuleObject *existing = FindKey(dataSet.FieldByName(GetIdFieldName()).AsInteger())) {
            existing->LoadFromDataSet(dataSet);
            return;
        }
    std::unique_ptr<TRuleObject> item = CreateItem(dataSet);
    if (!item)
        return;
    item->LoadFromDataSet(dataSet);
    AddItem(std::move(item));
}

std::unique_ptr<TRuleObject> TRuleSetList::CreateItem(TTable &)
{
    return FRuleEngine->CreateRuleSet();
}

std::unique_ptr<TRuleObject> TRuleList::CreateItem(TTable &dataSet)
{
    TRuleType *type = FRuleEngine->RuleTypes().GetByTypeId(dataSet.FieldByName(QStringLiteral("TYPE")).AsInteger());
    if (!type)
        return nullptr;
    return type->CreateRule();
}

std::unique_ptr<TRuleObject> TRuleTypeList::CreateItem(TTable &dataSet)
{
    const TRuleClass *ruleClass = GetRegisteredClass(dataSet.FieldByName(QStringLiteral("TYPEID")).AsInteger());
    if (!ruleClass)
        return nullptr;
    std::unique_ptr<TRuleType> type = FRuleEngine->CreateRuleType(*ruleClass);
    type->FList = this;
    return type;
}

TRuleObject *TRuleTypeList::AddItem(std::unique_ptr<TRuleObject> item)
{
    TRuleObject *raw = item.get();
    AddPair(static_cast<TRuleType *>(raw)->GetTypeId(), std::move(item));
    return raw;
}

void TRuleTypeList::RegisterRuleType(const TRuleClass &ruleClass, int typeId)
{
    auto found = FRuleTypeRegistry.find(typeId);
    if (found != FRuleTypeRegistry.end() && found->second == ruleClass)
        return;
    FRuleTypeRegistry.insert_or_assign(typeId, ruleClass);
}

const TRuleClass *TRuleTypeList::GetRegisteredClass(int typeId) const
{
    auto found = FRuleTypeRegistry.find(typeId);
    return found == FRuleTypeRegistry.end() ? nullptr : &found->second;
}

std::unique_ptr<TRuleObject> TRuleOperatorList::CreateItem(TTable &dataSet)
{
    const int type = dataSet.FieldByName(QStringLiteral("OPERATOR")).AsInteger();
    if (!IsMyOperator(type))
        return nullptr;
    return CreateOperator(FRuleEngine, type);
}

TRuleObject *TRuleOperatorList::AddItem(std::unique_ptr<TRuleObject> item)
{
    TRuleObject *raw = item.get();
    AddPair(int(static_cast<TBasicOperator *>(raw)->OperatorType()), std::move(item));
    return raw;
}

namespace {

template <class Op>
std::unique_ptr<TBasicOperator> MakeOperator(TRuleEngine *engine, int type)
{
    return std::make_unique<Op>(engine, TOperatorType(type));
}

using TOperatorFactory = std::unique_ptr<TBasicOperator> (*)(TRuleEngine *, int);

const std::map<int, TOperatorFactory> &OperatorRegistry()
{
    static const std::map<int, TOperatorFactory> registry = {
        {otOr, MakeOperator<TLogicalRuleOperatorOR>},
        {otAnd, MakeOperator<TLogicalRuleOperatorAND>},
        {otRuleOperatorInit, MakeOperator<TRuleOperatorInit>},
        {otEqualTo, MakeOperator<TEqualToOperator>},
        {otGreaterThan, MakeOperator<TGreaterThanOperator>},
        {otLowerThan, MakeOperator<TLowerThanOperator>},
        {otBetween, MakeOperator<TBetweenOperator>},
        {otGreaterOrEqual, MakeOperator<TGreaterOrEqualToOperator>},
        {otLowerOrEqual, MakeOperator<TLowerOrEqualToOperator>},
        {otContains, MakeOperator<TContainsOperator>},
        {otTimeRangeModifierInit, MakeOperator<TRuleModifierInit>},
        {otTimeRangeModifierMinutes, MakeOperator<TMinutesRangeModifier>},
        {otTimeRangeModifierHours, MakeOperator<THoursRangeModifier>},
        {otTimeRangeModifierDays, MakeOperator<TDaysRangeModifier>},
        {otTimeRangeModifierWeeks, MakeOperator<TWeeksRangeModifier>},
        {otTimeRangeModifierMonths, MakeOperator<TMonthsRangeModifier>},
        {otTimeRangeModifierYears, MakeOperator<TYearsRangeModifier>},
    };
    return registry;
}

} // namespace

std::unique_ptr<TBasicOperator> TRuleOperatorList::CreateOperator(TRuleEngine *ruleEngine, int operatorType)
{
    auto found = OperatorRegistry().find(operatorType);
    if (found == OperatorRegistry().end())
        throw ERuleEngineException(QStringLiteral("Unsupported operator type: %1.").arg(operatorType));
    return found->second(ruleEngine, operatorType);
}

// --- TRuleEngine -------------------------------------------------------------------------------

TRuleEngine::~TRuleEngine()
{
    FDestroying = true;
    FModifierOperatorList.reset();
    FLogicalRuleOperatorList.reset();
    FRuleOperatorList.reset();
    FRuleList.reset();
    FRuleTypeList.reset();
    FRuleSetList.reset();
}

void TRuleEngine::Setup()
{
    FRuleSetList = CreateRuleSetList();
    FRuleTypeList = CreateRuleTypeList();
    FRuleList = std::make_unique<TRuleList>(this);
    FRuleOperatorList = std::make_unique<TRuleOperatorList>(this);
    FLogicalRuleOperatorList = std::make_unique<TLogicalRuleOperatorList>(this);
    FModifierOperatorList = std::make_unique<TModifierRuleOperatorList>(this);
    RegisterRuleTypes();
}

std::unique_ptr<TRuleSet> TRuleEngine::CreateRuleSet()
{
    return std::make_unique<TRuleSet>(this);
}

std::unique_ptr<TRuleType> TRuleEngine::CreateRuleType(const TRuleClass &ruleClass)
{
    return std::make_unique<TRuleType>(this, ruleClass);
}

std::unique_ptr<TRuleTypeList> TRuleEngine::CreateRuleTypeList()
{
    return std::make_unique<TRuleTypeList>(this);
}

std::unique_ptr<TRuleSetList> TRuleEngine::CreateRuleSetList()
{
    return std::make_unique<TRuleSetList>(this);
}

void TRuleEngine::RegisterRuleTypes()
{
    FRuleTypeList->RegisterRuleType(RuleClassOf<TRuleSetRule>(), 10);
}

TRuleSet *TRuleEngine::RegisterRuleSet(std::unique_ptr<TRuleSet> ruleSet)
{
    ruleSet->Init();
    auto *set = static_cast<TRuleSet *>(FRuleSetList->AddItem(std::move(ruleSet)));
    for (int i = 0; i < set->GetRuleCount(); ++i)
        set->GetLine(i)->RegisterRule();
    return set;
}
