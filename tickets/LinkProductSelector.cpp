/*
 * Offers the products linked to a sale line's product in a modal tree and adds the ticked ones to
 * that line as sub-lines. SelectLink first runs ReadLinks, which rebuilds FLinkList and FItemsList
 * from two tables, and goes on to GetLinks only when something is offered. SetupView turns the
 * lists into a model of group rows with product rows below them, and the model then holds the
 * ticks and edited prices. A position in FItemsList is the key between list and model, so the
 * lists must stay unchanged from SetupView until GetLinks has read the ticks.
 */
#include "tickets/LinkProductSelector.h"

#include "core/MoneyHelpers.h"
#include "foundation/LanguageManager.h"
#include "foundation/uHelpers.h"
#include "platform/db/Table.h"
#include "platform/os/Exception.h"
#include "products/ProductsList.h"
#include "products/RetailUtils.h"
#include "tickets/SaleItem.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTreeView>
#include <QVBoxLayout>

namespace LinkProductDetail {

enum TLinkColumn { lcPLU, lcDescription, lcUnitPrice, lcSelected, lcCount };

// The offered item's index in ItemsList, kept on its PLU cell; the group's in LinkList on its row.
constexpr int ItemRole = Qt::UserRole + 1;
constexpr int GroupRole = Qt::UserRole + 2;

std::unique_ptr<TTable> OpenLinkTable(const QString &database, const QString &name)
{
    auto table = std::make_unique<TTable>();
    table->SetDatabaseName(database);
    table->SetTableName(name);
    table->SetReadOnly(true);
    table->Open();
    return table;
}

// A missing column and a null value both read as 0, so an absent bound is no bound and an absent
// product number ends a group's columns.
int IntOf(TTable &table, const QString &field)
{
    TField *f = table.FindField(field);
    return f && !f->IsNull() ? int(f->AsLargeInt()) : 0;
}

QString TrimmedText(TTable &table, const QString &field)
{
    TField *f = table.FindField(field);
    return f ? f->AsString().trimmed() : QString();
}

} // namespace LinkProductDetail

using namespace LinkProductDetail;

TLinkProductSelector::TLinkProductSelector(QWidget *parent, const QString &retailDatabase, const QString &dataDatabase)
    : TFormTallricDialog(parent)
{
    setWindowTitle(Translate(QStringLiteral("Link products")));
    setObjectName(QStringLiteral("LinkProductSelector"));
    FLinkTable = OpenLinkTable(retailDatabase, QStringLiteral("LinkProd.dbf"));
    FChoiceTable = OpenLinkTable(dataDatabase, QStringLiteral("ChoiProd.dbf"));

    FCaption = new QLabel;
    FModel = new QStandardItemModel(0, lcCount, this);
    FModel->setHorizontalHeaderLabels({Translate(QStringLiteral("PLU")), Translate(QStringLiteral("Description")),
                                       Translate(QStringLiteral("Unit Price")), Translate(QStringLiteral("Selected"))});
    FGrid = new QTreeView;
    FGrid->setModel(FModel);
    // Every trigger may open an editor, so what can be edited is decided cell by cell: SetupView
    // leaves just the price cells editable.
    FGrid->setEditTriggers(QAbstractItemView::AllEditTriggers);
    FGrid->header()->setStretchLastSection(false);
    FGrid->header()->setSectionResizeMode(lcDescription, QHeaderView::Stretch);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    buttons->button(QDialogButtonBox::Ok)->setText(Translate(QStringLiteral("OK")));
    buttons->button(QDialogButtonBox::Cancel)->setText(Translate(QStringLiteral("Cancel")));
    connect(buttons, &QDialogButtonBox::accepted, this, &TLinkProductSelector::OkButtonClick);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto *root = new QVBoxLayout(this);
    root->addWidget(FCaption);
    root->addWidget(FGrid, 1);
    root->addWidget(buttons);
    resize(560, 420);
}

// Defined here because the header only declares TTable, and the unique_ptr members need its full
// type to delete it.
TLinkProductSelector::~TLinkProductSelector() = default;

void TLinkProductSelector::SelectLink(TSaleItem &mainLine)
{
    if (ReadLinks(mainLine))
        GetLinks(mainLine);
}

bool TLinkProductSelector::ReadLinks(const TSaleItem &mainLine)
{
    FItemsList.clear();
    FLinkList.clear();
    if (!mainLine.Product())
        return false;
    const int plu = mainLine.GetPLU();
    // Other programs keep these tables: what they wrote since the last product counts.
    FLinkTable->Refresh();
    for (FLinkTable->First(); !FLinkTable->Eof(); FLinkTable->Next()) {
        if (IntOf(*FLinkTable, QStringLiteral("PLU")) != plu)
            continue;
        auto group = std::make_unique<TLinkGroup>();
        group->ID = IntOf(*FLinkTable, QStringLiteral("GROUP_ID"));
        group->MinQty = IntOf(*FLinkTable, QStringLiteral("MIN_QTY"));
        group->MaxQty = IntOf(*FLinkTable, QStringLiteral("MAX_QTY"));
        FLinkList.push_back(std::move(group));
    }
    if (FLinkList.empty())
        return false;

    TSaleItemOwner *document = mainLine.Document();
    const int level = document ? document->PriceLevel() : 1;
    const bool vatInclude = document ? document->VatInclude() : true;
    TProductsList *products = ProductsList();
    FChoiceTable->Refresh();
    for (const auto &group : FLinkList) {
        if (!FChoiceTable->Locate(QStringLiteral("N_NR"), {group->ID}))
            continue;
        group->Name = TrimmedText(*FChoiceTable, QStringLiteral("C_NAME"));
        // The products stand in columns N_PLU1, N_PLU2 and so on, as many as the table has. The
        // first missing column or zero ends the group, while a number the product list does not
        // know is passed over: 12, 999, 15, 0, 20 with 999 unknown offers 12 and 15.
        for (int column = 1;; ++column) {
            const QString field = QStringLiteral("N_PLU%1").arg(column);
            if (!FChoiceTable->FindField(field))
                break;
            const int linked = IntOf(*FChoiceTable, field);
            if (linked == 0)
                break;
            TProductInfo *product = products ? products->SeekProduct(linked) : nullptr;
            if (!product)
                continue;
            auto item = std::make_unique<TLinkItem>();
            item->PLU = linked;
            item->Product = product;
            // The plain pointer stays good because FLinkList owns each group by unique_ptr and is
            // not changed until the next ReadLinks.
            item->LinkGroup = group.get();
            Money price = product->GetPrice(level);
            // The list price is treated as VAT inclusive, so a document without VAT gets it less
            // the product's own rate.
            if (!vatInclude)
                price = PriceExcVat(SystemCurrencyDecimals(), GetVatPercent(product->VatID), price);
            item->UnitPrice = price;
            FItemsList.push_back(std::move(item));
        }
    }
    return !FItemsList.empty();
}

void TLinkProductSelector::GetLinks(TSaleItem &mainLine)
{
    FCaption->setText(mainLine.GetDescription());
    SetupView();
    if (ShowModal() != QDialog::Accepted)
        return;
    TSaleItemOwner *document = mainLine.Document();
    for (int i = 0; i < int(FItemsList.size()); ++i) {
        if (FModel->itemFromIndex(ItemIndex(i, lcSelected))->checkState() != Qt::Checked)
            continue;
        bool ok = false;
        // The price is read back from the grid, since the user may have typed over it. Text that
        // does not parse falls back to the price ReadLinks worked out, not to zero.
        Money price = Money::Parse(ItemIndex(i, lcUnitPrice).data(Qt::EditRole).toString().trimmed(), &ok);
        if (!ok)
            price = FItemsList[size_t(i)]->UnitPrice;
        std::unique_ptr<TSaleItem> line = document ? document->CreateSaleItem() : std::make_unique<TSaleItem>();
        line->SetProduct(FItemsList[size_t(i)]->Product);
        line->SetUnitPrice(price);
        mainLine.Add(std::move(line));
    }
}

void TLinkProductSelector::SetupView()
{
    FModel->removeRows(0, FModel->rowCount());
    QStandardItem *groupRow = nullptr;
    const TLinkGroup *shown = nullptr;
    const auto groupIndex = [this](const TLinkGroup *group) {
        for (int g = 0; g < int(FLinkList.size()); ++g)
            if (FLinkList[size_t(g)].get() == group)
                return g;
        return -1;
    };
    for (int i = 0; i < int(FItemsList.size()); ++i) {
        const TLinkItem &item = *FItemsList[size_t(i)];
        // Starts a group row whenever the group changes. This relies on ReadLinks adding the items
        // group by group; mixed items would give one group several rows.
        if (item.LinkGroup != shown) {
            shown = item.LinkGroup;
            groupRow = new QStandardItem(GroupIDColumnGetDisplayText(*shown));
            groupRow->setEditable(false);
            groupRow->setData(groupIndex(shown), GroupRole);
            QList<QStandardItem *> row{groupRow};
            for (int c = 1; c < lcCount; ++c) {
                row << new QStandardItem;
                row.back()->setEditable(false);
            }
            FModel->appendRow(row);
        }
        auto *plu = new QStandardItem(QString::number(item.PLU));
        plu->setData(i, ItemRole);
        plu->setEditable(false);
        auto *description = new QStandardItem(item.Product->LongName);
        description->setEditable(false);
        auto *price = new QStandardItem(item.UnitPrice.ToString(4));
        price->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        auto *selected = new QStandardItem;
        selected->setCheckable(true);
        selected->setEditable(false);
        selected->setCheckState(Qt::Unchecked);
        groupRow->appendRow({plu, description, price, selected});
    }
    FGrid->expandAll();
    for (int g = 0; g < FModel->rowCount(); ++g)
        FGrid->setFirstColumnSpanned(g, {}, true);
    if (!FItemsList.empty())
        FGrid->setCurrentIndex(ItemIndex(0, lcSelected));
}

// Reads the ticks from the model, the one place that holds them; FItemsList only says which group
// an item belongs to.
int TLinkProductSelector::CheckedCount(const TLinkGroup &group) const
{
    int checked = 0;
    for (int i = 0; i < int(FItemsList.size()); ++i)
        if (FItemsList[size_t(i)]->LinkGroup == &group
            && FModel->itemFromIndex(ItemIndex(i, lcSelected))->checkState() == Qt::Checked)
            ++checked;
    return checked;
}

// A bound of 0 or less is off. With a minimum of 1 and a maximum of 2, no tick and three ticks
// fail, one or two pass.
bool TLinkProductSelector::CheckGroup(const TLinkGroup &group) const
{
    const int checked = CheckedCount(group);
    if (group.MinQty > 0 && checked < group.MinQty)
        return false;
    return !(group.MaxQty > 0 && checked > group.MaxQty);
}

// Also makes the group's row current, so the user sees which choice to correct. The row carries
// its index in FLinkList, and -1 is screened out before it is used as one.
void TLinkProductSelector::SelectGroup(const TLinkGroup &group)
{
    QApplication::beep();
    for (int g = 0; g < FModel->rowCount(); ++g)
        if (const int at = FModel->item(g)->data(GroupRole).toInt(); at >= 0 && FLinkList[size_t(at)].get() == &group) {
            FGrid->setCurrentIndex(FModel->index(g, 0));
            break;
        }
}

// Stops at the first group, in FLinkList order, that breaks a bound, so the user corrects one
// group at a time.
void TLinkProductSelector::OkButtonClick()
{
    for (const auto &group : FLinkList) {
        if (group->MinQty <= 0 && group->MaxQty <= 0)
            continue;
        if (!CheckGroup(*group)) {
            SelectGroup(*group);
            return;
        }
    }
    accept();
}

QString TLinkProductSelector::GroupIDColumnGetDisplayText(const TLinkGroup &group)
{
    QString text = group.Name;
    if (group.MinQty > 0)
        text += QStringLiteral(" Min.%1").arg(group.MinQty);
    if (group.MaxQty > 0)
        text += QStringLiteral(" Max.%1").arg(group.MaxQty);
    return text;
}

// An item that is not in the grid gives an invalid model index, for which itemFromIndex returns
// null, and nothing happens.
void TLinkProductSelector::SetSelected(int item, bool selected)
{
    if (QStandardItem *cell = FModel->itemFromIndex(ItemIndex(item, lcSelected)))
        cell->setCheckState(selected ? Qt::Checked : Qt::Unchecked);
}

// Changes the cell only, in the four-decimal form SetupView writes. UnitPrice in FItemsList keeps
// the offered price as the fallback for GetLinks.
void TLinkProductSelector::SetUnitPrice(int item, Money price)
{
    if (QStandardItem *cell = FModel->itemFromIndex(ItemIndex(item, lcUnitPrice)))
        cell->setText(price.ToString(4));
}

// Searches the rows below each group for the one whose PLU cell carries the item's index. Group
// rows are not compared: they have no ItemRole, and an unset role reads as 0, which would pass for
// the first item. An unknown item gives an invalid index.
QModelIndex TLinkProductSelector::ItemIndex(int item, int column) const
{
    for (int g = 0; g < FModel->rowCount(); ++g) {
        const QModelIndex group = FModel->index(g, 0);
        for (int r = 0; r < FModel->rowCount(group); ++r)
            if (FModel->index(r, lcPLU, group).data(ItemRole).toInt() == item)
                return FModel->index(r, column, group);
    }
    return {};
}
