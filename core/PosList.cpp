#include "core/PosList.h"

#include "foundation/LanguageManager.h"
#include "foundation/QIni.h"

#include <algorithm>

TBusinessUnit *TPosInfo::GetBusinessUnit()
{
    if (FBusinessUnit || !FOwner)
        return FBusinessUnit;
    FBusinessUnit = FOwner->FindBusiness(BusinessID);
    if (!FBusinessUnit) {
        BusinessID = 0;
        FBusinessUnit = FOwner->CommonBusiness();
    }
    return FBusinessUnit;
}

QList<TPosInfo *> TBusinessUnit::PosList() const
{
    QList<TPosInfo *> result;
    for (int i = 0; i < FOwner.Count(); ++i)
        if (FOwner.Items(i)->BusinessID == ID)
            result.append(FOwner.Items(i));
    return result;
}

QList<int> TBusinessUnit::ConceptList() const
{
    QList<int> result;
    for (const TPosInfo *pos : PosList())
        if (pos->ConceptID > 0 && !pos->ConceptName.isEmpty() && !result.contains(pos->ConceptID))
            result.append(pos->ConceptID);
    return result;
}

TPosList::TPosList() = default;
TPosList::~TPosList() = default;

TPosInfo *TPosList::Find(int id) const
{
    for (const auto &pos : FItems)
        if (pos->ID == id)
            return pos.get();
    return nullptr;
}

bool TPosList::Remove(int id)
{
    const auto it = std::find_if(FItems.begin(), FItems.end(), [id](const auto &pos) { return pos->ID == id; });
    if (it == FItems.end())
        return false;
    FItems.erase(it);
    return true;
}

int TPosList::HiPos() const
{
    return FItems.empty() ? 0 : FItems.back()->ID;
}

QString TPosList::PosName(int id) const
{
    const TPosInfo *pos = Find(id);
    return pos ? pos->Name : QStringLiteral("Pos") + QString::number(id);
}

TBusinessUnit *TPosList::CreateBusiness(int id, const QString &Name)
{
    Businesses.push_back(std::make_unique<TBusinessUnit>(*this, id, Name));
    return Businesses.back().get();
}

TBusinessUnit *TPosList::FindBusiness(int id) const
{
    for (const auto &unit : Businesses)
        if (unit->ID == id)
            return unit.get();
    return nullptr;
}

TBusinessUnit *TPosList::CommonBusiness()
{
    if (TBusinessUnit *unit = FindBusiness(0))
        return unit;
    return CreateBusiness(0, Translate(QStringLiteral("COMMON")));
}

void TPosList::CreatePos(const QList<int> &List)
{
    for (int id : List) {
        if (id <= 0 || Find(id))
            continue;
        auto pos = std::make_unique<TPosInfo>();
        pos->ID = id;
        pos->Name = QStringLiteral("POS") + QString::number(id);
        pos->FOwner = this;
        FItems.push_back(std::move(pos));
    }
    std::sort(FItems.begin(), FItems.end(), [](const auto &a, const auto &b) { return a->ID < b->ID; });
    UpdateBitMask();
}

QString TPosList::BussinesUnitName(int ID)
{
    if (const TBusinessUnit *unit = FindBusiness(ID))
        return unit->Name;
    return CommonBusiness()->Name;
}

bool TPosList::HasPosBelongingToConcept(int id) const
{
    return std::any_of(FItems.begin(), FItems.end(), [id](const auto &pos) { return pos->ConceptID == id; });
}

bool TPosList::HasPosBelongingToBusinessUnit(int id) const
{
    return std::any_of(FItems.begin(), FItems.end(), [id](const auto &pos) { return pos->BusinessID == id; });
}

void TPosList::UpdateBusinessUnits()
{
    for (const auto &pos : FItems)
        pos->GetBusinessUnit();   // settles stations of unknown units in unit 0 first
    std::erase_if(Businesses, [this](const auto &unit) { return !HasPosBelongingToBusinessUnit(unit->ID); });
}

void TPosList::UpdateBitMask()
{
    PosIdBitMask.clear();
    for (const auto &pos : FItems)
        PosIdBitMask.append(pos->ID - 1);
}

void TPosList::LoadPosSystems(TQIniFile &ini, const std::function<QString(int)> &conceptName)
{
    for (const auto &pos : FItems) {
        const QString section = QStringLiteral("POS") + QString::number(pos->ID);
        pos->Name = ini.ReadString(section, QStringLiteral("PosName"), QString());
        if (pos->Name.isEmpty())
            pos->Name = section;
        pos->KbdN = ini.ReadInteger(section, QStringLiteral("KbdNumber"), 1);
        pos->PosPrice = ini.ReadInteger(section, QStringLiteral("PriceLevel"), 1);
        pos->ConceptID = ini.ReadInteger(section, QStringLiteral("Concept"), -1);
        pos->ConceptName = pos->ConceptID > 0 && conceptName ? conceptName(pos->ConceptID) : QString();
        int business = 0;
        pos->BusinessID = TQIniFile::TryToInt(ini.ReadString(section, QStringLiteral("BusinessUnit"), QString()), &business) ? business : 0;
        pos->FBusinessUnit = nullptr;
    }
}
