/*
 * Lets the user enter or change one product group and stores it. The constructor builds the form
 * and fills its lists once; Add and Change then load a group into the controls, remember what was
 * loaded and run the dialog. On OK, TryAccept checks the input, builds a copy of the group from
 * the controls and passes it to SaveGroup, and the caller's group is updated only when that save
 * did not fail. Business units and printers that are not listed keep their stored bits throughout.
 * The colour boxes extend a fixed palette with freely chosen colours.
 */
#include "products/GroupDlg.h"

#include "core/AccountLookup.h"
#include "core/Accounts.h"
#include "core/DataHelpers.h"
#include "core/DravikData.h"
#include "core/MessageBoxes.h"
#include "core/MoneyHelpers.h"
#include "core/PosList.h"
#include "foundation/LanguageManager.h"
#include "foundation/logging.h"
#include "platform/db/Table.h"
#include "products/GroupStore.h"
#include "products/GroupsList.h"
#include "platform/ui/Refusal.h"

#include <QApplication>
#include <QCheckBox>
#include <QColorDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <optional>

namespace GroupDlgDetail {

constexpr int GroupNameMaxLength = 42;
// Stored as an int where the other entries store a QColor; the type of the item data is what tells
// this entry from a real colour.
constexpr int MoreColorsItem = -1;

QString GroupTr(const char *text)
{
    return Translate(QString::fromLatin1(text));
}

// The border keeps a white swatch visible on a white list. A one pixel pen draws a rectangle one
// pixel wider and higher than its size, so 15 by 11 just covers the 16 by 12 picture.
QIcon ColorSwatch(const QColor &color)
{
    QPixmap picture(16, 12);
    picture.fill(color);
    QPainter painter(&picture);
    painter.setPen(Qt::darkGray);
    painter.drawRect(0, 0, picture.width() - 1, picture.height() - 1);
    return QIcon(picture);
}

// A table of the folder, read-only, with `read` run on it; false when it can not be opened.
bool ReadGroupSideTable(const QString &folder, const QString &name, const std::function<void(TTable &)> &read)
{
    // The try block also covers the callback: when `read` throws halfway, the entries it has
    // already added stay and the answer is still false. A missing table or an empty folder gives
    // false without a log line.
    try {
        TTable table;
        table.SetDatabaseName(folder);
        table.SetTableName(name);
        table.SetReadOnly(true);
        if (folder.isEmpty() || !table.Exists())
            return false;
        table.Open();
        read(table);
        return true;
    } catch (const std::exception &e) {
        Logger()->Log(QStringLiteral("%1 could not be read for the group dialog: %2").arg(name, QString::fromUtf8(e.what())), ltWarning);
        return false;
    }
}

// The upmark as the dialog shows it: two decimals and a percent sign.
QString GroupUpmarkText(Money upmark)
{
    return upmark.ToString(2) + QStringLiteral(" %");
}

// Reads "12.5", "12.50 %", "12,5%"; false for anything else.
bool ReadGroupUpmark(const QString &text, Money &upmark)
{
    // Trimmed twice, because a blank may stand before the percent sign: "12.50 % " becomes "12.50
    // %", then "12.50 " and finally "12.50". The out value is overwritten even when parsing fails,
    // so a caller must check the result before using it.
    QString plain = text.trimmed();
    if (plain.endsWith(QLatin1Char('%')))
        plain.chop(1);
    bool ok = false;
    upmark = Money::Parse(QStringView(plain).trimmed(), &ok);
    return ok;
}

qint64 GroupUserUnits()
{
    return qint64(DravikSettings().CurrentUserBU);   // widened with its sign: -1 is every unit
}

} // namespace GroupDlgDetail

using namespace GroupDlgDetail;

// ---- TGroupColorBox ----

TGroupColorBox::TGroupColorBox(QWidget *parent) : QComboBox(parent)
{
    const std::pair<const char *, QColor> standard[] = {
        {"Black", Qt::black},         {"Maroon", QColor(0x80, 0, 0)},    {"Green", QColor(0, 0x80, 0)},
        {"Olive", QColor(0x80, 0x80, 0)}, {"Navy", QColor(0, 0, 0x80)},  {"Purple", QColor(0x80, 0, 0x80)},
        {"Teal", QColor(0, 0x80, 0x80)}, {"Gray", QColor(0x80, 0x80, 0x80)}, {"Silver", QColor(0xC0, 0xC0, 0xC0)},
        {"Red", Qt::red},             {"Lime", Qt::green},               {"Yellow", Qt::yellow},
        {"Blue", Qt::blue},           {"Fuchsia", Qt::magenta},          {"Aqua", Qt::cyan},
        {"White", Qt::white},
    };
    for (const auto &[name, color] : standard)
        addItem(ColorSwatch(color), GroupTr(name), color);
    // Must stay the last entry, since SetColor inserts new colours just before the end.
    addItem(GroupTr("more colors"), MoreColorsItem);
    // Kept in a replaceable function so that the picker can be swapped. QColorDialog returns an
    // invalid colour when it is cancelled, and Chosen relies on that.
    AskColor = [this](const QColor &current) { return QColorDialog::getColor(current, this); };
    // The activated signal comes from a user's choice only, so the setCurrentIndex calls in
    // SetColor and Chosen do not lead back into Chosen.
    connect(this, &QComboBox::activated, this, &TGroupColorBox::Chosen);
    FLastIndex = 0;
    setCurrentIndex(0);
}

// An invalid colour is returned when the current entry carries no colour, as for the last one.
QColor TGroupColorBox::Color() const
{
    const QVariant data = currentData();
    return data.typeId() == QMetaType::QColor ? data.value<QColor>() : QColor();
}

// Selects the entry with this colour, or adds one named by its hex value. With the 16 standard
// colours, the first new one goes to index 16 and the "more colors" entry moves to 17. FLastIndex
// follows in both cases, because it is the entry Chosen returns to after a cancelled pick.
void TGroupColorBox::SetColor(const QColor &color)
{
    for (int i = 0; i < count(); ++i) {
        const QVariant data = itemData(i);
        if (data.typeId() == QMetaType::QColor && data.value<QColor>() == color) {
            setCurrentIndex(i);
            FLastIndex = i;
            return;
        }
    }
    const int at = count() - 1;   // before "more colors"
    insertItem(at, ColorSwatch(color), color.name(QColor::HexRgb).toUpper(), color);
    setCurrentIndex(at);
    FLastIndex = at;
}

void TGroupColorBox::Chosen(int index)
{
    if (itemData(index).typeId() == QMetaType::QColor) {
        FLastIndex = index;
        return;
    }
    // The box already shows "more colors" here, so the colour before it is taken from FLastIndex.
    // It is offered as the starting colour, and the same index is restored when nothing is picked.
    const QColor previous = itemData(FLastIndex).value<QColor>();
    const QColor chosen = AskColor ? AskColor(previous) : QColor();
    if (chosen.isValid())
        SetColor(chosen);
    else
        setCurrentIndex(FLastIndex);
}

// ---- TGroupDlg ----

TGroupDlg::TGroupDlg(QWidget *parent, TGroupsList *groups)
    : TFormTallricDialog(parent), FGroups(groups ? groups : GroupsList())
{
    setObjectName(QStringLiteral("TGroupDlg"));
    setWindowTitle(GroupTr("Group Information"));
    const TDravikData &settings = DravikSettings();
    FDataPath = settings.DataPath;
    // Without a retail folder of its own, the retail tables are looked for in the data folder.
    FRetailPath = settings.RetailPath.isEmpty() ? settings.DataPath : settings.RetailPath;

    NameEdit = new QLineEdit;
    NameEdit->setMaxLength(GroupNameMaxLength);
    UnitsLabel = new QLabel(GroupTr("Product units"));
    UnitsBox = new QComboBox;
    CourceLabel = new QLabel(GroupTr("Cource order"));
    CourceBox = new QComboBox;
    auto *head = new QFormLayout;
    head->addRow(GroupTr("Name"), NameEdit);
    head->addRow(UnitsLabel, UnitsBox);
    head->addRow(CourceLabel, CourceBox);

    ExportBox = new QCheckBox(GroupTr("Export group"));
    FashionBox = new QCheckBox(GroupTr("Fashion product"));
    HiddenBox = new QCheckBox(GroupTr("Hidden"));
    MessageBox = new QCheckBox(GroupTr("Message"));
    auto *flags = new QHBoxLayout;
    for (QCheckBox *box : {ExportBox, FashionBox, HiddenBox, MessageBox})
        flags->addWidget(box);
    flags->addStretch();
    // The fashion choice belongs to the fashion module's own editor: the form keeps it hidden.
    FashionBox->hide();

    auto *colors = new QGroupBox(GroupTr("Keys Colors"));
    BackgroundBox = new TGroupColorBox;
    ForegroundBox = new TGroupColorBox;
    auto *colorsForm = new QFormLayout(colors);
    colorsForm->addRow(GroupTr("Background"), BackgroundBox);
    colorsForm->addRow(GroupTr("Foreground"), ForegroundBox);

    Tabs = new QTabWidget;
    AccountsTab = new QWidget;
    SaleAccount = new TAccountLookup;
    VatAccount = new TAccountLookup;
    VatBox = new QComboBox;
    VatBox->installEventFilter(this);
    UpmarkEdit = new QLineEdit;
    auto *accounts = new QFormLayout(AccountsTab);
    accounts->addRow(GroupTr("Sale account"), SaleAccount);
    accounts->addRow(GroupTr("VAT account"), VatAccount);
    accounts->addRow(GroupTr("VAT"), VatBox);
    accounts->addRow(GroupTr("Upmark, %"), UpmarkEdit);
    Tabs->addTab(AccountsTab, GroupTr("Accounts"));

    PricesTab = new QWidget;
    PriceGrid = new QTableWidget(8, 3);
    PriceGrid->setHorizontalHeaderLabels({GroupTr("Price level"), GroupTr("Incl. VAT"), GroupTr("Excl. VAT")});
    PriceGrid->verticalHeader()->hide();
    PriceGrid->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    (new QVBoxLayout(PricesTab))->addWidget(PriceGrid);
    Tabs->addTab(PricesTab, GroupTr("Prices"));

    // Tabs are found later through indexOf on the page widget and not by a fixed number, so the
    // order of these calls decides only how they are shown.
    const auto listTab = [this](QWidget *&tab, QListWidget *&list, const char *caption) {
        tab = new QWidget;
        list = new QListWidget;
        (new QVBoxLayout(tab))->addWidget(list);
        Tabs->addTab(tab, GroupTr(caption));
    };
    listTab(PrintersTab, PrintersList, "Printers");
    listTab(BusinessUnitsTab, BusinessUnitsList, "Business units");
    listTab(DimensionsTab, DimensionsList, "Dimensions");
    Tabs->setTabVisible(Tabs->indexOf(DimensionsTab), false);

    auto *buttons = new QDialogButtonBox;
    OKButton = buttons->addButton(GroupTr("OK"), QDialogButtonBox::AcceptRole);
    CancelButton = buttons->addButton(GroupTr("Cancel"), QDialogButtonBox::RejectRole);
    OKButton->setDefault(true);
    // The dialog stays open while TryAccept returns false. When the save ran but StoreGroup
    // reported that nothing was written, it closes as Rejected, so Add and Change answer false.
    connect(buttons, &QDialogButtonBox::accepted, this, [this] {
        if (TryAccept())
            done(FNothingWritten ? Rejected : Accepted);
    });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto *root = new QVBoxLayout(this);
    root->addLayout(head);
    root->addLayout(flags);
    root->addWidget(colors);
    root->addWidget(Tabs, 1);
    root->addWidget(buttons);
    // Room for every tab caption and the whole price grid.
    resize(QSize(560, 640).expandedTo(sizeHint()));

    connect(FashionBox, &QCheckBox::toggled, this, [this] { ShowDimensionsTab(); });
    // The flags tell TryAccept whether to take the account from the lookup or to leave the stored
    // one as it is.
    SaleAccount->OnClick = [this](TAccountLookup *) { FSaleAccountTouched = true; };
    VatAccount->OnClick = [this](TAccountLookup *) { FVatAccountTouched = true; };
    FillLists();
    // Only once the price grid has its cells.
    connect(VatBox, &QComboBox::currentIndexChanged, this, [this] { ShowPrices(); });
    connect(PriceGrid, &QTableWidget::cellChanged, this, &TGroupDlg::PriceEdited);
}

TGroupDlg::~TGroupDlg() = default;

// Appends to the lists without clearing them, so it may run only once for each dialog. Each entry
// carries its ID as item data, and loading and saving work with those IDs, not with row numbers. A
// side table that can not be read leaves its list short or empty and its control disabled, and the
// dialog still opens.
void TGroupDlg::FillLists()
{
    const TDravikData &settings = DravikSettings();
    SaleAccount->SetAccountList(&Accounts());
    VatAccount->SetAccountList(&Accounts());

    const bool saleUnits = ReadGroupSideTable(FDataPath, QStringLiteral("SaleUnits.DBF"), [this](TTable &table) {
        for (table.First(); !table.Eof(); table.Next())
            UnitsBox->addItem(table.FieldByName(QStringLiteral("NAME")).AsString().trimmed(),
                              table.FieldByName(QStringLiteral("ID")).AsInteger());
    });
    UnitsBox->setEnabled(saleUnits);
    UnitsLabel->setEnabled(saleUnits);

    if (settings.RetailEnv == 1) {
        // Retail shops serve no courses.
        CourceLabel->hide();
        CourceBox->hide();
    } else {
        const bool courses = ReadGroupSideTable(FDataPath, QStringLiteral("TBLSTATE.DBF"), [this](TTable &table) {
            for (table.First(); !table.Eof(); table.Next())
                CourceBox->addItem(table.FieldByName(QStringLiteral("STATE_NAME")).AsString().trimmed(),
                                   table.FieldByName(QStringLiteral("ID")).AsInteger());
        });
        CourceBox->setEnabled(courses);
        CourceLabel->setEnabled(courses);
    }

    for (const auto &[name, id] : settings.PrintersList) {
        auto *item = new QListWidgetItem(name, PrintersList);
        item->setData(Qt::UserRole, id);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
    }

    // The codes run from 0 up to and including GetVatNumber(), so a number of 3 gives four
    // entries.
    for (int code = 0; code <= GetVatNumber(); ++code)
        VatBox->addItem(GetVatName(code), code);

    QList<std::pair<QString, int>> dimensions;
    // RetailUsed records whether the dimension table could be read. It later decides whether the
    // dimensions tab can appear and whether SaveGroup passes any dimensions. Only records with
    // parent 0 are offered.
    RetailUsed = ReadGroupSideTable(FRetailPath, QStringLiteral("Dimensions.DBF"), [&dimensions](TTable &table) {
        for (table.First(); !table.Eof(); table.Next())
            if (table.FieldByName(QStringLiteral("PARENTID")).AsInteger() == 0)
                dimensions.append({table.FieldByName(QStringLiteral("Descript")).AsString().trimmed(),
                                   table.FieldByName(QStringLiteral("ID")).AsInteger()});
    });
    if (!RetailUsed) {
        Tabs->setTabVisible(Tabs->indexOf(DimensionsTab), false);
        FashionBox->setEnabled(false);
    }
    std::stable_sort(dimensions.begin(), dimensions.end(), [](const auto &a, const auto &b) {
        return QString::localeAwareCompare(a.first, b.first) < 0;
    });
    for (const auto &[name, id] : dimensions) {
        auto *item = new QListWidgetItem(name, DimensionsList);
        item->setData(Qt::UserRole, id);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
    }

    FUpdatingPrices = true;
    for (int level = 1; level <= 8; ++level) {
        auto *name = new QTableWidgetItem(PriceLevelName(level));
        // The level name is fixed; only the two price columns can be edited. Level 1 stands in row
        // 0, which matches Prices[0].
        name->setFlags(name->flags() & ~Qt::ItemIsEditable);
        PriceGrid->setItem(level - 1, 0, name);
        for (int column = 1; column <= 2; ++column) {
            auto *cell = new QTableWidgetItem;
            cell->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            PriceGrid->setItem(level - 1, column, cell);
        }
    }
    FUpdatingPrices = false;

    // The units of the user, and the common unit 0, sorted by name.
    QList<std::pair<QString, int>> units;
    if (const TPosList *stations = settings.PosStations())
        for (const auto &unit : stations->Businesses)
            if (unit->ID == 0 || GroupStore::UserSeesBusinessUnit(unit->ID, GroupUserUnits()))
                units.append({unit->Name, unit->ID});
    std::stable_sort(units.begin(), units.end(), [](const auto &a, const auto &b) {
        return QString::localeAwareCompare(a.first, b.first) < 0;
    });
    for (const auto &[name, id] : units) {
        auto *item = new QListWidgetItem(name, BusinessUnitsList);
        item->setData(Qt::UserRole, id);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
    }
}

// The group must outlive the dialog's run, because LoadGroup keeps a pointer to it and TryAccept
// writes the result through that pointer.
bool TGroupDlg::Add(TGroupData &group)
{
    LoadGroup(group, true);
    return exec() == QDialog::Accepted;
}

bool TGroupDlg::Change(TGroupData &group)
{
    LoadGroup(group, false);
    return exec() == QDialog::Accepted;
}

// IDs come in list order. The comparisons with the FLoaded lists depend on this: the items are not
// moved after FillLists, so equal lists mean that no tick has changed.
QList<int> TGroupDlg::CheckedIDs(const QListWidget *list) const
{
    QList<int> ids;
    for (int i = 0; i < list->count(); ++i)
        if (list->item(i)->checkState() == Qt::Checked)
            ids << list->item(i)->data(Qt::UserRole).toInt();
    return ids;
}

// Sets every item, so ticks of a group loaded earlier are removed. An ID without an item in the
// list is passed over.
void TGroupDlg::CheckIDs(QListWidget *list, const QList<int> &ids)
{
    for (int i = 0; i < list->count(); ++i)
        list->item(i)->setCheckState(ids.contains(list->item(i)->data(Qt::UserRole).toInt()) ? Qt::Checked : Qt::Unchecked);
}

// Matches by prefix: with key 01, a product whose C_GROUP is 0103 counts as well. A table that can
// not be read, or that has no such field, gives false.
bool TGroupDlg::ProductsInGroup(const QString &key) const
{
    bool found = false;
    ReadGroupSideTable(FDataPath, QStringLiteral("PRODUCT.DBF"), [&found, &key](TTable &table) {
        if (!table.FindField(QStringLiteral("C_GROUP")))
            return;
        // Narrowed through an index on the group when the table has one; else every record is read.
        for (const TIndexDef &index : table.IndexDefinitions()) {
            // An index may be described by its expression or only by its field list, so the fields
            // stand in when the expression is empty.
            const QString expression = (index.Expression.isEmpty() ? index.Fields : index.Expression).trimmed().toUpper();
            if (expression.startsWith(QStringLiteral("C_GROUP"))) {
                table.SetIndexName(index.Name);
                // FindNearest may stop at the next higher key when there is no match, so the
                // record it lands on still has to be tested for the prefix.
                table.FindNearest({key});
                found = !table.Eof() && table.FieldByName(QStringLiteral("C_GROUP")).AsString().startsWith(key);
                return;
            }
        }
        found = table.Locate(QStringLiteral("C_GROUP"), {key}, loPartialKey);
    });
    return found;
}

// Fills every control from the group and then records the loaded state, which TryAccept and
// SaveGroup compare with. Each FLoaded value must be taken after its control is set; taken
// earlier, it would make an untouched field look edited.
void TGroupDlg::LoadGroup(TGroupData &group, bool newGroup)
{
    GroupData = &group;
    NewGroup = newGroup;
    NameEdit->setText(group.Name());
    SaleAccount->SetAccountID(group.n_SaleAccount);
    VatAccount->SetAccountID(group.n_VatAccount);
    // Reset after both lookups are filled, so that loading can not count as a choice of the user.
    FSaleAccountTouched = FVatAccountTouched = false;
    VatBox->setCurrentIndex(VatBox->findData(group.n_Vat));
    MessageBox->setChecked(group.l_Message);
    HiddenBox->setChecked(group.l_Hidden);
    UnitsBox->setCurrentIndex(UnitsBox->findData(group.n_Units));
    // Kept as text because the edit shows two decimals only. When the text is unchanged on OK, the
    // stored number is used as it is, with any further decimals.
    FLoadedUpmark = GroupUpmarkText(group.n_Upmark);
    UpmarkEdit->setText(FLoadedUpmark);
    const quint32 printers = quint32(GetBinaryPrintersMask(group.c_Print));
    for (int i = 0; i < PrintersList->count(); ++i) {
        const int device = PrintersList->item(i)->data(Qt::UserRole).toInt();
        // Device n uses bit n - 1, so a mask of 5 ticks devices 1 and 3. The range test keeps the
        // shift within 32 bits, and the unsigned 1 makes device 32 valid too.
        const bool ticked = device >= 1 && device <= 32 && (printers & (quint32(1) << (device - 1)));
        PrintersList->item(i)->setCheckState(ticked ? Qt::Checked : Qt::Unchecked);
    }
    FLoadedPrinters = CheckedIDs(PrintersList);
    BackgroundBox->SetColor(group.BColor);
    ForegroundBox->SetColor(group.FColor);

    CheckIDs(DimensionsList, RetailUsed ? GroupStore::ReadGroupDimensions(FRetailPath, group.KeyStr) : QList<int>());

    // A new group, or one without a key, is not looked up. With products in the group, the fashion
    // choice is locked below.
    ProductInGroup = !newGroup && !group.KeyStr.isEmpty() && ProductsInGroup(group.KeyStr);
    if (group.Fashion < 0) {
        FashionBox->setChecked(false);
        FashionBox->setEnabled(false);
    } else {
        FashionBox->setChecked(group.Fashion != 0);
        FashionBox->setEnabled(!ProductInGroup);
    }
    ShowDimensionsTab();
    FLoadedDimensions = CheckedIDs(DimensionsList);
    FLoadedFashion = FashionBox->isChecked();

    const bool prices = FGroups && FGroups->PricesUsed;
    Tabs->setTabVisible(Tabs->indexOf(PricesTab), prices);
    // The VAT choice above may already have redrawn the grid with the prices of the group before.
    // It redraws nothing when the rate stays the same, so the explicit ShowPrices call after this
    // copy is needed.
    Prices = group.Prices;
    ShowPrices();

    Tabs->setCurrentIndex(0);
    // A negative value disables the box, and TryAccept turns a disabled box back into -1. The
    // export flag makes the same round trip.
    if (group.CourceOrder < 0) {
        CourceLabel->setEnabled(false);
        CourceBox->setEnabled(false);
        CourceBox->setCurrentIndex(-1);
    } else {
        CourceLabel->setEnabled(true);
        CourceBox->setEnabled(true);
        CourceBox->setCurrentIndex(CourceBox->findData(group.CourceOrder));
    }
    if (group.Exported < 0) {
        ExportBox->setChecked(false);
        ExportBox->setEnabled(false);
    } else {
        ExportBox->setEnabled(true);
        ExportBox->setChecked(group.Exported != 0);
    }

    const bool units = FGroups && FGroups->BUnitUsed;
    Tabs->setTabVisible(Tabs->indexOf(BusinessUnitsTab), units);
    BU = group.binBU();
    for (int i = 0; i < BusinessUnitsList->count(); ++i) {
        QListWidgetItem *item = BusinessUnitsList->item(i);
        const int unit = item->data(Qt::UserRole).toInt();
        // Unit 0, the common unit, stands for groups of no unit.
        const bool ticked = unit == 0 ? (BU == 0 || (quint64(BU) & GroupStore::BusinessUnitBit(0)))
                                      : (quint64(BU) & GroupStore::BusinessUnitBit(unit)) != 0;
        item->setCheckState(ticked ? Qt::Checked : Qt::Unchecked);
    }
    FLoadedUnits = CheckedIDs(BusinessUnitsList);
    NameEdit->setFocus();
}

void TGroupDlg::ShowDimensionsTab()
{
    const int tab = Tabs->indexOf(DimensionsTab);
    // isHidden tells whether the box itself was hidden. isVisible would not do here, since
    // LoadGroup calls this before the dialog is on screen, when no control is visible yet.
    const bool shown = RetailUsed && !FashionBox->isHidden() && FashionBox->isChecked();
    // The current tab is left first, so that the dialog does not stand on a page that is about to
    // disappear.
    if (!shown && Tabs->currentIndex() == tab)
        Tabs->setCurrentIndex(0);
    Tabs->setTabVisible(tab, shown);
}

// Prices holds the amounts with VAT, and the second price column is worked out from them. A change
// of rate therefore keeps the price with VAT and moves the one without. With no rate chosen, code
// 0 is used.
void TGroupDlg::ShowPrices()
{
    const int vat = VatBox->currentIndex() >= 0 ? VatBox->currentData().toInt() : 0;
    // Setting the cell texts emits cellChanged; the flag keeps PriceEdited from taking them for
    // input.
    FUpdatingPrices = true;
    for (int level = 0; level < 8; ++level) {
        PriceGrid->item(level, 1)->setText(Prices[size_t(level)].ToString(2));
        PriceGrid->item(level, 2)->setText(PriceWithoutVAT(vat, Prices[size_t(level)]).ToString(2));
    }
    FUpdatingPrices = false;
}

// Whichever column was edited, the price is stored with VAT: column 1 as typed, column 2 through
// PriceWithVAT.
void TGroupDlg::PriceEdited(int row, int column)
{
    if (FUpdatingPrices || row < 0 || row >= 8 || (column != 1 && column != 2))
        return;
    const int vat = VatBox->currentIndex() >= 0 ? VatBox->currentData().toInt() : 0;
    bool ok = false;
    const Money entered = Money::Parse(QStringView(PriceGrid->item(row, column)->text()).trimmed(), &ok);
    if (ok)
        Prices[size_t(row)] = column == 1 ? entered : PriceWithVAT(vat, entered);
    else
        QApplication::beep();
    // Both cells are written again in every case. This brings the other column in line and the
    // typed text to two decimals, and after a text that is no number it puts the old price back.
    FUpdatingPrices = true;
    PriceGrid->item(row, 1)->setText(Prices[size_t(row)].ToString(2));
    PriceGrid->item(row, 2)->setText(PriceWithoutVAT(vat, Prices[size_t(row)]).ToString(2));
    FUpdatingPrices = false;
}

bool TGroupDlg::eventFilter(QObject *watched, QEvent *event)
{
    // Escape in the VAT list clears the choice instead of closing the dialog.
    if (watched == VatBox && event->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape) {
        // With no entry chosen, TryAccept leaves the stored rate alone, while the price grid is
        // redrawn with code 0.
        VatBox->setCurrentIndex(-1);
        return true;
    }
    return TFormTallricDialog::eventFilter(watched, event);
}

// Example: the group has units 2 and 5, the user sees 2 and 3 and leaves only 3 ticked. The ticked
// bits give 3, the stored bits outside the list give 5, and the result is 3 and 5.
qint64 TGroupDlg::BusinessUnitMask() const
{
    quint64 ticked = 0, listed = 0;
    for (int i = 0; i < BusinessUnitsList->count(); ++i) {
        const QListWidgetItem *item = BusinessUnitsList->item(i);
        const quint64 bit = GroupStore::BusinessUnitBit(item->data(Qt::UserRole).toInt());
        listed |= bit;
        if (item->checkState() == Qt::Checked)
            ticked |= bit;
    }
    // Units the user can not see (and units that are not set up) keep their state.
    return qint64(ticked | (quint64(BU) & ~listed));
}

void TGroupDlg::Refuse(QWidget *control, const QString &reason)
{
    RefuseField(control, reason);
}

bool TGroupDlg::TryAccept()
{
    if (!GroupData || !FGroups)
        return false;
    if (NameEdit->text().trimmed().isEmpty()) {
        Refuse(NameEdit, Translate(QStringLiteral("Enter a name for the group.")));
        return false;
    }
    const bool units = FGroups->BUnitUsed;
    const qint64 mask = BusinessUnitMask();
    // An unlisted unit that the group keeps also counts, so the mask can be above 0 with nothing
    // ticked.
    if (units && mask == 0) {
        Refuse(BusinessUnitsList, Translate(QStringLiteral("Tick at least one business unit.")));
        return false;
    }
    // Starts from the stored value, which stays in use when the text was not edited; parsing runs
    // only for a changed text.
    Money upmark = GroupData->n_Upmark;
    if (UpmarkEdit->text() != FLoadedUpmark && !ReadGroupUpmark(UpmarkEdit->text(), upmark)) {
        Refuse(UpmarkEdit, Translate(QStringLiteral("Enter the upmark as a number.")));
        return false;
    }

    // The values go to a copy first: a save that fails leaves the group as it was.
    TGroupData work;
    work.Assign(*GroupData);
    work.SetID(GroupData->ID());
    work.SetParentID(GroupData->ParentID());
    work.KeyStr = GroupData->KeyStr;
    work.SaleProduct = GroupData->SaleProduct;
    work.SetName(NameEdit->text().trimmed());
    // With the same ticks as loaded, the stored text goes back unchanged, so saving some other
    // field does not rewrite the units.
    if (units)
        work.SetBU(CheckedIDs(BusinessUnitsList) == FLoadedUnits ? GroupData->BU() : mask == 0 ? QString() : QString::number(mask));
    // An ID that the box does not list leaves it without a choice, and the copy then keeps its own
    // value.
    if (UnitsBox->currentIndex() >= 0)
        work.n_Units = UnitsBox->currentData().toInt();
    if (FSaleAccountTouched)
        work.n_SaleAccount = SaleAccount->GetAccountID();
    if (FVatAccountTouched)
        work.n_VatAccount = VatAccount->GetAccountID();
    // A stored rate the list no longer has is kept rather than turned into 0.
    if (VatBox->currentIndex() >= 0)
        work.n_Vat = VatBox->currentData().toInt();
    const QList<int> printers = CheckedIDs(PrintersList);
    // Example: the stored mask is 13, for devices 1, 3 and 4, and the list has 1, 2 and 3.
    // Unticking 1 gives ticked 4 and listed 7; 13 without the listed bits is 8, so 12 is stored.
    // Mask 0 is stored as an empty text.
    if (printers != FLoadedPrinters) {
        // Devices that are not listed keep their bits.
        quint32 listed = 0, ticked = 0;
        for (int i = 0; i < PrintersList->count(); ++i) {
            const int device = PrintersList->item(i)->data(Qt::UserRole).toInt();
            const quint32 bit = device >= 1 && device <= 32 ? quint32(1) << (device - 1) : 0;
            listed |= bit;
            if (printers.contains(device))
                ticked |= bit;
        }
        const quint32 value = ticked | (quint32(GetBinaryPrintersMask(GroupData->c_Print)) & ~listed);
        work.c_Print = value == 0 ? QString() : QString::number(value);
    }
    work.BColor = BackgroundBox->Color();
    work.FColor = ForegroundBox->Color();
    work.l_Message = MessageBox->isChecked();
    work.l_Hidden = HiddenBox->isChecked();
    if (FGroups->PricesUsed)
        work.Prices = Prices;
    work.n_Upmark = upmark;
    work.Fashion = FashionBox->isChecked() ? 1 : FashionBox->isEnabled() ? 0 : -1;
    work.CourceOrder = CourceBox->isEnabled() ? (CourceBox->currentIndex() >= 0 ? CourceBox->currentData().toInt() : 0) : -1;
    work.Exported = !ExportBox->isEnabled() ? -1 : ExportBox->isChecked() ? 1 : 0;
    work.l_Deleted = false;   // saving a deleted group restores it
    if (!SaveGroup(work))
        return false;

    // Copied back only after a save that did not fail. The key and the ID are read from the copy,
    // because SaveGroup receives it as changeable and may have set them.
    GroupData->Assign(work);
    GroupData->SetName(work.Name());
    GroupData->KeyStr = work.KeyStr;
    if (GroupData->ID() != work.ID())
        GroupData->SetID(work.ID());
    return true;
}

// Writes the copy to the groups table. False means that an exception was caught and shown, and the
// dialog then stays open with the input in place.
bool TGroupDlg::SaveGroup(TGroupData &work)
{
    // Left empty when the dimension table was not readable, and StoreGroup then gets a null
    // pointer. The last value is true for a new group, or when the fashion choice or a ticked
    // dimension differs from what was loaded.
    std::optional<GroupStore::TGroupDimensions> dimensions;
    if (RetailUsed)
        dimensions = GroupStore::TGroupDimensions{FRetailPath, work.Fashion > 0, CheckedIDs(DimensionsList),
                                                  NewGroup || FashionBox->isChecked() != FLoadedFashion || CheckedIDs(DimensionsList) != FLoadedDimensions};
    // Cleared for each attempt, so that the answer of an earlier one can not decide how the dialog
    // closes.
    FNothingWritten = false;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        TTable groups;
        GroupStore::OpenGroups(groups, FDataPath);
        FNothingWritten = !GroupStore::StoreGroup(groups, work, *FGroups, dimensions ? &*dimensions : nullptr);
    } catch (const std::exception &e) {
        // Restored before the message, so that the user does not answer it under a wait cursor.
        // Override cursors are stacked, so each way out has to undo the one set above exactly
        // once.
        QApplication::restoreOverrideCursor();
        MessageBoxes::ShowError(CanNotText(GroupTr(NewGroup ? "add the group" : "save the group"), QString::fromUtf8(e.what())),
                                MessageBoxes::OkButton);
        return false;
    }
    QApplication::restoreOverrideCursor();
    return true;
}
