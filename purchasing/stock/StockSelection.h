#pragma once
#include "core/FormTallricDialog.h"

#include <memory>

class QTreeWidget;
class TTable;

// "Select stock": the location tree of Stocks.db through the alias STOCKDATA; another dialog
// sets the caption, runs it and reads the chosen location on OK.
class TStockSelection : public TFormCommonEditor {
public:
    explicit TStockSelection(QWidget *owner = nullptr);
    ~TStockSelection() override;

    // OK (and a double click) takes the selected location; the root "STOCKS" or no selection
    // keeps the dialog open.
    bool CanCloseOnOk() override;

    int StockID = 0;
    QString StockName;   // names from the top-level location down, joined by " - "
    QString StockPath;
    int StockType = 0;

    QTreeWidget *Tree() const { return FTree; }

private:
    std::unique_ptr<TTable> FTable;
    QTreeWidget *FTree;
};
