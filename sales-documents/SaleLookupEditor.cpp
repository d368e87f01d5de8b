/*
 * Lets the user pick and adjust lines of a lookup document in a dialog and leaves the caller's
 * document holding the result. Prepare drops the lines of quantity 0, ties the document to the
 * grid and groups the rows; Edit does the same and then runs the dialog. Edits and selection marks
 * go straight into the document's lines, so there is no copy to go back to on Cancel. OkClick
 * removes what is not marked before it closes. The document is only pointed at and must live
 * longer than the dialog.
 */
#include "sales-documents/SaleLookupEditor.h"

#include "clients/Client.h"
#include "clients/ClientsDataEx.h"
#include "core/MessageBoxes.h"
#include "core/ViewLayout.h"
#include "foundation/LanguageManager.h"
#include "tickets/SaleDoc.h"
#include "tickets/SaleFrame.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTreeView>
#include <QVBoxLayout>
#include <algorithm>

using namespace SaleLookupColumns;

namespace SaleLookupDetail {

using TColumnKind = TqColumnKind;
// The lines as the dialog shows them: the source document first, then the selection mark.
const std::vector<SaleLines::TLineColumn> &LookupColumns()
{
    // The number is the tag under which a cell is read and edited. The list order is the order
    // handed to the grid, so moving an entry moves its column while EditableTag goes on working by
    // tag.
    static const std::vector<SaleLines::TLineColumn> columns = {
        {"Document", tagDocument, TColumnKind::Text},  {"Selected", tagSelected, TColumnKind::Flag},
        {"Description", 1, TColumnKind::Text},         {"PLU", 2, TColumnKind::Integer},
        {"Article", 3, TColumnKind::Text},             {"EAN", 4, TColumnKind::Text},
        {"Qty", 5, TColumnKind::Integer},              {"VAT", 6, TColumnKind::Text},
        {"Unit Price", 7, TColumnKind::Money},         {"Unit Price ex.VAT", 8, TColumnKind::Money},
        {"Gross Amount", 9, TColumnKind::Money},      {"Gross ex.VAT", 10, TColumnKind::Money},
        {"Discount Percent", 11, TColumnKind::Money},  {"Product Discount", 12, TColumnKind::Money},
        {"Doc. Discount", 13, TColumnKind::Money},     {"Total Discount", 14, TColumnKind::Money},
        {"Client Discount", 21, TColumnKind::Money},   {"Promo Amount", 16, TColumnKind::Money},
        {"Net Amount", 17, TColumnKind::Money},      {"Amount excl. VAT", 18, TColumnKind::Money},
    };
    return columns;
}

// The columns a line with a product takes entries in.
bool EditableTag(int tag)
{
    // The mark, description, quantity, both unit prices and the discount percent; amounts such as
    // tag 9 or 17 are display only.
    constexpr int editable[] = {tagSelected, 1, 5, 7, 8, 11};
    return std::find(std::begin(editable), std::end(editable), tag) != std::end(editable);
}

// Removes the lines the test picks, from the last to the first.
template <class Test>
void DropLines(TSaleDoc &doc, Test drop)
{
    doc.BeginUpdate();
    for (int i = doc.Count() - 1; i >= 0; --i)
        if (drop(*doc.GetItems(i)))
            doc.DeleteItem(doc.GetItems(i));
    doc.EndUpdate();
}

bool Selected(const TSaleItem &line)
{
    // An empty variant converts to false, so a line without a mark counts as not selected.
    return line.GetValue(tagSelected).toBool();
}

} // namespace SaleLookupDetail

using namespace SaleLookupDetail;

TSaleLookupEditor::TSaleLookupEditor(QWidget *parent)
    : TFormTallricDialog(parent), FFrame(new TSaleFrame), FClient(new QLabel), FMenu(new QMenu(this))
{
    setWindowTitle(Translate(QStringLiteral("Select Items")));
    auto *top = new QHBoxLayout;
    top->addWidget(new QLabel(Translate(QStringLiteral("Client : "))));
    top->addWidget(FClient, 1);
    auto *buttons = new QDialogButtonBox;
    QPushButton *ok = buttons->addButton(Translate(QStringLiteral("OK")), QDialogButtonBox::AcceptRole);
    buttons->addButton(Translate(QStringLiteral("Cancel")), QDialogButtonBox::RejectRole);
    // The click goes to OkClick and the box's accepted signal stays unconnected, so the dialog can
    // remain open when nothing is marked.
    connect(ok, &QPushButton::clicked, this, [this] { OkClick(); });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto *root = new QVBoxLayout(this);
    root->addLayout(top);
    root->addWidget(FFrame, 1);
    root->addWidget(buttons);
    resize(1000, 560);

    FMenu->addAction(Translate(QStringLiteral("Select all")), this, [this] { SelectAll(true); });
    FMenu->addAction(Translate(QStringLiteral("Cancel all")), this, [this] { SelectAll(false); });
    QTreeView *grid = FFrame->Grid();
    grid->setContextMenuPolicy(Qt::CustomContextMenu);
    // A scroll area reports this position in viewport coordinates, hence the mapping through the
    // viewport. An empty grid shows no menu.
    connect(grid, &QWidget::customContextMenuRequested, this, [this, grid](const QPoint &at) {
        if (grid->model() && grid->model()->rowCount() > 0)
            FMenu->popup(grid->viewport()->mapToGlobal(at));
    });
    FFrame->OnEditing = [this](int row, int tag) { return BeforeEditCell(row, tag); };
}

TSaleLookupEditor::~TSaleLookupEditor()
{
    // Saved while the grid still has its document and columns; the next step takes them away.
    if (FDoc && FFrame->FLayoutChanged && !FTitle.isEmpty())
        SaveLayout();
    // The child frame is destroyed only after this body, so it lets go of the caller's document
    // here.
    FFrame->SetDocument(nullptr);
}

void TSaleLookupEditor::Prepare(const QString &title, TSaleDoc &doc)
{
    FTitle = title;
    FDoc = &doc;
    DropLines(doc, [](const TSaleItem &line) { return line.Qty() == 0; });
    QString client;
    // The client list is asked for only with a positive ID; without an ID, a list or a match the
    // label is empty.
    if (TClientsDataEx *clients = doc.ClientID() > 0 ? ClientsDataEx() : nullptr)
        if (const auto *found = static_cast<const TClient *>(clients->ClientList().DBFindKey(doc.ClientID())))
            client = found->GetFullName();
    FClient->setText(client);
    FFrame->SetDocument(&doc, SaleLines::GridColumns(LookupColumns()));
    // The title becomes part of the name: "Orders" gives "LookupGridOrders".
    FFrame->Grid()->setObjectName(QStringLiteral("LookupGrid") + title);
    FFrame->Grid()->setColumnWidth(0, 300);   // the source document's description
    KeepViewLayout(*FFrame->Grid(), StoreName());
    FillGroups();
}

bool TSaleLookupEditor::Edit(const QString &title, TSaleDoc &doc)
{
    Prepare(title, doc);
    // Everything the documents held was taken already: an empty choice would only be a dead end.
    if (doc.Count() == 0) {
        MessageBoxes::ShowInformation(Translate(QStringLiteral("Nothing of the chosen documents is left to take over.")),
                                      MessageBoxes::OkButton);
        return false;
    }
    return exec() == QDialog::Accepted;
}

void TSaleLookupEditor::FillGroups()
{
    // Lines of one source document stand together, in the order the sources came.
    FFrame->Grid()->sortByColumn(-1, Qt::AscendingOrder);
    if (FDoc)
        FDoc->DataSource()->sort(0, Qt::AscendingOrder);
    FFrame->Grid()->expandAll();
}

QList<QPair<QString, int>> TSaleLookupEditor::Groups() const
{
    QList<QPair<QString, int>> groups;
    if (!FDoc)
        return groups;
    TSaleDocSource *source = FDoc->DataSource();
    for (int row = 0; row < source->rowCount(); ++row) {
        // Only neighbouring rows are compared, so the count relies on the sort in FillGroups:
        // headings A, A, B give (A, 2) and (B, 1), while A, B, A would give three entries.
        const QString heading = source->index(row, 0).data().toString();
        if (groups.isEmpty() || groups.last().first != heading)
            groups.append({heading, 0});
        ++groups.last().second;
    }
    return groups;
}

void TSaleLookupEditor::SelectAll(bool select)
{
    if (!FDoc)
        return;
    // Sets the mark directly on the lines, with or without a product, and redraws once at the end.
    for (int i = 0; i < FDoc->Count(); ++i)
        FDoc->GetItems(i)->SetValue(tagSelected, select);
    FFrame->Refresh();
}

void TSaleLookupEditor::OkClick()
{
    if (!FDoc)
        return;
    bool any = false;
    for (int i = 0; i < FDoc->Count() && !any; ++i)
        any = Selected(*FDoc->GetItems(i));
    if (!any)
        return;
    // At least one line is marked at this point, so the document can not end up empty through this
    // choice.
    DropLines(*FDoc, [](const TSaleItem &line) { return !Selected(line); });
    accept();
}

bool TSaleLookupEditor::BeforeEditCell(int row, int tag) const
{
    if (!FDoc || row < 0 || row >= FDoc->Count())
        return false;
    // A line without a product takes the selection mark and nothing else.
    return FDoc->GetItems(row)->Product() ? EditableTag(tag) : tag == tagSelected;
}
