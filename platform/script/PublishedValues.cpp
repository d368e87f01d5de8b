#include "platform/script/PublishedValues.h"

TPublishedClass::TPublishedClass(QString className, const TPublishedClass *parent)
    : FClassName(std::move(className)), FParent(parent)
{
}

const TPublishedValue *TPublishedClass::Find(QStringView name) const
{
    const QString key = name.toString().toLower();
    // Parent chains are fixed at compile time and short; no cycle can be built through the API.
    for (const TPublishedClass *table = this; table; table = table->FParent) {
        const auto found = table->FIndex.constFind(key);
        if (found != table->FIndex.constEnd())
            return &table->FValues[size_t(*found)];
    }
    return nullptr;
}

TPublishedClass &TPublishedClass::Add(TPublishedValue value)
{
    const QString key = value.Name.toLower();
    const auto found = FIndex.constFind(key);
    if (found != FIndex.constEnd()) {
        FValues[size_t(*found)] = std::move(value);
    } else {
        FIndex.insert(key, int(FValues.size()));
        FValues.push_back(std::move(value));
    }
    return *this;
}
