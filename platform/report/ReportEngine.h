#pragma once
// The inside of TReport: the template bound to its data, the pages laid out, and the drawing of
// a page. Only the report layer includes this.
#include "platform/report/Report.h"
#include "platform/report/ReportExpression.h"

#include <QDateTime>
#include <QHash>
#include <QSet>
#include <QImage>
#include <QRectF>
#include <map>
#include <vector>

struct TBandInfo;
namespace ReportLayoutState {
class TWalker;
}

// What a text, barcode, check box or picture of the template shows, ready to evaluate.
struct TObjectInfo {
    const TReportObject *Object = nullptr;
    TCompiledText Text;                       // text objects
    std::unique_ptr<TReportExprNode> Value;         // barcode, check box and picture: expression or field
};

struct TGroupInfo {
    TBandInfo *Header = nullptr;
    TBandInfo *Footer = nullptr;
};

struct TBandInfo {
    const TReportBand *Band = nullptr;
    int Page = 0;                             // template page
    int DataSet = -1;                         // data bands: the report's data set
    std::unique_ptr<TReportExprNode> Condition;     // group headers
    TBandInfo *Header = nullptr, *Footer = nullptr, *Child = nullptr;
    TBandInfo *Data = nullptr;                // headers, footers, group bands: their data band
    std::vector<TGroupInfo> Groups;           // data bands: outer group first
    std::vector<TBandInfo *> Details;         // data bands: the data bands one level down
    std::vector<TObjectInfo> Objects;
    std::vector<int> Aggregates;              // the aggregates its texts show
    bool Stretches = false;                   // some text of a stretched band grows with its text
    bool Unbound = false;                     // data bands: names a data set the report does not have
};

// SUM, AVG, COUNT, MIN or MAX over the rows of a data band since the last reset.
struct TAggregate {
    QString Function;
    const TReportExprNode *Argument = nullptr;      // null for COUNT
    TBandInfo *Data = nullptr;                // whose rows add up
    TBandInfo *Shown = nullptr;               // the band that shows it; decides when it starts over
    int Position = 0;                         // in Shown->Aggregates
    double Sum = 0;
    qint64 Count = 0;
    QVariant Min, Max;
    void Reset();
    QVariant Result() const;
};

// The current row of a data band.
struct TCursor {
    int DataSet = -1;
    int Row = 0;
    int ParentRow = -1;
    int Line = 1;
};

// A band placed on a page.
struct TBandInstance {
    TBandInfo *Info = nullptr;
    double Y = 0;                             // from the top of the page's body
    double Height = 0;
    int CursorStart = 0, CursorCount = 0;     // in TReportCore::CursorPool
    int AggregateStart = -1;                  // in AggregatePool, one value per Info->Aggregates
    int FixedStart = -1;                      // texts taken when shown by hand, in FixedPool
};

struct TPageLayout {
    int TemplatePage = 0;
    int FirstInstance = 0, InstanceCount = 0;
};

// One thing drawn on a page, in pixels from the paper's corner.
struct TRenderItem {
    const TReportObject *Object = nullptr;
    TBandKind BandKind = TBandKind::MasterData;
    int Instance = -1;
    QRectF Rect;
    QString Text;
    QVariant Value;                           // a text that is one expression: its value
    bool Checked = false;
    QImage Image;
};

struct TRenderedPage {
    QSizeF SizePx;
    QColor Fill;                              // invalid: the paper stays white
    std::vector<TRenderItem> Items;
};

// A fixed value for one object of a band shown by hand.
struct TFixedValue {
    QString Text;
    QVariant Value;
};

class TReportCore : public IReportValues {
public:
    explicit TReportCore(TReport &owner) : Owner(owner) {}

    // ---- binding (Report.cpp) ----
    void Compile();
    void ClearLayout();
    void EvaluateVariables();
    void RunQueries();
    void Uncompile();
    int DataSetSlot(const QString &name) const;
    QVariant FieldOf(int dataSet, int field) const;
    TBandInfo *InfoOf(const TReportBand &band);
    // Names read the report's own values (Page, Date ...), else its variables, else the lookup.
    void BindNames(TReportExprNode &root) const;
    [[noreturn]] void Fail(const QString &action, const QString &why) const;

    // ---- layout (ReportLayout.cpp) ----
    void Layout();
    void ShowBandByHand(TBandInfo *info);

    // ---- drawing (ReportRender.cpp) ----
    std::shared_ptr<const TRenderedPage> RenderedPage(int page) const;
    void PaintPage(QPainter &painter, const TRenderedPage &page) const;
    void RenderBand(TBandInfo *info, double left, double top, std::vector<TRenderItem> &items);
    double MeasureBand(TBandInfo *info);
    // The places of a stretched band's objects for the texts they show, and the band's height.
    double StretchBand(TBandInfo *info, const std::vector<QString> &texts, std::vector<QRectF> &rects) const;
    QString ObjectText(const TObjectInfo &object, int index, QVariant *value);
    // A picture object's picture for the value of its expression or field (image or image bytes).
    QImage PictureOf(const TReportObject &object, const QVariant &value) const;
    // Takes the values of a band's objects now, into FixedPool; the first one's position there.
    int FreezeBand(TBandInfo *info);
    QSizeF PagePixels(int templatePage) const;

    // IReportValues: what expressions read at the current position
    QVariant NameValue(const TReportExprNode &node) override;
    QVariant FieldValue(const TReportExprNode &node) override;
    QVariant AggregateValue(const TReportExprNode &node) override;

    QString Evaluated(const TObjectInfo &object, QVariant *single);
    // Values are read outside any page: a band drawn on its own.
    void ReadAlone(TBandInfo *info);

    TReport &Owner;
    TReportTemplate Template;
    bool HasTemplate = false;
    QString Title;

    // data
    struct TDataSlot {
        QString Name;
        std::shared_ptr<IReportDataSet> Set;
    };
    std::vector<TDataSlot> DataSets;
    std::vector<QVariant> Values;             // variables: the program's and the template's
    QHash<QString, int> ValueIndex;           // upper-case name -> Values
    QHash<QString, QString> BandDataSets;     // upper-case band name -> data set name
    TReport::TValueLookup Lookup;
    TReport::TBandFilter Filter;
    TReport::TManualBuild ManualBuild;
    QSet<QString> TemplateVariable;           // variables whose value the template gave
    QSet<QString> QueryDataSets;              // data sets made by the template's queries
    bool StrictBinding = false;               // a band bound to a missing data set is an error
    bool MissingSetsEmpty = false;            // ... unless it is to print nothing instead
    TReport::TPictureHook PictureHook;
    QSet<std::pair<QString, QString>> LoggedBarcodes;   // object and value of barcodes that can not be drawn
    int Freeze = 0;                           // > 0: bands take their values when laid out

    // compiled
    bool Compiled = false;
    std::vector<std::vector<std::unique_ptr<TBandInfo>>> Bands;   // per template page, in band order
    std::map<const TReportBand *, TBandInfo *> InfoByBand;
    std::vector<TAggregate> Aggregates;

    // laid out
    bool Prepared = false;
    QDateTime PrintMoment;
    std::vector<TBandInstance> Instances;
    std::vector<TCursor> CursorPool;
    std::vector<QVariant> AggregatePool;
    std::vector<TFixedValue> FixedPool;
    std::vector<TPageLayout> Pages;
    mutable std::map<int, std::shared_ptr<const TRenderedPage>> PageCache;
    mutable std::vector<int> CacheOrder;
    // Prepared reports whose pages follow this one's in one document (TReport::AppendReport).
    std::vector<std::unique_ptr<TReport>> Appended;

    // the position expressions read: the rows of the bands being printed and the page
    std::vector<TCursor> Stack;
    const TCursor *ReadCursors = nullptr;
    int ReadCursorCount = 0;
    const QVariant *ReadAggregates = nullptr;
    const TFixedValue *ReadFixed = nullptr;
    TBandInfo *ReadBand = nullptr;
    int ReadPage = 0;
    bool InLayout = false;

    // layout state (ReportLayout.cpp)
    int CurrentTemplatePage = 0;
    int PageInTemplate = 0;                   // pages begun for the current template page
    double Y = 0, BodyBottom = 0;
    bool PageHasBody = false;
    int Measuring = 0;
    double Measured = 0;
    std::vector<TBandInfo *> Reprint;         // headers printed again at the top of each new page
    ReportLayoutState::TWalker *Walker = nullptr;
};
