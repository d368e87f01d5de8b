/*
 * Puts an order's lines and its supplier entries behind two grid models, where a column's tag
 * number selects the value to read or write. The models hold no copies: a read fetches from the
 * order's objects at that moment, and a write changes the same objects and marks the order
 * changed. Attaching stores the model in the order and hands it a repaint callback, so an order
 * has to outlive its models or be detached from them first. An edited line also refreshes the
 * supplier grid, whose totals depend on the lines.
 */
#include "purchasing/orders/OrderSources.h"

#include "core/MessageBoxes.h"
#include "foundation/LanguageManager.h"
#include "products/GroupsList.h"
#include "products/ProductFilter.h"
#include "products/ProductSelections.h"
#include "products/ProductsList.h"
#include "purchasing/orders/MenuOrderData.h"
#include "purchasing/orders/Order.h"
#include "purchasing/orders/OrderItem.h"

namespace OrderSourcesDetail {

// Units as packages of the line's size; the units themselves for a size of 0.
QVariant GridInPackages(const TedOrderItem &line, int units)
{
    const int size = line.GetPackageQTY();
    // A size of 0 would divide by zero. Fractions are kept: 30 units in packages of 12 read 2.5.
    return size == 0 ? double(units) : double(units) / double(size);
}

// An invalid date becomes a null value, so the cell holds nothing instead of an unusable date.
QVariant GridDateOrNull(const QDate &date) { return date.isValid() ? QVariant(date) : QVariant(); }

Money GridMoneyOf(const QVariant &value)
{
    // Input that does not read as money gives an empty amount; the amount stored before is not
    // kept.
    return TqCells::MoneyValue(value).value_or(Money());
}

// The VAT percentage typed into the VAT cell: the text before the first "%", 0 when it is no number.
Money GridVatOf(const QVariant &value)
{
    if (value.metaType().id() != QMetaType::QString)
        return GridMoneyOf(value);
    const QString text = value.toString();
    const qsizetype percent = text.indexOf(u'%');
    bool ok = false;
    // "21.00 %" is cut at the percent sign and trimmed to 21.00, so the text made by GetValue can
    // be written back. Without a percent sign the whole text is parsed.
    const Money vat = Money::Parse(QStringView(text).left(percent < 0 ? text.size() : percent).trimmed(), &ok);
    return ok ? vat : Money();
}

// Makes `source` the order's grid in `slot`, repainted through `hook`; the former order forgets it.
template <class Source>
void AttachGrid(Source &source, TOrder *&current, TOrder *order, Source *TOrder::*slot, std::function<void()> TOrder::*hook)
{
    // Another grid may have taken the slot in the meantime; its pointer and callback are then left
    // alone.
    if (current && current->*slot == &source) {
        current->*slot = nullptr;
        current->*hook = nullptr;
    }
    current = order;
    if (current) {
        current->*slot = &source;
        // The callback refers to the source itself, so a source has to detach before it is
        // destroyed; both destructors do so.
        current->*hook = [&source] { source.Refresh(); };
    }
}

} // namespace OrderSourcesDetail

using namespace OrderSourcesDetail;

// ---- TOrderSource ----

TOrderSource::TOrderSource(TOrder *order, QObject *parent) : TqGridModel(parent)
{
    SetOrder(order);
}

// Clears the slot and callback in the order, which must therefore still exist at this point.
TOrderSource::~TOrderSource() { SetOrder(nullptr); }

void TOrderSource::SetOrder(TOrder *order)
{
    // Setting the same order again does nothing; changed values are shown through Refresh.
    if (FOrder == order)
        return;
    ResetRows([&] { AttachGrid(*this, FOrder, order, &TOrder::DataSource, &TOrder::OnLinesChanged); });
}

int TOrderSource::GetRecordCount() const { return FOrder ? FOrder->Count() : 0; }

TedOrderItem *TOrderSource::Line(int record) const
{
    // An index outside the order gives null instead of a wrong line, and both GetValue and
    // SetValue test for it.
    return FOrder && record >= 0 && record < FOrder->Count() ? FOrder->Items(record) : nullptr;
}

QVariant TOrderSource::GetValue(int record, int valueID) const
{
    const TedOrderItem *line = Line(record);
    if (!line)
        return {};
    const TOrderDeliveryItem *condition = line->Condition();
    TProductInfo *product = line->ProductInfo;
    switch (valueID) {
    case 0: return line->PLU;
    case 1: return line->Article;
    case 2: return line->Description;
    case 3: return line->GetEan();
    case 4: return line->GetPackageName();
    case 5: return line->GetPackageQTY();
    case 6: return line->Qty;
    case 7: return line->GetItemsQty();
    case 8: return QVariant::fromValue(line->GetPrice());
    case 9:
        // The order's flag hides the line's own rate but does not change it.
        if (FOrder->VatExclude())
            return Translate(QStringLiteral("NO VAT"));
        return QString::number(line->Vat.ToDouble(), 'f', 2) + QStringLiteral(" %");
    case 10: return QVariant::fromValue(line->Discount);
    case 11: return QVariant::fromValue(line->GetDiscountAmount());
    case 12: return QVariant::fromValue(line->GetNettoPrice());
    case 13: return QVariant::fromValue(line->GetTotalPrice());
    case 14: return QVariant::fromValue(line->PackPrice);
    case 15: return line->Delivered;
    case 16: return line->GetRestForDelivery();
    case 17: return line->GetSupplierArticle();
    case 18: return line->GetPackageOverhead() < 1 ? QVariant() : QVariant(line->GetPackageOverhead());
    case 19: return GridDateOrNull(line->GetPackageLimitFrom());
    case 20: return GridDateOrNull(line->GetPackageLimitTo());
    case 21: return QVariant::fromValue(line->OpenBookPrice1);
    case 22: return QVariant::fromValue(line->OpenBookPrice2);
    case 23: return line->GetSource();
    case 24: return line->GetSupplierName();
    case 50: return GridInPackages(*line, line->QtyMenu);
    case 51: return GridInPackages(*line, line->QtyHistory);
    case 52: return GridInPackages(*line, line->QtyProduct);
    case 53: return line->Rest;
    case 54: return line->Ordered;
    case 55:
    case 56:
    case 57: {
        if (!product)
            return {};
        TMenuOrderData &advice = FOrder->MenuOrderData();
        // The switch is made on the order's own advice object and stays set after this read.
        advice.SetPackageView(true);
        // Only the items the advice holds: looking one up through the advice would add it.
        for (int i = 0; i < advice.Count(); ++i)
            if (advice.Items(i)->Product == product)
                return advice.Items(i)->GetValue(valueID == 55 ? 4 : valueID == 56 ? 9 : 10);
        return {};
    }
    case 58: return GridInPackages(*line, line->QtyCategory);
    case 60: return product ? QVariant(product->Group) : QVariant();
    case 61: {
        QString path;
        // Without a product or a group list the path is empty and the value starts with the
        // backslash.
        if (TGroupsList *groups = Groups ? Groups : GroupsList(); product && groups)
            path = groups->FullPath(product->Group, QStringLiteral("/"));
        return path + u'\\' + line->Description;
    }
    case 62: return FOrder->GetCategoryName(line->GetOrderItemCategoryID());
    case 63: {
        // A line without a condition, or whose condition has a blank description, shows its own
        // description.
        const QString described = condition ? condition->Description : QString();
        return described.trimmed().isEmpty() ? line->Description : described;
    }
    case 64: return line->Remark;
    case 65: return line->NewlyAdded;
    default:
        if (valueID >= 27 && valueID <= 34) {
            if (!product)
                return QString();
            // Tags 27 to 34 become the selector kinds 1 to 8.
            const int kind = valueID - 26;
            const TProductSelections &lists = Selections ? *Selections : ProductSelections();
            return GetSelectorName(lists.List(kind), ProductSelectorValue(*product, kind));
        }
        return {};
    }
}

void TOrderSource::SetValue(int record, int valueID, const QVariant &value)
{
    TedOrderItem *line = Line(record);
    if (!line)
        return;
    switch (valueID) {
    case 6:
        line->Qty = value.toInt();
        // The manual share takes up the difference, so that the four shares add up to the units
        // ordered. With packages of 12, 3 packages, 10 menu and 6 history units it becomes 36 - 16
        // = 20. It turns negative when the other shares exceed the new quantity: 1 package would
        // give 12 - 16 = -4.
        line->QtyProduct = line->GetPackageQTY() * line->Qty - line->QtyMenu - line->QtyHistory - line->QtyCategory;
        break;
    case 8: line->SetPrice(GridMoneyOf(value)); break;
    // While the order excludes VAT, an edit of this cell stores no rate, whatever was typed.
    case 9: line->Vat = FOrder->VatExclude() ? Money() : GridVatOf(value); break;
    case 10: line->Discount = GridMoneyOf(value); break;
    case 14: line->PackPrice = GridMoneyOf(value); break;
    case 21: line->OpenBookPrice1 = GridMoneyOf(value); break;
    case 22: line->OpenBookPrice2 = GridMoneyOf(value); break;
    case 64: line->Remark = value.toString(); break;
    default: break;
    }
    FOrder->MarkChanged();
    // The supplier totals follow the lines.
    if (FOrder->SupplierDataSource)
        FOrder->SupplierDataSource->Refresh();
}

// Compares the PLU and not the pointer, so a line object from elsewhere finds its row too. A
// result of 0 can mean the first record or no match; the caller can not tell them apart.
int TOrderSource::GetRecordIndex(const TedOrderItem *line) const
{
    if (!FOrder || !line)
        return 0;
    for (int i = 0; i < FOrder->Count(); ++i)
        if (FOrder->Items(i)->PLU == line->PLU)
            return i;
    return 0;
}

// ---- TSupplierSource ----

TSupplierSource::TSupplierSource(TOrder *order, QObject *parent) : TqGridModel(parent)
{
    SetOrder(order);
}

// As with the line grid, the order must still exist here to be told.
TSupplierSource::~TSupplierSource() { SetOrder(nullptr); }

void TSupplierSource::SetOrder(TOrder *order)
{
    if (FOrder == order)
        return;
    ResetRows([&] { AttachGrid(*this, FOrder, order, &TOrder::SupplierDataSource, &TOrder::OnSuppliersChanged); });
}

int TSupplierSource::GetRecordCount() const { return FOrder ? FOrder->SupplierCount() : 0; }

QVariant TSupplierSource::GetValue(int record, int valueID) const
{
    if (!FOrder || record < 0 || record >= FOrder->SupplierCount())
        return {};
    const TSupplierItem &entry = *FOrder->Suppliers(record);
    switch (valueID) {
    case 0: return entry.DoOrder;
    case 1: return entry.SupplierName();
    case 2: return entry.OrderNr;
    case 3: return GridDateOrNull(entry.DeliveryDate);
    case 4: return entry.Reference;
    case 5: return QVariant::fromValue(entry.GetSupplierTotal());
    case 6: return QVariant::fromValue(entry.StDisc);
    case 7: return QVariant::fromValue(entry.InvDisc);
    case 8: return QVariant::fromValue(entry.PayDisc);
    case 9: return QVariant::fromValue(entry.FoCDeliv);
    case 10: return QVariant::fromValue(entry.CredLimit);
    case 11: return entry.BackOrder;
    // The entry stores "excluded" while the column shows "included", so the flag is inverted here
    // and again in SetValue.
    case 12: return !entry.VatExclude;
    case 13: return entry.GetCategoryName();
    default: return {};
    }
}

void TSupplierSource::SetValue(int record, int valueID, const QVariant &value)
{
    if (!FOrder || record < 0 || record >= FOrder->SupplierCount())
        return;
    TSupplierItem &entry = *FOrder->Suppliers(record);
    if (valueID == 2 || valueID == 4) {
        // A text is never cut: one longer than its field is refused at once.
        const char *field = valueID == 2 ? "ORDERNR" : "REFERENCE";
        // A width of 0 or less means no limit is known and the text passes. With a width of 10,
        // ten characters are accepted and eleven refused.
        const int width = FOrder->TextWidth(true, field);
        if (width > 0 && value.toString().size() > width) {
            MessageBoxes::ShowError(Translate(QStringLiteral("The %1 holds %2 characters."))
                                        .arg(valueID == 2 ? Translate(QStringLiteral("order number")) : Translate(QStringLiteral("reference")))
                                        .arg(width),
                                    MessageBoxes::OkButton);
            // Leaves before anything is stored, so neither the entry nor the order's changed mark
            // is touched.
            return;
        }
    }
    switch (valueID) {
    case 0: entry.DoOrder = value.toBool(); break;
    case 2: entry.OrderNr = value.toString(); break;
    // A value that is no date gives an invalid one, which GetValue shows as an empty cell.
    case 3: entry.DeliveryDate = value.toDate(); break;
    case 4: entry.Reference = value.toString(); break;
    case 11: entry.BackOrder = value.toBool(); break;
    case 12: entry.VatExclude = !value.toBool(); break;
    default: break;
    }
    FOrder->MarkChanged();
}
