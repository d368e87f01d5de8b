#pragma once

class QTreeWidget;
class QTreeWidgetItem;
class TPosList;
class TQBits;

// Check-box trees of stations for filters and validity editing. Items carry the id of what they
// show in Qt::UserRole and their kind in PosTreeTagRole: 0 a station (or a concept, told apart by
// its level), 1 a business unit. A group with some checked children shows the partial state.
namespace PosTree {

constexpr int PosTreeTagRole = 0x0101;   // Qt::UserRole + 1
enum TTag { ttStation = 0, ttBusinessUnit = 1 };

// Stations grouped by business unit, under `node` (null: at the top level); all checked. Installs
// the check and Ctrl-collapse handlers once per tree.
void LoadTreeView(const TPosList &list, QTreeWidget &tree, QTreeWidgetItem *node, bool expand);
// Stations grouped by concept, then business unit.
void LoadTreeViewConcepts(const TPosList &list, QTreeWidget &tree, QTreeWidgetItem *node, bool expand);
// An item's check changed: its descendants follow it and its ancestors show what their children
// hold. With `ctrl` on a first-level item every first-level item and all below take its state.
void PosTreeItemChecked(QTreeWidgetItem &item, bool ctrl);
// Checks each station whose bit (id - 1) is set, unchecks the others, then UpdateValidity.
void SetValidity(QTreeWidget &tree, const TQBits &validity);
// Recomputes every group's state from its children.
void UpdateValidity(QTreeWidget &tree);
// Gives another check-box tree the same check propagation and Ctrl handling (once per tree).
void InstallCheckHandlers(QTreeWidget &tree);

} // namespace PosTree
