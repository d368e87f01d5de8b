/*
 * Runs the modal dialogs that edit locations, layouts, a table's values and its sticker. Each
 * dialog's entry method fills the fields, calls exec() and, once confirmed, reads them back. The
 * location and layout dialogs also write the result through the TLayoutLocationList they were
 * given; if that fails they undo their changes in memory and pass the exception on to the caller.
 * An overridden accept() keeps a dialog open while its input is not valid, so the code after
 * exec() can rely on it.
 */
#include "till-config/LayoutDialogs.h"

#include "core/FrameCheckTree.h"
#include "foundation/DBQUtils.h"
#include "foundation/LanguageManager.h"
#include "foundation/ValidityEx.h"
#include "foundation/logging.h"
#include "platform/ui/Refusal.h"
#include "till-config/PosTable.h"
#include "till-config/TableLayouts.h"

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <QSpinBox>
#include <QVBoxLayout>
#include <algorithm>

// The Latin-1 source text is itself what gets translated, so changing a literal also changes what
// is looked up.
QString LayoutText(const char *text)
{
    return Translate(QString::fromLatin1(text));
}

namespace LayoutDialogsDetail {

QDialogButtonBox *OkCancel(QDialog &dialog)
{
    // The box has no parent here; adding it to the dialog's layout gives it one. The buttons are
    // added by text rather than as standard ones so that their captions go through LayoutText.
    auto *buttons = new QDialogButtonBox;
    buttons->addButton(LayoutText("OK"), QDialogButtonBox::AcceptRole);
    buttons->addButton(LayoutText("Cancel"), QDialogButtonBox::RejectRole);
    // accept is virtual, so this connection reaches the dialog's own accept() with its checks.
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    return buttons;
}

// A location's layouts sorted by name, without `except`.
QList<TLayout *> SortedLayouts(const TLayoutLocation &location, const TLayout *except = nullptr)
{
    QList<TLayout *> layouts;
    for (int i = 0; i < location.Layouts().Count(); ++i)
        if (location.Layout(i) != except)
            layouts << location.Layout(i);
    // Case is ignored, and the stable sort leaves names that differ only in case in their stored
    // order.
    std::stable_sort(layouts.begin(), layouts.end(),
                     [](const TLayout *a, const TLayout *b) { return a->Name().compare(b->Name(), Qt::CaseInsensitive) < 0; });
    return layouts;
}

TLayout *ChosenLayout(const QComboBox &box, const TLayoutLocation &location)
{
    // No selection has no data, which reads as 0, the same number "<NONE>" carries; both give
    // nullptr.
    const int id = box.currentData().toInt();
    return id > 0 ? location.FindLayout(id) : nullptr;
}

// A non-empty description, else the focus goes back to it with a beep and the dialog says why.
bool DescriptionGiven(QLineEdit &edit)
{
    // Spaces alone count as empty, in line with the trimming when the text is stored.
    if (!edit.text().trimmed().isEmpty())
        return true;
    RefuseField(&edit, Translate(QStringLiteral("Enter a description.")));
    return false;
}

void LoadStations(TFramePosValidity &frame, int locationID)
{
    TCustomValidity &kind = Validities().TableValidity();
    // Without a stored location, or with this validity ignored, there are no bits to read, and the
    // frame starts as it does for a new location.
    if (locationID <= 0 || kind.Ignore()) {
        frame.Reset(true);
        return;
    }
    try {
        frame.LoadBits(kind.GetRecordBits(locationID));
    } catch (const Exception &error) {
        // A failed read is logged as a warning only; the dialog still opens, with the frame reset.
        Logger()->Log(error.Message(), ltWarning);
        frame.Reset(true);
    }
}

} // namespace LayoutDialogsDetail

using namespace LayoutDialogsDetail;

// ---- TLocationDlg ----

TLocationDlg::TLocationDlg(TLayoutLocationList &list, QWidget *parent) : QDialog(parent), FList(list)
{
    setWindowTitle(LayoutText("Tables location"));
    FDescription = new QLineEdit;
    FDescription->setObjectName(QStringLiteral("edDescription"));
    // The input limit comes from the table's own column, so the field follows the width of the
    // database.
    LimitEdit(*FDescription, TextFieldWidth(list.LocationTable(), QStringLiteral("C_NANE")));
    FDefault = new QComboBox;
    FDefault->setObjectName(QStringLiteral("cbDefaultLayout"));
    FUpdateFrom = new QComboBox;
    FUpdateFrom->setObjectName(QStringLiteral("cbUpdateFrom"));
    FStations = new TFramePosValidity;
    auto *form = new QFormLayout;
    form->addRow(LayoutText("Description"), FDescription);
    form->addRow(LayoutText("Default layout"), FDefault);
    form->addRow(LayoutText("Update location from"), FUpdateFrom);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(new QLabel(LayoutText("POS Systems")));
    // The stretch of 1 gives the station list the spare height when the dialog grows.
    layout->addWidget(FStations, 1);
    layout->addWidget(OkCancel(*this));
    resize(380, 420);
}

void TLocationDlg::accept()
{
    // Returning without calling the base method keeps the dialog open.
    if (DescriptionGiven(*FDescription))
        QDialog::accept();
}

TLayoutLocation *TLocationDlg::NewLocation()
{
    setWindowTitle(LayoutText("New tables location"));
    FDescription->clear();
    // A location that does not exist yet has no layouts to offer, so both boxes are emptied and
    // switched off.
    for (QComboBox *box : {FDefault, FUpdateFrom}) {
        box->clear();
        box->setEnabled(false);
    }
    FStations->Reset(true);
    if (exec() != QDialog::Accepted)
        return nullptr;
    // Nothing is created before this point, so cancelling needs no undo. An exception from writing
    // goes to the caller.
    return FList.AppendLocation(FDescription->text().trimmed(), &FStations->GetBits());
}

// The location is touched only after confirmation. The new values are then set in memory, saved
// together with the stations, and put back if saving throws.
bool TLocationDlg::ChangeLocation(TLayoutLocation &location)
{
    FDescription->setText(location.Name());
    LoadStations(*FStations, location.ID());
    // The same list serves again after exec(): when it is empty, the default layout's ID stays as
    // it was.
    const QList<TLayout *> layouts = SortedLayouts(location);
    FDefault->clear();
    FUpdateFrom->clear();
    FDefault->setEnabled(!layouts.isEmpty());
    FUpdateFrom->setEnabled(!layouts.isEmpty());
    if (!layouts.isEmpty()) {
        FDefault->addItem(LayoutText("<NONE>"), 0);
        for (const TLayout *layout : layouts) {
            FDefault->addItem(layout->Name(), layout->ID());
            FUpdateFrom->addItem(layout->Name(), layout->ID());
        }
        // findData gives -1 for a default that is no longer among the layouts, and max turns that
        // into row 0, "<NONE>". Confirming then stores 0.
        FDefault->setCurrentIndex(std::max(0, FDefault->findData(location.DefaultLayoutID)));
        // This box has no "<NONE>" entry; starting without a selection means that nothing is
        // copied unless the user picks a layout.
        FUpdateFrom->setCurrentIndex(-1);
    }
    if (exec() != QDialog::Accepted)
        return false;
    // A save that does not go through leaves the location as it is stored.
    const QString name = location.Name();
    const QByteArray tables = location.Tables;
    const int defaultLayout = location.DefaultLayoutID, currentLayout = location.CurrentLayoutID;
    const bool damaged = location.Damaged;
    location.SetName(FDescription->text().trimmed());
    if (!layouts.isEmpty())
        location.DefaultLayoutID = FDefault->currentData().toInt();
    // Copying takes over the tables, clears the damage mark and makes the source the location's
    // current layout.
    if (const TLayout *from = ChosenLayout(*FUpdateFrom, location)) {
        location.Tables = from->Tables;
        location.Damaged = false;
        location.CurrentLayoutID = from->ID();
    }
    try {
        FList.SaveLayout(location, &FStations->GetBits());
    } catch (...) {
        // The catch takes every type of exception, since each would leave the object different
        // from what is stored. The rethrow lets the caller show the reason.
        location.SetName(name);
        location.Tables = tables;
        location.DefaultLayoutID = defaultLayout;
        location.CurrentLayoutID = currentLayout;
        location.Damaged = damaged;
        throw;
    }
    return true;
}

// ---- TLayoutDlg ----

TLayoutDlg::TLayoutDlg(TLayoutLocationList &list, QWidget *parent) : QDialog(parent), FList(list)
{
    setWindowTitle(LayoutText("Tables Layout"));
    FDescription = new QLineEdit;
    FDescription->setObjectName(QStringLiteral("edDescription"));
    LimitEdit(*FDescription, TextFieldWidth(list.LayoutTable(), QStringLiteral("C_NANE")));
    FCopyFrom = new QComboBox;
    FCopyFrom->setObjectName(QStringLiteral("cbCopyFrom"));
    auto *form = new QFormLayout;
    form->addRow(LayoutText("Description"), FDescription);
    form->addRow(LayoutText("Copy from"), FCopyFrom);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(OkCancel(*this));
}

void TLayoutDlg::accept()
{
    if (DescriptionGiven(*FDescription))
        QDialog::accept();
}

// `except` keeps a layout from being offered as its own source. "<NONE>" is added even when the
// box is switched off, so index 0 exists and ChosenCopy then yields nullptr.
void TLayoutDlg::FillCopyFrom(TLayoutLocation &location, const TLayout *except)
{
    const QList<TLayout *> layouts = SortedLayouts(location, except);
    FCopyFrom->clear();
    FCopyFrom->setEnabled(!layouts.isEmpty());
    FCopyFrom->addItem(LayoutText("<NONE>"), 0);
    for (const TLayout *layout : layouts)
        FCopyFrom->addItem(layout->Name(), layout->ID());
    FCopyFrom->setCurrentIndex(0);
}

TLayout *TLayoutDlg::ChosenCopy(TLayoutLocation &location) const
{
    return ChosenLayout(*FCopyFrom, location);
}

// Creates the layout in the location's list first and saves it second, so a failed save has to
// take it out again. Cancelling returns before anything is created.
TLayout *TLayoutDlg::AddNew(TLayoutLocation &location)
{
    FDescription->clear();
    FillCopyFrom(location, nullptr);
    if (exec() != QDialog::Accepted)
        return nullptr;
    const TLayout *from = ChosenCopy(location);
    TLayout *layout = location.CreateLayout();
    layout->SetName(FDescription->text().trimmed());
    if (from)
        layout->Tables = from->Tables;
    try {
        FList.SaveLayout(*layout);
    } catch (...) {
        // Without this the location would keep a layout that was never stored. `layout` is not
        // used after it.
        location.Layouts().DeleteObject(layout);
        throw;
    }
    return layout;
}

// Works like ChangeLocation: old values are kept, new ones set and saved, and the old ones
// restored before the exception goes on.
bool TLayoutDlg::Change(TLayout &layout)
{
    FDescription->setText(layout.Name());
    FillCopyFrom(*layout.Location(), &layout);
    if (exec() != QDialog::Accepted)
        return false;
    // A save that does not go through leaves the layout as it is stored.
    const QString name = layout.Name();
    const QByteArray tables = layout.Tables;
    const bool damaged = layout.Damaged;
    layout.SetName(FDescription->text().trimmed());
    if (const TLayout *from = ChosenCopy(*layout.Location())) {
        layout.Tables = from->Tables;
        layout.Damaged = false;
    }
    try {
        FList.SaveLayout(layout);
    } catch (...) {
        layout.SetName(name);
        layout.Tables = tables;
        layout.Damaged = damaged;
        throw;
    }
    return true;
}

// ---- TTablePropertyDlg ----

TTablePropertyDlg::TTablePropertyDlg(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(LayoutText("Table property"));
    FNumber = new QLineEdit;
    FNumber->setObjectName(QStringLiteral("edNumber"));
    // Nine digits at most keep toInt within range: 999999999 is below the int limit of 2147483647.
    // The pattern also lets an empty field through, which accept() then refuses.
    FNumber->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,9}")), FNumber));
    FName = new QLineEdit;
    FName->setObjectName(QStringLiteral("edName"));
    FSeats = new QSpinBox;
    FSeats->setObjectName(QStringLiteral("seSeats"));
    FSplit = new QSpinBox;
    FSplit->setObjectName(QStringLiteral("seSplit"));
    // setValue clamps to this range, so a count above 9 is shown, and after confirmation returned,
    // as 9.
    for (QSpinBox *spin : {FSeats, FSplit})
        spin->setRange(1, 9);
    auto *form = new QFormLayout;
    form->addRow(LayoutText("Table number"), FNumber);
    form->addRow(LayoutText("Table name"), FName);
    form->addRow(LayoutText("Available seats"), FSeats);
    form->addRow(LayoutText("Split on"), FSplit);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(OkCancel(*this));
}

void TTablePropertyDlg::accept()
{
    bool ok = false;
    const int number = FNumber->text().toInt(&ok);
    // An empty field fails the conversion, while "0" converts but is not above 0; both keep the
    // dialog open.
    if (!ok || number <= 0) {
        RefuseField(FNumber, Translate(QStringLiteral("Enter the table number: a whole number above 0.")));
        return;
    }
    QDialog::accept();
}

// The references serve as input and output and are written only after confirmation, so a cancelled
// dialog leaves the caller's values alone.
bool GetNumberOfTable(int &number, int &split, int &seats, QString &name, int nameWidth, QWidget *parent)
{
    TTablePropertyDlg dialog(parent);
    LimitEdit(*dialog.NameEdit(), nameWidth);
    // A number of 0 or less means none yet and shows an empty field rather than "0".
    dialog.NumberEdit()->setText(number > 0 ? QString::number(number) : QString());
    dialog.NameEdit()->setText(name);
    dialog.SplitEdit()->setValue(split >= 2 ? split : 1);
    dialog.SeatsEdit()->setValue(seats >= 2 ? seats : 1);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    // No check is needed here because accept() has already refused whatever does not convert to a
    // number above 0.
    number = dialog.NumberEdit()->text().toInt();
    split = dialog.SplitEdit()->value();
    seats = dialog.SeatsEdit()->value();
    name = dialog.NameEdit()->text().trimmed();
    return true;
}

// ---- TStickerEditor ----

TStickerEditor::TStickerEditor(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(LayoutText("Table sticker"));
    FX = new QSpinBox;
    FX->setObjectName(QStringLiteral("seX"));
    FY = new QSpinBox;
    FY->setObjectName(QStringLiteral("seY"));
    for (QSpinBox *spin : {FX, FY})
        spin->setRange(0, 800);
    auto *form = new QFormLayout;
    form->addRow(LayoutText("Offser X :"), FX);
    form->addRow(LayoutText("Offser Y :"), FY);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(OkCancel(*this));
}

bool TStickerEditor::Edit(TPosTable &table)
{
    // The busy state is on only while the dialog is open, to make the sticker visible as it moves;
    // it is switched off whether or not the user confirms.
    table.SetBusyState(true);
    // The values are loaded before the signals are connected, so filling the boxes, or clamping a
    // value to 0 to 800, does not write to the table.
    FX->setValue(table.StickerX());
    FY->setValue(table.StickerY());
    const auto moveX = connect(FX, &QSpinBox::valueChanged, this, [&table](int value) { table.SetStickerX(value); });
    const auto moveY = connect(FY, &QSpinBox::valueChanged, this, [&table](int value) { table.SetStickerY(value); });
    const bool confirmed = exec() == QDialog::Accepted;
    // The lambdas hold a reference to this table. Disconnecting them stops a later Edit on another
    // table from moving this one too.
    disconnect(moveX);
    disconnect(moveY);
    table.SetBusyState(false);
    // A cancelled edit has already moved the sticker; the caller has to put the old position back.
    return confirmed;
}
