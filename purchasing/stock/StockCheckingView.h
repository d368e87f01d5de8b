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
// Deletes an open count, as the page shows it: its header row, then its detail table. The header
// row is held through the document layer before anything goes, and a detail table another
// program holds keeps both: EStockCheckError "Can not delete record." with the reason on a second
// line. A detail table that is not there does not stop the header row from going. A count that
// is gone or no longer open (accepted meanwhile) is refused: "Can not delete the stock count.
// Reason: rtStockCheck.DBF: the count has been accepted meanwhile", nothing written. True when
// deleted.
bool DeleteCount(const QString &stockFolder, int id);
// Closes an accepted count (state 2), refused in the same way when it is gone or no longer
// accepted ("... the count has been closed meanwhile"). A table that does not read or a row
// another program holds raises EStockCheckError "Can not close the stock count. Reason:
// rtStockCheck.DBF: ...". True when closed.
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
    // A command refused (the count changed at another station meanwhile, a table busy): the
    // reason, and the rows as they are now.
    void ShowRefusal(const QString &reason, int id);

    QString FStockFolder;
    TqObjectList FList{ItemClassOf<TStockCheckingRow>()};
    std::unique_ptr<TqDataSourceEx> FSource;
    QAction *FCloseAction;
};
