/*
 * Converts between stored forms and what the retail pages show: business-unit and printer masks as
 * bits, prices with and without VAT, stock rows as tree nodes, and quantity files as editable
 * lines. The printer pair is a round trip, one reading a mask into check marks and the other
 * building it from them, both matching items by PrinterNumberRole. Both price functions pass an
 * exact fraction to one rounding helper. The tree filler stores IDs in NodeDataRole, the role the
 * combo lookup reads.
 */
#include "products/RetailUtils.h"

#include "core/CSVEditor.h"
#include "core/DravikData.h"
#include "foundation/LanguageManager.h"
#include "foundation/uHelpers.h"
#include "platform/db/Table.h"
#include "products/GroupsList.h"

#include <QComboBox>
#include <QHash>
#include <QListWidget>
#include <QTreeWidget>
#include <cstdint>

bool IsMyBusinessUnit(const QString &mask)
{
    bool isNumber = false;
    const qint64 units = mask.trimmed().toLongLong(&isNumber);
    if (!isNumber)
        return true;
    // A readable mask of 0 shares no bit and gives false, unlike unreadable text. Mask "6" against
    // units 4 leaves 4, so true.
    return (units & DravikSettings().CurrentUserBU) != 0;
}

bool IsMyBusinessUnit(int unit)
{
    if (unit == 0)
        return true;
    if (unit < 1 || unit > 64)
        return false;
    // The range check keeps the shift within 0 to 63; the unsigned cast makes unit 64 read the top
    // bit without sign extension.
    return (quint64(DravikSettings().CurrentUserBU) >> (unit - 1)) & 1u;
}

namespace RetailUtilsDetail {

// `numerator / denominator` (raw money units) rounded to `decimals` decimals.
Money RoundedQuotient(__int128 numerator, __int128 denominator, int decimals)
{
    if (decimals < 0)
        decimals = SystemCurrencyDecimals();
    decimals = std::min(decimals, Money::Decimals);
    std::int64_t unit = 1;
    for (int i = decimals; i < Money::Decimals; ++i)
        unit *= 10;
    const Money::Rounding mode = decimals == Money::Decimals ? Money::Rounding::HalfEven : Money::Rounding::HalfAwayFromZero;
    // Dividing by the enlarged denominator rounds once, straight to whole multiples of `unit`. For
    // 10.00 including 0.21 VAT at two decimals, 1000000000 / (12100 × 100) rounds to 826, and
    // times 100 gives raw 82600, or 8.26.
    return Money::FromRaw(DivideRounded(numerator, denominator * unit, mode) * unit);
}

} // namespace RetailUtilsDetail

Money PriceExcVat(int decimals, Money vat, Money price)
{
    // The product is widened to 128 bits before multiplying, since a large raw price times 10^4
    // would overflow 64 bits.
    if (vat <= Money())
        return price;
    // price / (1 + vat): raw(price) × 10^4 / (10^4 + raw(vat)).
    return RetailUtilsDetail::RoundedQuotient(__int128(price.Raw()) * Money::Scale, Money::Scale + __int128(vat.Raw()),
                                              decimals);
}

Money PriceIncVat(int decimals, Money vat, Money price)
{
    if (vat <= Money())
        return price;
    // price × (1 + vat): raw(price) × (10^4 + raw(vat)) / 10^4.
    return RetailUtilsDetail::RoundedQuotient(__int128(price.Raw()) * (Money::Scale + __int128(vat.Raw())), Money::Scale,
                                              decimals);
}

void cxSetPrinterClasses(QListWidget &list, const QString &mask)
{
    const quint32 bits = quint32(GetBinaryPrintersMask(mask));
    // Clearing first removes marks left from an earlier mask; the loop below only sets them.
    for (int row = 0; row < list.count(); ++row)
        list.item(row)->setCheckState(Qt::Unchecked);
    for (int bit = 0; bit < 32; ++bit) {
        if (!(bits & (quint32(1) << bit)))
            continue;
        for (int row = 0; row < list.count(); ++row) {
            QListWidgetItem *item = list.item(row);
            if (item->data(PrinterNumberRole).toInt() == bit + 1) {
                item->setCheckState(Qt::Checked);
                // Only the first item with a given printer number is ticked.
                break;
            }
        }
    }
}

QString cxGetPrinterClasses(const QListWidget &list)
{
    quint32 mask = 0;
    for (int row = 0; row < list.count(); ++row) {
        const QListWidgetItem *item = list.item(row);
        const int printer = item->data(PrinterNumberRole).toInt();
        // The range test keeps the shift valid. Printers 1 and 3 give 1 + 4, so "5".
        if (item->checkState() == Qt::Checked && printer >= 1 && printer <= 32)
            mask |= quint32(1) << (printer - 1);
    }
    // Signed, as the mask is read back: printer 32 makes the text negative.
    return mask == 0 ? QString() : QString::number(std::int32_t(mask));
}

bool StocksToElTree(TTable &table, QTreeWidget &tree,
                    const std::function<void(QTreeWidgetItem &node, TTable &table)> &callback)
{
    tree.clear();
    tree.setUpdatesEnabled(false);
    // The destructor runs on return and on an exception alike, so updates never stay disabled;
    // sorting comes first, while they are still off.
    struct Finish {
        QTreeWidget &Tree;
        ~Finish()
        {
            Tree.sortItems(0, Qt::AscendingOrder);
            Tree.setUpdatesEnabled(true);
        }
    } finish{tree};
    auto *root = new QTreeWidgetItem(&tree, {Translate(QStringLiteral("STOCKS"))});
    root->setData(0, NodeDataRole, 0);
    // The first node of each ID, as a walk over the tree would find it.
    QHash<int, QTreeWidgetItem *> nodes{{0, root}};
    for (table.First(); !table.Eof(); table.Next()) {
        // An unknown parent yields null, so skipping a row also drops rows below it that have no
        // other parent node.
        QTreeWidgetItem *parent = nodes.value(table.FieldByName(QStringLiteral("Parent")).AsInteger());
        if (!parent)
            continue;
        const int id = table.FieldByName(QStringLiteral("ID")).AsInteger();
        auto *node = new QTreeWidgetItem(parent, {table.FieldByName(QStringLiteral("Name")).AsString()});
        node->setData(0, NodeDataRole, id);
        // A repeated ID gets its own node, but later children still attach to the first; a row
        // with ID 0 cannot replace the root.
        nodes.insert(id, nodes.value(id, node));
        if (callback)
            callback(*node, table);
    }
    return true;
}

int SelectedComboNodeValue(const QComboBox &combo)
{
    return combo.currentIndex() < 0 ? 0 : combo.currentData(NodeDataRole).toInt();
}

bool LoadCSVFile(const QString &fileName, QList<TCSVLine> &list, QStringList *log, bool doEdit)
{
    if (!ReadQuantityFile(fileName, list, log))
        return false;
    if (doEdit)
        EditCSVFile(fileName, list);
    // True even when the editor left the list empty, so callers must check the list itself.
    return true;
}

bool LoadCSVFiles(const QStringList &files, QList<TCSVLine> &list, QStringList *log)
{
    list.clear();
    for (const QString &fileName : files) {
        QList<TCSVLine> lines;
        QStringList badLines;
        if (!ReadQuantityFile(fileName, lines, &badLines)) {
            if (log)
                *log << Translate(QStringLiteral("Can not read file ")) + fileName;
            // One unreadable file does not stop the others.
            continue;
        }
        // Entries without a barcode stand for bad lines and are dropped here.
        for (const TCSVLine &line : std::as_const(lines))
            if (!line.Barcode.isEmpty())
                list << line;
        if (log)
            for (const QString &badLine : std::as_const(badLines))
                *log << fileName + QStringLiteral(" : ") + badLine;
    }
    if (list.isEmpty())
        return false;
    EditCSVFile(QString(), list);
    return true;
}
