#pragma once
#include "core/FormTallricPage.h"
#include "foundation/qComputedRows.h"
#include "products/CSVFileImporter.h"
#include "products/PricesData.h"

#include <QCalendarWidget>
#include <QSet>
#include <functional>
#include <memory>

class QMenu;
class QTreeView;
class TGridPrintPage;
class TReport;

// The planner grid's columns: the product facts, the hidden ID, then per price level its default
// and new price, bonus and commission. Rows are the planned prices of the shown days, by day,
// then by product name, until the user sorts; new prices, bonuses and commissions are edited in
// place and stored at once.
namespace PricePlanner {
enum : int {
    colDate, colPLU, colArticle, colDescription, colBrand, colDepartment, colCategory, colVariety,
    colSelector1, colSelector2, colSelector3, colSelector4, colID, colLevels,
    colCount = colLevels + 48,
};
// The kind and level (0..7) of a level column; false for the others.
enum TLevelKind { lkPrice, lkBonus, lkComission };
bool LevelColumn(int column, TLevelKind &kind, int &level, bool &isNew);
// The commission choices: number and percentage text; 1 always, 2 to 5 up to the first 0 %.
QList<QPair<int, QString>> ComissionChoices();
QString ComissionText(int number);
// The grid's columns in the current language.
std::vector<TqColumn> Columns();
// A planned price's row values, in column order.
QVariantList RowValues(const TPrices &entry);
} // namespace PricePlanner

// The calendar of the planner: days with planned prices on red, any number of days selected
// (Ctrl+click adds or removes a day, Shift+click selects the days up to the clicked one).
class TPlannerCalendar : public QCalendarWidget {
public:
    explicit TPlannerCalendar(QWidget *parent = nullptr);
    const QSet<QDate> *Marked = nullptr;
    QSet<QDate> SelectedDays;
    // Selects exactly these days (a click without keys selects one).
    void SelectDays(const QSet<QDate> &days);
    std::function<void()> OnSelectionChanged;
    // Paints the days again (the marks changed).
    void Redraw() { updateCells(); }

protected:
    void paintCell(QPainter *painter, const QRect &rect, QDate date) const override;

private:
    void DayClicked(QDate date);
    QDate FAnchor;
};

// The price planner page: a month calendar on top and the planned prices of the chosen days below.
class TPricePlannerView : public TFormTallricPage {
public:
    explicit TPricePlannerView(QWidget *owner = nullptr);
    ~TPricePlannerView() override;
    void AfterConstruction() override;
    TCommandSet AccessibleCommands() const override;
    bool GetCommandEnable(int command) const override;
    void Add() override;
    void Change() override;
    void Delete() override;
    void Preview() override;
    void Print() override;
    void OnBarcode(const QString &code, double quantity) override;
    void LanguageChanged(int languageIndex) override;

    // The planned price of the product for AFrom: existing or new (from the current values). An
    // existing one is reset to the current values when `ask` is false or the user agrees; stored
    // when `store`. Null when the product can't be found.
    TPrices *AddProduct(int plu, bool store, bool ask);
    // "Select Products", "Import *.csv file", "&Change date", "&Delete selected items".
    void SelectProducts();
    void ImportCSVFiles();
    void ImportCSVFiles(const QStringList &fileNames);
    void ChangeDate();
    void DeleteSelectedItems();
    void MoveSelectedToNewDate(const QDate &newDate);
    // Shows the calendar's days.
    void SelectDays(const QSet<QDate> &days);
    void RefreshList();
    TPrices *GetSelectedPrice() const;
    QList<TPrices *> SelectedPrices() const;
    // The report of the grid as it prints.
    void BuildReport(TReport &report) const;

    TPricesData &Data() { return *FData; }
    TCSVFileList &CSVFileList() { return FCSVFileList; }
    TqComputedRows *Model() const { return FModel.get(); }
    // The planned price a row of the grid shows; none for no row.
    TPrices *Row(int row) const;
    QDate AFrom, AUntil;
    TPlannerCalendar *DateNavigator;
    QTreeView *NewPriceGrid;
    QMenu *AddMenu;   // "Select Products", "Import *.csv file"

private:
    void ShowDaysAfterChange(const QSet<QDate> &days);
    std::unique_ptr<TPricesData> FData;
    // Edits in the grid need the same right as the Change command.
    bool CanEdit() const { return (AccessibleCommandSet() & CommandBit(CMD_CHANGE)) != 0; }
    bool WriteCell(int node, int column, const QVariant &value);
    std::unique_ptr<TqComputedRows> FModel;
    TCSVFileList FCSVFileList;
    bool ImportCSV = false;
};
