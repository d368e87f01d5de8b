#include "foundation/Validity.h"

#include "foundation/ValidityEx.h"

TPosValidity::TPosValidity(const QString &dataPath, int size) : TQBits(size), FDataPath(dataPath) {}

void TPosValidity::SetValidity(TCustomValidity &kind, int recordId)
{
    if (recordId == 0 || kind.Ignore()) {
        Reset();
        return;
    }
    kind.SetCurrentRecordId(recordId);
    Assign(kind.GetBits());
}

void TPosValidity::SetTableValidity(int recordId)
{
    SetValidity(Validities().TableValidity(), recordId);
}

void TPosValidity::SetProdValidity(int plu)
{
    SetValidity(Validities().ProductValidity(), plu);
}

void TPosValidity::SetChoiProdValidity(int recordId)
{
    SetValidity(Validities().ChoiProdValidity(), recordId);
}

void TPosValidity::SetAccountsValidity(int recordId)
{
    SetValidity(Validities().AccountValidity(), recordId);
}

void TPosValidity::SetPaymentValidity(int recordId)
{
    SetValidity(Validities().PaymentValidity(), recordId);
}

void TPosValidity::SetValidityMode(int mode)
{
    FValidityMode = mode;
    for (int *field : {&FCardsMode, &FUsersMode, &FTablesMode, &FProdMode, &FPromoMode, &FKeyboardMode, &FChoiProdMode,
                       &FAccountsMode, &FPaymentMode, &FLKPPosValidityMode, &FCCWizPosValidityMode,
                       &FCCWizFuncPosValidityMode})
        *field = mode;
}
