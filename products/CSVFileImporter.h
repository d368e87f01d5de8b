#pragma once
#include "foundation/Money.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <memory>
#include <optional>
#include <vector>

class TCSVFileList;
class TPricesData;
class TPrices;
class TProductInfo;

// Error codes of a CSV line.
enum TCSVErrorCode : int { ceNone = 0, ceInvalidFormat = 1, ceInvalidPLU = 2, ceInvalidBarcode = 3, ceInvalidFloat = 4, ceInvalidInteger = 5 };

// The names of a file's fields, in their order, and the text between them.
class TCSVFileFieldList {
public:
    TCSVFileFieldList();
    // Reads FieldSeparator and FileFormat of the section (missing keys are written back with
    // their defaults); false on any error.
    bool LoadSettings(const QString &iniFileName, const QString &section);
    void SetFieldSeparator(const QString &separator);
    void SetFileFormat(const QString &format);
    const QString &FileFormat() const { return FFileFormat; }
    const QString &FieldSeparator() const { return FFieldSeparator; }
    int Count() const { return int(FNames.size()); }
    QString FieldName(int index) const { return index >= 0 && index < Count() ? FNames[index] : QString(); }
    // The position of a name, without regard to case; -1 when the format has none.
    int IndexOf(const QString &name) const;

private:
    void ParseFileFormat();
    QString FFileFormat, FFieldSeparator;
    QStringList FNames;
};

// One line of a file: one value per format field (an invalid variant when empty).
class TCSVFileRecord {
public:
    TCSVFileRecord(const TCSVFileFieldList &fields, int lineNumber);

    int LineNumber() const { return FLineNumber; }
    int ErrorCode() const { return FErrorCode; }
    // A non-zero code unselects the record.
    void SetErrorCode(int code);
    bool Selected() const { return FSelected; }
    // A record with an error stays unselected.
    void SetSelected(bool selected);
    QString AdditionalError;
    const TProductInfo *ExtraObject() const { return FExtraObject; }
    void SetExtraObject(const TProductInfo *product) { FExtraObject = product; }
    // "<code text>[ <additional>][ Line no: <n>.]"; empty without an error.
    QString GetErrorDescription() const;

    int ValueCount() const { return int(FValues.size()); }
    QVariant GetValue(int index) const;
    void SetValue(int index, const QVariant &value);
    // The field of that name: nullopt when the format has none.
    std::optional<QVariant> FieldByName(const QString &name) const;
    // The default when the format lacks the field or its text is empty; else the value converted
    // (false in *ok when it does not convert).
    QString GetAsString(const QString &name, const QString &def) const;
    int GetAsInteger(const QString &name, int def, bool *ok = nullptr) const;
    Money GetAsCurrency(const QString &name, Money def, bool *ok = nullptr) const;

private:
    const TCSVFileFieldList &FFields;
    std::vector<QVariant> FValues;
    int FLineNumber;
    int FErrorCode = ceNone;
    bool FSelected = true;
    const TProductInfo *FExtraObject = nullptr;
};

// One CSV file and its lines.
class TCSVFileImporter {
public:
    explicit TCSVFileImporter(TCSVFileList &owner);
    // Reads the file; throws ECSVImportError with the reason when the format is not defined or the
    // file cannot be read. Lines that do not fit get their error code, never an exception.
    void LoadFromFile(const QString &fileName);
    // Splits one line (already decoded) into a record; blank lines add none.
    void ReadLine(const QString &line, int lineNumber);
    const QString &FileName() const { return FFileName; }
    int GetRecordCount() const { return int(FRecords.size()); }
    TCSVFileRecord *GetRecord(int index) const { return FRecords[size_t(index)].get(); }
    int GetFieldCount() const;
    QString GetFieldName(int index) const;
    int ErrorCount() const;
    bool Selected = true;

private:
    TCSVFileList &FOwner;
    QString FFileName;
    std::vector<std::unique_ptr<TCSVFileRecord>> FRecords;
};

class ECSVImportError : public std::runtime_error {
public:
    explicit ECSVImportError(const QString &message) : std::runtime_error(message.toStdString()) {}
};

// The files of one import, sharing one field list.
class TCSVFileList {
public:
    TCSVFileFieldList FileFormats;
    // Adds an importer and reads the file when it exists; reading errors pass to the caller, the
    // importer stays with what it read.
    TCSVFileImporter *AddCSVFile(const QString &fileName);
    int Count() const { return int(FFiles.size()); }
    TCSVFileImporter *Items(int index) const { return FFiles[size_t(index)].get(); }
    void Clear() { FFiles.clear(); }

private:
    std::vector<std::unique_ptr<TCSVFileImporter>> FFiles;
};

// Money as the user writes it: the regional decimal separator only, no thousands separators.
bool ParseRegionalCurrency(const QString &text, Money &value);

// The text of an error code.
QString CSVErrorText(int code);

// Checks a line against the products: a product number or registered barcode, then the price,
// commission and bonus values; sets the error code and the matched product.
void CheckCSVFileRecord(TCSVFileRecord &record, TPricesData &data);
void CheckImport(TCSVFileList &files, TPricesData &data);

// The planned price of `day` for a product, new or existing, set to the product's current values
// when `reset`; null when the product is not in the product table.
TPrices *AddPlannedPrice(TPricesData &data, int plu, const QDate &day, bool reset);

// Writes a checked line as the product's planned price of `day`: the product's current values,
// then the line's present values. The whole line is converted before anything changes, so a
// value that does not convert leaves the planned price as it was and raises ECSVImportError.
// False when the line names no product or storing failed (shown in a box).
bool ImportCSVFileRecord(TCSVFileRecord &record, TPricesData &data, const QDate &day);
// Imports every selected line of every selected file in order; stops at a line that fails to
// convert (its message is shown). The number of lines stored.
int DoImportCSVFileList(TCSVFileList &files, TPricesData &data, const QDate &day);
