#pragma once
#include "foundation/qBaseClasses.h"
#include "purchasing/stock/RetailStockDocuments.h"

#include <QDate>
#include <functional>
#include <memory>

class QAction;
class QMenu;
class TqDataSourceEx;

// One count header of the page: its grid values by column tag.
class TStockCheckingRow : public TqObject {
public:
    enum : int { scDate, scDescription, scStock, scAccepted, scAcceptedBy, scAcceptStamp, scID, scStockID, scState, scCount };
    QVariant GetValue(int valueIndex) const override { return Values.value(valueIndex); }
    int State() const { return Values.value(scState).toInt(); }
    QVariantList Values;
};

namespace StockCount {
// Deletes an open count: its detail table first, then its header row. The header row is locked
// before anything goes, and a detail table another program holds keeps both: EStockCheckError
// "Can not delete record." with the reason on a second line. A detail table that is not there
// does not stop the header row from going. False, nothing written, when the count is not there
// or no longer open.
bool DeleteCount(const QString &stockFolder, int id);
// Closes an accepted count (state 2). False, nothing written, when it is not there or not
// accepted. A table that does not read or a row another program holds raises EStockCheckError
// "Can not close the stock count. Reason: rtStockCheck.DBF: ...".
bool CloseCount(const QString &stockFolder, int id);
} // namespace StockCount

// Page 37, the stock counts: the headers of rtStockCheck.DBF with their location's path; add a
// count and enter it at once, open one, delete an open one, close an accepted one from the grid
// menu, and the stock checking report over a date range.
class TStockCheckingView : public TFormRetailStockDocuments {
public:
    // `stockFolder` empty: the data module's.
    explicit TStockCheckingView(QWidget *owner = nullptr, QString stockFolder = QString());
    ~TStockCheckingView() override;

    void AfterConstruction() override;
    TCommandSet AccessibleCommands() const override;
    bool GetCommandEnable(int command) const override;
    void Add() override;
    void Change() override;
    void Delete() override;
    void Preview() override;

    // Reads the counts again; a table that can not be read is shown as its message and leaves the
    // rows empty.
    void Reload() override;
    TStockCheckingRow *Focused() const { return static_cast<TStockCheckingRow *>(FocusedDocument()); }
    // "Close document" on the focused row: a beep unless it is accepted.
    void CloseDocument();
    // The grid menu at a cell: only on an accepted count; a beep elsewhere.
    bool ShowGridMenu(const QPoint &at) override;

    TqObjectList &Counts() { return FList; }
    const QString &StockFolder() const { return FStockFolder; }

    // The dialogs and questions the commands run; tests answer them.
    std::function<int()> OnAddCount;
    std::function<bool(int)> OnEditCount;
    std::function<void(QDate, QDate)> OnShowReport;

protected:
    void FillFieldIndexes(TRetailStockDocumentFieldIndexes &indexes) override;

private:
    // Another station changed the count meanwhile: a beep, and the rows as they are now.
    void ShowChangedElsewhere(int id);

    QString FStockFolder;
    TqObjectList FList{ItemClassOf<TStockCheckingRow>()};
    std::unique_ptr<TqDataSourceEx> FSource;
    QAction *FCloseAction;
};
