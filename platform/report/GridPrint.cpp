#include "platform/report/GridPrint.h"

#include "platform/report/Report.h"
#include "platform/report/ReportExport.h"

#include <QAbstractItemModel>
#include <QFontMetricsF>
#include <algorithm>

namespace GridPrintDetail {

constexpr double RowHeight = 18;
constexpr int SampledRows = 200;   // rows measured when the widths are fitted to the texts

QFont GridFont(bool bold)
{
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(12);
    font.setBold(bold);
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}

TReportObject Text(const QString &name, const QString &text, const QRectF &rect, Qt::Alignment align, bool bold)
{
    TReportObject object;
    object.Kind = TObjectKind::Text;
    object.Name = name;
    object.ClassName = QStringLiteral("TfrxMemoView");
    object.Rect = rect;
    object.Text = text;
    object.Font = GridFont(bold);
    object.HAlign = align;
    object.VAlign = Qt::AlignVCenter;
    object.WordWrap = false;
    return object;
}

// A header or footer of three parts, each a third of the width; printing fields only.
TReportBand PartsBand(TBandKind kind, const QString &name, const TPrintPageParts &parts, double width)
{
    TReportBand band;
    band.Kind = kind;
    band.Name = name;
    band.Height = RowHeight + 4;
    const QString texts[] = {parts.Left, parts.Centre, parts.Right};
    const Qt::Alignment aligns[] = {Qt::AlignLeft, Qt::AlignHCenter, Qt::AlignRight};
    int lines = 1;
    for (const QString &text : texts)
        lines = std::max<int>(lines, int(text.count(u'\n')) + 1);
    band.Height = lines * RowHeight + 4;
    for (int i = 0; i < 3; ++i) {
        if (texts[i].isEmpty())
            continue;
        TReportObject object = Text(name + QString::number(i + 1), texts[i], QRectF(i * width / 3, 0, width / 3, band.Height), aligns[i], false);
        object.PrintingFields = true;
        object.WordWrap = true;
        object.Font.setPixelSize(11);
        band.Objects.push_back(std::move(object));
    }
    return band;
}

// A raw cell value of a number kind: whole numbers, reals, and types that read as a number (money).
bool IsNumeric(const QVariant &raw)
{
    switch (raw.typeId()) {
    case QMetaType::Int: case QMetaType::UInt: case QMetaType::LongLong: case QMetaType::ULongLong:
    case QMetaType::Double: case QMetaType::Float: case QMetaType::Short: case QMetaType::UShort:
        return true;
    case QMetaType::QString: case QMetaType::Bool: case QMetaType::QDate: case QMetaType::QDateTime:
    case QMetaType::QTime: case QMetaType::UnknownType:
        return false;
    default:
        return raw.canConvert<double>();
    }
}

} // namespace GridPrintDetail

void BuildGridReport(TReport &report, const QAbstractItemModel &model, const TGridPrintPage &page,
                     const QList<int> &columns, const QList<int> &widths)
{
    using namespace GridPrintDetail;
    auto data = std::make_shared<TReportModelDataSet>(model, columns);
    QList<int> shown = columns;
    if (shown.isEmpty())
        for (int c = 0; c < model.columnCount(); ++c)
            shown << c;

    TReportPage paper;
    paper.Name = QStringLiteral("Page1");
    paper.Landscape = page.Landscape;
    paper.PaperWidth = page.Landscape ? page.PaperSize.height() : page.PaperSize.width();
    paper.PaperHeight = page.Landscape ? page.PaperSize.width() : page.PaperSize.height();
    paper.LeftMargin = page.Margins.left();
    paper.TopMargin = page.Margins.top();
    paper.RightMargin = page.Margins.right();
    paper.BottomMargin = page.Margins.bottom();
    const double bodyWidth = paper.BodyWidth();

    // Widths: as given, else what the header and the first rows need; narrowed to the paper.
    std::vector<double> width(shown.size(), 0);
    const QFontMetricsF plain(GridFont(false)), bold(GridFont(true));
    for (int i = 0; i < shown.size(); ++i) {
        if (i < widths.size() && widths[i] > 0) {
            width[i] = widths[i];
            continue;
        }
        width[i] = bold.horizontalAdvance(model.headerData(shown[i], Qt::Horizontal).toString()) + 8;
        for (int r = 0; r < std::min(data->RowCount(), SampledRows); ++r)
            width[i] = std::max(width[i], plain.horizontalAdvance(data->Value(r, i).toString()) + 8);
    }
    double total = 0;
    for (double w : width)
        total += w;
    if (total > bodyWidth)
        for (double &w : width)
            w *= bodyWidth / total;

    std::vector<Qt::Alignment> aligns(shown.size(), Qt::AlignLeft);
    for (int i = 0; i < shown.size() && model.rowCount() > 0; ++i) {
        const QVariant align = model.index(0, shown[i]).data(Qt::TextAlignmentRole);
        if (align.isValid() && (Qt::Alignment(align.toInt()) & Qt::AlignRight))
            aligns[i] = Qt::AlignRight;
    }

    double top = 0;
    const auto next = [&top](TReportBand band) {
        band.Top = top;
        top += band.Height + 1;
        return band;
    };
    if (!page.Header.Left.isEmpty() || !page.Header.Centre.isEmpty() || !page.Header.Right.isEmpty())
        paper.Bands.push_back(next(PartsBand(TBandKind::PageHeader, QStringLiteral("PageHeader"), page.Header, bodyWidth)));
    if (!page.ReportTitle.isEmpty()) {
        TReportBand title;
        title.Kind = TBandKind::ReportTitle;
        title.Name = QStringLiteral("ReportTitle");
        title.Height = 28;
        TReportObject text = Text(QStringLiteral("Title"), page.ReportTitle, QRectF(0, 0, bodyWidth, 24), Qt::AlignHCenter, true);
        text.PrintingFields = true;   // a title is printed as it stands
        text.Font.setPixelSize(16);
        title.Objects.push_back(std::move(text));
        paper.Bands.push_back(next(std::move(title)));
    }
    TReportBand heads;
    heads.Kind = TBandKind::Header;
    heads.Name = QStringLiteral("ColumnHeads");
    heads.Height = RowHeight + 2;
    heads.ReprintOnNewPage = true;
    TReportBand rows;
    rows.Kind = TBandKind::MasterData;
    rows.Name = QStringLiteral("Rows");
    rows.Height = RowHeight;
    rows.DataSetName = QStringLiteral("Grid");
    double left = 0;
    for (int i = 0; i < shown.size(); ++i) {
        const QRectF rect(left, 0, width[i], RowHeight);
        TReportObject head = Text(QStringLiteral("Head%1").arg(i + 1), model.headerData(shown[i], Qt::Horizontal).toString(), rect,
                                  aligns[i], true);
        head.PrintingFields = true;
        head.Frame.Sides = TReportFrame::Bottom;
        heads.Objects.push_back(std::move(head));
        rows.Objects.push_back(Text(QStringLiteral("Cell%1").arg(i + 1), QStringLiteral("[Grid.\"Column%1\"]").arg(i + 1), rect, aligns[i], false));
        left += width[i];
    }
    paper.Bands.push_back(next(std::move(heads)));
    paper.Bands.push_back(next(std::move(rows)));
    if (!page.Footer.Left.isEmpty() || !page.Footer.Centre.isEmpty() || !page.Footer.Right.isEmpty())
        paper.Bands.push_back(next(PartsBand(TBandKind::PageFooter, QStringLiteral("PageFooter"), page.Footer, bodyWidth)));

    TReportTemplate reportTemplate;
    reportTemplate.Name = page.ReportTitle;
    reportTemplate.Pages.push_back(std::move(paper));
    report.SetTemplate(std::move(reportTemplate));
    report.SetDataSet(QStringLiteral("Grid"), std::move(data));
}

void ExportGrid(const QAbstractItemModel &model, const QString &fileName, TReportExportFormat format, const QString &title)
{
    using namespace GridPrintDetail;
    ReportExport::TExportTable table;
    table.ColumnCount = model.columnCount();
    const QFontMetricsF plain(GridFont(false)), bold(GridFont(true));
    table.ColumnWidths.assign(table.ColumnCount, 0);
    std::vector<ReportExport::TCell> header;
    for (int c = 0; c < table.ColumnCount; ++c) {
        const QString caption = model.headerData(c, Qt::Horizontal).toString();
        header.push_back({c, caption, caption});
        table.ColumnWidths[c] = bold.horizontalAdvance(caption) + 8;
    }
    table.Rows.push_back(std::move(header));
    for (int r = 0; r < model.rowCount(); ++r) {
        std::vector<ReportExport::TCell> cells;
        for (int c = 0; c < table.ColumnCount; ++c) {
            const QModelIndex index = model.index(r, c);
            ReportExport::TCell cell{c, model.data(index, Qt::DisplayRole).toString(), {}};
            const QVariant check = model.data(index, Qt::CheckStateRole);
            const QVariant raw = model.data(index, Qt::EditRole);
            if (check.isValid()) {
                const bool checked = check.toInt() == Qt::Checked;
                cell.Text = checked ? QStringLiteral("1") : QStringLiteral("0");
                cell.Value = checked ? 1 : 0;
            } else {
                // Numbers stay numbers; texts (codes with leading zeros too) stay texts.
                bool number = false;
                const double value = cell.Text.toDouble(&number);
                cell.Value = number && IsNumeric(raw) ? QVariant(value) : QVariant(cell.Text);
            }
            if (r < SampledRows)
                table.ColumnWidths[c] = std::max(table.ColumnWidths[c], plain.horizontalAdvance(cell.Text) + 8);
            cells.push_back(std::move(cell));
        }
        table.Rows.push_back(std::move(cells));
    }
    ReportExport::WriteTable(table, fileName, format, title);
}
