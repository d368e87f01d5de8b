#pragma once
#include <QDialog>
#include <QStringList>
#include <functional>

class QPushButton;
class QTableView;
class TProductTextFile;
class TProdImportModel;

// "Import product data": the lines of a product text file in a grid, one column per header name
// and an "ERRORS" column, editable before the import. OK reads "Next" and runs the import line by
// line; then it reads "Close". The grid reads the lines from the file as they are shown, so a
// file of many thousand products opens at once.
class TProdImportViewer : public QDialog {
public:
    // One line's import: values in header order, the message out; 0 done, above 0 done with
    // warnings, below 0 failed.
    using TImportLine = std::function<int(const QStringList &header, const QStringList &values, QString &message)>;

    explicit TProdImportViewer(QWidget *parent = nullptr);
    ~TProdImportViewer() override;

    // Shows the file's lines; the file must outlive the viewer.
    void SetFile(const TProductTextFile &file);
    void SetImportLine(TImportLine importLine) { FImportLine = std::move(importLine); }
    // What "Next" does: imports every row in order and fills the "ERRORS" cells.
    void RunImport();
    bool Imported() const { return FImported; }

    QTableView *Grid() const { return FGrid; }
    QPushButton *OkButton() const { return FOk; }
    QPushButton *CancelButton() const { return FCancel; }
    int ErrorColumn() const;

    // Replaces the modal run (tests); by default exec().
    static std::function<int(TProdImportViewer &)> &ExecHook();
    int Run();

private:
    QTableView *FGrid;
    TProdImportModel *FModel;
    QPushButton *FOk, *FCancel;
    TImportLine FImportLine;
    bool FImported = false;
};
