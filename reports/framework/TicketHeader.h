#pragma once
#include "reports/framework/DimensionHeader.h"

#include <vector>

class TProductsList;
class TSortedTextCells;

// A cell that stands for a text of a sorted text list; its key is the text's current position,
// which moves as texts are inserted before it.
class TTextPositionCell : public TDimensionCell {
public:
    explicit TTextPositionCell(const TSortedTextCells &owner) : FOwner(owner) {}
    QVariant GetKeyValue() const override;

private:
    friend class TSortedTextCells;
    const TSortedTextCells &FOwner;
    mutable int FPosition = 0;
};

// Texts in order without regard to case, each with the cell that stands for it: the list of a
// header whose cells are made one per distinct text of the records.
class TSortedTextCells {
public:
    // The position of the text, and whether it is there; else the position it would take.
    int Find(const QString &text, bool &found) const;
    void Insert(int position, const QString &text, TTextPositionCell *cell);
    int Count() const { return int(FEntries.size()); }
    // The cell of a key (a position); null for a null key or a position outside the list.
    TDimensionCell *CellOfKey(const QVariant &key) const;
    int PositionOf(const TTextPositionCell &cell) const;
    // Forgets the texts; the header frees the cells.
    void Clear();

private:
    struct TEntry {
        QString Text;
        TTextPositionCell *Cell;
    };
    std::vector<TEntry> FEntries;
    mutable bool FPositionsStale = false;   // texts were inserted before others since last numbered
};

// The ticket lines as an axis: one row per ticket, time and product, in that order, made when a
// line first arrives.
class TTicketHeader : public TDimensionHeader {
public:
    static QString Name() { return QStringLiteral("TICKET"); }
    static int GetViewLevels(int axis, TLabeledValues &strings);
    static void GetValuesList(TLabeledValues &strings);
    static const TCellProperty *GetValueProperty(int id);
    const TDimensionClass &Class() const override;

    // The product list read for the product labels instead of the program's; set before use.
    void SetProducts(TProductsList *products) { FProducts = products; }

    void Clear() override;
    int GroupDepth() const override { return 0; }
    int GetValueIndexes(const QVariant &keyValue, std::vector<int> &indexArray) override;

    QVariant GetSaleKeyValue(const TProduct &product, const TTicket &ticket, int refID) override;
    QVariant GetCheckExKeyValue(const TCheckRecordEx &data, int refID) override;

protected:
    // What a new row shows.
    struct TRowSource {
        qint64 TicketNr = 0;
        double Moment = 0;
        qint64 PLU = 0;
        int Station = 0;
        const TTicket *Ticket = nullptr;   // for the user labels; none for a till check record
    };
    // The position of the key text, with a new row of `source` when the text is new.
    int KeyOfText(const QString &text, const TRowSource &source);
    // "yyyy.mm.dd hh:nn:ss" of a moment followed by the ticket number in six digits.
    static QString MomentAndTicketText(double moment, qint64 ticketNr);
    // " 0012": a blank and the value in at least `digits` digits.
    static QString DigitsText(qint64 value, int digits);

    TSortedTextCells FIndexList;

private:
    TProductsList *FProducts = nullptr;
};
