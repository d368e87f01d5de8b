#pragma once
#include "foundation/Money.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <utility>

class QComboBox;
class QListWidget;
class QTreeWidget;
class QTreeWidgetItem;
class TTable;
struct TCSVLine;

// Small routines shared by the retail, stock, sales-document, promotion and configuration pages.

// ---- business units ----

// Whether a business-unit mask (a 64-bit integer as text) shares a unit with the current user's
// units; a text that is no integer (an empty one included) restricts nothing.
bool IsMyBusinessUnit(const QString &mask);
// Whether the current user works in business unit `unit` (1 to 64); unit 0 belongs to everybody.
bool IsMyBusinessUnit(int unit);

// ---- sorted plain lists ----

namespace RetailUtilsDetail {

// Quicksort on the middle element. The scans are bounded by the range, so a comparison that
// contradicts itself leaves the list in some order but never reads outside it; the smaller part
// is sorted first by recursion, which keeps the depth logarithmic.
template <class T, class Compare>
void QuickSort(QList<T> &list, qsizetype lo, qsizetype hi, Compare &compare)
{
    while (lo < hi) {
        const T pivot = list[lo + (hi - lo) / 2];
        qsizetype i = lo, j = hi;
        while (i <= j) {
            while (i < hi && compare(list[i], pivot) < 0)
                ++i;
            while (j > lo && compare(list[j], pivot) > 0)
                --j;
            if (i <= j) {
                if (i != j)
                    std::swap(list[i], list[j]);
                ++i;
                --j;
            }
        }
        if (j - lo < hi - i) {
            QuickSort(list, lo, j, compare);
            lo = i;
        } else {
            QuickSort(list, i, hi, compare);
            hi = j;
        }
    }
}

} // namespace RetailUtilsDetail

// Sorts the list ascending by `compare(context, a, b)` (negative: a before b). Not stable.
template <class T, class Compare, class Context>
void SortList(QList<T> &list, Compare compare, Context &&context)
{
    auto byContext = [&](const T &a, const T &b) { return compare(context, a, b); };
    if (!list.isEmpty())
        RetailUtilsDetail::QuickSort(list, 0, list.size() - 1, byContext);
}

// In a list ordered so that `compare(item, value)` falls from positive at the start to negative
// at the end (compare = value - key of the item), the item whose key is `value`, by bisection;
// null when there is none.
template <class T, class V, class Compare>
T *SeekSortList(const QList<T *> &list, const V &value, Compare compare)
{
    if (list.isEmpty() || compare(list.first(), value) < 0 || compare(list.last(), value) > 0)
        return nullptr;
    qsizetype lo = 0, hi = list.size() - 1;
    while (lo <= hi) {
        const qsizetype mid = lo + (hi - lo) / 2;
        const int c = compare(list[mid], value);
        if (c == 0)
            return list[mid];
        if (c < 0)
            hi = hi == mid ? mid - 1 : mid;
        else
            lo = lo == mid ? mid + 1 : mid;
    }
    return nullptr;
}

// Inserts the item into a list in that order (compare(existing, item) = key of the item - key of
// the existing one): in front of an equal entry found by bisection, else between its neighbours.
// The position it took.
template <class T, class Compare>
qsizetype InsertSortList(QList<T> &list, const T &item, Compare compare)
{
    if (list.isEmpty()) {
        list.append(item);
        return 0;
    }
    if (compare(list.first(), item) < 0) {
        list.prepend(item);
        return 0;
    }
    if (compare(list.last(), item) > 0) {
        list.append(item);
        return list.size() - 1;
    }
    qsizetype lo = 0, hi = list.size() - 1;
    while (hi - lo > 1) {
        const qsizetype mid = lo + (hi - lo) / 2;
        const int c = compare(list[mid], item);
        if (c == 0) {
            list.insert(mid, item);
            return mid;
        }
        if (c < 0)
            hi = mid;
        else
            lo = mid;
    }
    list.insert(hi, item);
    return hi;
}

// ---- prices ----

// The price without VAT of a price that includes `vat` (a fraction: 0.21 for 21 %), and the
// price with VAT of a net price. The exact quotient or product is rounded once to `decimals`
// (a negative count: the currency's; at most four): half to even at four decimals, as every
// stored amount, half away from zero at fewer. A rate not above 0 leaves the price unchanged.
Money PriceExcVat(int decimals, Money vat, Money price);
Money PriceIncVat(int decimals, Money vat, Money price);

// ---- printer masks (bit n-1 for printer n) ----

// The item role that holds a printer check list's printer number.
inline constexpr int PrinterNumberRole = Qt::UserRole;

// Ticks the items of a printer check list whose printer is in the mask (decimal or positional
// text, as GetBinaryPrintersMask reads it) and unticks the others.
void cxSetPrinterClasses(QListWidget &list, const QString &mask);
// The mask of the ticked printers (1 to 32) as decimal text, which GetBinaryPrintersMask reads
// back; empty when no printer is ticked.
QString cxGetPrinterClasses(const QListWidget &list);

// ---- trees ----

// The item role that holds a tree node's ID.
inline constexpr int NodeDataRole = Qt::UserRole;

// Fills the tree with the stock locations of `table` (ID, Name, Parent) under a root "STOCKS"
// of ID 0, each node's ID in NodeDataRole. A location whose parent was not added before it is
// left out. `callback` hears of every node added, with the table on its record. The tree ends
// sorted at every level, also when the table fails (the error then goes on). True.
bool StocksToElTree(TTable &table, QTreeWidget &tree,
                    const std::function<void(QTreeWidgetItem &node, TTable &table)> &callback = {});
// The ID (NodeDataRole) of the node chosen in a combo box over a tree model; 0 without one.
int SelectedComboNodeValue(const QComboBox &combo);

// ---- quantity files ----

// Reads a quantity file into `list`, one entry per line: a code and a whole quantity, or an empty
// entry for a line of another form, reported in `log` as "Bad format of line <n>". With `doEdit`
// the lines are then shown in the "CSV File" editor, whose Cancel empties the list. False, with
// the list untouched, only when the file cannot be read.
bool LoadCSVFile(const QString &fileName, QList<TCSVLine> &list, QStringList *log, bool doEdit);
// Reads the files' good lines into one list (cleared first) and shows it in the editor when it is
// not empty. A bad line is reported in `log` as "<file> : Bad format of line <n>", a file that
// cannot be read as "Can not read file <file>". Whether any line was read before the editor.
bool LoadCSVFiles(const QStringList &files, QList<TCSVLine> &list, QStringList *log);
