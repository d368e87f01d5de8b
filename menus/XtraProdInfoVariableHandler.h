#pragma once
#include "menus/ProductExtraInfo.h"

#include <QString>
#include <QStringList>
#include <QVariant>
#include <memory>

class TProductInfo;

// The report variables of a dish's allergens and extra information, shared by the menu,
// planner, plate and production prints:
//   ALLERGEN_<allergen name>   the product's state of that allergen: 0 unknown, 1 not
//                              contained, 2 contained
//   ALLERGEN_NOT_NO            the allergens not declared absent, "Gluten (J), Milk (O)"
//   X_<field description>      the value of that extra-information field
//   X_ALLERGEN_NOT_NO          the allergen fields of the extra information whose value is not
//                              "N": "Nuts (j)"
// Names are compared without regard to case; every other name, and X_ names of a product
// without extra-information row, give Null.
class TXtraProdInfoVariableHandler {
public:
    // On the sales data folder.
    TXtraProdInfoVariableHandler();
    explicit TXtraProdInfoVariableHandler(const QString &salesDir);
    virtual ~TXtraProdInfoVariableHandler();

    QVariant GetValue(const TProductInfo *productInfo, const QString &varName);
    // `states`: a mask of the allergen states (bit 1 << state) that are listed.
    QString ConstructAllergenProdInfo(const TProductInfo &productInfo, int states) const;
    // Over the product last looked up in ProductExtraInfo.
    QString ConstructAllergenXInfo(int states) const;

    static constexpr int NotNoStates = (1 << 0) | (1 << 2);   // unknown and contained

    QStringList slAllergens;          // the fourteen allergen names, allergen 1 first
    QStringList slAllergensXInfo;     // descriptions of the allergen fields of the extra information
    std::unique_ptr<TProductExtraInfo> ProductExtraInfo;

protected:
    virtual QString GetSalesDir() const;

private:
    void Load(const QString &salesDir);
    QString FSalesDir;
};

// The program's one handler, made on first use (its tables are read then).
TXtraProdInfoVariableHandler *XtraProdInfoVariableHandler();
// Frees it, so the next use reads the tables again.
void FreeXtraProdInfoVariableHandler();
