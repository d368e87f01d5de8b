/*
 * Builds a form of four line edits, hands them back through the caller's struct, and makes each
 * change of text restart the caller's timer.
 */
#include "purchasing/stock/MaskEdits.h"

#include "foundation/LanguageManager.h"

#include <QFormLayout>
#include <QLineEdit>
#include <QTimer>
#include <QWidget>

QWidget *MakeStockMaskEdits(TStockMaskEdits &edits, QTimer *delay)
{
    // The frame has no parent yet, so the caller must place it in a layout or delete it.
    auto *frame = new QWidget;
    auto *form = new QFormLayout(frame);
    const auto edit = [form, delay](const char *caption, const char *name) {
        auto *box = new QLineEdit;
        box->setObjectName(QString::fromLatin1(name));
        box->setClearButtonEnabled(true);
        form->addRow(Translate(QString::fromLatin1(caption)), box);
        QObject::connect(box, &QLineEdit::textChanged, delay, [delay] { delay->start(); });
        return box;
    };
    edits.PLU = edit("PLU :", "PluEdit");
    edits.Name = edit("Name :", "NameEdit");
    edits.Article = edit("Article :", "ArticleEdit");
    edits.Seek = edit("Seek string : ", "SeekEdit");
    return frame;
}
