/*
 * Edits the look of one choice key and, for choice products, stores the result when OK is pressed.
 * Add and Change both limit the boxes to the table's field widths, fill the controls, put a store
 * function into FStore and run the dialog; StoreOnOk calls that function, which goes through
 * SaveResult to WriteRow. The item in memory gets its stations only after the dialog was accepted,
 * because WriteRow takes them straight from the Stations control. With FStore empty, OK writes
 * nothing.
 */
#include "keyboards/ChoiProdDlg.h"

#include "core/FrameCheckTree.h"
#include "core/MessageBoxes.h"
#include "foundation/DBQUtils.h"
#include "foundation/LanguageManager.h"
#include "foundation/QBits.h"
#include "foundation/ValidityEx.h"
#include "foundation/dmTableIdGeneratorU.h"
#include "keyboards/ChoiProd.h"
#include "keyboards/ImgPicker.h"
#include "platform/db/Table.h"
#include "platform/db/TableChange.h"
#include "till-config/KeyboardBtn.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QVBoxLayout>

TChoiProdDlg::TChoiProdDlg(QWidget *owner, const QString &databaseName)
    : TFuncLookEditor(owner, databaseName), FDatabaseName(databaseName)
{
    setWindowTitle(Translate(QStringLiteral("Change")));
    Preview->SetKeyType(ktItem);
    KeyGroup->setTitle(Translate(QStringLiteral("Key")));
    DescriptionEdit = new QLineEdit;
    auto *description = new QFormLayout;
    description->addRow(Translate(QStringLiteral("Description")), DescriptionEdit);
    // The caption row of the look editor is the key's caption here.
    if (auto *form = KeyGroup->findChild<QFormLayout *>())
        if (auto *label = qobject_cast<QLabel *>(form->labelForField(TitleEdit)))
            label->setText(Translate(QStringLiteral("Caption")));

    StationsGroup = new QGroupBox(Translate(QStringLiteral("POS Systems")));
    Stations = new TFramePosValidity;
    Stations->Reset(true);
    auto *stationsLayout = new QVBoxLayout(StationsGroup);
    stationsLayout->addWidget(Stations);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(description);
    layout->addWidget(KeyGroup);
    layout->addWidget(StationsGroup, 1);
    layout->addWidget(Buttons);
}

TChoiProdDlg::~TChoiProdDlg() = default;

QString TChoiProdDlg::Description() const
{
    return DescriptionEdit->text();
}

void TChoiProdDlg::SetDescription(const QString &value)
{
    DescriptionEdit->setText(value);
}

QString TChoiProdDlg::GetTitle() const
{
    return StoredTitle(TitleEdit->toPlainText());
}

// Ends each line with CR LF, the last one included: "A\nB" becomes "A\r\nB\r\n". An empty text
// stays empty; without the early return, split would give one empty line and so a lone line break.
QString TChoiProdDlg::StoredTitle(const QString &shown) const
{
    if (shown.isEmpty())
        return {};
    QString title;
    for (const QString &line : shown.split(QLatin1Char('\n')))
        title += line + QStringLiteral("\r\n");
    return title;
}

void TChoiProdDlg::SetCaption(const QString &title)
{
    // Takes off one line break at most, the one StoredTitle adds, so an empty last line survives:
    // "A\r\n\r\n" is passed on as "A\r\n".
    SetTitle(title.endsWith(QLatin1String("\r\n")) ? title.chopped(2) : title);
}

int TChoiProdDlg::GetImageIndex() const
{
    return std::max(Picture->ImageID(), 0);
}

void TChoiProdDlg::SetImageIndex(int pictureID)
{
    Picture->SetImageID(pictureID);
    UpdatePreview();
}

void TChoiProdDlg::SetShowStations(bool value)
{
    StationsGroup->setVisible(value);
}

void TChoiProdDlg::FitTo(TTable &table)
{
    LimitEdit(*DescriptionEdit, TextFieldWidth(table, QStringLiteral("C_NAME")));
    SetTitleWidth(TextFieldWidth(table, QStringLiteral("TITLE")));
}

void TChoiProdDlg::FitToStore()
{
    TTable table;
    try {
        OpenStore(table);
    } catch (const std::exception &) {
        return;
    }
    FitTo(table);
}

void TChoiProdDlg::OpenStore(TTable &table) const
{
    table.SetDatabaseName(FDatabaseName);
    table.SetTableName(QStringLiteral("CHOIPROD.DBF"));
    table.Open();
}

TFuncLookEditor::TMissingValue TChoiProdDlg::MissingValue() const
{
    // A blank is a description; only an empty one is refused.
    if (DescriptionEdit->text().isEmpty())
        return {DescriptionEdit, Translate(QStringLiteral("Enter a description."))};
    return {};
}

void TChoiProdDlg::FillFrom(const TChoiProdItem &item)
{
    SetDescription(item.Name());
    SetBColor(item.BColor);
    SetFColor(item.FColor);
    SetCaption(item.Title);
    SetImageIndex(item.PictureID);
    // An item without Validity leaves the Stations control as it stands.
    if (item.Validity)
        Stations->LoadBits(*item.Validity);
}

void TChoiProdDlg::WriteTo(TChoiProdItem &item) const
{
    item.SetName(Description());
    // Also lifts the deleted mark, so a deleted item accepted in Change is a live one in the list
    // again.
    item.Deleted = false;
    item.BColor = BColor();
    item.FColor = FColor();
    item.Title = GetTitle();
    item.PictureID = GetImageIndex();
}

TChoiProdItem *TChoiProdDlg::Add(TChoiProdList &list)
{
    FitToStore();
    SetDescription({});
    SetCaption({});
    SetFColor(QStringLiteral("00000000"));
    SetBColor(QStringLiteral("00FFFFFF"));
    SetImageIndex(0);
    // The list gets the item only after a successful store; until then it belongs to this call,
    // and a cancel drops it.
    auto created = list.CreateItem();
    auto &item = static_cast<TChoiProdItem &>(*created);
    // The function refers to locals of this call, so FStore is emptied as soon as exec returns.
    FStore = [&] {
        WriteTo(item);
        return SaveResult(item);
    };
    const bool stored = exec() == QDialog::Accepted;
    FStore = nullptr;
    if (!stored)
        return nullptr;
    item.Validity = std::make_unique<TQBits>(Stations->GetBits().Size());
    item.Validity->Assign(Stations->GetBits());
    list.Add(std::move(created));
    return &item;
}

bool TChoiProdDlg::Change(TChoiProdItem &item)
{
    FitToStore();
    FillFrom(item);
    // Written into a copy first, so that a failed save leaves the item as it was.
    FStore = [&] {
        TChoiProdItem changed;
        // The copy needs the number so that WriteRow looks for the existing row; with ID 0 it
        // would append a new one. The products are not copied, as WriteRow leaves the product
        // columns of a row it edits alone.
        changed.SetID(item.ID());
        WriteTo(changed);
        return SaveResult(changed);
    };
    const bool stored = exec() == QDialog::Accepted;
    FStore = nullptr;
    if (!stored)
        return false;
    WriteTo(item);
    if (!item.Validity)
        item.Validity = std::make_unique<TQBits>(Stations->GetBits().Size());
    item.Validity->Assign(Stations->GetBits());
    return true;
}

bool TChoiProdDlg::StoreOnOk()
{
    return !FStore || FStore();
}

// The stations row and the choice product's row (last: the tills go by it) are one change; a
// new number, the highest + 1, is taken under the table lock held until the change is written.
void TChoiProdDlg::WriteRow(TChoiProdItem &item)
{
    TTable table;
    OpenStore(table);
    TTableLock lock(table);
    // ID 0 marks an item that has no row yet: with 41 as the highest N_NR it gets 42. An item with
    // a number whose row is not found is appended under that same number.
    const bool isNew = item.ID() == 0;
    const int id = isNew ? BiggestTableId(table, QStringLiteral("N_NR")) + 1 : item.ID();
    TTableChange change(QStringLiteral("choice product %1").arg(id));
    Validities().ChoiProdValidity().StageRecordBits(id, Stations->GetBits(), change);
    if (!isNew && table.Locate(QStringLiteral("N_NR"), {id}))
        table.Edit();
    else
        table.Append();
    StageOrCancel(table, change, [&] {
        table.FieldByName(QStringLiteral("N_NR")).SetAsInteger(id);
        WriteChoiLook(table, item.Name(), item.BColor, item.FColor, item.Title, item.PictureID);
        // Only an appended row has its product places set to 0; an edited one keeps its products.
        // The columns count up from N_PLU1, and the first missing name ends the loop.
        if (table.State() == dsInsert)
            for (int column = 1; TField *field = table.FindField(QStringLiteral("N_PLU%1").arg(column)); ++column)
                field->SetAsInteger(0);
    });
    change.Commit();
    // Set after Commit, so an error on the way leaves a new item without a number and the next OK
    // tries it as new again.
    item.SetID(id);
}

bool TChoiProdDlg::SaveResult(TChoiProdItem &item)
{
    try {
        WriteRow(item);
    } catch (const std::exception &error) {
        MessageBoxes::ShowError(CanNotText(QStringLiteral("save choice product %1").arg(item.Name()), QString::fromUtf8(error.what())),
                                MessageBoxes::OkButton);
        return false;
    }
    return true;
}
