/*
 * Shows a report on screen as one scrolling column of pages, inside a dialog with print, export,
 * zoom and page controls. The view lays pages out from their size in millimetres and the zoom,
 * keeps the top of each in FTops, and from that list finds the current page and what to paint.
 * Every zoom change passes through ApplyZoom, which lays out again and returns to the same page.
 * The dialog steers the view through its toolbar, and the view reports page changes back through
 * OnPageChanged. The report should be prepared before the dialog is built, because page counts are
 * read in the constructors.
 */
#include "platform/report/ReportPreview.h"

#include "platform/report/Report.h"
#include "platform/ui/FileDialogs.h"

#include <QAction>
#include <QComboBox>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPaintEvent>
#include <QScreen>
#include <QScrollBar>
#include <QSpinBox>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

namespace ReportPreviewDetail {

constexpr double Gap = 16;   // screen pixels around and between the pages
// ApplyZoom clamps to these limits, so repeated zoom steps and tiny windows stay within them.
constexpr double MinZoom = 0.1, MaxZoom = 8.0;

// The zoom list: whole page and page width, then fixed sizes.
constexpr double WholePage = -1, PageWidth = -2;

} // namespace ReportPreviewDetail

TReportPageView::TReportPageView(TReport &report, QWidget *parent) : QAbstractScrollArea(parent), FReport(report)
{
    setFrameShape(QFrame::NoFrame);
    viewport()->setAutoFillBackground(false);
    verticalScrollBar()->setSingleStep(40);
    horizontalScrollBar()->setSingleStep(40);
    Relayout();
}

// Rebuilds page tops and scroll ranges for the current zoom and viewport. Two pages 1000 pixels
// high get tops 16 and 1032 and a total of 2048; in a viewport 800 high the bar then runs from 0
// to 1248. Needed after any change of zoom, viewport size or pages.
void TReportPageView::Relayout()
{
    using namespace ReportPreviewDetail;
    FTops.clear();
    double y = Gap;
    FMaxWidth = 0;
    for (int page = 0; page < FReport.PageCount(); ++page) {
        const QSizeF size = FReport.PageSize(page) * PixelsPerMm * FZoom;
        FTops.push_back(y);
        y += size.height() + Gap;
        FMaxWidth = std::max(FMaxWidth, size.width());
    }
    FTotalHeight = y;
    verticalScrollBar()->setPageStep(viewport()->height());
    verticalScrollBar()->setRange(0, std::max(0, int(std::ceil(FTotalHeight - viewport()->height()))));
    horizontalScrollBar()->setPageStep(viewport()->width());
    horizontalScrollBar()->setRange(0, std::max(0, int(std::ceil(FMaxWidth + 2 * Gap - viewport()->width()))));
    viewport()->update();
}

// Gives the page's place in viewport coordinates, with scrolling taken off. Pages are centred in
// the wider of the viewport and the widest page with its gaps: a 600 pixel page in a 1000 pixel
// viewport starts at 200. The index must lie within FTops.
QRectF TReportPageView::PageRect(int page) const
{
    const QSizeF size = FReport.PageSize(page) * PixelsPerMm * FZoom;
    const double width = std::max(FMaxWidth + 2 * ReportPreviewDetail::Gap, double(viewport()->width()));
    const double left = (width - size.width()) / 2 - horizontalScrollBar()->value();
    return QRectF(left, FTops[page] - verticalScrollBar()->value(), size.width(), size.height());
}

// An explicit zoom ends any fit mode, so a later resize leaves it alone.
void TReportPageView::SetZoom(double zoom)
{
    FFit = FitNone;
    ApplyZoom(zoom);
}

void TReportPageView::ApplyZoom(double zoom)
{
    zoom = std::clamp(zoom, ReportPreviewDetail::MinZoom, ReportPreviewDetail::MaxZoom);
    // Has to be read before Relayout, while the scroll position and FTops still belong to the old
    // zoom.
    const int page = CurrentPage();
    FZoom = zoom;
    Relayout();
    GoToPage(page);
}

void TReportPageView::FitWidth()
{
    FFit = FitToWidth;
    Refit();
}

void TReportPageView::FitPage()
{
    FFit = FitToPage;
    Refit();
}

// Recomputes the zoom for the chosen fit from the current page's size at zoom 1. A page 400 pixels
// wide in a viewport of 832 gives (832 - 32) / 400 = 2. It uses ApplyZoom and not SetZoom, which
// would clear the fit mode.
void TReportPageView::Refit()
{
    if (FReport.PageCount() == 0 || FFit == FitNone)
        return;
    const QSizeF size = FReport.PageSize(CurrentPage()) * PixelsPerMm;
    const double width = (viewport()->width() - 2 * ReportPreviewDetail::Gap) / size.width();
    if (FFit == FitToWidth)
        ApplyZoom(width);
    else
        ApplyZoom(std::min(width, (viewport()->height() - 2 * ReportPreviewDetail::Gap) / size.height()));
}

int TReportPageView::CurrentPage() const
{
    if (FTops.empty())
        return 0;
    // Finds the last page whose top is at or above the scroll position. With tops 16 and 1032, a
    // scroll value of 1016 gives 1032 and so page 1. The extra pixel makes up for GoToPage cutting
    // fractions: a top of 1032.6 scrolls to 1016 and still counts as reached.
    const double y = verticalScrollBar()->value() + ReportPreviewDetail::Gap;
    const auto it = std::upper_bound(FTops.begin(), FTops.end(), y + 1);
    return std::max(0, int(it - FTops.begin()) - 1);
}

void TReportPageView::GoToPage(int page)
{
    if (FTops.empty())
        return;
    page = std::clamp(page, 0, int(FTops.size()) - 1);
    // The gap above the page stays visible. The bar limits the value to its range, so a short last
    // page may stop below the top of the viewport.
    verticalScrollBar()->setValue(int(FTops[page] - ReportPreviewDetail::Gap));
    viewport()->update();
}

void TReportPageView::paintEvent(QPaintEvent *event)
{
    QPainter painter(viewport());
    painter.fillRect(event->rect(), palette().color(QPalette::Dark));
    FPagesDrawn = 0;
    if (FTops.empty())
        return;
    // Starting one gap above the visible top may pick a page that has just scrolled out; the
    // intersection test below skips it.
    const double top = verticalScrollBar()->value() - ReportPreviewDetail::Gap;
    int page = std::max(0, int(std::upper_bound(FTops.begin(), FTops.end(), top) - FTops.begin()) - 1);
    for (; page < int(FTops.size()); ++page) {
        const QRectF rect = PageRect(page);
        // Pages run downwards, so once one starts below the viewport the rest do too.
        if (rect.top() > viewport()->height())
            break;
        if (!rect.intersects(QRectF(event->rect())))
            continue;
        painter.fillRect(rect.translated(3, 3), QColor(0, 0, 0, 60));
        painter.fillRect(rect, Qt::white);
        // The clip keeps page content off its neighbours, and restore removes it before the next
        // page's shadow is drawn.
        painter.save();
        painter.setClipRect(rect);
        FReport.DrawPage(page, painter, rect);
        painter.restore();
        ++FPagesDrawn;
    }
}

void TReportPageView::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    // Relayout brings the scroll ranges in line with the new viewport even at a fixed zoom, where
    // Refit returns at once.
    Relayout();
    Refit();
}

void TReportPageView::wheelEvent(QWheelEvent *event)
{
    if (event->modifiers() & Qt::ControlModifier) {
        // The two factors cancel out (1.25 x 0.8 = 1), so a step in and a step out restore the
        // zoom, unless a limit was hit.
        SetZoom(FZoom * (event->angleDelta().y() > 0 ? 1.25 : 0.8));
        event->accept();
        return;
    }
    QAbstractScrollArea::wheelEvent(event);
}

void TReportPageView::scrollContentsBy(int, int)
{
    // Pages are repainted at their new place, since PageRect takes the scroll values into account;
    // no pixels are moved.
    viewport()->update();
    const int page = CurrentPage();
    // Scrolling within one page does not call the listener again.
    if (page != FLastPage) {
        FLastPage = page;
        if (OnPageChanged)
            OnPageChanged(page);
    }
}

TReportPreview::TReportPreview(TReport &report, QWidget *parent) : QDialog(parent), FReport(report)
{
    using ReportSettings::Tr;
    using namespace ReportPreviewDetail;
    setWindowTitle(Tr("Preview") + QStringLiteral(" - ") + report.Title());
    setWindowFlags(windowFlags() | Qt::WindowMinMaxButtonsHint);
    FView = new TReportPageView(report, this);

    auto *bar = new QToolBar(this);
    bar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    QAction *print = bar->addAction(Tr("Print"));
    print->setShortcut(QKeySequence::Print);
    connect(print, &QAction::triggered, this, [this] {
        // Qt does not support exceptions passing out of a slot into its event loop, so a failed
        // print has to end here as a message.
        try {
            FReport.Print(this);
        } catch (const Exception &error) {
            ReportSettings::ShowError(this, error.Message());
        }
    });
    QAction *exportAction = bar->addAction(Tr("Export"));
    connect(exportAction, &QAction::triggered, this, &TReportPreview::Export);
    bar->addSeparator();

    QAction *zoomOut = bar->addAction(Tr("Zoom out"));
    zoomOut->setShortcut(QKeySequence::ZoomOut);
    connect(zoomOut, &QAction::triggered, this, [this] { FView->SetZoom(FView->Zoom() * 0.8); });
    FZoomBox = new QComboBox(this);
    // The item data holds the zoom factor. The two fit entries use negative values, which no real
    // factor can equal.
    FZoomBox->addItem(Tr("Whole page"), WholePage);
    FZoomBox->addItem(Tr("Page width"), PageWidth);
    for (int percent : {50, 75, 100, 150, 200})
        FZoomBox->addItem(QStringLiteral("%1%").arg(percent), percent / 100.0);
    // Matches the FitWidth call at the end of the constructor.
    FZoomBox->setCurrentIndex(1);
    connect(FZoomBox, &QComboBox::activated, this, [this](int index) {
        const double zoom = FZoomBox->itemData(index).toDouble();
        if (zoom == WholePage)
            FView->FitPage();
        else if (zoom == PageWidth)
            FView->FitWidth();
        else
            FView->SetZoom(zoom);
    });
    bar->addWidget(FZoomBox);
    QAction *zoomIn = bar->addAction(Tr("Zoom in"));
    zoomIn->setShortcut(QKeySequence::ZoomIn);
    connect(zoomIn, &QAction::triggered, this, [this] { FView->SetZoom(FView->Zoom() * 1.25); });
    bar->addSeparator();

    QAction *firstPage = bar->addAction(Tr("First page"));
    firstPage->setShortcut(Qt::CTRL | Qt::Key_Home);
    connect(firstPage, &QAction::triggered, this, [this] { ShowPage(0); });
    QAction *previousPage = bar->addAction(Tr("Previous page"));
    previousPage->setShortcut(Qt::Key_PageUp);
    // ShowPage limits the index, so the page actions need no check at the first or last page.
    connect(previousPage, &QAction::triggered, this, [this] { ShowPage(FView->CurrentPage() - 1); });
    FPageBox = new QSpinBox(this);
    FPageBox->setRange(1, std::max(1, report.PageCount()));
    FPageBox->setAccessibleName(Tr("Page"));
    // Waits for Enter or loss of focus, so typing 12 does not jump to page 1 on the way.
    connect(FPageBox, &QSpinBox::editingFinished, this, [this] { ShowPage(FPageBox->value() - 1); });
    bar->addWidget(FPageBox);
    FPageCount = new QLabel(Tr("of %1").arg(report.PageCount()), this);
    FPageCount->setContentsMargins(4, 0, 4, 0);
    bar->addWidget(FPageCount);
    QAction *nextPage = bar->addAction(Tr("Next page"));
    nextPage->setShortcut(Qt::Key_PageDown);
    connect(nextPage, &QAction::triggered, this, [this] { ShowPage(FView->CurrentPage() + 1); });
    QAction *lastPage = bar->addAction(Tr("Last page"));
    lastPage->setShortcut(Qt::CTRL | Qt::Key_End);
    connect(lastPage, &QAction::triggered, this, [this] { ShowPage(FReport.PageCount() - 1); });
    bar->addSeparator();
    QAction *close = bar->addAction(Tr("Close"));
    connect(close, &QAction::triggered, this, &QDialog::accept);

    FView->OnPageChanged = [this](int page) {
        // The box counts from 1 and the view from 0. Blocking its signals keeps this update from
        // being taken for user input.
        const QSignalBlocker blocker(FPageBox);
        FPageBox->setValue(page + 1);
    };

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(bar);
    layout->addWidget(FView, 1);

    const QScreen *screen = QGuiApplication::primaryScreen();
    // The fixed rectangle stands in when there is no screen; on 1920 x 1080 available the dialog
    // becomes 1536 x 972.
    const QRect available = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
    resize(available.width() * 4 / 5, available.height() * 9 / 10);
    // The layout has yet to give the view its final size, but the fit mode is kept, so the resize
    // that follows computes the right zoom.
    FView->FitWidth();
}

void TReportPreview::ShowPage(int page)
{
    page = std::clamp(page, 0, std::max(0, FReport.PageCount() - 1));
    FView->GoToPage(page);
    // The box is set here as well because the view reports only a change of page; an out of range
    // request must still show the page actually used.
    const QSignalBlocker blocker(FPageBox);
    FPageBox->setValue(page + 1);
}

bool TReportPreview::ExportTo(const QString &fileName)
{
    TReportExportFormat format;
    // A name with an unrecognised ending is written as PDF under exactly that name.
    if (!ReportExportFormatOf(fileName, format))
        format = TReportExportFormat::Pdf;
    try {
        FReport.Export(fileName, format);
        return true;
    } catch (const Exception &error) {
        // The error is shown here and turned into false, so callers need no handler of their own.
        ReportSettings::ShowError(this, error.Message());
        return false;
    }
}

void TReportPreview::Export()
{
    using ReportSettings::Tr;
    struct TFilter {
        QString Text;
        const char *Suffix;
    };
    const TFilter filters[] = {
        {Tr("PDF file") + QStringLiteral(" (*.pdf)"), "pdf"},   {Tr("Excel file") + QStringLiteral(" (*.xlsx)"), "xlsx"},
        {Tr("CSV file") + QStringLiteral(" (*.csv)"), "csv"},   {Tr("HTML file") + QStringLiteral(" (*.html)"), "html"},
        {Tr("XML file") + QStringLiteral(" (*.xml)"), "xml"},   {Tr("Text file") + QStringLiteral(" (*.txt)"), "txt"},
    };
    QStringList texts;
    for (const TFilter &filter : filters)
        texts << filter.Text;
    // Starts as the PDF filter and is read again after the dialog to learn which one the user
    // picked.
    QString chosen = texts.first();
    QString fileName = FileDialogs::SaveFileName(this, FileDialogs::TFileKind::ReportExport, Tr("Export"),
                                                 ReportOutputDetail::SuggestedFileName(FReport.Title()) + QStringLiteral(".pdf"),
                                                 texts.join(QStringLiteral(";;")), &chosen);
    if (fileName.isEmpty())
        return;
    TReportExportFormat format;
    // A recognised ending in the name wins over the chosen filter. Otherwise the filter's suffix
    // is added: "sales" with the CSV filter becomes "sales.csv", and ExportTo then works out the
    // format from that name.
    if (!ReportExportFormatOf(fileName, format))
        for (const TFilter &filter : filters)
            if (filter.Text == chosen)
                fileName += u'.' + QLatin1String(filter.Suffix);
    ExportTo(fileName);
}
