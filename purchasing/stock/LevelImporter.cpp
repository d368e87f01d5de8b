/*
 * Imports minimum and maximum stock limits from a delimited text file into the stock level list,
 * with a grid for review in between. Execute reads the file and LoadLines takes it apart:
 * ParseHeader turns the two header rows into sections and fields, BuildBands lays out the grid
 * from them, and LoadData adds a row for each line that passes the checks and logs the others.
 * OkButtonClick then stores the checked rows from the grid, including edits made there. Grid
 * columns, row items and the storing loop all walk the level sections in the same order and skip
 * those without a level, so these three places must change together.
 */
#include "purchasing/stock/LevelImporter.h"

#include "core/MessageBoxes.h"
#include "foundation/LanguageManager.h"
#include "platform/db/CodePage.h"
#include "platform/db/Table.h"
#include "platform/os/Exception.h"
#include "platform/ui/FileDialogs.h"
#include "platform/ui/GridView.h"
#include "products/ProductsList.h"
#include "purchasing/stock/StockLevels.h"
#include "purchasing/stock/StockList.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFile>
#include <QHeaderView>
#include <QMessageBox>
#include <QPushButton>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QSplitter>
#include <QStandardItemModel>
#include <QStyledItemDelegate>
#include <QTreeView>
#include <QVBoxLayout>
#include <limits>
#include <optional>

namespace {

// Fixed columns of the grid; the limits follow from colFirstLevel on, one column per field of each
// level section in use.
enum : int { colAccept, colPLU, colArticle, colDescription, colFirstLevel };

// Leading blanks, then digits only (an optional sign): the whole text is a whole number.
std::optional<qint64> ReadInteger(const QString &text)
{
    qsizetype start = 0;
    while (start < text.size() && text.at(start).isSpace())
        ++start;
    // Ten digits at most always fit 64 bits, so the conversion can not overflow, but 9999999999
    // still exceeds 32 bits and callers must check their own range. Trailing blanks do not match:
    // " 12" is read as 12, "12 " is refused.
    static const QRegularExpression number(QStringLiteral("^[+-]?[0-9]{1,10}$"));
    const QString rest = text.mid(start);
    if (!number.match(rest).hasMatch())
        return std::nullopt;
    return rest.toLongLong();
}

// A limit: blanks only (none), or a whole number of at least 0.
bool ValidLimit(const QString &text)
{
    if (text.trimmed().isEmpty())
        return true;
    const std::optional<qint64> value = ReadInteger(text);
    return value && *value >= 0 && *value <= std::numeric_limits<qint32>::max();
}

// The word may stand anywhere in the name, so "Min qty" counts as a minimum column. A name holding
// both words is stored as a minimum, because OkButtonClick tests for that first.
bool IsMinColumn(const QString &name) { return name.contains(QStringLiteral("MIN"), Qt::CaseInsensitive); }
bool IsMaxColumn(const QString &name) { return name.contains(QStringLiteral("MAX"), Qt::CaseInsensitive); }

// Limit cells take digits only.
class TDigitsDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QWidget *editor = QStyledItemDelegate::createEditor(parent, option, index);
        // The validator also lets an empty text through, so a limit can be cleared. It sets no
        // upper bound, which is why OkButtonClick checks the range again.
        if (auto *line = qobject_cast<QLineEdit *>(editor))
            line->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d*")), line));
        return editor;
    }
};

} // namespace

// ---- sections ----

TCSVField *TSection::FindField(const QString &name) const
{
    for (const auto &field : Fields)
        if (field->Name.compare(name, Qt::CaseInsensitive) == 0)
            return field.get();
    return nullptr;
}

void TSection::LoadData(const QStringList &data)
{
    // Positions count from 1, so position 3 reads data.at(2). A position outside the row empties
    // the value, so none is left from the line before.
    for (const auto &field : Fields)
        field->Value = field->Position >= 1 && field->Position <= data.size() ? data.at(field->Position - 1) : QString();
}

bool TSectionList::LoadData(const QStringList &data)
{
    // On a mismatch the fields keep the values of the previous line, so the caller must not read
    // them after false.
    if (data.size() != CSWords)
        return false;
    for (const auto &section : Sections)
        section->LoadData(data);
    return true;
}

TSection *TSectionList::FindProductSection()
{
    for (const auto &section : Sections) {
        TCSVField *plu = section->FindField(QStringLiteral("PLU"));
        TCSVField *ean = section->FindField(QStringLiteral("EAN"));
        if (!plu && !ean)
            continue;
        // PLU wins where a section has both columns, so exactly one of the two pointers is set.
        // LoadLine chooses its product lookup by it, and ParseHeader opens the barcode table only
        // for EAN.
        PLUField = plu;
        EANField = plu ? nullptr : ean;
        section->ProductSection = true;
        ProductSection = section.get();
        return ProductSection;
    }
    return nullptr;
}

QStringList SplitImportLine(const QString &line)
{
    // Empty fields are kept, which the section row depends on: "A;;B" gives three fields. Quotes
    // have no special meaning, so a comma inside quotes splits too.
    static const QRegularExpression separator(QStringLiteral("[,;]"));
    return line.split(separator);
}

QStringList ReadImportLines(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw Exception(file.errorString());
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw Exception(file.errorString());
    QString text = bytes.startsWith("\xEF\xBB\xBF") ? QString::fromUtf8(bytes.mid(3)) : TCodePage::Windows1252().Decode(bytes);
    // The pairs must go first; replacing single carriage returns before them would turn each
    // Windows line end into two breaks.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(u'\r', u'\n');
    QStringList lines = text.split(u'\n');
    // A final line break leaves one empty entry, which is dropped. Further blank lines at the end
    // stay and are later logged as badly formatted.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

// ---- the dialog ----

TLevelImporter::TLevelImporter(TStockLevelList &list, QWidget *owner)
    : TFormTallricDialog(owner), FList(list), FSections(std::make_unique<TSectionList>()),
      FRows(std::make_unique<QStandardItemModel>())
{
    setObjectName(QStringLiteral("TLevelImporter"));
    setWindowTitle(Translate(QStringLiteral("Stock level import")));
    resize(760, 480);
    auto *layout = new QVBoxLayout(this);
    auto *splitter = new QSplitter(Qt::Vertical, this);
    FGrid = new TGridView(splitter);
    FGrid->setObjectName(QStringLiteral("ImportGrid"));
    FGrid->SetSourceModel(FRows.get());
    FGrid->TreeView()->setSelectionMode(QAbstractItemView::ExtendedSelection);
    FGrid->TreeView()->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed);
    FGrid->TreeView()->setItemDelegate(new TDigitsDelegate(FGrid->TreeView()));
    FLog = new QPlainTextEdit(splitter);
    FLog->setReadOnly(true);
    // The log stays hidden until LoadLines has refused rows to show.
    FLog->hide();
    layout->addWidget(splitter);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(Translate(QStringLiteral("OK")));
    buttons->button(QDialogButtonBox::Cancel)->setText(Translate(QStringLiteral("Cancel")));
    connect(buttons, &QDialogButtonBox::accepted, this, [this] { OkButtonClick(); });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

TLevelImporter::~TLevelImporter()
{
    // FRows is a member and is destroyed before the base class deletes the child widgets, so the
    // grid must let go of the model while both still exist.
    FGrid->SetSourceModel(nullptr);
}

bool TLevelImporter::Execute()
{
    const QString path = OnChooseFile ? OnChooseFile()
                                      : FileDialogs::OpenFileName(this, FileDialogs::TFileKind::Csv, Translate(QStringLiteral("Open")),
                                                                  QStringLiteral("CSV (Comma delimited) (*.csv);;Text (*.txt)"));
    if (path.isEmpty())
        return false;
    QStringList lines;
    try {
        lines = ReadImportLines(path);
    } catch (const Exception &error) {
        MessageBoxes::ShowError(error.Message(), MessageBoxes::CancelButton);
        return false;
    }
    // ParseHeader has already shown its message box when this fails, so nothing more is reported.
    if (!LoadLines(lines))
        return false;
    return exec() == QDialog::Accepted;
}

// Returns false in all cases, so that ParseHeader can report and leave in one statement. The
// message comes untranslated and is translated here.
bool TLevelImporter::HeaderError(const QString &message, const QString &line, bool withLine)
{
    MessageBoxes::ShowError(withLine ? Translate(message) + QStringLiteral(" : ") + line : Translate(message), MessageBoxes::CancelButton);
    return false;
}

bool TLevelImporter::LoadLines(const QStringList &lines)
{
    FLines = lines;
    // The order matters: the bands and rows are built from the sections the header yields, and
    // BuildBands clears the model before LoadData fills it.
    if (!ParseHeader())
        return false;
    BuildBands();
    LoadData();
    FLog->setPlainText(LogText());
    FLog->setVisible(!FLogLines.isEmpty());
    return true;
}

bool TLevelImporter::ParseHeader()
{
    static const QString badFormat = QStringLiteral("File header has bad format");
    FSections = std::make_unique<TSectionList>();
    // Both header rows are needed, so a single line counts as empty too. Two lines without data
    // pass and give an empty grid.
    if (FLines.size() <= 1)
        return HeaderError(QStringLiteral("File is empty"), {}, false);
    const QStringList names = SplitImportLine(FLines.at(0));
    if (names.size() < 2)
        return HeaderError(badFormat, FLines.at(0));
    int leading = 0;
    // A name opens a section and each empty field after it widens that section by one column.
    // "Product;;Kitchen;;" has five fields: Product spans two columns and Kitchen three.
    for (const QString &name : names) {
        if (!name.isEmpty()) {
            auto section = std::make_unique<TSection>();
            section->Name = name;
            FSections->Sections.push_back(std::move(section));
        } else if (!FSections->Sections.empty()) {
            ++FSections->Sections.back()->FieldCount;
        } else {
            ++leading;
        }
    }
    FSections->CSWords = int(names.size());
    // One section must identify the product, so at least one more is needed to hold limits.
    if (FSections->Sections.size() < 2)
        return HeaderError(badFormat, FLines.at(0));
    const QStringList columns = SplitImportLine(FLines.at(1));
    if (columns.size() != names.size())
        return HeaderError(badFormat, FLines.at(1));
    // Columns are handed out from the left; those before the first name would be left over.
    if (leading > 0)
        return HeaderError(badFormat, FLines.at(1));
    // The section widths now add up to the number of column names, as both rows are equally long
    // and no column precedes the first section. The running position therefore stays within the
    // list. In the example above Product gets positions 1 and 2, Kitchen 3 to 5.
    int position = 0;
    for (const auto &section : FSections->Sections) {
        for (int i = 0; i < section->FieldCount; ++i) {
            auto field = std::make_unique<TCSVField>();
            field->Owner = section.get();
            field->Position = position + 1;
            field->Name = columns.at(position++);
            section->Fields.push_back(std::move(field));
        }
    }
    if (!FSections->FindProductSection())
        return HeaderError(QStringLiteral("Can not find key field in CSV header"), FLines.at(1));
    if (FSections->EANField) {
        FBarcodes = std::make_unique<TTable>();
        try {
            FBarcodes->SetDatabaseName(FList.RetailPath());
            FBarcodes->SetTableName(QStringLiteral("rtBarcode.DBF"));
            FBarcodes->SetReadOnly(true);
            FBarcodes->Open();
            // LoadLine searches by barcode, so this index must be active before the first FindKey.
            FBarcodes->SetIndexFieldNames(QStringLiteral("C_BARCODE"));
        } catch (const std::exception &) {
            FBarcodes.reset();
            return HeaderError(QStringLiteral("Can not open barcode table"), {}, false);
        }
    }
    // Each section other than the product section must name a stock level. Where the level is
    // missing and the user declines to create it, LevelName stays null and the import goes on
    // without that section.
    for (TSection *section : LevelSections()) {
        section->LevelName = FList.LevelNameList().GetLevel(section->Name);
        if (!section->LevelName) {
            const QString question = Translate(QStringLiteral("Stock level does not exisis")) + QStringLiteral(" : ") + section->Name
                + u'\n' + Translate(QStringLiteral("Do you want to create it?"));
            if (MessageBoxes::Ask(MessageBoxes::bkWarning, question, MessageBoxes::YesButton | MessageBoxes::NoButton, [&] {
                    return int(QMessageBox::warning(this, Translate(QStringLiteral("Warning")), question, QMessageBox::Yes | QMessageBox::No));
                }) == MessageBoxes::YesButton) {
                // Creation happens here, before any row is shown, and nothing in this dialog takes
                // it back on Cancel. A null result from either way is treated like a "No".
                if (OnCreateLevel) {
                    section->LevelName = OnCreateLevel(section->Name);
                } else {
                    const int id = FList.LevelNameList().CreateLevel(section->Name);
                    section->LevelName = static_cast<TLevelName *>(FList.LevelNameList().FindKey(id));
                }
            }
        }
        // Sections left out are not checked for column names, so an unknown column there does not
        // stop the import.
        if (!section->LevelName)
            continue;
        for (const auto &field : section->Fields)
            if (!IsMinColumn(field->Name) && !IsMaxColumn(field->Name))
                return HeaderError(QStringLiteral("Unknown column name"), field->Name);
    }
    return true;
}

// Gives the sections in file order, including those without a level, so callers must test
// LevelName themselves. The pointers belong to FSections and become invalid when ParseHeader
// replaces it.
std::vector<TSection *> TLevelImporter::LevelSections() const
{
    std::vector<TSection *> sections;
    for (const auto &section : FSections->Sections)
        if (!section->ProductSection)
            sections.push_back(section.get());
    return sections;
}

void TLevelImporter::BuildBands()
{
    QStringList captions{Translate(QStringLiteral("Accept")), Translate(QStringLiteral("PLU")), Translate(QStringLiteral("Article")),
                         Translate(QStringLiteral("Description"))};
    for (TSection *section : LevelSections())
        if (section->LevelName)
            for (const auto &field : section->Fields)
                captions << field->Name;
    // Clearing also removes the columns and their headers, so the count and labels are set anew
    // before bands and widths refer to them.
    FRows->clear();
    FRows->setColumnCount(int(captions.size()));
    FRows->setHorizontalHeaderLabels(captions);
    const int product = FGrid->AddBand({.Caption = Translate(QStringLiteral("Product")), .Fixed = true});
    for (int column = colAccept; column < colFirstLevel; ++column)
        FGrid->SetColumnBand(column, product);
    for (const auto &[at, width] : {std::pair{int(colAccept), 50}, {int(colPLU), 60}, {int(colArticle), 80}, {int(colDescription), 180}})
        FGrid->SetColumnWidth(at, width);
    // If Kitchen has MIN and MAX and Bar has MIN, columns 4 and 5 go under the Kitchen band and
    // column 6 under Bar.
    int column = colFirstLevel;
    for (TSection *section : LevelSections()) {
        if (!section->LevelName)
            continue;
        const int band = FGrid->AddBand({.Caption = section->LevelName->Name()});
        for (size_t i = 0; i < section->Fields.size(); ++i) {
            FGrid->SetColumnWidth(column, 60);
            FGrid->SetColumnBand(column++, band);
        }
    }
}

void TLevelImporter::LogRow(int row, const QString &line, const QString &reason)
{
    // Adds three entries per refusal: the numbered line, the reason and an empty one that
    // separates it from the next.
    FLogLines << QString::number(row) + QStringLiteral(" : ") + line << reason << QString();
}

QString TLevelImporter::LogText() const
{
    return FLogLines.join(u'\n');
}

void TLevelImporter::LoadData()
{
    // Entries 0 and 1 are the section and column rows, so the data begin at 2. A refused line does
    // not stop the loop.
    for (int row = 2; row < FLines.size(); ++row)
        LoadLine(row, FLines.at(row));
}

// Adds one grid row, or logs the first reason found and adds none. The product is settled before
// the limits, so a line with an unknown product and a bad limit is logged for the product.
bool TLevelImporter::LoadLine(int row, const QString &line)
{
    const QStringList data = SplitImportLine(line);
    if (!FSections->LoadData(data)) {
        LogRow(row, line, Translate(QStringLiteral("Bad data format")));
        return false;
    }
    int plu = 0;
    if (FSections->PLUField) {
        const std::optional<qint64> number = ReadInteger(FSections->PLUField->Value);
        // ReadInteger accepts up to ten digits, so a number such as 3000000000 gets this far and
        // would not survive the cast to int.
        if (!number || *number < std::numeric_limits<int>::min() || *number > std::numeric_limits<int>::max()) {
            LogRow(row, line, Translate(QStringLiteral("Bad format of PLU field")) + QStringLiteral(" : ") + FSections->PLUField->Value);
            return false;
        }
        plu = int(*number);
    } else {
        // A successful FindKey leaves the table on the matching record, from which the PLU is read
        // below.
        if (!FBarcodes || !FBarcodes->FindKey({FSections->EANField->Value})) {
            LogRow(row, line, Translate(QStringLiteral("Unknown EAN code")));
            return false;
        }
        plu = int(FBarcodes->FieldByName(QStringLiteral("N_PLU")).AsInteger());
    }
    const QString pluText = QStringLiteral(" : PLU ") + QString::number(plu);
    TProductInfo *product = FList.Products() ? FList.Products()->SeekProduct(plu) : nullptr;
    if (!product) {
        LogRow(row, line, Translate(QStringLiteral("Unknown product")) + pluText);
        return false;
    }
    if (!product->StockProduct) {
        LogRow(row, line, Translate(QStringLiteral("Product must be a \"stock product\"")) + pluText);
        return false;
    }
    if (product->Deleted) {
        LogRow(row, line, Translate(QStringLiteral("Product is deleted")) + pluText);
        return false;
    }
    // The items have no owner until appendRow hands them to the model, so an early return after
    // this point must delete them.
    QList<QStandardItem *> items;
    auto *accept = new QStandardItem;
    accept->setCheckable(true);
    accept->setCheckState(Qt::Checked);
    accept->setEditable(false);
    items << accept;
    auto readOnly = [](const QVariant &value) {
        auto *item = new QStandardItem;
        item->setData(value, Qt::DisplayRole);
        item->setEditable(false);
        return item;
    };
    // The PLU is stored as a number in the display role, and OkButtonClick reads it back from
    // there to find the product.
    items << readOnly(plu) << readOnly(product->Article) << readOnly(product->LongName);
    for (TSection *section : LevelSections()) {
        if (!section->LevelName)
            continue;
        for (const auto &field : section->Fields) {
            // One bad limit refuses the whole line, even if its other limits are valid. Blank
            // limits pass and become empty cells.
            if (!ValidLimit(field->Value)) {
                qDeleteAll(items);
                LogRow(row, line, Translate(QStringLiteral("Bad format of level field")) + QStringLiteral(" : ") + field->Value);
                return false;
            }
            // Unlike the product cells these stay editable, so the user can correct a limit before
            // storing it.
            auto *limit = new QStandardItem(field->Value.trimmed());
            limit->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            items << limit;
        }
    }
    FRows->appendRow(items);
    return true;
}

void TLevelImporter::OkButtonClick()
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Each way out of this method below needs its own EndUpdate and cursor restore, before the
    // dialog closes or shows a message.
    FList.BeginUpdate();
    try {
        for (int row = 0; row < FRows->rowCount(); ++row) {
            if (FRows->item(row, colAccept)->checkState() != Qt::Checked)
                continue;
            // The product is looked up by the PLU in the grid, since the section fields hold just
            // the last line read.
            TProductLevel *entry = FList.CreateProduct(FRows->item(row, colPLU)->data(Qt::DisplayRole).toInt());
            if (!entry)
                continue;
            // Restarts for each row and must advance exactly as in BuildBands and LoadLine, or
            // limits would land on the wrong level.
            int column = colFirstLevel;
            for (TSection *section : LevelSections()) {
                if (!section->LevelName)
                    continue;
                for (const auto &field : section->Fields) {
                    // The column moves on here, before the value is tested, so a skipped cell does
                    // not shift those after it.
                    const QString text = FRows->item(row, column++)->text().trimmed();
                    const std::optional<qint64> value = text.isEmpty() ? std::nullopt : ReadInteger(text);
                    // An empty cell leaves the stored limit as it is, while a 0 is written as a
                    // limit of 0. The text is checked again because it may have been edited since
                    // LoadLine validated it.
                    if (!value || *value < 0 || *value > std::numeric_limits<qint32>::max())
                        continue;
                    TLevel *level = entry->GetLevel(section->LevelName->ID(), true);
                    (IsMinColumn(field->Name) ? level->Min : level->Max) = qint32(*value);
                    // Called once per limit written, so a level with both a minimum and a maximum
                    // in the row is reported twice.
                    FList.OnChangeLevel(*entry, *level);
                }
            }
        }
    } catch (const Exception &error) {
        // The update is ended and the wait cursor removed before the box appears. The dialog then
        // stays open with its rows.
        FList.EndUpdate();
        QApplication::restoreOverrideCursor();
        MessageBoxes::ShowError(error.Message(), MessageBoxes::OkButton);
        return;
    }
    FList.EndUpdate();
    QApplication::restoreOverrideCursor();
    accept();
}

bool ImportStockLevel(QWidget *owner, TStockLevelList &list, std::function<TLevelName *(const QString &)> createLevel)
{
    TLevelImporter importer(list, owner);
    // Must be set before Execute, because ParseHeader may need it while the file is being read.
    importer.OnCreateLevel = std::move(createLevel);
    return importer.Execute();
}
