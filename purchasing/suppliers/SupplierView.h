#pragma once
#include "core/FormTallricPage.h"
#include "foundation/qBaseClasses.h"

#include <functional>
#include <memory>

class QTreeView;
class TReport;
class TqDataSourceEx;

// "Report options" of the printed supplier list: bit 1 remarks, 2 delivery conditions, 4
// promotion info. After Cancel `options` is 0 and the answer false.
bool GetVendorsReportOptions(unsigned char &options, QWidget *owner = nullptr);

// One supplier row of the page: its grid values by column tag and whether it is in use.
class TSupplierRow : public TqObject {
public:
    QVariant GetValue(int valueIndex) const override { return Values.value(valueIndex); }
    QVariantList Values;
    bool InUse = false;
};

// The suppliers page: the suppliers of Vendors.DB not erased, added and changed through the
// supplier dialog, erased by flag, and printed as a list through the template "VendorReport".
class TNSupplierView : public TFormTallricPage {
public:
    explicit TNSupplierView(QWidget *owner = nullptr);
    ~TNSupplierView() override;

    void AfterConstruction() override;
    void LanguageChanged(int languageIndex) override;
    TCommandSet AccessibleCommands() const override;
    bool GetCommandEnable(int command) const override;
    QAbstractItemView *MainGrid() const override;
    void Add() override;
    void Change() override;
    void Delete() override;
    void Preview() override { RunReport(false); }
    void Print() override { RunReport(true); }

    // Reads the suppliers again; raises "Can not open table Vendors.DB. Reason: ..." when the
    // table does not open.
    void Reload();
    TSupplierRow *Focused() const;
    void Focus(int id);
    // The options asked, the template prepared over the listed suppliers with "FFlag"; false
    // after Cancel or a missing template.
    bool PrepareReport(TReport &report, bool &cancelled);

    // The dialogs the commands run; tests answer them.
    std::function<int()> OnAddSupplier;
    std::function<bool(int)> OnChangeSupplier;
    std::function<bool(unsigned char &)> OnReportOptions;

    QTreeView *Grid() const { return FGrid; }
    TqDataSourceEx &Source() const { return *FSource; }

private:
    void SetColumns();
    void RunReport(bool print);

    TqObjectList FRows{ItemClassOf<TSupplierRow>()};
    std::unique_ptr<TqDataSourceEx> FSource;
    QTreeView *FGrid;
};
