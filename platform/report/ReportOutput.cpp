// Printing and PDF: every page drawn with the same painter code as the preview, so text stays
// text in a PDF.
#include "platform/report/ReportEngine.h"
#include "platform/report/ReportExport.h"
#include "platform/report/ReportPreview.h"
#include "platform/ui/FileDialogs.h"

#include <QFile>
#include <QFileInfo>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>

namespace ReportOutputDetail {

// The paper of a page for a printer or PDF: landscape sizes turned, no margins (the template
// has its own).
QPageLayout LayoutOf(const QSizeF &millimetres)
{
    // QPageSize describes paper upright, and the orientation turns it. A 297 x 210 mm page becomes
    // 210 x 297 plus Landscape; passing 297 x 210 with Landscape would turn it twice.
    const bool landscape = millimetres.width() > millimetres.height();
    const QSizeF portrait = landscape ? millimetres.transposed() : millimetres;
    return QPageLayout(QPageSize(portrait, QPageSize::Millimeter), landscape ? QPageLayout::Landscape : QPageLayout::Portrait,
                       QMarginsF(0, 0, 0, 0));
}

// Pages exist only after Prepare, so each entry point here calls this before it counts or draws
// them. The cast lets the const Export and Print prepare a report on first use; a prepared one is
// left as it is.
void EnsurePrepared(const TReport &report)
{
    if (!report.Prepared())
        const_cast<TReport &>(report).Prepare();
}

QString WhyPrinterFails(const QPrinter &printer)
{
    // The output file is checked first because a printer set to write a file fails on that file,
    // whatever printer name it carries.
    if (!printer.outputFileName().isEmpty())
        return QStringLiteral("the file %1 cannot be written").arg(printer.outputFileName());
    if (printer.printerName().isEmpty())
        return QStringLiteral("no printer is chosen");
    return QStringLiteral("the printer %1 cannot be opened").arg(printer.printerName());
}

} // namespace ReportOutputDetail

void TReport::Export(const QString &fileName, TReportExportFormat format) const
{
    using namespace ReportOutputDetail;
    // PageCount and the engine's content are read below, so preparation has to come first.
    EnsurePrepared(*this);
    const auto fail = [&](const QString &why) {
        throw EReportError(CanNotText(QStringLiteral("export report to %1").arg(fileName), why));
    };
    if (format == TReportExportFormat::Pdf || format == TReportExportFormat::Xlsx) {
        // Their writers report a file that cannot be made only vaguely: try it first.
        QFile probe(fileName);
        // WriteOnly creates the file or empties an existing one. The probe closes at the end of
        // this block, before the real writer opens the same name.
        if (!probe.open(QIODevice::WriteOnly))
            fail(probe.errorString());
    }
    // Other formats are written from the engine and not from drawn pages, so they leave here and
    // skip the page check below.
    if (format != TReportExportFormat::Pdf) {
        ReportExport::Write(FEngine.operator*(), fileName, format);
        return;
    }
    if (PageCount() == 0)
        fail(QStringLiteral("the report has no pages"));
    {
        // The inner block destroys the writer before the file size is read below, so the PDF is
        // finished and closed by then.
        QPdfWriter writer(fileName);
        writer.setResolution(600);
        writer.setTitle(Title());
        writer.setCreator(QStringLiteral("Tallric"));
        // The first page takes its paper from the layout in force when the painter begins, so this
        // must precede begin.
        writer.setPageLayout(LayoutOf(PageSize(0)));
        QPainter painter;
        if (!painter.begin(&writer))
            fail(QStringLiteral("the file cannot be written"));
        for (int page = 0; page < PageCount(); ++page) {
            // A new layout applies from the next page on, so it is set before newPage. Page 0 is
            // already opened by begin.
            if (page > 0) {
                writer.setPageLayout(LayoutOf(PageSize(page)));
                writer.newPage();
            }
            // Measured anew for each page, since page sizes may differ within one report.
            const QRectF target(0, 0, writer.width(), writer.height());
            DrawPage(page, painter, target);
        }
        painter.end();
    }
    // A write that fails midway, on a full disk for example, need not show up in the painter
    // calls; an empty file does.
    if (QFileInfo(fileName).size() <= 0)
        fail(QStringLiteral("the file cannot be written"));
}

void TReport::Print(QPrinter &printer) const
{
    using namespace ReportOutputDetail;
    EnsurePrepared(*this);
    // An empty report prints nothing and raises no error, unlike the PDF export.
    if (PageCount() == 0)
        return;
    int from = 1, to = PageCount();
    // The printer counts pages from 1, and 0 means not set. Asking for 3 to 99 of a 10 page report
    // gives 3 to 10; a missing end means the last page.
    if (printer.printRange() == QPrinter::PageRange && printer.fromPage() > 0) {
        from = std::max(1, printer.fromPage());
        to = std::min(PageCount(), printer.toPage() > 0 ? printer.toPage() : PageCount());
    }
    // Puts the painter's origin at the corner of the paper, which matches the full page target
    // used below.
    printer.setFullPage(true);
    printer.setPageLayout(LayoutOf(PageSize(from - 1)));
    QPainter painter;
    if (!painter.begin(&printer))
        throw EReportError(CanNotText(QStringLiteral("print report %1").arg(Title()), WhyPrinterFails(printer)));
    // Turns the range from 1 into indexes from 0: pages 2 to 4 run as 1, 2, 3.
    for (int page = from - 1; page < to; ++page) {
        if (page > from - 1) {
            printer.setPageLayout(LayoutOf(PageSize(page)));
            printer.newPage();
        }
        const QRectF target = printer.pageLayout().fullRectPixels(printer.resolution());
        DrawPage(page, painter, QRectF(0, 0, target.width(), target.height()));
    }
    painter.end();
}

namespace ReportOutputDetail {

// The printer a print goes to without asking: the program's printer while it is installed, else
// the system's default; empty when neither is there.
QString PrinterWithoutAsking(const QStringList &installed)
{
    // Each name is checked against the installed list, so a configured printer that has since been
    // removed falls through to the system default.
    const QString program = ReportSettings::DefaultPrinter();
    if (!program.isEmpty() && installed.contains(program))
        return program;
    const QString system = QPrinterInfo::defaultPrinterName();
    return !system.isEmpty() && installed.contains(system) ? system : QString();
}

QString SuggestedFileName(const QString &title)
{
    // A title such as "Offer: A/B" becomes "Offer_ A_B"; without the replacement the slash would
    // be taken as a folder.
    QString name = title.isEmpty() ? QStringLiteral("Report") : title;
    // Characters no file name may hold on the machines that share the installation.
    for (QChar bad : {u'/', u'\\', u':', u'*', u'?', u'"', u'<', u'>', u'|'})
        name.replace(bad, u'_');
    return name;
}

// A machine without a printer can still keep the report: as a PDF file where the user says.
bool SaveAsPdfInstead(TReport &report, QWidget *parent)
{
    using ReportSettings::Tr;
    if (!ReportSettings::Ask(parent, Tr("No printer is installed on this computer.") + u'\n'
                                         + Tr("Do you want to save the report as a PDF file instead?")))
        return false;
    QString fileName = FileDialogs::SaveFileName(parent, FileDialogs::TFileKind::Pdf, Tr("Save as PDF"),
                                                 SuggestedFileName(report.Title()) + QStringLiteral(".pdf"),
                                                 Tr("PDF file") + QStringLiteral(" (*.pdf)"));
    if (fileName.isEmpty())
        return false;
    // A name typed as "sales.v2" becomes "sales.v2.pdf", while "SALES.PDF" stays as it is.
    if (!fileName.endsWith(QStringLiteral(".pdf"), Qt::CaseInsensitive))
        fileName += QStringLiteral(".pdf");
    report.ExportPdf(fileName);
    return true;
}

} // namespace ReportOutputDetail

// Settles on a printer, then hands over to the QPrinter overload. False means the user declined
// the PDF or cancelled the dialog; failures found here are thrown.
bool TReport::Print(QWidget *parent, TPrintAsk ask)
{
    using namespace ReportOutputDetail;
    EnsurePrepared(*this);
    const QStringList installed = ReportSettings::InstalledPrinters();
    if (installed.isEmpty()) {
        if (ask == TPrintAsk::Unattended)
            throw EReportError(CanNotText(QStringLiteral("print report %1").arg(Title()), QStringLiteral("no printer is installed")));
        return SaveAsPdfInstead(*this, parent);
    }
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(Title());
    // The name is set even when the dialog follows, so the dialog opens with that printer
    // selected.
    if (const QString target = PrinterWithoutAsking(installed); !target.isEmpty()) {
        printer.setPrinterName(target);
        if (ask != TPrintAsk::Dialog) {
            // The print system drops a name it cannot serve; printing would then go nowhere known.
            if (printer.printerName() != target)
                throw EReportError(CanNotText(QStringLiteral("print report %1").arg(Title()),
                                              QStringLiteral("the printer %1 cannot be opened").arg(target)));
            Print(printer);
            return true;
        }
    } else if (ask == TPrintAsk::Unattended) {
        // Without a target an unattended print has nobody to ask, so it must fail here; otherwise
        // the dialog lets the user choose.
        throw EReportError(CanNotText(QStringLiteral("print report %1").arg(Title()),
                                      QStringLiteral("no printer is chosen and the system has no default printer")));
    }
    QPrintDialog dialog(&printer, parent);
    dialog.setWindowTitle(ReportSettings::Tr("Print"));
    // An empty report still gets the valid range 1 to 1.
    dialog.setMinMax(1, std::max(1, PageCount()));
    dialog.setOption(QAbstractPrintDialog::PrintPageRange);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    Print(printer);
    return true;
}

void TReport::ShowPreview(QWidget *parent)
{
    ReportOutputDetail::EnsurePrepared(*this);
    TReportPreview preview(*this, parent);
    preview.exec();
}

// The result tells only whether printing went ahead; a preview counts as true however the user
// closes it.
bool TReport::PrintOrPreview(bool toPrinter, QWidget *parent)
{
    if (toPrinter)
        return Print(parent);
    ShowPreview(parent);
    return true;
}
