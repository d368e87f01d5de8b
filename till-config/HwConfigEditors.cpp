/*
 * Runs the modal dialogs that edit stations, ports, devices and a function's device assignments.
 * Each constructor copies the item into its boxes; "OK" leads to TryAccept, which checks the boxes
 * one after another and hands StoreEntered one step that writes the new values into the item and
 * one that puts the old ones back. The item is the caller's own object, held by reference, so it
 * must outlive the dialog. The driver and form names offered for an assignment come from two
 * shared lists, which have to be filled before that dialog is built.
 */
#include "till-config/HwConfigEditors.h"

#include "core/DravikData.h"
#include "foundation/DBQUtils.h"
#include "foundation/LanguageManager.h"
#include "foundation/QIni.h"
#include "platform/os/Exception.h"
#include "platform/os/WinPath.h"
#include "platform/ui/Refusal.h"
#include "till-config/ConfigItems.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFormLayout>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace HwConfigEditorsDetail {

// Shared by the whole program and read once, when the logical-device dialog is built. While
// Drivers is empty, that dialog has no driver to choose and its "OK" is refused.
QStringList Drivers, Forms;

// "OK" does not close the dialog by itself: it only runs `accept`, which decides between accept(),
// reject() and staying open. "Cancel" goes straight to reject().
QDialogButtonBox *OkCancel(QDialog *dialog, const std::function<void()> &accept)
{
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    buttons->button(QDialogButtonBox::Ok)->setText(Translate(QStringLiteral("OK")));
    buttons->button(QDialogButtonBox::Ok)->setDefault(true);
    buttons->button(QDialogButtonBox::Cancel)->setText(Translate(QStringLiteral("Cancel")));
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    return buttons;
}

// Called last in each constructor: the form layout is made without a parent, and adding it to the
// root layout here is what hands it and its boxes to the dialog.
void Finish(QDialog *dialog, QFormLayout *form, QDialogButtonBox *buttons)
{
    auto *root = new QVBoxLayout(dialog);
    root->addLayout(form);
    root->addWidget(buttons);
}

// A refused entry: the box takes the focus, the program beeps and the dialog names the box; the
// dialog stays.
void RefuseEntry(QWidget *box)
{
    RefuseField(box, Translate(QStringLiteral("Fill in \"%1\": the value is missing or not valid.")).arg(FieldCaption(box)));
}

// Row n of the box is entry n of the array, so the row index itself is the value stored in the
// item. Reordering such an array would change the meaning of stored values.
template <std::size_t N>
QComboBox *ChoiceBox(const char *const (&names)[N])
{
    auto *box = new QComboBox;
    for (const char *name : names)
        box->addItem(QString::fromLatin1(name));
    return box;
}

// A stored value outside the box's rows shows as no choice instead of as some other valid entry.
void ChooseIndex(QComboBox *box, int index)
{
    box->setCurrentIndex(index >= 0 && index < box->count() ? index : -1);
}

// An explicit list wins, which lets an item that is not in a list yet be measured against the one
// it will go to. The result can be null.
const TConfigList *ListOf(const TConfigItem &item, const TConfigList *list)
{
    return list ? list : item.ConfigOwner();
}

// Limits a box to the field of the list's table.
void LimitBox(QLineEdit *box, const TConfigList *list, const char *field, int extra = 0)
{
    const int width = ConfigTextWidth(list, field);
    // The extra is added only to a known width: 40 with an extra of 6 gives 46, but an unknown
    // width stays 0 and does not become a limit of 6.
    LimitEdit(*box, width > 0 ? width + extra : 0);
}

// False, with the field named at the box, when the field cannot hold the text: it is never cut.
bool Fits(QWidget *box, const TConfigList *list, const char *field, const QString &text)
{
    return CheckFittingBox(*box, QLatin1String(field), ConfigTextWidth(list, field), text);
}

// A whole number read from a choice box; false when nothing is chosen.
bool ChosenNumber(const QComboBox *box, int &value)
{
    // Starts false because toInt is not called at all when nothing is chosen.
    bool ok = false;
    value = box->currentIndex() < 0 ? 0 : box->currentText().toInt(&ok);
    return ok;
}

// A template, because each editor declares its own SetStore. The store must be set before exec(),
// as TryAccept uses it while the dialog runs. False covers both "Cancel" and an "OK" that ended in
// reject() because nothing had changed.
template <class Editor>
bool RunEditor(Editor &editor, const TConfigStore &store)
{
    editor.SetStore(store);
    return editor.exec() == QDialog::Accepted;
}

} // namespace HwConfigEditorsDetail

using namespace HwConfigEditorsDetail;

QStringList &DriversList()
{
    return Drivers;
}

QStringList &FormsList()
{
    return Forms;
}

void FillDeviceFileLists(const QString &configFolder)
{
    ClearDeviceFileLists();
    if (configFolder.isEmpty())
        return;
    // Hidden files are left out by default, so they are asked for explicitly.
    const QFileInfoList files = QDir(configFolder).entryInfoList(QDir::Files | QDir::Hidden, QDir::Unsorted);
    for (const QFileInfo &file : files) {
        // Only the part after the last dot counts: "printer.v2.dll" has the suffix "dll" and is
        // listed as a driver.
        const QString extension = file.suffix().toUpper();
        if (extension == QLatin1String("DLL"))
            Drivers.append(file.fileName());
        else if (extension == QLatin1String("INI") || extension == QLatin1String("FR3") || extension == QLatin1String("FRF"))
            Forms.append(file.fileName());
    }
}

void ClearDeviceFileLists()
{
    Drivers.clear();
    Forms.clear();
}

// Each failure ends in 0, and so does a negative entry. With 0 as the maximum, the station dialog
// accepts no till number but 0.
int MaxTillNumber(const QString &iniFolder)
{
    if (iniFolder.isEmpty())
        return 0;
    const QString fileName = WinPath::FindNoCase(iniFolder, QStringLiteral("SALES.INI"));
    if (!QFileInfo(fileName).isFile())
        return 0;
    try {
        TQIniFile ini(fileName, true);
        return qMax(0, ini.ReadInteger(QStringLiteral("SALES"), QStringLiteral("NumberPos"), 0));
    } catch (const Exception &) {
        return 0;
    }
}

// ---- TStationEditor ----

TStationEditor::TStationEditor(TStation &station, int maxTillNumber, QWidget *owner, const TConfigList *list)
    : TFormTallricDialog(owner), FStation(station), FList(ListOf(station, list)), FMaxTillNumber(maxTillNumber)
{
    setWindowTitle(Translate(QStringLiteral("Station")));
    auto *form = new QFormLayout;
    form->addRow(Translate(QStringLiteral("Station name :")), FName = new QLineEdit);
    form->addRow(Translate(QStringLiteral("Network address :")), FAddress = new QLineEdit);
    form->addRow(Translate(QStringLiteral("Functions :")), FRoles = new QListWidget);
    form->addRow(Translate(QStringLiteral("Station ID :")), FTillNumber = new QSpinBox);
    LimitBox(FName, FList, "NAME");
    LimitBox(FAddress, FList, "ADDRESS", 6);   // the address, then ":" and up to five digits of port
    // Row and bit number are the same thing here and in TryAccept, which builds the mask back from
    // the rows. A mask of 5 (bits 0 and 2) checks the first and third rows.
    for (int bit = 0; bit < 6; ++bit) {
        auto *role = new QListWidgetItem(Translate(QString::fromLatin1(StationTypes[bit])), FRoles);
        role->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemIsSelectable);
        role->setCheckState(station.RoleMask & (1u << bit) ? Qt::Checked : Qt::Unchecked);
    }
    // Measured after the rows exist, since the height of row 0 is the unit: six rows plus the
    // frame on both sides.
    FRoles->setMaximumHeight(FRoles->sizeHintForRow(0) * 6 + 2 * FRoles->frameWidth() + 2);
    // A stored number above the highest allowed one is shown as it is, and refused on "OK".
    FTillNumber->setRange(0, qMax(maxTillNumber, station.StationID));
    // The special text replaces the lowest value, so till number 0 shows as blank. It is a space
    // because an empty text would turn the feature off.
    FTillNumber->setSpecialValueText(QStringLiteral(" "));
    // Must follow setRange: a spin box cuts a value to its range, which is 0 to 99 until set.
    FTillNumber->setValue(station.StationID);
    FName->setText(station.Name());
    if (!station.IP.isEmpty()) {
        if (station.IPPort == 0)
            station.IPPort = DefaultStationPort;
        // A port of 0 has just been replaced in the station itself, so the comparison in TryAccept
        // sees the same port as the box shows.
        FAddress->setText(station.IP + QLatin1Char(':') + QString::number(station.IPPort));
    }
    Finish(this, form, OkCancel(this, [this] { TryAccept(); }));
}

void TStationEditor::Refuse(QWidget *box)
{
    RefuseEntry(box);
}

// Checks run in a fixed order and stop at the first box that fails, so one box is reported at a
// time. The station is not touched before all of them have passed.
void TStationEditor::TryAccept()
{
    const QString name = FName->text().trimmed();
    // The name is also the station's ".srv" file in the configuration folder.
    if (name.isEmpty() || !WinPath::IsSafeComponent(name))
        return Refuse(FName);
    if (!Fits(FName, FList, "NAME", name))
        return;
    const int tillNumber = FTillNumber->value();
    // The box alone is not enough, as its range is widened for a high stored number. With a
    // maximum of 5 and a stored 9 it shows 9, and "OK" is refused until the number is 5 or less.
    if (tillNumber < 0 || tillNumber > FMaxTillNumber)
        return Refuse(FTillNumber);
    const QString text = FAddress->text();
    // The text is split at the first colon: "till1:9100" gives the address "till1" and port 9100.
    // With no colon, or no readable number after it, the port is DefaultStationPort.
    const qsizetype colon = text.indexOf(QLatin1Char(':'));
    QString address = (colon < 0 ? text : text.left(colon)).trimmed();
    // Only the part before the colon goes into the field, so only that part is measured; the six
    // extra characters allowed in the box are for the port.
    if (!Fits(FAddress, FList, "ADDRESS", address))
        return;
    int port = DefaultStationPort;
    if (colon >= 0) {
        bool ok = false;
        const int value = text.mid(colon + 1).trimmed().toInt(&ok);
        if (ok)
            port = value;
    }
    quint32 roles = 0;
    for (int bit = 0; bit < FRoles->count(); ++bit)
        if (FRoles->item(bit)->checkState() == Qt::Checked)
            roles |= 1u << bit;
    // Name and address are compared without regard to case, so retyping "Till" as "TILL" counts as
    // no change and closes the dialog as cancelled.
    if (name.compare(FStation.Name(), Qt::CaseInsensitive) == 0 && address.compare(FStation.IP, Qt::CaseInsensitive) == 0 &&
        port == FStation.IPPort && roles == FStation.RoleMask && tillNumber == FStation.StationID)
        return reject();
    const auto put = [this](const QString &n, int till, const QString &ip, int ipPort, quint32 mask) {
        FStation.SetName(n);
        FStation.StationID = till;
        FStation.IP = ip;
        FStation.IPPort = ipPort;
        FStation.RoleMask = mask;
    };
    // The second lambda copies the old values when it is built, before the first one can run.
    // Captured by reference, they would already be the new values by the time they are needed.
    if (!StoreEntered([&] { put(name, tillNumber, address, port, roles); },
                      [put, n = FStation.Name(), till = FStation.StationID, ip = FStation.IP, ipPort = FStation.IPPort,
                       mask = FStation.RoleMask] { put(n, till, ip, ipPort, mask); },
                      FStore))
        return;
    accept();
}

// ---- TConfPortEditor ----

TConfPortEditor::TConfPortEditor(TPort &port, QWidget *owner, const TConfigList *list)
    : TFormTallricDialog(owner), FPort(port), FList(ListOf(port, list))
{
    setWindowTitle(Translate(QStringLiteral("Port")));
    auto *form = new QFormLayout;
    form->addRow(Translate(QStringLiteral("Port name :")), FName = new QLineEdit);
    form->addRow(Translate(QStringLiteral("Port type :")), FType = ChoiceBox(PortTypes));

    FSerialPort = new QComboBox;
    for (int n = 1; n <= 32; ++n)
        FSerialPort->addItem(QStringLiteral("COM") + QString::number(n));
    FBaud = new QComboBox;
    for (int rate : BaudRates)
        FBaud->addItem(QString::number(rate));
    FDataBits = new QComboBox;
    for (int bits : DataBits)
        FDataBits->addItem(QString::number(bits));
    FStopBits = ChoiceBox(StopType);
    FParity = ChoiceBox(ParityType);
    FFlow = ChoiceBox(FlowType);
    auto *serial = new QGroupBox;
    auto *serialForm = new QFormLayout(serial);
    serialForm->addRow(Translate(QStringLiteral("Port :")), FSerialPort);
    serialForm->addRow(Translate(QStringLiteral("Bits per second :")), FBaud);
    serialForm->addRow(Translate(QStringLiteral("Data bits :")), FDataBits);
    serialForm->addRow(Translate(QStringLiteral("Stop bits :")), FStopBits);
    serialForm->addRow(Translate(QStringLiteral("Parity :")), FParity);
    serialForm->addRow(Translate(QStringLiteral("Flow control :")), FFlow);

    FParallelPort = new QComboBox;
    for (int n = 1; n <= 4; ++n)
        FParallelPort->addItem(QStringLiteral("LPT") + QString::number(n));
    auto *parallel = new QGroupBox;
    auto *parallelForm = new QFormLayout(parallel);
    parallelForm->addRow(Translate(QStringLiteral("Port :")), FParallelPort);

    auto *other = new QGroupBox;
    auto *otherForm = new QFormLayout(other);
    otherForm->addRow(Translate(QStringLiteral("Parameters :")), FParams = new QLineEdit);

    LimitBox(FName, FList, "NAME");
    LimitBox(FParams, FList, "PARAM");
    FGroups = new QStackedWidget;
    // The order of these pages has to match the numbers LayoutOf returns, because ApplyLayout uses
    // the layout as the page index.
    FGroups->addWidget(serial);
    FGroups->addWidget(parallel);
    FGroups->addWidget(other);
    form->addRow(FGroups);

    // Showing: the stored values, before the boxes start copying their choices into the name.
    ChooseIndex(FType, port.PortType);
    // Must come before the name is set: for a serial or parallel port ApplyLayout copies the port
    // box's current text into the name box, and the stored name then replaces it.
    ApplyLayout(LayoutOf(port.PortType), false);
    FName->setText(port.Name());
    // A stored name outside COM1 to COM32 is not found and leaves the box without a choice. The
    // baud rate and data bits behave the same way when their number is not offered.
    FSerialPort->setCurrentIndex(FSerialPort->findText(port.Name(), Qt::MatchExactly | Qt::MatchCaseSensitive));
    FBaud->setCurrentIndex(FBaud->findText(QString::number(port.BaudRate), Qt::MatchExactly));
    FDataBits->setCurrentIndex(FDataBits->findText(QString::number(port.DataBits), Qt::MatchExactly));
    ChooseIndex(FStopBits, port.Stopbits);
    ChooseIndex(FParity, port.Parity);
    ChooseIndex(FFlow, port.FlowControl);
    // Filling the box made LPT1 current. With that cleared, switching to the parallel type empties
    // the name, and "OK" is refused until a port is chosen.
    FParallelPort->setCurrentIndex(-1);
    FParams->setText(port.Params);

    connect(FType, &QComboBox::currentIndexChanged, this, [this](int type) {
        // Only a change of layout resets the name. Moving between two types that share layout 2
        // keeps what was typed.
        if (const int layout = LayoutOf(type); layout != FLayout)
            ApplyLayout(layout, true);
    });
    for (QComboBox *box : {FSerialPort, FParallelPort})
        connect(box, &QComboBox::currentIndexChanged, this, [this, box](int index) {
            // An index of -1 means the choice was cleared, and the name is then left alone.
            if (index >= 0)
                FName->setText(box->currentText());
        });
    Finish(this, form, OkCancel(this, [this] { TryAccept(); }));
}

int TConfPortEditor::LayoutOf(int portType)
{
    return portType == ptCom ? 0 : portType == ptLpt ? 1 : 2;
}

// In layouts 0 and 1 the name is read-only and follows the port box; in layout 2 it is typed.
// `emptyName` is true when the user switches the type, so that a name such as "COM3" does not stay
// behind on a port that is neither serial nor parallel.
void TConfPortEditor::ApplyLayout(int layout, bool emptyName)
{
    FLayout = layout;
    FGroups->setCurrentIndex(layout);
    FName->setReadOnly(layout != 2);
    if (layout == 0)
        FName->setText(FSerialPort->currentText());
    else if (layout == 1)
        FName->setText(FParallelPort->currentText());
    else if (emptyName)
        FName->clear();
}

void TConfPortEditor::Refuse(QWidget *box)
{
    RefuseEntry(box);
}

void TConfPortEditor::TryAccept()
{
    const QString name = FName->text().trimmed();
    // A read-only name comes from the port box: that is the box to fix.
    if (name.isEmpty())
        return Refuse(FLayout == 0 ? FSerialPort : FLayout == 1 ? FParallelPort : static_cast<QWidget *>(FName));
    const int type = FType->currentIndex();
    if (type < 0)
        return Refuse(FType);
    // The parameters are measured only for types that store them from the box; for serial and
    // parallel ports that box is on a hidden page.
    if (!Fits(FName, FList, "NAME", name) || (type != ptCom && type != ptLpt && !Fits(FParams, FList, "PARAM", FParams->text())))
        return;
    bool changed = name.compare(FPort.Name(), Qt::CaseInsensitive) != 0 || type != FPort.PortType;
    int baud = 0, dataBits = 0;
    if (type == ptCom) {
        // A name alone does not prove a choice: a stored "COM40" fills the name box while the port
        // box has nothing selected.
        if (FSerialPort->currentIndex() < 0)
            return Refuse(FSerialPort);
        if (!ChosenNumber(FBaud, baud))
            return Refuse(FBaud);
        if (!ChosenNumber(FDataBits, dataBits))
            return Refuse(FDataBits);
        for (QComboBox *box : {FStopBits, FParity, FFlow})
            if (box->currentIndex() < 0)
                return Refuse(box);
        changed = changed || baud != FPort.BaudRate || dataBits != FPort.DataBits || FStopBits->currentIndex() != FPort.Stopbits ||
                  FParity->currentIndex() != FPort.Parity || FFlow->currentIndex() != FPort.FlowControl;
    }
    if (!changed)
        changed = FParams->text().compare(FPort.Params, Qt::CaseInsensitive) != 0;
    if (!changed)
        return reject();
    // Only the fields of the chosen type are written. A serial port keeps its old Params, a
    // parallel one has them cleared, and other types take the box's text but leave the serial
    // settings as they were.
    const auto putEntered = [&] {
        FPort.SetName(name);
        FPort.PortType = TPortType(type);
        if (type == ptCom) {
            FPort.BaudRate = baud;
            FPort.DataBits = dataBits;
            FPort.Stopbits = FStopBits->currentIndex();
            FPort.Parity = FParity->currentIndex();
            FPort.FlowControl = FFlow->currentIndex();
        } else if (type == ptLpt) {
            FPort.Params.clear();
        } else {
            FPort.Params = FParams->text();
        }
    };
    // The copy has to be taken before StoreEntered applies the new values, as it is what a failed
    // write is undone from.
    TPort stored;
    stored.Assign(FPort);
    if (!StoreEntered(putEntered, [&] { FPort.Assign(stored); }, FStore))
        return;
    accept();
}

// ---- TDeviceEditor ----

TDeviceEditor::TDeviceEditor(TDevice &device, TConfigListOf<TDeviceType> &types, QWidget *owner, const TConfigList *list)
    : TFormTallricDialog(owner), FDevice(device), FTypes(types), FList(ListOf(device, list))
{
    setWindowTitle(Translate(QStringLiteral("Device")));
    auto *form = new QFormLayout;
    form->addRow(Translate(QStringLiteral("Device name :")), FName = new QLineEdit);
    form->addRow(Translate(QStringLiteral("Device type :")), FType = new QComboBox);
    form->addRow(FDamaged = new QCheckBox(Translate(QStringLiteral("Damaged"))));
    LimitBox(FName, FList, "NAME");
    int chosen = -1;
    // Rows follow the order of `types`, and TryAccept turns the chosen row back into a type by
    // index, so the list must not change while the dialog is open. A device whose type is not in
    // the list starts with no choice.
    for (int i = 0; i < types.Count(); ++i) {
        FType->addItem(types[i]->Name());
        if (types[i] == device.DeviceType)
            chosen = i;
    }
    FType->setCurrentIndex(chosen);
    FName->setText(device.Name());
    FDamaged->setChecked(device.Damage);
    Finish(this, form, OkCancel(this, [this] { TryAccept(); }));
}

void TDeviceEditor::TryAccept()
{
    const QString name = FName->text().trimmed();
    if (name.isEmpty())
        return RefuseEntry(FName);
    if (!Fits(FName, FList, "NAME", name))
        return;
    const int index = FType->currentIndex();
    if (index < 0 || index >= FTypes.Count())
        return RefuseEntry(FType);
    TDeviceType *type = FTypes[index];
    // Unlike in the station and port dialogs, the name is compared exactly, so a change of letter
    // case alone is saved. The type is compared by pointer, not by ID.
    if (name == FDevice.Name() && type == FDevice.DeviceType && FDamaged->isChecked() == FDevice.Damage)
        return reject();
    TDevice stored;
    stored.Assign(FDevice);
    // Kept aside on its own and put back after Assign, so undoing a failed write does not depend
    // on Assign carrying this flag.
    const bool storedDamage = FDevice.Damage;
    const auto putEntered = [&] {
        FDevice.SetName(name);
        // The pointer and the ID describe the same type and have to change together.
        FDevice.DeviceType = type;
        FDevice.DeviceTypeID = type->ID();
        FDevice.Damage = FDamaged->isChecked();
    };
    const auto putBack = [&] {
        FDevice.Assign(stored);
        FDevice.Damage = storedDamage;
    };
    if (!StoreEntered(putEntered, putBack, FStore))
        return;
    accept();
}

// ---- TLogicalDeviceEditor ----

TLogicalDeviceEditor::TLogicalDeviceEditor(TFuncDevice &assignment, QWidget *owner, const TConfigList *list)
    : TFormTallricDialog(owner), FAssignment(assignment), FList(ListOf(assignment, list))
{
    setWindowTitle(Translate(QStringLiteral("Device")));
    auto *form = new QFormLayout;
    form->addRow(Translate(QStringLiteral("Device name :")), FName = new QLineEdit);
    form->addRow(Translate(QStringLiteral("Device driver :")), FDriver = new QComboBox);
    form->addRow(Translate(QStringLiteral("Form name :")), FForm = new QComboBox);
    LimitBox(FName, FList, "NAME");
    for (const auto &[box, names] : {std::pair{FDriver, DriversList()}, std::pair{FForm, FormsList()}}) {
        // A copy is sorted for display, so the shared list keeps the folder's order.
        QStringList sorted = names;
        sorted.sort(Qt::CaseInsensitive);
        box->addItems(sorted);
    }
    FName->setText(assignment.Name());
    // A stored file name that is no longer in the list, or differs in letter case, shows as no
    // choice. For the driver this means "OK" is refused until one is picked.
    FDriver->setCurrentIndex(FDriver->findText(assignment.Driver, Qt::MatchExactly | Qt::MatchCaseSensitive));
    FForm->setCurrentIndex(FForm->findText(assignment.Form, Qt::MatchExactly | Qt::MatchCaseSensitive));
    Finish(this, form, OkCancel(this, [this] { TryAccept(); }));
}

// The name and driver are required, but the form may stay unchosen and is then stored as an empty
// text. There is no comparison with the old values, so a valid "OK" writes the assignment even
// when nothing was changed.
void TLogicalDeviceEditor::TryAccept()
{
    const QString name = FName->text().trimmed();
    if (name.isEmpty())
        return RefuseEntry(FName);
    if (FDriver->currentIndex() < 0)
        return RefuseEntry(FDriver);
    // The file names come from the folder: one the fields cannot hold is refused, never cut.
    if (!Fits(FName, FList, "NAME", name) || !Fits(FDriver, FList, "DRIVER", FDriver->currentText()) ||
        !Fits(FForm, FList, "FORM", FForm->currentText()))
        return;
    const auto put = [this](const QString &n, const QString &driver, const QString &form) {
        FAssignment.SetName(n);
        FAssignment.Driver = driver;
        FAssignment.Form = form;
    };
    // As in the station dialog, the old values are copied into the undo step before the new ones
    // are applied.
    if (!StoreEntered([&] { put(name, FDriver->currentText(), FForm->currentText()); },
                      [put, n = FAssignment.Name(), driver = FAssignment.Driver, form = FAssignment.Form] { put(n, driver, form); },
                      FStore))
        return;
    accept();
}

// ---- the editing functions ----

bool DoEditStation(TStation &station, const TConfigList *list, const TConfigStore &store)
{
    // Without program data the folder is empty and the maximum becomes 0.
    TStationEditor editor(station, MaxTillNumber(DravikData() ? DravikData()->IniPath : QString()),
                          QApplication::activeWindow(), list);
    return RunEditor(editor, store);
}

bool DoEditPort(TPort &port, const TConfigList *list, const TConfigStore &store)
{
    TConfPortEditor editor(port, QApplication::activeWindow(), list);
    return RunEditor(editor, store);
}

bool DoEditDevice(TDevice &device, TConfigListOf<TDeviceType> &types, const TConfigList *list, const TConfigStore &store)
{
    TDeviceEditor editor(device, types, QApplication::activeWindow(), list);
    return RunEditor(editor, store);
}

// True here means that "OK" went through, not that a value differs from before.
bool ChangeLogDevice(TFuncDevice &assignment, const TConfigList *list, const TConfigStore &store)
{
    TLogicalDeviceEditor editor(assignment, QApplication::activeWindow(), list);
    return RunEditor(editor, store);
}
