#pragma once
#include <QFrame>
#include <QList>
#include <QString>
#include <functional>

class QLineEdit;
class QListWidget;
class QToolButton;
class TBusinessUnit;
class TPosList;

// The business units of the installation to choose from. With several chosen, they must share
// their concepts: the first one chosen is the one the others are compared with, and the items
// whose concepts differ from it are drawn grey.
class TFrameBusinessUnitList : public QFrame {
public:
    // `stations` null: the data module's.
    explicit TFrameBusinessUnitList(QWidget *parent = nullptr, const TPosList *stations = nullptr);
    ~TFrameBusinessUnitList() override;

    bool MultiSelect() const { return FMultiSelect; }
    void SetMultiSelect(bool value);

    // Every unit with an ID above 0 whose name holds the filter text, by name; the selection
    // of units still listed is kept.
    void FillBusinessUnits();
    // Selects the first item only; its unit becomes the one compared with.
    void SelectFirst();
    int SelectionCount() const;
    // The selected units, in list order.
    QList<TBusinessUnit *> SelectedUnits() const;
    // Whether the selection may stand; a selected unit with other concepts than the first chosen
    // one is deselected (the first such in list order) and the answer is false.
    bool CanSelect();
    void SetFilterText(const QString &text);
    TBusinessUnit *FirstSelected() const { return FFirstSelected; }

    static bool SameConcepts(const TBusinessUnit &a, const TBusinessUnit &b);

    // After a click changed the selection; the page asks CanSelect.
    std::function<void()> OnSelectionClick;

    QListWidget *BusinessUnitList;
    QLineEdit *FilterEdit;
    QToolButton *ClearButton;

private:
    TBusinessUnit *UnitOf(int row) const;
    const TPosList *FStations;
    TBusinessUnit *FFirstSelected = nullptr;
    QString FFilterText;
    bool FMultiSelect = true;
    bool FFilling = false;
};
