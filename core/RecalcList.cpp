#include "core/RecalcList.h"

#include <QtEndian>

TRecalcList::TRecalcList() : TqObjectList(ItemClassOf<TRecalcAccount>()) {}

int TRecalcList::FindKeyIndex(int id)
{
    for (int i = 0; i < Count(); ++i)
        if (Items(i)->ID() == id)
            return i;
    return -1;
}

TRecalcAccount *TRecalcList::Account(int index) const
{
    return static_cast<TRecalcAccount *>(Items(index));
}

TRecalcAccount *TRecalcList::FindAccount(int vatID, bool createIt)
{
    const int index = FindKeyIndex(vatID);
    if (index >= 0)
        return Account(index);
    if (!createIt)
        return nullptr;
    auto entry = std::make_unique<TRecalcAccount>();
    entry->SetID(vatID);
    TRecalcAccount *added = entry.get();
    Add(std::move(entry));
    return added;
}

int TRecalcList::GetAccount(int vatID)
{
    const TRecalcAccount *entry = FindAccount(vatID, false);
    return entry ? entry->AccountID : 0;
}

void TRecalcList::SetAccount(int vatID, int value)
{
    FindAccount(vatID, true)->AccountID = value;
}

QByteArray TRecalcList::GetAsString() const
{
    if (Count() == 0)
        return {};
    QByteArray value(4 + 8 * qsizetype(Count()), '\0');
    auto *bytes = reinterpret_cast<uchar *>(value.data());
    qToLittleEndian<qint32>(qint32(Count()), bytes);
    for (int i = 0; i < Count(); ++i) {
        qToLittleEndian<qint32>(qint32(Account(i)->ID()), bytes + 4 + 8 * i);
        qToLittleEndian<qint32>(qint32(Account(i)->AccountID), bytes + 8 + 8 * i);
    }
    return value;
}

void TRecalcList::SetAsString(const QByteArray &value)
{
    Clear();
    if (value.size() < 4)
        return;
    const auto *bytes = reinterpret_cast<const uchar *>(value.constData());
    const qint64 count = qFromLittleEndian<qint32>(bytes);
    const qint64 complete = (value.size() - 4) / 8;
    for (qint64 i = 0; i < count && i < complete; ++i)
        SetAccount(qFromLittleEndian<qint32>(bytes + 4 + 8 * i), qFromLittleEndian<qint32>(bytes + 8 + 8 * i));
}
