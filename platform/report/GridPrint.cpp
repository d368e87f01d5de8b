/*
 * Lays out a table model or a grid view as a report template of one page, and stores, reads and
 * edits the paper settings for it. Both builders take the same path: paper, page header and title,
 * column heads, row bands, page footer, with one TBandStack placing the bands in that order. A
 * plain model is bound as the data set "Grid", while a grid view shows its bands by hand and hands
 * them their texts through a shared state. The reader of the stored page settings also decides
 * whether a page chosen in the dialog is accepted. ExportGrid needs no template and fills an
 * export table directly.
 */
#include "platform/report/GridPrint.h"

#include "platform/report/Report.h"
#include "platform/ui/GridView.h"
#include "platform/report/ReportExport.h"
#include "platform/report/ReportFormat.h"

#include <QAbstractItemModel>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFontMetricsF>
#include <QFormLayout>
#include <QHash>
#include <QLocale>
#include <QRegularExpression>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace GridPrintDetail {

// Height of one text line in every band here; it leaves 6 pixels around the 12 pixel font of
// GridFont, so the two must change together.
constexpr double RowHeight = 18;
constexpr int SampledRows = 200;   // rows measured when the widths are fitted to the texts

// The one font for both drawing and measuring. Widths fitted with another font, or with the plain
// form where the bold one is printed, would cut texts, since these cells do not wrap.
QFont GridFont(bool bold)
{
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(12);
    font.setBold(bold);
    font.setHintingPreference(QFont::PreferNoHinting);
    return ReportTextFont(font);   // measured as it is drawn
}

// Makes an unwrapped, vertically centred text object. Callers adjust the returned object for what
// differs: wrapping, font size, frame, fill, or PrintingFields for texts that hold no cell
// expression.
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
    // The part with the most lines sets the height for all three: one line on the left and two in
    // the centre give 2 * 18 + 4 = 40. Line breaks in the text are counted, not lines that come
    // from wrapping.
    band.Height = lines * RowHeight + 4;
    for (int i = 0; i < 3; ++i) {
        if (texts[i].isEmpty())
            continue;
        // The number in the name is the part's place, not a running count, so a footer with a
        // right part alone holds just the object PageFooter3, still in the last third of the
        // width.
        TReportObject object = Text(name + QString::number(i + 1), texts[i], QRectF(i * width / 3, 0, width / 3, band.Height), aligns[i], false);
        object.PrintingFields = true;
        object.WordWrap = true;
        object.Font.setPixelSize(11);
        band.Objects.push_back(std::move(object));
    }
    return band;
}


// PaperSize is held upright and turned here: 210 x 297 with Landscape set gives a paper 297 wide
// and 210 high. The margins are not turned with it; left stays left on the printed sheet.
TReportPage PaperOf(const TGridPrintPage &page)
{
    TReportPage paper;
    paper.Name = QStringLiteral("Page1");
    paper.Landscape = page.Landscape;
    paper.PaperWidth = page.Landscape ? page.PaperSize.height() : page.PaperSize.width();
    paper.PaperHeight = page.Landscape ? page.PaperSize.width() : page.PaperSize.height();
    paper.LeftMargin = page.Margins.left();
    paper.TopMargin = page.Margins.top();
    paper.RightMargin = page.Margins.right();
    paper.BottomMargin = page.Margins.bottom();
    return paper;
}

// Places bands one under the other in the order they are made.
struct TBandStack {
    // Top of the next band. One stack has to serve the whole page, from AddPageTop to
    // SetGridTemplate, or bands would get the same place.
    double Top = 0;
    TReportBand operator()(TReportBand band)
    {
        band.Top = Top;
        // The extra 1 keeps neighbouring bands apart: a title 28 high at 0 puts the next band at
        // 29.
        Top += band.Height + 1;
        return band;
    }
};

bool HasParts(const TPrintPageParts &parts)
{
    return !parts.Left.isEmpty() || !parts.Centre.isEmpty() || !parts.Right.isEmpty();
}

// The page header and the report title.
void AddPageTop(TReportPage &paper, const TGridPrintPage &page, TBandStack &next)
{
    const double bodyWidth = paper.BodyWidth();
    if (HasParts(page.Header))
        paper.Bands.push_back(next(PartsBand(TBandKind::PageHeader, QStringLiteral("PageHeader"), page.Header, bodyWidth)));
    // An empty title makes no band at all, so the column heads move up instead of leaving a gap.
    if (!page.ReportTitle.isEmpty()) {
        TReportBand title;
        title.Kind = TBandKind::ReportTitle;
        title.Name = QStringLiteral("ReportTitle");
        // The text takes 24 of these 28, which leaves 4 free between the title and the heads.
        title.Height = 28;
        TReportObject text = Text(QStringLiteral("Title"), page.ReportTitle, QRectF(0, 0, bodyWidth, 24), Qt::AlignHCenter, true);
        text.PrintingFields = true;   // a title is printed as it stands
        text.Font.setPixelSize(16);
        title.Objects.push_back(std::move(text));
        paper.Bands.push_back(next(std::move(title)));
    }
}

// Adds the page footer and gives the report its one-page template.
void SetGridTemplate(TReport &report, TReportPage paper, const TGridPrintPage &page, TBandStack &next)
{
    // Has to run after the other bands are placed, because the footer takes the next free place in
    // the stack. The paper comes in by value and is moved into the template, so nothing added to
    // the caller's copy later would be printed.
    if (HasParts(page.Footer))
        paper.Bands.push_back(next(PartsBand(TBandKind::PageFooter, QStringLiteral("PageFooter"), page.Footer, paper.BodyWidth())));
    TReportTemplate reportTemplate;
    reportTemplate.Name = page.ReportTitle;
    reportTemplate.Pages.push_back(std::move(paper));
    report.SetTemplate(std::move(reportTemplate));
}

// A raw cell value of a number kind: whole numbers, reals, and types that read as a number (money).
bool IsNumeric(const QVariant &raw)
{
    switch (raw.typeId()) {
    case QMetaType::Int: case QMetaType::UInt: case QMetaType::LongLong: case QMetaType::ULongLong:
    case QMetaType::Double: case QMetaType::Float: case QMetaType::Short: case QMetaType::UShort:
        return true;
    // Strings and booleans convert to double too, so they are refused before the general test
    // below. Without this a code held as the string "007" would count as a number and lose its
    // zeros in an export.
    case QMetaType::QString: case QMetaType::Bool: case QMetaType::QDate: case QMetaType::QDateTime:
    case QMetaType::QTime: case QMetaType::UnknownType:
        return false;
    default:
        return raw.canConvert<double>();
    }
}

} // namespace GridPrintDetail

// Prints the model's columns named in `columns`, in that order, or all of them when the list is
// empty. `widths` goes by position in that list, not by model column; a missing or zero entry
// means the width is fitted to the texts.
void BuildGridReport(TReport &report, const QAbstractItemModel &model, const TGridPrintPage &page,
                     const QList<int> &columns, const QList<int> &widths)
{
    using namespace GridPrintDetail;
    auto data = std::make_shared<TReportModelDataSet>(model, columns);
    QList<int> shown = columns;
    if (shown.isEmpty())
        for (int c = 0; c < model.columnCount(); ++c)
            shown << c;

    TReportPage paper = PaperOf(page);
    const double bodyWidth = paper.BodyWidth();

    // Widths: as given, else what the header and the first rows need; narrowed to the paper.
    std::vector<double> width(shown.size(), 0);
    const QFontMetricsF plain(GridFont(false)), bold(GridFont(true));
    for (int i = 0; i < shown.size(); ++i) {
        // A given width is taken as it is, without measuring, though it can still be narrowed
        // below with the others.
        if (i < widths.size() && widths[i] > 0) {
            width[i] = widths[i];
            continue;
        }
        width[i] = bold.horizontalAdvance(model.headerData(shown[i], Qt::Horizontal).toString()) + 8;
        // The data set is asked by shown position i, the model's header by model column shown[i];
        // with columns {4, 2}, position 0 is model column 4. Rows past the sample do not widen a
        // column.
        for (int r = 0; r < std::min(data->RowCount(), SampledRows); ++r)
            width[i] = std::max(width[i], plain.horizontalAdvance(data->Value(r, i).toString()) + 8);
    }
    double total = 0;
    for (double w : width)
        total += w;
    // All columns shrink by the same factor: a total of 1000 on a body of 700 makes a column of
    // 200 into 140. A table narrower than the body is not stretched.
    if (total > bodyWidth)
        for (double &w : width)
            w *= bodyWidth / total;

    std::vector<Qt::Alignment> aligns(shown.size(), Qt::AlignLeft);
    // The first row speaks for the whole column, and right alignment is the one taken over. A
    // model without rows has no index to ask, so its columns stay left aligned.
    for (int i = 0; i < shown.size() && model.rowCount() > 0; ++i) {
        const QVariant align = model.index(0, shown[i]).data(Qt::TextAlignmentRole);
        if (align.isValid() && (Qt::Alignment(align.toInt()) & Qt::AlignRight))
            aligns[i] = Qt::AlignRight;
    }

    TBandStack next;
    AddPageTop(paper, page, next);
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
        head.Frame.Sides = TReportObjectFrame::Bottom;
        heads.Objects.push_back(std::move(head));
        // The field number is the shown position counted from 1, matching the columns handed to
        // the data set. The name "Grid" must be the same here, in DataSetName and in the
        // SetDataSet call at the end.
        rows.Objects.push_back(Text(QStringLiteral("Cell%1").arg(i + 1), QStringLiteral("[Grid.\"Column%1\"]").arg(i + 1), rect, aligns[i], false));
        left += width[i];
    }
    paper.Bands.push_back(next(std::move(heads)));
    paper.Bands.push_back(next(std::move(rows)));
    SetGridTemplate(report, std::move(paper), page, next);
    report.SetDataSet(QStringLiteral("Grid"), std::move(data));
}

namespace GridPrintDetail {

constexpr double GroupIndent = 12;   // pixels per group level

// What the bands of a printed grid view show while its rows are shown one by one.
struct TGridViewPrintState {
    // Texts of the row being shown, by shown position. The data, group footer and total bands all
    // read them, so they are filled anew before each of these bands is shown.
    QStringList Cells;
    QString Group;
};

// Makes a band whose cells hold the expressions [C1], [C2] and so on, which the value lookup of
// BuildGridViewReport answers. Bold marks a summary band and also draws the line above its cells.
TReportBand RowBand(const QString &name, const std::vector<double> &left, const std::vector<double> &width,
                    const std::vector<Qt::Alignment> &aligns, bool bold)
{
    TReportBand band;
    band.Kind = TBandKind::MasterData;
    band.Name = name;
    band.Height = RowHeight;
    for (size_t i = 0; i < left.size(); ++i) {
        TReportObject cell = Text(name + QStringLiteral("Cell%1").arg(i + 1), QStringLiteral("[C%1]").arg(i + 1),
                                  QRectF(left[i], 0, width[i], RowHeight), aligns[i], bold);
        if (bold)
            cell.Frame.Sides = TReportObjectFrame::Top;
        band.Objects.push_back(std::move(cell));
    }
    return band;
}

} // namespace GridPrintDetail

// Prints the view's shown columns with its groups, footers and total. The template holds one band
// of each sort, and the manual build shows them as often as the rows ask. The rows are listed
// here, but their texts are fetched only when the report is built.
void BuildGridViewReport(TReport &report, const TGridView &view, const TGridPrintPage &page, const TGridViewPrintOptions &options)
{
    using namespace GridPrintDetail;
    const TGroupedGridModel &model = view.Rows();
    const QList<int> columns = view.ShownColumns();
    TReportPage paper = PaperOf(page);
    const double bodyWidth = paper.BodyWidth();
    const int levels = model.GroupLevelCount();
    const double offset = levels * GroupIndent;

    // The view's widths, narrowed to the paper beside the group indent.
    std::vector<double> width(columns.size()), left(columns.size());
    std::vector<Qt::Alignment> aligns(columns.size(), Qt::AlignLeft);
    // The room each column's footers and totals need as printed (bold), with the cell's margins.
    std::vector<double> keep(columns.size(), 0);
    {
        const QFontMetricsF bold(GridFont(true));
        const auto fit = [&](int i, const QString &text) {
            if (!text.isEmpty())
                keep[size_t(i)] = std::max(keep[size_t(i)], bold.horizontalAdvance(text) + 8);
        };
        // Footers of closed groups are measured as well, so the widths are the same whether the
        // print is expanded or not.
        for (const TGridRow &row : model.ExpandedRows())
            if (row.Kind == TGridRowKind::GroupFooter)
                for (int i = 0; i < columns.size(); ++i)
                    fit(i, model.CellText(row, columns[i]));
        if (view.ShowFooter())
            for (int i = 0; i < columns.size(); ++i)
                fit(i, model.FooterText(columns[i]));
    }
    double total = 0;
    for (int i = 0; i < columns.size(); ++i) {
        // At least as wide as its summaries need, so width minus keep is never negative in the
        // narrowing below; the 8 keeps a column without a width visible.
        width[i] = std::max({double(view.ColumnWidth(columns[i])), 8.0, keep[size_t(i)]});
        total += width[i];
        const Qt::Alignment align = model.ColumnAlignment(columns[i]);
        aligns[i] = align & Qt::AlignRight ? Qt::AlignRight : (align & Qt::AlignHCenter ? Qt::AlignHCenter : Qt::AlignLeft);
    }
    // The group indent may take at most half of the body, however deep the grouping. With a body
    // of 700 and 3 levels the columns get 700 - 36 = 664.
    const double room = std::max(bodyWidth - offset, bodyWidth / 2);
    if (total > room) {
        // Narrowed to the paper, a column keeps the room its footers and totals need while the
        // others have room to give; past that every column narrows alike.
        double give = 0;
        for (size_t i = 0; i < width.size(); ++i)
            give += width[i] - keep[i];
        const double over = total - room;
        // Each column gives in proportion to what it has above its kept room. Widths 400 and 400
        // with 300 and 0 kept, in a room of 600: over is 200, give is 500, so they lose 40 and 160
        // and become 360 and 240. When give is too small, all are scaled by room / total. A zero
        // give is never divided by, since over is above zero here.
        for (size_t i = 0; i < width.size(); ++i)
            width[i] = give >= over ? width[i] - (width[i] - keep[i]) * over / give : width[i] * room / total;
    }
    // The columns start right of the group indent, so the group texts stand out to their left.
    double x = bodyWidth - room;
    for (size_t i = 0; i < width.size(); ++i) {
        left[i] = x;
        x += width[i];
    }

    TBandStack next;
    AddPageTop(paper, page, next);

    // Band captions over the column heads, repeated at the top of every page.
    const int bandRows = view.BandRowCount();
    TReportBand heads;
    heads.Kind = TBandKind::Header;
    heads.Name = QStringLiteral("ColumnHeads");
    // One line for each band level and one for the column captions, which sit under the bands at
    // bandRows * RowHeight.
    heads.Height = (bandRows + 1) * RowHeight + 2;
    heads.ReprintOnNewPage = true;
    for (int b = 0; b < int(view.Bands().size()); ++b) {
        if (!view.BandShown(b))
            continue;
        // The caption spans from the leftmost to the rightmost shown column under the band. With
        // no such column the start values stay crossed, from above to, and the band is left out.
        double from = 1e12, to = -1e12;
        for (int i = 0; i < columns.size(); ++i)
            if (view.ColumnUnderBand(columns[i], b)) {
                from = std::min(from, left[i]);
                to = std::max(to, left[i] + width[i]);
            }
        if (from >= to)
            continue;
        const int level = view.BandLevel(b);
        // A band without sub-bands reaches down to the column captions, so no hole is left below
        // it. With 3 band rows, such a band at level 1 starts at 18 and is 2 rows, or 36, high.
        const int rows = view.BandHasSubBands(b) ? 1 : bandRows - level;
        TReportObject caption = Text(QStringLiteral("Band%1").arg(b + 1), view.Bands()[b].Caption,
                                     QRectF(from, level * RowHeight, to - from, rows * RowHeight), Qt::AlignHCenter, true);
        caption.PrintingFields = true;
        caption.Frame.Sides = TReportObjectFrame::Left | TReportObjectFrame::Right | TReportObjectFrame::Top | TReportObjectFrame::Bottom;
        heads.Objects.push_back(std::move(caption));
    }
    for (int i = 0; i < columns.size(); ++i) {
        TReportObject head = Text(QStringLiteral("Head%1").arg(i + 1), model.ColumnCaption(columns[i]),
                                  QRectF(left[i], bandRows * RowHeight, width[i], RowHeight), aligns[i], true);
        head.PrintingFields = true;
        head.Frame.Sides = TReportObjectFrame::Bottom;
        heads.Objects.push_back(std::move(head));
    }
    paper.Bands.push_back(next(std::move(heads)));
    paper.Bands.push_back(next(RowBand(QStringLiteral("Row"), left, width, aligns, false)));
    // The top level gets two bands that look alike, Group0 and GroupNewPage, the second starting a
    // page. The manual build picks between them by name, so the names must agree with those it
    // shows.
    for (int level = 0; level < levels; ++level)
        for (int breaking = 0; breaking < (level == 0 ? 2 : 1); ++breaking) {
            TReportBand group;
            group.Kind = TBandKind::MasterData;
            group.Name = breaking ? QStringLiteral("GroupNewPage") : QStringLiteral("Group%1").arg(level);
            group.Height = RowHeight;
            group.StartNewPage = breaking;
            TReportObject text = Text(group.Name + QStringLiteral("Text"), QStringLiteral("[G]"),
                                      QRectF(level * GroupIndent, 0, bodyWidth - level * GroupIndent, RowHeight), Qt::AlignLeft, true);
            text.Fill = QColor(232, 232, 232);
            group.Objects.push_back(std::move(text));
            paper.Bands.push_back(next(std::move(group)));
        }
    paper.Bands.push_back(next(RowBand(QStringLiteral("GroupFooter"), left, width, aligns, true)));
    paper.Bands.push_back(next(RowBand(QStringLiteral("Total"), left, width, aligns, true)));
    SetGridTemplate(report, std::move(paper), page, next);

    // The rows are shown by hand; each band takes its texts when shown, so the view must live
    // until the report is prepared.
    auto state = std::make_shared<TGridViewPrintState>();
    // Sized before the build, because the cells are then assigned by index.
    state->Cells = QStringList(columns.size());
    // The state is held by shared pointer in both this lookup and the build below, as it must live
    // on after this function returns.
    report.SetValueLookup([state](const QString &name, QVariant &value) {
        if (name == QLatin1String("G")) {
            value = state->Group;
            return true;
        }
        bool ok = false;
        // "C3" reads the third cell, at index 2. A bare "C", a name such as "Count" or a number
        // past the last column is not answered here, and returning false says so.
        const int i = name.startsWith(u'C') ? name.mid(1).toInt(&ok) : 0;
        if (!ok || i < 1 || i > state->Cells.size())
            return false;
        value = state->Cells[i - 1];
        return true;
    });
    // A copy of the row list, so opening or closing groups in the view later does not change which
    // rows print.
    auto rows = std::make_shared<const std::vector<TGridRow>>(options.Expanded ? model.ExpandedRows() : model.ShownRows());
    const bool withTotal = view.ShowFooter() && model.HasFooterSummaries();
    const bool pagePerGroup = options.PagePerGroup;
    const TGroupedGridModel *source = &model;
    report.SetManualBuild([state, rows, columns, withTotal, pagePerGroup, source](TReport &r) {
        const TReportTemplate &t = r.Template();
        const auto show = [&r, &t](const QString &name) {
            if (const TReportBand *band = t.BandByName(name))
                r.ShowBand(*band);
        };
        // Must run before the band is shown. It writes every column, so no text of the row before
        // is left where this one is empty.
        const auto cells = [&](const std::function<QString(int column)> &text) {
            for (int i = 0; i < columns.size(); ++i)
                state->Cells[i] = text(columns[i]);
        };
        // Shown by hand once for the first page; ReprintOnNewPage on the band covers the pages
        // after it.
        show(QStringLiteral("ColumnHeads"));
        bool firstTop = true;
        for (const TGridRow &row : *rows) {
            switch (row.Kind) {
            case TGridRowKind::Group:
                state->Group = source->GroupText(row);
                // No page is broken before the first top group, which would leave the heads alone
                // on a page. With groups A and B, A is shown as Group0, then firstTop turns false
                // and B comes as GroupNewPage. Inner groups never break the page and leave
                // firstTop as it is.
                show(row.Level == 0 && pagePerGroup && !firstTop ? QStringLiteral("GroupNewPage") : QStringLiteral("Group%1").arg(row.Level));
                firstTop = firstTop && row.Level != 0;
                break;
            case TGridRowKind::Data:
                cells([&](int column) { return source->CellText(row, column); });
                show(QStringLiteral("Row"));
                break;
            case TGridRowKind::GroupFooter:
                cells([&](int column) { return source->CellText(row, column); });
                show(QStringLiteral("GroupFooter"));
                break;
            }
        }
        if (withTotal) {
            cells([&](int column) { return source->FooterText(column); });
            show(QStringLiteral("Total"));
        }
    });
}

namespace GridPrintDetail {

const QLatin1String PageMarker("TallricPage");

QString Millimetres(double value)
{
    // Two decimals are always written first, so there is a point and only zeros after it are cut:
    // 215.90 gives "215.9", 210.00 gives "210" and not "21".
    return QString::number(value, 'f', 2).remove(QRegularExpression(QStringLiteral("\\.?0+$")));
}

// Numbers of a stored text: "210x297", "10,10,10,10"; read in the C form whatever the locale.
bool ReadNumbers(const QString &text, QChar separator, int count, std::vector<double> &numbers)
{
    const QStringList parts = text.split(separator);
    // The count must match exactly. A key missing from the stored text arrives here as an empty
    // string, which splits into one part and is refused as well.
    if (parts.size() != count)
        return false;
    numbers.clear();
    for (const QString &part : parts) {
        bool ok = false;
        const double value = QLocale::c().toDouble(part.trimmed(), &ok);
        // Not-a-number has to be stopped here: every comparison with it is false, so it would pass
        // the range tests of ReadGridPageSettings.
        if (!ok || !std::isfinite(value))
            return false;
        numbers.push_back(value);
    }
    return true;
}

} // namespace GridPrintDetail

// Upright A4 with margins of 10 gives "Paper=210x297;Orientation=Portrait;Margins=10,10,10,10"
// after the marker. The paper is written unturned even for landscape, and the margins go left,
// top, right, bottom, the order the reader expects.
QString GridPageSettingsText(const TGridPrintPage &page)
{
    using GridPrintDetail::Millimetres;
    return QStringLiteral("%1=1;Paper=%2x%3;Orientation=%4;Margins=%5,%6,%7,%8")
        .arg(GridPrintDetail::PageMarker, Millimetres(page.PaperSize.width()), Millimetres(page.PaperSize.height()),
             page.Landscape ? QStringLiteral("Landscape") : QStringLiteral("Portrait"), Millimetres(page.Margins.left()),
             Millimetres(page.Margins.top()), Millimetres(page.Margins.right()), Millimetres(page.Margins.bottom()));
}

// Checks everything before it touches `page`, so on false the caller's page is unchanged. On true
// only paper, orientation and margins are set; title, header and footer stay.
bool ReadGridPageSettings(const QString &text, TGridPrintPage &page)
{
    using namespace GridPrintDetail;
    QHash<QString, QString> values;
    for (const QString &part : text.split(u';', Qt::SkipEmptyParts)) {
        const qsizetype equals = part.indexOf(u'=');
        if (equals <= 0)
            return false;
        // Keys are kept in lower case, so their case does not matter in the stored text. A key
        // given twice counts with its last value.
        values.insert(part.left(equals).trimmed().toLower(), part.mid(equals + 1).trimmed());
    }
    // Later forms may add keys; a form without the marker, or another version, is not ours.
    if (values.value(QString(PageMarker).toLower()) != QLatin1String("1"))
        return false;
    std::vector<double> paper, margins;
    if (!ReadNumbers(values.value(QStringLiteral("paper")), u'x', 2, paper)
        || !ReadNumbers(values.value(QStringLiteral("margins")), u',', 4, margins))
        return false;
    const QString orientation = values.value(QStringLiteral("orientation")).toLower();
    if (orientation != QLatin1String("portrait") && orientation != QLatin1String("landscape"))
        return false;
    // Sizes that make a page: paper of 20 mm to 2 m, margins that leave 20 mm each way.
    for (double side : paper)
        if (side < 20 || side > 2000)
            return false;
    const bool landscape = orientation == QLatin1String("landscape");
    // Margins are measured against the paper as it is turned. Left and right margins of 100 leave
    // 10 mm on upright A4 and are refused, but leave 97 mm on the same paper in landscape.
    const double across = landscape ? paper[1] : paper[0], down = landscape ? paper[0] : paper[1];
    for (double margin : margins)
        if (margin < 0)
            return false;
    if (across - margins[0] - margins[2] < 20 || down - margins[1] - margins[3] < 20)
        return false;
    page.PaperSize = QSizeF(paper[0], paper[1]);
    page.Landscape = landscape;
    page.Margins = QMarginsF(margins[0], margins[1], margins[2], margins[3]);
    return true;
}

// Returns true only when stored settings were taken. Otherwise paper, orientation and margins go
// back to their defaults; an empty text does so silently, as nothing was saved yet, while an
// unreadable one is logged under the name `owner`.
bool LoadGridPageSettings(const QString &text, TGridPrintPage &page, const QString &owner)
{
    if (!text.trimmed().isEmpty() && ReadGridPageSettings(text, page))
        return true;
    const TGridPrintPage defaults;
    page.PaperSize = defaults.PaperSize;
    page.Landscape = defaults.Landscape;
    page.Margins = defaults.Margins;
    if (!text.trimmed().isEmpty())
        ReportSettings::Log(QStringLiteral("The page settings of %1 cannot be read; the default page is used until a page setup is saved")
                                .arg(owner));
    return false;
}

// Changes `page` and returns true only when the dialog is accepted and the choice passes the
// stored form's checks. Cancelling and a refused choice both return false with `page` as it was.
bool EditGridPageSettings(QWidget *parent, TGridPrintPage &page)
{
    struct TPaper {
        const char *Name;
        double Width, Height;
    };
    static const TPaper papers[] = {
        {"A3", 297, 420}, {"A4", 210, 297}, {"A5", 148, 210}, {"Letter", 215.9, 279.4}, {"Legal", 215.9, 355.6}};
    QDialog dialog(parent);
    dialog.setWindowTitle(ReportSettings::Tr("Page setup"));
    // The widgets are made without a parent and pass to the dialog when their layouts are added to
    // its root layout. They live as long as the dialog, so their values can still be read after
    // exec returns.
    auto *paper = new QComboBox;
    for (const TPaper &p : papers)
        paper->addItem(QStringLiteral("%1 (%2 x %3 mm)").arg(QLatin1String(p.Name), GridPrintDetail::Millimetres(p.Width),
                                                              GridPrintDetail::Millimetres(p.Height)));
    int current = -1;
    // Half a millimetre of tolerance recognises rounded sizes: 216 x 279 is taken as Letter, 215.9
    // x 279.4.
    for (int i = 0; i < int(std::size(papers)); ++i)
        if (std::abs(papers[i].Width - page.PaperSize.width()) < 0.5 && std::abs(papers[i].Height - page.PaperSize.height()) < 0.5)
            current = i;
    // A size outside the list is added as an extra last entry, so that opening the dialog and
    // accepting it does not replace the paper.
    if (current < 0) {
        paper->addItem(QStringLiteral("%1 x %2 mm").arg(GridPrintDetail::Millimetres(page.PaperSize.width()),
                                                         GridPrintDetail::Millimetres(page.PaperSize.height())));
        current = paper->count() - 1;
    }
    paper->setCurrentIndex(current);
    auto *orientation = new QComboBox;
    orientation->addItems({ReportSettings::Tr("Portrait"), ReportSettings::Tr("Landscape")});
    orientation->setCurrentIndex(page.Landscape ? 1 : 0);
    QDoubleSpinBox *margins[4];
    const char *names[] = {"Left margin", "Top margin", "Right margin", "Bottom margin"};
    const double values[] = {page.Margins.left(), page.Margins.top(), page.Margins.right(), page.Margins.bottom()};
    auto *form = new QFormLayout;
    form->addRow(ReportSettings::Tr("Paper"), paper);
    form->addRow(ReportSettings::Tr("Orientation"), orientation);
    for (int i = 0; i < 4; ++i) {
        margins[i] = new QDoubleSpinBox;
        // Range and decimals are set before the value, which is clamped and rounded by them; under
        // the spin box's default maximum of 99.99 a margin of 100 would be cut.
        margins[i]->setRange(0, 100);
        margins[i]->setDecimals(1);
        margins[i]->setSuffix(QStringLiteral(" mm"));
        margins[i]->setValue(values[i]);
        form->addRow(ReportSettings::Tr(names[i]), margins[i]);
    }
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    auto *root = new QVBoxLayout(&dialog);
    root->addLayout(form);
    root->addWidget(buttons);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    TGridPrintPage chosen = page;
    // The extra entry has an index past the table. It must not be looked up there; the size copied
    // from `page` stays instead.
    if (paper->currentIndex() < int(std::size(papers)))
        chosen.PaperSize = QSizeF(papers[paper->currentIndex()].Width, papers[paper->currentIndex()].Height);
    chosen.Landscape = orientation->currentIndex() == 1;
    chosen.Margins = QMarginsF(margins[0]->value(), margins[1]->value(), margins[2]->value(), margins[3]->value());
    // Margins that leave no room are refused by the stored form too: keep the page as it was.
    if (!ReadGridPageSettings(GridPageSettingsText(chosen), chosen))
        return false;
    page = chosen;
    return true;
}

// Exports all rows and columns of the model, with the captions as the first row. Each cell carries
// its text and a typed value, chosen in the order check box, date, number, text.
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
            // Tested first, since a check-box cell is told by its check state and not by its text.
            // It is written as 1 or 0, a partly checked one as 0.
            if (check.isValid()) {
                const bool checked = check.toInt() == Qt::Checked;
                cell.Text = checked ? QStringLiteral("1") : QStringLiteral("0");
                cell.Value = checked ? 1 : 0;
            } else if (ReportFormat::IsDateValue(raw) && !cell.Text.trimmed().isEmpty()) {
                // The model names no column kinds: a cell is typed by its value, so a date is a date.
                cell.Value = raw;
                cell.NumberFormat = ReportExport::DateFormatOf(ReportFormat::DefaultDatePattern(raw), raw);
            } else {
                // Numbers stay numbers; texts (codes with leading zeros too) stay texts.
                bool number = false;
                // Read in the C form from the displayed text, so the exported number is the one
                // the grid shows: 2.345 shown as "2.35" goes out as 2.35. A text with a currency
                // sign does not read as a number and stays text, even when the raw value is one.
                const double value = cell.Text.toDouble(&number);
                cell.Value = number && IsNumeric(raw) ? QVariant(value) : QVariant(cell.Text);
            }
            // The widths follow the first 200 rows only, which spares measuring each text of a
            // long table.
            if (r < SampledRows)
                table.ColumnWidths[c] = std::max(table.ColumnWidths[c], plain.horizontalAdvance(cell.Text) + 8);
            cells.push_back(std::move(cell));
        }
        table.Rows.push_back(std::move(cells));
    }
    ReportExport::WriteTable(table, fileName, format, title);
}
