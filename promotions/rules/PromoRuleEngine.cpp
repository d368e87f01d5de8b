/*
 * Evaluates promotion rules against the ticket given by the rule context. Rules on lines, dates
 * and client history override CalcObjectValue to give one number, returning false when it cannot
 * be worked out; the client and client type rules answer InternalIsValid directly. Line rules add
 * up CalcItemValue over the whole tree of ticket lines. The engine registers the rule classes
 * under numbers, owns the exclude lists that ticket amount rules point to, and holds callbacks for
 * names, group descent, client types and history, which the rules test before calling.
 */
#include "promotions/rules/PromoRuleEngine.h"

#include "foundation/DateTimeFormat.h"
#include "foundation/DayNumber.h"
#include "foundation/LanguageManager.h"
#include "platform/db/Table.h"
#include "products/GroupsList.h"
#include "tickets/TicketModel.h"

#include <QDate>
#include <QTime>
#include <QLocale>
#include <algorithm>
#include <climits>
#include <cmath>

namespace {

constexpr int VoucherLineCode = N_CODE_PROMO_VOUCHER;
constexpr int ClientSaleType = 2;

// A stored number truncated toward zero and held to the range of T; NaN gives 0.
template <class T>
T Truncated(double value)
{
    // NaN fails both range tests below and would reach the cast, whose result is undefined for it.
    if (std::isnan(value))
        return 0;
    const double whole = std::trunc(value);
    // The bounds are tested with >= and <= because the largest qint64 rounds up to 2^63 as a
    // double, a value the cast cannot take. Examples: 2.9 gives 2, -2.9 gives -2, and 1e10 as int
    // gives 2147483647.
    if (whole >= double(std::numeric_limits<T>::max()))
        return std::numeric_limits<T>::max();
    if (whole <= double(std::numeric_limits<T>::min()))
        return std::numeric_limits<T>::min();
    return T(whole);
}

// The group of a line: its group text as a number, 0 when it is not one.
int LineGroup(const TCustomTicketItem &item)
{
    bool ok = false;
    // Surrounding blanks are dropped, so " 12 " gives 12, while "12a" gives 0.
    const int group = item.c_Group.trimmed().toInt(&ok);
    return ok ? group : 0;
}

bool IsCountedProductLine(const TCustomTicketItem &item)
{
    // Lines with a zero or negative quantity count for nothing in the product, group and ticket
    // amount rules, neither as pieces nor as money.
    return item.IsProduct() && item.n_Qty > 0;
}

QString AmountText(double value)
{
    return QString::number(value, 'f', 2);
}

// A day number as wall-clock date and time, free of any time zone (a ticket's 02:30 stays 02:30
// on the night clocks go forward); false for a value no calendar holds.
bool SplitDayNumber(double value, QDate &date, QTime &time)
{
    // Written as a negated test so that NaN is refused as well; the bound also keeps the cast to
    // qint64 below in range.
    if (!(std::fabs(value) < 1e9))
        return false;
    // Rounding down keeps the time of day positive for days before zero: -1.25 splits into day -2
    // and 0.75, which is 18:00.
    double days = std::floor(value);
    qint64 ms = std::llround((value - days) * 86400000.0);
    // Rounding can reach a full day: 0.9999999999 becomes 86400000 ms, one past what QTime holds,
    // so it turns into 00:00 of the next day.
    if (ms >= 86400000) {
        days += 1;
        ms = 0;
    }
    date = DayNumberToDate(qint64(days));
    time = QTime::fromMSecsSinceStartOfDay(int(ms));
    return date.isValid();
}

// A value of the ticket's date and time; false without a ticket.
template <class F>
bool MomentValue(const TCustomTicketContext *ticket, double &value, F part)
{
    QDate date;
    QTime time;
    if (!ticket || !SplitDayNumber(ticket->FDateTime, date, time))
        return false;
    value = double(part(date, time));
    return true;
}

// The "this promotion" kinds count the ticket being sold as one more application.
bool WithThisTicket(bool computed, double &value)
{
    if (computed)
        value += 1.0;
    return computed;
}

} // namespace

// --- exclude lists -----------------------------------------------------------------------------

void TExcludeListItem::InternalSaveToDataSet(TTable &dataSet) const
{
    TRuleObject::InternalSaveToDataSet(dataSet);
    dataSet.FieldByName(QStringLiteral("VALUE")).SetAsInteger(Value);
}

void TExcludeListItem::LoadFromDataSet(TTable &dataSet)
{
    TRuleObject::LoadFromDataSet(dataSet);
    Value = dataSet.FieldByName(QStringLiteral("VALUE")).AsInteger();
}

bool TProductExcludeListItem::IsExcluded(const TCustomTicketItem &item) const
{
    return item.IsProduct() && item.n_PLU == Value;
}

bool TProductGroupExcludeListItem::IsExcluded(const TCustomTicketItem &item) const
{
    // Compares the line's own group alone; lines of its subgroups are not excluded, unlike the
    // match in TProductGroupRule.
    return item.IsProduct() && LineGroup(item) == Value;
}

bool TExcludeList::IsExcluded(const TCustomTicketItem &item) const
{
    return std::any_of(FItems.begin(), FItems.end(), [&](const auto &entry) { return entry->IsExcluded(item); });
}

TExcludeList::ItemFactory TExcludeList::GetItemClass(int itemType)
{
    switch (itemType) {
    case 1:
        return [](TRuleEngine *engine) -> std::unique_ptr<TExcludeListItem> { return std::make_unique<TProductExcludeListItem>(engine); };
    case 2:
        return [](TRuleEngine *engine) -> std::unique_ptr<TExcludeListItem> { return std::make_unique<TProductGroupExcludeListItem>(engine); };
    default:
        throw ERuleEngineException(QStringLiteral("Unsupported exclude list item type %1.").arg(itemType));
    }
}

void TExcludeList::LoadItem(TTable &dataSet)
{
    // The row's TYPE picks the class and an unknown one throws. The item joins the list after it
    // has been read, so a failure leaves the list unchanged.
    std::unique_ptr<TExcludeListItem> item = GetItemClass(dataSet.FieldByName(QStringLiteral("TYPE")).AsInteger())(FRuleEngine);
    item->LoadFromDataSet(dataSet);
    AddItem(std::move(item));
}

TExcludeListItem *TExcludeList::AddItem(std::unique_ptr<TExcludeListItem> item)
{
    FItems.push_back(std::move(item));
    return FItems.back().get();
}

std::unique_ptr<TRuleObject> TExcludeLists::CreateItem(TTable &)
{
    return std::make_unique<TExcludeList>(FRuleEngine);
}

// --- the engine --------------------------------------------------------------------------------

TIsProductGroupSubgroupMethod GroupDescentMethod(TGroupsList *groups)
{
    // The returned function keeps the bare pointer, so the groups list has to outlive it. With a
    // null list no group counts as a subgroup.
    return [groups](int groupId, int parentGroupId) { return groups && groups->Descent(groupId, parentGroupId); };
}

TPromoRuleEngine::TPromoRuleEngine() : FExcludeLists(std::make_unique<TExcludeLists>(this)) {}

// The exclude lists go first, then the base engine with the rules that point at them.
TPromoRuleEngine::~TPromoRuleEngine() = default;

void TPromoRuleEngine::RegisterRuleTypes()
{
    // The promotion kinds are added after the base engine's own. Their numbers run from 1 to 24
    // without 10, and no two classes here share one.
    TRuleEngine::RegisterRuleTypes();
    TRuleTypeList &types = RuleTypes();
    types.RegisterRuleType(RuleClassOf<TTicketAmountRule>(), 1);
    types.RegisterRuleType(RuleClassOf<TProductIsInTicketRule>(), 2);
    types.RegisterRuleType(RuleClassOf<TProductIsNotInTicketRule>(), 3);
    types.RegisterRuleType(RuleClassOf<TProductAmountRule>(), 4);
    types.RegisterRuleType(RuleClassOf<TProductFromGroupIsInTicketRule>(), 5);
    types.RegisterRuleType(RuleClassOf<TProductFromGroupIsNotInTicketRule>(), 6);
    types.RegisterRuleType(RuleClassOf<TProductGroupAmountRule>(), 7);
    types.RegisterRuleType(RuleClassOf<TClientIsInTicketRule>(), 8);
    types.RegisterRuleType(RuleClassOf<TClientIsNotInTicketRule>(), 9);
    types.RegisterRuleType(RuleClassOf<TVoucherIsInTicketRule>(), 11);
    types.RegisterRuleType(RuleClassOf<TVoucherIsNotInTicketRule>(), 12);
    types.RegisterRuleType(RuleClassOf<TTicketDateRule>(), 13);
    types.RegisterRuleType(RuleClassOf<TTicketTimeRule>(), 14);
    types.RegisterRuleType(RuleClassOf<TTicketDayOfWeekRule>(), 15);
    types.RegisterRuleType(RuleClassOf<TTicketDayOfMonthRule>(), 16);
    types.RegisterRuleType(RuleClassOf<TTicketDayOfYearRule>(), 17);
    types.RegisterRuleType(RuleClassOf<TTicketMonthOfYearRule>(), 18);
    types.RegisterRuleType(RuleClassOf<TClientTypeIsInTicketRule>(), 19);
    types.RegisterRuleType(RuleClassOf<TClientTypeIsNotInTicketRule>(), 20);
    types.RegisterRuleType(RuleClassOf<TPromotionClientHistoryRule>(), 21);
    types.RegisterRuleType(RuleClassOf<TThisPromotionClientHistoryRule>(), 22);
    types.RegisterRuleType(RuleClassOf<TPromotionDetailClientHistoryRule>(), 23);
    types.RegisterRuleType(RuleClassOf<TThisPromotionDetailClientHistoryRule>(), 24);
}

// --- TPromoRule --------------------------------------------------------------------------------

bool TPromoRule::IsClientTicket() const
{
    // False without a ticket too, so code that runs after a true result may use GetContext()
    // without testing it.
    return GetContext() && GetContext()->FSaleType == ClientSaleType;
}

int TPromoRule::GetObjectIntValue() const
{
    return Truncated<int>(FObjectValue);
}

QString TPromoRule::NameOr(const TObjectNameMethod &method, const QString &prefix, qint64 id) const
{
    QString name;
    // A missing method and an empty name both end in the fallback: PLU 123 then shows as "PLU:
    // 123".
    if (method)
        name = method(int(id));
    return name.isEmpty() ? prefix + QString::number(id) : name;
}

// --- rules on the ticket's lines ---------------------------------------------------------------

namespace {

double SumOverLines(const TThingIsInTicketRule &rule, const TCustomTicketItem &item)
{
    // A line and the lines nested in it are valued independently: a parent that gives 0, say
    // because it is excluded, does not keep its children out of the sum.
    double sum = rule.CalcItemValue(item);
    for (int i = 0; i < item.GetCount(); ++i)
        sum += SumOverLines(rule, *item.GetItems(i));
    return sum;
}

} // namespace

bool TThingIsInTicketRule::CalcObjectValue(double &calculatedValue)
{
    // Without a ticket the sum is 0 and still counts as computed, whereas the date and history
    // rules return false there.
    calculatedValue = 0.0;
    if (const TCustomTicketContext *ticket = GetContext())
        for (int i = 0; i < ticket->GetCount(); ++i)
            calculatedValue += SumOverLines(*this, *ticket->GetItems(i));
    return true;
}

qint64 TProductRule::GetPlu() const
{
    return Truncated<qint64>(FObjectValue);
}

QString TProductRule::GetObjectDisplayText() const
{
    return NameOr(GetRuleEngine()->ProductNameMethod, QStringLiteral("PLU: "), GetPlu());
}

bool TProductRule::IsMyItem(const TCustomTicketItem &item) const
{
    return IsCountedProductLine(item) && item.n_PLU == GetPlu();
}

double TProductIsInTicketRule::CalcItemValue(const TCustomTicketItem &item) const
{
    // Adds quantities, not lines: two lines of this product with 2 and 3 pieces give 5.
    return IsMyItem(item) ? item.n_Qty : 0.0;
}

QString TProductAmountRule::FormatValue(double value) const
{
    return AmountText(value);
}

double TProductAmountRule::CalcItemValue(const TCustomTicketItem &item) const
{
    return IsMyItem(item) ? item.n_TotalPrice.ToDouble() : 0.0;
}

bool TProductGroupRule::GetIncludeSubGroups() const
{
    return Truncated<int>(GetModifier(0)) != 0;
}

QString TProductGroupRule::GetObjectDisplayText() const
{
    return NameOr(GetRuleEngine()->ProductGroupNameMethod, QStringLiteral("Id: "), GetGroupId());
}

void TProductGroupRule::InitModifiers()
{
    TThingIsInTicketRule::InitModifiers();
    // Subgroups are included by default; GetIncludeSubGroups reads this modifier back as a switch,
    // with 0 for off.
    SetModifier(0, 1.0);
}

QString TProductGroupRule::GetDisplayModifier(int index) const
{
    return Translate(GetModifier(index) != 0.0 ? QStringLiteral("Yes") : QStringLiteral("No"));
}

bool TProductGroupRule::IsMyItem(const TCustomTicketItem &item) const
{
    if (!IsCountedProductLine(item))
        return false;
    const int group = LineGroup(item);
    // A direct match needs no lookup. Lines of subgroups count if the modifier asks for them and
    // the engine has a descent method; without that method just the group itself matches.
    if (group == GetGroupId())
        return true;
    const auto &below = GetRuleEngine()->IsProductGroupSubgroupMethod;
    return GetIncludeSubGroups() && below && below(group, GetGroupId());
}

double TProductFromGroupIsInTicketRule::CalcItemValue(const TCustomTicketItem &item) const
{
    return IsMyItem(item) ? item.n_Qty : 0.0;
}

QString TProductGroupAmountRule::FormatValue(double value) const
{
    return AmountText(value);
}

double TProductGroupAmountRule::CalcItemValue(const TCustomTicketItem &item) const
{
    return IsMyItem(item) ? item.n_TotalPrice.ToDouble() : 0.0;
}

namespace {
const QString ExcludeListField = QStringLiteral("VALUE3");
}

void TTicketAmountRule::InternalSaveToDataSet(TTable &dataSet) const
{
    TThingIsInTicketRule::InternalSaveToDataSet(dataSet);
    if (FExcludeList)
        dataSet.FieldByName(ExcludeListField).SetAsInteger(FExcludeList->Id);
}

void TTicketAmountRule::LoadFromDataSet(TTable &dataSet)
{
    TThingIsInTicketRule::LoadFromDataSet(dataSet);
    const TField &field = dataSet.FieldByName(ExcludeListField);
    // The list is looked up by id among the engine's lists and stays owned by them. It is set
    // directly, not through SetExcludeList, so that this step does not mark the rule as modified.
    FExcludeList = field.IsNull() ? nullptr : GetRuleEngine()->ExcludeLists().FindExcludeList(field.AsInteger());
}

void TTicketAmountRule::Assign(const TRuleObject &source)
{
    TThingIsInTicketRule::Assign(source);
    // The exclude list comes along if the source is a ticket amount rule too. Both rules then
    // point at the same list, and a change of list marks this rule modified.
    if (auto *rule = dynamic_cast<const TTicketAmountRule *>(&source))
        SetExcludeList(rule->FExcludeList);
}

bool TTicketAmountRule::EqualTo(const TRuleObject &source) const
{
    // The cast relies on the base comparison having refused an object of another class, so that
    // comparison must stay first. Lists are compared as pointers, not by content.
    return TThingIsInTicketRule::EqualTo(source) && static_cast<const TTicketAmountRule &>(source).FExcludeList == FExcludeList;
}

QString TTicketAmountRule::FormatValue(double value) const
{
    return AmountText(value);
}

double TTicketAmountRule::CalcItemValue(const TCustomTicketItem &item) const
{
    if (!IsCountedProductLine(item) || (FExcludeList && FExcludeList->IsExcluded(item)))
        return 0.0;
    return item.n_TotalPrice.ToDouble();
}

void TTicketAmountRule::SetExcludeList(TExcludeList *excludeList)
{
    if (excludeList == FExcludeList)
        return;
    FExcludeList = excludeList;
    FModified = true;
}

QString TVoucherIsInTicketRule::GetObjectDisplayText() const
{
    return NameOr(GetRuleEngine()->VoucherTypeNameMethod, QStringLiteral("type: "), GetVoucherTypeId());
}

double TVoucherIsInTicketRule::CalcItemValue(const TCustomTicketItem &item) const
{
    // Each voucher line counts as 1 whatever its quantity; on such a line n_PLU is compared with
    // the voucher type.
    return item.n_Code == VoucherLineCode && item.n_PLU == GetVoucherTypeId() ? 1.0 : 0.0;
}

// --- client rules ------------------------------------------------------------------------------

bool TClientRule::InternalIsValid()
{
    // Answers directly instead of comparing a computed number. IsClientTicket goes first because
    // it also rules out a missing ticket before FTypeNr is read.
    return IsClientTicket() && GetContext()->FTypeNr == GetClientId();
}

QString TClientRule::GetObjectDisplayText() const
{
    return NameOr(GetRuleEngine()->ClientNameMethod, QStringLiteral("Id: "), GetClientId());
}

bool TClientTypeIsInTicketRule::InternalIsValid()
{
    const auto &clientType = GetRuleEngine()->GetClientTypeMethod;
    return IsClientTicket() && clientType && clientType(GetContext()->FTypeNr) == GetClientType();
}

QString TClientTypeIsInTicketRule::GetObjectDisplayText() const
{
    return NameOr(GetRuleEngine()->ClientTypeNameMethod, QStringLiteral("type: "), GetClientType());
}

// --- date and time rules -----------------------------------------------------------------------

bool TTicketDateRule::CalcObjectValue(double &calculatedValue)
{
    return MomentValue(GetContext(), calculatedValue, [](QDate d, QTime) { return DateToDayNumber(d); });
}

QString TTicketDateRule::FormatValue(double value) const
{
    QDate date;
    QTime time;
    return SplitDayNumber(value, date, time) ? ProgramDateText(date) : QString();
}

double TTicketDateRule::GetInitialValue() const
{
    return DayNumberToday();
}

bool TTicketTimeRule::CalcObjectValue(double &calculatedValue)
{
    // The fraction of the day, in the form SplitDayNumber reads back: 18:00 gives 64800000 /
    // 86400000 = 0.75.
    return MomentValue(GetContext(), calculatedValue, [](QDate, QTime t) { return t.msecsSinceStartOfDay() / 86400000.0; });
}

QString TTicketTimeRule::FormatValue(double value) const
{
    QDate date;
    QTime time;
    return SplitDayNumber(value, date, time) ? time.toString(QStringLiteral("HH:mm")) : QString();
}

bool TTicketDayOfWeekRule::CalcObjectValue(double &calculatedValue)
{
    return MomentValue(GetContext(), calculatedValue, [](QDate d, QTime) { return d.dayOfWeek(); });
}

QString TTicketDayOfWeekRule::FormatValue(double value) const
{
    // QLocale has day names for 1 (Monday) to 7 (Sunday). Clamping shows the nearest one for other
    // values, so 0 shows Monday and 9 shows Sunday.
    return QLocale().dayName(std::clamp(Truncated<int>(value), 1, 7), QLocale::LongFormat);
}

bool TTicketDayOfMonthRule::CalcObjectValue(double &calculatedValue)
{
    return MomentValue(GetContext(), calculatedValue, [](QDate d, QTime) { return d.day(); });
}

bool TTicketDayOfYearRule::CalcObjectValue(double &calculatedValue)
{
    // Leap years shift this number after February: day 60 is 1 March in a common year and 29
    // February in a leap year.
    return MomentValue(GetContext(), calculatedValue, [](QDate d, QTime) { return d.dayOfYear(); });
}

bool TTicketMonthOfYearRule::CalcObjectValue(double &calculatedValue)
{
    return MomentValue(GetContext(), calculatedValue, [](QDate d, QTime) { return d.month(); });
}

QString TTicketMonthOfYearRule::FormatValue(double value) const
{
    return QLocale().monthName(std::clamp(Truncated<int>(value), 1, 12), QLocale::LongFormat);
}

double TTicketMonthOfYearRule::GetInitialValue() const
{
    return QDate::currentDate().month();
}

// --- client history ----------------------------------------------------------------------------

bool TClientHistoryRule::InternalIsValid()
{
    // A ticket that is not a client ticket passes; the history is a condition for client tickets
    // alone.
    return !IsClientTicket() || TPromoRule::InternalIsValid();
}

void TClientHistoryRule::CreateModifiers()
{
    // Modifier 0 holds the operator id of the time unit. A 0 means none is chosen, and the default
    // is written back so that the number and FTimeRangeModifier agree.
    if (Truncated<int>(GetModifier(0)) == 0)
        SetModifier(0, double(otTimeRangeModifierInit));
    const int id = Truncated<int>(GetModifier(0));
    auto *modifier = dynamic_cast<TRuleModifier *>(FRuleEngine->Modifiers().FindOperator(id));
    if (!modifier)
        throw ERuleEngineException(QStringLiteral("Unsupported modifier type %1.").arg(id));
    FTimeRangeModifier = modifier;
}

TOperatorArray TClientHistoryRule::GetPossibleModifiers() const
{
    return {otTimeRangeModifierMinutes, otTimeRangeModifierHours, otTimeRangeModifierDays,
            otTimeRangeModifierWeeks, otTimeRangeModifierMonths, otTimeRangeModifierYears};
}

bool TClientHistoryRule::CalcHistoryRange(double &startDate, double &endDate) const
{
    // The cast gives null both when no modifier is set and when it is not a time range; either way
    // there is no range.
    auto *range = dynamic_cast<TTimeRangeModifier *>(FTimeRangeModifier);
    return range && range->CalcTimeRange(*this, startDate, endDate);
}

void TClientHistoryRule::SetTimeRangeModifier(TRuleModifier *modifier)
{
    if (modifier == FTimeRangeModifier)
        return;
    FTimeRangeModifier = modifier;
    // The number is kept in step with the pointer. Clearing writes 0, which CreateModifiers
    // replaces with the default unit when it runs.
    SetModifier(0, modifier ? double(modifier->OperatorType()) : 0.0);
    FModified = true;
}

bool TAppliedPromoClientHistoryRule::CalcObjectValue(double &calculatedValue)
{
    const auto &history = GetRuleEngine()->GetClientPromoHistoryMethod;
    double startDate = 0.0, endDate = 0.0;
    // With a false result calculatedValue stays untouched, and WithThisTicket then adds nothing to
    // it. The history method is called after all three conditions hold.
    if (!IsClientTicket() || !history || !CalcHistoryRange(startDate, endDate))
        return false;
    calculatedValue = history(GetContext()->FTypeNr, GetObjectIntValue(), GetIsPromoDetail(), startDate, endDate);
    return true;
}

QString TAppliedPromoClientHistoryRule::GetDisplayModifier(int index) const
{
    return index == 1 ? QString::number(Truncated<int>(GetModifier(1))) : QString();
}

QString TPromotionClientHistoryRule::GetObjectDisplayText() const
{
    return NameOr(GetRuleEngine()->GetPromotionNameMethod, QStringLiteral("Id: "), GetPromotionId());
}

QString TPromotionDetailClientHistoryRule::GetObjectDisplayText() const
{
    return NameOr(GetRuleEngine()->GetPromotionDetailNameMethod, QStringLiteral("Id: "), GetPromotionDetailId());
}

TThisPromotionClientHistoryRule::TThisPromotionClientHistoryRule(TRuleEngine *ruleEngine, TRuleType *ruleType)
    : TPromotionClientHistoryRule(ruleEngine, ruleType)
{
    // This kind names no promotion: -1 takes the place of an id and, unless FObjectValue is
    // changed later, is what the history method receives.
    FObjectValue = -1.0;
}

bool TThisPromotionClientHistoryRule::CalcObjectValue(double &calculatedValue)
{
    // The value goes in by reference, so it is read after the base call has filled it: two earlier
    // applications give 3.
    return WithThisTicket(TPromotionClientHistoryRule::CalcObjectValue(calculatedValue), calculatedValue);
}

TThisPromotionDetailClientHistoryRule::TThisPromotionDetailClientHistoryRule(TRuleEngine *ruleEngine, TRuleType *ruleType)
    : TPromotionDetailClientHistoryRule(ruleEngine, ruleType)
{
    FObjectValue = -1.0;
}

bool TThisPromotionDetailClientHistoryRule::CalcObjectValue(double &calculatedValue)
{
    return WithThisTicket(TPromotionDetailClientHistoryRule::CalcObjectValue(calculatedValue), calculatedValue);
}
