/*
 * Tests report records against the chosen stations, users, ledger accounts, payment methods, cards
 * and price levels, and fills the tree each choice is made in. A FilterData method takes the
 * relevant number from the record and compares it with the base class's value list; data kinds it
 * does not handle pass. The account and payment items look at the lines of a ticket and, with the
 * only-records switch set, take lines off that ticket in place, so whoever reads it next sees the
 * shortened one. SetupView returns at once when the tree's tag is set, and otherwise adds groups
 * before the values that look them up.
 */
#include "reports/framework/MasterDataFilters.h"

#include "core/DravikData.h"
#include "core/PosList.h"
#include "core/PosTree.h"
#include "foundation/LanguageManager.h"
#include "foundation/logging.h"
#include "platform/db/Table.h"
#include "platform/os/Exception.h"
#include "reports/framework/BaseReport.h"
#include "reports/framework/CheckDataModule.h"
#include "reports/framework/CheckDataModuleEx.h"
#include "reports/framework/FilterView.h"
#include "tickets/JournalTicket.h"
#include "tickets/TicketConsts.h"
#include "till-config/UserInfo.h"

#include <QHash>
#include <QSet>
#include <QTreeWidget>
#include <algorithm>
#include <functional>
#include <map>

namespace MasterDataFilterDetail {

using namespace FilterTree;

QString DataFolder()
{
    return DravikSettings().DataPath;
}

// The value of the data kinds that carry one per record: the ticket's header field, the cash
// check record's and the till check record's. False for another kind, which the item passes.
template <class TTicketValue, class TCheckValue, class TCheckExValue>
bool RecordValue(int dataType, const TReportRecord &data, qint32 &value, TTicketValue ticketValue,
                 TCheckValue checkValue, TCheckExValue checkExValue)
{
    // `value` is written only when true is returned. A record that does not hold the expected type
    // gives false as well, and the callers let it pass.
    switch (dataType) {
    case rdSales:
        if (const TTicket *ticket = data.As<TTicket>()) {
            value = ticketValue(*ticket);
            return true;
        }
        return false;
    case rdCheck:
        if (const TCheckRecord *record = data.As<TCheckRecord>()) {
            value = checkValue(*record);
            return true;
        }
        return false;
    case rdCheckEx:
        if (const TCheckRecordEx *record = data.As<TCheckRecordEx>()) {
            value = checkExValue(*record);
            return true;
        }
        return false;
    default:
        return false;
    }
}

// A change handed back of 0: the tills write one on exact payments; it never stands for a method.
bool IsZeroChange(const TPayment &payment)
{
    // Compares the raw amount, so only a change of exactly 0 matches; a change line with any other
    // amount is treated like an ordinary payment line.
    return payment.nCode == N_CODE_CHANGE && payment.nTotalPr.Raw() == 0;
}

// The trees of a group table and a value table: "COMMON" (data 0) first, then one root group per
// group row, then the values under their group, or under the first node when it has none.
struct TGroupedTree {
    QTreeWidget &View;
    // Added in the constructor so that it is top-level item 0 for the whole fill, which GroupOf
    // relies on. The later sort by text may move it, so GroupOf must not be used after FinishTree.
    explicit TGroupedTree(QTreeWidget &view) : View(view) { AddGroupNode(View, nullptr, Translate(QStringLiteral("COMMON")), 0); }
    void AddGroup(const QString &text, qint32 data) { AddGroupNode(View, nullptr, text, data); }
    QTreeWidgetItem *GroupOf(qint32 group) const
    {
        // Group number 0 finds the COMMON node through its data, and a number without a group row
        // ends up there through the fallback.
        QTreeWidgetItem *node = FindRootNode(View, group);
        return node ? node : View.topLevelItem(0);
    }
};

// The station trees come sorted; their group nodes are shown bold like every filter tree's.
void FinishStationTree(QTreeWidget &view)
{
    // Bold follows the tag, so the group tags must be final before this runs. The tree is finished
    // without sorting, to keep the order in which the station loader built it.
    for (QTreeWidgetItem *node : AllNodes(view))
        if (NodeTag(*node) == ntGroup)
            SetBold(*node);
    FinishTree(view, false);
}

} // namespace MasterDataFilterDetail

using namespace MasterDataFilterDetail;

// ---- stations ----

bool TPosFilter::IsValidPosStations(int station)
{
    const TDravikData *data = DravikData();
    // Without loaded data or a station list no station is valid.
    return data && data->PosStations() && data->PosStations()->Find(station);
}

bool TPosFilter::StationPasses(int station) const
{
    const TDravikData *data = DravikData();
    const bool regional = data && data->IsCurrUserROM();
    // For a regional user the station list takes the place of Checked() when no value list is
    // kept. With a value list both conditions apply: the station must be valid and on the chosen
    // side.
    if (!HasValueList())
        return regional ? IsValidPosStations(station) : FChecked;
    if (regional && !IsValidPosStations(station))
        return false;
    return InList(station) == FChecked;
}

bool TPosFilter::FilterData(const TReportPeriod &, int dataType, const TReportRecord &data)
{
    qint32 station = 0;
    if (!RecordValue(
            dataType, data, station, [](const TTicket &ticket) { return ticket.TicketHeader.nPOS; },
            [](const TCheckRecord &record) { return record.PosID; }, [](const TCheckRecordEx &record) { return record.nPos; }))
        return true;
    return StationPasses(station);
}

void TPosFilter::SetupView(QTreeWidget &view, const TReportPeriod &)
{
    if (TreeTag(view) != 0)
        return;
    view.clear();
    const TDravikData *data = DravikData();
    if (data && data->PosStations())
        PosTree::LoadTreeView(*data->PosStations(), view, nullptr, true);
    FinishStationTree(view);
}

void TPosConceptsFilter::SetupView(QTreeWidget &view, const TReportPeriod &)
{
    if (TreeTag(view) != 0)
        return;
    view.clear();
    const TDravikData *data = DravikData();
    if (data && data->PosStations())
        PosTree::LoadTreeViewConcepts(*data->PosStations(), view, nullptr, true);
    // The station trees tell concepts from stations by their level; here a concept only arranges
    // the tree, so that choosing it adds no value of its own.
    for (int i = 0; i < view.topLevelItemCount(); ++i)
        view.topLevelItem(i)->setData(0, FilterNodeTagRole, int(ntGroup));
    // Has to follow the retagging above, since it picks the nodes to show bold by their tag.
    FinishStationTree(view);
}

// ---- users ----

bool TUsersFilter::FilterData(const TReportPeriod &, int dataType, const TReportRecord &data)
{
    qint32 user = 0;
    if (!RecordValue(
            dataType, data, user, [](const TTicket &ticket) { return ticket.TicketHeader.nUser; },
            [](const TCheckRecord &record) { return record.UserID; }, [](const TCheckRecordEx &record) { return record.nUser; }))
        return true;
    return ValueTest(user);
}

void TUsersFilter::SetupView(QTreeWidget &view, const TReportPeriod &)
{
    if (TreeTag(view) != 0)
        return;
    view.clear();
    try {
        // The group nodes must exist before the users are read, because each user looks for his
        // group among the top-level nodes.
        TGroupedTree tree(view);
        ReadMasterTable(DataFolder(), QStringLiteral("USERGROUP.DBF"), [&tree](TTable &table) {
            tree.AddGroup(table.FieldByName(QStringLiteral("C_DESCRIPT")).AsString(),
                          table.FieldByName(QStringLiteral("ID")).AsInteger());
        });
        TUserInfoList *users = CreateUsersList(DataFolder());
        // Releases the user list when the block is left, also when an error is raised while nodes
        // are added. It is declared after CreateUsersList, so nothing is released if that call
        // raises. `users` must not be used beyond this block.
        struct TRelease {
            ~TRelease() { DestroyUsersList(); }
        } release;
        for (const auto &user : users->Items()) {
            if (user->Deleted)
                continue;
            // A user of a group without a node stands on his own at the top.
            QTreeWidgetItem *group = FindRootNode(view, user->GroupID);
            AddValueNode(view, group, user->Name, user->ID, QString::number(user->ID));
        }
    } catch (const Exception &error) {
        // Here a failed read is logged and not passed on, unlike in the items that use
        // FillOrRaise. The tree is then finished empty and marked filled, so a later SetupView
        // does not read the tables again.
        view.clear();
        Logger()->LogError(error.Message());
    }
    FinishTree(view, true);
}

// ---- ledger accounts ----

bool TAccountsFilter::FilterSaleData(TTicket &ticket) const
{
    // Without a value list no line is looked at and none is removed, even with the only-records
    // switch set.
    if (!HasValueList())
        return FChecked;
    // A product line has two accounts, and one of them is enough for either test. With the list
    // {8000}, a line with sale account 8000 and VAT account 1776 meets productIn through the first
    // and productOut through the second, so it is kept by an include list and by an exclude list
    // alike.
    const auto productIn = [this](const TProduct &line) { return InList(line.nSaleAcc) || InList(line.nVatAcc); };
    const auto productOut = [this](const TProduct &line) { return !InList(line.nSaleAcc) || !InList(line.nVatAcc); };
    const auto paymentIn = [this](const TPayment &line) { return InList(line.nFinAccount); };
    // Without the switch the ticket stays whole and one matching line, product or payment, is
    // enough to pass it.
    if (!FOnlyRecords) {
        const auto &products = ticket.Products();
        const auto &payments = ticket.Payments();
        const auto any = [](const auto &lines, const auto &test) {
            return std::any_of(lines.begin(), lines.end(), [&test](const auto &line) { return test(*line); });
        };
        if (FChecked)
            return any(products, productIn) || any(payments, paymentIn);
        return any(products, productOut) || any(payments, [&paymentIn](const TPayment &line) { return !paymentIn(line); });
    }
    // With the switch the ticket itself is changed, also when the result is false. The include
    // list keeps the lines for which the test holds, hence the negated predicates; for payments
    // under an exclude list the lines to remove are exactly those paymentIn finds.
    if (FChecked) {
        ticket.RemoveProducts([&productIn](const TProduct &line) { return !productIn(line); });
        ticket.RemovePayments([&paymentIn](const TPayment &line) { return !paymentIn(line); });
    } else {
        ticket.RemoveProducts([&productOut](const TProduct &line) { return !productOut(line); });
        ticket.RemovePayments(paymentIn);
    }
    // Both kinds of line must be left. If the list {8000} matches a product line but no payment's
    // account, the payments are emptied and the ticket does not pass.
    return !ticket.Products().empty() && !ticket.Payments().empty();
}

bool TAccountsFilter::FilterData(const TReportPeriod &, int dataType, const TReportRecord &data)
{
    // Tickets are decided through their lines and leave here, so the ticket function passed to
    // RecordValue below is never called and its 0 is never compared.
    if (dataType == rdSales) {
        TTicket *ticket = data.As<TTicket>();
        return !ticket || FilterSaleData(*ticket);
    }
    qint32 account = 0;
    if (!RecordValue(
            dataType, data, account, [](const TTicket &) { return 0; },
            [](const TCheckRecord &record) { return record.FinAccount; }, [](const TCheckRecordEx &record) { return record.nAccount; }))
        return true;
    // Without a value list every check record passes, also with nothing chosen.
    return !HasValueList() || InList(account) == FChecked;
}

void TAccountsFilter::SetupView(QTreeWidget &view, const TReportPeriod &)
{
    if (TreeTag(view) != 0)
        return;
    FillOrRaise(view, [&view] {
        struct TAccountRow {
            qint32 Parent = 0;
            bool Group = false;
            QString Number, Text;
        };
        // Rows are collected first because a child may come before its parent in the table; nodes
        // are created only once all parents are known.
        std::map<qint32, TAccountRow> rows;   // by N_NR, as the table's index orders them
        ReadMasterTable(DataFolder(), QStringLiteral("ACC_NR.DBF"), [&rows](TTable &table) {
            // A deleted account is missing from `rows`, so the accounts below it find no parent
            // and are left out as well.
            if (OptionalFlag(table, "L_DELETED"))
                return;
            TAccountRow row;
            row.Parent = table.FieldByName(QStringLiteral("N_PARENT")).AsInteger();
            row.Group = table.FieldByName(QStringLiteral("L_GROUP")).AsBoolean();
            row.Number = table.FieldByName(QStringLiteral("C_NR")).AsString();
            row.Text = table.FieldByName(QStringLiteral("C_TEXT")).AsString();
            // emplace keeps the row already there, so the first of several rows with the same N_NR
            // counts.
            rows.emplace(table.FieldByName(QStringLiteral("N_NR")).AsInteger(), row);
        });

        QTreeWidgetItem *root = AddGroupNode(view, nullptr, Translate(QStringLiteral("ACCOUNTS")), 0);
        QHash<qint32, QTreeWidgetItem *> placed;
        // `placing` holds the accounts on the current chain of parents, `unplaceable` those
        // already known to fail, so that a broken chain is not followed again for each of its
        // children.
        QSet<qint32> placing, unplaceable;
        // Places an account after its parents; a parent that is missing, or a chain of parents
        // that comes back to itself, leaves the account out.
        std::function<QTreeWidgetItem *(qint32)> place = [&](qint32 id) -> QTreeWidgetItem * {
            if (QTreeWidgetItem *node = placed.value(id))
                return node;
            const auto row = rows.find(id);
            if (row == rows.end() || unplaceable.contains(id) || placing.contains(id))
                return nullptr;
            placing.insert(id);
            // Parent 0 means the root node. With 5 under 7 and 7 under 0, place(5) first places 7
            // and then hangs 5 below it; the loop's later call for 7 just returns the node. With 3
            // under 4 and 4 under 3, the inner call for 3 finds it in `placing` and returns null,
            // so both become unplaceable.
            QTreeWidgetItem *parent = row->second.Parent == 0 ? root : place(row->second.Parent);
            placing.remove(id);
            if (!parent) {
                unplaceable.insert(id);
                return nullptr;
            }
            // A value's text starts with its number, so the final sort compares numbers as text:
            // "1000" comes before "200". Groups show their text alone and sort by that.
            QTreeWidgetItem *node = row->second.Group
                                        ? AddGroupNode(view, parent, row->second.Text, id)
                                        : AddValueNode(view, parent, row->second.Number + u' ' + row->second.Text, id);
            placed.insert(id, node);
            return node;
        };
        for (const auto &entry : rows)
            place(entry.first);
    });
    FinishTree(view, true);
}

// ---- payment methods ----

bool TPaymentsFilter::FilterSaleData(TTicket &ticket) const
{
    const auto &payments = ticket.Payments();
    // With nothing chosen, only a ticket without payment lines passes.
    if (!HasValueList())
        return FChecked || payments.empty();
    // A line counts when it is no change of 0 and its method is on the chosen side.
    const auto counts = [this](const TPayment &line) { return !IsZeroChange(line) && InList(line.nTypeNr) == FChecked; };
    if (!FOnlyRecords)
        return std::any_of(payments.begin(), payments.end(), [&counts](const auto &line) { return counts(*line); });
    // Changes of 0 are removed along with the lines of the other side. A ticket that had no
    // payment lines fails here, as it does without the switch.
    ticket.RemovePayments([&counts](const TPayment &line) { return !counts(line); });
    return !ticket.Payments().empty();
}

bool TPaymentsFilter::FilterData(const TReportPeriod &, int dataType, const TReportRecord &data)
{
    if (dataType == rdSales) {
        TTicket *ticket = data.As<TTicket>();
        return !ticket || FilterSaleData(*ticket);
    }
    qint32 method = 0;
    if (!RecordValue(
            dataType, data, method, [](const TTicket &) { return 0; },
            [](const TCheckRecord &record) { return record.PaymentID; }, [](const TCheckRecordEx &record) { return record.nValNr; }))
        return true;
    // Without a value list every check record passes, whatever Checked() says.
    return !HasValueList() || InList(method) == FChecked;
}

void TPaymentsFilter::SetupView(QTreeWidget &view, const TReportPeriod &)
{
    if (TreeTag(view) != 0)
        return;
    FillOrRaise(view, [&view] {
        TGroupedTree tree(view);
        ReadMasterTable(DataFolder(), QStringLiteral("PAYGROUP.DBF"), [&tree](TTable &table) {
            // The payments of a deleted group find no node of their own and go under COMMON.
            if (!OptionalFlag(table, "L_DELETED"))
                tree.AddGroup(table.FieldByName(QStringLiteral("C_ABBREV")).AsString(),
                              table.FieldByName(QStringLiteral("ID")).AsInteger());
        });
        ReadMasterTable(DataFolder(), QStringLiteral("PAYMENTS.DBF"), [&tree](TTable &table) {
            if (OptionalFlag(table, "L_DELETED"))
                return;
            const qint32 id = table.FieldByName(QStringLiteral("ID")).AsInteger();
            AddValueNode(tree.View, tree.GroupOf(table.FieldByName(QStringLiteral("N_GROUPID")).AsInteger()),
                         table.FieldByName(QStringLiteral("C_ABBREV")).AsString(), id, QString::number(id));
        });
    });
    FinishTree(view, true);
}

// ---- representation cards ----

bool TRepCardsFilter::FilterData(const TReportPeriod &, int dataType, const TReportRecord &data)
{
    const TTicket *ticket = dataType == rdSales ? data.As<TTicket>() : nullptr;
    if (!ticket)
        return true;
    if (!HasValueList())
        return FChecked;
    // One matching line passes the ticket, also for an exclude list: with {12} excluded, a ticket
    // with lines of Whos 12 and 15 passes through the second. A ticket without payment lines fails
    // as soon as a value list is kept. No lines are removed.
    const auto &payments = ticket->Payments();
    return std::any_of(payments.begin(), payments.end(), [this](const auto &line) { return InList(line->Whos) == FChecked; });
}

void TRepCardsFilter::SetupView(QTreeWidget &view, const TReportPeriod &)
{
    if (TreeTag(view) != 0)
        return;
    FillOrRaise(view, [&view] {
        TGroupedTree tree(view);
        ReadMasterTable(DataFolder(), QStringLiteral("REP_GRP.DBF"), [&tree](TTable &table) {
            tree.AddGroup(table.FieldByName(QStringLiteral("C_DESCRIPT")).AsString(),
                          table.FieldByName(QStringLiteral("N_GROUP")).AsInteger());
        });
        ReadMasterTable(DataFolder(), QStringLiteral("REP_CARD.DBF"), [&tree](TTable &table) {
            if (OptionalFlag(table, "L_DELETED"))
                return;
            // N_CL_NR becomes the node's value and is what FilterData compares with a payment's
            // Whos; N_GROUP serves only to find the parent node.
            AddValueNode(tree.View, tree.GroupOf(table.FieldByName(QStringLiteral("N_GROUP")).AsInteger()),
                         table.FieldByName(QStringLiteral("C_NAME1")).AsString(),
                         table.FieldByName(QStringLiteral("N_CL_NR")).AsInteger());
        });
    });
    FinishTree(view, true);
}

// ---- staff cards ----

bool TStaffCardsFilter::FilterData(const TReportPeriod &, int dataType, const TReportRecord &data)
{
    const TTicket *ticket = dataType == rdSales ? data.As<TTicket>() : nullptr;
    if (!ticket)
        return true;
    const auto &payments = ticket->Payments();
    // Lines with StaffCode 0 are skipped, so they neither pass nor fail a ticket.
    const auto anyCard = [&payments](const auto &test) {
        return std::any_of(payments.begin(), payments.end(),
                           [&test](const auto &line) { return line->StaffCode != 0 && test(line->StaffCode); });
    };
    // With nothing chosen, only tickets without a staff code pass.
    if (!HasValueList())
        return FChecked || !anyCard([](qint32) { return true; });
    // A ticket fails on any card of the side not chosen.
    return !anyCard([this](qint32 card) { return InList(card) != FChecked; });
}

void TStaffCardsFilter::SetupView(QTreeWidget &view, const TReportPeriod &)
{
    if (TreeTag(view) != 0)
        return;
    FillOrRaise(view, [&view] {
        TGroupedTree tree(view);
        ReadMasterTable(DataFolder(), QStringLiteral("STAFFGRP.DBF"), [&tree](TTable &table) {
            tree.AddGroup(table.FieldByName(QStringLiteral("C_DESCRIPT")).AsString(),
                          table.FieldByName(QStringLiteral("N_GROUP")).AsInteger());
        });
        ReadMasterTable(DataFolder(), QStringLiteral("STAFFCRD.DBF"), [&tree](TTable &table) {
            const QString middle = table.FieldByName(QStringLiteral("C_MIDNAME")).AsString();
            // C_MIDNAME leads the text when it is filled, so such cards are sorted by it and the
            // others by C_SURNAME.
            QString text = middle.isEmpty() ? QString() : middle + u' ';
            text += table.FieldByName(QStringLiteral("C_SURNAME")).AsString() + u' '
                    + table.FieldByName(QStringLiteral("C_NAME")).AsString();
            AddValueNode(tree.View, tree.GroupOf(table.FieldByName(QStringLiteral("N_GROUP")).AsInteger()), text,
                         table.FieldByName(QStringLiteral("N_ID")).AsInteger());
        });
    });
    FinishTree(view, true);
}

// ---- price levels ----

bool TPriceLevelFilter::FilterData(const TReportPeriod &, int dataType, const TReportRecord &data)
{
    const TTicket *ticket = dataType == rdSales ? data.As<TTicket>() : nullptr;
    // Records other than tickets pass. For tickets the header's level is tested, and the lines
    // play no part.
    return !ticket || ValueTest(ticket->TicketHeader.nPriceLevel);
}

void TPriceLevelFilter::SetupView(QTreeWidget &view, const TReportPeriod &)
{
    if (TreeTag(view) != 0)
        return;
    view.clear();
    const auto &levels = DravikSettings().PriceLevel;
    // Levels are numbered from 1 while the settings array starts at 0, so level 1 shows the text
    // at index 0. The node stores the level number, which is what FilterData compares.
    for (int level = 1; level <= int(levels.size()); ++level) {
        // These nodes are bold but remain value nodes, so bold text alone does not mark a group.
        SetBold(*AddValueNode(view, nullptr, levels[std::size_t(level - 1)], level));
    }
    // Left unsorted so that the levels stay in numeric order whatever their texts are.
    FinishTree(view, false);
}
