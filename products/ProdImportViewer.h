#pragma once
#include <QDialog>
#include <QStringList>
#include <functional>

class QPushButton;
class QTableWidget;

// "Import product data": the lines of a product text file in a grid, one column per header name
// and an "ERRORS" column, editable before the import. OK reads "Next" and runs the import line by
// line; then it reads "Close".
class TProdImportViewer : public QDialog {
public:
    // One line's import: values in header order, the message out; 0 done, above 0 done with
    // warnings, below 0 failed.
    using TImportLine = std::function<int(const QStringList &header, const QStringList &values, QString &message)>;

    explicit TProdImportViewer(QWidget *parent = nullptr);

    void SetupGrid(const QStringList &header, int lineCount);
    void SetLine(int row, const QStringList &values);
    void SetImportLine(TImportLine importLine) { FImportLine = std::move(importLine); }
    // What "Next" does: imports every row in order and fills the "ERRORS" cells.
    void RunImport();
    bool Imported() const { return FImported; }

    QTableWidget *Grid() const { return FGrid; }
    QPushButton *OkButton() const { return FOk; }
    QPushButton *CancelButton() const { return FCancel; }
    int ErrorColumn() const;

    // Replaces the modal run (tests); by default exec().
    static std::function<int(TProdImportViewer &)> &ExecHook();
    int Run();

private:
    QTableWidget *FGrid;
    QPushButton *FOk, *FCancel;
    QStringList FHeader;
    TImportLine FImportLine;
    bool FImported = false;
};
