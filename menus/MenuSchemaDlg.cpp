/*
 * Lets the user edit the values of a menu schema in a modal dialog and sees to it that they are
 * stored. ShowSchema carries values from a schema to the widgets, WriteSchema carries them back,
 * and TryAccept checks the widgets before the dialog may close. CopySchema builds its copy from
 * the widgets, so they must be filled first. Once a copy exists, ShowMenuSchemaDlg stores the copy
 * and leaves the schema that was opened alone. AddMenuSchema goes round that function and hands
 * back a schema that has not been saved.
 */
#include "menus/MenuSchemaDlg.h"

#include "core/DateRange.h"
#include "core/DravikData.h"
#include "core/MessageBoxes.h"
#include "foundation/LanguageManager.h"
#include "foundation/QBits.h"
#include "foundation/classConceptList.h"
#include "foundation/logging.h"
#include "menus/CommonPathProvider.h"
#include "menus/MenuSchema.h"
#include "menus/MenuTables.h"
#include "platform/db/Query.h"
#include "platform/os/Exception.h"
#include "platform/ui/MemoText.h"

#include <QCalendarWidget>
#include <QComboBox>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QDir>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>

namespace MenuSchemaDlgDetail {

// Without program data the answer is false. The dialog keeps the answer from its construction to
// lay out the form, while ShowMenuSchemaDlg asks again when it stores.
bool SchemaConceptsInUse()
{
    const TDravikData *data = DravikData();
    return data && data->UseOfConcepts();
}

// Returns a row without a parent; the form layout it is added to gives it one. The row's layout
// takes over the edit, which therefore lives and dies with the row.
QWidget *DateRow(QDateEdit *edit)
{
    // The popup has to be switched on first, because Qt returns no calendar widget while it is off
    // and the next line uses that widget directly.
    edit->setCalendarPopup(true);
    edit->calendarWidget()->setVerticalHeaderFormat(QCalendarWidget::ISOWeekNumbers);
    auto *today = new QToolButton;
    today->setText(Translate(QStringLiteral("Today")));
    QObject::connect(today, &QToolButton::clicked, edit, [edit] { edit->setDate(QDate::currentDate()); });
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(edit, 1);
    layout->addWidget(today);
    return row;
}

// Stores the dialog's values as the schema's row from a copy of the schema, which the schema
// follows only once it is written: a refused row leaves the schema, its weeks and sections, as
// it was.
bool StoreEdited(const TMenuSchemaDlg &dialog, TMenuSchema &schema, bool conceptsInUse)
{
    auto edited = std::unique_ptr<TMenuSchema>(static_cast<TMenuSchema *>(Scheduler()->CreateItem().release()));
    edited->SetID(schema.ID());
    // WriteSchema hands the schema's present section text to MemoTextToStore, so the copy needs
    // the old text before it is written.
    edited->SetSectionText(schema.SectionsText());
    // When concepts are not in use WriteSchema leaves the concept set as it is, so these bits are
    // what the copy carries into Save. Without them the row would be saved with the set of a newly
    // created item. The size comes first so that each bit has a place.
    edited->Concept().SetSize(schema.Concept().Size());
    for (int bit = 0; bit < schema.Concept().Size(); ++bit)
        edited->Concept().SetBit(bit, schema.Concept().GetBit(bit));
    dialog.WriteSchema(*edited, conceptsInUse);
    if (!edited->Save())
        return false;
    dialog.WriteSchema(schema, conceptsInUse);
    return true;
}

} // namespace MenuSchemaDlgDetail

using namespace MenuSchemaDlgDetail;

TMenuSchemaDlg::TMenuSchemaDlg(QWidget *owner) : TFormTallricDialog(owner), FConceptsInUse(SchemaConceptsInUse())
{
    setObjectName(QStringLiteral("MenuSchemaDlg"));
    setWindowTitle(Translate(QStringLiteral("Schema")));
    NameEdit = new QLineEdit;
    LimitEdit(*NameEdit, MenuTables::FieldWidth(CommonPathProvider().GetDoduZadodDir(), QStringLiteral("MenuSch.dbf"), QStringLiteral("NAME")));
    // These dates only matter for a new schema, because ShowSchema replaces them: on 15 January
    // the range offered is 15 January to 15 July.
    ValidFromEdit = new TDateBox(QDate::currentDate());
    ValidUntilEdit = new TDateBox(QDate::currentDate().addMonths(6));
    LengthEdit = new QSpinBox;
    LengthEdit->setRange(1, 52);
    LengthEdit->setValue(1);
    auto *lengthRow = new QWidget;
    auto *lengthLayout = new QHBoxLayout(lengthRow);
    lengthLayout->setContentsMargins(0, 0, 0, 0);
    lengthLayout->addWidget(LengthEdit);
    lengthLayout->addWidget(new QLabel(Translate(QStringLiteral("weeks"))));
    lengthLayout->addStretch(1);
    ConceptBox = new QComboBox;
    ConceptBox->installEventFilter(this);
    ConceptRow = ConceptBox;
    SectionsMemo = new QPlainTextEdit;
    // Tab moves on to the next field, so it cannot put a tab character into a section name.
    SectionsMemo->setTabChangesFocus(true);
    DaysList = new QListWidget;
    const QLocale locale;
    // Qt counts days from 1 for Monday, so list row 0 is Monday and row 6 is Sunday whatever the
    // language. CheckedDays and SetCheckedDays use the row number as bit number and rely on this
    // order.
    for (int day = 1; day <= 7; ++day) {
        auto *item = new QListWidgetItem(locale.dayName(day, QLocale::LongFormat), DaysList);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemIsSelectable);
        item->setCheckState(Qt::Checked);
    }

    auto *form = new QFormLayout;
    form->addRow(Translate(QStringLiteral("Name")), NameEdit);
    form->addRow(Translate(QStringLiteral("Valid from")), DateRow(ValidFromEdit));
    form->addRow(Translate(QStringLiteral("Valid until")), DateRow(ValidUntilEdit));
    form->addRow(Translate(QStringLiteral("Length")), lengthRow);
    form->addRow(Translate(QStringLiteral("Concept")), ConceptBox);
    form->addRow(Translate(QStringLiteral("Sections")), SectionsMemo);
    form->addRow(Translate(QStringLiteral("Valid days")), DaysList);
    if (FConceptsInUse) {
        QList<std::pair<QString, int>> concepts;
        for (int i = 0; i < ConceptList().Count(); ++i)
            concepts.append({ConceptList().Items(i)->Name(), ConceptList().Items(i)->ID()});
        std::sort(concepts.begin(), concepts.end(), [](const auto &a, const auto &b) { return a.first.localeAwareCompare(b.first) < 0; });
        for (const auto &[name, id] : concepts)
            ConceptBox->addItem(name, id);
        // Qt selects the first entry added to an empty box. This undoes that, so that a new schema
        // does not get the first concept by name without the user choosing it.
        ConceptBox->setCurrentIndex(-1);
    } else {
        // Hides the label along with the box, which works only after the row has been added to the
        // form.
        form->setRowVisible(ConceptBox, false);
    }

    OkButton = new QPushButton(Translate(QStringLiteral("Ok")));
    OkButton->setDefault(true);
    CancelButton = new QPushButton(Translate(QStringLiteral("Cancel")));
    CopyButton = new QPushButton(Translate(QStringLiteral("Copy Schema")));
    connect(OkButton, &QPushButton::clicked, this, &TMenuSchemaDlg::TryAccept);
    connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
    connect(CopyButton, &QPushButton::clicked, this, &TMenuSchemaDlg::CopySchema);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(OkButton);
    buttons->addWidget(CancelButton);
    buttons->addWidget(CopyButton);
    buttons->addStretch(1);
    auto *root = new QVBoxLayout(this);
    root->addLayout(form);
    root->addLayout(buttons);
}

TMenuSchemaDlg::~TMenuSchemaDlg() = default;

// The concept list has no empty entry, so Delete is the user's way back to no concept. The key
// counts as handled and does not reach the box.
bool TMenuSchemaDlg::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == ConceptBox && event->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Delete) {
        ConceptBox->setCurrentIndex(-1);
        return true;
    }
    return TFormTallricDialog::eventFilter(watched, event);
}

// Builds the mask from the check marks by row: Monday and Wednesday give 1 + 4 = 5, all seven days
// give 127, and 0 means that nothing is checked, which TryAccept refuses.
int TMenuSchemaDlg::CheckedDays() const
{
    int mask = 0;
    for (int day = 0; day < DaysList->count(); ++day)
        if (DaysList->item(day)->checkState() == Qt::Checked)
            mask |= 1 << day;
    return mask;
}

// The reverse of CheckedDays. The shift is done before the "and", so a mask of 96 (32 + 64) checks
// rows 5 and 6, Saturday and Sunday, and clears the others.
void TMenuSchemaDlg::SetCheckedDays(int mask)
{
    for (int day = 0; day < DaysList->count(); ++day)
        DaysList->item(day)->setCheckState((mask >> day & 1) ? Qt::Checked : Qt::Unchecked);
}

// Keeps a pointer to the schema as well as showing it, because TryAccept compares its start date
// with the one entered. The schema must therefore stay alive until the dialog is done.
void TMenuSchemaDlg::ShowSchema(const TMenuSchema &schema)
{
    CurrentSchema = const_cast<TMenuSchema *>(&schema);
    NameEdit->setText(schema.Name());
    ValidFromEdit->setDate(schema.ValidFrom());
    ValidUntilEdit->setDate(schema.ValidUntil());
    // The spin box keeps its value between 1 and 52, so a stored length of 0 appears as 1 and is
    // written back as 1.
    LengthEdit->setValue(schema.Length());
    SectionsMemo->setPlainText(schema.Sections().join(u'\n'));
    SetCheckedDays(schema.ValidDays());
    if (FConceptsInUse) {
        ConceptBox->setCurrentIndex(-1);
        for (int i = 0; i < ConceptBox->count(); ++i) {
            // Concept IDs start at 1 and bits at 0, so ID 3 is looked up in bit 2. The box holds
            // one choice: with several bits set, the first match in name order is shown. IDs
            // outside the set are passed over.
            const int bit = ConceptBox->itemData(i).toInt() - 1;
            if (bit >= 0 && bit < schema.Concept().Size() && schema.Concept().GetBit(bit)) {
                ConceptBox->setCurrentIndex(i);
                break;
            }
        }
    }
}

void TMenuSchemaDlg::WriteSchema(TMenuSchema &schema, bool withConcept) const
{
    schema.SetName(NameEdit->text());
    schema.SetValidFrom(ValidFromEdit->date());
    schema.SetValidUntil(ValidUntilEdit->date());
    schema.SetLength(LengthEdit->value());
    schema.SetSectionText(MemoTextToStore(schema.SectionsText(), *SectionsMemo));
    schema.SetValidDays(CheckedDays());
    if (!withConcept)
        return;
    // Sized to the highest concept ID before any bit is set: with a highest ID of 8 the set has
    // bits 0 to 7, and concept 8 uses bit 7. With no choice in the box, the set and the concept
    // name both stay empty.
    schema.Concept().SetSize(ConceptList().MaxConceptId());
    schema.Concept().Reset(0);
    schema.SetConceptName(QString());
    if (ConceptBox->currentIndex() >= 0) {
        const int id = ConceptBox->currentData().toInt();
        if (id >= 1 && id <= schema.Concept().Size()) {
            schema.Concept().SetBit(id - 1, true);
            schema.SetConceptName(ConceptBox->currentText());
        }
    }
}

// Works from the widgets, so edits not yet stored go into the copy while the opened schema keeps
// its values. The new name is set after WriteSchema, which would otherwise overwrite it with the
// plain one. ShowSchema then makes the copy the current schema, and TryAccept compares start dates
// with the copy.
void TMenuSchemaDlg::CopySchema()
{
    auto copy = std::unique_ptr<TMenuSchema>(static_cast<TMenuSchema *>(Scheduler()->CreateItem().release()));
    WriteSchema(*copy, true);
    copy->SetName(QStringLiteral("%1 %2").arg(Translate(QStringLiteral("Copy of")), NameEdit->text()));
    FCopiedMenuSchema = std::move(copy);
    ShowSchema(*FCopiedMenuSchema);
    // One copy per dialog: a second would replace the schema that CurrentSchema points to.
    CopyButton->setEnabled(false);
}

// Looks in the one folder of the month of `from`: for 15 March 2024 that is 2024/03 under the
// results folder. Rows in later months do not count. No results folder or no planner table means
// no rows.
bool TMenuSchemaDlg::PlannerHasRowsFrom(const QDate &from)
{
    const QString results = CommonPathProvider().GetResultsDir();
    if (results.isEmpty())
        return false;
    const QString folder = QDir(results).filePath(from.toString(QStringLiteral("yyyy/MM"))) + u'/';
    if (!MenuTables::Exists(folder, QStringLiteral("MenuPlanner.dbf")))
        return false;
    try {
        auto query = MenuTables::Statement(folder, QStringLiteral("select ID from menuplanner where menuplanner.\"DAY\" >= :day"),
                                           {{QStringLiteral("day"), from}});
        query->Open();
        return !query->IsEmpty();
    } catch (const Exception &error) {
        // A planner that cannot be read holds nothing this check could discard.
        Logger()->LogError(CanNotText(QStringLiteral("read the menu planner of %1").arg(folder), error.Message()));
        return false;
    }
}

// Tests run from cheap to costly, and the first that fails keeps the dialog open. Text of blanks
// alone counts as empty.
void TMenuSchemaDlg::TryAccept()
{
    if (NameEdit->text().trimmed().isEmpty()) {
        NameEdit->setFocus();
        return;
    }
    if (SectionsMemo->toPlainText().trimmed().isEmpty()) {
        SectionsMemo->setFocus();
        return;
    }
    if (CheckedDays() == 0) {
        DaysList->setFocus();
        return;
    }
    // A new schema has no current one, so its start date is checked whatever it is. For an
    // existing schema the planner is opened only if the date was changed. Answering no returns to
    // the dialog with the entries intact.
    if ((!CurrentSchema || CurrentSchema->ValidFrom() != ValidFromEdit->date()) && PlannerHasRowsFrom(ValidFromEdit->date())
        && !MessageBoxes::Confirm(Translate(QStringLiteral("There is already some data generated in the MenuPlanner for the startdate.\r\n"
                                                           "That data will be discarded. Continue?"))))
        return;
    accept();
}

bool ShowMenuSchemaDlg(TMenuSchemaDlg &dialog, TMenuSchema *schema, TMenuSchema *sourceSchema)
{
    // A schema whose row is refused shows the dialog again with what was entered.
    while (dialog.exec() == QDialog::Accepted) {
        const bool conceptsInUse = SchemaConceptsInUse();
        if (!dialog.FCopiedMenuSchema) {
            if (!schema)
                return false;
            if (StoreEdited(dialog, *schema, conceptsInUse))
                return true;
            MessageBoxes::ShowError(Scheduler()->LastError(), MessageBoxes::OkButton);
            continue;
        }
        // Written again because the user can go on editing after the copy was made; the values
        // taken by CopySchema may be out of date.
        dialog.WriteSchema(*dialog.FCopiedMenuSchema, conceptsInUse);
        // The copy's row and its dishes are written together.
        const int sourceID = sourceSchema ? sourceSchema->ID() : 0;
        if (!dialog.FCopiedMenuSchema->Save(sourceID))
            return false;   // the save reported why; the copy goes with the dialog
        dialog.CurrentSchema = nullptr;
        // Reads the list again: every schema pointer held before is gone now.
        Scheduler()->Load();
        return false;
    }
    return false;
}

// Stores nothing and opens the dialog once, with the constructor's defaults in the fields. Cancel
// gives nullptr. The copy button is hidden because there is no source schema whose dishes could go
// along.
std::unique_ptr<TMenuSchema> AddMenuSchema(QWidget *owner)
{
    TMenuSchemaDlg dialog(owner);
    dialog.CopyButton->hide();
    if (dialog.exec() != QDialog::Accepted)
        return nullptr;
    auto schema = std::unique_ptr<TMenuSchema>(static_cast<TMenuSchema *>(Scheduler()->CreateItem().release()));
    dialog.WriteSchema(*schema, true);
    return schema;
}

// Passes the schema both as the one to store and as the source of dishes for a copy. False can
// also mean that a copy was stored and the list read again, after which the caller must not use
// `schema`.
bool ChangeMenuSchema(TMenuSchema *schema, QWidget *owner)
{
    if (!schema)
        return false;
    TMenuSchemaDlg dialog(owner);
    dialog.ShowSchema(*schema);
    return ShowMenuSchemaDlg(dialog, schema, schema);
}

// ShowSchema has to come before CopySchema, which reads the widgets. As the copy exists before the
// dialog opens, ShowMenuSchemaDlg takes its copy branch and returns false whether the copy is
// stored, refused or cancelled.
bool CopyMenuSchemaAndEdit(TMenuSchema *schema, QWidget *owner)
{
    if (!schema)
        return false;
    TMenuSchemaDlg dialog(owner);
    dialog.CopyButton->hide();
    dialog.ShowSchema(*schema);
    dialog.CopySchema();
    return ShowMenuSchemaDlg(dialog, schema, schema);
}
