#include "core/DravikData.h"
#include "core/PosList.h"

#include "foundation/QBits.h"
#include "foundation/classConceptList.h"
#include "foundation/QIni.h"
#include "foundation/ValidityEx.h"

TPosInfo *TDravikData::Station() const
{
    return FPosStations ? FPosStations->Find(StationID) : nullptr;
}

void TDravikData::LoadPosSystems()
{
    auto list = std::make_unique<TPosList>();
    for (const TBusinessUnitDef &unit : BusinessUnitDefs)
        list->CreateBusiness(unit.ID, unit.Name);
    list->CreatePos(PosIDList);
    // Read only: this copy of the file is never saved, and no default is added to it.
    TQIniFile ini(IniPath + QStringLiteral("Sales.ini"), true);
    list->LoadPosSystems(ini, [](int id) {
        TqObject *found = ConceptList().FindKey(id);
        return found ? found->Name() : QString();
    });
    FPosStations = std::move(list);
}

void TDravikData::PosSystemsChanged()
{
    if (!FPosStations)
        return;
    FPosStations->UpdateBusinessUnits();
    FPosStations->UpdateBitMask();
}

bool TDravikData::IsLocation() const
{
    const TPosInfo *station = Station();
    return UseOfConcepts() && station && station->ConceptID > 0;
}

void TDravikData::FilterLocationPosSystems()
{
    TPosInfo *station = Station();
    if (!IsLocation() || !station->GetBusinessUnit())
        return;
    const int unit = station->BusinessID;
    for (int i = FPosStations->Count() - 1; i >= 0; --i)
        if (FPosStations->Items(i)->BusinessID != unit)
            FPosStations->Remove(FPosStations->Items(i)->ID);
    PosSystemsChanged();
}

void TDravikData::SetROMUserSettings()
{
    if (!IsCurrUserROM() || !FPosStations)
        return;
    TRomPosSystems &kind = Validities().RomPosSystems();
    // A restricted user whose record is missing sees no station rather than every one.
    if (kind.Ignore())
        kind.Setup(1, DataPath, false);
    kind.SetSize(FPosStations->HiPos());
    kind.SetCurrentRecordId(CurrentUserID);
    if (!FROMPosSystems)
        FROMPosSystems = std::make_unique<TQBits>();
    FROMPosSystems->SetSize(FPosStations->HiPos());
    FROMPosSystems->Reset(0);
    for (int i = FPosStations->Count() - 1; i >= 0; --i) {
        const int id = FPosStations->Items(i)->ID;
        if (kind.GetValid(id))
            FROMPosSystems->SetBit(id - 1, true);
        else
            FPosStations->Remove(id);
    }
    PosSystemsChanged();
}
