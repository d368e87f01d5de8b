#pragma once
#include "core/FormTallricPage.h"
#include "foundation/qDBClasses.h"
#include "till-config/FunctionEditor.h"

#include <QString>
#include <memory>

class QPushButton;
class QTreeView;
class TKeyGen;
class TTable;
class TqDataSourceEx;

// One voucher type of rtVoucherTypes.DBF (ID, NAME).
class TPromoVoucherType : public TqDBObject {
public:
    void SaveToDataSet(TTable &dataSet) override;
};

// The voucher types of the retail folder. VoucherTypeList is read once, when the module is made;
// Rows follow the table and feed the grids. Failures raise EPromoRuleTableError "Can not <action>
// rtVoucherTypes.DBF. Reason: ...".
class TDmPromoVoucherData {
public:
    // The installation's retail folder and record-ID generator.
    TDmPromoVoucherData();
    TDmPromoVoucherData(const QString &folder, TKeyGen *keyGen);
    ~TDmPromoVoucherData();
    TDmPromoVoucherData(const TDmPromoVoucherData &) = delete;
    TDmPromoVoucherData &operator=(const TDmPromoVoucherData &) = delete;

    TTable &Table() { return *FTable; }
    TqDBObjectList VoucherTypeList{ItemClassOf<TPromoVoucherType>()};
    TqDBObjectList &Rows() { return FRows; }

    // A new type (its ID from the generator's entry for the table), or the name of the type
    // `id`; the ID stored. A failure cancels the generated ID and the row edit.
    int SaveVoucherType(const QString &name, bool isNew, int id = 0);
    // Deletes the row of the type.
    void DeleteVoucherType(int id);
    // Reads Rows again from the table.
    void Reload();

private:
    std::unique_ptr<TTable> FTable;
    TKeyGen *FKeyGen;
    TqDBObjectList FRows{ItemClassOf<TPromoVoucherType>()};
};

// Creates an empty rtVoucherTypes.DBF with its index "ID".
void CreateVoucherTypesTable(const QString &folder);

// The grid of voucher types ("Id", "Name"), read only.
class TFrameVoucherType : public QWidget {
public:
    TFrameVoucherType(TDmPromoVoucherData &data, QWidget *owner = nullptr);
    ~TFrameVoucherType() override;
    QTreeView *VoucherGrid() const { return FGrid; }
    TqDataSourceEx &Source() const { return *FSource; }
    TqObject *Focused() const;
    void Focus(int id);
    void SetColumns();

private:
    std::unique_ptr<TqDataSourceEx> FSource;
    QTreeView *FGrid;
};

// "Voucher Type": the name of a voucher type.
class TFormVoucherTypeEditor : public TFormCommonNameEditor {
public:
    explicit TFormVoucherTypeEditor(QWidget *owner = nullptr);
};

// The voucher types page.
class TFormVoucherPage : public TFormTallricPage {
public:
    explicit TFormVoucherPage(QWidget *owner = nullptr);
    ~TFormVoucherPage() override;

    void AfterConstruction() override;
    void LanguageChanged(int languageIndex) override;
    TCommandSet AccessibleCommands() const override;
    bool GetCommandEnable(int command) const override;
    QAbstractItemView *MainGrid() const override;
    void Add() override;
    void Change() override;
    void Delete() override;

    TFrameVoucherType &Frame() const { return *FFrame; }
    TDmPromoVoucherData *Data() const { return FData.get(); }
    // The voucher types to show in place of the installation's; given before AfterConstruction.
    void UseData(std::unique_ptr<TDmPromoVoucherData> data) { FData = std::move(data); }

private:
    void EditRecord(bool isNew);
    void Open();

    std::unique_ptr<TDmPromoVoucherData> FData;
    TFrameVoucherType *FFrame = nullptr;
    bool FEditing = false;
};

// The chooser of a voucher type.
class TFormSelectVoucherType : public TFormTallricDialog {
public:
    explicit TFormSelectVoucherType(TDmPromoVoucherData &data, QWidget *owner = nullptr);
    ~TFormSelectVoucherType() override;
    // Starts on `id` when above 0 and there; on "Select" true with `id` the focused row's ID.
    bool Select(int &id);
    // The focused row's name; empty when none.
    QString GetSelectedName() const;
    QPushButton *SelectButton() const { return FSelect; }
    TFrameVoucherType &Frame() const { return *FFrame; }

private:
    void UpdateButton();

    TFrameVoucherType *FFrame;
    QPushButton *FSelect;
};

// The chooser the promotions page made; null while there is none.
extern TFormSelectVoucherType *FormSelectVoucherType;
