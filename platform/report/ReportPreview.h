#pragma once
#include <QAbstractScrollArea>
#include <QDialog>
#include <functional>

class QComboBox;
class QLabel;
class QSpinBox;
class TReport;

namespace ReportOutputDetail {
// The report's title made a file name (without extension) for the save dialogs.
QString SuggestedFileName(const QString &title);
}

// The pages of a prepared report one under the other. Only the pages in sight are drawn, so a
// long report shows at once.
class TReportPageView : public QAbstractScrollArea {
public:
    explicit TReportPageView(TReport &report, QWidget *parent = nullptr);

    // Screen pixels per template pixel (1: the paper's size at 96 dots per inch).
    double Zoom() const { return FZoom; }
    void SetZoom(double zoom);
    // Fit the page's width or the whole page into the view, and keep doing so when it resizes.
    void FitWidth();
    void FitPage();
    int CurrentPage() const;
    void GoToPage(int page);
    // Called when the page at the top of the view changes.
    std::function<void(int page)> OnPageChanged;
    // The pages drawn by the last paint, for the tests.
    int PagesDrawn() const { return FPagesDrawn; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    void Relayout();
    void ApplyZoom(double zoom);
    void Refit();
    QRectF PageRect(int page) const;

    enum TFit { FitNone, FitToWidth, FitToPage };
    TFit FFit = FitNone;
    TReport &FReport;
    double FZoom = 1.0;
    std::vector<double> FTops;   // each page's top in unscrolled view pixels
    double FTotalHeight = 0, FMaxWidth = 0;
    int FLastPage = -1;
    int FPagesDrawn = 0;
};

// The preview window of a report: its pages, zoom, page by page, print, export and close. Its
// texts follow the program's language.
class TReportPreview : public QDialog {
public:
    explicit TReportPreview(TReport &report, QWidget *parent = nullptr);

    TReportPageView &View() const { return *FView; }
    // Exports to the file (format by extension) and shows an error box on failure.
    bool ExportTo(const QString &fileName);

private:
    void Export();
    void ShowPage(int page);

    TReport &FReport;
    TReportPageView *FView = nullptr;
    QSpinBox *FPageBox = nullptr;
    QLabel *FPageCount = nullptr;
    QComboBox *FZoomBox = nullptr;
};
