#pragma once
#include "products/PriceGridView.h"
#include "products/ProductFilterFrames.h"

#include <QList>
#include <memory>

class QCheckBox;
class QDockWidget;
class TProductDataSource;
class TProductGroupDataSource;

// Cell styles of the price pages, by the colour shapes of their "Preferences" panels.
enum TConceptPriceStyle : int { cpsDefaultPrice = 1, cpsConceptPrice = 2, cpsDifferentPrice = 3 };

// The products, alone or under their groups, with their prices for the ticked concepts: level
// n with VAT in tag 100 + 2n - 1, without VAT in 100 + 2n. A price typed in a cell becomes that
// level's concept price of every ticked concept and is stored at once; cells are coloured by
// where their price comes from.
class TFormConceptPrices : public TFormWithProductFilters {
public:
    static constexpr int DIFFERENT_SHOWN_TAG = 117;
    static constexpr int DIFFERENT_HIDDEN_TAG = 118;

    explicit TFormConceptPrices(QWidget *owner = nullptr);
    ~TFormConceptPrices() override;

    void AfterConstruction() override;
    TCommandSet AccessibleCommands() const override { return NavigationCommands; }
    bool CanNavigate(int direction) const override;
    void Navigate(int direction) override;

    // The concepts ticked in the tree, by ID.
    QList<int> TickedConcepts() const;
    // The style of a cell of the grid (TConceptPriceStyle, 0 the plain style).
    int CellStyleOf(const TqObject &object, bool isGroup, int tag) const;
    void SetGrouped(bool grouped);
    void SetShowDifferent(bool shown);

    TProductDataSource &ProductDataSource() const { return *FProductDataSource; }
    TProductGroupDataSource &GroupDataSource() const { return *FGroupDataSource; }
    TPriceRows &GridModel() const { return *FModel; }

    TFrameConceptCheckTree *ConceptTree;
    QCheckBox *GroupedBox, *ShowDifferentBox;
    TPriceGridView *Grid;
    TPriceColorShapes *ColorShapes;
    QDockWidget *PreferencesPanel;
    int DifferentColumn = -1;

protected:
    std::unique_ptr<TCustomFilterController> GetFilterControllerClass() override;

private:
    void ConceptsChanged();
    void ApplyColors();

    std::unique_ptr<TProductDataSource> FProductDataSource;
    std::unique_ptr<TProductGroupDataSource> FGroupDataSource;
    std::unique_ptr<TPriceRows> FModel;
};

// The price level names of Sales.ini, "PRICE LEVEL n" where none is set.
QString PriceLevelCaption(int level);
// Colours of the price pages kept per page: "<name>Color" in the page's section.
QColor LoadPageColor(const TTallricForm &page, const QString &name, const QColor &fallback);
void StorePageColor(const TTallricForm &page, const QString &name, const QColor &colour);
