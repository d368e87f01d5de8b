#pragma once
#include "platform/report/ReportData.h"
#include "platform/report/ReportSettings.h"
#include "platform/report/ReportTemplate.h"

#include <QByteArray>
#include <QImage>
#include <QSizeF>
#include <QString>
#include <QVariant>
#include <functional>
#include <memory>

class QPainter;
class QPointF;
class QPrinter;
class QRectF;
class QWidget;
class TReportCore;

enum class TReportExportFormat { Pdf, Csv, Html, Xml, Text, Xlsx };

// How a print asks. Dialog: the print dialog, where the user picks the printer, the pages and the
// copies. Silent: no dialog on the program's printer, else the system's default; the dialog only
// when neither is there. Unattended: never a window (runs from the command line).
enum class TPrintAsk { Dialog, Silent, Unattended };

// One run of a report template: load the template, give it data, prepare its pages, then show,
// print or export them.
//
//     TReport report;
//     report.LoadFromFile(path);                          // or openReport() of the core
//     report.SetVariable("GROUP_ID", 5);                   // a value, never an expression
//     report.SetDataSet("GroupsDataset", groups);          // data bands bound to "GroupsDataset"
//     report.Prepare();                                    // EReportError on a damaged template
//     report.ShowPreview(this);                            // or Print(this), Export(file, format)
//
// Texts name their values between brackets: "[Products."NAME"]" is a field of the current row of
// the data set "Products", "[GROUP_ID]" a variable, "[Page#]" and "[TotalPages#]" the page number
// and count. A name the report does not know is asked of the value lookup (SetValueLookup) and
// prints empty when that does not know it either. Values are printed as they are: a value that
// holds brackets or quotes is never evaluated.
//
// Pages are laid out by Prepare, but drawn only when shown, printed or exported, so the first
// page of a long list shows at once. All of it runs on the GUI thread.
class TReport {
public:
    TReport();
    ~TReport();
    TReport(const TReport &) = delete;
    TReport &operator=(const TReport &) = delete;

    // ---- the template ----
    // EReportError when the file is missing or damaged; the report keeps its earlier template then.
    void LoadFromFile(const QString &fileName);
    void LoadFromData(const QByteArray &data, const QString &name);
    void SetTemplate(TReportTemplate reportTemplate);
    const TReportTemplate &Template() const;
    // Changes to objects (a picture, a text) count from the next Prepare or DrawBand.
    TReportTemplate &EditTemplate();
    QString FileName() const;
    // The title the preview shows; by default the template's name or its file's base name.
    void SetTitle(const QString &title);
    QString Title() const;
    // The first band with that tag on the first page; null when none.
    const TReportBand *BandByTag(int tag) const;
    // Gives the object of that name a picture (a logo per till, a product's image).
    bool SetPicture(const QString &objectName, const QImage &picture);

    // ---- data ----
    void SetVariable(const QString &name, const QVariant &value);
    QVariant Variable(const QString &name) const;
    // Data bands name their data set; a data set of the same name replaces an earlier one.
    void SetDataSet(const QString &name, std::shared_ptr<IReportDataSet> dataSet);
    IReportDataSet *DataSet(const QString &name) const;
    // Binds a band to a data set other than the one its template names; an empty name leaves the
    // band without data (it then prints nothing).
    void SetBandDataSet(const QString &bandName, const QString &dataSetName);
    // Binds a data band, found by its name, to rows the caller walks; the texts read its fields
    // under `dataSetName`. The bands printed while it walks (its header, rows, details, groups
    // and footer) take their values, and their pictures from the picture hook, when they are laid
    // out: the value lookup answers for the caller's current row then.
    void SetBandRowSource(const QString &bandName, const QString &dataSetName, std::shared_ptr<TReportRowSource> source);
    // On: a data band bound to a data set the report does not have prints nothing, with a log
    // line naming it, instead of failing Prepare.
    void SetMissingDataSetsEmpty(bool value);
    // Asked before each picture object is drawn with the picture it would show (its own, or its
    // data field's); the hook may replace it, and a null picture leaves the object empty. Inside
    // it CurrentValue and CurrentBand read the row being printed.
    using TPictureHook = std::function<void(const TReportObject &object, QImage &picture)>;
    void SetPictureHook(TPictureHook hook);
    // Asked for names the report does not know; true when it knows the name.
    using TValueLookup = std::function<bool(const QString &name, QVariant &value)>;
    void SetValueLookup(TValueLookup lookup);
    // Asked before each band prints; false leaves the band out this time.
    using TBandFilter = std::function<bool(const TReportBand &band)>;
    void SetBandFilter(TBandFilter filter);
    // While the report prepares (in the band filter and the value lookup): a field of the current
    // row of a data set; Null outside a row.
    QVariant CurrentValue(const QString &dataSetName, const QString &fieldName) const;
    // The band whose values are being read (in the band filter and the value lookup); null outside.
    const TReportBand *CurrentBand() const;

    // ---- building by hand ----
    // Replaces the walk over the data bands: the function shows bands one by one with ShowBand;
    // page headers and footers still come by themselves. The values of each band are taken at
    // the moment it is shown.
    using TManualBuild = std::function<void(TReport &report)>;
    void SetManualBuild(TManualBuild build);
    void ShowBand(const TReportBand &band);

    // ---- pages ----
    // Lays the pages out. EReportError "Can not prepare report <file>. Reason: ..." when a band
    // is bound to a data set the report does not have, or a template query fails.
    void Prepare();
    bool Prepared() const;
    int PageCount() const;
    // Paper size in millimetres, as oriented.
    QSizeF PageSize(int page) const;
    // Makes one document of several reports: the pages of `report` (prepared here when it is not)
    // follow this report's own and those appended before, in the page count, the preview, printing,
    // PDF and the exports. This report must be prepared itself; preparing it again keeps them.
    void AppendReport(std::unique_ptr<TReport> report);
    // The report that draws a page of the document and the page's number within it; null
    // outside the document.
    const TReport *ReportOfPage(int page, int &pageInReport) const;
    // Draws a page scaled into `target` (painter coordinates).
    void DrawPage(int page, QPainter &painter, const QRectF &target) const;

    // ---- one band on its own (a ticket shown line by line) ----
    // The band's height in pixels with the current values (stretched texts measured).
    double BandHeight(const TReportBand &band);
    // Draws the band at `topLeft` (pixels at 96 per inch, unscaled) with the current values.
    void DrawBand(const TReportBand &band, QPainter &painter, const QPointF &topLeft);

    // ---- output ----
    // Each raises EReportError "Can not export report to <file>. Reason: ..." on a failed write.
    void Export(const QString &fileName, TReportExportFormat format) const;
    void ExportPdf(const QString &fileName) const { Export(fileName, TReportExportFormat::Pdf); }
    // Prints every page on `printer` (its page range and copies apply).
    void Print(QPrinter &printer) const;
    // Every print of the program: the print dialog (Dialog) or none (Silent, Unattended) on the
    // program's printer; false when the user cancelled. With no printer installed, Dialog and
    // Silent say so and offer to save the report as a PDF file instead (true when saved);
    // Unattended raises EReportError. EReportError too when a printer or the file fails.
    bool Print(QWidget *parent, TPrintAsk ask = TPrintAsk::Dialog);
    // The preview window, modal; prepares the report first when needed.
    void ShowPreview(QWidget *parent = nullptr);
    // Print's print dialog when `toPrinter`, else the preview; false when nothing was printed.
    bool PrintOrPreview(bool toPrinter, QWidget *parent);

    TReportCore &Engine() const { return *FEngine; }

private:
    std::unique_ptr<TReportCore> FEngine;
};

// The format of an export file by its extension (".pdf", ".csv", ".htm"/".html", ".xml", ".txt",
// ".xlsx"); false for any other.
bool ReportExportFormatOf(const QString &fileName, TReportExportFormat &format);
