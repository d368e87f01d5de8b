#pragma once
#include "foundation/Money.h"

#include <QHash>
#include <QString>
#include <QVariant>
#include <deque>
#include <vector>

class QXmlStreamWriter;
class TCustomTicketContext;
class TCustomTicketItem;
class TProductInfo;
class TProxiViewer;
class TqmTree;
class TqmTreeItem;
struct TPaymentDef;

// Band tags of the ticket view layout.
constexpr int BAND_SUBTOTALDISCOUNT = 1702;
constexpr int BAND_HEADERCLIENTDISCOUNT = 1703;
constexpr int BAND_HEADERDISCOUNT = 1704;
constexpr int BAND_SUBTOTALTICKETDISCOUNT = 1705;
constexpr int BAND_SUBTOTALCLIENTDISCOUNT = 1706;
constexpr int BAND_PROD_PROMOTION = 1710;
constexpr int BAND_SUBITEM = 71000;
constexpr int BAND_ITEM_MENU = 72000;
constexpr int BAND_SUBITEM_MENU = 73000;
constexpr int BAND_SUBITEM_LINK = 74000;
constexpr int BAND_SUBITEM_DEPOSIT = 75000;
constexpr int BAND_PDOD_DISCOUNT = 94000;
constexpr int BAND_PDOD_TDISCOUNT = 95000;
constexpr int BAND_PDOD_WIGHT = 96000;
constexpr int EXTRA_BAND_START = 71000;
constexpr int EXTRA_BAND_END = 94000;

// How a view property's value is typed; the XML writer writes each kind in its own form.
enum class TViewPropertyKind { Integer, Unsigned, Int64, Text, Money, DateTime };

class TTicketView;

// A read-only property of a ticket view, read by name by templates, scripts and the XML writer.
struct TViewProperty {
    const char *Name;
    TViewPropertyKind Kind;
    // Integer int, Unsigned uint, Int64 qint64, Text QString, Money Money, DateTime a day number (double).
    QVariant (*Get)(const TTicketView &View);
};

// The properties of a view class with an index by name (letters without regard to case).
struct TViewPropertyTable {
    explicit TViewPropertyTable(std::vector<TViewProperty> List);
    const TViewProperty *Find(QStringView Name) const;
    std::vector<TViewProperty> List;
    QHash<QString, int> Index;   // lower-case name -> position in List
};

// A view of a ticket or a ticket line: the model object read through named properties.
class TTicketView {
public:
    virtual ~TTicketView() = default;
    // Every property of the view, those of its bases first, in published order.
    virtual const TViewPropertyTable &PropertyTable() const = 0;
    const std::vector<TViewProperty> &Properties() const { return PropertyTable().List; }
    // The property of that name, letters compared without regard to case; null when none.
    const TViewProperty *FindProperty(QStringView Name) const { return PropertyTable().Find(Name); }
    // The property's value; an invalid variant when the view has no such property.
    QVariant Value(QStringView Name) const;
};

// ---- display lines of the on-screen ticket ----

// A band of the ticket view layout as the ticket views need it.
struct TTicketViewBand {
    int Tag = 0;
    double Height = 0;      // pixels
    bool Visible = true;
};

// One display line of the on-screen ticket.
struct TTicketBoxData {
    TCustomTicketContext *Context = nullptr;
    TCustomTicketItem *Item = nullptr;
    TTicketViewBand *Band = nullptr;
    int Height = 0;
    int MasterIndex = -1;   // the display line of the line this one belongs to; -1 none
};

// What lays out the ticket: the bands by tag and the before-print steps of the first line.
class TTicketBoxFormatter {
public:
    virtual ~TTicketBoxFormatter() = default;
    virtual TTicketViewBand *GetBand(int Tag) = 0;
    // The display line the before-print steps fill; null clears it. Valid until the next change.
    virtual void SetCurrentLine(const TTicketBoxData *Line) = 0;
    // Runs the band's and the report's before-print steps; they may hide or resize the band.
    virtual void BeforePrint(TTicketViewBand &Band) = 0;
};

// The display lines of a ticket list box, in order, with the box's formatter (none: no lines).
struct TTicketBoxLines {
    TTicketBoxFormatter *Formatter = nullptr;
    std::deque<TTicketBoxData> Lines;   // a deque: a line keeps its address while more are added
    int Count() const { return int(Lines.size()); }
};

// ---- the views ----

// A ticket read through named properties (names, settings, client details, order numbers).
class TContextView : public TTicketView {
public:
    explicit TContextView(TCustomTicketContext &Context) : FContext(Context) {}
    const TViewPropertyTable &PropertyTable() const override;
    TCustomTicketContext &Context() const { return FContext; }

    // Adds the display lines of the whole ticket; the sum of the heights added (0 without formatter).
    int CreateView(TTicketBoxLines &ListBox) const;
    // Whether the list box lets the user select the line.
    bool CanSelect(const TCustomTicketItem &Item) const;
    // Writes the ticket into the XML document: a new one (root "TICKET") when it is empty, else
    // the root's children are replaced. Only the elements the schema lists are written; the
    // schema's top items are the types "THeader", "TTicketItem", "TProductItem", "TPaymentItem",
    // their children the element names in schema order.
    void SaveToXML(QByteArray &XMLDoc, const TqmTree &Schema) const;

    // Property values that are more than a field.
    QString BusinessUnitName() const;
    QString PosName() const;
    QString UserName() const;
    QString TicketPriceLevelName() const;
    int CouvertNumber() const;
    // The provider's text of the client of a client sale; empty for other sales.
    QString ClientText(QString (TProxiViewer::*Get)(int ClientID) const) const;
    Money DefaultClientDiscount() const;
    QString OrderNumbers(bool WithNames) const;

private:
    TCustomTicketContext &FContext;
};

// Any ticket line read through the journal's column names.
class TItemView : public TTicketView {
public:
    explicit TItemView(TCustomTicketItem &Item) : FItem(Item) {}
    const TViewPropertyTable &PropertyTable() const override;
    TCustomTicketItem &Item() const { return FItem; }

    // The band code of the line: its code, plus 72000 for a top-level menu; for a sub-line plus
    // 75000 (deposit), 73000 (part of a menu), 74000 (part of a block) or 71000.
    int GetNCode() const;
    // Adds the display lines of the line and its sub-lines; their height.
    int CreateView(TTicketBoxLines &ListBox, int OwnerIndex) const;
    // Writes the line (unless it is a separator, a first, second or last line) and then its
    // sub-lines, each as a child of the root, as the view of its class.
    void SaveToXML(QXmlStreamWriter &Writer, const TqmTree &Schema) const;

private:
    int ProductExtraBands(TTicketBoxLines &ListBox, int OwnerIndex) const;
    int FirstLineView(TTicketBoxLines &ListBox) const;
    int SecondLineView(TTicketBoxLines &ListBox) const;
    int SubtotalView(TTicketBoxLines &ListBox) const;

    TCustomTicketItem &FItem;
};

// A product line: product details from the product list, prices with and without VAT.
class TProductView : public TItemView {
public:
    using TItemView::TItemView;
    const TViewPropertyTable &PropertyTable() const override;

    // The product of the line in the program's product list; null when unknown.
    const TProductInfo *Product() const;
    bool IsMenuPart() const;
    QString LongName() const;
    Money UnitPrice() const;
    Money Price() const;
    int VatCode() const;
    QString SelectorName(int Kind) const;   // 1 brand .. 4 variety, 5 .. 8 the free selectors
    QString OrderNumberCounterName() const;
    void SetOrderNumber(int Value) const;
};

// A payment line: the payment method's details from the name provider.
class TPaymentView : public TItemView {
public:
    using TItemView::TItemView;
    const TViewPropertyTable &PropertyTable() const override;
    // The payment method of the line; null when unknown or nobody holds the name provider.
    const TPaymentDef *Payment() const;
    QString Group() const;
};

// Writes one view as a child element per schema element name that it has a property of (the
// element bears the property's own letter case). Texts lose the characters XML cannot carry.
void SaveClassToXML(const TTicketView &View, QXmlStreamWriter &Writer, const TqmTreeItem &Type);
// The text without the characters XML 1.0 cannot carry; Dropped tells whether any went.
QString XmlSafeText(const QString &Text, bool *Dropped = nullptr);
