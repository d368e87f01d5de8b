#pragma once
#include <QColor>
#include <QFont>
#include <QImage>
#include <QList>
#include <QPair>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

// A report template as read from its file: pages of bands, bands of objects. Geometry is kept in
// the template's own units: object and band sizes in pixels of 96 per inch, paper and margins in
// millimetres. Nothing here is evaluated; the report (Report.h) binds data and lays pages out.

enum class TBandKind {
    ReportTitle,
    ReportSummary,
    PageHeader,
    PageFooter,
    Header,          // printed above the rows of the data band below it
    Footer,          // printed after the rows of the data band above it
    MasterData,      // data level 1
    DetailData,      // data level 2
    SubdetailData,   // data level 3
    Data4Level,
    Data5Level,
    Data6Level,
    GroupHeader,
    GroupFooter,
    Child,           // printed right after the band that names it as its child
};

// The data level of a data band (1 for master data ... 6), 0 for any other band.
int DataLevel(TBandKind kind);
bool IsDataBand(TBandKind kind);

enum class TObjectKind { Text, Picture, Line, Shape, Barcode, CheckBox };

enum class TStretchMode { DontStretch, ActualHeight, MaxHeight };
// How an object moves when a text above it in a stretched band grows.
enum class TShiftMode { Always, Never, WhenOverlapped };
enum class TShapeKind { Rectangle, RoundRectangle, Ellipse, Triangle, Diamond };
enum class TFormatKind { Text, Numeric, DateTime, Boolean };

// Lines drawn around an object.
struct TReportObjectFrame {
    enum Side { Left = 1, Right = 2, Top = 4, Bottom = 8 };
    int Sides = 0;
    double Width = 1;
    QColor Color = Qt::black;
    Qt::PenStyle Style = Qt::SolidLine;
};

// How the value of an expression is written into a text: Delphi's Format ("%2.2f") or FormatFloat
// ("#,##0.00") patterns for numbers, FormatDateTime patterns for dates, "No,Yes" for flags.
struct TDisplayFormat {
    TFormatKind Kind = TFormatKind::Text;
    QString FormatStr;
    // The separators numbers are written with, where the template gives them (a null thousands
    // separator: no grouping); else the program's.
    std::optional<QChar> DecimalSeparator = {};
    std::optional<QChar> ThousandSeparator = {};
};

struct TReportObject {
    TObjectKind Kind = TObjectKind::Text;
    QString Name;
    QString ClassName;          // the element's name in the file
    QRectF Rect;                // relative to the band
    int Tag = 0;
    bool Visible = true;

    // text (also the caption of a barcode)
    QString Text;
    bool AllowExpressions = true;
    QString ExprOpen = QStringLiteral("["), ExprClose = QStringLiteral("]");
    // Only the printing fields "[Page #]", "[Total Pages]" and "[Date & Time Printed]" are
    // filled in; the rest of the text is printed as it stands (page headers of grid prints).
    bool PrintingFields = false;
    QFont Font;                 // pixel-sized, as ReportTextFont makes it
    QColor FontColor = Qt::black;
    Qt::Alignment HAlign = Qt::AlignLeft;
    Qt::Alignment VAlign = Qt::AlignTop;
    bool WordWrap = true;
    TStretchMode Stretch = TStretchMode::DontStretch;
    TShiftMode Shift = TShiftMode::Always;
    double GapX = 2, GapY = 1;
    int Rotation = 0;           // 0, 90, 180, 270
    bool HideZeros = false;
    TDisplayFormat Format;

    // fill and frame (text, shape, picture, checkbox)
    QColor Fill;                // invalid: transparent
    TReportObjectFrame Frame;

    // picture
    QImage Picture;
    QString FileLink;           // a picture file beside the template
    bool KeepAspect = true, Center = false, Stretched = true;

    // data bound to a picture, barcode or check box
    QString DataSetName, DataField;
    QString Expression;         // barcode text, check-box state

    TShapeKind Shape = TShapeKind::Rectangle;
    bool Diagonal = false;      // line: from the top-left to the bottom-right corner

    QString BarType;            // the template's barcode type ("bcCode128", "bcCodeEAN13" ...)
    bool ShowText = true;       // barcode: the human-readable text under the bars

    bool Checked = false;       // check box without expression
    bool CheckCross = false;    // check box: a cross instead of a tick
    QColor CheckColor = Qt::black;
};

struct TReportBand {
    TBandKind Kind = TBandKind::MasterData;
    QString Name;
    QString ClassName;
    double Top = 0;             // position in the designer: orders the bands of a page
    double Height = 0;
    int Tag = 0;
    bool Visible = true;
    QString DataSetName;        // data bands
    int RowCount = 0;           // data band without data set: printed this many times
    QString Condition;          // group header: the expression whose change starts a group
    bool KeepTogether = false;  // group header: start the group on a new page rather than split it
    bool StartNewPage = false;
    bool ReprintOnNewPage = false;
    bool Stretched = false;
    bool PrintOnFirstPage = true, PrintOnLastPage = true;
    bool PrintIfDetailEmpty = false;
    QString ChildName;          // the child band printed right after this one
    QColor Fill;
    std::vector<TReportObject> Objects;
};

struct TReportPage {
    QString Name;
    double PaperWidth = 210, PaperHeight = 297;   // millimetres, as oriented
    double LeftMargin = 10, RightMargin = 10, TopMargin = 10, BottomMargin = 10;
    bool Landscape = false;
    bool TitleBeforeHeader = true;
    QColor Fill;                                 // the paper's colour; invalid: white
    std::vector<TReportBand> Bands;

    // The printable width and height in pixels.
    double BodyWidth() const;
    double BodyHeight() const;
};

// A query the template brings along, run on one of the installation's databases.
struct TReportQuery {
    QString Name;               // the data set name the bands and texts use
    QString DatabaseName;
    QString SQL;
    QList<QPair<QString, QString>> Params;   // name, expression
};

struct TReportTemplate {
    QString FileName;
    QString Name;
    QString Description;        // the report's description text (ReportOptions.Description)
    std::vector<TReportPage> Pages;
    QList<QPair<QString, QString>> Variables;   // name, expression
    std::vector<TReportQuery> Queries;
    QStringList SkippedObjects;                 // "Name (Class)" of what the report leaves out

    // The first band with that tag on the first page; null when none.
    const TReportBand *BandByTag(int tag) const;
    const TReportBand *BandByName(const QString &name) const;
    const TReportObject *ObjectByName(const QString &name) const;
    TReportObject *ObjectByName(const QString &name);
};

// Pixels of 96 per inch in a millimetre.
inline constexpr double PixelsPerMm = 96.0 / 25.4;

// `font` as report texts are measured and drawn: without typographic ligatures ("ff", "fi"), so
// that the text of a PDF reads back as the characters printed; kerning, and the shaping of scripts
// that need it, stay.
QFont ReportTextFont(QFont font);
