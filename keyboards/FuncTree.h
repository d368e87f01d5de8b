#pragma once
#include "foundation/qBaseClasses.h"
#include "foundation/qDataSources.h"
#include "keyboards/FuncTables.h"

#include <QImage>
#include <QStyledItemDelegate>

class TFuncTables;
class TPaymentList;
class QTreeView;

// The three roots of a function tree, by the kind they carry.
enum TFuncRootKind { frkInternal = 1, frkExternal = 2, frkPayment = 3 };

// One node of a function tree: a root (ID -kind) or a function (ID its function number, under the
// root of its kind).
class TFuncItem : public TqTreeObject {
public:
    enum : int { ValCaption = 3, ValDescription = 4 };

    bool IsRoot() const { return ID() < 0; }
    TFuncRootKind Kind() const { return FKind; }
    int Number() const { return IsRoot() ? 0 : ID(); }
    QVariant GetValue(int valueIndex) const override;

    TFuncRootKind FKind = frkInternal;
    bool Deleted = false;
    QString Caption;          // "Key caption"
    QString Description;      // rich text, already escaped
    QImage Icon;              // 16 x 16; null: the empty picture
};

// The "Functions", "Key caption" and "Description" tree: a deleted function struck out and grey,
// each function's picture beside its name.
class TFuncTreeSource : public TqTreeDataSource {
public:
    explicit TFuncTreeSource(TqObjectList *list, QObject *parent = nullptr);
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    TFuncItem *ItemOfIndex(const QModelIndex &index) const { return static_cast<TFuncItem *>(ObjectOfIndex(index)); }

private:
    QImage FEmptyIcon;
};

// Shows the function items with the deleted mark only when ShowDeleted.
class TFuncDeletedFilter final : public TqBaseFilter {
public:
    bool ShowDeleted = false;
    bool Accept(TqObject *object) override;
};

// Draws cells whose text begins with "<html>" as formatted text, word-wrapped to the column.
class TFuncHtmlDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
};

// The 16 x 16 picture of a function's key look (a B_IMAGE32 that does not decode: none).
QImage FuncIcon(const QByteArray &blob, int number);

// Fills the list with the roots and the functions of the tables, each root's items sorted by
// text. `payments` null: no "Payment methods" root. Without `listDeleted` the functions whose key
// look is marked deleted are left out; with it they carry the deleted mark.
void LoadFuncTree(TqObjectList &list, TFuncTables &tables, const TPaymentList *payments, bool listDeleted);
// The look-dependent texts of a function item from its row (none: no row).
void SetFuncItemLook(TFuncItem &item, const QString &name, const TFuncLook *look);

// A tree view set up for a function tree over `source`, fully expanded.
void SetupFuncTreeView(QTreeView &view, TFuncTreeSource &source);
