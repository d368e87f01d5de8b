#pragma once
#include "foundation/Money.h"
#include "products/PriceGridView.h"
#include "products/ProductFilterFrames.h"

#include <QDate>
#include <QDialog>
#include <array>
#include <memory>
#include <optional>

class QCalendarWidget;
class QCheckBox;
class QDockWidget;
class QListWidget;
class QTableWidget;
class TFrameBusinessUnitList;
class TGroupRaiseDiscountDataSource;
class TProductRaiseDiscountSource;

// What the multi-change applies to each row: the two boxes always, a level's discount and
// actual price only where given.
struct TPriceChangeValues {
    bool Rounded = false;
    bool Default = false;
    std::array<std::optional<Money>, 8> Discount{};
    std::array<std::optional<Money>, 8> Actual{};
};

// "Change": one discount percent or actual price per price level, "Rounded" and "Default", for
// all selected rows. In a level either the discount or the actual price can be typed.
class TformPriceChangeMulti : public QDialog {
public:
    explicit TformPriceChangeMulti(QWidget *parent = nullptr);

    // Unticks both boxes and empties every cell.
    void Clear();
    bool getRounded() const;
    bool getDefault() const;
    // Level 1 to 8; none for an empty cell.
    std::optional<Money> GetDiscount(int level) const;
    std::optional<Money> GetActual(int level) const;
    TPriceChangeValues Values() const;

    QTableWidget *Grid;
    QCheckBox *RoundedBox, *DefaultBox;

private:
    std::optional<Money> Cell(int level, int column) const;
    void CellChanged(int row, int column);
};

// The raise and discount page: for the chosen business units, one of their concepts and a
// valid-from day, a discount percent or an actual price per price level for groups and products,
// stored at once in PriceRaiseDiscount.DBF. Groups are the top rows with their products below.
class TFormPriceRaiseDiscount : public TFormWithProductFilters {
public:
    static constexpr int DOCK_LAYOUT_VERSION = 2;

    explicit TFormPriceRaiseDiscount(QWidget *owner = nullptr);
    ~TFormPriceRaiseDiscount() override;

    void AfterConstruction() override;
    int GetDockManagerLayoutFileVersion() const override { return DOCK_LAYOUT_VERSION; }
    TCommandSet AccessibleCommands() const override { return CommandBit(CMD_CHANGE) | NavigationCommands; }
    bool GetCommandEnable(int command) const override;
    bool CanNavigate(int direction) const override;
    void Navigate(int direction) override;
    // Asks for the values and applies them to the selected rows.
    void Change() override;

    // The selected group rows, then the selected products of every expanded group, get the values,
    // saved as one change (a very big one in blocks of a thousand records); a failed save is shown
    // with the row it stopped at, and nothing of its block or after is written.
    void ApplyChange(const TPriceChangeValues &values);
    // Refused with a message while no business unit is selected.
    bool CheckBusinessUnitSelected() const;
    // The business units' concepts, once each in the order met; the first is chosen.
    void FillConceptList();
    // One entry per selected business unit with the day and the chosen concept.
    void SetLocationProperties();
    void BusinessUnitClicked();
    void SetDay(const QDate &day);
    int ChosenConcept() const;
    int CellStyleOf(const TqObject &object, bool isGroup, int tag) const;
    // Redraws the grid (the tables changed on disk).
    void RefreshPrices();

    TProductRaiseDiscountSource &ProductSource() const { return *FProductRaiseDiscountSource; }
    TGroupRaiseDiscountDataSource &GroupSource() const { return *FGroupRaiseDiscountDataSource; }
    TPriceRows &GridModel() const { return *FModel; }
    // Made on first use, kept while the page lives.
    TformPriceChangeMulti &ChangeDialog();

    TFrameBusinessUnitList *BusinessUnits;
    QListWidget *LocationConcepts;
    QCalendarWidget *DateNavigator;
    TPriceGridView *LocationPricesGrid;
    TPriceColorShapes *ColorShapes;
    QDockWidget *BusinessUnitsPanel, *PreferencesPanel;

protected:
    std::unique_ptr<TCustomFilterController> GetFilterControllerClass() override;

private:
    void ApplyColors();

    std::unique_ptr<TProductRaiseDiscountSource> FProductRaiseDiscountSource;
    std::unique_ptr<TGroupRaiseDiscountDataSource> FGroupRaiseDiscountDataSource;
    std::unique_ptr<TPriceRows> FModel;
    QDate FDay;
    TformPriceChangeMulti *FChangeDialog = nullptr;
};
