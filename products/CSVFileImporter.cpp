#include "products/CSVFileImporter.h"

#include "core/MessageBoxes.h"
#include "foundation/LanguageManager.h"
#include "foundation/QIni.h"
#include "platform/db/CodePage.h"
#include "products/PricesData.h"
#include "products/ProductsList.h"

#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <optional>

namespace CSVImportDetail {

const QString DefaultSeparator = QStringLiteral(";");
const QString DefaultFormat = QStringLiteral("Field1;Field2");
// Past these sizes a file or a line is not a price list: it is refused or marked, never held.
constexpr qint64 MaxFileBytes = 256LL * 1024 * 1024;
constexpr int MaxLineChars = 64 * 1024;

// Bytes Windows-1252 leaves undefined, and control characters other than the tab.
bool OutsideCodePage(const QByteArray &line)
{
    for (const char c : line) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte < 0x20 && byte != '\t') || byte == 0x7F || byte == 0x81 || byte == 0x8D || byte == 0x8F || byte == 0x90
            || byte == 0x9D)
            return true;
    }
    return false;
}

bool EmptyText(const std::optional<QVariant> &value)
{
    return !value || !value->isValid() || value->toString().trimmed().isEmpty();
}

// Whole numbers of a file: digits with an optional sign, nothing else.
bool ParseWhole(const QString &text, int &value)
{
    bool ok = false;
    value = text.trimmed().toInt(&ok, 10);
    return ok;
}


// A present, non-empty value must convert; else the record gets the code and names the field.
bool CheckValue(TCSVFileRecord &record, const QString &name, bool currency)
{
    const std::optional<QVariant> value = record.FieldByName(name);
    if (EmptyText(value))
        return true;
    int whole = 0;
    Money money;
    if (currency ? ParseRegionalCurrency(value->toString(), money) : ParseWhole(value->toString(), whole))
        return true;
    record.AdditionalError = QStringLiteral("Field: \"%1\".").arg(name);
    record.SetErrorCode(currency ? ceInvalidFloat : ceInvalidInteger);
    return false;
}

} // namespace CSVImportDetail

using namespace CSVImportDetail;

QString CSVErrorText(int code)
{
    switch (code) {
    case ceNone: return {};
    case ceInvalidFormat: return Translate(QStringLiteral("Invalid format."));
    case ceInvalidPLU: return Translate(QStringLiteral("Invalid PLU."));
    case ceInvalidBarcode: return Translate(QStringLiteral("Invalid Barcode."));
    case ceInvalidFloat: return Translate(QStringLiteral("Invalid float value."));
    case ceInvalidInteger: return Translate(QStringLiteral("Invalid integer value."));
    default: return Translate(QStringLiteral("Unknown error."));
    }
}

// Money in the regional form: its decimal separator only, no thousands separators.
bool ParseRegionalCurrency(const QString &text, Money &value)
{
    const QString decimal = QLocale().decimalPoint();
    const QChar other = decimal == QLatin1String(",") ? QLatin1Char('.') : QLatin1Char(',');
    const QString trimmed = text.trimmed();
    bool ok = !trimmed.contains(other);
    value = ok ? Money::Parse(trimmed, &ok) : Money();
    return ok;
}

// ---- TCSVFileFieldList ----

TCSVFileFieldList::TCSVFileFieldList() : FFieldSeparator(DefaultSeparator)
{
    SetFileFormat(DefaultFormat);
}

bool TCSVFileFieldList::LoadSettings(const QString &iniFileName, const QString &section)
{
    try {
        TQIniFile ini(iniFileName);
        SetFieldSeparator(ini.ReadString(section, QStringLiteral("FieldSeparator"), DefaultSeparator));
        SetFileFormat(ini.ReadString(section, QStringLiteral("FileFormat"), DefaultFormat));
        return true;
    } catch (const std::exception &) {
        return false;
    }
}

void TCSVFileFieldList::SetFieldSeparator(const QString &separator)
{
    FFieldSeparator = separator.isEmpty() ? DefaultSeparator : separator;
    ParseFileFormat();
}

void TCSVFileFieldList::SetFileFormat(const QString &format)
{
    FFileFormat = format;
    ParseFileFormat();
}

void TCSVFileFieldList::ParseFileFormat()
{
    FNames.clear();
    for (const QString &name : FFileFormat.split(FFieldSeparator, Qt::SkipEmptyParts))
        FNames << name;
}

int TCSVFileFieldList::IndexOf(const QString &name) const
{
    for (int i = 0; i < FNames.size(); ++i)
        if (FNames[i].compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

// ---- TCSVFileRecord ----

TCSVFileRecord::TCSVFileRecord(const TCSVFileFieldList &fields, int lineNumber)
    : FFields(fields), FValues(size_t(std::max(fields.Count(), 0))), FLineNumber(lineNumber)
{
}

void TCSVFileRecord::SetErrorCode(int code)
{
    FErrorCode = code;
    if (code != ceNone)
        FSelected = false;
}

void TCSVFileRecord::SetSelected(bool selected)
{
    FSelected = selected && FErrorCode == ceNone;
}

QString TCSVFileRecord::GetErrorDescription() const
{
    QString text = CSVErrorText(FErrorCode);
    if (!AdditionalError.isEmpty())
        text += QLatin1Char(' ') + AdditionalError;
    if (!text.isEmpty())
        text += QStringLiteral(" Line no: %1.").arg(FLineNumber);
    return text;
}

QVariant TCSVFileRecord::GetValue(int index) const
{
    return index >= 0 && index < ValueCount() ? FValues[size_t(index)] : QVariant();
}

void TCSVFileRecord::SetValue(int index, const QVariant &value)
{
    if (index >= 0 && index < ValueCount())
        FValues[size_t(index)] = value;
}

std::optional<QVariant> TCSVFileRecord::FieldByName(const QString &name) const
{
    const int index = FFields.IndexOf(name);
    if (index < 0)
        return std::nullopt;
    return GetValue(index);
}

QString TCSVFileRecord::GetAsString(const QString &name, const QString &def) const
{
    const std::optional<QVariant> value = FieldByName(name);
    return EmptyText(value) ? def : value->toString();
}

int TCSVFileRecord::GetAsInteger(const QString &name, int def, bool *ok) const
{
    if (ok)
        *ok = true;
    const std::optional<QVariant> value = FieldByName(name);
    if (EmptyText(value))
        return def;
    int whole = 0;
    const bool converted = ParseWhole(value->toString(), whole);
    if (ok)
        *ok = converted;
    return converted ? whole : def;
}

Money TCSVFileRecord::GetAsCurrency(const QString &name, Money def, bool *ok) const
{
    if (ok)
        *ok = true;
    const std::optional<QVariant> value = FieldByName(name);
    if (EmptyText(value))
        return def;
    Money money;
    const bool converted = ParseRegionalCurrency(value->toString(), money);
    if (ok)
        *ok = converted;
    return converted ? money : def;
}

// ---- TCSVFileImporter ----

TCSVFileImporter::TCSVFileImporter(TCSVFileList &owner) : FOwner(owner) {}

int TCSVFileImporter::GetFieldCount() const
{
    return FOwner.FileFormats.Count();
}

QString TCSVFileImporter::GetFieldName(int index) const
{
    return FOwner.FileFormats.FieldName(index);
}

int TCSVFileImporter::ErrorCount() const
{
    return int(std::count_if(FRecords.begin(), FRecords.end(), [](const auto &record) { return record->ErrorCode() != ceNone; }));
}

void TCSVFileImporter::LoadFromFile(const QString &fileName)
{
    FFileName = fileName;
    FRecords.clear();
    const TCSVFileFieldList &fields = FOwner.FileFormats;
    if (fields.FileFormat().isEmpty())
        throw ECSVImportError(Translate(QStringLiteral("CSV file format is not defined.")));
    if (fields.FieldSeparator().isEmpty())
        throw ECSVImportError(Translate(QStringLiteral("CSV file field separator is not defined.")));
    if (fields.Count() == 0)
        throw ECSVImportError(Translate(QStringLiteral("There is no fields defined.")));
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw ECSVImportError(Translate(QStringLiteral("Can not open file")) + QStringLiteral(" \"%1\": %2").arg(fileName, file.errorString()));
    if (file.size() > MaxFileBytes)
        throw ECSVImportError(Translate(QStringLiteral("The file is too large for a price list.")));
    const QByteArray bytes = file.readAll();
    const TCodePage &codePage = TCodePage::Windows1252();
    int lineNumber = 0;
    qsizetype start = 0;
    while (start < bytes.size()) {
        qsizetype end = start;
        while (end < bytes.size() && bytes[end] != '\n' && bytes[end] != '\r')
            ++end;
        const QByteArray line = bytes.mid(start, end - start);
        ++lineNumber;
        if (line.size() > MaxLineChars || OutsideCodePage(line)) {
            // Not a line of the format: marked, its values not kept.
            if (!line.trimmed().isEmpty()) {
                FRecords.push_back(std::make_unique<TCSVFileRecord>(fields, lineNumber));
                FRecords.back()->AdditionalError = line.size() > MaxLineChars
                                                       ? Translate(QStringLiteral("The line is too long."))
                                                       : Translate(QStringLiteral("Characters outside the code page."));
                FRecords.back()->SetErrorCode(ceInvalidFormat);
            }
        } else {
            ReadLine(codePage.Decode(line), lineNumber);
        }
        if (end < bytes.size() && bytes[end] == '\r' && end + 1 < bytes.size() && bytes[end + 1] == '\n')
            ++end;
        start = end + 1;
    }
}

void TCSVFileImporter::ReadLine(const QString &line, int lineNumber)
{
    if (line.trimmed().isEmpty())
        return;
    const TCSVFileFieldList &fields = FOwner.FileFormats;
    FRecords.push_back(std::make_unique<TCSVFileRecord>(fields, lineNumber));
    TCSVFileRecord &record = *FRecords.back();
    const QString &separator = fields.FieldSeparator();
    const int count = fields.Count();
    int field = 0;
    int separators = 0;
    qsizetype from = 0;
    bool tooMany = false;
    for (;;) {
        const qsizetype at = line.indexOf(separator, from);
        if (at < 0)
            break;
        ++separators;
        if (field >= count) {
            tooMany = true;
            break;
        }
        record.SetValue(field++, line.mid(from, at - from));
        from = at + separator.size();
    }
    if (tooMany || separators != count - 1)
        record.SetErrorCode(ceInvalidFormat);
    if (!tooMany && from < line.size() && field < count)
        record.SetValue(field, line.mid(from));
}

// ---- TCSVFileList ----

TCSVFileImporter *TCSVFileList::AddCSVFile(const QString &fileName)
{
    FFiles.push_back(std::make_unique<TCSVFileImporter>(*this));
    TCSVFileImporter *importer = FFiles.back().get();
    if (QFileInfo::exists(fileName))
        importer->LoadFromFile(fileName);
    return importer;
}

// ---- checking and importing ----

void CheckCSVFileRecord(TCSVFileRecord &record, TPricesData &data)
{
    if (record.ErrorCode() != ceNone)
        return;
    if (!CheckValue(record, QStringLiteral("PLU"), false))
        return;
    int plu = record.GetAsInteger(QStringLiteral("PLU"), 0);
    if (plu == 0) {
        const QString barcode = record.GetAsString(QStringLiteral("Barcode"), QString());
        plu = barcode.trimmed().isEmpty() ? 0 : data.GetPLUByBarcode(barcode);
        if (plu < 1) {
            record.SetErrorCode(ceInvalidBarcode);
            return;
        }
    }
    const TProductInfo *product = data.CheckPLU(plu);
    record.SetExtraObject(product);
    if (!product) {
        record.AdditionalError = QStringLiteral("PLU: %1.").arg(plu);
        record.SetErrorCode(ceInvalidPLU);
        return;
    }
    for (int level = 1; level <= 8; ++level) {
        const QString n = QString::number(level);
        if (!CheckValue(record, QStringLiteral("Price") + n, true) || !CheckValue(record, QStringLiteral("Comission") + n, false)
            || !CheckValue(record, QStringLiteral("Bonus") + n, false))
            return;
    }
}

void CheckImport(TCSVFileList &files, TPricesData &data)
{
    data.LoadBarcodes();
    for (int f = 0; f < files.Count(); ++f) {
        TCSVFileImporter *file = files.Items(f);
        for (int r = 0; r < file->GetRecordCount(); ++r)
            CheckCSVFileRecord(*file->GetRecord(r), data);
    }
}

TPrices *AddPlannedPrice(TPricesData &data, int plu, const QDate &day, bool reset)
{
    bool negative = false;
    TProductPrice *product = data.GetProductInfo(plu, negative);
    if (!product || !product->Defaults())
        return nullptr;
    TPrices *prices = product->PricesByDate(day);
    if (!prices) {
        prices = product->AddMe(day);
        reset = true;
    }
    if (reset)
        prices->AssignValues(*product->Defaults());
    return prices;
}

bool ImportCSVFileRecord(TCSVFileRecord &record, TPricesData &data, const QDate &day)
{
    int plu = record.GetAsInteger(QStringLiteral("PLU"), 0);
    if (plu == 0) {
        const QString barcode = record.GetAsString(QStringLiteral("Barcode"), QString());
        if (!barcode.trimmed().isEmpty())
            plu = data.GetPLUByBarcode(barcode);
    }
    if (plu <= 0)
        return false;
    bool negative = false;
    TProductPrice *product = data.GetProductInfo(plu, negative);
    if (!product || !product->Defaults())
        return false;
    // The line merged into the product's current values, converted whole before anything changes.
    TPrices merged;
    merged.AssignValues(*product->Defaults());
    const int sign = negative ? -1 : 1;
    for (size_t level = 0; level < 8; ++level) {
        const QString n = QString::number(level + 1);
        bool priceOk = true, comissionOk = true, bonusOk = true;
        const std::optional<QVariant> price = record.FieldByName(QStringLiteral("Price") + n);
        if (!EmptyText(price))
            merged.N[level] = record.GetAsCurrency(QStringLiteral("Price") + n, Money(), &priceOk) * sign;
        merged.Comission[level] = record.GetAsInteger(QStringLiteral("Comission") + n, merged.Comission[level], &comissionOk);
        merged.Bonus[level] = record.GetAsInteger(QStringLiteral("Bonus") + n, merged.Bonus[level], &bonusOk);
        if (!priceOk || !comissionOk || !bonusOk)
            throw ECSVImportError(Translate(QStringLiteral("Line %1 of the price file has a value that can not be converted."))
                                      .arg(record.LineNumber()));
    }
    TPrices *prices = AddPlannedPrice(data, plu, day, true);
    if (!prices)
        return false;
    prices->AssignValues(merged);
    return prices->SaveMe(plu, data.TableNewPrices());
}

int DoImportCSVFileList(TCSVFileList &files, TPricesData &data, const QDate &day)
{
    int stored = 0;
    try {
        std::optional<TNewPricesBatch> batch;
        if (data.TableNewPrices().Active())
            batch.emplace(data.TableNewPrices());
        for (int f = 0; f < files.Count(); ++f) {
            TCSVFileImporter *file = files.Items(f);
            if (!file->Selected)
                continue;
            for (int r = 0; r < file->GetRecordCount(); ++r) {
                TCSVFileRecord &record = *file->GetRecord(r);
                if (record.Selected() && ImportCSVFileRecord(record, data, day))
                    ++stored;
            }
        }
    } catch (const std::exception &e) {
        MessageBoxes::ShowError(QString::fromUtf8(e.what()), MessageBoxes::OkButton);
    }
    return stored;
}
