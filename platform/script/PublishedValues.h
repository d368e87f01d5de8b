#pragma once
#include <QHash>
#include <QString>
#include <QStringView>
#include <QVariant>
#include <functional>
#include <type_traits>
#include <vector>

// The named values a class publishes to report values and report scripts ("Amount", "Qty"): a
// table of name, kind and getter per class, made once and read by name without regard to letter
// case. Stored report definitions and scripts refer to these names, so they are an interface.

// What a getter's variant holds: Integer qint32, Int64 qint64, Float double, Money the program's
// money type (four fixed decimals), Boolean bool, Text QString, DateTime a day number (double,
// days since 30 December 1899). Null (an invalid variant) is allowed for every kind.
enum class TPublishedKind { Integer, Int64, Float, Money, Boolean, Text, DateTime };

class IPublishedObject;

// One published value. `Set` is empty for a read-only value.
struct TPublishedValue {
    QString Name;
    TPublishedKind Kind = TPublishedKind::Float;
    std::function<QVariant(const IPublishedObject &)> Get;
    std::function<void(IPublishedObject &, const QVariant &)> Set;
};

// The values one class publishes. A derived class's table names its parent's table, whose values
// it publishes too (its own first). Tables are statics of their classes, filled once before first
// use, and outlive every object:
//
//     const TPublishedClass &TSalesCell::Published()
//     {
//         static const TPublishedClass table = [] {
//             TPublishedClass t(QStringLiteral("TSalesCell"));
//             t.Add(QStringLiteral("Amount"), TPublishedKind::Money, &TSalesCell::Amount);
//             return t;
//         }();
//         return table;
//     }
class TPublishedClass {
public:
    explicit TPublishedClass(QString className, const TPublishedClass *parent = nullptr);
    TPublishedClass(TPublishedClass &&) = default;
    TPublishedClass &operator=(TPublishedClass &&) = default;

    const QString &ClassName() const { return FClassName; }
    const TPublishedClass *Parent() const { return FParent; }
    // The value of that name, here or in a parent's table; nullptr when none publishes it.
    const TPublishedValue *Find(QStringView name) const;
    // This class's own values, in the order they were added.
    const std::vector<TPublishedValue> &Values() const { return FValues; }

    // Adds a value; a second value of the same name replaces the first.
    TPublishedClass &Add(TPublishedValue value);

    // A value read through a const member function of T (T derives from IPublishedObject).
    template <class T, class R>
    TPublishedClass &Add(const QString &name, TPublishedKind kind, R (T::*getter)() const)
    {
        return Add(TPublishedValue{name, kind, [getter](const IPublishedObject &object) {
                                       return QVariant::fromValue((static_cast<const T &>(object).*getter)());
                                   }, {}});
    }
    // The same, also written through a setter taking the value's type.
    template <class T, class R, class A>
    TPublishedClass &Add(const QString &name, TPublishedKind kind, R (T::*getter)() const, void (T::*setter)(A))
    {
        Add(name, kind, getter);
        FValues[FIndex.value(name.toLower())].Set = [setter](IPublishedObject &object, const QVariant &value) {
            (static_cast<T &>(object).*setter)(value.value<std::remove_cvref_t<A>>());
        };
        return *this;
    }

private:
    QString FClassName;
    const TPublishedClass *FParent;
    std::vector<TPublishedValue> FValues;
    QHash<QString, int> FIndex;   // lower-case name -> position in FValues
};

// An object that publishes named values: it answers the table of its most derived class.
class IPublishedObject {
public:
    virtual ~IPublishedObject() = default;
    virtual const TPublishedClass &PublishedClass() const = 0;
};
