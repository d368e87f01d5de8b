#pragma once
#include "foundation/QBits.h"

#include <QString>

class TCustomValidity;

// The stations one record is valid on, for the kind of record in use; the data module keeps the
// station modes read from Sales.ini in it.
class TPosValidity : public TQBits {
public:
    TPosValidity(const QString &dataPath, int size);

    const QString &DataPath() const { return FDataPath; }
    bool GetValid(int stationNumber) const { return GetBit(stationNumber - 1); }

    // All stations for record 0 or a kind that is off; else a copy of the record's set.
    void SetValidity(TCustomValidity &kind, int recordId);
    void SetTableValidity(int recordId);
    void SetProdValidity(int plu);
    void SetChoiProdValidity(int recordId);
    void SetAccountsValidity(int recordId);
    void SetPaymentValidity(int recordId);
    // One mode for every kind.
    void SetValidityMode(int mode);

    int FCardsMode = 0;
    int FUsersMode = 0;
    int FTablesMode = 0;
    int FProdMode = 0;
    int FPromoMode = 0;
    int FKeyboardMode = 0;
    int FChoiProdMode = 0;
    int FAccountsMode = 0;
    int FValidityMode = -1;
    int FPaymentMode = 0;
    int FLKPPosValidityMode = 0;
    int FCCWizPosValidityMode = 0;
    int FCCWizFuncPosValidityMode = 0;

private:
    QString FDataPath;
};
