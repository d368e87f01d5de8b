#pragma once
#include <QByteArray>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <bitset>
#include <functional>
#include <typeinfo>
#include <vector>

class TBaseSelection;
class TReportDataModule;
class TReportFilter;
class TReportFrame;
class TReportGridView;
class TReportSettings;
class TReportStream;
class TSelections;

// The data kinds: the one numbering shared by the day-data modules, the filter items, the
// dimension headers and the reports.
enum TReportDataKindNumber : int {
    rdSales = 0,      // tickets of the journal
    rdCheck = 1,      // check (clocking) records
    rdTables = 2,     // open table orders
    rdStock = 3,      // stock movements
    rdEntrance = 4,   // entrance actions
    rdRooms = 5,      // open room orders
    rdCheckEx = 6,    // extended check records
    rdClients = 7,    // open client orders
};

// A set of data kinds (0 to 255).
using TReportDataTypeSet = std::bitset<256>;

// One record handed down a report tree: a pointer to the data module's record object (reused for
// every record; a report copies what it keeps) with its type, so a report reads it as the type the
// data kind promises and gets nullptr for any other.
class TReportRecord {
public:
    TReportRecord() = default;
    template <class T>
    TReportRecord(T *record) : FRecord(record), FType(record ? &typeid(T) : nullptr) {}

    template <class T>
    T *As() const { return FType && *FType == typeid(T) ? static_cast<T *>(FRecord) : nullptr; }
    bool IsNull() const { return !FRecord; }

private:
    void *FRecord = nullptr;
    const std::type_info *FType = nullptr;
};

// A report: a node of a report tree. The root (the group report) owns the report filter and runs
// the data pump; every record it accepts flows down the tree of sub-reports, and every report
// builds its own views in the preview window. Reports list their sub-reports without owning them.
// See docs/report-framework.md for which steps reach the whole tree and which the direct
// sub-reports only.
class TBaseReport {
public:
    // `owner` is the report above (nullptr for the root), which lists this one; `viewList` holds
    // the selection forms of the page that runs the report.
    TBaseReport(TBaseReport *owner, TSelections *viewList);
    virtual ~TBaseReport();
    TBaseReport(const TBaseReport &) = delete;
    TBaseReport &operator=(const TBaseReport &) = delete;

    // --- the tree ---
    TBaseReport *ReportOwner() const { return FReportOwner; }
    const std::vector<TBaseReport *> &Reports() const { return FReportList; }
    void AddReport(TBaseReport *report);
    void DelReport(TBaseReport *report);

    // Runs the report: the call goes to the root, which prepares every direct sub-report, gathers
    // when its data are not valid and then lets each build its views in `view`. Answers whether
    // this report's data are valid.
    bool CreateReport(TReportFrame *view);

    // Whether this report's and every sub-report's data are complete.
    bool GetDataValid() const;
    // Sets the whole subtree's flag; false also drops the data gathered (ResetReportData).
    void SetDataValid(bool value);
    bool ReportDataReady() const { return GetDataValid(); }

    // What the last gathering could not read (a damaged journal), one line a failure naming the
    // day. Not empty: the data are incomplete, which the preview window says. Kept by the root and
    // answered by any report; cleared when the data are dropped or gathered anew.
    const QStringList &DataReadErrors() const;
    bool DataIncomplete() const { return !DataReadErrors().isEmpty(); }
    // The data pump notes each failure on the report it feeds.
    void AddDataReadError(const QString &text);

    // --- the entry points of the data pump, called on the root ---
    void PreProcessData(int refID, int dataType, TReportDataModule *dataModule);
    void ProcessData(int refID, int dataType, const TReportRecord &data);
    // Whether this report or a sub-report reads the product lines' properties from the product
    // list: when none does, the pump reads the tickets without them (and without the list).
    bool ProductPropertiesUsed() const;
    // A closing record after the last day: ProcessData with EndData set for the whole tree.
    void ProcessEndData(int refID, int dataType, const TReportRecord &data);
    void OnDataEnd();
    bool EndData() const { return FEndData; }

    // --- settings, stored with the report record ---
    // Reads the report's own settings from the bytes of its record. A stream that ends early or
    // holds a count larger than its bytes logs one line with the report's ID and title; the kind
    // decides what it keeps (settings keep what was read, a filter stays as it was). Nothing is
    // written back here.
    void LoadSettings(const QByteArray &bytes);
    QByteArray SaveSettings() const;

    TReportSettings *Settings() const { return FSettings; }
    int ExpandedLevel() const { return FExpandedLevel; }
    void SetExpandedLevel(int value);
    const QString &PrinterPage() const { return FPrinterPage; }
    int Orientation() const { return FOrientation; }
    int GrayShading() const { return FGrayShading; }
    // Stores the page settings the user chose in the preview and raises OnSavePrinterSetup.
    void SavePrinterSetup(const QString &data, int orientation, int grayShading);
    // Sets the page settings loaded from the report record (raises nothing).
    void SetPrinterSetup(const QString &data, int orientation, int grayShading);

    TReportDataTypeSet DataTypeSet() const { return FDataTypeSet; }
    TBaseSelection *UI() const;
    TSelections *UIOwner() const { return FUIOwner; }
    bool Changed() { return GetChanged(); }

    // The report record's fields.
    int ID = 0;
    int TypeID = 0;
    QString Title;
    bool UICommands = false;   // the page's record commands apply (the detail report)
    int UserID = 0;

    std::function<void(TBaseReport &report, const QString &pageSettings, int orientation, int grayShading)>
        OnSavePrinterSetup;
    std::function<void(TBaseReport &report, int level)> OnChangeExpandLevel;

    // --- what the report kinds give ---
    // Whether the report's own settings differ from the stored ones.
    virtual bool GetChanged() = 0;
    // Gathers the data (the root runs the pump); false when it did not complete.
    virtual bool GetReportData() { return false; }
    virtual void ResetReportData() {}
    // Before a day of one data module is read; false keeps it from the direct sub-reports.
    virtual bool DoPreProcessData(int refID, int dataType, TReportDataModule *dataModule) { return true; }
    // Consumes one record; false keeps it from the sub-reports.
    virtual bool DoProcessData(int refID, int dataType, const TReportRecord &data) { return true; }
    // Prepares a run (dimension headers, cubes).
    virtual void OnStartReport() {}
    virtual void DoDataEnd() {}
    // The data kinds of this report and every sub-report.
    virtual TReportDataTypeSet GetDataTypeSet();
    // Whether this report reads the properties a ticket's product lines take from the product list
    // (group, brand, department, category, variety, selectors, supplier); a kind that reads its
    // tickets without them says no. True by default.
    virtual bool UsesProductProperties() const { return true; }
    virtual void SetSettings(TReportSettings *value) { FSettings = value; }
    // Recomputes this report's own data kinds from its settings.
    virtual void UpdateDataTypeSet() {}
    virtual void FillReportData(TReportGridView *view) {}
    virtual void LoadFromStream(TReportStream &stream) = 0;
    virtual void SaveToStream(TReportStream &stream) const = 0;
    // Shows the report's selection form and makes it the form's active report.
    virtual void Open();
    virtual void Close() {}
    // Builds the report's views in the preview window.
    virtual void GetReport(TReportFrame *view) {}
    // Seen by every report of the tree before a record is processed; the base passes it on.
    virtual void BeforeProcessData(int refID, int dataType, const TReportRecord &data, bool endData);
    // The proposed spreadsheet file name: the root's Title with ".xlsx"; below the root, the
    // owner's name with "_" and the Title before its last "." (a name without a dot unchanged).
    virtual QString DefaultExcelName() const;
    // The report filter this report owns: the group report's; none for the others. The preview
    // window marks a page "Active filter" when the filter of a report's owner is active.
    virtual const TReportFilter *OwnedFilter() const { return nullptr; }
    // The record commands of the page that shows the report.
    virtual void Add() {}
    virtual void Change() {}
    virtual void Delete() {}
    virtual void First() {}
    virtual void Prior() {}
    virtual void Next() {}
    virtual void Last() {}
    virtual void Seek() {}
    virtual bool Modified() { return false; }
    virtual void ResetChanges() {}
    // Around the spreadsheet export of one of the report's views.
    virtual void BeforeExportReport(TReportGridView *view) {}
    virtual void AfterExportReport(TReportGridView *view) {}

protected:
    void SetUI(TBaseSelection *form);
    void SetDataTypeSet(const TReportDataTypeSet &set) { FDataTypeSet = set; }

    TReportDataTypeSet FDataTypeSet;
    bool FReportDataValid = false;
    bool FEndData = false;

private:
    std::vector<TBaseReport *> FReportList;   // not owned
    TBaseReport *FReportOwner = nullptr;
    TSelections *FUIOwner = nullptr;
    QPointer<TBaseSelection> FSelectionView;
    TReportSettings *FSettings = nullptr;     // the kind's own object
    QStringList FDataReadErrors;              // the root's
    int FExpandedLevel = 0;
    QString FPrinterPage;
    int FOrientation = 0;
    int FGrayShading = 0;
};

// A file name's safe form of a report title: one path component, so "Sales 1/2" cannot name a
// folder.
QString ReportFileNamePart(const QString &title);
