#pragma once
#include "platform/script/Script.h"
#include "platform/script/ScriptLayer.h"

#include <QStringList>
#include <cmath>
#include <ostream>

// Texts print as texts in the failures of comparisons.
inline void PrintTo(const QString &text, std::ostream *os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace ScriptTests {

// A money type of the shape the program's own has (raw value times 10000), handed to the script
// layer the way the program hands its own.
struct TTestMoney {
    qint64 Raw = 0;
    bool operator==(const TTestMoney &) const = default;
};

inline void RegisterTestMoney()
{
    SetScriptMoneyType({QMetaType::fromType<TTestMoney>(),
                        [](const QVariant &v) { return v.value<TTestMoney>().Raw; },
                        [](qint64 raw) { return QVariant::fromValue(TTestMoney{raw}); }});
}

// A sales cell as the report publishes it: money, counts, a weight, a name, a day and a value
// that scripts set before they read another.
class TTestCell : public IPublishedObject {
public:
    TTestMoney Amount() const { return FAmount; }
    int TicketCount() const { return FTickets; }
    int Qty() const { return FQty; }
    double Weight() const { return FWeight; }
    QString Name() const { return FName; }
    double Day() const { return FDay; }
    int MoneyActionID() const { return FActionID; }
    void SetMoneyActionID(int id) { FActionID = id; }
    TTestMoney MoneyActionAmount() const { return TTestMoney{FActionID * 10000 * 7}; }
    TTestMoney Discount() const { return FDiscount; }
    void SetDiscount(TTestMoney value) { FDiscount = value; }

    static const TPublishedClass &Published()
    {
        static const TPublishedClass table = [] {
            TPublishedClass t(QStringLiteral("TSalesCell"));
            t.Add(QStringLiteral("Amount"), TPublishedKind::Money, &TTestCell::Amount);
            t.Add(QStringLiteral("TicketCount"), TPublishedKind::Integer, &TTestCell::TicketCount);
            t.Add(QStringLiteral("Qty"), TPublishedKind::Integer, &TTestCell::Qty);
            t.Add(QStringLiteral("Weight"), TPublishedKind::Float, &TTestCell::Weight);
            t.Add(QStringLiteral("Name"), TPublishedKind::Text, &TTestCell::Name);
            t.Add(QStringLiteral("Day"), TPublishedKind::DateTime, &TTestCell::Day);
            t.Add(QStringLiteral("MoneyActionID"), TPublishedKind::Integer, &TTestCell::MoneyActionID, &TTestCell::SetMoneyActionID);
            t.Add(QStringLiteral("MoneyActionAmount"), TPublishedKind::Money, &TTestCell::MoneyActionAmount);
            t.Add(QStringLiteral("Discount"), TPublishedKind::Money, &TTestCell::Discount, &TTestCell::SetDiscount);
            return t;
        }();
        return table;
    }
    const TPublishedClass &PublishedClass() const override { return Published(); }

    TTestMoney FAmount{1000000};   // 100.00
    int FTickets = 8;
    int FQty = 10;
    double FWeight = 2.5;
    QString FName = QStringLiteral("Bistro");
    double FDay = 45351;           // 29/02/2024
    int FActionID = 0;
    TTestMoney FDiscount;
};

// A value as "Type:text", so a table of cases reads as it prints.
inline QString Describe(const TScriptValue &value)
{
    const QString type = QString::fromLatin1(TScriptValue::TypeName(value.Type()));
    switch (value.Type()) {
    case TScriptType::Null:
        return type;
    case TScriptType::Integer:
        return type + u':' + QString::number(value.Integer());
    case TScriptType::Money: {
        const qint64 raw = value.MoneyRaw();
        QString text = QString::number(std::abs(raw) / 10000) + u'.' + QString::number(std::abs(raw) % 10000).rightJustified(4, u'0');
        return type + u':' + (raw < 0 ? QStringLiteral("-") : QString()) + text;
    }
    case TScriptType::Float:
    case TScriptType::DateTime:
        return type + u':' + QString::number(value.Float(), 'g', 12);
    case TScriptType::Boolean:
        return type + (value.Boolean() ? QStringLiteral(":True") : QStringLiteral(":False"));
    case TScriptType::String:
        return type + u':' + value.Text();
    case TScriptType::Object:
        return type + (value.Object() ? QStringLiteral(":object") : QStringLiteral(":nil"));
    }
    return type;
}

// Collects what scripts log while it lives.
class TScriptLogCapture {
public:
    TScriptLogCapture() { ScriptLayer::SetLogSink([this](const QString &text) { Lines << text; }); }
    ~TScriptLogCapture() { ScriptLayer::SetLogSink(nullptr); }
    TScriptLogCapture(const TScriptLogCapture &) = delete;
    TScriptLogCapture &operator=(const TScriptLogCapture &) = delete;
    QStringList Lines;
};

} // namespace ScriptTests
