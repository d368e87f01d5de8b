#pragma once

class QLineEdit;
class QTimer;
class QWidget;

// The mask edits of a stock " Filters" panel: "PLU :", "Name :", "Article :" and "Seek string : ".
// Every key restarts `delay`, whose expiry applies the filter.
struct TStockMaskEdits {
    QLineEdit *PLU = nullptr, *Name = nullptr, *Article = nullptr, *Seek = nullptr;
};
// The panel's frame with the four edits, handed out in `edits`.
QWidget *MakeStockMaskEdits(TStockMaskEdits &edits, QTimer *delay);
