#pragma once
#include <QString>
#include <memory>
#include <vector>

class QObject;

// A captioned tree item that owns its children.
class TqmTreeItem {
public:
    TqmTreeItem() = default;
    virtual ~TqmTreeItem();
    TqmTreeItem(const TqmTreeItem &) = delete;
    TqmTreeItem &operator=(const TqmTreeItem &) = delete;

    // A new child with that caption, appended.
    TqmTreeItem *AddItem(const QString &caption);
    // The first child whose caption equals the text without regard to case; nullptr when none.
    TqmTreeItem *FindItem(const QString &caption) const;
    TqmTreeItem *Items(int index) const { return FItems.at(size_t(index)).get(); }
    int Count() const { return int(FItems.size()); }
    TqmTreeItem *Parent() const { return FParent; }

    QString Caption;
    void *Data = nullptr;
    int Tag = 0;
    std::unique_ptr<QObject> AnObject;   // owned: freed with the item
    int KeyValue = 0;

protected:
    // The parent its children get: the item itself, nobody for the root.
    virtual TqmTreeItem *ParentForChildren() { return this; }

private:
    TqmTreeItem *FParent = nullptr;
    std::vector<std::unique_ptr<TqmTreeItem>> FItems;
};

// The root of a tree; its children have no parent.
class TqmTree : public TqmTreeItem {
protected:
    TqmTreeItem *ParentForChildren() override { return nullptr; }
};
