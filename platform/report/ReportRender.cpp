// Drawing a laid-out page: the values of each band placed on it are taken again from the rows
// it was placed with, and its objects are drawn in pixels of 96 per inch.
#include "platform/report/ReportBarcode.h"
#include "platform/report/ReportEngine.h"
#include "platform/report/ReportFormat.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <algorithm>

namespace ReportRenderDetail {

// Turns the band instances that layout put on a page into a list of render items, then paints that
// list. RenderedPage sets the Read members to the rows, aggregates and fixed values recorded for
// an instance, and RenderBand evaluates the band's objects against them and places the results in
// page pixels. PaintPage works from the finished items alone and evaluates nothing, so one
// rendered page can be painted repeatedly. MeasureBand and RenderBand both go through StretchBand,
// so a measured height and the drawn rectangles follow the same rules. Finished pages are kept in
// a cache of this many entries.
constexpr int CachedPages = 48;

QRectF Inner(const TReportObject &object, const QRectF &rect)
{
    // Both gaps come off twice: a 100 by 20 object with GapX 2 and GapY 1 leaves 96 by 18 for its
    // text.
    return rect.adjusted(object.GapX, object.GapY, -object.GapX, -object.GapY);
}

// Wraps at word boundaries; a text with a word wider than the object (an e-mail address, a long
// code) wraps anywhere instead, so nothing of it is cut.
int WrapFlag(const QFontMetricsF &metrics, const QString &text, double width)
{
    // The widest character gives an upper bound for a word without measuring it: at 20 pixels and
    // a width of 100, words of up to five characters are passed over.
    const double widest = metrics.maxWidth();
    qsizetype start = 0;
    // Runs one step past the last character, so a final word with no space after it is checked
    // too.
    for (qsizetype i = 0; i <= text.size(); ++i) {
        if (i < text.size() && !text.at(i).isSpace())
            continue;
        const qsizetype length = i - start;
        // Only a word that could be too wide is measured.
        if (length > 0 && length * widest > width && metrics.horizontalAdvance(text.mid(start, length)) > width + 0.5)
            return Qt::TextWrapAnywhere;
        start = i + 1;
    }
    return Qt::TextWordWrap;
}

// The height a text needs in its object's width, gaps included.
double TextBlockHeight(const TReportObject &object, const QString &text)
{
    // Zero, without the gaps, lets StretchBand fall back on the designed height.
    if (text.isEmpty())
        return 0;
    const QFontMetricsF metrics(object.Font);
    const bool sideways = object.Rotation == 90 || object.Rotation == 270;
    // Text turned by 90 or 270 degrees runs along the object's height, so that side limits its
    // lines. The lower bound of 1 keeps the width positive when the gaps use up the whole object.
    const double width = std::max(1.0, (sideways ? object.Rect.height() : object.Rect.width()) - 2 * object.GapX);
    // Without word wrap the text breaks just at its own line breaks, which the bounding rectangle
    // still counts. The height of 1e6 is there so that it does not limit the result.
    const int flags = object.WordWrap ? WrapFlag(metrics, text, width) : 0;
    const QRectF bounds = metrics.boundingRect(QRectF(0, 0, width, 1e6), flags, text);
    return bounds.height() + 2 * object.GapY;
}

Qt::Alignment Horizontal(Qt::Alignment align)
{
    // Justified text is drawn flush left; the other alignments pass through.
    return align == Qt::AlignJustify ? Qt::AlignLeft : align;
}

void PaintFrame(QPainter &painter, const TReportObject &object, const QRectF &rect)
{
    // Sides is a sum of bits: 5 is Left (1) plus Top (4) and draws two lines. With 0 the painter's
    // pen is not even touched.
    const TReportObjectFrame &frame = object.Frame;
    if (!frame.Sides)
        return;
    QPen pen(frame.Color, frame.Width, frame.Style);
    // Square caps run half a pen width past each end, which fills the corner where two sides meet.
    pen.setCapStyle(Qt::SquareCap);
    painter.setPen(pen);
    if (frame.Sides & TReportObjectFrame::Left)
        painter.drawLine(rect.topLeft(), rect.bottomLeft());
    if (frame.Sides & TReportObjectFrame::Right)
        painter.drawLine(rect.topRight(), rect.bottomRight());
    if (frame.Sides & TReportObjectFrame::Top)
        painter.drawLine(rect.topLeft(), rect.topRight());
    if (frame.Sides & TReportObjectFrame::Bottom)
        painter.drawLine(rect.bottomLeft(), rect.bottomRight());
}

void PaintText(QPainter &painter, const TRenderItem &item)
{
    // The order is fill, text, frame. Fill and frame are drawn for an empty text as well, and the
    // frame comes after the restore, so neither the clip nor the rotation of the text affects it.
    const TReportObject &object = *item.Object;
    if (object.Fill.isValid())
        painter.fillRect(item.Rect, object.Fill);
    if (!item.Text.isEmpty()) {
        painter.setFont(object.Font);
        painter.setPen(object.FontColor);
        QRectF box = Inner(object, item.Rect);
        const QFontMetricsF metrics(object.Font);
        // A text with line breaks has no single advance; 1e9 stands for "more than one line". It
        // exceeds every real width, so such a text is clipped to its object and kept away from the
        // placement by hand below.
        const double advance = item.Text.contains(u'\n') ? 1e9 : metrics.horizontalAdvance(item.Text);
        const bool sideways = object.Rotation == 90 || object.Rotation == 270;
        // For sideways text the room is compared with its sides swapped, because the box itself is
        // turned only further down.
        const QSizeF room = sideways ? box.size().transposed() : box.size();
        painter.save();
        // A text that does not fit stays inside its object instead of running over its neighbours.
        if (advance > room.width() + 0.5 || metrics.height() > room.height() + 0.5)
            painter.setClipRect(item.Rect, Qt::IntersectClip);
        // The clip above was set in page coordinates, so it has to come before this turn. QPainter
        // turns clockwise for positive angles, hence the minus: Rotation counts counter-clockwise.
        // The origin moves to the object's centre and the box is rebuilt around it: 20 wide and
        // 100 high becomes 100 by 20, starting at (-50, -10).
        if (object.Rotation != 0) {
            painter.translate(item.Rect.center());
            painter.rotate(-object.Rotation);
            if (sideways)
                box = QRectF(-box.height() / 2, -box.width() / 2, box.height(), box.width());
            else
                box.moveCenter(QPointF(0, 0));
        }
        const Qt::Alignment horizontal = Horizontal(object.HAlign);
        // From here box.width() is the length available to a line, whatever the rotation. Without
        // word wrap a line that is too long also comes this way and is cut by the clip.
        if (advance <= box.width() + 0.5 || !object.WordWrap) {
            // One line: placed by hand, which is much quicker than a text layout.
            if (advance > 1e8) {
                // Several lines without word wrap: the text's own breaks are kept, which drawing
                // at a point would not do.
                painter.drawText(box, int(horizontal | object.VAlign), item.Text);
            } else {
                // A line longer than the box gets an x left of it when aligned right or centred,
                // so the clip cuts its start, or both ends.
                double x = box.left();
                if (horizontal == Qt::AlignRight)
                    x = box.right() - advance;
                else if (horizontal == Qt::AlignHCenter)
                    x = box.left() + (box.width() - advance) / 2;
                double y = box.top();
                if (object.VAlign == Qt::AlignBottom)
                    y = box.bottom() - metrics.height();
                else if (object.VAlign == Qt::AlignVCenter)
                    y = box.top() + (box.height() - metrics.height()) / 2;
                // Drawing at a point expects the baseline, not the top, so the ascent is added.
                // With a box top of 1, a box height of 18, a line height of 14 and an ascent of
                // 11, a centred line has its top at 3 and its baseline at 14.
                painter.drawText(QPointF(x, y + metrics.ascent()), item.Text);
            }
        } else {
            painter.drawText(box, int(horizontal | object.VAlign) | WrapFlag(metrics, item.Text, box.width()), item.Text);
        }
        painter.restore();
    }
    PaintFrame(painter, object, item.Rect);
}

void PaintPicture(QPainter &painter, const TRenderItem &item)
{
    // A null image still gets its fill and frame, so the place of a missing picture shows.
    const TReportObject &object = *item.Object;
    if (object.Fill.isValid())
        painter.fillRect(item.Rect, object.Fill);
    if (!item.Image.isNull()) {
        QSizeF size = item.Image.size();
        // A 200 by 100 image in a 100 by 100 object is drawn 100 by 50 when stretched with its
        // aspect kept, and 100 by 100 when stretched without. Unstretched it keeps its scale and
        // is cut to 100 by 100.
        if (object.Stretched) {
            size = object.KeepAspect ? size.scaled(item.Rect.size(), Qt::KeepAspectRatio) : item.Rect.size();
        } else {
            size = size.boundedTo(item.Rect.size());
        }
        QRectF target(item.Rect.topLeft(), size);
        // Moves the target alone. A picture cut to size still shows its top-left part, not its
        // middle.
        if (object.Center)
            target.moveCenter(item.Rect.center());
        painter.save();
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        // The unstretched case names a source rectangle as large as the target; without it the
        // whole image would be squeezed into the cut size.
        if (object.Stretched)
            painter.drawImage(target, item.Image);
        else
            painter.drawImage(target, item.Image, QRectF(QPointF(0, 0), size));
        painter.restore();
    }
    PaintFrame(painter, object, item.Rect);
}

void PaintShape(QPainter &painter, const TRenderItem &item)
{
    // The outline takes colour, width and style from the frame but does not look at Frame.Sides,
    // so a shape is outlined even where no side is set.
    const TReportObject &object = *item.Object;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(object.Frame.Color, object.Frame.Width, object.Frame.Style));
    painter.setBrush(object.Fill.isValid() ? QBrush(object.Fill) : QBrush(Qt::NoBrush));
    const QRectF r = item.Rect;
    switch (object.Shape) {
    case TShapeKind::Rectangle: painter.drawRect(r); break;
    case TShapeKind::RoundRectangle: {
        // An eighth of the shorter side: 80 by 40 gives corners of radius 5.
        const double radius = std::min(r.width(), r.height()) / 8;
        painter.drawRoundedRect(r, radius, radius);
        break;
    }
    case TShapeKind::Ellipse: painter.drawEllipse(r); break;
    case TShapeKind::Triangle:
        painter.drawPolygon(QPolygonF({QPointF(r.center().x(), r.top()), r.bottomRight(), r.bottomLeft()}));
        break;
    case TShapeKind::Diamond:
        painter.drawPolygon(QPolygonF({QPointF(r.center().x(), r.top()), QPointF(r.right(), r.center().y()),
                                       QPointF(r.center().x(), r.bottom()), QPointF(r.left(), r.center().y())}));
        break;
    }
    painter.restore();
}

void PaintCheckBox(QPainter &painter, const TRenderItem &item)
{
    // The frame goes on before the mark, so the mark lies on top of it. An unchecked box ends with
    // fill and frame.
    const TReportObject &object = *item.Object;
    if (object.Fill.isValid())
        painter.fillRect(item.Rect, object.Fill);
    PaintFrame(painter, object, item.Rect);
    if (!item.Checked)
        return;
    // The mark sits in a centred square with a fifth taken off each side: in 40 by 20 the side is
    // 20, the mark 12 by 12 and the pen 2.5 wide. The pen does not go below 1, so small boxes keep
    // a visible mark.
    const double side = std::min(item.Rect.width(), item.Rect.height());
    QRectF box(0, 0, side, side);
    box.moveCenter(item.Rect.center());
    box.adjust(side / 5, side / 5, -side / 5, -side / 5);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(object.CheckColor, std::max(1.0, side / 8), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    if (object.CheckCross) {
        painter.drawLine(box.topLeft(), box.bottomRight());
        painter.drawLine(box.bottomLeft(), box.topRight());
    } else {
        painter.drawPolyline(QPolygonF({QPointF(box.left(), box.center().y()),
                                        QPointF(box.left() + box.width() * 0.4, box.bottom()), box.topRight()}));
    }
    painter.restore();
}

} // namespace ReportRenderDetail

// The full paper, margins included: 210 by 297 mm is about 793.7 by 1122.5 pixels. templatePage
// has to be a valid index into the template's pages.
QSizeF TReportCore::PagePixels(int templatePage) const
{
    const TReportPage &page = Template.Pages[templatePage];
    return QSizeF(page.PaperWidth * PixelsPerMm, page.PaperHeight * PixelsPerMm);
}

// While ReadFixed is set, the stored text and value are returned and nothing is evaluated. index
// must therefore be the object's position in its band, since the stored values are in that order.
// Otherwise a text is evaluated with its value, while a barcode leaves value untouched.
QString TReportCore::ObjectText(const TObjectInfo &object, int index, QVariant *value)
{
    if (ReadFixed) {
        if (value)
            *value = ReadFixed[index].Value;
        return ReadFixed[index].Text;
    }
    switch (object.Object->Kind) {
    case TObjectKind::Text:
        return Evaluated(object, value);
    case TObjectKind::Barcode:
        return object.Value ? ReportFormat::ValueText(Evaluate(*object.Value, *this)) : Evaluated(object, nullptr);
    default:
        return QString();
    }
}

// Takes an image as it is, decodes bytes, and falls back on the template's picture for other
// values and empty bytes. Bytes that cannot be decoded give a null image, not the fallback, and
// PaintPicture then draws no picture.
QImage TReportCore::PictureOf(const TReportObject &object, const QVariant &value) const
{
    if (value.typeId() == QMetaType::QImage)
        return value.value<QImage>();
    if (value.typeId() == QMetaType::QByteArray && !value.toByteArray().isEmpty())
        return QImage::fromData(value.toByteArray());
    return object.Picture;
}

// Computes each object's rectangle relative to the band and returns the band's height. texts needs
// one entry per object, but an entry is read just for visible texts that grow to their actual
// height. Heights grow from the design and do not shrink below it.
double TReportCore::StretchBand(TBandInfo *info, const std::vector<QString> &texts, std::vector<QRectF> &rects) const
{
    const int count = int(info->Objects.size());
    rects.resize(count);
    std::vector<double> designBottom(count);
    for (int k = 0; k < count; ++k) {
        const TReportObject &o = *info->Objects[k].Object;
        rects[k] = o.Rect;
        designBottom[k] = o.Rect.bottom();
        if (o.Kind == TObjectKind::Text && o.Stretch == TStretchMode::ActualHeight && o.Visible)
            rects[k].setHeight(std::max(o.Rect.height(), ReportRenderDetail::TextBlockHeight(o, texts[k])));
    }
    // Objects move down by what the objects above them (side by side with them) grew.
    std::vector<int> order(count);
    for (int k = 0; k < count; ++k)
        order[k] = k;
    // Going from top to bottom means that an object is placed after those above it, so their final
    // bottoms are known. The stable sort keeps the template's order for equal tops.
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return info->Objects[a].Object->Rect.top() < info->Objects[b].Object->Rect.top(); });
    double bottom = info->Band->Height;
    for (int i = 0; i < count; ++i) {
        const int k = order[i];
        const TReportObject &o = *info->Objects[k].Object;
        double top = o.Rect.top();
        // An object with Never skips the loop and keeps its designed top. For the others the
        // largest push counts, not the sum of the pushes.
        for (int j = 0; j < i && o.Shift != TShiftMode::Never; ++j) {
            const int a = order[j];
            const QRectF &above = info->Objects[a].Object->Rect;
            // Judged by the designed rectangles: an object pushes another when it ended above it,
            // with half a pixel of tolerance, and the two share some horizontal span.
            if (above.bottom() > o.Rect.top() + 0.5 || above.right() <= o.Rect.left() || o.Rect.right() <= above.left())
                continue;
            // Take a text from 0 to 20 that grows to 50 above an object at 30. Always adds the
            // growth of 30 and gives 60, keeping the gap of 10; WhenOverlapped moves the object
            // just clear, to 50. The upper object's own shift is part of its bottom, so pushes
            // pass down a chain.
            if (o.Shift == TShiftMode::Always)
                top = std::max(top, o.Rect.top() + rects[a].bottom() - designBottom[a]);
            else if (rects[a].bottom() > o.Rect.top())
                top = std::max(top, rects[a].bottom());
        }
        rects[k].moveTop(top);
        // Hidden objects do not make the band taller. Objects of MaxHeight are left out because
        // their height follows from this result.
        if (o.Visible && o.Stretch != TStretchMode::MaxHeight)
            bottom = std::max(bottom, rects[k].bottom());
    }
    // A second pass, because the band's bottom is final only once the loop above has ended.
    for (int k = 0; k < count; ++k)
        if (info->Objects[k].Object->Stretch == TStretchMode::MaxHeight)
            rects[k].setHeight(std::max(rects[k].height(), bottom - rects[k].top()));
    return bottom;
}

double TReportCore::MeasureBand(TBandInfo *info)
{
    // A band that does not stretch is answered from the template without evaluating anything.
    if (!info->Stretches)
        return info->Band->Height;
    // Only the texts that can grow are evaluated; the other entries stay empty, as StretchBand
    // does not read them.
    std::vector<QString> texts(info->Objects.size());
    for (int k = 0; k < int(info->Objects.size()); ++k) {
        const TReportObject &o = *info->Objects[k].Object;
        if (o.Kind == TObjectKind::Text && o.Stretch == TStretchMode::ActualHeight && o.Visible)
            texts[k] = ObjectText(info->Objects[k], k, nullptr);
    }
    std::vector<QRectF> rects;
    return StretchBand(info, texts, rects);
}

void TReportCore::RenderBand(TBandInfo *info, double left, double top, std::vector<TRenderItem> &items)
{
    // made, texts, rects, the band's objects and ReadFixed share the index k. Hidden objects
    // therefore keep an empty slot here and are dropped in the last loop, not earlier.
    const int count = int(info->Objects.size());
    std::vector<TRenderItem> made(count);
    std::vector<QString> texts(count);
    for (int k = 0; k < count; ++k) {
        const TObjectInfo &object = info->Objects[k];
        const TReportObject &o = *object.Object;
        TRenderItem &item = made[k];
        item.Object = &o;
        item.BandKind = info->Band->Kind;
        if (!o.Visible)
            continue;
        switch (o.Kind) {
        case TObjectKind::Text:
            item.Text = ObjectText(object, k, &item.Value);
            // Texts are gathered first because StretchBand needs those of the whole band before it
            // can place a single object.
            texts[k] = item.Text;
            break;
        case TObjectKind::Barcode:
            item.Text = ObjectText(object, k, &item.Value);
            if (const QString error = BarcodeError(o.BarType, item.Text); !error.isEmpty()) {
                // Drawn empty, never with the library's message on the page; said once per value.
                if (!LoggedBarcodes.contains({o.Name, item.Text}))
                    ReportSettings::Log(QStringLiteral("Report %1: barcode %2 (%3) can not show \"%4\" and is left empty: %5")
                                            .arg(Template.FileName, o.Name, o.BarType, item.Text, error));
                LoggedBarcodes.insert({o.Name, item.Text});
                item.Text.clear();
            }
            break;
        case TObjectKind::CheckBox: {
            // Fixed values win over the expression, and the expression over the template's own
            // Checked. A flag counts as it is, a number when it is not 0, and other text just when
            // it reads "true" or "T" in either case.
            const QVariant value = ReadFixed ? ReadFixed[k].Value : object.Value ? Evaluate(*object.Value, *this) : QVariant(o.Checked);
            double number = 0;
            item.Checked = value.typeId() == QMetaType::Bool ? value.toBool()
                         : ReportFormat::ToNumber(value, number) ? number != 0
                         : value.toString().compare(QLatin1String("true"), Qt::CaseInsensitive) == 0
                               || value.toString().compare(QLatin1String("T"), Qt::CaseInsensitive) == 0;
            break;
        }
        case TObjectKind::Picture:
            if (ReadFixed) {
                item.Image = PictureOf(o, ReadFixed[k].Value);
            } else {
                // The hook is called for freshly evaluated pictures, not for those taken from
                // fixed values.
                item.Image = PictureOf(o, object.Value ? Evaluate(*object.Value, *this) : QVariant());
                if (PictureHook)
                    PictureHook(o, item.Image);
            }
            break;
        default:
            break;
        }
    }
    std::vector<QRectF> rects;
    if (info->Stretches)
        StretchBand(info, texts, rects);
    // Rectangles move from band to page coordinates here, and items are appended in the template's
    // order, which is also the painting order: later objects cover earlier ones.
    for (int k = 0; k < count; ++k) {
        if (!info->Objects[k].Object->Visible)
            continue;
        TRenderItem &item = made[k];
        item.Rect = (info->Stretches ? rects[k] : item.Object->Rect).translated(left, top);
        items.push_back(std::move(item));
    }
}

// Returns the page from the cache or builds it. page must be a valid index into Pages. The shared
// pointer keeps a page alive for its holder after it leaves the cache, but the items point at the
// template's objects, so the template has to stay in place meanwhile.
std::shared_ptr<const TRenderedPage> TReportCore::RenderedPage(int page) const
{
    const auto cached = PageCache.find(page);
    if (cached != PageCache.end())
        return cached->second;
    // Evaluation reads its position from members, so this const method changes them while it
    // works. Calls on the same report must not overlap.
    auto &self = const_cast<TReportCore &>(*this);
    auto rendered = std::make_shared<TRenderedPage>();
    const TPageLayout &layout = Pages[page];
    const TReportPage &templatePage = Template.Pages[layout.TemplatePage];
    rendered->SizePx = PagePixels(layout.TemplatePage);
    // White is treated like no colour, so PaintPage leaves such a paper unpainted.
    if (templatePage.Fill.isValid() && templatePage.Fill != Qt::white)
        rendered->Fill = templatePage.Fill;
    const double left = templatePage.LeftMargin * PixelsPerMm;
    const double top = templatePage.TopMargin * PixelsPerMm;
    self.ReadPage = page;
    for (int i = layout.FirstInstance; i < layout.FirstInstance + layout.InstanceCount; ++i) {
        const TBandInstance &instance = Instances[i];
        // These point straight into the pools, so the pools must not grow while the band is
        // rendered.
        self.ReadCursors = CursorPool.data() + instance.CursorStart;
        self.ReadCursorCount = instance.CursorCount;
        // A detail data set is put back under the parent row recorded at layout before its rows
        // are read. A negative DataSet marks a cursor without one.
        for (int c = 0; c < instance.CursorCount; ++c)
            if (self.ReadCursors[c].DataSet >= 0)
                DataSets[self.ReadCursors[c].DataSet].Set->SetParentRow(self.ReadCursors[c].ParentRow);
        self.ReadAggregates = instance.AggregateStart >= 0 ? AggregatePool.data() + instance.AggregateStart : nullptr;
        self.ReadFixed = instance.FixedStart >= 0 ? FixedPool.data() + instance.FixedStart : nullptr;
        self.ReadBand = instance.Info;
        const size_t first = rendered->Items.size();
        self.RenderBand(instance.Info, left, top + instance.Y, rendered->Items);
        // RenderBand does not know which instance it draws, so the items it has just added are
        // marked here.
        for (size_t k = first; k < rendered->Items.size(); ++k)
            rendered->Items[k].Instance = i;
    }
    // Cleared so that later evaluation does not read from this page's last band; a ReadFixed left
    // set would make ObjectText return its stored texts.
    self.ReadCursors = nullptr;
    self.ReadCursorCount = 0;
    self.ReadAggregates = nullptr;
    self.ReadFixed = nullptr;
    self.ReadBand = nullptr;
    PageCache[page] = rendered;
    CacheOrder.push_back(page);
    // The page rendered longest ago goes first, however often it was used since: rendering a 49th
    // page drops the first one. Cache hits do not change the order, so each cached page is listed
    // once.
    if (int(CacheOrder.size()) > ReportRenderDetail::CachedPages) {
        PageCache.erase(CacheOrder.front());
        CacheOrder.erase(CacheOrder.begin());
    }
    return rendered;
}

// Draws in page pixels from the paper's top-left corner; scaling for a screen or printer is up to
// the painter passed in.
void TReportCore::PaintPage(QPainter &painter, const TRenderedPage &page) const
{
    using namespace ReportRenderDetail;
    if (page.Fill.isValid() && page.SizePx.isValid())
        painter.fillRect(QRectF(QPointF(0, 0), page.SizePx), page.Fill);
    for (const TRenderItem &item : page.Items) {
        const TReportObject &object = *item.Object;
        switch (object.Kind) {
        case TObjectKind::Text:
            PaintText(painter, item);
            break;
        case TObjectKind::Picture:
            PaintPicture(painter, item);
            break;
        case TObjectKind::Line: {
            painter.setPen(QPen(object.Frame.Color, object.Frame.Width, object.Frame.Style));
            // Runs from the top-left to the bottom-right corner, so a rectangle without height
            // gives a horizontal line and one without width a vertical line.
            painter.drawLine(item.Rect.topLeft(), item.Rect.bottomRight());
            break;
        }
        case TObjectKind::Shape:
            PaintShape(painter, item);
            break;
        case TObjectKind::Barcode:
            if (object.Fill.isValid())
                painter.fillRect(item.Rect, object.Fill);
            PaintBarcode(painter, item.Rect, object.BarType, item.Text, object.ShowText, object.Font, object.FontColor);
            PaintFrame(painter, object, item.Rect);
            break;
        case TObjectKind::CheckBox:
            PaintCheckBox(painter, item);
            break;
        }
    }
}
