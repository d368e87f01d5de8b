/*
 * Feeds the nodes of an item model to a report template and hands the prepared report to an output
 * function. The tree is first flattened into a list, and a walk object steps through that list as
 * the report asks for rows. Column tags from the model's header link the template's field names to
 * columns. Nodes, tags and row source must be in place before the report is prepared.
 */
#include "menus/TreePrintModule.h"

#include "core/DravikData.h"
#include "core/MessageBoxes.h"
#include "foundation/logging.h"
#include "menus/ProductionTree.h"
#include "platform/os/Exception.h"
#include "platform/os/WinPath.h"
#include "platform/report/Report.h"

#include <QAbstractItemModel>
#include <QFileInfo>
#include <QHash>
#include <QMessageBox>
#include <QTreeView>
#include <memory>
#include <vector>

namespace TreePrintDetail {

// Holds a plain QModelIndex, which a change to the model can invalidate, so the model must stay
// unchanged while the walk is in use.
struct TTreeNode {
    QModelIndex Index;   // column 0
    int Level;
};

// Every node of the model in absolute order (parents before their children), expanded or not.
void CollectNodes(const QAbstractItemModel &model, const QModelIndex &parent, int level, std::vector<TTreeNode> &nodes)
{
    // A node is added before its children: A with child A1, followed by B, gives the levels 0, 1,
    // 0.
    for (int row = 0; row < model.rowCount(parent); ++row) {
        const QModelIndex index = model.index(row, 0, parent);
        nodes.push_back({index, level});
        CollectNodes(model, index, level + 1, nodes);
    }
}

// The walk the report makes over the nodes; shared by the row source's callbacks.
struct TTreeWalk {
    const QAbstractItemModel *Model = nullptr;
    std::vector<TTreeNode> Nodes;
    QHash<int, int> ColumnOfTag;
    size_t Position = 0;

    QVariant Value(const QString &name) const
    {
        if (Position >= Nodes.size())
            return {};
        const TTreeNode &node = Nodes[Position];
        if (name.compare(QLatin1String("NODE_LEVEL"), Qt::CaseInsensitive) == 0)
            return node.Level;
        bool isNumber = false;
        const int tag = name.trimmed().toInt(&isNumber);
        if (!isNumber || !ColumnOfTag.contains(tag))
            return {};
        // Takes the edit value, not the display text. The index is in column 0, so the tag only
        // moves it sideways within its row.
        return Model->data(node.Index.siblingAtColumn(ColumnOfTag.value(tag)), Qt::EditRole);
    }
};

const TReportBand *FirstMasterBand(const TReportTemplate &reportTemplate)
{
    for (const TReportPage &page : reportTemplate.Pages)
        for (const TReportBand &band : page.Bands)
            if (band.Kind == TBandKind::MasterData)
                return &band;
    return nullptr;
}

} // namespace TreePrintDetail

using namespace TreePrintDetail;

const QString TTreePrintModule::DataSetName = QStringLiteral("UserDataSet");

TTreePrintModule::TTreePrintModule(QWidget *owner)
    : Output([owner](TReport &report, bool toPrinter) { report.PrintOrPreview(toPrinter, owner); })
{
}

bool TTreePrintModule::PrintTreeGrid(const QString &templateName, const QTreeView &tree, bool toPrinter)
{
    return tree.model() && PrintTreeGrid(templateName, *tree.model(), toPrinter);
}

bool TTreePrintModule::PrintTreeGrid(const QString &templateName, const QAbstractItemModel &model, bool toPrinter)
{
    const QString forms = DravikSettings().FormsPath;
    if (forms.isEmpty() || !WinPath::IsSafeComponent(templateName))
        return false;
    const QString file = WinPath::FindNoCase(forms, templateName);
    if (!QFileInfo(file).isFile())
        return false;
    TReport report;
    try {
        report.LoadFromFile(file);
        const TReportBand *master = FirstMasterBand(report.Template());
        if (!master)
            return false;
        auto walk = std::make_shared<TTreeWalk>();
        walk->Model = &model;
        CollectNodes(model, {}, 0, walk->Nodes);
        for (int column = 0; column < model.columnCount(); ++column) {
            const QVariant tag = model.headerData(column, Qt::Horizontal, TreeColumnTagRole);
            // When two columns carry the same tag, the first one keeps it.
            if (tag.isValid() && !walk->ColumnOfTag.contains(tag.toInt()))
                walk->ColumnOfTag.insert(tag.toInt(), column);
        }
        report.SetMissingDataSetsEmpty(true);
        // Each callback holds a share of the walk, which therefore lives as long as the row source
        // does, even beyond this block.
        report.SetBandRowSource(master->Name, DataSetName,
                                std::make_shared<TReportRowSource>(TReportRowSource::TCallbacks{
                                    .First = [walk] { walk->Position = 0; },
                                    .Next = [walk] { ++walk->Position; },
                                    .Eof = [walk] { return walk->Position >= walk->Nodes.size(); },
                                    .Value = [walk](const QString &field) { return walk->Value(field); },
                                }));
        report.Prepare();
    } catch (const Exception &error) {
        const QString text = CanNotText(QStringLiteral("print %1").arg(QFileInfo(file).fileName()), error.Message());
        Logger()->LogError(text);
        MessageBoxes::ShowError(text, QMessageBox::Ok);
        return false;
    }
    // Runs outside the try block, so an exception from the output reaches the caller. With no
    // output set, the prepared report still counts as success.
    if (Output)
        Output(report, toPrinter);
    return true;
}
