#pragma once
#include "foundation/qComputedRows.h"

#include <QIcon>
#include <vector>

// The rows of a report list (the catalogue's groups with their reports, the books with their
// groups): computed rows whose first column is drawn by the row's look: bold or not, navy, or the
// window's text colour with a hint for the current user's own changed copy, and a mark picture
// for a report whose settings changed.
class TReportTreeRows : public TqComputedRows {
public:
    struct TLook {
        bool Bold = false;
        bool Own = false;       // the window's text colour instead of navy
        bool Hint = false;      // "This item has been changed by the current user."
        bool Marked = false;    // the mark picture
    };

    using TqComputedRows::TqComputedRows;

    // Shows these rows, every one in the plain look until it is given one.
    void SetRows(std::vector<TqComputedRow> rows);
    TLook Look(int node) const;
    // Gives a row its look and repaints it.
    void SetLook(int node, TLook look);

    QIcon Mark;

    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

private:
    std::vector<TLook> FLooks;   // by node
};
