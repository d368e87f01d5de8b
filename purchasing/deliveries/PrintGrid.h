#pragma once
#include "platform/report/GridPrint.h"

#include <QString>

class QAbstractItemModel;
class QTreeView;
class QWidget;
class TReport;

// Prints a grid as the purchasing pages do: A4 landscape, the title above the rows and as the
// print job's name, and the footer "Printed at <moment> by <user>" on the left and
// "Page <n> from <count>" on the right; the user can not change these texts.
class TPrintGridModule {
public:
    // The page every such print uses.
    static TGridPrintPage DefaultPrintStyle(const QString &Title);
    // Makes `report` print the grid as it is shown under that page.
    static void BuildReport(TReport &report, const QTreeView &grid, const QString &Title);
    // The preview, modal; printing and page setup happen from there.
    void Print(const QTreeView &grid, const QString &Title, QWidget *parent = nullptr);
};

// Prints `grid` through a TPrintGridModule; a failure is shown as "Can not print <title>. Reason: ...".
void PrintGrid(const QTreeView &grid, const QString &Title, QWidget *parent = nullptr);

// Asks for an .xlsx file (offering `fileName`), writes `model` into it under `Title` and opens it;
// a failure is shown in a box. No answer, no file.
void ExportGridToExcel(const QAbstractItemModel &model, const QString &Title, const QString &fileName, const QString &caption,
                       QWidget *parent);
