/*
 * Writes products to a semicolon-separated text file and reads such files back into the product,
 * stock, supply and barcode tables. An export collects encoded lines in memory between StartExport
 * and CloseExport, which writes them out; HeaderLine and ExportProduct must walk the fields in the
 * same order. An import loads and checks the whole file, then hands ImportLine to a viewer as its
 * callback; each line finds or creates its product and gathers the rows in one change. The four
 * tables are shared by both directions, and the barcode table's index is switched to suit: by
 * product number for export, by code for import.
 */
#include "products/ProductExporter.h"

#include "core/DravikData.h"
#include "core/LogViewForm.h"
#include "core/MessageBoxes.h"
#include "foundation/KeyGen.h"
#include "foundation/LanguageManager.h"
#include "foundation/logging.h"
#include "platform/db/CodePage.h"
#include "platform/os/Exception.h"
#include "platform/db/Table.h"
#include "platform/db/TableChange.h"
#include "platform/db/TableFile.h"
#include "platform/ui/FileDialogs.h"
#include "products/ProdImportViewer.h"
#include "products/ProductBase.h"
#include "products/ProductSideTables.h"
#include "products/ProductViewForm.h"
#include "products/ProductsList.h"

#include <QApplication>
#include <QFile>
#include <QSaveFile>
#include <QThread>
#include <optional>

namespace ProductText {

// Keeps a value on one line of the file. CR LF is replaced first; otherwise its two characters
// would become two separate codes instead of one "\n" code.
QString Pack(const QString &value)
{
    QString text = value;
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\\n"));
    text.replace(QLatin1Char('\r'), QStringLiteral("\\r"));
    text.replace(QLatin1Char('\n'), QStringLiteral("\\l"));
    return text;
}

// The codes differ from C's: "\n" stands for CR LF and "\l" for a lone LF. Upper case is accepted
// too, and a value without a backslash returns at once.
QString Unpack(const QString &value)
{
    if (!value.contains(QLatin1Char('\\')))
        return value;
    QString text = value;
    text.replace(QStringLiteral("\\l"), QStringLiteral("\n"), Qt::CaseInsensitive);
    text.replace(QStringLiteral("\\r"), QStringLiteral("\r"), Qt::CaseInsensitive);
    text.replace(QStringLiteral("\\n"), QStringLiteral("\r\n"), Qt::CaseInsensitive);
    return text;
}

namespace {
// The parts of a text between separators (an empty text gives one empty part).
QStringList SplitText(QStringView text, QChar separator)
{
    // Sized once: an import splits every line of a file of many thousand lines, and a list grown
    // part by part spends most of that time moving itself.
    QStringList parts;
    parts.reserve(text.count(separator) + 1);
    qsizetype from = 0;
    for (qsizetype at = text.indexOf(separator); at >= 0; at = text.indexOf(separator, from)) {
        parts.append(text.mid(from, at - from).toString());
        from = at + 1;
    }
    parts.append(text.mid(from).toString());
    return parts;
}
} // namespace

// The empty part after a closing separator is no value: "a;b;" gives two parts, "a;;" gives "a"
// and an empty one, and an empty line gives none. Unpacking comes after the split.
QStringList SplitLine(QStringView line)
{
    QStringList parts = SplitText(line, QLatin1Char(';'));
    if (!parts.isEmpty() && parts.last().isEmpty())
        parts.removeLast();
    for (QString &part : parts)
        part = Unpack(part);
    return parts;
}

// The order is the bit order of the PR_FUNCTION field: the first name is bit 0, the ninth bit 8.
// The export writes its TRUE and FALSE values in the same order, and the import takes the bit from
// the number in the name.
const QStringList &FlagNames()
{
    static const QStringList names = {
        QStringLiteral("PR_F1_SPECLIST"), QStringLiteral("PR_F2_ACHTEXT"),  QStringLiteral("PR_F3_AASKREST"),
        QStringLiteral("PR_F4_ATAKEPIC"), QStringLiteral("PR_F5_HACCLIST"), QStringLiteral("PR_F6_TEMPCNTL"),
        QStringLiteral("PR_F7_REORDER"),  QStringLiteral("PR_F8_CHECKLIFE"), QStringLiteral("PR_F9_ASKSERNO"),
    };
    return names;
}

} // namespace ProductText

namespace ProductExporterDetail {

// Positions the file relies on.
constexpr int StockPluField = 0;
// The quantity comes last, and the import checks the field count before it uses that position.
constexpr int BarcodePluField = 0, BarcodePackageField = 1, BarcodeCodeField = 2, BarcodeQtyField = 3;

// The index is given as a field position, so the table has to be open before the field's name can
// be asked for.
std::unique_ptr<TTable> OpenTable(const QString &folder, const QString &name, int indexField)
{
    auto table = std::make_unique<TTable>();
    table->SetDatabaseName(folder);
    table->SetTableName(name);
    table->Open();
    table->SetIndexFieldNames(table->Fields(indexField).FieldName());
    return table;
}

// Seeks the key; when it is not there, reads the table again and seeks once more.
bool Seek(TTable &table, const QVariant &key)
{
    if (table.FindKey({key}))
        return true;
    table.Refresh();
    return table.FindKey({key});
}

// The number in a flag name "PR_F<n>_...", or 0.
int FlagNumber(const QString &name)
{
    // "PR_F1_SPECLIST" gives 1; "PR_F_X" has nothing between the F and the bar and gives 0. The
    // limit of 31 keeps 1 << (n - 1) a positive int.
    if (!name.startsWith(QLatin1String("PR_F"), Qt::CaseInsensitive))
        return 0;
    const qsizetype bar = name.indexOf(QLatin1Char('_'), 4);
    if (bar <= 4)
        return 0;
    bool ok = false;
    const int n = name.mid(4, bar - 4).toInt(&ok);
    return ok && n >= 1 && n <= 31 ? n : 0;
}

QString Crlf(const QString &text)
{
    return text + QStringLiteral("\r\n");
}

// Drops rows left in edit or insert; a table that is closed or only browsing is passed over.
void CancelEdits(std::initializer_list<TTable *> tables)
{
    for (TTable *table : tables)
        if (table && table->Active() && table->State() != dsBrowse)
            table->Cancel();
}

} // namespace ProductExporterDetail

using namespace ProductExporterDetail;

// Opens the four tables, each ordered by its product number. The dialogs and the log are function
// members with defaults set here, so a caller can replace them and run without windows.
TProductExporter::TProductExporter(const QString &dataPath, const QString &retailPath) : FRetailPath(retailPath)
{
    FProducts = OpenTable(dataPath, QStringLiteral("PRODUCT.DBF"), PR_PLU);
    FStock = OpenTable(retailPath, QStringLiteral("rtStockItem.DBF"), StockPluField);
    FSupply = OpenTable(retailPath, QStringLiteral("rtItemSupply.DBF"), IS_PLU);
    FBarcodes = OpenTable(retailPath, QStringLiteral("rtBarcode.dbf"), BarcodePluField);
    AskExportFile = [] {
        return FileDialogs::SaveFileName(QApplication::activeWindow(), FileDialogs::TFileKind::Csv, Translate(QStringLiteral("Export CSV")), QString(),
                                         QStringLiteral("CSV (*.csv);;*.*"));
    };
    AskImportFile = [] {
        return FileDialogs::OpenFileName(QApplication::activeWindow(), FileDialogs::TFileKind::Csv, Translate(QStringLiteral("Import CSV")),
                                         QStringLiteral("CSV (*.csv);;*.*"));
    };
    ShowLog = [](const QStringList &lines) { ShowMemo(lines); };
}

TProductExporter::~TProductExporter() = default;

// The product table's code page serves the whole file, both ways, with Windows-1252 when the table
// has no file object.
const TCodePage &TProductExporter::CodePage() const
{
    return FProducts->File() ? FProducts->File()->CodePage() : TCodePage::Windows1252();
}

void TProductExporter::RefreshTables()
{
    for (TTable *table : {FProducts.get(), FStock.get(), FSupply.get(), FBarcodes.get()})
        table->Refresh();
}

// FBarcodeByCode remembers the order in force, so repeated calls cost nothing. An index change
// made elsewhere would leave the flag wrong, and ranges or seeks would then use the wrong key.
void TProductExporter::UseBarcodeIndex(bool byCode)
{
    if (FBarcodeByCode == byCode)
        return;
    FBarcodes->SetIndexFieldNames(FBarcodes->Fields(byCode ? BarcodeCodeField : BarcodePluField).FieldName());
    FBarcodeByCode = byCode;
}

// The three-letter prefixes tell the import which table a column belongs to. PR_FUNCTION becomes
// nine flag columns, and the product number stands once, as a PR_ column: the other three tables
// leave theirs out.
QString TProductExporter::HeaderLine() const
{
    QString line;
    const auto add = [&line](const QString &name) { line += ProductText::Pack(name) + QLatin1Char(';'); };
    for (int i = 0; i < FProducts->FieldCount(); ++i) {
        if (i == PR_FUNCTION) {
            for (const QString &flag : ProductText::FlagNames())
                add(flag);
        } else {
            add(QStringLiteral("PR_") + FProducts->Fields(i).FieldName());
        }
    }
    for (int i = 1; i < FStock->FieldCount(); ++i)
        add(QStringLiteral("SI_") + FStock->Fields(i).FieldName());
    for (int i = 0; i < FSupply->FieldCount(); ++i)
        if (i != IS_PLU)
            add(QStringLiteral("IS_") + FSupply->Fields(i).FieldName());
    for (int i = 1; i < FBarcodes->FieldCount(); ++i)
        add(QStringLiteral("BC_") + FBarcodes->Fields(i).FieldName());
    return line;
}

bool TProductExporter::StartExport()
{
    const QString fileName = AskExportFile ? AskExportFile() : QString();
    if (fileName.isEmpty())
        return false;
    return StartExport(fileName);
}

// Starts an export anew, dropping lines and warnings of an earlier one. The header becomes the
// first line; the file itself is not touched until CloseExport.
bool TProductExporter::StartExport(const QString &fileName)
{
    FFileName = fileName;
    // The product editor and the tills change rows while the page is open.
    RefreshTables();
    FLines.clear();
    FWarnings.clear();
    QByteArray bytes;
    CodePage().Encode(HeaderLine(), bytes);
    FLines << bytes;
    return true;
}

bool TProductExporter::ExportProduct(const TProductInfo &product)
{
    return ExportProduct(product.PLU());
}

// Adds one line for the product, or returns false and adds none when the number is not in the
// table.
bool TProductExporter::ExportProduct(int plu)
{
    // The barcode range below is set by product number, and an import may have left the table
    // ordered by code.
    UseBarcodeIndex(false);
    if (!Seek(*FProducts, plu))
        return false;
    QString line;
    // The format has no quoting, so a value holding ";" is still written but noted as "PLU: field"
    // for the message in CloseExport.
    const auto add = [&](TTable &table, int index, bool pack) {
        const QString value = table.Fields(index).AsString();
        if (value.contains(QLatin1Char(';')))
            FWarnings << QStringLiteral("%1: %2").arg(plu).arg(table.Fields(index).FieldName());
        line += (pack ? ProductText::Pack(value) : value) + QLatin1Char(';');
    };
    // A missing row still fills its columns; without the blanks the values after it would stand
    // under the wrong headers.
    const auto blanks = [&line](int count) { line += QString(count, QLatin1Char(';')); };
    for (int i = 0; i < FProducts->FieldCount(); ++i) {
        if (i == PR_FUNCTION) {
            const int flags = FProducts->Fields(i).AsInteger();
            // A field value of 5 sets bits 0 and 2, which gives TRUE, FALSE, TRUE and then six
            // times FALSE.
            for (int bit = 0; bit < 9; ++bit)
                line += (flags & (1 << bit) ? QStringLiteral("TRUE;") : QStringLiteral("FALSE;"));
        } else {
            add(*FProducts, i, true);
        }
    }
    if (Seek(*FStock, plu)) {
        for (int i = 1; i < FStock->FieldCount(); ++i)
            add(*FStock, i, true);
    } else {
        blanks(FStock->FieldCount() - 1);
    }
    // The first preferred supply condition (the tables were read again when the export began).
    FSupply->SetRange({plu}, {plu});
    bool preferred = false;
    QVariant package;
    // The values are added inside the loop because its step moves on to the following row before
    // the found flag ends it.
    for (FSupply->First(); !FSupply->Eof() && !preferred; FSupply->Next()) {
        if (!FSupply->Fields(IS_PREFFERED).AsBoolean())
            continue;
        preferred = true;
        package = FSupply->Fields(IS_PACKAGE).AsInteger();
        for (int i = 0; i < FSupply->FieldCount(); ++i)
            if (i != IS_PLU)
                add(*FSupply, i, true);
    }
    FSupply->CancelRange();
    if (!preferred)
        blanks(FSupply->FieldCount() - 1);
    // The barcode of the preferred package, else the first one.
    FBarcodes->SetRange({plu}, {plu});
    qint64 chosen = 0;
    // The first row is kept as the fallback and a match with the package ends the search: with
    // rows for packages 0, 7 and 9 and a preferred package 7, the second row is chosen. Without a
    // preferred condition, package is invalid and the first row stays.
    for (FBarcodes->First(); !FBarcodes->Eof(); FBarcodes->Next()) {
        if (chosen == 0)
            chosen = FBarcodes->RecNo();
        if (package.isValid() && FBarcodes->Fields(BarcodePackageField).AsInteger() == package.toInt()) {
            chosen = FBarcodes->RecNo();
            break;
        }
    }
    if (chosen > 0) {
        // The loop may have run to the end of the range, so the table is put back on the chosen
        // row before its fields are read.
        FBarcodes->SetRecNo(chosen);
        for (int i = 1; i < FBarcodes->FieldCount(); ++i)
            add(*FBarcodes, i, false);
    } else {
        blanks(FBarcodes->FieldCount() - 1);
    }
    FBarcodes->CancelRange();
    QByteArray bytes;
    CodePage().Encode(line, bytes);
    FLines << bytes;
    return true;
}

// Ends the export and empties the line list whether or not the save worked, so another attempt
// needs a new StartExport. An export without products writes no file and still returns true.
bool TProductExporter::CloseExport()
{
    const bool any = FLines.size() > 1;
    if (any) {
        // QSaveFile writes to a temporary file and replaces the target at commit, so a failed
        // write leaves an existing file as it was.
        QSaveFile file(FFileName);
        bool ok = file.open(QIODevice::WriteOnly);
        for (const QByteArray &line : FLines) {
            if (!ok)
                break;
            // A short write counts as failure, and ok then stops the loop and keeps commit from
            // being called.
            ok = file.write(line) == line.size() && file.write("\r\n", 2) == 2;
        }
        if (!ok || !file.commit()) {
            MessageBoxes::ShowError(Translate(QStringLiteral("Can not save file")) + QLatin1Char(' ') + FFileName + QLatin1Char('\n')
                                        + file.errorString(),
                                    MessageBoxes::OkButton);
            FLines.clear();
            return false;
        }
    }
    FLines.clear();
    if (any && !FWarnings.isEmpty())
        MessageBoxes::ShowInformation(Translate(QStringLiteral("These values hold the separator \";\" and will not read back as they are:"))
                                      + QLatin1Char('\n') + FWarnings.join(QLatin1Char('\n')),
                                  MessageBoxes::OkButton);
    return true;
}

// Fills `into` with the text, the header and the lines fit for import. FLines are views into
// FText, so that text must stay alive and unchanged while the lines are in use. Lines refused go
// to Rejected with their reason and do not fail the load.
bool TProductExporter::LoadFile(const QString &fileName, TProductTextFile &into)
{
    into = TProductTextFile();
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        MessageBoxes::ShowError(Translate(QStringLiteral("Can not open file")) + QLatin1Char(' ') + fileName + QLatin1Char('\n')
                                    + file.errorString(),
                                MessageBoxes::CancelButton);
        return false;
    }
    into.FText = CodePage().Decode(file.readAll());
    const QString &text = into.FText;
    // The lines, CR LF or LF ended, trailing empty lines dropped.
    std::vector<QStringView> texts;
    texts.reserve(size_t(text.count(QLatin1Char('\n'))) + 1);
    // Running up to and including the text's size gives a last, empty line after a closing LF:
    // "a", LF, "b", LF yields three lines, and the loop below drops the third.
    for (qsizetype from = 0; from <= text.size();) {
        qsizetype at = text.indexOf(QLatin1Char('\n'), from);
        if (at < 0)
            at = text.size();
        QStringView line = QStringView(text).mid(from, at - from);
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        texts.push_back(line);
        from = at + 1;
    }
    while (!texts.empty() && texts.back().isEmpty())
        texts.pop_back();
    // A header and at least one line of values are needed.
    if (texts.size() < 2) {
        MessageBoxes::ShowError(Translate(QStringLiteral("Bad format of file")) + QLatin1Char(' ') + fileName, MessageBoxes::CancelButton);
        into = TProductTextFile();
        return false;
    }
    into.Header = ProductText::SplitLine(texts.front());
    // The name must match exactly, case included, since ImportLine looks up the product number by
    // it.
    if (!into.Header.contains(QStringLiteral("PR_N_PLU"))) {
        MessageBoxes::ShowError(Translate(QStringLiteral("Bad format of header.")) + QLatin1Char('\n')
                                    + Translate(QStringLiteral("Field PR_N_PLU is missing")),
                                MessageBoxes::CancelButton);
        into = TProductTextFile();
        return false;
    }
    into.FLines.reserve(texts.size() - 1);
    for (size_t i = 1; i < texts.size(); ++i) {
        const QStringView line = texts[i];
        // Bytes the code page leaves undefined come back as control characters: no text of a table.
        if (std::any_of(line.begin(), line.end(), [](QChar c) { return c != u'\t' && c.category() == QChar::Other_Control; })) {
            into.Rejected << Translate(QStringLiteral("Line %1 holds bytes that are no text of the table's code page; it is not imported."))
                                 .arg(i + 1);
            continue;
        }
        // As many values as SplitLine gives; a value holding the separator splits into two, and
        // such a line would fill the wrong fields.
        const qsizetype values = line.isEmpty() ? 0 : line.count(QLatin1Char(';')) + (line.endsWith(QLatin1Char(';')) ? 0 : 1);
        // "5;Tea;" and "5;Tea" both count two values. An empty line between others counts none and
        // is refused too.
        if (values != into.Header.size()) {
            into.Rejected << Translate(QStringLiteral("Line %1 has %2 values where the header has %3; it is not imported."))
                                 .arg(i + 1)
                                 .arg(values)
                                 .arg(into.Header.size());
            continue;
        }
        into.FLines.push_back(line);
    }
    return true;
}

void TProductExporter::ImportData()
{
    const QString fileName = AskImportFile ? AskImportFile() : QString();
    if (fileName.isEmpty())
        return;
    // Let the file dialog go before the file is read.
    QThread::msleep(100);
    QCoreApplication::processEvents();
    ImportData(fileName);
}

// Shows the refused lines first and goes on with the rest. The viewer is built under the wait
// cursor, which is taken back before Run.
void TProductExporter::ImportData(const QString &fileName)
{
    TProductTextFile file;
    if (!LoadFile(fileName, file))
        return;
    if (!file.Rejected.isEmpty() && ShowLog)
        ShowLog(file.Rejected);
    if (file.LineCount() == 0)
        return;
    RefreshTables();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    TProdImportViewer viewer(QApplication::activeWindow());
    viewer.SetFile(file);
    // ImportLine seeks barcodes by code; setting the order here spares an index change at each
    // line, and the order by product number is put back after the run.
    UseBarcodeIndex(true);
    // The viewer gets the work as a callback, so it needs no knowledge of the tables; each call
    // handles one line and returns ImportLine's result.
    viewer.SetImportLine([this](const QStringList &h, const QStringList &values, QString &message) {
        return ImportLine(h, values, message);
    });
    QApplication::restoreOverrideCursor();
    viewer.Run();
    UseBarcodeIndex(false);
}

// Works out once what each header name stands for and keeps the answer for the last header, so the
// lines of a file share one lookup. The reference is good until a call with another header.
const TProductExporter::TImportColumns &TProductExporter::ColumnsOf(const QStringList &header)
{
    if (FColumns.Header == header)
        return FColumns;
    FColumns = TImportColumns();
    FColumns.Header = header;
    // -1 marks a name the table does not have; the setter in ImportLine turns it into a warning.
    const auto fieldOf = [](TTable &table, const QString &name) {
        TField *field = table.FindField(name);
        return field ? field->Index() : -1;
    };
    for (const QString &name : header) {
        TImportColumn column;
        const QString rest = name.mid(3);
        if (name == QLatin1String("PR_N_PLU")) {
            column.Kind = TImportColumn::Plu;
        } else if (name.startsWith(QLatin1String("PR_"))) {
            // Asked before the plain product fields, because flag names begin with PR_ too. For a
            // flag, Field holds the flag's number counted from 1, not a field index.
            if (const int flag = FlagNumber(name)) {
                column.Kind = TImportColumn::Flag;
                column.Field = flag;
            } else {
                column.Kind = TImportColumn::Product;
                column.Field = fieldOf(*FProducts, rest);
            }
        } else if (name.startsWith(QLatin1String("SI_")) && name != QLatin1String("SI_PLU")) {
            column.Kind = TImportColumn::Stock;
            column.Field = fieldOf(*FStock, rest);
        } else if (name.startsWith(QLatin1String("IS_"))) {
            // Set by any IS_ column; without one ImportLine leaves the supply conditions alone.
            // IS_PLU and IS_PREFFERED get no kind of their own, as ImportSupply sets those two
            // fields itself.
            FColumns.HasSupply = true;
            if (name == QLatin1String("IS_ID"))
                column.Kind = TImportColumn::SupplyId;
            else if (name != QLatin1String("IS_PLU") && name != QLatin1String("IS_PREFFERED")) {
                column.Kind = TImportColumn::Supply;
                column.Field = fieldOf(*FSupply, rest);
            }
        } else if (name == QLatin1String("BC_C_BARCODE")) {
            column.Kind = TImportColumn::Barcode;
        } else if (name.startsWith(QLatin1String("BC_")) && name != QLatin1String("BC_N_PLU")) {
            column.Kind = TImportColumn::BarcodeField;
            column.Field = fieldOf(*FBarcodes, rest);
        }
        // One entry per name, recognised or not, so index i means the same column here, in the
        // header and in the values.
        FColumns.Columns.push_back(column);
    }
    return FColumns;
}

// Imports one line and returns 0 when it went in, 1 when it went in with a warning or without its
// barcode, -1 when it failed; message holds the texts. The product row is prepared first but
// posted last, after the stock, supply and barcode rows have joined the change.
int TProductExporter::ImportLine(const QStringList &header, const QStringList &values, QString &message)
{
    message.clear();
    const TImportColumns &columns = ColumnsOf(header);
    const qsizetype pluAt = header.indexOf(QStringLiteral("PR_N_PLU"));
    if (pluAt < 0) {
        message = Crlf(Translate(QStringLiteral("Field PR_N_PLU is missing")));
        return -1;
    }
    // A line shorter than the header, or a column that was not found (-1), reads as an empty
    // value.
    const auto valueOf = [&](qsizetype at) { return at >= 0 && at < values.size() ? values[at] : QString(); };
    bool warned = false;
    // Sets the fields of one kind of column from the line; a column without field warns. True
    // when a value changed: an unchanged row is not written again. The stored values are read
    // into one buffer: a line compares some two hundred of them.
    QString stored;
    const auto setFields = [&](TTable &table, TImportColumn::TKind kind) {
        bool changed = false;
        for (size_t i = 0; i < columns.Columns.size(); ++i) {
            const TImportColumn &column = columns.Columns[i];
            if (column.Kind != kind)
                continue;
            if (column.Field < 0) {
                message += Crlf(Translate(QStringLiteral("Can not find field")) + QLatin1Char(' ') + header[qsizetype(i)]);
                warned = true;
                continue;
            }
            TField &field = table.Fields(column.Field);
            const QString value = valueOf(qsizetype(i));
            field.ReadString(stored);
            if (stored == value)
                continue;
            field.SetAsString(value);
            changed = true;
        }
        return changed;
    };
    // Whether the row as read differs from the line in a column of that kind (a column without
    // field counts, so that its warning is given): an unchanged row is neither locked nor read
    // again, which is most rows of a file exported from these tables.
    const auto differs = [&](TTable &table, TImportColumn::TKind kind) {
        for (size_t i = 0; i < columns.Columns.size(); ++i) {
            const TImportColumn &column = columns.Columns[i];
            if (column.Kind != kind)
                continue;
            if (column.Field < 0)
                return true;
            table.Fields(column.Field).ReadString(stored);
            if (stored != valueOf(qsizetype(i)))
                return true;
        }
        return false;
    };
    const auto anyValue = [&](TImportColumn::TKind kind) {
        for (size_t i = 0; i < columns.Columns.size(); ++i)
            if (columns.Columns[i].Kind == kind && !valueOf(qsizetype(i)).trimmed().isEmpty())
                return true;
        return false;
    };
    // A generator set on the exporter takes precedence over the program's own.
    TKeyGen *keyGen = KeyGen ? KeyGen : KeyGenerator();
    int newPlu = 0;   // a product number taken and not yet accepted
    // The rows of one product (its own, its stock item, its supply condition, its barcode) are
    // one change: a kill or a refused row leaves the product as it was or with the whole line.
    TTableChange change(QStringLiteral("product import"));
    // The product's own row goes in last; alone (a line that changes only the product) it is
    // whole by itself and is posted as such, without a change's locks and reads.
    bool productPending = false;
    // Runs once on a successful way out: at the end, or before the early return for a barcode that
    // another product owns.
    const auto commit = [&] {
        if (productPending) {
            productPending = false;
            if (change.IsEmpty()) {
                FProducts->Post();
                return;
            }
            change.Post(*FProducts);
        }
        change.Commit();
    };
    try {
        bool numeric = false;
        // A number found in the table means a change. A number not found gives a warning and a new
        // product under a fresh number, while a value that is no number, or an empty one, gives a
        // new product without a warning.
        int plu = valueOf(pluAt).trimmed().toInt(&numeric);
        const bool existing = numeric && Seek(*FProducts, plu);
        if (existing) {
            FProducts->Edit();
        } else {
            if (numeric) {
                message += Crlf(Translate(QStringLiteral("Bad PLU value. Product will be appended with new PLU")));
                warned = true;
            }
            // While newPlu is not 0, the key is taken but not accepted, and the catch at the end
            // gives it back.
            newPlu = keyGen ? keyGen->GenerateKey(KG_PRODUCT_ID) : 0;
            if (newPlu == 0) {
                if (keyGen)
                    keyGen->CancelKey();
                message += Crlf(Translate(QStringLiteral("Can not create new PLU")));
                return -1;
            }
            plu = newPlu;
            const TDravikData *settings = DravikData();
            // The defaults go in before the line's values, so a column for one of these fields
            // overrides them. Without settings the product is no stock product and has discount
            // mode 1 with value 100.
            FProducts->Append();
            FProducts->Fields(PR_PLU).SetAsInteger(plu);
            FProducts->Fields(PR_EX_STOCKPROD).SetAsBoolean(settings && settings->StockProductDefault);
            FProducts->Fields(PR_EX_DISCOUNT).SetAsInteger(settings ? settings->DefaultDiscountMode : 1);
            FProducts->Fields(PR_EX_DISCVALUE).SetAsFloat(settings ? settings->DefaultDiscountValue.ToDouble() : 100.0);
        }
        bool written = setFields(*FProducts, TImportColumn::Product);
        bool anyFlag = false;
        // Flags are gathered as two masks so that bits the file does not name keep their state.
        // With a stored 5, F1 FALSE and F2 TRUE, the result is (5 | 2) & ~1 = 6. Anything but
        // TRUE, an empty value included, clears the bit.
        int setBits = 0, clearedBits = 0;
        for (size_t i = 0; i < columns.Columns.size(); ++i) {
            const TImportColumn &column = columns.Columns[i];
            if (column.Kind != TImportColumn::Flag)
                continue;
            anyFlag = true;
            if (valueOf(qsizetype(i)).trimmed().compare(QLatin1String("TRUE"), Qt::CaseInsensitive) == 0)
                setBits |= 1 << (column.Field - 1);
            else
                clearedBits |= 1 << (column.Field - 1);
        }
        if (anyFlag) {
            const int flags = FProducts->Fields(PR_FUNCTION).AsInteger();
            const int result = (flags | setBits) & ~clearedBits;
            // A null field is written even when the result is 0, so that it holds a number
            // afterwards.
            if (result != flags || FProducts->Fields(PR_FUNCTION).IsNull()) {
                FProducts->Fields(PR_FUNCTION).SetAsInteger(result);
                written = true;
            }
        }
        if (newPlu) {
            // A new product is stored when the file names any of its fields.
            written = written || std::any_of(columns.Columns.begin(), columns.Columns.end(), [](const TImportColumn &c) {
                          return c.Kind == TImportColumn::Flag || (c.Kind == TImportColumn::Product && c.Field >= 0);
                      });
        }
        // Read while the product row is still open, since the Cancel below would discard a new
        // row's values. An existing product gets its stock and supply columns handled whatever its
        // stock mark says.
        const bool stockProduct = existing || (written && FProducts->Fields(PR_EX_STOCKPROD).AsBoolean());
        if (written) {
            // The number is accepted before any row is committed, and newPlu is cleared so that a
            // later failure does not cancel an accepted key.
            if (newPlu) {
                keyGen->AcceptKey(newPlu);
                newPlu = 0;
            }
            productPending = true;
        } else {
            FProducts->Cancel();
        }
        if (stockProduct) {
            // The stock item. A line without stock values stands for a product without a stock
            // item, as the export writes one: it does not make an empty row.
            if (Seek(*FStock, plu)) {
                // Only a real difference opens the row; otherwise the table stays in browse and
                // the posting step below is skipped.
                if (differs(*FStock, TImportColumn::Stock))
                    FStock->Edit();
            } else if (anyValue(TImportColumn::Stock)) {
                FStock->Append();
                FStock->Fields(StockPluField).SetAsInteger(plu);
            }
            if (FStock->State() != dsBrowse) {
                // The fields are compared again after Edit, so a difference that is gone by then
                // ends in Cancel. A new row is posted even if no field differed from its value.
                if (setFields(*FStock, TImportColumn::Stock) || FStock->State() == dsInsert)
                    change.Post(*FStock);
                else
                    FStock->Cancel();
            }
            if (columns.HasSupply)
                ImportSupply(columns, values, plu, existing, keyGen, message, warned, setFields, anyValue(TImportColumn::Supply), change);
        }
        // The barcode.
        qsizetype codeAt = -1;
        for (size_t i = 0; i < columns.Columns.size(); ++i)
            if (columns.Columns[i].Kind == TImportColumn::Barcode)
                codeAt = qsizetype(i);
        const QString code = valueOf(codeAt).trimmed();
        if (codeAt >= 0 && !code.isEmpty()) {
            // The seek below is by code, and ImportLine can be called without ImportData having
            // set that order.
            UseBarcodeIndex(true);
            if (Seek(*FBarcodes, code)) {
                const int owner = FBarcodes->Fields(BarcodePluField).AsInteger();
                if (owner != plu) {
                    // The product's other rows go in; only the barcode stays with its owner.
                    commit();
                    message += Crlf(Translate(QStringLiteral("Barcode assigned to product PLU")) + QLatin1Char(' ') + QString::number(owner));
                    return 1;
                }
                // The code is already this product's: its other barcode fields are brought up to
                // date, with no second row for the same code.
                if (differs(*FBarcodes, TImportColumn::BarcodeField))
                    FBarcodes->Edit();
            } else {
                FBarcodes->Append();
                FBarcodes->Fields(BarcodePluField).SetAsInteger(plu);
                FBarcodes->Fields(BarcodeCodeField).SetAsString(code);
                // A quantity of 1 is the default for a new barcode; the line's own column, set
                // further down, replaces it.
                if (FBarcodes->FieldCount() > BarcodeQtyField)
                    FBarcodes->Fields(BarcodeQtyField).SetAsInteger(1);
                if (FBarcodes->FindField(QStringLiteral("ID")) && keyGen)
                    FBarcodes->FieldByName(QStringLiteral("ID")).SetAsInteger(
                        keyGen->GetNewID(QStringLiteral("RTBARCODE.DBF"), QStringLiteral("RetailDir")));
            }
            if (FBarcodes->State() != dsBrowse) {
                if (setFields(*FBarcodes, TImportColumn::BarcodeField) || FBarcodes->State() == dsInsert)
                    change.Post(*FBarcodes);
                else
                    FBarcodes->Cancel();
            }
        }
        commit();
        // Called after the commit, so that the update finds the new rows in the tables.
        if (existing || written)
            ExtUpdateProductInfo(plu);
        return warned ? 1 : 0;
    } catch (const std::exception &e) {
        // Open rows are dropped before the change. A table left in edit or insert would make the
        // next line's State() checks take the leftover row for their own.
        CancelEdits({FProducts.get(), FStock.get(), FSupply.get(), FBarcodes.get()});
        change.Cancel();
        // An accepted number is not cancelled, as newPlu is 0 by then; it stays unused as a gap.
        if (newPlu && keyGen)
            keyGen->CancelKey();
        message += Crlf(QString::fromUtf8(e.what()));
        return -1;
    }
}

// Writes the line's supply condition into `change`: it edits the product's preferred condition
// when the line carries its ID, and otherwise appends a row with a new ID. Say the preferred row
// has ID 40: a line with 40 changes it, while a line with 41 adds another row that is not
// preferred and gives a warning. The caller's setter comes in as a template parameter because it
// is a lambda.
template <typename TSetFields>
void TProductExporter::ImportSupply(const TImportColumns &columns, const QStringList &values, int plu, bool existing, TKeyGen *keyGen,
                                    QString &message, bool &warned, const TSetFields &setFields, bool anySupplyValue,
                                    TTableChange &change)
{
    QString lineId;
    for (size_t i = 0; i < columns.Columns.size(); ++i)
        if (columns.Columns[i].Kind == TImportColumn::SupplyId && qsizetype(i) < values.size())
            lineId = values[qsizetype(i)].trimmed();
    // These starting values are the case of a new product, or of one without a preferred
    // condition: append a row and mark it preferred.
    bool editRow = false, preferred = true;
    if (existing) {
        FSupply->SetRange({plu}, {plu});
        qint64 preferredRow = 0;
        // The loop's step leaves the found row, so its record number is kept and used to return to
        // it.
        for (FSupply->First(); !FSupply->Eof() && preferredRow == 0; FSupply->Next())
            if (FSupply->Fields(IS_PREFFERED).AsBoolean())
                preferredRow = FSupply->RecNo();
        if (preferredRow > 0) {
            FSupply->SetRecNo(preferredRow);
            if (FSupply->Fields(0).AsString().trimmed() == lineId) {
                editRow = true;
            } else {
                message += Crlf(QStringLiteral("ID ") + lineId + QLatin1Char(' ') + Translate(QStringLiteral("is not default supply condition")));
                warned = true;
                preferred = false;
            }
        }
        FSupply->CancelRange();
        // Edit works on the current row, so the table is placed on the preferred one again once
        // the range is gone.
        if (editRow)
            FSupply->SetRecNo(preferredRow);
    }
    // No supply values and no preferred condition: nothing to write.
    if (!editRow && preferred && !anySupplyValue && lineId.isEmpty())
        return;
    bool keyOpen = false;   // a new product's supply ID, accepted only with its row
    if (editRow) {
        FSupply->Edit();
    } else {
        // Without a number the exception goes to ImportLine's catch, which drops the line's other
        // rows as well.
        const int id = keyGen ? keyGen->GenerateKey(KG_SUPPLY_ITEM) : 0;
        if (id == 0) {
            if (keyGen)
                keyGen->CancelKey();
            throw Exception(Translate(QStringLiteral("Can not create new supply condition ID")));
        }
        // For an existing product the ID is final at once. For a new one it stays open until the
        // fields are set, so a value that can not be stored costs no ID.
        if (existing)
            keyGen->AcceptKey(id);
        else
            keyOpen = true;
        FSupply->Append();
        FSupply->Fields(0).SetAsInteger(id);
        FSupply->Fields(IS_PLU).SetAsInteger(plu);
        FSupply->Fields(IS_PREFFERED).SetAsBoolean(preferred);
    }
    bool changed = false;
    try {
        // The supply key is given back here because ImportLine's catch knows only of the product
        // number; the exception then goes on to it.
        changed = setFields(*FSupply, TImportColumn::Supply);
    } catch (...) {
        if (keyOpen)
            keyGen->CancelKey();
        throw;
    }
    // A new row is posted even without a changed field; an edited row that turns out equal is
    // released by Cancel.
    if (changed || !editRow) {
        // Accepted before the row joins the change: should the change fail, the ID is left as a
        // gap and not handed out again.
        if (keyOpen)
            keyGen->AcceptKey();
        change.Post(*FSupply);
    } else {
        FSupply->Cancel();
    }
}

namespace ProductExporterDetail {
// One place for the shared instance, used both to make it on demand and to drop it.
std::unique_ptr<TProductExporter> &SharedExporter()
{
    static std::unique_ptr<TProductExporter> exporter;
    return exporter;
}
} // namespace ProductExporterDetail

// Null without a data module or when a table fails to open, so callers must check. The pointer
// stays empty after a failure, and the next call tries again.
TProductExporter *ProductExporter()
{
    std::unique_ptr<TProductExporter> &shared = SharedExporter();
    if (!shared) {
        const TDravikData *settings = DravikData();
        if (!settings)
            return nullptr;
        try {
            shared = std::make_unique<TProductExporter>(settings->DataPath, settings->RetailPath);
        } catch (const std::exception &e) {
            MessageBoxes::ShowError(QString::fromUtf8(e.what()), MessageBoxes::OkButton);
            return nullptr;
        }
    }
    return shared.get();
}

// Pointers got from ProductExporter() before are no longer valid after this; the next call there
// opens the tables anew.
void DestroyExporter()
{
    SharedExporter().reset();
}
