#pragma once
#include "foundation/qDBClasses.h"

#include <QMap>
#include <QString>
#include <QVariant>
#include <memory>

class TField;
class TTable;

// One extra-information field of the products (a row of ProdExtraFields.DBF): its description,
// the column of ProdExtraInfo.DBF that holds its values, and the value of the product last
// looked up.
class TExtInfoHeaderItem : public TqDBObject {
public:
    void LoadFromDataSet(TTable &dataSet) override;
    void SaveToDataSet(TTable &) override {}

    QVariant Value() const { return FValue; }

    QString FFieldName;
    int FDataType = 0;
    int FDecimals = 0;
    bool FIsAllergen = false;
    TField *FField = nullptr;     // the column in the open value table, found on first use
    QVariant FValue;
};

// The products' extra-information fields (allergen declarations, nutritional values...) and the
// values of one product at a time. Both tables are kept by the product editor and only read
// here; a missing or damaged table gives no fields or Null values, with the error logged.
class TProductExtraInfo : public TqDBObjectList {
public:
    // The data folder of the data module.
    TProductExtraInfo();
    explicit TProductExtraInfo(const QString &dataFolder);
    ~TProductExtraInfo() override;

    TExtInfoHeaderItem *GetItems(int index) const;
    // Reads the product's row into every field's Value; false (every value Null) when the
    // product has no row or there is no value table.
    bool FindProductInfo(int plu);
    // The current value of the field with that description, compared without regard to case;
    // Null when no field has it.
    QVariant GetFieldValueByName(const QString &fieldName) const;
    // The description of the field stored in that column (any letter case); empty when none.
    QString GetFieldDescByFieldName(const QString &fieldName) const;
    bool HasValueTable() const;

protected:
    bool BeforeLoadItem(TTable &dataSet) override;

private:
    void OpenValueTable(const QString &dataFolder);
    void ClearValues();

    std::unique_ptr<TTable> FDefinitions;
    std::unique_ptr<TTable> FValSet;
    QMap<QString, TExtInfoHeaderItem *> slSortedList;            // upper-case description -> field
    QMap<QString, TExtInfoHeaderItem *> slSortedFieldNameList;   // upper-case column -> field
};
