// The stations, the validity kinds and the program-wide station filters of the data module.
#include "core/DravikData.h"
#include "core/DataFilters.h"
#include "core/PosList.h"

#include "foundation/QBits.h"
#include "foundation/QIni.h"
#include "foundation/Validity.h"
#include "foundation/ValidityEx.h"
#include "foundation/classConceptList.h"
#include "foundation/logging.h"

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
    if (FGlobalPosFilter)
        FGlobalPosFilter->ResetStations(*FPosStations);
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

void TDravikData::FilterLocationConcepts()
{
    TPosInfo *station = Station();
    if (!IsLocation() || !station->GetBusinessUnit())
        return;
    const QList<int> unitConcepts = station->GetBusinessUnit()->ConceptList();
    TConceptList &concepts = ConceptList();
    for (int i = concepts.Count() - 1; i >= 0; --i)
        if (!unitConcepts.contains(concepts.Items(i)->ID()))
            concepts.DeleteObject(concepts.Items(i));
    concepts.UpdateBitMask();
}

void TDravikData::SetUpValidities(int posValidity)
{
    const int hiPos = FPosStations ? FPosStations->HiPos() : 0;
    TValidities &kinds = Validities();
    kinds.DefaultBitsSize = hiPos;
    kinds.DefaultConceptBitsSize = ConceptList().MaxConceptId();

    FPosValidity = std::make_unique<TPosValidity>(DataPath, hiPos);
    TPosValidity &modes = *FPosValidity;
    modes.FCardsMode = CardValidity;
    modes.FUsersMode = UserValidity;
    modes.FTablesMode = TableValidity;
    modes.FProdMode = ProductValidity;
    modes.FPromoMode = PromoValidity;
    modes.FKeyboardMode = KeyboardValidity;
    modes.FChoiProdMode = ChoiProdValidity;
    modes.FAccountsMode = AccountValidity;
    modes.FPaymentMode = PaymentValidity;
    modes.FLKPPosValidityMode = LKPPosValidity;
    if (posValidity >= 0)
        modes.SetValidityMode(posValidity);   // also the two kinds that have no key of their own

    struct TKindSetup {
        TPosOrConceptValidity &Kind;
        int Mode;
        const QString &Folder;
        bool Default;   // a record without a row is valid everywhere
    };
    const TKindSetup setups[] = {
        {kinds.SupplierValidity(), SupplierValidity, StockPath, true},
        {kinds.ClientValidity(), ClientValidity, ClientsPath, ClientsAreValidOnNewPosSystems},
        {kinds.RomPosSystems(), UseRegionalOperationsManagers ? 3 : 0, DataPath, false},
        {kinds.CardValidity(), modes.FCardsMode, DataPath, true},
        {kinds.UserValidity(), modes.FUsersMode, DataPath, true},
        {kinds.UserGroupValidity(), modes.FUsersMode, DataPath, true},
        {kinds.TableValidity(), modes.FTablesMode, DataPath, true},
        {kinds.ProductValidity(), modes.FProdMode, DataPath, true},
        {kinds.PromoValidity(), modes.FPromoMode, DataPath, true},
        {kinds.KeyboardValidity(), modes.FKeyboardMode, DataPath, true},
        {kinds.KeyboardGroupValidity(), modes.FKeyboardMode, DataPath, true},
        {kinds.ChoiProdValidity(), modes.FChoiProdMode, DataPath, true},
        {kinds.AccountValidity(), modes.FAccountsMode, DataPath, true},
        {kinds.PaymentValidity(), modes.FPaymentMode, DataPath, true},
        {kinds.PaymentGroupValidity(), modes.FPaymentMode, DataPath, true},
        {kinds.StockValidity(), StockValidity, DataPath, StocksAreValidOnNewPosSystems},
        {kinds.LKPPosValidity(), modes.FLKPPosValidityMode, DataPath, true},
        {kinds.CCWizPosValidity(), modes.FCCWizPosValidityMode, DataPath, true},
        {kinds.CCWizFuncPosValidity(), modes.FCCWizFuncPosValidityMode, DataPath, true},
        {kinds.KeyboardConceptValidity(), 3, DataPath, true},
        {kinds.KeyboardGroupConceptValidity(), 3, DataPath, true},
    };
    for (const TKindSetup &setup : setups) {
        setup.Kind.SetSize(setup.Kind.IsConceptValidity() ? kinds.DefaultConceptBitsSize : kinds.DefaultBitsSize);
        // Without its folder (no stock or clients folder) a kind stays off: its table would
        // otherwise be looked for in the program's working folder.
        const bool noFolder = setup.Folder.isEmpty();
        if (noFolder && setup.Mode >= 1)
            Logger()->Log(QStringLiteral("Sales.ini: %1 is switched off, its folder is not set").arg(setup.Kind.ClassName()),
                          ltWarning);
        setup.Kind.Setup(noFolder ? 0 : setup.Mode, setup.Folder, setup.Default);
    }
}

void TDravikData::CreateStationFilters()
{
    if (!FPosStations)
        return;
    if (!FGlobalPosFilter)
        FGlobalPosFilter = std::make_unique<TPosFilterItem>(FPosStations->HiPos(), FPosStations.get());
    else
        FGlobalPosFilter->ResetStations(*FPosStations);
    FilterLocationPosSystems();
    FilterLocationConcepts();
}

void TDravikData::SetROMUserSettings()
{
    if (FROMPosSystems)
        RestoreInstallationStations();
    if (!IsCurrUserROM() || !FPosStations)
        return;
    TRomPosSystems &kind = Validities().RomPosSystems();
    // A restricted user whose record is missing sees no station rather than every one.
    if (kind.Ignore())
        kind.Setup(1, DataPath, false);
    kind.SetSize(FPosStations->HiPos());
    kind.SetCurrentRecordId(CurrentUserID);
    FROMPosSystems = std::make_unique<TQBits>(FPosStations->HiPos());
    FROMPosSystems->Reset(0);
    for (int i = FPosStations->Count() - 1; i >= 0; --i) {
        const int id = FPosStations->Items(i)->ID;
        if (kind.GetValid(id))
            FROMPosSystems->SetBit(id - 1, true);
        else
            FPosStations->Remove(id);
    }
    PosSystemsChanged();

    SetGlobalPosFilterFunction([this](TCustomValidity &validity, int recordId) {
        return validity.Ignore() || !FROMPosSystems || validity.GetRecordBits(recordId).BitsAnd(*FROMPosSystems);
    });

    TConceptList &concepts = ConceptList();
    for (int i = concepts.Count() - 1; i >= 0; --i)
        if (!FPosStations->HasPosBelongingToConcept(concepts.Items(i)->ID()))
            concepts.DeleteObject(concepts.Items(i));
    concepts.UpdateBitMask();
    TCompleteConceptList &complete = CompleteConceptList();
    complete.UpdateBitMask();
    for (int i = 0; i < complete.Count(); ++i)
        if (const int position = concepts.FindKeyIndex(complete.Items(i)->ID()); position >= 0)
            complete.SetArrListRef(i, position);
}

// The restriction of a regional manager holds while they are logged on; whoever logs on next
// starts from the installation's stations and concepts (and a location's share of them).
void TDravikData::RestoreInstallationStations()
{
    SetGlobalPosFilterFunction({});
    FROMPosSystems.reset();
    LoadPosSystems();
    ConceptList().Assign(CompleteConceptList());
    CompleteConceptList().ResetListRefs();
    CreateStationFilters();
}

void TDravikData::FreeStationGlobals()
{
    if (FROMPosSystems)   // the installed filter function reads this module's station set
        SetGlobalPosFilterFunction({});
    FROMPosSystems.reset();
    FGlobalPosFilter.reset();
    FPosValidity.reset();
    if (FSetUpStationGlobals) {
        FreeValidities();
        ConceptList().Clear();
        CompleteConceptList().Clear();
        CompleteConceptList().ResetListRefs();
        FSetUpStationGlobals = false;
    }
}

TPosValidity *PosValidity()
{
    const TDravikData *data = DravikData();
    return data ? data->PosValidity() : nullptr;
}

TPosFilterItem *GlobalPosFilter()
{
    const TDravikData *data = DravikData();
    return data ? data->GlobalPosFilter() : nullptr;
}
