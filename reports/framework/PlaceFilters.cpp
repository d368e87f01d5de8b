/*
 * Decides which tickets pass by the table, room or client account they were sold to, and builds
 * the trees these are picked from. SetupView fills a tree once from the master tables; FilterData
 * compares the number in the ticket header with the chosen values. Rooms run the table code with
 * another sale type and other table names. Separately, FilterOrderData removes open orders of
 * unwanted business units straight from the list it is given.
 */
#include "reports/framework/PlaceFilters.h"

#include "core/DravikData.h"
#include "foundation/LanguageManager.h"
#include "foundation/Money.h"
#include "platform/db/Table.h"
#include "reports/framework/BaseReport.h"
#include "reports/framework/FilterView.h"
#include "reports/framework/OrderedDataModule.h"
#include "tickets/JournalTicket.h"
#include "tickets/TicketConsts.h"

#include <QSet>
#include <QTreeWidget>
#include <algorithm>
#include <cmath>

namespace PlaceFilterDetail {

// Children of `parent` (or the top level) taken out, reordered and put back.
template <class TLess>
void SortLevel(QTreeWidget &view, QTreeWidgetItem *parent, TLess less)
{
    // The nodes have to be detached to be reordered. Until they are put back only this list holds
    // them, so nothing may return in between.
    QList<QTreeWidgetItem *> nodes;
    if (parent) {
        nodes = parent->takeChildren();
    } else {
        while (view.topLevelItemCount() > 0)
            nodes << view.takeTopLevelItem(0);
    }
    std::stable_sort(nodes.begin(), nodes.end(), less);
    if (parent)
        parent->addChildren(nodes);
    else
        view.addTopLevelItems(nodes);
}

void SortNumerically(QTreeWidget &view, QTreeWidgetItem &node)
{
    if (node.childCount() == 0)
        return;
    // Compares as numbers, so 9 comes before 10, which a text sort would reverse. Text that is no
    // number counts as 0.
    SortLevel(view, &node, [](const QTreeWidgetItem *a, const QTreeWidgetItem *b) {
        return a->text(1).toDouble() < b->text(1).toDouble();
    });
    for (int i = 0; i < node.childCount(); ++i)
        SortNumerically(view, *node.child(i));
}

} // namespace PlaceFilterDetail

using namespace PlaceFilterDetail;

qint32 SaleTypeNumber(const Money &typeNr)
{
    // Rounds half away from zero, as the division cuts toward zero. With 10000 per unit, table
    // 12.1 is raw 121000, plus 5000 is 126000, which gives 12.
    const qint64 raw = typeNr.Raw();
    const qint64 half = Money::Scale / 2;
    return qint32((raw >= 0 ? raw + half : raw - half) / Money::Scale);
}

void TPlaceFilter::FilterOrderData(int dataType, TReportRecord &orderData, const QList<qint32> *filterList)
{
    TPumpOrderList *orders = dataType == FOrderDataType ? orderData.As<TPumpOrderList>() : nullptr;
    // No list keeps every order, but an empty list removes them all.
    if (!orders || !filterList)
        return;
    QSet<qint32> units;
    for (qint32 entry : *filterList)
        units.insert(entry & 0xFFFF);
    // Runs from the end because Delete shifts the orders behind the index. An order with BusUnit 0
    // stays only if some entry has 0 in its low 16 bits.
    for (int i = orders->Count() - 1; i >= 0; --i) {
        if (!units.contains(orders->Items(i).BusUnit))
            orders->Delete(i);
    }
}

// ---- tables and rooms ----

int TTablesFilter::SaleType() const
{
    return N_SALETYPE_TABLE;
}

int TRoomsFilter::SaleType() const
{
    return N_SALETYPE_ROOM;
}

bool TTablesFilter::FilterData(const TReportPeriod &, int dataType, const TReportRecord &data)
{
    const TTicket *ticket = dataType == rdSales ? data.As<TTicket>() : nullptr;
    if (!ticket)
        return true;
    // Without a list FChecked alone decides, whatever the ticket's sale type.
    if (!HasValueList())
        return FChecked;
    if (ticket->TicketHeader.nSaleType != SaleType())
        return false;
    // FChecked tells whether the list names the wanted or the unwanted numbers. With 12 listed,
    // table 12 passes and 13 fails when it is true; when it is false, 12 fails and 13 passes.
    return InList(SaleTypeNumber(ticket->TicketHeader.nTypeNr)) == FChecked;
}

void TTablesFilter::SetupView(QTreeWidget &view, const TReportPeriod &)
{
    using namespace FilterTree;
    if (TreeTag(view) != 0)
        return;
    FillOrRaise(view, [this, &view] {
        // Must be the first node, since places without a known location go under topLevelItem(0).
        // Locations are added before places so that FindRootNode can find them.
        AddGroupNode(view, nullptr, Translate(QStringLiteral("COMMON")), 0);
        const QString folder = DravikSettings().DataPath;
        ReadMasterTable(folder, LocationTable(), [&view](TTable &table) {
            AddGroupNode(view, nullptr, table.FieldByName(QStringLiteral("C_NANE")).AsString(),
                         table.FieldByName(QStringLiteral("ID")).AsInteger());
        });
        const QString placeText = Translate(PlaceText());
        ReadMasterTable(folder, PlaceTable(), [&view, &placeText](TTable &table) {
            const double number = table.FieldByName(QStringLiteral("N_NR")).AsFloat();
            // A split table (12.1, 12.2 ...) is part of its table, not one of its own.
            if (!std::isfinite(number) || std::floor(number) != number || std::fabs(number) > 2.0e9)
                return;
            const TField *location = table.FindField(QStringLiteral("N_LOCATION"));
            QTreeWidgetItem *parent = location ? FindRootNode(view, location->AsInteger()) : nullptr;
            const QString text = QString::number(qint64(number));
            AddValueNode(view, parent ? parent : view.topLevelItem(0), placeText + u' ' + text, qint32(number), text);
        });
    });
    // Only after filling, since sorting the top level may move COMMON away from index 0.
    doSpecialSort(view);
    FinishTree(view, false);
}

void TTablesFilter::doSpecialSort(QTreeWidget &view)
{
    for (int i = 0; i < view.topLevelItemCount(); ++i)
        SortNumerically(view, *view.topLevelItem(i));
    SortLevel(view, nullptr, FilterTree::TextLess);
}

// ---- client accounts ----

bool TClientsFilter::Ignore() const
{
    // With 0 or 2 the sale type gate must still run, even if the base class would ignore the item.
    return TFilterItem::Ignore() && FHideNotClient == 1;
}

bool TClientsFilter::FilterData(const TReportPeriod &, int dataType, const TReportRecord &data)
{
    const TTicket *ticket = dataType == rdSales ? data.As<TTicket>() : nullptr;
    if (!ticket || Ignore())
        return true;
    const int saleType = ticket->TicketHeader.nSaleType;
    if ((FHideNotClient == 0 && saleType <= 0) || (FHideNotClient == 2 && saleType != N_SALETYPE_CLIENT))
        return false;
    // Without a list an unchecked item drops client tickets only; the others have passed the gate
    // above.
    if (!HasValueList())
        return FChecked || saleType != N_SALETYPE_CLIENT;
    // Setting 2 has already failed these tickets. With clients listed, a table ticket passes under
    // 1 and fails under 0.
    if (saleType != N_SALETYPE_CLIENT)
        return FHideNotClient != 0;
    return InList(SaleTypeNumber(ticket->TicketHeader.nTypeNr)) == FChecked;
}

void TClientsFilter::SetupView(QTreeWidget &view, const TReportPeriod &)
{
    using namespace FilterTree;
    if (TreeTag(view) != 0)
        return;
    FillOrRaise(view, [&view] {
        AddGroupNode(view, nullptr, Translate(QStringLiteral("COMMON")), 0);
        const QString folder = DravikSettings().ClientsPath;
        ReadMasterTable(folder, QStringLiteral("ClType.db"), [&view](TTable &table) {
            AddGroupNode(view, nullptr, table.FieldByName(QStringLiteral("Name")).AsString(),
                         table.FieldByName(QStringLiteral("ID")).AsInteger());
        });
        ReadMasterTable(folder, QStringLiteral("Cliens.db"), [&view](TTable &table) {
            const QString surnames = table.FieldByName(QStringLiteral("Surnames")).AsString();
            // A person reads Prename, Surnames, Name here, whereas OrderClientName puts Name
            // first.
            QString text;
            if (table.FieldByName(QStringLiteral("Sexe")).AsInteger() > 1) {
                text = surnames;   // a company
            } else {
                text = table.FieldByName(QStringLiteral("Prename")).AsString();
                if (!text.isEmpty())
                    text += u' ';
                text += surnames;
                if (!text.isEmpty())
                    text += u' ';
                text += table.FieldByName(QStringLiteral("Name")).AsString();
            }
            QTreeWidgetItem *group = FindRootNode(view, table.FieldByName(QStringLiteral("ClientType")).AsInteger());
            AddValueNode(view, group ? group : view.topLevelItem(0), text,
                         table.FieldByName(QStringLiteral("ClientID")).AsInteger());
        });
    });
    FinishTree(view, true);
}
