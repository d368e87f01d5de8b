#pragma once

class IPublishedObject;

// A data object of the document report engine that holds entries of its own: the lines of a
// document, the parts of a package line. Each entry is an object of the next nesting level; an
// entry that is a list itself (derives from this too) opens the level below it.
class IReportObjectList {
public:
    virtual ~IReportObjectList() = default;
    virtual int Count() const = 0;
    virtual const IPublishedObject *Item(int index) const = 0;
};
