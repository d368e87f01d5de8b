/*
 * Turns a ticket into display lines of a band layout and offers its values by name.
 * TContextView::CreateView walks the top-level lines; TItemView::CreateView picks a band by the
 * line's code, appends to the shared TTicketBoxLines and goes on into the sub-lines, while the
 * heights add up on the way back. A line whose band the layout lacks is left out. Named values
 * take another path: Value finds an entry of the view's static property table, and its getter
 * reads the ticket at that moment. The box needs its Formatter set beforehand, or no line is made.
 */
#include "tickets/TicketViews.h"

#include "core/DravikData.h"
#include "core/MoneyHelpers.h"
#include "core/PosList.h"
#include "products/ProductSelections.h"
#include "products/ProductsList.h"
#include "tickets/OrderNumberCounters.h"
#include "tickets/ProxiViewer.h"
#include "tickets/TicketModel.h"

#include <climits>
#include <cmath>

namespace TicketViewsImpl {

// The macros below paste KIND both into TViewPropertyKind and into the name of one of these
// functions, so the two sets of names must match. The parameter type fixes what the QVariant
// holds: a DateTime stays a plain double.
QVariant ViewValueInteger(int v) { return v; }
QVariant ViewValueUnsigned(std::uint32_t v) { return uint(v); }
QVariant ViewValueInt64(std::int64_t v) { return qint64(v); }
QVariant ViewValueText(const QString &v) { return v; }
QVariant ViewValueMoney(Money v) { return QVariant::fromValue(v); }
QVariant ViewValueDateTime(double v) { return v; }

// A property whose value is EXPR over `v`, the view as its own class (and `i`, its line, for
// the line views).
#define TALLRIC_VIEW_PROPERTY(CLASS, NAME, KIND, EXPR)                                         \
    TViewProperty                                                                              \
    {                                                                                          \
        NAME, TViewPropertyKind::KIND, [](const TTicketView &view) -> QVariant {               \
            [[maybe_unused]] const auto &v = static_cast<const CLASS &>(view);                  \
            return TicketViewsImpl::ViewValue##KIND(EXPR);                                                      \
        }                                                                                      \
    }
// The cast to CLASS is unchecked, so the property may be read only from a view that really is a
// CLASS. The lambda captures nothing and EXPR is evaluated at each read, so a table built once
// serves every view of the class.
#define TALLRIC_LINE_PROPERTY(CLASS, NAME, KIND, EXPR)                                         \
    TViewProperty                                                                              \
    {                                                                                          \
        NAME, TViewPropertyKind::KIND, [](const TTicketView &view) -> QVariant {               \
            [[maybe_unused]] const auto &v = static_cast<const CLASS &>(view);                  \
            [[maybe_unused]] const TCustomTicketItem &i = v.Item();                            \
            return TicketViewsImpl::ViewValue##KIND(EXPR);                                                      \
        }                                                                                      \
    }

// Looks the tag up; a tag of a sub-line band (71001..93999) falls back to the line code's band.
TTicketViewBand *FindBand(TTicketBoxFormatter &formatter, int tag)
{
    TTicketViewBand *band = formatter.GetBand(tag);
    // A layout without band 71005 is asked for 71005 % 1000 = 5 instead. Both limits are excluded,
    // and a tag outside them gets no second try.
    if (!band && tag > EXTRA_BAND_START && tag < EXTRA_BAND_END)
        band = formatter.GetBand(tag % 1000);
    return band;
}

// Adds a display line of the band of `tag`; the height added, 0 without the band.
int TakeBand(TTicketBoxLines &box, TCustomTicketItem &item, int tag, int masterIndex = -1)
{
    TTicketViewBand *band = FindBand(*box.Formatter, tag);
    if (!band)
        return 0;
    // Measured with this line's values: a band whose texts stretch (a footer of several lines) is
    // as high as they make it.
    TTicketBoxData &line = box.Lines.emplace_back(TTicketBoxData{item.FContext, &item, band, 0, masterIndex});
    // The line is already in the list, with height 0, because the band must be measured with this
    // line as the current one. The formatter gets the list's own element and not a local copy, so
    // the pointer outlives this call.
    box.Formatter->SetCurrentLine(&line);
    box.Formatter->BeforePrint(*band);
    // Read after BeforePrint, which can change the band's height. A height of 12.5 becomes 13, as
    // lround takes halves away from zero.
    line.Height = int(std::lround(band->Height));
    return line.Height;
}

// The header-line tag base of a ticket: (type × 10 [+1 with an owner]) × 100 + sale type, × 10000.
int HeaderTag(const TCustomTicketContext &context, int saleType)
{
    // Type 1 with an owner and sale type 3 gives t = 11 and the tag (1100 + 3) × 10000 = 11030000.
    // From the left the digits are the type, the owner, two for the sale type and four zeros,
    // which leave room for a line code below 10000.
    const int t = context.FType * 10 + (context.Owner ? 1 : 0);
    return (t * 100 + saleType) * 10000;
}

// The band of the first tag that the layout has, trying the tag, then modulo 10000000, modulo
// 1000000 and finally the plain code, each only while the one before is missing and not the code.
TTicketViewBand *HeaderBand(TTicketBoxFormatter &formatter, int tag, int code)
{
    // For the tag 11030000 the tries are 11030000, then 1030000 without the type, then 30000
    // without the owner digit, and last the plain code. The first band found ends the search, so
    // the most specific one in the layout wins.
    TTicketViewBand *band = formatter.GetBand(tag);
    for (int modulo : {10000000, 1000000, 0}) {
        if (band || tag == code)
            break;
        // Modulo 0 marks the last round, which takes the code itself. A remainder of 0, as
        // 10000000 leaves in the first round, has no digits left to search by, so it goes to the
        // code at once.
        int next = modulo ? tag % modulo : code;
        if (next == 0)
            next = code;
        if (next == tag)   // the same tag again: it is missing still
            continue;
        tag = next;
        band = formatter.GetBand(tag);
    }
    return band;
}

} // namespace TicketViewsImpl

// ---- TTicketView ----

TViewPropertyTable::TViewPropertyTable(std::vector<TViewProperty> List) : List(std::move(List))
{
    // The parameter hides the member of the same name and is empty after the move, so this-> is
    // needed here. Names are indexed in lower case, which makes the lookup ignore case; of two
    // equal names the later one wins.
    for (int i = 0; i < int(this->List.size()); ++i)
        Index.insert(QString::fromLatin1(this->List[std::size_t(i)].Name).toLower(), i);
}

const TViewProperty *TViewPropertyTable::Find(QStringView Name) const
{
    const auto it = Index.constFind(Name.toString().toLower());
    // The result points into List and is valid as long as the table lives. The tables built below
    // are function statics, so their entries stay until the program ends.
    return it == Index.constEnd() ? nullptr : &List[std::size_t(*it)];
}

QVariant TTicketView::Value(QStringView Name) const
{
    // An unknown name gives an invalid QVariant instead of an error. Get casts this view to the
    // class the entry was made for, so FindProperty has to answer from a table of this view's own
    // class.
    const TViewProperty *p = FindProperty(Name);
    return p ? p->Get(*this) : QVariant();
}

// ---- TContextView ----

QString TContextView::BusinessUnitName() const
{
    const TDravikData *data = DravikData();
    // Without the data object or its station list the name is empty, so the property can be read
    // before they exist.
    return data && data->PosStations() ? data->PosStations()->BussinesUnitName(FContext.FBusUnit) : QString();
}

QString TContextView::PosName() const
{
    const TDravikData *data = DravikData();
    return data && data->PosStations() ? data->PosStations()->PosName(FContext.FPOS) : QString();
}

QString TContextView::UserName() const
{
    const TProxiViewer *names = ProxiViewer();
    return names ? names->GetUserName(FContext.FUser) : QString();
}

QString TContextView::TicketPriceLevelName() const
{
    const int level = FContext.FPriceLevel;
    // Levels count from 1 and the array from 0: level 3 reads PriceLevel[2]. Level 0 or 9, like
    // any other value outside 1 to 8, gives an empty name and never reaches the array.
    return level >= 1 && level <= 8 ? DravikSettings().PriceLevel[std::size_t(level - 1)] : QString();
}

int TContextView::CouvertNumber() const
{
    if (FContext.FSaleType != N_SALETYPE_TABLE)
        return 0;
    // The first couvert line among the top-level lines decides; the quantities of further ones are
    // not added. A table without such a line gives 0, just as a ticket that is not on a table
    // does.
    for (int i = 0; i < FContext.GetCount(); ++i)
        if (FContext.GetItems(i)->n_Code == N_CODE_COUVERTS)
            return FContext.GetItems(i)->n_Qty;
    return 0;
}

QString TContextView::ClientText(QString (TProxiViewer::*Get)(int ClientID) const) const
{
    const TProxiViewer *names = ProxiViewer();
    // Get is a member pointer to one of the viewer's text getters, so the client properties share
    // this one test. FTypeNr is a client number only while the sale type is client; on a table or
    // room ticket it holds that table's or room's number, and looking it up would fetch an
    // unrelated client.
    return names && FContext.FSaleType == N_SALETYPE_CLIENT ? (names->*Get)(FContext.FTypeNr) : QString();
}

Money TContextView::DefaultClientDiscount() const
{
    const TProxiViewer *names = ProxiViewer();
    // The sale type is tested for the same reason as in ClientText; a ticket of another type gets
    // a zero discount.
    return names && FContext.FSaleType == N_SALETYPE_CLIENT ? names->GetClientDiscount(FContext.FTypeNr) : Money();
}

QString TContextView::OrderNumbers(bool WithNames) const
{
    const TOrderNumberCounterList *counters = OrderNumberCounterList();
    return counters ? counters->GetOrderNumbersForTicket(FContext, WithNames) : QString();
}

const TViewPropertyTable &TContextView::PropertyTable() const
{
    using C = TContextView;
    // Built on the first call and shared by all context views, while the getters read the ticket
    // anew each time. FTypeNr is a table, client or room number depending on the sale type, so
    // TableNumber, ClientID and RoomID are 0 unless the type fits: a sale to client 57 gives
    // ClientID 57 and 0 for the other two.
    static const TViewPropertyTable properties(std::vector<TViewProperty>{
        TALLRIC_VIEW_PROPERTY(C, "BusinessUnitID", Integer, v.Context().FBusUnit),
        TALLRIC_VIEW_PROPERTY(C, "BusinessUnitName", Text, v.BusinessUnitName()),
        TALLRIC_VIEW_PROPERTY(C, "PosID", Integer, v.Context().FPOS),
        TALLRIC_VIEW_PROPERTY(C, "PosName", Text, v.PosName()),
        TALLRIC_VIEW_PROPERTY(C, "UserID", Integer, v.Context().FUser),
        TALLRIC_VIEW_PROPERTY(C, "UserName", Text, v.UserName()),
        TALLRIC_VIEW_PROPERTY(C, "TicketDateTime", DateTime, v.Context().FDateTime),
        TALLRIC_VIEW_PROPERTY(C, "TicketNumber", Integer, v.Context().FTicket),
        TALLRIC_VIEW_PROPERTY(C, "TicketType", Integer, v.Context().FType),
        TALLRIC_VIEW_PROPERTY(C, "TicketSaleType", Integer, v.Context().FSaleType),
        TALLRIC_VIEW_PROPERTY(C, "TicketSaleTypeNr", Integer, v.Context().FTypeNr),
        TALLRIC_VIEW_PROPERTY(C, "TotalDiscount", Money, v.Context().Discount()),
        TALLRIC_VIEW_PROPERTY(C, "TicketDiscountPercent", Money, v.Context().FDiscountPercent),
        TALLRIC_VIEW_PROPERTY(C, "TicketDiscount", Money, v.Context().GetTicketDiscount()),
        TALLRIC_VIEW_PROPERTY(C, "ClientDiscountPercent", Money, v.Context().FClientDiscountPercent),
        TALLRIC_VIEW_PROPERTY(C, "ClientDiscount", Money, v.Context().ClientDiscount()),
        TALLRIC_VIEW_PROPERTY(C, "ProductDiscount", Money, v.Context().ProductDiscount()),
        TALLRIC_VIEW_PROPERTY(C, "TicketPriceLevel", Integer, v.Context().FPriceLevel),
        TALLRIC_VIEW_PROPERTY(C, "TicketPriceLevelName", Text, v.TicketPriceLevelName()),
        TALLRIC_VIEW_PROPERTY(C, "TicketQty", Integer, v.Context().Qty),
        TALLRIC_VIEW_PROPERTY(C, "TicketAmount", Money, v.Context().SubTotal),
        TALLRIC_VIEW_PROPERTY(C, "TableName", Text, QString::number(v.Context().FTypeNr)),
        TALLRIC_VIEW_PROPERTY(C, "TableNumber", Integer, v.Context().FSaleType == N_SALETYPE_TABLE ? v.Context().FTypeNr : 0),
        TALLRIC_VIEW_PROPERTY(C, "TableSubNumber", Integer, v.Context().FSaleType == N_SALETYPE_TABLE ? v.Context().SubTable : 0),
        TALLRIC_VIEW_PROPERTY(C, "TableLocation", Text, QString()),
        TALLRIC_VIEW_PROPERTY(C, "CouvertNumber", Integer, v.CouvertNumber()),
        TALLRIC_VIEW_PROPERTY(C, "ClientID", Integer, v.Context().FSaleType == N_SALETYPE_CLIENT ? v.Context().FTypeNr : 0),
        TALLRIC_VIEW_PROPERTY(C, "ClientName", Text, v.ClientText(&TProxiViewer::GetClientName)),
        TALLRIC_VIEW_PROPERTY(C, "ClientAddress", Text, v.ClientText(&TProxiViewer::GetClientAddress)),
        TALLRIC_VIEW_PROPERTY(C, "ClientCardID", Text, v.ClientText(&TProxiViewer::GetClientCardID)),
        TALLRIC_VIEW_PROPERTY(C, "ClientPassportNr", Text, v.ClientText(&TProxiViewer::GetClientPassportNr)),
        TALLRIC_VIEW_PROPERTY(C, "ClientPhoneNr", Text, v.ClientText(&TProxiViewer::GetClientPhoneNr)),
        TALLRIC_VIEW_PROPERTY(C, "ClientMobileNr", Text, v.ClientText(&TProxiViewer::GetClientMobileNr)),
        TALLRIC_VIEW_PROPERTY(C, "ClientEmailAddress", Text, v.ClientText(&TProxiViewer::GetClientEmailAddress)),
        TALLRIC_VIEW_PROPERTY(C, "ClientDeliveryAddress", Text, v.ClientText(&TProxiViewer::GetClientDeliveryAddress)),
        TALLRIC_VIEW_PROPERTY(C, "ClientCountry", Text, v.ClientText(&TProxiViewer::GetClientCountry)),
        TALLRIC_VIEW_PROPERTY(C, "CompanyCoCNr", Text, v.ClientText(&TProxiViewer::GetCompanyCoCNr)),
        TALLRIC_VIEW_PROPERTY(C, "CompanyVATNr", Text, v.ClientText(&TProxiViewer::GetCompanyVATNr)),
        TALLRIC_VIEW_PROPERTY(C, "CompanyFAXNr", Text, v.ClientText(&TProxiViewer::GetCompanyFAX)),
        TALLRIC_VIEW_PROPERTY(C, "ContactPerson", Text, v.ClientText(&TProxiViewer::GetCompanyContactPersonName)),
        TALLRIC_VIEW_PROPERTY(C, "ClientDeliveryCountry", Text, v.ClientText(&TProxiViewer::GetClientDeliveryCountry)),
        TALLRIC_VIEW_PROPERTY(C, "DefaultClientDiscount", Money, v.DefaultClientDiscount()),
        TALLRIC_VIEW_PROPERTY(C, "RoomID", Integer, v.Context().FSaleType == N_SALETYPE_ROOM ? v.Context().FTypeNr : 0),
        TALLRIC_VIEW_PROPERTY(C, "RoomName", Text, v.Context().FSaleType == N_SALETYPE_ROOM ? QString::number(v.Context().FTypeNr) : QString()),
        TALLRIC_VIEW_PROPERTY(C, "RoomLocation", Text, QString()),
        TALLRIC_VIEW_PROPERTY(C, "CompanyName", Text, DravikSettings().CompanyName),
        TALLRIC_VIEW_PROPERTY(C, "TicketHeader", Text, DravikSettings().TicketHeader.join(u'\n')),
        TALLRIC_VIEW_PROPERTY(C, "TicketFooter", Text, DravikSettings().TicketFooter.join(u'\n')),
        TALLRIC_VIEW_PROPERTY(C, "OrderNumbers", Text, v.OrderNumbers(false)),
        TALLRIC_VIEW_PROPERTY(C, "OrderNumbersWithCounterNames", Text, v.OrderNumbers(true)),
    });
    return properties;
}

int TContextView::CreateView(TTicketBoxLines &ListBox) const
{
    if (!ListBox.Formatter)
        return 0;
    int height = 0;
    // Owner index -1 says that the line belongs to no group yet; sub-lines are added by the item's
    // own CreateView. Lines are appended to what the box holds, so a caller that wants a fresh
    // list must empty it first.
    for (int i = 0; i < FContext.GetCount(); ++i)
        height += std::max(0, TItemView(*FContext.GetItems(i)).CreateView(ListBox, -1));
    return height;
}

bool TContextView::CanSelect(const TCustomTicketItem &Item) const
{
    // A product line can be selected only on a ticket without an Owner; the two set promotion
    // lines can be selected on any ticket.
    return (Item.IsProduct() && !FContext.Owner) || Item.n_Code == N_CODE_QTY_SET_PROMO || Item.n_Code == N_CODE_AMOUNT_SET_PROMO;
}

// ---- TItemView ----

namespace TicketViewsImpl {

// Returns a new list at each call, because the item, product and payment views each build their
// own table from it. The getters cast to TItemView, so all three views must be one. _CODE is not
// the raw n_Code but GetNCode(), the code with its band offset.
std::vector<TViewProperty> ItemProperties()
{
    using C = TItemView;
    return {
        TALLRIC_LINE_PROPERTY(C, "_DISPLAY", Text, i.c_Text),
        TALLRIC_LINE_PROPERTY(C, "_NR", Integer, i.n_Qty),
        TALLRIC_LINE_PROPERTY(C, "_PLU", Int64, i.n_PLU),
        TALLRIC_LINE_PROPERTY(C, "_NAME", Text, i.c_Name),
        TALLRIC_LINE_PROPERTY(C, "_UNIT_PR", Money, i.n_UnitPrice),
        TALLRIC_LINE_PROPERTY(C, "_PRICE", Money, i.n_Price),
        TALLRIC_LINE_PROPERTY(C, "_DISC", Money, i.n_Discount),
        TALLRIC_LINE_PROPERTY(C, "_DISC_PRC", Money, i.n_DiscPerc),
        TALLRIC_LINE_PROPERTY(C, "_TOTAL_PR", Money, i.n_TotalPrice),
        TALLRIC_LINE_PROPERTY(C, "_GROUP", Text, i.c_Group),
        TALLRIC_LINE_PROPERTY(C, "_VAT", Integer, i.n_Vat),
        TALLRIC_LINE_PROPERTY(C, "_FIX_COST", Money, i.n_FixtCost),
        TALLRIC_LINE_PROPERTY(C, "_TICKET", Integer, i.n_Ticket),
        TALLRIC_LINE_PROPERTY(C, "_DATETIME", DateTime, i.d_DateTime),
        TALLRIC_LINE_PROPERTY(C, "_POS", Integer, i.n_Pos),
        TALLRIC_LINE_PROPERTY(C, "_USER", Integer, i.n_User),
        TALLRIC_LINE_PROPERTY(C, "_PROVIS", Money, i.n_Provis),
        TALLRIC_LINE_PROPERTY(C, "_WHOSPROV", Integer, i.n_WhosPro),
        TALLRIC_LINE_PROPERTY(C, "_SALETYPE", Integer, i.n_SaleType),
        TALLRIC_LINE_PROPERTY(C, "_TYPE_NR", Integer, i.n_TypeNr),
        TALLRIC_LINE_PROPERTY(C, "_PRINT", Unsigned, std::uint32_t(i.n_Print)),
        TALLRIC_LINE_PROPERTY(C, "_CODE", Integer, v.GetNCode()),
        TALLRIC_LINE_PROPERTY(C, "_TYPE", Integer, i.n_Type),
        TALLRIC_LINE_PROPERTY(C, "_SALE_ACC", Integer, i.n_SaleAccount),
        TALLRIC_LINE_PROPERTY(C, "_VAT_ACC", Integer, i.n_VatAccount),
        TALLRIC_LINE_PROPERTY(C, "_FIN_ACC", Integer, i.n_FinAccount),
        TALLRIC_LINE_PROPERTY(C, "_TABLE", Integer, i.n_Table),
        TALLRIC_LINE_PROPERTY(C, "_ROOM", Integer, i.n_Room),
        TALLRIC_LINE_PROPERTY(C, "_CLIENT", Integer, i.n_Client),
        TALLRIC_LINE_PROPERTY(C, "_REAL_QTY", Integer, i.n_RealQty),
        TALLRIC_LINE_PROPERTY(C, "_BUS_UNIT", Integer, i.n_BusinessUnit),
        TALLRIC_LINE_PROPERTY(C, "_EXT_CODE", Integer, i.n_ExtCode),
        TALLRIC_LINE_PROPERTY(C, "_EXT_TYPE", Integer, i.n_ExtType),
        TALLRIC_LINE_PROPERTY(C, "_ORG_PR", Money, i.n_OriginPrice),
        TALLRIC_LINE_PROPERTY(C, "_PROD_DIS", Money, i.n_ProductDiscount),
        TALLRIC_LINE_PROPERTY(C, "_TICK_DIS", Money, i.n_TicketDiscount),
        TALLRIC_LINE_PROPERTY(C, "_PERC_VAL", Money, i.n_PercentValue),
        TALLRIC_LINE_PROPERTY(C, "_CL_DISC", Money, i.n_ClientDiscount),
        TALLRIC_LINE_PROPERTY(C, "_PR_DISC", Money, i.n_PromoDiscount),
        TALLRIC_LINE_PROPERTY(C, "_PR_PERC", Money, i.n_PromoPercent),
        TALLRIC_LINE_PROPERTY(C, "_PROMO_ID", Integer, i.n_PromoID),
        TALLRIC_LINE_PROPERTY(C, "_PR_TYPE", Integer, i.n_PromoType),
    };
}

} // namespace TicketViewsImpl

const TViewPropertyTable &TItemView::PropertyTable() const
{
    static const TViewPropertyTable properties(TicketViewsImpl::ItemProperties());
    return properties;
}

int TItemView::GetNCode() const
{
    // CreateView uses the result as the band tag, so the same code can have a different look
    // inside another line than at the top level.
    const int code = FItem.n_Code;
    if (const TCustomTicketItem *parent = FItem.FOwner) {
        // The order of the tests matters. A deposit gets its own offset under any parent, and the
        // parent's menu and combine flags count only when the parent is a product. A parent with
        // both flags is treated as a menu.
        if (FItem.GetIsDeposit())
            return code + BAND_SUBITEM_DEPOSIT;
        if (!parent->IsProduct())
            return code + BAND_SUBITEM;
        if (parent->GetMenuItem())
            return code + BAND_SUBITEM_MENU;
        if (parent->GetCombineItem())
            return code + BAND_SUBITEM_LINK;
        return code + BAND_SUBITEM;
    }
    // At the top level a menu product is the one case with an offset; other lines use their plain
    // code.
    return FItem.IsProduct() && FItem.GetMenuItem() ? code + BAND_ITEM_MENU : code;
}

int TItemView::CreateView(TTicketBoxLines &ListBox, int OwnerIndex) const
{
    if (!ListBox.Formatter)
        return 0;
    // n is the index this line will get. A top-level line with sub-lines becomes the master of its
    // group, itself included: with 4 lines in the box, a menu of two parts without extra bands
    // fills 4, 5 and 6, all with MasterIndex 4.
    const int n = ListBox.Count();
    if (FItem.GetCount() > 0 && OwnerIndex < 0)
        OwnerIndex = n;
    // These three lines choose their bands by their own rules and return here, so sub-lines of
    // theirs are not visited.
    switch (FItem.n_Code) {
    case N_CODE_FIRSTLINE: return FirstLineView(ListBox);
    case N_CODE_SECONDLN: return SecondLineView(ListBox);
    case N_CODE_SUBTOTAL: return SubtotalView(ListBox);
    default: break;
    }
    int height = TicketViewsImpl::TakeBand(ListBox, FItem, GetNCode(), OwnerIndex);
    // The count is compared, not the height, since a band that was found may be 0 high.
    if (ListBox.Count() == n)   // the layout has no band for the line: nor for its sub-lines
        return 0;
    if (FItem.IsProduct()) {
        const int extra = ProductExtraBands(ListBox, OwnerIndex);
        // A product without sub-lines was added with MasterIndex -1. When extra bands add height
        // under it, it becomes its own master, so that it and they carry the same index n and form
        // one group.
        if (extra > 0 && ListBox.Lines[std::size_t(n)].MasterIndex < 0)
            ListBox.Lines[std::size_t(n)].MasterIndex = n;
        height += extra;
    }
    // A line with sub-lines has an OwnerIndex of 0 or more by now, either set above or passed in.
    // The calls below hand it on, so deeper levels join the same group and do not start their own.
    for (int i = 0; i < FItem.GetCount(); ++i)
        height += TItemView(*FItem.GetItems(i)).CreateView(ListBox, OwnerIndex);
    return height;
}

int TItemView::ProductExtraBands(TTicketBoxLines &ListBox, int OwnerIndex) const
{
    // The product's own line serves as master, and it is found as the last line in the box. This
    // must therefore run directly after that line was added, before its sub-lines.
    if (OwnerIndex < 0)
        OwnerIndex = ListBox.Count() - 1;
    int height = 0;
    if (FItem.GetItemWithWeight())
        height += TicketViewsImpl::TakeBand(ListBox, FItem, BAND_PDOD_WIGHT, OwnerIndex);
    // A part of a menu shows at most its weight. Its discounts get no bands, in step with the
    // ProductDiscount and TicketDiscount properties, which are zero for such a part.
    if (FItem.FOwner && FItem.FOwner->GetMenuItem())
        return height;
    if (!FItem.GetProductDiscount().IsZero())
        height += TicketViewsImpl::TakeBand(ListBox, FItem, BAND_PDOD_DISCOUNT, OwnerIndex);
    if (!FItem.n_TicketDiscount.IsZero())
        height += TicketViewsImpl::TakeBand(ListBox, FItem, BAND_PDOD_TDISCOUNT, OwnerIndex);
    // Promotions of a type above 2 get no band here; on a menu, type 3 leads LongName to the name
    // of a product set.
    if (!FItem.n_PromoDiscount.IsZero() && FItem.n_PromoType <= 2)
        height += TicketViewsImpl::TakeBand(ListBox, FItem, BAND_PROD_PROMOTION, OwnerIndex);
    return height;
}

int TItemView::FirstLineView(TTicketBoxLines &ListBox) const
{
    TCustomTicketContext *context = FItem.FContext;
    if (!context)
        return 0;
    TTicketBoxFormatter &formatter = *ListBox.Formatter;
    // A table ticket takes the first-line band of a client ticket, so a band tagged for the table
    // sale type is not looked for here. SecondLineView keeps the two sale types apart.
    const int saleType = context->FSaleType == N_SALETYPE_TABLE ? N_SALETYPE_CLIENT : context->FSaleType;
    int tag = TicketViewsImpl::HeaderTag(*context, saleType);
    // Type 0, no owner and sale type 0 make the tag 0, so the search starts with the plain code.
    // In the other cases the code is not part of the tag and serves as the last try of HeaderBand.
    if (tag == 0)
        tag = N_CODE_FIRSTLINE;
    TTicketViewBand *band = TicketViewsImpl::HeaderBand(formatter, tag, N_CODE_FIRSTLINE);
    if (!band)
        return 0;
    // The band is measured with a local line, because BeforePrint can leave it invisible and then
    // nothing may be added to the box.
    TTicketBoxData line{context, &FItem, band, 0, -1};
    formatter.SetCurrentLine(&line);
    formatter.BeforePrint(*band);
    int height = 0;
    if (band->Visible) {
        line.Height = height = int(std::lround(band->Height));
        ListBox.Lines.push_back(line);
        // The local line ends with this call, so the formatter is pointed at the copy in the box.
        formatter.SetCurrentLine(&ListBox.Lines.back());
    } else {
        // No copy exists for a hidden band, and a pointer to the local line must not remain in the
        // formatter.
        formatter.SetCurrentLine(nullptr);
    }
    // The two discount bands follow even when the header band was hidden, but not when the layout
    // has no header band, since that case has returned already.
    if (!context->FDiscountPercent.IsZero())
        height += TicketViewsImpl::TakeBand(ListBox, FItem, BAND_HEADERDISCOUNT);
    if (!context->FClientDiscountPercent.IsZero())
        height += TicketViewsImpl::TakeBand(ListBox, FItem, BAND_HEADERCLIENTDISCOUNT);
    return height;
}

int TItemView::SecondLineView(TTicketBoxLines &ListBox) const
{
    TCustomTicketContext *context = FItem.FContext;
    if (!context)
        return 0;
    // Here the code is added to the tag, so a code below 10000 survives both modulo steps. Type 1,
    // no owner and sale type 2 try 10020000 plus the code, then 20000 plus the code, then the code
    // alone.
    const int tag = TicketViewsImpl::HeaderTag(*context, context->FSaleType) + N_CODE_SECONDLN;
    TTicketViewBand *band = TicketViewsImpl::HeaderBand(*ListBox.Formatter, tag, N_CODE_SECONDLN);
    if (!band)
        return 0;
    // The height is taken as the band has it at this moment; BeforePrint is not run, and the
    // formatter's current line stays as it was.
    const int height = int(std::lround(band->Height));
    ListBox.Lines.push_back({context, &FItem, band, height, -1});
    return height;
}

int TItemView::SubtotalView(TTicketBoxLines &ListBox) const
{
    const int n = ListBox.Count();
    int height = TicketViewsImpl::TakeBand(ListBox, FItem, N_CODE_SUBTOTAL);
    // Without a subtotal band the discount bands are left out too, even if the layout has them.
    if (ListBox.Count() == n)
        return 0;
    const TCustomTicketContext *context = FItem.FContext;
    if (!context)
        return height;
    const bool clientDiscount = !context->ClientDiscount().IsZero();
    const bool ticketDiscount = !context->GetTicketDiscount().IsZero();
    if (clientDiscount)
        height += TicketViewsImpl::TakeBand(ListBox, FItem, BAND_SUBTOTALCLIENTDISCOUNT);
    if (ticketDiscount)
        height += TicketViewsImpl::TakeBand(ListBox, FItem, BAND_SUBTOTALTICKETDISCOUNT);
    // The joint discount band closes the block when at least one of the two discounts is there. In
    // a layout with all these bands, a ticket with both discounts gets four lines, with one three,
    // and with none just the subtotal.
    if (clientDiscount || ticketDiscount)
        height += TicketViewsImpl::TakeBand(ListBox, FItem, BAND_SUBTOTALDISCOUNT);
    return height;
}

// ---- TProductView ----

const TProductInfo *TProductView::Product() const
{
    TProductsList *products = ProductsList();
    // The PLU is tested before it is narrowed to int: 4294967297 would otherwise become 1 and find
    // a different product. A PLU of 0 or less has no product, so callers must expect null.
    return products && Item().n_PLU > 0 && Item().n_PLU <= INT_MAX ? products->SeekProduct(int(Item().n_PLU)) : nullptr;
}

bool TProductView::IsMenuPart() const
{
    return Item().FOwner && Item().FOwner->GetMenuItem();
}

QString TProductView::LongName() const
{
    const TCustomTicketItem &i = Item();
    // The sources are tried in order: the plain name of an owner-drawn line, the line's own long
    // name, the product set's name, the product's long name, and the plain name again when nothing
    // better is found.
    if (i.GetOwnerDraw())
        return i.c_Name;
    if (!i.c_LongName.isEmpty())
        return i.c_LongName;
    // On a menu with promotion type 3, n_RealQty is used as the number of a product set and not as
    // a quantity. The set's name is returned even if it is empty; without a viewer the search goes
    // on to the product.
    if (i.GetMenuItem() && i.n_PromoType == 3 && i.n_RealQty != 0)
        if (const TProxiViewer *names = ProxiViewer())
            return names->GetProductSetName(i.n_RealQty);
    const TProductInfo *product = Product();
    return product && !product->LongName.isEmpty() ? product->LongName : i.c_Name;
}

Money TProductView::UnitPrice() const
{
    const TCustomTicketItem &i = Item();
    // For a menu, n_MenuPrice covers the whole quantity: 30.00 at quantity 2 gives 15.00 each.
    // Other lines carry their unit price ready made.
    if (!i.GetMenuItem())
        return i.n_UnitPrice;
    // A menu of quantity 0 has no rate to divide by: its whole price is its unit price.
    return i.n_Qty == 0 ? i.n_MenuPrice : i.n_MenuPrice.Div(Money::FromInt(i.n_Qty));
}

Money TProductView::Price() const
{
    return Item().GetMenuItem() ? Item().n_MenuPrice : Item().n_Price;
}

int TProductView::VatCode() const
{
    // The code is derived from the VAT percentage on the line, not from n_Vat, which the _VAT
    // property shows.
    return GetVatID(Item().n_PercentValue);
}

QString TProductView::SelectorName(int Kind) const
{
    const TProductInfo *product = Product();
    if (!product)
        return {};
    // The place in this array is Kind - 1, and the same Kind also picks the list in
    // ProductSelections, so both must keep one numbering. Kind 2 is the department and 3 the
    // category; the table below asks for 5 to 8 under the names Sel_Selector1 to Sel_Selector4.
    const int ids[] = {product->Brand, product->Department, product->Category, product->Variety,
                       product->Selection1, product->Selection2, product->Selection3, product->Selection4};
    // ID 0 is no value; the selector lists are read only when a value is asked for.
    return Kind >= 1 && Kind <= 8 && ids[Kind - 1] != 0 ? GetSelectorName(ProductSelections().List(Kind), ids[Kind - 1]) : QString();
}

QString TProductView::OrderNumberCounterName() const
{
    const TOrderNumberCounterList *counters = OrderNumberCounterList();
    const TOrderNumberCounter *counter = counters ? counters->FindByPrintGroupId(Item().FOrderNumberCounterId) : nullptr;
    // Without a matching counter the ID itself is shown, so ID 12 gives the text "12".
    return counter ? counter->Name() : QString::number(Item().FOrderNumberCounterId);
}

void TProductView::SetOrderNumber(int Value) const
{
    // The method is const for the view alone: the number is written into the ticket's own line,
    // where the OrderNumber property reads it back.
    Item().FOrderNumber = Value;
}

const TViewPropertyTable &TProductView::PropertyTable() const
{
    using C = TProductView;
    // The lambda is called on the spot, so the joined list is built once, when the static is first
    // reached.
    static const TViewPropertyTable properties([] {
        std::vector<TViewProperty> all = TicketViewsImpl::ItemProperties();
        // Each VAT amount is the price minus the price without VAT, so both parts add up to the
        // price exactly: if 12.10 is 10.00 without VAT, the amount is 2.10. Working it out from
        // the percentage could differ by a rounding step. Menu parts report zero product and
        // ticket discounts, while a menu itself gives n_TotalPrice as its OriginalPrice.
        all.insert(all.end(), {
            TALLRIC_LINE_PROPERTY(C, "Article", Text, v.Product() ? v.Product()->Article : QString()),
            TALLRIC_LINE_PROPERTY(C, "Qty", Integer, i.n_Qty),
            TALLRIC_LINE_PROPERTY(C, "Name", Text, i.c_Name),
            TALLRIC_LINE_PROPERTY(C, "LongName", Text, v.LongName()),
            TALLRIC_LINE_PROPERTY(C, "PLU", Int64, i.n_PLU),
            TALLRIC_LINE_PROPERTY(C, "UnitPrice", Money, v.UnitPrice()),
            TALLRIC_LINE_PROPERTY(C, "UnitPriceExVat", Money, PriceWithoutVAT(v.VatCode(), v.UnitPrice())),
            TALLRIC_LINE_PROPERTY(C, "UnitVatAmount", Money, v.UnitPrice() - PriceWithoutVAT(v.VatCode(), v.UnitPrice())),
            TALLRIC_LINE_PROPERTY(C, "Price", Money, v.Price()),
            TALLRIC_LINE_PROPERTY(C, "TotalPrice", Money, i.GetTotalPrice()),
            TALLRIC_LINE_PROPERTY(C, "TotalPriceExVat", Money, PriceWithoutVAT(v.VatCode(), i.GetTotalPrice())),
            TALLRIC_LINE_PROPERTY(C, "TotalVatAmount", Money, i.GetTotalPrice() - PriceWithoutVAT(v.VatCode(), i.GetTotalPrice())),
            TALLRIC_LINE_PROPERTY(C, "DiscountPercent", Money, i.n_DiscPerc),
            TALLRIC_LINE_PROPERTY(C, "Discount", Money, i.Discount()),
            TALLRIC_LINE_PROPERTY(C, "VatCode", Integer, v.VatCode()),
            TALLRIC_LINE_PROPERTY(C, "VatPercent", Money, i.n_PercentValue),
            TALLRIC_LINE_PROPERTY(C, "Brand", Text, v.SelectorName(1)),
            TALLRIC_LINE_PROPERTY(C, "Category", Text, v.SelectorName(3)),
            TALLRIC_LINE_PROPERTY(C, "Department", Text, v.SelectorName(2)),
            TALLRIC_LINE_PROPERTY(C, "Variety", Text, v.SelectorName(4)),
            TALLRIC_LINE_PROPERTY(C, "Selected", Integer, i.n_Selected),
            TALLRIC_LINE_PROPERTY(C, "Print", Unsigned, std::uint32_t(i.n_Print)),
            TALLRIC_LINE_PROPERTY(C, "Wight", Money, Money()),
            TALLRIC_LINE_PROPERTY(C, "OriginalPrice", Money, i.GetMenuItem() ? i.n_TotalPrice : i.n_OriginPrice),
            TALLRIC_LINE_PROPERTY(C, "ProductDiscount", Money, v.IsMenuPart() ? Money() : i.GetProductDiscount()),
            TALLRIC_LINE_PROPERTY(C, "TicketDiscount", Money, v.IsMenuPart() ? Money() : i.GetTicketDiscount()),
            TALLRIC_LINE_PROPERTY(C, "ClientDiscount", Money, i.ClientDiscount()),
            TALLRIC_LINE_PROPERTY(C, "PromoDiscount", Money, i.PromoDiscount()),
            TALLRIC_LINE_PROPERTY(C, "PromoType", Integer, i.n_PromoType),
            TALLRIC_LINE_PROPERTY(C, "PercentValue", Money, i.n_PercentValue),
            TALLRIC_LINE_PROPERTY(C, "Cource", Integer, i.CourseId),
            TALLRIC_LINE_PROPERTY(C, "ChangeTableState", Integer, 0),
            TALLRIC_LINE_PROPERTY(C, "Sel_Selector1", Text, v.SelectorName(5)),
            TALLRIC_LINE_PROPERTY(C, "Sel_Selector2", Text, v.SelectorName(6)),
            TALLRIC_LINE_PROPERTY(C, "Sel_Selector3", Text, v.SelectorName(7)),
            TALLRIC_LINE_PROPERTY(C, "Sel_Selector4", Text, v.SelectorName(8)),
            TALLRIC_LINE_PROPERTY(C, "TotalWODeposit", Money, i.GetTotalWODeposit()),
            TALLRIC_LINE_PROPERTY(C, "OrderNumber", Integer, i.FOrderNumber),
            TALLRIC_LINE_PROPERTY(C, "OrderNumberCounterName", Text, v.OrderNumberCounterName()),
        });
        return all;
    }());
    return properties;
}

// ---- TPaymentView ----

const TPaymentDef *TPaymentView::Payment() const
{
    const TProxiViewer *names = ProxiViewer();
    // For a payment line n_TypeNr is the payment type's ID. The result is null when there is no
    // viewer, so callers test it.
    return names ? names->GetPaymentType(Item().n_TypeNr) : nullptr;
}

QString TPaymentView::Group() const
{
    const TPaymentDef *payment = Payment();
    // A payment that is not null came from the viewer, so the second ProxiViewer() call is used
    // without a test.
    return payment ? ProxiViewer()->GetPaymentGroup(payment->GROUPID) : QString();
}

const TViewPropertyTable &TPaymentView::PropertyTable() const
{
    using C = TPaymentView;
    static const TViewPropertyTable properties([] {
        std::vector<TViewProperty> all = TicketViewsImpl::ItemProperties();
        // The payment type is looked up again for each value that needs it. When it is not found,
        // the texts are empty and the two rates zero, while ID, Total and Print still come from
        // the line itself.
        all.insert(all.end(), {
            TALLRIC_LINE_PROPERTY(C, "ID", Integer, i.n_TypeNr),
            TALLRIC_LINE_PROPERTY(C, "Name", Text, v.Payment() ? v.Payment()->Abbrev : QString()),
            TALLRIC_LINE_PROPERTY(C, "Total", Money, i.n_TotalPrice),
            TALLRIC_LINE_PROPERTY(C, "Group", Text, v.Group()),
            TALLRIC_LINE_PROPERTY(C, "PurchaseValue", Money, v.Payment() ? v.Payment()->BUY_VAL : Money()),
            TALLRIC_LINE_PROPERTY(C, "SaleValue", Money, v.Payment() ? v.Payment()->SELL_VAL : Money()),
            TALLRIC_LINE_PROPERTY(C, "Print", Unsigned, std::uint32_t(i.n_Print)),
            TALLRIC_LINE_PROPERTY(C, "InvoiceNotes", Text, v.Payment() ? v.Payment()->INV_NOTES : QString()),
        });
        return all;
    }());
    return properties;
}

#undef TALLRIC_VIEW_PROPERTY
#undef TALLRIC_LINE_PROPERTY
