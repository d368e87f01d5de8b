#pragma once
#include "platform/report/ReportData.h"
#include "platform/report/ReportObjects.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <memory>
#include <vector>

class Exception;
class IPublishedObject;
class QWidget;
class TReport;
class TReportEngine;
struct TReportBand;

// The value an object-valued published value answers (the customer of a document): templates read
// through it with a path such as "Customer.Address.City". The kind it is published with is not
// looked at.
QVariant ReportObjectValue(const IPublishedObject *object);

// The objects of one nesting level as a data set of the engine's report: level 0 holds the data
// object alone, level n + 1 the entries of the current object of level n. Data bands of the
// template read it by their kind (master data level 1, detail data 2 ...); the objects' values
// are read by the names their classes publish.
class TRepEngUserDataSet : public IReportDataSet {
public:
    // `data` is the data object of level 0 (the set has no parent then).
    TRepEngUserDataSet(TReportEngine &engine, int level, TRepEngUserDataSet *parent, const IPublishedObject *data = nullptr);
    ~TRepEngUserDataSet() override;
    TRepEngUserDataSet(const TRepEngUserDataSet &) = delete;
    TRepEngUserDataSet &operator=(const TRepEngUserDataSet &) = delete;

    TReportEngine &ReportEngine;
    int CurrentPos = 0;                  // the current object in Items
    TRepEngUserDataSet *const Parent;    // one level up; none for level 0
    const int Level;

    // The name the set has in the engine's report.
    QString Name() const;
    // The objects of the level: the data object alone at level 0, else the entries of the
    // parent's current object (none when that is no list).
    const IReportObjectList *Items() const;
    const IPublishedObject *CurrentItem() const;

    void First() { CurrentPos = 0; }
    void Next() { ++CurrentPos; }
    void Prior() { --CurrentPos; }
    bool Eof() const;

    // A value of the object the report is printing at this level: "Number", a path through
    // object values "Customer.Address.City", or "::Total" for the level above (each leading "::"
    // climbs one level; on level 0 it is dropped). Null for a name the object does not publish.
    QVariant GetValue(const QString &name);

    // IReportDataSet: rows are the objects of Items; a detail's parent row moves the parent's
    // current object.
    int FieldIndex(const QString &name) override;
    int RowCount() override;
    QVariant Value(int row, int field) override;
    void SetParentRow(int parentRow) override;

private:
    QVariant ValueAt(int row, const QString &name);

    std::unique_ptr<IReportObjectList> FData;   // level 0: a list holding the data object alone
    QStringList FNames;                         // names asked for, by field index
    QHash<QString, int> FNameIndex;
};

// Prints a business object (a sales document, a supplier invoice) through a report template
// without a database: each nesting level of the object becomes a data set of the report, the
// template's data bands are bound to the levels by their kind, and names in the template's texts
// read the published values of the objects being printed:
//
//     TReportEngine engine(templateFile, &invoice);
//     engine.SetOnError([this](TReportEngine &, const Exception &e) { ShowError(e.Message()); });
//     engine.Preview(this);
//
// In the template, "[Number]" reads the object of the band's own level, "[::Total]" the level
// above, "[1::Number]" the current object of level 1 and "[0::Customer.Name]" the data object;
// values come typed (money as numbers, dates as dates) and are never evaluated.
class TReportEngine {
public:
    using TErrorEvent = std::function<void(TReportEngine &engine, const Exception &error)>;

    // The data object is not owned and must outlive the engine's use of it.
    TReportEngine(const QString &reportFileName, const IPublishedObject *reportData);
    ~TReportEngine();
    TReportEngine(const TReportEngine &) = delete;
    TReportEngine &operator=(const TReportEngine &) = delete;

    const QString &FileName() const { return FFileName; }
    void SetFileName(const QString &fileName);
    const IPublishedObject *Data() const { return FData; }
    void SetData(const IPublishedObject *data);
    TReport &FastReport() const { return *FFastReport; }
    bool Prepared() const { return FPrepared; }
    const std::vector<std::shared_ptr<TRepEngUserDataSet>> &DataSetList() const { return FDataSetList; }
    const TErrorEvent &OnError() const { return FOnError; }
    void SetOnError(TErrorEvent handler) { FOnError = std::move(handler); }

    // Loads the template and builds and binds the data sets; an error leaves the engine
    // unprepared and goes to HandleException.
    void Prepare();
    // Prepares when needed, then lays the report out afresh and shows it in the preview window
    // (modal). Shows nothing when the engine cannot be prepared.
    void Preview(QWidget *parent = nullptr);
    // The data set of that level, or none.
    TRepEngUserDataSet *DataSetByLevel(int level) const;
    // Passes the error to OnError; without a handler it is written to the program log.
    void HandleException(const Exception &error);

    // The data set of the band being printed: its level's for a data band, level 1 for a group
    // header, level 0 for any other band.
    TRepEngUserDataSet *CurrentDataSet = nullptr;

private:
    void ClearDataSets();
    void Explore(TRepEngUserDataSet &set, const IReportObjectList &objects, std::vector<const IReportObjectList *> &path);
    void BindBands();
    TRepEngUserDataSet *DataSetOfBand(const TReportBand *band) const;
    bool BeforePrint(const TReportBand &band);
    bool ValueRequest(const QString &name, QVariant &value);

    QString FFileName;
    const IPublishedObject *FData;
    std::unique_ptr<TReport> FFastReport;
    bool FPrepared = false;
    std::vector<std::shared_ptr<TRepEngUserDataSet>> FDataSetList;
    TErrorEvent FOnError;
    QHash<QString, int> FBandDataSetLevels;   // upper-case data set name a bound band gives -> level
};
