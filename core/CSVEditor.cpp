#include "core/CSVEditor.h"

#include "core/DravikData.h"
#include "core/MessageBoxes.h"
#include "core/ViewLayout.h"
#include "core/Services.h"
#include "foundation/LanguageManager.h"
#include "foundation/logging.h"
#include "foundation/qDataSources.h"
#include "platform/report/GridPrint.h"
#include "platform/report/Report.h"
#include "platform/db/CodePage.h"
#include "platform/db/Table.h"
#include "platform/os/Exception.h"
#include "platform/ui/FileDialogs.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFile>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QRegularExpression>
#include <QTableView>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>
#include <climits>

TQuantityLineFault SplitQuantityLine(const QString &text, QString &code, int &qty)
{
    if (text.size() > MaxQuantityLineLength)
        return TQuantityLineFault::TooLong;
    static const QRegularExpression delimiters(QStringLiteral("[\\t ,;]+"));
    const QStringList words = text.split(delimiters, Qt::SkipEmptyParts);
    if (words.size() < 2)
        return TQuantityLineFault::Format;
    // A whole number: an optional sign and digits. One of more digits than a stored quantity
    // holds is read whole, so that it is refused as too large rather than as no number.
    static const QRegularExpression whole(QStringLiteral("^[+-]?[0-9]+$"));
    if (!whole.match(words[1]).hasMatch())
        return TQuantityLineFault::Format;
    // A code is a barcode: a few printable characters. Anything else is a line of another kind
    // of file (binary bytes, a text line), not a product code.
    constexpr qsizetype longestCode = 48;
    if (words[0].size() > longestCode || !std::all_of(words[0].begin(), words[0].end(), [](QChar c) { return c.isPrint(); }))
        return TQuantityLineFault::Format;
    QStringView digits(words[1]);
    const bool negative = digits.startsWith(u'-');
    if (negative || digits.startsWith(u'+'))
        digits = digits.mid(1);
    while (digits.size() > 1 && digits.front() == u'0')
        digits = digits.mid(1);
    bool ok = false;
    const qint64 value = digits.size() <= 18 ? digits.toLongLong(&ok) : 0;
    if (!ok || value > MaxFileQuantity)
        return TQuantityLineFault::Range;
    code = words[0];
    qty = int(negative ? -value : value);
    return TQuantityLineFault::None;
}

namespace {

QString BelowZero(qint64 value) { return Translate(QStringLiteral("A quantity below 0 can not be taken: %1")).arg(value); }

} // namespace

bool AddUnits(int &total, qint64 units, QString *reason)
{
    if (units < 0) {
        if (reason)
            *reason = BelowZero(units);
        return false;
    }
    // `units` is at most the product of two 32-bit values, so the sum stays inside 64 bits.
    const qint64 result = qint64(total) + units;
    if (result > MaxFileQuantity) {
        if (reason)
            *reason = Translate(QStringLiteral("The quantity comes to more than %1 units.")).arg(MaxFileQuantity);
        return false;
    }
    total = int(result);
    return true;
}

bool AddImportUnits(int &units, qint64 qty, qint64 perCode, QString *reason)
{
    if (qty < 0) {
        if (reason)
            *reason = BelowZero(qty);
        return false;
    }
    return AddUnits(units, (qty == 0 ? 1 : qty) * (perCode == 0 ? 1 : perCode), reason);
}

bool CountedUnits(qint64 count, qint64 perPackage, int &units, QString *reason)
{
    if (count < 0) {
        if (reason)
            *reason = BelowZero(count);
        return false;
    }
    int result = 0;
    // A count beyond 32 bits is too large whatever its package; below it the product stays in 64.
    if (!AddUnits(result, std::min<qint64>(count, MaxFileQuantity + 1) * std::clamp<qint64>(perPackage, -MaxFileQuantity, MaxFileQuantity), reason))
        return false;
    units = result;
    return true;
}

std::unique_ptr<TTable> OpenBarcodeTable(const QString &retailFolder)
{
    auto table = std::make_unique<TTable>();
    table->SetDatabaseName(retailFolder);
    table->SetTableName(QStringLiteral("rtBarcode.DBF"));
    table->SetReadOnly(true);
    table->Open();
    if (table->IndexNames().contains(QStringLiteral("C_BARCODE"), Qt::CaseInsensitive))
        table->SetIndexName(QStringLiteral("C_BARCODE"));
    else
        table->SetIndexFieldNames(QStringLiteral("C_BARCODE"));
    return table;
}

bool ReadQuantityFile(const QString &fileName, QList<TCSVLine> &lines, QStringList *log)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return false;
    lines.clear();
    // A spreadsheet's export begins with the UTF-8 mark; other quantity files are 8-bit text.
    static const QByteArray mark("\xEF\xBB\xBF");
    const QString text = bytes.startsWith(mark) ? QString::fromUtf8(bytes.mid(mark.size())) : TCodePage::Windows1252().Decode(bytes);
    const QStringList texts = text.split(QRegularExpression(QStringLiteral("\\r\\n|\\n|\\r")));
    for (int i = 0; i < texts.size(); ++i) {
        if (i == texts.size() - 1 && texts[i].isEmpty())
            break;   // the end of the last line
        TCSVLine line;
        const TQuantityLineFault fault = SplitQuantityLine(texts[i], line.Barcode, line.Qty);
        if (fault != TQuantityLineFault::None) {
            line = {};
            if (log) {
                const QString number = QString::number(i + 1);
                switch (fault) {
                case TQuantityLineFault::TooLong:
                    *log << Translate(QStringLiteral("Line %1 is longer than %2 characters")).arg(number).arg(MaxQuantityLineLength);
                    break;
                case TQuantityLineFault::Range:
                    *log << Translate(QStringLiteral("The quantity of line %1 is beyond %2")).arg(number).arg(MaxFileQuantity);
                    break;
                default:
                    *log << Translate(QStringLiteral("Bad format of line")) + u' ' + number;
                    break;
                }
            }
        }
        lines << line;
    }
    return true;
}

// ---- the rows ----

// One line of the editor; its ID is the line's number.
class TCSVRow : public TqObject {
public:
    enum : int { vNumber = 1, vAccept = 3, vBarcode, vQty, vPackQty, vItems, vPLU, vArticle, vDescription };

    bool Accept = true;
    QString Barcode;
    int Qty = 0, PackQty = 0, Items = 0, PLU = 0;
    QString Article, Description;

    QVariant GetValue(int valueIndex) const override
    {
        switch (valueIndex) {
        case vAccept: return Accept;
        case vBarcode: return Barcode;
        case vQty: return Qty;
        case vPackQty: return PackQty;
        case vItems: return Items;
        case vPLU: return PLU;
        case vArticle: return Article;
        case vDescription: return Description;
        default: return TqObject::GetValue(valueIndex);
        }
    }
    void SetValue(int valueIndex, const QVariant &value) override
    {
        if (valueIndex == vAccept)
            Accept = value.toBool();
        else if (valueIndex == vQty) {
            bool whole = false;
            const int qty = value.toInt(&whole);
            if (whole)
                Qty = qty;
        }
        TqObject::SetValue(valueIndex, value);
    }
};

// The rows' grid: only the mark and the quantity are edited, and an edited row is checked again.
class TCSVEditor::TLineSource : public TqDataSource {
public:
    TLineSource(TqObjectList *list, std::function<void(TCSVRow &)> validate)
        : TqDataSource(list), FValidate(std::move(validate))
    {
    }
    Qt::ItemFlags flags(const QModelIndex &index) const override
    {
        Qt::ItemFlags result = TqDataSource::flags(index);
        const int tag = GetItemHandle(index.column());
        if (tag != TCSVRow::vAccept && tag != TCSVRow::vQty)
            result &= ~(Qt::ItemIsEditable | Qt::ItemIsUserCheckable);
        return result;
    }
    void SetValue(int recordHandle, int itemHandle, const QVariant &value) override
    {
        TqDataSource::SetValue(recordHandle, itemHandle, value);
        if (auto *row = static_cast<TCSVRow *>(GetItem(recordHandle)))
            FValidate(*row);
    }

private:
    std::function<void(TCSVRow &)> FValidate;
};

// ---- TCSVEditor ----

TCSVEditor::TCSVEditor(QWidget *parent, const QString &retailFolder)
    : TFormTallricDialog(parent),
      FRetailFolder(retailFolder.isEmpty() ? DravikSettings().RetailPath : retailFolder),
      FRows(std::make_unique<TqObjectList>(ItemClassOf<TCSVRow>()))
{
    setObjectName(QStringLiteral("TCSVEditor"));
    setWindowTitle(Translate(QStringLiteral("CSV File")));
    FSource = std::make_unique<TLineSource>(FRows.get(), [this](TCSVRow &row) {
        ValidateRow(row);
        FRows->DataChanged(&row);
    });
    FSource->SetEditable(true);
    FSource->SetColumns({
        {.Tag = TCSVRow::vNumber, .Caption = QStringLiteral("#"), .Kind = TqColumnKind::Integer},
        {.Tag = TCSVRow::vAccept, .Caption = Translate(QStringLiteral("Accept")), .Kind = TqColumnKind::Flag},
        {.Tag = TCSVRow::vBarcode, .Caption = Translate(QStringLiteral("Barcode"))},
        {.Tag = TCSVRow::vQty, .Caption = Translate(QStringLiteral("Qty")), .Kind = TqColumnKind::Integer},
        {.Tag = TCSVRow::vPackQty, .Caption = Translate(QStringLiteral("PackQty")), .Kind = TqColumnKind::Integer},
        {.Tag = TCSVRow::vItems, .Caption = Translate(QStringLiteral("Items")), .Kind = TqColumnKind::Integer},
        {.Tag = TCSVRow::vPLU, .Caption = Translate(QStringLiteral("PLU")), .Kind = TqColumnKind::Integer},
        {.Tag = TCSVRow::vArticle, .Caption = Translate(QStringLiteral("Article"))},
        {.Tag = TCSVRow::vDescription, .Caption = Translate(QStringLiteral("Description"))},
    });
    FGrid = new QTableView;
    FGrid->setObjectName(QStringLiteral("cxGridLines"));
    FGrid->setModel(FSource.get());
    FGrid->setSortingEnabled(true);
    FGrid->sortByColumn(-1, Qt::AscendingOrder);
    FGrid->verticalHeader()->hide();
    FGrid->setSelectionBehavior(QAbstractItemView::SelectRows);

    auto *ok = new QPushButton(Translate(QStringLiteral("OK")));
    auto *cancel = new QPushButton(Translate(QStringLiteral("Cancel")));
    auto *exportButton = new QPushButton(Translate(QStringLiteral("Export to Excel...")));
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &TCSVEditor::TryAccept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(exportButton, &QPushButton::clicked, this, &TCSVEditor::ExportToExcel);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(exportButton);
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    auto *root = new QVBoxLayout(this);
    root->addWidget(FGrid);
    root->addLayout(buttons);
    resize(760, 420);
    FGrid->resizeColumnsToContents();
    KeepViewLayout(*FGrid, objectName());
}

TCSVEditor::~TCSVEditor()
{
    FSource.reset();   // before the rows it shows
}


void TCSVEditor::SetLines(const QList<TCSVLine> &lines)
{
    FRows->BeginUpdate();
    FRows->Clear();
    int number = 0;
    for (const TCSVLine &line : lines) {
        auto item = FRows->CreateItem();
        auto *row = static_cast<TCSVRow *>(item.get());
        row->SetID(++number);
        row->Barcode = line.Barcode;
        row->Qty = line.Qty;
        ValidateRow(*row);
        FRows->Add(std::move(item));
    }
    FRows->EndUpdate();
}

void TCSVEditor::ValidateRow(TCSVRow &row)
{
    row.PackQty = row.Items = row.PLU = 0;
    row.Article.clear();
    if (row.Barcode.trimmed().isEmpty()) {
        row.Description = Translate(QStringLiteral("Bad format of line"));
        row.Accept = false;
        return;
    }
    IProductLookup *products = Services().ProductLookup.Get();
    const QString code = products ? products->ProductCode(row.Barcode) : row.Barcode;

    // The barcode table, opened on the first row that needs it.
    if (!FBarcodesTried) {
        FBarcodesTried = true;
        try {
            FBarcodes = OpenBarcodeTable(FRetailFolder);
        } catch (const Exception &error) {
            Logger()->Log(error.Message(), ltWarning);
        }
    }
    bool found = false;
    int plu = 0, packQty = 1;
    // An empty code is a refused in-store price barcode: it must not find a row without a barcode.
    if (FBarcodes && !code.isEmpty()) {
        try {
            found = FBarcodes->FindKey({code});
            if (found) {
                plu = FBarcodes->FieldByName(QStringLiteral("N_PLU")).AsInteger();
                if (TField *qty = FBarcodes->FindField(QStringLiteral("QTY")))
                    packQty = qty->AsInteger() > 0 ? qty->AsInteger() : 1;
            }
        } catch (const Exception &error) {
            Logger()->Log(error.Message(), ltWarning);
            found = false;
        }
    }
    if (!found) {
        row.Description = Translate(QStringLiteral("Unknown barcode"));
        row.Accept = false;
        return;
    }
    TProductFacts product;
    if (!products || !products->FindProduct(plu, product)) {
        row.Description = Translate(QStringLiteral("Unknown product"));
        row.Accept = false;
        return;
    }
    row.PackQty = packQty;
    row.Items = int(std::clamp<qint64>(qint64(packQty) * row.Qty, INT_MIN, INT_MAX));
    row.PLU = product.PLU;
    row.Article = product.Article;
    row.Description = product.Description;
    if (row.Accept && row.Items == 0)
        row.Accept = false;
}

QList<TCSVLine> TCSVEditor::AcceptedLines() const
{
    QList<TCSVLine> lines;
    for (int r = 0; r < FSource->rowCount(); ++r) {
        const auto *row = static_cast<const TCSVRow *>(FSource->GetItem(FSource->RecordOfRow(r)));
        if (row && row->Accept)
            lines << TCSVLine{row->Barcode, row->Qty};
    }
    return lines;
}

QList<int> TCSVEditor::AcceptedNumbers() const
{
    QList<int> numbers;
    for (int r = 0; r < FSource->rowCount(); ++r) {
        const auto *row = static_cast<const TCSVRow *>(FSource->GetItem(FSource->RecordOfRow(r)));
        if (row && row->Accept)
            numbers << row->ID();
    }
    return numbers;
}

int TCSVEditor::AcceptedCount() const
{
    int count = 0;
    for (int i = 0; i < FRows->Count(); ++i)
        count += static_cast<const TCSVRow *>(FRows->Items(i))->Accept ? 1 : 0;
    return count;
}

void TCSVEditor::TryAccept()
{
    if (AcceptedCount() == 0)
        return;
    accept();
}

void TCSVEditor::ExportTo(const QString &fileName) const
{
    QString target = fileName;
    if (!target.endsWith(QStringLiteral(".xlsx"), Qt::CaseInsensitive))
        target += QStringLiteral(".xlsx");
    ExportGrid(*FSource, target, TReportExportFormat::Xlsx, windowTitle());
}

void TCSVEditor::ExportToExcel()
{
    const QString fileName = FileDialogs::SaveFileName(this, FileDialogs::TFileKind::Spreadsheet, Translate(QStringLiteral("Export to Excel...")), QString(),
                                                        Translate(QStringLiteral("Excel file")) + QStringLiteral("(*.xlsx)"));
    if (fileName.isEmpty())
        return;
    try {
        ExportTo(fileName);
        const QString written = fileName.endsWith(QStringLiteral(".xlsx"), Qt::CaseInsensitive) ? fileName : fileName + QStringLiteral(".xlsx");
        QDesktopServices::openUrl(QUrl::fromLocalFile(written));
    } catch (const Exception &error) {
        MessageBoxes::ShowError(error.Message(), MessageBoxes::OkButton);
    }
}

bool EditCSVFile(const QString &, QList<TCSVLine> &list, QList<int> *numbers)
{
    TCSVEditor editor(QApplication::activeWindow());
    editor.SetLines(list);
    if (editor.exec() != QDialog::Accepted) {
        list.clear();
        if (numbers)
            numbers->clear();
        return false;
    }
    list = editor.AcceptedLines();
    if (numbers)
        *numbers = editor.AcceptedNumbers();
    return true;
}
