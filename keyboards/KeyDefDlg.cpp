/*
 * Edits a private copy of one touch key on three tabbed pages and gives the result back only when
 * the user accepts. Load fills the copy, FKey, and every box, picker and button then writes
 * straight into it, so the widgets are views of FKey and not a second store. A page is refilled
 * from FKey each time it is entered, which is how a value picked on one page brings its caption,
 * colours and picture to the next. While a page is being filled FFilling is set, so that signals
 * raised by the filling don't write back. TryOk checks the copy last, before the dialog closes.
 */
#include "keyboards/KeyDefDlg.h"

#include "core/DravikData.h"
#include "foundation/DBQUtils.h"
#include "foundation/LanguageManager.h"
#include "foundation/TouchBtnEx.h"
#include "keyboards/FuncSelDlg.h"
#include "keyboards/ImgPicker.h"
#include "keyboards/KbdClassesTallric.h"
#include "keyboards/LookupKbdData.h"
#include "keyboards/MacroEdit.h"
#include "products/ListLoader.h"
#include "products/ProductsList.h"
#include "products/SeekProductDialog.h"
#include "products/SelectGroupDlg.h"
#include "platform/os/Exception.h"
#include "platform/ui/MemoText.h"
#include "platform/ui/Refusal.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolButton>
#include <algorithm>

namespace KeyDefDlgDetail {

// Treated apart from other functions in three places: it takes its picture from the shared key
// pictures, may show the POS image, and gets its caption from the parameters in ParamsLeft.
constexpr int FontKeyFunction = 171;
constexpr int FirstPaymentFunction = 2000;
// The entries of UserLevelBox are "[None]" at index 0 and levels 1 to 9 after it, so an entry's
// index is the stored level itself.
constexpr int KeyDefLevelCount = 9;

// The position of a caption is the key code: the constructor uses it as the button id and
// ChooseCode hands that id to SetCode. The order must therefore follow the numbering of the at...
// constants.
const char *const TypeCaptions[] = {"Empty", "Fixed", "Product", "Window with product", "Function",
                                    "Window with functions", "Group of products", "Keyboard switch", "Macro"};

// A key offered by name in the value list, with the number stored as the key's value when it is
// chosen.
struct TFixedKey {
    const char *Name;
    int Code;
};
// FillParamsPage lists these in this order and FixedTextChosen passes a position in this table to
// ListEntryChosen, so the two must stay in step.
constexpr TFixedKey FixedKeys[] = {{"ENTER", 13}, {"ESCAPE", 27}, {"BACKSPACE", 8}};

// A function whose picture is its own look, not one of the key pictures.
bool HasOwnPicture(const TTRKeyDef &key)
{
    // Function 150 passes, while 171 and anything from 2000 up do not and choose from
    // ItemImageList instead.
    return key.Code == atFunction && key.Value < FirstPaymentFunction && key.Value != FontKeyFunction;
}

// A swatch beside the caption, so the caption stays readable on any colour.
void ShowColourOn(QPushButton *button, const QColor &colour)
{
    // The frame is drawn one pixel short on each axis because drawRect with a one-pixel pen covers
    // width + 1 by height + 1 pixels; unadjusted, the right and bottom edges would fall outside
    // the 24 by 16 swatch.
    QPixmap swatch(24, 16);
    swatch.fill(colour);
    QPainter frame(&swatch);
    frame.setPen(Qt::gray);
    frame.drawRect(swatch.rect().adjusted(0, 0, -1, -1));
    button->setIcon(QIcon(swatch));
}

} // namespace KeyDefDlgDetail

using namespace KeyDefDlgDetail;

// Builds all pages first and connects the signals last. The order matters: adding the first entry
// to a combo box or the first tab to a tab widget already makes it current and raises its change
// signal, which would otherwise run the handlers on a half-built dialog.
TKeyDefEditor::TKeyDefEditor(QWidget *owner, const QString &retailPath) : QDialog(owner), FKey(std::make_unique<TTRKeyDef>())
{
    setWindowTitle(Translate(QStringLiteral("Key definition")));
    QString folder = retailPath;
    if (folder.isEmpty())
        if (const TDravikData *data = DravikData())
            folder = data->RetailPath;
    FFuncImages = std::make_unique<TTRKeyImageList>(folder);
    Beep = [] { QApplication::beep(); };

    // "Type"
    auto *typePage = new QWidget;
    auto *typeLayout = new QVBoxLayout(typePage);
    TypeButtons = new QButtonGroup(this);
    auto *typeGrid = new QGridLayout;
    for (int code = 0; code < int(std::size(TypeCaptions)); ++code) {
        auto *button = new QRadioButton(Translate(QString::fromLatin1(TypeCaptions[code])));
        TypeButtons->addButton(button, code);
        // Fills downwards, five to a column: code 4 lands in row 4 of column 0, code 7 in row 2 of
        // column 1.
        typeGrid->addWidget(button, code % 5, code / 5);
    }
    typeLayout->addLayout(typeGrid);
    UserLevelBox = new QComboBox;
    UserLevelBox->addItem(Translate(QStringLiteral("[None]")));
    for (int level = 1; level <= KeyDefLevelCount; ++level)
        UserLevelBox->addItem(Translate(QStringLiteral("Level %1").arg(level)));
    // The filter gives this box its Delete key, which empties the choice.
    UserLevelBox->installEventFilter(this);
    PasswordEdit = new QLineEdit;
    PasswordEdit->setEchoMode(QLineEdit::Password);
    // A validator holds back typing only; text set by FillTypePage is shown as stored.
    PasswordEdit->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), PasswordEdit));
    AsciiEdit = new QLineEdit;
    auto *typeForm = new QFormLayout;
    typeForm->addRow(Translate(QStringLiteral("User level :")), UserLevelBox);
    typeForm->addRow(Translate(QStringLiteral("Password :")), PasswordEdit);
    typeForm->addRow(Translate(QStringLiteral("Ascii code :")), AsciiEdit);
    typeLayout->addLayout(typeForm);
    typeLayout->addStretch();

    // "Parameters"
    auto *paramsPage = new QWidget;
    auto *paramsLayout = new QVBoxLayout(paramsPage);
    TypeLabel = new QLabel;
    paramsLayout->addWidget(TypeLabel);
    // Page 0 holds the value selector with the parameter text, page 1 the macro grid;
    // FillParamsPage picks between them by number, so the order of the addWidget calls below
    // counts.
    ParamsBook = new QStackedWidget;
    auto *valuePage = new QWidget;
    auto *valueLayout = new QVBoxLayout(valuePage);
    valueLayout->setContentsMargins(0, 0, 0, 0);
    ValueCombo = new QComboBox;
    // Holds the read-only text and the "..." button together, so that one setVisible swaps them
    // for ValueCombo.
    ValueRow = new QWidget;
    ValueEdit = new QLineEdit;
    ValueEdit->setReadOnly(true);
    ValueButton = new QToolButton;
    ValueButton->setText(QStringLiteral("..."));
    auto *rowLayout = new QHBoxLayout(ValueRow);
    rowLayout->setContentsMargins(0, 0, 0, 0);
    rowLayout->addWidget(ValueEdit);
    rowLayout->addWidget(ValueButton);
    ParamsEdit = new QPlainTextEdit;
    // The limit is given the text as it would be stored, through the same conversion the
    // textChanged handler uses, because the stored form is what has to fit the field.
    FParamsLimit = new TMemoLimit(ParamsEdit, [this](const QString &shown) { return MemoTextToStore(FKey->Params, shown); });
    // Tab types a tab character here instead of moving on to the next widget.
    ParamsEdit->setTabChangesFocus(false);
    // Losing the focus is what triggers ParamsLeft, through eventFilter.
    ParamsEdit->installEventFilter(this);
    valueLayout->addWidget(ValueCombo);
    valueLayout->addWidget(ValueRow);
    valueLayout->addWidget(new QLabel(Translate(QStringLiteral("Parameters :"))));
    valueLayout->addWidget(ParamsEdit);
    auto *macroPage = new QWidget;
    auto *macroLayout = new QVBoxLayout(macroPage);
    macroLayout->setContentsMargins(0, 0, 0, 0);
    MacroGrid = new QTableWidget(0, 2);
    MacroGrid->setHorizontalHeaderLabels({Translate(QStringLiteral("Action")), Translate(QStringLiteral("Value"))});
    MacroGrid->horizontalHeader()->setStretchLastSection(true);
    MacroGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    MacroGrid->setSelectionMode(QAbstractItemView::SingleSelection);
    MacroGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    AddStepButton = new QPushButton(Translate(QStringLiteral("Add...")));
    ChangeStepButton = new QPushButton(Translate(QStringLiteral("Change...")));
    DeleteStepButton = new QPushButton(Translate(QStringLiteral("Delete...")));
    auto *stepButtons = new QHBoxLayout;
    stepButtons->addWidget(AddStepButton);
    stepButtons->addWidget(ChangeStepButton);
    stepButtons->addWidget(DeleteStepButton);
    stepButtons->addStretch();
    macroLayout->addWidget(MacroGrid);
    macroLayout->addLayout(stepButtons);
    ParamsBook->addWidget(valuePage);
    ParamsBook->addWidget(macroPage);
    paramsLayout->addWidget(ParamsBook);

    // "Layout"
    auto *layoutPage = new QWidget;
    auto *lookLayout = new QGridLayout(layoutPage);
    Preview = new TTouchBtnEx;
    Preview->setFixedSize(85, 85);
    if (TDravikData *data = DravikData())
        Preview->UseStyle(&data->KeyboardStyle);
    FColorButton = new QPushButton(Translate(QStringLiteral("Foreground color")));
    BColorButton = new QPushButton(Translate(QStringLiteral("Background color")));
    CaptionMemo = new QPlainTextEdit;
    FCaptionLimit = new TMemoLimit(CaptionMemo, [this](const QString &shown) { return MemoTextToStore(FKey->Caption, shown); });
    ShowCaptionBox = new QCheckBox(Translate(QStringLiteral("Show caption")));
    Picker = new TKeyImagePicker;
    ShowGlyphBox = new QCheckBox(Translate(QStringLiteral("Show glyph")));
    ShowPosImageBox = new QCheckBox(Translate(QStringLiteral("Show POS image")));
    lookLayout->addWidget(Preview, 0, 0, 2, 1);
    lookLayout->addWidget(FColorButton, 0, 1);
    lookLayout->addWidget(BColorButton, 1, 1);
    lookLayout->addWidget(new QLabel(Translate(QStringLiteral("Key caption"))), 2, 0);
    lookLayout->addWidget(ShowCaptionBox, 2, 1);
    lookLayout->addWidget(CaptionMemo, 3, 0, 1, 2);
    lookLayout->addWidget(new QLabel(Translate(QStringLiteral("Key glyph"))), 4, 0);
    lookLayout->addWidget(ShowGlyphBox, 4, 1);
    lookLayout->addWidget(Picker, 5, 0, 1, 2);
    lookLayout->addWidget(ShowPosImageBox, 6, 0, 1, 2);

    Pages = new QTabWidget;
    Pages->addTab(typePage, Translate(QStringLiteral("Type")));
    Pages->addTab(paramsPage, Translate(QStringLiteral("Parameters")));
    Pages->addTab(layoutPage, Translate(QStringLiteral("Layout")));
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    buttons->button(QDialogButtonBox::Ok)->setText(Translate(QStringLiteral("OK")));
    buttons->button(QDialogButtonBox::Cancel)->setText(Translate(QStringLiteral("Cancel")));
    buttons->button(QDialogButtonBox::Ok)->setDefault(true);
    auto *root = new QVBoxLayout(this);
    root->addWidget(Pages);
    root->addWidget(buttons);

    connect(buttons, &QDialogButtonBox::accepted, this, [this] { TryOk(); });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(Pages, &QTabWidget::currentChanged, this, [this](int index) { PageEntered(index); });
    connect(TypeButtons, &QButtonGroup::idClicked, this, [this](int code) { ChooseCode(code); });
    // This signal also comes from setCurrentIndex, hence the FFilling test. An empty choice has
    // index -1 and is stored as level 0, the same as "[None]".
    connect(UserLevelBox, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (!FFilling)
            FKey->UserLevel = std::max(0, index);
    });
    // textEdited is raised by the user's typing but not by setText, so this handler and the next
    // need no FFilling test.
    connect(PasswordEdit, &QLineEdit::textEdited, this, [this](const QString &text) { FKey->UserPassword = text; });
    connect(AsciiEdit, &QLineEdit::textEdited, this, [this](const QString &text) { FKey->AsciiCode = AsciiCodeOf(text); });
    connect(ValueCombo, &QComboBox::activated, this, [this](int index) { ListEntryChosen(index); });
    // Choosing an entry of the editable list changes the edit text too, so for a fixed key both
    // this handler and the one above run; they store the same value and caption.
    connect(ValueCombo, &QComboBox::editTextChanged, this, [this](const QString &text) {
        if (!FFilling && FKey->Code == atFixed)
            FixedTextChosen(text);
    });
    connect(ValueButton, &QToolButton::clicked, this, [this] { PickValue(); });
    // Both flags are needed: FFilling covers the loading itself, and FParamsFilled stays false for
    // kinds without parameters, whose box is shown blank while FKey keeps its own text.
    connect(ParamsEdit, &QPlainTextEdit::textChanged, this, [this] {
        if (FParamsFilled && !FFilling)
            FKey->Params = MemoTextToStore(FKey->Params, *ParamsEdit);
    });
    connect(AddStepButton, &QPushButton::clicked, this, [this] { AddStep(); });
    connect(ChangeStepButton, &QPushButton::clicked, this, [this] { ChangeStep(MacroGrid->currentRow()); });
    connect(DeleteStepButton, &QPushButton::clicked, this, [this] { DeleteStep(MacroGrid->currentRow()); });
    connect(MacroGrid, &QTableWidget::cellDoubleClicked, this, [this](int row) { ChangeStep(row); });
    // clicked comes from the user and not from setChecked, so FillLayoutPage can set the three
    // check boxes without running their handlers.
    connect(ShowCaptionBox, &QCheckBox::clicked, this, [this](bool checked) {
        FKey->UseText = checked;
        CaptionMemo->setEnabled(checked);
        Preview->SetShowCaption(checked);
    });
    connect(CaptionMemo, &QPlainTextEdit::textChanged, this, [this] {
        if (FFilling)
            return;
        FKey->Caption = MemoTextToStore(FKey->Caption, *CaptionMemo);
        Preview->SetCaption(FKey->Caption);
    });
    connect(ShowGlyphBox, &QCheckBox::clicked, this, [this](bool checked) { ShowGlyphClicked(checked); });
    connect(ShowPosImageBox, &QCheckBox::clicked, this, [this](bool checked) { ShowPosImageClicked(checked); });
    Picker->OnChange = [this](TKeyImagePicker &, int imageId) { PictureChosen(imageId); };
    // One handler serves both buttons. The lambda copies the pointer, since the loop variable is
    // gone by the time of the click.
    for (QPushButton *button : {FColorButton, BColorButton})
        connect(button, &QPushButton::clicked, this, [this, button] {
            const bool foreground = button == FColorButton;
            const QColor current = ColorOfWindowsValue(foreground ? FKey->FColor : FKey->BColor);
            const QColor chosen = QColorDialog::getColor(current, this, button->text());
            // A cancelled colour dialog returns an invalid colour, and the key then keeps the one
            // it has.
            if (chosen.isValid())
                ColorChosen(foreground, chosen);
        });
}

// Defined here and not in the header, because the unique_ptr members point to classes that are
// only declared there and deleting them needs the full types.
TKeyDefEditor::~TKeyDefEditor() = default;

// Codes 1 to 32 are control characters and the blank, which would be invisible in the box: 9
// becomes "#9", while 65 becomes "A". AsciiCodeOf reads both forms back.
QString TKeyDefEditor::AsciiText(int code)
{
    if (code == 0)
        return {};
    if (code >= 1 && code <= 32)
        return QStringLiteral("#%1").arg(code);
    return QString(QChar(char16_t(code)));
}

// Takes "#9" as 9, "A" as 65 and an empty text as 0. A "#" alone is the character itself, 35,
// which is why two characters are needed before it counts as a prefix; "#x" has no number and
// gives 0. Of any longer text without the prefix the first character counts.
int TKeyDefEditor::AsciiCodeOf(const QString &text)
{
    if (text.isEmpty())
        return 0;
    if (text.size() >= 2 && text.front() == QLatin1Char('#')) {
        bool ok = false;
        const int code = text.mid(1).toInt(&ok);
        return ok ? code : 0;
    }
    return text.front().unicode();
}

QString TKeyDefEditor::NameCaption(const QString &name)
{
    // Skipping empty parts keeps doubled blanks from making empty lines: "Red  apple 1kg" becomes
    // three lines, not four.
    return name.split(QLatin1Char(' '), Qt::SkipEmptyParts).join(QStringLiteral("\r\n"));
}

// The hook is public and may be replaced or emptied; an empty one makes the refusals silent and is
// not called.
void TKeyDefEditor::DoBeep()
{
    if (Beep)
        Beep();
}

// Makes the dialog on first use and keeps it for later steps. It beeps through DoBeep rather than
// a copy of Beep, so a hook replaced later still applies, and it takes the width that an earlier
// FitTo left in FWidths.
TMacroItemDlg &TKeyDefEditor::MacroItemDialog()
{
    if (!FMacroDlg) {
        FMacroDlg = std::make_unique<TMacroItemDlg>(this);
        FMacroDlg->Beep = [this] { DoBeep(); };
        FMacroDlg->SetParamsWidth(FWidths.StepParams);
    }
    return *FMacroDlg;
}

// The widths are kept as well as applied: TooLongText checks against them on OK, and a macro
// dialog not made yet reads its limit from them later.
void TKeyDefEditor::FitTo(const TKeyTextWidths &widths)
{
    FWidths = widths;
    LimitEdit(*PasswordEdit, widths.Password);
    FCaptionLimit->SetWidth(widths.Caption);
    FParamsLimit->SetWidth(widths.Params);
    if (FMacroDlg)
        FMacroDlg->SetParamsWidth(widths.StepParams);
}

// Checks password, parameters, caption and then the macro steps, and stops at the first that is
// too long. The limits on the boxes are not enough, since pickers such as ProductChosen write to
// FKey directly.
QString TKeyDefEditor::TooLongText(QWidget *&field) const
{
    // Text is a reference into FKey, so the table copies no strings and is good for this call
    // only.
    struct TText {
        const char *Name;
        int Width;
        const QString &Text;
        QWidget *Field;
        bool Secret;
    };
    const TText texts[] = {
        {"C_USER_PWD", FWidths.Password, FKey->UserPassword, PasswordEdit, true},
        {"C_PARAMS", FWidths.Params, FKey->Params, ParamsEdit, false},
        {"C_CAPTION", FWidths.Caption, FKey->Caption, CaptionMemo, false},
    };
    try {
        for (const TText &text : texts) {
            // Set before the check, because the check reports by throwing: when the exception is
            // caught, `field` already points to the box at fault.
            field = text.Field;
            CheckFittingText(QString::fromLatin1(text.Name), text.Width, text.Text, text.Secret);
        }
        // Steps have no box of their own on these pages, so the grid stands for all of them. Only
        // a macro key's steps are looked at.
        field = MacroGrid;
        if (const TMacroList *steps = FKey->Code == atMacro ? FKey->Macros() : nullptr)
            for (const auto &step : *steps)
                CheckFittingText(QStringLiteral("C_PARAMS"), FWidths.StepParams, step->Params);
    } catch (const Exception &error) {
        return error.Message();
    }
    field = nullptr;
    return {};
}

// `key` is written only after acceptance, so a cancelled dialog needs no undoing. The whole result
// goes back in one Assign.
bool TKeyDefEditor::Edit(TTRKeyDef &key)
{
    Load(key);
    if (exec() != Accepted)
        return false;
    key.Assign(FKey.get());
    return true;
}

// ID and the two scales are set by hand beside Assign, so the copy has them too when GetKeyImage
// is asked to draw it.
void TKeyDefEditor::Load(const TTRKeyDef &key)
{
    FKey->Assign(&key);
    FKey->ID = key.ID;
    FKey->ScaleX = key.ScaleX;
    FKey->ScaleY = key.ScaleY;
    // Setting the page that is already current raises no currentChanged, so the first page is then
    // filled directly; otherwise the page change fills it through PageEntered.
    if (Pages->currentIndex() == pgType)
        FillTypePage();
    else
        Pages->setCurrentIndex(pgType);
}

void TKeyDefEditor::ShowPage(TPage page)
{
    Pages->setCurrentIndex(page);
}

TKeyDefEditor::TPage TKeyDefEditor::CurrentPage() const
{
    return TPage(Pages->currentIndex());
}

void TKeyDefEditor::PageEntered(int index)
{
    switch (index) {
    case pgType: FillTypePage(); break;
    case pgParameters: FillParamsPage(); break;
    case pgLayout: FillLayoutPage(); break;
    default: break;
    }
}

// Refills the page at once, as the new kind decides which tabs and boxes are available.
void TKeyDefEditor::ChooseCode(int code)
{
    FKey->SetCode(code);
    FillTypePage();
}

// Shows the kind and the common fields, and hides the other two pages for an empty key, which has
// nothing to set there.
void TKeyDefEditor::FillTypePage()
{
    FFilling = true;
    const int code = FKey->Code;
    if (QAbstractButton *button = TypeButtons->button(code)) {
        button->setChecked(true);
        button->setFocus();
    } else if (QAbstractButton *checked = TypeButtons->checkedButton()) {
        // An exclusive group does not let its checked button be unchecked, so exclusivity is
        // lifted for a moment. This is for a code that has no button: leaving the former key's
        // type checked would misreport this one.
        TypeButtons->setExclusive(false);
        checked->setChecked(false);
        TypeButtons->setExclusive(true);
    }
    const bool active = code != atNone;
    Pages->setTabVisible(pgParameters, active);
    Pages->setTabVisible(pgLayout, active);
    UserLevelBox->setEnabled(active);
    PasswordEdit->setEnabled(active);
    AsciiEdit->setEnabled(active);
    if (!active) {
        UserLevelBox->setCurrentIndex(-1);
        PasswordEdit->clear();
        AsciiEdit->clear();
    } else {
        // A stored level outside 0 to 9 is shown as no choice. With level 12 the box is blank, and
        // FKey keeps 12 until the user picks something, because FFilling stops the handler.
        UserLevelBox->setCurrentIndex(FKey->UserLevel >= 0 && FKey->UserLevel <= KeyDefLevelCount ? FKey->UserLevel : -1);
        PasswordEdit->setText(FKey->UserPassword);
        AsciiEdit->setText(AsciiText(FKey->AsciiCode));
    }
    FFilling = false;
}

// Rebuilds the value selector for the key's kind. ValueCombo and FListValues are filled in pairs,
// entry by entry, since ListEntryChosen uses one index for both; what the number means depends on
// the kind.
void TKeyDefEditor::FillParamsPage()
{
    FFilling = true;
    // Cleared first and set again only after the text is loaded, so no change raised in between
    // reaches FKey->Params.
    FParamsFilled = false;
    const int code = FKey->Code;
    QAbstractButton *typeButton = TypeButtons->button(code);
    TypeLabel->setText(typeButton ? typeButton->text() : Translate(QStringLiteral("Undefined key type")));
    ParamsBook->setCurrentIndex(code == atMacro ? 1 : 0);
    ValueCombo->clear();
    FListValues.clear();
    ValueCombo->setEditable(code == atFixed);
    const bool listSelector = code == atFixed || code == atProdWindow || code == atFuncWindow || code == atKbdSwitch;
    ValueCombo->setVisible(listSelector);
    ValueRow->setVisible(!listSelector);
    ValueEdit->clear();
    int current = -1;
    switch (code) {
    case atFixed:
        for (const TFixedKey &fixed : FixedKeys) {
            ValueCombo->addItem(QString::fromLatin1(fixed.Name));
            FListValues << fixed.Code;
            if (fixed.Code == FKey->Value)
                current = ValueCombo->count() - 1;
        }
        // Needed even when nothing matched: the first addItem made entry 0 current, and without
        // this an unknown value would show as "ENTER". A value that isn't in the list is then
        // shown as its character, so 65 appears as "A".
        ValueCombo->setCurrentIndex(current);
        if (current < 0)
            ValueCombo->setEditText(FKey->Value > 0 ? QString(QChar(char16_t(FKey->Value))) : QString());
        break;
    case atProduct: ValueEdit->setText(KeyLookups::ProductName(FKey->Value)); break;
    case atProdWindow:
    case atFuncWindow: {
        TLookupWinList &windows = code == atProdWindow ? LookupKbdData::ProdWin() : LookupKbdData::FuncWin();
        for (int i = 0; i < windows.Count(); ++i) {
            ValueCombo->addItem(windows.Strings(i));
            // For windows the position is kept, not the ID, because ListEntryChosen needs the
            // whole window for its colours, picture and title.
            FListValues << i;
            // With a repeated ID the first window wins.
            if (current < 0 && windows.Objects(i)->ID == FKey->Value)
                current = i;
        }
        ValueCombo->setCurrentIndex(current);
        break;
    }
    case atFunction:
        ValueEdit->setText(FKey->Value != 0 ? LookupKbdData::FunctionSelector()->GetFunctionName(FKey->Value) : QString());
        break;
    case atProdGroup:
        ValueEdit->setText(FKey->Value != 0 ? LookupKbdData::GroupSelector()->GetGroupName(FKey->Value) : QString());
        break;
    case atKbdSwitch: {
        ValueCombo->addItem(Translate(QStringLiteral("HOME")));
        // 0 is a real choice for a keyboard switch, HOME, and -1 is GO BACK; the IDs of the other
        // keyboards follow.
        FListValues << 0;
        ValueCombo->addItem(Translate(QStringLiteral("GO BACK")));
        FListValues << -1;
        std::vector<TTRKeyboardDef *> others;
        // The edited keyboard itself is left out, so a key cannot be set here to switch to the
        // keyboard it is on. Without an owner list only the two fixed entries remain.
        if (TTRKeyboardList *list = Keyboard ? Keyboard->TROwner() : nullptr)
            for (int i = 0; i < list->Count(); ++i)
                if (list->Items(i) != Keyboard)
                    others.push_back(list->Items(i));
        // A stable sort keeps keyboards whose names compare equal in their list order.
        std::stable_sort(others.begin(), others.end(),
                         [](const TTRKeyboardDef *a, const TTRKeyboardDef *b) { return TTRKeyboardList::CompareByName(a, b) < 0; });
        for (const TTRKeyboardDef *keyboard : others) {
            ValueCombo->addItem(keyboard->Name);
            FListValues << keyboard->ID;
        }
        // A keyboard that is no longer in the list gives -1, an empty choice; the stored value
        // stays until another is chosen.
        ValueCombo->setCurrentIndex(FListValues.indexOf(FKey->Value));
        break;
    }
    case atMacro: FillMacroGrid(); break;
    default: break;
    }
    // A range over the codes from product to window with functions, so it depends on their numeric
    // order.
    const bool withParams = code >= atProduct && code <= atFuncWindow;
    ParamsEdit->setEnabled(withParams);
    FParamsLimit->Load(withParams ? FKey->Params : QString());
    FParamsFilled = withParams;
    FFilling = false;
}

// Stores the chosen entry with the look that goes with it. An index outside the list, such as -1
// for no choice, is ignored.
void TKeyDefEditor::ListEntryChosen(int index)
{
    if (index < 0 || index >= FListValues.size())
        return;
    switch (FKey->Code) {
    case atFixed:
        FKey->Value = FListValues[index];
        FKey->Caption = ValueCombo->itemText(index);
        break;
    case atProdWindow:
    case atFuncWindow: {
        TLookupWinList &windows = FKey->Code == atProdWindow ? LookupKbdData::ProdWin() : LookupKbdData::FuncWin();
        // The position was noted when the page was filled, so it is checked against the window
        // list's present count before use.
        const TLookupWin *window = FListValues[index] < windows.Count() ? windows.Objects(FListValues[index]) : nullptr;
        if (!window)
            return;
        FKey->Value = window->ID;
        FKey->BColor = window->BColor;
        FKey->FColor = window->FColor;
        FKey->Image = window->ImageID;
        FKey->Caption = window->Title.isEmpty() ? ValueCombo->itemText(index) : window->Title;
        // Picture and text exclude each other here: ImageID 12 gives a key with the picture alone,
        // ImageID 0 one with the caption alone.
        FKey->UseText = FKey->Image <= 0;
        FKey->UseIcon = FKey->Image > 0;
        break;
    }
    case atKbdSwitch:
        FKey->Value = FListValues[index];
        FKey->Caption = ValueCombo->itemText(index);
        FKey->Image = 0;
        FKey->UseText = true;
        FKey->UseIcon = false;
        break;
    default: break;
    }
}

// A typed name counts as the listed key, so typing ENTER to its end stores 13, though each letter
// before stored the code of "E", 69. Other text stores its first character as the value and the
// whole text as the caption: "Ab" gives 65 and "Ab".
void TKeyDefEditor::FixedTextChosen(const QString &text)
{
    for (int i = 0; i < int(std::size(FixedKeys)); ++i)
        if (text == QString::fromLatin1(FixedKeys[i].Name))
            return ListEntryChosen(i);
    // front() must not be called on an empty string; clearing the box leaves the value and empties
    // the caption.
    if (!text.isEmpty())
        FKey->Value = text.front().unicode();
    FKey->Caption = text;
}

// Opens the selector that fits the kind and passes a result on to the matching ...Chosen method.
// When the user chooses nothing, the key is not touched.
void TKeyDefEditor::PickValue()
{
    switch (FKey->Code) {
    case atProduct: {
        TProductInfo *product = nullptr;
        if (LookupKbdData::ProductSelector()->SeekProduct(product, FKey->Value) && product)
            ProductChosen(*product);
        break;
    }
    case atFunction:
        if (const int number = LookupKbdData::FunctionSelector()->SelectFunction(FKey->Value))
            FunctionChosen(number);
        break;
    case atProdGroup: {
        TSelectGroupDlg *groups = LookupKbdData::GroupSelector();
        if (groups->Select(QString::number(FKey->Value)) == QDialog::Accepted)
            GroupChosen(groups->GetKey(), groups->GroupName, groups->BColor, groups->FColor);
        break;
    }
    default: break;
    }
}

// Copies the product's look into the key, so later edits on the "Layout" page change the key
// alone. A product without a button title gets its long name, one word to a line.
void TKeyDefEditor::ProductChosen(const TProductInfo &product)
{
    FKey->Value = product.PLU();
    FKey->BColor = WindowsColorValue(product.BColor);
    FKey->FColor = WindowsColorValue(product.FColor);
    FKey->UseText = product.UseTitle;
    FKey->Caption = product.BtnTitle.isEmpty() ? NameCaption(product.LongName) : product.BtnTitle;
    FKey->UseIcon = product.UseImage;
    FKey->Image = product.ImageID;
    ValueEdit->setText(product.LongName);
}

void TKeyDefEditor::FunctionChosen(int number)
{
    if (number == 0)
        return;
    // Colours and title are read from fields of the selector, which take no number, so they have
    // to be those of `number` by this point.
    TFuncSelector *selector = LookupKbdData::FunctionSelector();
    const QString name = selector->GetFunctionName(number);
    FKey->Value = number;
    ValueEdit->setText(name);
    FKey->BColor = WindowsColorValue(selector->FuncBColor);
    FKey->FColor = WindowsColorValue(selector->FuncFColor);
    FKey->Caption = selector->FuncTitle.isEmpty() ? name : selector->FuncTitle;
    // The number doubles as the picture's ID, but the key starts with its caption only;
    // FillLayoutPage turns the picture on if the function has one of its own.
    FKey->Image = number;
    FKey->UseText = true;
    FKey->UseIcon = false;
}

// The key arrives as text and may be padded: " 12 " gives 12. Text that is no number gives 0,
// which TryOk refuses. Neither caption nor picture is used, so the key shows its colours alone.
void TKeyDefEditor::GroupChosen(const QString &groupKey, const QString &name, const QColor &background, const QColor &foreground)
{
    ValueEdit->setText(name);
    FKey->Value = groupKey.trimmed().toInt();
    FKey->BColor = WindowsColorValue(background);
    FKey->FColor = WindowsColorValue(foreground);
    FKey->Caption.clear();
    FKey->Image = 0;
    FKey->UseText = false;
    FKey->UseIcon = false;
}

// For "1234 2" the PLU is 1234, and the caption becomes that product's name with the function's
// name on the line below. A text that starts with a blank or a word gives no number, and an
// unknown PLU gives no name; in both cases the caption stays as it is.
void TKeyDefEditor::ParamsLeft()
{
    if (FKey->Code != atFunction || FKey->Value != FontKeyFunction)
        return;
    const QString params = FKey->Params;
    const qsizetype blank = params.indexOf(QLatin1Char(' '));
    bool ok = false;
    const int plu = (blank < 0 ? params : params.left(blank)).toInt(&ok);
    if (!ok)
        return;
    const QString product = KeyLookups::ProductName(plu);
    if (product.isEmpty())
        return;
    FKey->Caption = product + QStringLiteral("\r\n") + KeyLookups::FunctionName(FontKeyFunction);
}

void TKeyDefEditor::FillMacroGrid()
{
    const TMacroList *steps = FKey->Macros();
    const int count = steps ? int(steps->size()) : 0;
    // At least one row is kept, so a macro without steps shows a blank line. ChangeStep and
    // DeleteStep therefore check the row against the step list and not against the grid.
    MacroGrid->setRowCount(std::max(1, count));
    MacroGrid->clearContents();
    const TTRKeyboardList *keyboards = Keyboard ? Keyboard->TROwner() : nullptr;
    for (int row = 0; row < count; ++row) {
        const TMacro &step = *(*steps)[size_t(row)];
        auto *action = new QTableWidgetItem(KeyLookups::StepActionWord(step.Action));
        QFont bold = action->font();
        bold.setBold(true);
        action->setFont(bold);
        QString value;
        switch (step.Action) {
        case atFixed: value = step.Params; break;
        case atProduct: value = KeyLookups::ProductName(step.Value); break;
        case atFunction: value = KeyLookups::FunctionName(step.Value); break;
        case atKbdSwitch:
            value = KeyLookups::KeyboardName(step.Value, keyboards);
            // A keyboard without a name to show is given by its number, so the row isn't left
            // blank.
            if (value.isEmpty())
                value = QString::number(step.Value);
            break;
        default: break;
        }
        MacroGrid->setItem(row, 0, action);
        MacroGrid->setItem(row, 1, new QTableWidgetItem(value));
    }
}

void TKeyDefEditor::AddStep()
{
    // The dialog returns null when no step was made, and the key is then unchanged. Otherwise the
    // list takes over the step, and the new last row is made current.
    if (std::unique_ptr<TMacro> step = MacroItemDialog().Add()) {
        FKey->GetMacrosList().push_back(std::move(step));
        FillMacroGrid();
        MacroGrid->setCurrentCell(int(FKey->GetMacrosList().size()) - 1, 0);
    }
}

void TKeyDefEditor::ChangeStep(int row)
{
    // A null list, a row of -1 for no selection and the blank row of an empty macro all end in a
    // beep.
    const TMacroList *steps = FKey->Macros();
    if (!steps || row < 0 || row >= int(steps->size()))
        return DoBeep();
    // The dialog works on the step in the list itself, so only the grid has to follow.
    if (MacroItemDialog().Edit(*(*steps)[size_t(row)]))
        FillMacroGrid();
}

void TKeyDefEditor::DeleteStep(int row)
{
    const TMacroList *steps = FKey->Macros();
    if (!steps || row < 0 || row >= int(steps->size()))
        return DoBeep();
    TMacroList &list = FKey->GetMacrosList();
    list.erase(list.begin() + row);
    FillMacroGrid();
}

// Brings the page in line with FKey, and settles a few of its fields on the way: missing colours,
// and picture or text for functions with their own picture. Merely entering the page can thus
// change the copy.
void TKeyDefEditor::FillLayoutPage()
{
    FFilling = true;
    Preview->SetKeyCode(FKey->Code);
    const bool posImage = FKey->Code == atProduct || (FKey->Code == atFunction && FKey->Value == FontKeyFunction);
    ShowPosImageBox->setEnabled(posImage);
    if (!posImage)
        ShowPosImageBox->setChecked(false);
    // Both colours at 0 would be black on black; a white background makes the caption readable.
    if (FKey->FColor == 0 && FKey->BColor == 0)
        FKey->BColor = KeyWhite;
    ShowColors();

    // Dropped first, since ShowPreviewPicture prefers this picture to the picker's and would
    // otherwise show the previous function's.
    FFuncPicture = QImage();
    if (HasOwnPicture(*FKey)) {
        FFuncImages->Clear();
        const QImage picture = GetKeyImage ? GetKeyImage(*FKey) : QImage();
        if (!picture.isNull()) {
            auto image = std::make_unique<TKeyImage>();
            image->ID = FKey->Value;
            image->Bitmap = picture;
            image->Loaded = true;
            // The function's picture is wrapped in a list of one, filed under the function number,
            // so that the picker can be pointed at it like any other list.
            FFuncImages->AddPair(FKey->Value, std::move(image));
            Picker->SetList(FFuncImages.get());
            Picker->SetImageID(FKey->Value);
            FFuncPicture = picture;
            // The picture is the key's whole look, so the caption is switched off, and the glyph
            // box is disabled below to keep the user from changing that.
            FKey->UseIcon = true;
            FKey->UseText = false;
        } else {
            FKey->UseIcon = false;
        }
        ShowGlyphBox->setEnabled(false);
    } else {
        ShowGlyphBox->setEnabled(true);
        Picker->SetList(ItemImageList);
        Picker->SetImageID(FKey->Image);
    }

    Preview->SetCaption(FKey->Caption);
    Preview->SetShowCaption(FKey->UseText);
    ShowCaptionBox->setChecked(FKey->UseText);
    CaptionMemo->setEnabled(FKey->UseText);
    FCaptionLimit->Load(FKey->Caption);

    if (FKey->UseIcon) {
        // A negative Image marks the POS image, but only for kinds that may have one, so the box
        // must have been enabled or disabled above before this test.
        if (FKey->Image < 0 && ShowPosImageBox->isEnabled()) {
            ShowPosImageBox->setChecked(true);
            ShowGlyphBox->setChecked(false);
        } else {
            ShowGlyphBox->setChecked(true);
            ShowPosImageBox->setChecked(false);
            Picker->SetEnable(true);
        }
    } else {
        Picker->SetEnable(false);
        ShowGlyphBox->setChecked(false);
        ShowPosImageBox->setChecked(false);
    }
    // Comes last, as it reads the POS box, the function picture and the picker set up above.
    ShowPreviewPicture();
    FFilling = false;
}

void TKeyDefEditor::ShowColors()
{
    const QColor background = ColorOfWindowsValue(FKey->BColor);
    const QColor foreground = ColorOfWindowsValue(FKey->FColor);
    Preview->SetBkColor(background);
    Preview->SetFontColor(foreground);
    ShowColourOn(BColorButton, background);
    ShowColourOn(FColorButton, foreground);
}

// Picks the source in order of precedence: the POS image, then the function's own picture, then
// the picker's choice. With none of them, or with the icon off, the preview gets an empty image,
// which clears the former one.
void TKeyDefEditor::ShowPreviewPicture()
{
    QImage picture;
    if (FKey->UseIcon) {
        if (ShowPosImageBox->isChecked())
            picture = GetKeyImage ? GetKeyImage(*FKey) : QImage();
        else if (!FFuncPicture.isNull())
            picture = FFuncPicture;   // the picker shows nothing for a list of one picture
        else if (const QImage *chosen = Picker->GetImage())
            picture = *chosen;
    }
    Preview->SetShowGlyph(FKey->UseIcon);
    Preview->SetGlyph(picture);
    Preview->Invalidate();
}

void TKeyDefEditor::ColorChosen(bool foreground, const QColor &colour)
{
    (foreground ? FKey->FColor : FKey->BColor) = WindowsColorValue(colour);
    ShowColors();
}

// This box and the POS box act as a pair of which at most one is checked: each handler unchecks
// the other, and with both off the key has no picture.
void TKeyDefEditor::ShowGlyphClicked(bool checked)
{
    FKey->UseIcon = checked;
    ShowPosImageBox->setChecked(false);
    Picker->SetEnable(checked);
    ShowPreviewPicture();
}

void TKeyDefEditor::ShowPosImageClicked(bool checked)
{
    FKey->UseIcon = checked;
    ShowGlyphBox->setChecked(false);
    Picker->SetEnable(false);
    // -1 is the mark FillLayoutPage looks for when the page is next shown. Unticking leaves it in
    // place, where it has no effect while UseIcon is false.
    if (checked)
        FKey->Image = -1;
    ShowPreviewPicture();
}

void TKeyDefEditor::PictureChosen(int imageId)
{
    FKey->Image = imageId;
    ShowPreviewPicture();
}

// The steps go first if the kind is no longer macro, so a key doesn't carry steps it cannot use.
// Completeness is checked next and text lengths last; any failure leaves the dialog open.
void TKeyDefEditor::TryOk()
{
    if (FKey->Code != atMacro)
        FKey->FreeMacros();
    const bool noSteps = FKey->Code == atMacro && (!FKey->Macros() || FKey->Macros()->empty());
    // Covers the codes from product to group, where 0 means nothing chosen. The keyboard switch
    // lies outside the range because its 0 is HOME.
    const bool noValue = FKey->Code >= atProduct && FKey->Code <= atProdGroup && FKey->Value == 0;
    if (noSteps || noValue) {
        ShowPage(pgParameters);
        DoBeep();
        return;
    }
    QWidget *field = nullptr;
    if (const QString refusal = TooLongText(field); !refusal.isEmpty()) {
        DoBeep();
        RefuseField(field, refusal, false);
        return;
    }
    accept();
}

bool TKeyDefEditor::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == UserLevelBox && event->type() == QEvent::KeyPress
        && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Delete) {
        // The change handler turns -1 into level 0. Returning true keeps the key press from the
        // combo box.
        UserLevelBox->setCurrentIndex(-1);
        return true;
    }
    // The event is passed on below, as the editor still has its own work to do when it loses the
    // focus.
    if (watched == ParamsEdit && event->type() == QEvent::FocusOut)
        ParamsLeft();
    return QDialog::eventFilter(watched, event);
}
