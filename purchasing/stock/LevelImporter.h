#pragma once
#include "core/FormTallricDialog.h"

#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

class QPlainTextEdit;
class QStandardItemModel;
class TGridView;
class TLevelName;
class TSection;
class TStockLevelList;
class TTable;

// One column of the import file.
class TCSVField {
public:
    TSection *Owner = nullptr;
    int Position = 0;   // in the row, from 1
    QString Name;       // from the column row
    QString Value;      // of the current data row
};

// Columns spanned by one name of the section row: the product section or one stock level.
class TSection {
public:
    QString Name;
    int FieldCount = 1;
    std::vector<std::unique_ptr<TCSVField>> Fields;
    bool ProductSection = false;
    TLevelName *LevelName = nullptr;   // a level section whose level exists or was created

    // The first column of that name, without regard to case; null for none.
    TCSVField *FindField(const QString &name) const;
    void LoadData(const QStringList &data);
};

class TSectionList {
public:
    std::vector<std::unique_ptr<TSection>> Sections;
    int CSWords = 0;                 // fields of the section row
    TCSVField *PLUField = nullptr;
    TCSVField *EANField = nullptr;
    TSection *ProductSection = nullptr;

    // False for a row of another field count.
    bool LoadData(const QStringList &data);
    // The first section with a "PLU" or "EAN" column; null for none.
    TSection *FindProductSection();
};

// The fields of an import line: every comma or semicolon starts a new one.
QStringList SplitImportLine(const QString &line);
// The lines of an import file: Windows-1252, or UTF-8 after a byte-order mark. Raises Exception
// with the system's message when the file can not be read.
QStringList ReadImportLines(const QString &path);

// "Stock level import": reads limits per product and stock level from a file with a section row
// and a column row, shows the rows taken for review, logs the rows refused, and stores the checked
// rows on "OK".
class TLevelImporter : public TFormTallricDialog {
public:
    TLevelImporter(TStockLevelList &list, QWidget *owner = nullptr);
    ~TLevelImporter() override;

    // Creates a missing level; the stock levels page adds its band too. Without it the list's
    // level names create it.
    std::function<TLevelName *(const QString &name)> OnCreateLevel;
    // The file chosen; empty cancels. Tests answer it.
    std::function<QString()> OnChooseFile;

    // Chooses and reads the file, then shows the dialog; true when "OK" stored the rows.
    bool Execute();
    // The header checked (each refusal a box), the level bands made and the rows loaded.
    bool LoadLines(const QStringList &lines);
    void OkButtonClick();

    QString LogText() const;
    QStandardItemModel &Rows() const { return *FRows; }
    TGridView *Grid() const { return FGrid; }
    const TSectionList &Sections() const { return *FSections; }

private:
    bool ParseHeader();
    void BuildBands();
    void LoadData();
    bool LoadLine(int row, const QString &line);
    bool HeaderError(const QString &message, const QString &line = QString(), bool withLine = true);
    void LogRow(int row, const QString &line, const QString &reason);
    std::vector<TSection *> LevelSections() const;

    TStockLevelList &FList;
    QStringList FLines;
    std::unique_ptr<TSectionList> FSections;
    std::unique_ptr<TTable> FBarcodes;
    std::unique_ptr<QStandardItemModel> FRows;
    TGridView *FGrid;
    QPlainTextEdit *FLog;
    QStringList FLogLines;
};

// Runs an import onto the list of the stock levels page.
bool ImportStockLevel(QWidget *owner, TStockLevelList &list, std::function<TLevelName *(const QString &)> createLevel);
