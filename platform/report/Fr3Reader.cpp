#include "platform/report/Fr3Reader.h"

#include "platform/db/CodePage.h"
#include "platform/report/ReportSettings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QXmlStreamReader>
#include <algorithm>

namespace Fr3ReaderDetail {

// A number as the designer writes it under any locale: "18.89765" or "18,89765", with a sign and
// an exponent; false for anything else (two separators, a unit, letters, blank).
bool ReadNumber(const QString &text, double &value)
{
    static const QRegularExpression form(QStringLiteral("^[+-]?([0-9]+([.,][0-9]*)?|[.,][0-9]+)([eE][+-]?[0-9]+)?$"));
    const QString trimmed = text.trimmed();
    if (!form.match(trimmed).hasMatch())
        return false;
    bool ok = false;
    value = QString(trimmed).replace(u',', u'.').toDouble(&ok);
    return ok && std::isfinite(value);
}

// The attributes of one element, by lower-case name. A number attribute that is there must read
// as a number: a template whose sizes silently became 0 would lose its objects.
class TAttributes {
public:
    TAttributes(const QXmlStreamReader &xml, const QString &fileName) : FFileName(fileName), FClassName(xml.name().toString())
    {
        for (const QXmlStreamAttribute &attribute : xml.attributes()) {
            const QString name = attribute.name().toString();
            FValues.insert(name.toLower(), {name, attribute.value().toString()});
        }
    }
    bool Has(const char *name) const { return FValues.contains(QLatin1String(name)); }
    QString Str(const char *name, const QString &fallback = {}) const
    {
        const auto found = FValues.constFind(QLatin1String(name));
        return found == FValues.constEnd() ? fallback : found->second;
    }
    double Num(const char *name, double fallback = 0) const
    {
        const auto found = FValues.constFind(QLatin1String(name));
        if (found == FValues.constEnd())
            return fallback;
        double value = 0;
        if (!ReadNumber(found->second, value))
            NotANumber(found->first, found->second);
        return value;
    }
    int Int(const char *name, int fallback = 0) const
    {
        const auto found = FValues.constFind(QLatin1String(name));
        if (found == FValues.constEnd())
            return fallback;
        bool ok = false;
        const qlonglong value = found->second.trimmed().toLongLong(&ok);
        if (!ok)
            NotANumber(found->first, found->second);
        return int(std::clamp<qlonglong>(value, INT_MIN, INT_MAX));
    }
    bool Bool(const char *name, bool fallback) const
    {
        const QString value = Str(name).trimmed();
        if (value.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
            return true;
        if (value.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0)
            return false;
        return fallback;
    }

private:
    [[noreturn]] void NotANumber(const QString &attribute, const QString &value) const
    {
        const QString name = Str("name");
        const QString owner = name.isEmpty() ? FClassName : QStringLiteral("%1 (%2)").arg(name, FClassName);
        throw EReportError(CanNotText(QStringLiteral("load report %1").arg(FFileName),
                                      QStringLiteral("%1 of %2 is \"%3\", which is not a number").arg(attribute, owner, value)));
    }

    QString FFileName;
    QString FClassName;
    QHash<QString, std::pair<QString, QString>> FValues;   // lower-case name -> name as written, value
};

// A Delphi colour: 0x00BBGGRR, or a system colour (high byte 0xFF) by its index.
QColor DelphiColor(const TAttributes &attributes, const char *name, const QColor &fallback)
{
    if (!attributes.Has(name))
        return fallback;
    bool ok = false;
    const qlonglong raw = attributes.Str(name).trimmed().toLongLong(&ok);
    if (!ok)
        return fallback;
    const quint32 value = quint32(raw);
    if (value == 0x1FFFFFFFu || value == 0x20000000u)   // none, default
        return QColor();
    if ((value & 0xFF000000u) == 0xFF000000u) {
        switch (value & 0xFFu) {
        case 5: return Qt::white;                        // window
        case 15: return QColor(0xF0, 0xF0, 0xF0);        // button face
        case 13: return QColor(0x00, 0x78, 0xD7);        // highlight
        case 14: return Qt::white;                       // highlight text
        case 16: return QColor(0xA0, 0xA0, 0xA0);        // button shadow
        case 17: return Qt::gray;                        // grey text
        default: return Qt::black;                       // texts and frames
        }
    }
    return QColor(int(value & 0xFF), int((value >> 8) & 0xFF), int((value >> 16) & 0xFF));
}

// "15", or the set form "[ftLeft,ftTop]".
int FrameSides(const QString &text)
{
    bool ok = false;
    const int number = text.trimmed().toInt(&ok);
    if (ok)
        return number & 15;
    int sides = 0;
    const QString lower = text.toLower();
    if (lower.contains(QLatin1String("ftleft")))
        sides |= TReportObjectFrame::Left;
    if (lower.contains(QLatin1String("ftright")))
        sides |= TReportObjectFrame::Right;
    if (lower.contains(QLatin1String("fttop")))
        sides |= TReportObjectFrame::Top;
    if (lower.contains(QLatin1String("ftbottom")))
        sides |= TReportObjectFrame::Bottom;
    return sides;
}

// "1" (bold) ... as bits, or "[fsBold,fsItalic]".
int FontStyle(const QString &text)
{
    bool ok = false;
    const int number = text.trimmed().toInt(&ok);
    if (ok)
        return number;
    const QString lower = text.toLower();
    return (lower.contains(QLatin1String("fsbold")) ? 1 : 0) | (lower.contains(QLatin1String("fsitalic")) ? 2 : 0)
         | (lower.contains(QLatin1String("fsunderline")) ? 4 : 0) | (lower.contains(QLatin1String("fsstrikeout")) ? 8 : 0);
}

QFont ReadFont(const TAttributes &a)
{
    QFont font(a.Str("font.name", QStringLiteral("Arial")));
    int pixels = 13;
    if (a.Has("font.height")) {
        const int height = a.Int("font.height", -13);
        pixels = height < 0 ? -height : std::max(1, height * 85 / 100);   // cell height includes the leading
    } else if (a.Has("font.size")) {
        pixels = int(a.Num("font.size", 10) * 96.0 / 72.0 + 0.5);
    }
    font.setPixelSize(std::clamp(pixels, 1, 2000));
    const int style = FontStyle(a.Str("font.style"));
    font.setBold(style & 1);
    font.setItalic(style & 2);
    font.setUnderline(style & 4);
    font.setStrikeOut(style & 8);
    font.setHintingPreference(QFont::PreferNoHinting);   // the same text widths on screen, paper and PDF
    return ReportTextFont(font);
}

QString Normalised(QString text)
{
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(u'\r', u'\n');
    return text;
}

// A picture stored in the template: the graphic class's name as a short string, then the
// graphic's data, which for most classes begins with its length.
QImage StoredPicture(const QString &hex)
{
    const QByteArray data = QByteArray::fromHex(hex.toLatin1());
    if (data.isEmpty())
        return {};
    const int nameLength = static_cast<unsigned char>(data.at(0));
    if (1 + nameLength > data.size())
        return {};
    const QByteArray rest = data.mid(1 + nameLength);
    QImage image;
    if (image.loadFromData(rest))
        return image;
    if (rest.size() > 4 && image.loadFromData(rest.mid(4)))
        return image;
    return {};
}

class TReader {
public:
    TReader(const QString &fileName, bool reencodeUtf8) : FFileName(fileName), FReencode(reencodeUtf8) {}

    TReportTemplate Read(QXmlStreamReader &xml);

private:
    [[noreturn]] void Fail(const QString &why) const
    {
        throw EReportError(CanNotText(QStringLiteral("open report %1").arg(FFileName), why));
    }
    void ReadRoot(QXmlStreamReader &xml, TReportTemplate &report);
    void ReadPage(QXmlStreamReader &xml, TReportTemplate &report);
    void ReadBand(QXmlStreamReader &xml, TReportPage &page, TBandKind kind);
    bool ReadObject(QXmlStreamReader &xml, TReportBand &band);
    void ReadDataPage(QXmlStreamReader &xml, TReportTemplate &report);
    void ReadQuery(QXmlStreamReader &xml, TReportTemplate &report);
    void ReadItems(QXmlStreamReader &xml, const std::function<void(const TAttributes &)> &item);
    void Skip(QXmlStreamReader &xml, const QString &what);
    void SkipElement(QXmlStreamReader &xml) { xml.skipCurrentElement(); }
    QString MemoText(const TAttributes &a) const;

    QString FFileName;
    bool FReencode;
    TReportTemplate *FReport = nullptr;
};

bool BandKindOf(QStringView name, TBandKind &kind)
{
    static const QHash<QString, TBandKind> kinds = {
        {QStringLiteral("tfrxreporttitle"), TBandKind::ReportTitle},
        {QStringLiteral("tfrxreportsummary"), TBandKind::ReportSummary},
        {QStringLiteral("tfrxpageheader"), TBandKind::PageHeader},
        {QStringLiteral("tfrxpagefooter"), TBandKind::PageFooter},
        {QStringLiteral("tfrxheader"), TBandKind::Header},
        {QStringLiteral("tfrxfooter"), TBandKind::Footer},
        {QStringLiteral("tfrxmasterdata"), TBandKind::MasterData},
        {QStringLiteral("tfrxdetaildata"), TBandKind::DetailData},
        {QStringLiteral("tfrxsubdetaildata"), TBandKind::SubdetailData},
        {QStringLiteral("tfrxdataband4"), TBandKind::Data4Level},
        {QStringLiteral("tfrxdataband5"), TBandKind::Data5Level},
        {QStringLiteral("tfrxdataband6"), TBandKind::Data6Level},
        {QStringLiteral("tfrxgroupheader"), TBandKind::GroupHeader},
        {QStringLiteral("tfrxgroupfooter"), TBandKind::GroupFooter},
        {QStringLiteral("tfrxchild"), TBandKind::Child},
    };
    const auto found = kinds.constFind(name.toString().toLower());
    if (found == kinds.constEnd())
        return false;
    kind = *found;
    return true;
}

TReportTemplate TReader::Read(QXmlStreamReader &xml)
{
    TReportTemplate report;
    report.FileName = FFileName;
    FReport = &report;
    while (!xml.atEnd()) {
        const QXmlStreamReader::TokenType token = xml.readNext();
        if (token == QXmlStreamReader::DTD)
            Fail(QStringLiteral("the file holds a document type declaration, which a report does not have"));
        if (token == QXmlStreamReader::StartElement) {
            if (xml.name().compare(QLatin1String("TfrxReport"), Qt::CaseInsensitive) != 0)
                Fail(QStringLiteral("the file is no report template (its first element is %1)").arg(xml.name().toString()));
            ReadRoot(xml, report);
            break;
        }
    }
    while (!xml.atEnd() && !xml.hasError())
        if (xml.readNext() == QXmlStreamReader::DTD)
            Fail(QStringLiteral("the file holds a document type declaration, which a report does not have"));
    if (xml.hasError()) {
        if (xml.error() == QXmlStreamReader::PrematureEndOfDocumentError)
            Fail(QStringLiteral("the file ends early, at line %1").arg(xml.lineNumber()));
        Fail(QStringLiteral("%1 at line %2, column %3").arg(xml.errorString()).arg(xml.lineNumber()).arg(xml.columnNumber()));
    }
    if (report.Pages.empty())
        Fail(QStringLiteral("the file holds no report page"));
    return report;
}

void TReader::ReadRoot(QXmlStreamReader &xml, TReportTemplate &report)
{
    const TAttributes root(xml, FFileName);
    report.Name = root.Str("reportoptions.name");
    report.Description = root.Str("reportoptions.description.text");
    const QString script = root.Str("scripttext.text").simplified();
    if (!script.isEmpty() && script.compare(QLatin1String("begin end."), Qt::CaseInsensitive) != 0)
        ReportSettings::Log(QStringLiteral("Report %1: its script is not run").arg(FFileName));
    while (xml.readNextStartElement()) {
        const QStringView name = xml.name();
        if (name.compare(QLatin1String("TfrxReportPage"), Qt::CaseInsensitive) == 0
            || name.compare(QLatin1String("TfrxDMPPage"), Qt::CaseInsensitive) == 0)
            ReadPage(xml, report);
        else if (name.compare(QLatin1String("Variables"), Qt::CaseInsensitive) == 0)
            ReadItems(xml, [&](const TAttributes &item) {
                const QString varName = item.Str("name");
                // Names that begin with a blank are the designer's categories, not variables.
                if (!varName.isEmpty() && !varName.startsWith(u' '))
                    report.Variables.append({varName, item.Str("value")});
            });
        else if (name.compare(QLatin1String("TfrxDataPage"), Qt::CaseInsensitive) == 0)
            ReadDataPage(xml, report);
        else if (name.compare(QLatin1String("TfrxDialogPage"), Qt::CaseInsensitive) == 0)
            Skip(xml, QStringLiteral("dialog page"));
        else
            SkipElement(xml);   // data set lists, styles, designer settings
    }
}

void TReader::ReadItems(QXmlStreamReader &xml, const std::function<void(const TAttributes &)> &item)
{
    while (xml.readNextStartElement()) {
        if (xml.name().compare(QLatin1String("item"), Qt::CaseInsensitive) == 0)
            item(TAttributes(xml, FFileName));
        SkipElement(xml);
    }
}

void TReader::Skip(QXmlStreamReader &xml, const QString &what)
{
    const TAttributes a(xml, FFileName);
    const QString entry = QStringLiteral("%1 (%2)").arg(a.Str("name", what), xml.name().toString());
    FReport->SkippedObjects << entry;
    ReportSettings::Log(QStringLiteral("Report %1: %2 is not supported and is left out").arg(FFileName, entry));
    SkipElement(xml);
}

void TReader::ReadDataPage(QXmlStreamReader &xml, TReportTemplate &report)
{
    while (xml.readNextStartElement()) {
        if (TAttributes(xml, FFileName).Has("sql.text"))
            ReadQuery(xml, report);
        else
            Skip(xml, QStringLiteral("data component"));
    }
}

void TReader::ReadQuery(QXmlStreamReader &xml, TReportTemplate &report)
{
    const TAttributes a(xml, FFileName);
    TReportQuery query;
    query.Name = a.Str("username", a.Str("name"));
    query.DatabaseName = a.Str("databasename");
    query.SQL = Normalised(a.Str("sql.text"));
    while (xml.readNextStartElement()) {
        if (xml.name().compare(QLatin1String("Parameters"), Qt::CaseInsensitive) == 0)
            ReadItems(xml, [&](const TAttributes &item) {
                query.Params.append({item.Str("name"), item.Str("expression")});
            });
        else
            SkipElement(xml);
    }
    report.Queries.push_back(std::move(query));
}

void TReader::ReadPage(QXmlStreamReader &xml, TReportTemplate &report)
{
    const TAttributes a(xml, FFileName);
    TReportPage page;
    page.Name = a.Str("name");
    page.PaperWidth = a.Num("paperwidth", 210);
    page.PaperHeight = a.Num("paperheight", 297);
    page.LeftMargin = a.Num("leftmargin", 10);
    page.RightMargin = a.Num("rightmargin", 10);
    page.TopMargin = a.Num("topmargin", 10);
    page.BottomMargin = a.Num("bottommargin", 10);
    page.Landscape = a.Str("orientation").compare(QLatin1String("poLandscape"), Qt::CaseInsensitive) == 0;
    page.TitleBeforeHeader = a.Bool("titlebeforeheader", true);
    page.Fill = DelphiColor(a, "color", QColor());
    // A page must leave room to print on; a damaged size would never end a page.
    page.PaperWidth = std::clamp(page.PaperWidth, 10.0, 5000.0);
    page.PaperHeight = std::clamp(page.PaperHeight, 10.0, 5000.0);
    for (double *margin : {&page.LeftMargin, &page.RightMargin, &page.TopMargin, &page.BottomMargin})
        *margin = std::clamp(*margin, 0.0, 1000.0);
    if (page.BodyWidth() < 10 || page.BodyHeight() < 10) {
        page.LeftMargin = page.RightMargin = page.TopMargin = page.BottomMargin = 0;
        ReportSettings::Log(QStringLiteral("Report %1: the margins of page %2 leave no room; they are set to 0").arg(FFileName, page.Name));
    }
    while (xml.readNextStartElement()) {
        TBandKind kind;
        if (BandKindOf(xml.name(), kind))
            ReadBand(xml, page, kind);
        else
            Skip(xml, QStringLiteral("band"));
    }
    report.Pages.push_back(std::move(page));
}

void TReader::ReadBand(QXmlStreamReader &xml, TReportPage &page, TBandKind kind)
{
    const TAttributes a(xml, FFileName);
    TReportBand band;
    band.Kind = kind;
    band.ClassName = xml.name().toString();
    band.Name = a.Str("name");
    band.Top = a.Num("top");
    band.Height = std::clamp(a.Num("height"), 0.0, 100000.0);
    band.Tag = a.Int("tag");
    band.Visible = a.Bool("visible", true);
    band.DataSetName = a.Str("datasetname", a.Str("dataset"));
    band.RowCount = std::clamp(a.Int("rowcount"), 0, 1000000);
    band.Condition = Normalised(a.Str("condition"));
    band.KeepTogether = a.Bool("keeptogether", false);
    band.StartNewPage = a.Bool("startnewpage", false);
    band.ReprintOnNewPage = a.Bool("reprintonnewpage", false);
    band.Stretched = a.Bool("stretched", false);
    band.PrintOnFirstPage = a.Bool("printonfirstpage", true);
    band.PrintOnLastPage = a.Bool("printonlastpage", true);
    band.PrintIfDetailEmpty = a.Bool("printifdetailempty", false);
    band.ChildName = a.Str("child");
    band.Fill = DelphiColor(a, "color", QColor());
    while (xml.readNextStartElement())
        if (!ReadObject(xml, band))
            Skip(xml, QStringLiteral("object"));
    page.Bands.push_back(std::move(band));
}

QString TReader::MemoText(const TAttributes &a) const
{
    if (a.Has("text"))
        return a.Str("text");
    if (a.Has("memo.utf8w"))
        return a.Str("memo.utf8w");
    if (a.Has("memo.utf8")) {
        const QString text = a.Str("memo.utf8");
        if (!FReencode)
            return text;
        // The file was read as Windows-1252: take the bytes back and read them as UTF-8.
        QByteArray bytes;
        if (!TCodePage::Windows1252().Encode(text, bytes))
            return text;
        return QString::fromUtf8(bytes);
    }
    return a.Str("memo.text");
}

bool TReader::ReadObject(QXmlStreamReader &xml, TReportBand &band)
{
    const QString className = xml.name().toString();
    const QString lower = className.toLower();
    TReportObject object;
    if (lower == QLatin1String("tfrxmemoview") || lower == QLatin1String("tfrxsysmemoview")
        || lower == QLatin1String("tfrxdmpmemoview"))
        object.Kind = TObjectKind::Text;
    else if (lower == QLatin1String("tfrxpictureview"))
        object.Kind = TObjectKind::Picture;
    else if (lower == QLatin1String("tfrxlineview") || lower == QLatin1String("tfrxdmplineview"))
        object.Kind = TObjectKind::Line;
    else if (lower == QLatin1String("tfrxshapeview"))
        object.Kind = TObjectKind::Shape;
    else if (lower == QLatin1String("tfrxbarcodeview") || lower == QLatin1String("tfrxbarcode2dview"))
        object.Kind = TObjectKind::Barcode;
    else if (lower == QLatin1String("tfrxcheckboxview"))
        object.Kind = TObjectKind::CheckBox;
    else
        return false;

    const TAttributes a(xml, FFileName);
    object.ClassName = className;
    object.Name = a.Str("name");
    object.Rect = QRectF(a.Num("left"), a.Num("top"), a.Num("width"), a.Num("height"));
    object.Tag = a.Int("tag");
    object.Visible = a.Bool("visible", true);
    object.Text = Normalised(MemoText(a));
    object.AllowExpressions = a.Bool("allowexpressions", true);
    const QString delimiters = a.Str("expressiondelimiters", QStringLiteral("[,]"));
    const int comma = delimiters.indexOf(u',');
    if (comma > 0 && comma < delimiters.size() - 1) {
        object.ExprOpen = delimiters.left(comma);
        object.ExprClose = delimiters.mid(comma + 1);
    }
    object.Font = ReadFont(a);
    object.FontColor = DelphiColor(a, "font.color", Qt::black);
    if (!object.FontColor.isValid())
        object.FontColor = Qt::black;
    const QString hAlign = a.Str("halign").toLower();
    object.HAlign = hAlign == QLatin1String("haright") ? Qt::AlignRight
                  : hAlign == QLatin1String("hacenter") ? Qt::AlignHCenter
                  : hAlign == QLatin1String("hablock") ? Qt::AlignJustify
                                                        : Qt::AlignLeft;
    const QString vAlign = a.Str("valign").toLower();
    object.VAlign = vAlign == QLatin1String("vabottom") ? Qt::AlignBottom
                  : vAlign == QLatin1String("vacenter") ? Qt::AlignVCenter
                                                        : Qt::AlignTop;
    object.WordWrap = a.Bool("wordwrap", true);
    const QString stretch = a.Str("stretchmode").toLower();
    object.Stretch = stretch == QLatin1String("smactualheight") ? TStretchMode::ActualHeight
                   : stretch == QLatin1String("smmaxheight") ? TStretchMode::MaxHeight
                                                             : TStretchMode::DontStretch;
    const QString shift = a.Str("shiftmode").toLower();
    object.Shift = shift == QLatin1String("smnever") ? TShiftMode::Never
                 : shift == QLatin1String("smwhenoverlapped") ? TShiftMode::WhenOverlapped
                                                              : TShiftMode::Always;
    object.GapX = std::clamp(a.Num("gapx", 2), 0.0, 1000.0);
    object.GapY = std::clamp(a.Num("gapy", 1), 0.0, 1000.0);
    object.Rotation = ((a.Int("rotation") % 360 + 360) % 360) / 90 * 90;
    object.HideZeros = a.Bool("hidezeros", false);
    const QString formatKind = a.Str("displayformat.kind").toLower();
    object.Format.Kind = formatKind == QLatin1String("fknumeric") ? TFormatKind::Numeric
                       : formatKind == QLatin1String("fkdatetime") ? TFormatKind::DateTime
                       : formatKind == QLatin1String("fkboolean") ? TFormatKind::Boolean
                                                                  : TFormatKind::Text;
    object.Format.FormatStr = a.Str("displayformat.formatstr");
    if (const QString decimal = a.Str("displayformat.decimalseparator"); !decimal.isEmpty())
        object.Format.DecimalSeparator = decimal.at(0);
    if (a.Has("displayformat.thousandseparator")) {
        const QString thousands = a.Str("displayformat.thousandseparator");
        object.Format.ThousandSeparator = thousands.isEmpty() ? QChar() : thousands.at(0);
    }
    object.Fill = DelphiColor(a, "color", QColor());
    object.Frame.Sides = FrameSides(a.Str("frame.typ"));
    object.Frame.Width = std::clamp(a.Num("frame.width", 1), 0.1, 100.0);
    object.Frame.Color = DelphiColor(a, "frame.color", Qt::black);
    const QString frameStyle = a.Str("frame.style").toLower();
    object.Frame.Style = frameStyle == QLatin1String("fsdash") ? Qt::DashLine
                       : frameStyle == QLatin1String("fsdot") ? Qt::DotLine
                       : frameStyle == QLatin1String("fsdashdot") ? Qt::DashDotLine
                                                                  : Qt::SolidLine;

    object.DataSetName = a.Str("datasetname", a.Str("dataset"));
    object.DataField = a.Str("datafield");
    // A text bound to a field without a text of its own shows the field.
    if (object.Kind == TObjectKind::Text && object.Text.isEmpty() && !object.DataField.isEmpty() && !object.DataSetName.isEmpty())
        object.Text = QStringLiteral("[%1.\"%2\"]").arg(object.DataSetName, object.DataField);
    object.Expression = a.Str("expression");
    object.KeepAspect = a.Bool("keepaspectratio", true);
    object.Center = a.Bool("center", false);
    object.Stretched = a.Bool("stretched", true);
    object.FileLink = a.Str("filelink");
    if (a.Has("picture.propdata"))
        object.Picture = StoredPicture(a.Str("picture.propdata"));

    const QString shape = a.Str("shape").toLower();
    object.Shape = shape == QLatin1String("skroundrectangle") ? TShapeKind::RoundRectangle
                 : shape == QLatin1String("skellipse") ? TShapeKind::Ellipse
                 : shape == QLatin1String("sktriangle") ? TShapeKind::Triangle
                 : shape == QLatin1String("skdiamond") ? TShapeKind::Diamond
                                                       : TShapeKind::Rectangle;
    object.Diagonal = a.Bool("diagonal", false);
    if (object.Kind == TObjectKind::Line && a.Has("color") && !a.Has("frame.color"))
        object.Frame.Color = DelphiColor(a, "color", Qt::black);

    object.BarType = a.Str("bartype");
    object.ShowText = a.Bool("showtext", true);
    object.Checked = a.Bool("checked", false);
    object.CheckCross = a.Str("checkstyle").toLower().contains(QLatin1String("cross"));
    object.CheckColor = DelphiColor(a, "checkcolor", Qt::black);

    SkipElement(xml);   // highlights, formats and other nested settings
    band.Objects.push_back(std::move(object));
    return true;
}

// The picture files that objects link to, looked up beside the template by file name only.
void LoadLinkedPictures(TReportTemplate &report, const QString &folder)
{
    for (TReportPage &page : report.Pages)
        for (TReportBand &band : page.Bands)
            for (TReportObject &object : band.Objects) {
                if (object.Kind != TObjectKind::Picture || object.FileLink.isEmpty()
                    || object.FileLink.contains(u'[') || object.FileLink.contains(u'<'))
                    continue;
                QString name = object.FileLink;
                name.replace(u'\\', u'/');
                name = name.section(u'/', -1);
                if (name.isEmpty() || name == QLatin1String("..") || name == QLatin1String("."))
                    continue;
                const QString path = QDir(folder).filePath(name);
                QImage image;
                if (QFileInfo(path).isFile() && image.load(path))
                    object.Picture = image;
                else
                    ReportSettings::Log(QStringLiteral("Can not load picture file %1 for a report %2 picture object %3. Reason: %4")
                                            .arg(path, report.FileName, object.Name,
                                                 QFileInfo::exists(path) ? QStringLiteral("no picture") : QStringLiteral("file not found")));
            }
}

} // namespace Fr3ReaderDetail

TReportTemplate ReadFr3(const QByteArray &data, const QString &fileName)
{
    using namespace Fr3ReaderDetail;
    // Older designers wrote the texts in the system's code page under a UTF-8 declaration.
    QStringDecoder utf8(QStringDecoder::Utf8);
    QString text = utf8.decode(data);
    const bool invalidUtf8 = utf8.hasError();
    if (invalidUtf8)
        text = TCodePage::Windows1252().Decode(data);
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    if (text.trimmed().isEmpty())
        throw EReportError(CanNotText(QStringLiteral("open report %1").arg(fileName), QStringLiteral("the file is empty")));
    QXmlStreamReader xml(text);
    xml.setNamespaceProcessing(false);
    TReader reader(fileName, invalidUtf8);
    TReportTemplate report = reader.Read(xml);
    return report;
}

TReportTemplate ReadFr3File(const QString &fileName)
{
    QFile file(fileName);
    if (!QFileInfo(fileName).isFile())
        throw EReportError(CanNotText(QStringLiteral("open report %1").arg(fileName), QStringLiteral("the file does not exist")));
    if (!file.open(QIODevice::ReadOnly))
        throw EReportError(CanNotText(QStringLiteral("open report %1").arg(fileName), file.errorString()));
    constexpr qint64 MaxTemplateSize = 256 * 1024 * 1024;
    if (file.size() > MaxTemplateSize)
        throw EReportError(CanNotText(QStringLiteral("open report %1").arg(fileName), QStringLiteral("the file is too large for a report template")));
    TReportTemplate report = ReadFr3(file.readAll(), fileName);
    Fr3ReaderDetail::LoadLinkedPictures(report, QFileInfo(fileName).absolutePath());
    return report;
}

QString NameInWords(const QString &name)
{
    const QString trimmed = name.trimmed();
    if (trimmed.contains(u' '))
        return trimmed;
    QStringList words;
    QString word;
    const auto flush = [&] {
        if (!word.isEmpty())
            words << word;
        word.clear();
    };
    for (qsizetype i = 0; i < trimmed.size(); ++i) {
        const QChar c = trimmed[i];
        if (c == u'_' || c == u'-') {
            flush();
            continue;
        }
        const QChar previous = i > 0 ? trimmed[i - 1] : QChar();
        const bool nextLower = i + 1 < trimmed.size() && trimmed[i + 1].isLower();
        // A capital starts a word after a small letter or a digit, and ends a run of capitals
        // when a small letter follows it ("TROrder": "TR", "Order").
        if (c.isUpper() && (previous.isLower() || previous.isDigit() || (previous.isUpper() && nextLower)))
            flush();
        else if (c.isDigit() && previous.isLetter())
            flush();
        word += c;
    }
    flush();
    for (qsizetype i = 0; i < words.size(); ++i) {
        QString &w = words[i];
        const bool acronym = w.size() > 1 && w == w.toUpper() && !w.front().isDigit();
        if (!acronym)
            w = i == 0 ? w.left(1).toUpper() + w.mid(1).toLower() : w.toLower();
    }
    return words.join(u' ');
}

QString Fr3MenuName(const QString &fileName)
{
    // Only the root element is read: a menu is built often, and the template is checked when it prints.
    QString name;
    QFile file(fileName);
    constexpr qint64 MaxTemplateSize = 256 * 1024 * 1024;
    if (file.open(QIODevice::ReadOnly) && file.size() <= MaxTemplateSize) {
        const QByteArray data = file.readAll();
        QStringDecoder utf8(QStringDecoder::Utf8);
        QString text = utf8.decode(data);
        if (utf8.hasError())
            text = TCodePage::Windows1252().Decode(data);
        QXmlStreamReader xml(text);
        xml.setNamespaceProcessing(false);
        while (!xml.atEnd() && xml.readNext() != QXmlStreamReader::StartElement && xml.tokenType() != QXmlStreamReader::DTD) {
        }
        if (xml.isStartElement() && xml.name().compare(QLatin1String("TfrxReport"), Qt::CaseInsensitive) == 0)
            for (const QXmlStreamAttribute &attribute : xml.attributes())
                if (attribute.qualifiedName().compare(QLatin1String("ReportOptions.Name"), Qt::CaseInsensitive) == 0)
                    name = attribute.value().toString().simplified();
    }
    return NameInWords(name.isEmpty() ? QFileInfo(fileName).completeBaseName() : name);
}
