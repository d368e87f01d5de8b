#include "foundation/classConceptList.h"

#include "foundation/QIni.h"

TConceptList::TConceptList() : TqObjectList(ItemClassOf<TConcept>()) {}

int TConceptList::MaxConceptId() const
{
    int highest = 0;
    for (int i = 0; i < Count(); ++i)
        highest = std::max(highest, Items(i)->ID());
    return highest;
}

void TConceptList::CreateBitMask()
{
    ConceptIdBitMask.clear();
    for (int i = 0; i < Count(); ++i)
        ConceptIdBitMask << Items(i)->ID() - 1;
}

void TConceptList::Assign(const TConceptList &source)
{
    Clear();
    for (int i = 0; i < source.Count(); ++i) {
        auto item = CreateItem();
        item->SetID(source.Items(i)->ID());
        item->SetName(source.Items(i)->Name());
        Add(std::move(item));
    }
    CreateBitMask();
}

void TCompleteConceptList::Copy(const TConceptList &source)
{
    Assign(source);
    FArrListRef = QList<int>(Count(), -1);
}

void TCompleteConceptList::ResetListRefs()
{
    FArrListRef = QList<int>(Count(), -1);
    FUseCompleteList = false;
}

void TCompleteConceptList::SetArrListRef(int index, int position)
{
    if (index < 0 || index >= FArrListRef.size())
        throw EListError(QStringLiteral("List index out of bounds (%1)").arg(index));
    FArrListRef[index] = position;
    FUseCompleteList = true;
}

void LoadConcepts(TQIniFile &ini, TConceptList &list)
{
    const QString section = QStringLiteral("CONCEPTS");
    try {
        list.Clear();
        for (const QString &name : ini.ReadSection(section)) {
            const QString value = ini.ReadString(section, name, QString());
            int number = 0;
            if (!TQIniFile::TryToInt(value, &number))
                throw Exception(QStringLiteral("'%1' is not a valid integer value").arg(value));
            if (list.FindKey(number))
                continue;
            auto item = list.CreateItem();
            item->SetID(number);
            item->SetName(name);
            list.Add(std::move(item));
        }
        list.CreateBitMask();
    } catch (const Exception &error) {
        throw Exception(QStringLiteral("Cannot load concepts from sales.ini. Reason: ") + error.Message());
    }
}

TConceptList &ConceptList()
{
    static TConceptList list;
    return list;
}

TCompleteConceptList &CompleteConceptList()
{
    static TCompleteConceptList list;
    return list;
}
