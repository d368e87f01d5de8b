#pragma once
#include <QDate>
#include <QDialog>
#include <QList>

class QTableWidget;
class QTreeWidget;
class QTreeWidgetItem;
class TCSVFileList;
class TPrices;
class TPricesData;

// "CSV Files": the files of an import with their lines, checked and with their errors; the user
// leaves files and lines out. Lines with an error can not be ticked.
class TFormCSVImportStatus : public QDialog {
public:
    TFormCSVImportStatus(TCSVFileList &files, QWidget *parent = nullptr);
    ~TFormCSVImportStatus() override;
    // True when closed with "OK"; the files' and lines' Selected follow the ticks.
    static bool ShowImportStatus(TCSVFileList &files, QWidget *parent = nullptr);
    QTreeWidget *Tree;

private:
    void ItemChanged(QTreeWidgetItem *item, int column);
    TCSVFileList &FFiles;
    bool FFilling = false;
};

// "Add new product": the current and the new prices of products just added; an accepted price is
// stored at once.
class TfrmAddNew : public QDialog {
public:
    TfrmAddNew(const QList<TPrices *> &prices, TPricesData &data, QWidget *parent = nullptr);
    QTableWidget *Grid;

private:
    void CellChanged(int row, int column);
    TPricesData &FData;
    bool FFilling = false;
};

// Shows the "Add new product" dialog for the planned prices.
void DoNewProduct(const QList<TPrices *> &prices, TPricesData &data, QWidget *parent);

// "Warning": the products whose planned prices on `date` a move would overwrite; true for
// "Overwrite".
class TWarningForm : public QDialog {
public:
    TWarningForm(const QList<TPrices *> &prices, const QDate &date, QWidget *parent = nullptr);
    static bool ShowDialog(const QList<TPrices *> &prices, const QDate &date, QWidget *parent = nullptr);
};

// "Change date": a day for the selected planned prices; false when cancelled.
bool AskChangeDate(QDate &date, QWidget *parent = nullptr);
