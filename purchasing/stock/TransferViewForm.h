#pragma once
#include "foundation/qBaseClasses.h"
#include "purchasing/stock/RetailStockDocuments.h"
#include "purchasing/stock/StockReportSetup.h"
#include "purchasing/stock/TransferArchive.h"

#include <QDate>
#include <functional>
#include <memory>

class QAction;
class QToolBar;
class TPackageList;
class TqDataSourceEx;

// One transfer header of the page: its grid values by column tag.
class TStockTransferViewRow : public TqObject {
public:
    enum : int { tvDate, tvSource, tvDestination, tvUserName, tvStation, tvClosed, tvID, tvState, tvPosID, tvFilterState, tvCount };
    QVariant GetValue(int valueIndex) const override { return Values.value(valueIndex); }
    int State() const { return Values.value(tvState).toInt(); }
    QVariantList Values;
};

// What the transfers page reads besides its tables.
struct TTransferViewSetup {
    TStockReportSetup Report;                       // folders, user and station names, StationShown
    QString RetailFolder;                           // the product packages
    std::function<QString(QDate)> ArchiveFolder;    // the archive month folder of a date

    static TTransferViewSetup Program();
};

// Deletes an open transfer (state 0) with its lines. Every row concerned is locked before the
// first write; a failure raises ETransferError "Can not delete the transfer. Reason: <table>:
// ..." with the rows as they were. False, nothing written, when the transfer is not there or no
// longer open.
bool DeleteStoredTransfer(const QString &stockFolder, int id);

// Page 44, the stock transfers: the headers of Transfer.db, open ones only until "Show closed
// transfers" is ticked; add and change through the transfer dialog, delete open ones, the
// transfer report, the transport document, and the monthly archive ("Backup", "Restore").
class TStockTransferViewForm : public TFormRetailStockDocuments {
public:
    enum : int { CMD_BACKUP = 12, CMD_RESTORE = 13 };

    explicit TStockTransferViewForm(QWidget *owner = nullptr, TTransferViewSetup setup = TTransferViewSetup::Program(),
                                    const TPosList *stations = nullptr);
    ~TStockTransferViewForm() override;

    void AfterConstruction() override;
    void OpenView() override;
    TCommandSet AccessibleCommands() const override;
    TCommandSet ConfigurableCommands() const override;
    QString CommandName(int command) const override;
    void ExecuteCommand(int command) override;
    void DisableCommands(TCommandSet commands) override;
    bool DoCommandEnable(int command) const override;
    bool GetCommandEnable(int command) const override;
    QList<QToolBar *> BarManager() const override;
    void Add() override;
    void Change() override;
    void Delete() override;
    void Preview() override;
    void Print() override;

    // Reads the transfers again, keeping the focused one when it is still shown (else the last
    // row); a table that can not be read is shown as its message and leaves the rows empty.
    void Reload() override;
    TStockTransferViewRow *Focused() const { return static_cast<TStockTransferViewRow *>(FocusedDocument()); }
    // Focuses the transfer's row; false when it is not shown.
    bool Focus(int id) { return FocusDocument(id); }
    // "Backup" and "Restore": ask the period, move, read the list again and name what did not move.
    void DoBackup();
    void DoRestore();
    // Whether the ID of Transfer.db is an integer the archive can keep (not auto-increment).
    bool ArchiveUsable() const { return FArchiveUsable; }
    // The product packages the transfer dialogs opened from here share; read on first use.
    TPackageList *PackageList();

    QAction *BackupAction() const { return FBackup; }
    QAction *RestoreAction() const { return FRestore; }
    TqObjectList &Transfers() { return FList; }

    // The dialogs and questions the commands run; tests answer them.
    std::function<int()> OnAddTransfer;
    std::function<int(int)> OnEditTransfer;
    std::function<void(QDate, QDate)> OnShowReport;
    std::function<bool(QDate &, QDate &)> OnAskPeriod;        // the archive's period
    std::function<void(int)> OnPrintTransportDoc;
    // Set on the archive before it runs; tests fail its writes.
    std::function<void(TTransferArchive &)> OnArchive;

protected:
    void FillFieldIndexes(TRetailStockDocumentFieldIndexes &indexes) override;

private:
    void UpdateArchiveActions();
    void RunArchive(bool backup);

    TTransferViewSetup FSetup;
    TqObjectList FList{ItemClassOf<TStockTransferViewRow>()};
    std::unique_ptr<TqDataSourceEx> FSource;
    std::unique_ptr<TPackageList> FPackageList;
    QToolBar *FArchiveBar;
    QAction *FBackup, *FRestore;
    bool FArchiveUsable = false;
};
