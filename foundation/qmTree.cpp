#include "foundation/qmTree.h"

#include <QObject>

TqmTreeItem::~TqmTreeItem() = default;

TqmTreeItem *TqmTreeItem::AddItem(const QString &caption)
{
    auto item = std::make_unique<TqmTreeItem>();
    item->Caption = caption;
    item->FParent = ParentForChildren();
    FItems.push_back(std::move(item));
    return FItems.back().get();
}

TqmTreeItem *TqmTreeItem::FindItem(const QString &caption) const
{
    for (const auto &item : FItems)
        if (item->Caption.compare(caption, Qt::CaseInsensitive) == 0)
            return item.get();
    return nullptr;
}
