/*
 * Edits several promotion details as if they were one. The exchange data lists the details and
 * merges their prices into one set of values, with a flag per value that turns false where the
 * details disagree. The editor shows these merged values, while the rules, priority and "One per
 * condition" come from the first detail. Typed prices go into the exchange data first and reach
 * the details when it saves its values into them; values still in disagreement are left as they
 * were. Rules are stored for the first detail and copied into separate sets for the others, once
 * the user has agreed to shared rules.
 */
#include "promotions/editors/MultiRecordEditor.h"

#include "core/MessageBoxes.h"
#include "core/MoneyHelpers.h"
#include "foundation/LanguageManager.h"
#include "products/ProductsList.h"
#include "products/SeekProductDialog.h"
#include "promotions/editors/FramePromoRules.h"
#include "promotions/editors/PromoGridCells.h"
#include "promotions/model/PromoDetails.h"
#include "promotions/model/PromoList.h"
#include "promotions/rules/PromoRuleDataSource.h"
#include "promotions/rules/PromoRuleEngine.h"
#include "promotions/rules/PromoRuleTables.h"

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <utility>

// --- TEditorExchangeData -------------------------------------------------------------------------

TEditorExchangeData::TEditorExchangeData()
{
    ResetValues();
}

TEditorExchangeData::~TEditorExchangeData()
{
    ResetList();
}

// Minus one means that no detail has supplied a price for the level yet, because zero is a real
// price. The flags start true since nothing can disagree so far.
void TEditorExchangeData::ResetValueArray(TPriceLevelValues &values, TPriceLevelFlags &flags)
{
    values.fill(Money::FromInt(-1));
    flags.fill(true);
}

void TEditorExchangeData::ResetValues()
{
    ResetValueArray(StdPrice, StdPriceValid);
    ResetValueArray(PromoValue, PromoValueValid);
    ResetValueArray(SpecialPrice, SpecialPriceValid);
    UseSelectedPrice = false;
    UseSelectedPriceValid = true;
    VatID = -1;
    VatIDValid = true;
}

// Works for new details only. When stored details are edited, the list and the merged values stay
// as they are.
void TEditorExchangeData::ResetList()
{
    if (!NewPromo)
        return;
    // The new details are destroyed from the last to the first. Until the list is cleared below,
    // its pointers to them dangle, so nothing may read it in between.
    while (!FOwned.empty())
        FOwned.pop_back();
    PromoList.clear();
    FListed.clear();
    ResetValues();
}

namespace {

void MergeLevel(Money value, Money &stored, bool &valid)
{
    if (value == stored)
        return;
    if (stored < Money())
        stored = value;
    else
        valid = false;
}

} // namespace

// Takes a detail into the list and its values into the merged ones. The detail must be filled in
// beforehand, since later changes to it are not merged.
void TEditorExchangeData::Merge(TPromoDetail &detail)
{
    const TProductInfo *product = detail.FanObject;
    if (product && product->VatID != VatID) {
        // A negative ID means none has been seen. With differing products the first ID stays and
        // only the flag tells of the difference.
        if (VatID < 0)
            VatID = product->VatID;
        else
            VatIDValid = false;
    }
    if (detail.FUseSpecialPrice != UseSelectedPrice) {
        // An empty list marks the first detail, whose setting is taken over; a later detail that
        // differs makes the setting undecided. This is why the detail is added to the list at the
        // very end.
        if (PromoList.empty())
            UseSelectedPrice = detail.FUseSpecialPrice;
        else
            UseSelectedPriceValid = false;
    }
    for (std::size_t n = 0; n < 8; ++n) {
        if (product)
            MergeLevel(product->GetProductPrice(int(n) + 1), StdPrice[n], StdPriceValid[n]);
        MergeLevel(detail.FValue[n], PromoValue[n], PromoValueValid[n]);
        // Details without the restriction are left out, so their special prices cannot cause a
        // disagreement.
        if (detail.FUseSpecialPrice)
            MergeLevel(detail.FSpecialPrice[n], SpecialPrice[n], SpecialPriceValid[n]);
    }
    // The snapshot has the same index as the detail in the list. Both must grow and be cleared
    // together, as the comparison and the restoring below go by that index.
    FListed.push_back(StateOf(detail));
    PromoList.push_back(&detail);
}

void TEditorExchangeData::Add(TPromoDetail *detail)
{
    if (detail)
        Merge(*detail);
}

void TEditorExchangeData::Add(std::unique_ptr<TPromoDetail> detail)
{
    if (!detail)
        return;
    Merge(*detail);
    // Moving the pointer does not move the detail itself, so the address just put in the list
    // stays valid.
    FOwned.push_back(std::move(detail));
}

// Hands the new details over in list order. Details the data does not own are merely dropped from
// the list, and the merged values stay.
std::vector<std::unique_ptr<TPromoDetail>> TEditorExchangeData::TakeNewDetails()
{
    std::vector<std::unique_ptr<TPromoDetail>> taken;
    for (TPromoDetail *detail : PromoList)
        for (auto &owned : FOwned)
            if (owned.get() == detail)
                taken.push_back(std::move(owned));
    // The entries moved out are null by now; whatever was owned but not listed is destroyed here.
    FOwned.clear();
    PromoList.clear();
    FListed.clear();
    return taken;
}

TEditorExchangeData::TListedState TEditorExchangeData::StateOf(const TPromoDetail &detail)
{
    return {detail.FValue, detail.FSpecialPrice, detail.FUseSpecialPrice, detail.FRuleSetId, detail.FOnePerCondition, detail.FPriority};
}

// Compares each listed detail with its snapshot from the time it was added. A change that was
// undone again therefore does not count.
std::vector<TPromoDetail *> TEditorExchangeData::ChangedDetails() const
{
    std::vector<TPromoDetail *> changed;
    for (std::size_t i = 0; i < PromoList.size(); ++i) {
        TPromoDetail *detail = PromoList[i];
        // A detail owned here is new and is reported even when its values equal the snapshot.
        const bool owned = std::any_of(FOwned.begin(), FOwned.end(), [detail](const auto &o) { return o.get() == detail; });
        const TListedState now = StateOf(*detail), &was = FListed[i];
        if (owned || now.Value != was.Value || now.SpecialPrice != was.SpecialPrice || now.UseSpecialPrice != was.UseSpecialPrice
            || now.RuleSetId != was.RuleSetId || now.OnePerCondition != was.OnePerCondition || now.Priority != was.Priority)
            changed.push_back(detail);
    }
    return changed;
}

// Puts the listed details back to their snapshots. The method is const because it changes the
// details pointed to, not the exchange data.
void TEditorExchangeData::RestoreListed() const
{
    for (std::size_t i = 0; i < PromoList.size() && i < FListed.size(); ++i) {
        TPromoDetail &detail = *PromoList[i];
        // New details are skipped, as they belong to this object and have no earlier state to go
        // back to.
        if (std::any_of(FOwned.begin(), FOwned.end(), [&detail](const auto &o) { return o.get() == &detail; }))
            continue;
        const TListedState &was = FListed[i];
        detail.FValue = was.Value;
        detail.FSpecialPrice = was.SpecialPrice;
        detail.FUseSpecialPrice = was.UseSpecialPrice;
        detail.FRuleSetId = was.RuleSetId;
        detail.FOnePerCondition = was.OnePerCondition;
        detail.FPriority = was.Priority;
    }
}

// Writes the price restriction into one detail. While the details disagree about it, nothing is
// written, so each keeps its own setting and special prices.
void TEditorExchangeData::SaveValues(TPromoDetail &detail) const
{
    if (!UseSelectedPriceValid)
        return;
    detail.FUseSpecialPrice = UseSelectedPrice;
    if (!UseSelectedPrice) {
        // Without the restriction the special prices have no use, so they are set to zero instead
        // of keeping old amounts.
        detail.FSpecialPrice.fill(Money());
        return;
    }
    // A level nobody set (no restricted detail had it, nothing typed) keeps the detail's price.
    for (std::size_t n = 0; n < 8; ++n)
        if (SpecialPriceValid[n] && SpecialPrice[n] >= Money())
            detail.FSpecialPrice[n] = SpecialPrice[n];
}

// Same rule as for the special prices: a level is written when it is agreed or typed. If two
// details have 2.00 and 3.00 on a level and nobody types there, each keeps its own.
void TEditorExchangeData::SaveLevelValues(TPromoDetail &detail) const
{
    for (std::size_t n = 0; n < 8; ++n)
        if (PromoValueValid[n] && PromoValue[n] >= Money())
            detail.FValue[n] = PromoValue[n];
}

// --- TFormFog, TFormAskForMultiRuleEditing -------------------------------------------------------

TFormFog::TFormFog(QWidget *window)
    : QWidget(window)
{
    setObjectName(QStringLiteral("FormFog"));
    // The fog receives the mouse events itself, so clicks do not fall through to the controls it
    // covers.
    setAttribute(Qt::WA_TransparentForMouseEvents, false);
    hide();
}

void TFormFog::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // An alpha of 100 out of 255 darkens the window but leaves it readable.
    painter.fillRect(rect(), QColor(0, 0, 0, 100));
}

// Runs the dialog over the fogged area and returns its result. The rectangle is in the coordinates
// of the fog's parent, and the form is remembered only for the duration of the call.
int TFormFog::ShowModalWithFog(QDialog *form, const QRect &rect)
{
    FForm = form;
    setGeometry(rect);
    show();
    raise();
    const int result = UMAfterShowModal();
    hide();
    FForm = nullptr;
    return result;
}

int TFormFog::UMAfterShowModal()
{
    // The size has to be settled before centring, because the position is worked out from it. With
    // the fog at x 100 and 800 wide, a form 360 wide goes to 100 + (800 - 360) / 2 = 320.
    FForm->adjustSize();
    const QPoint topLeft = mapToGlobal(QPoint(0, 0));
    FForm->move(topLeft.x() + (width() - FForm->width()) / 2, topLeft.y() + (height() - FForm->height()) / 2);
    return FForm->exec();
}

TFormAskForMultiRuleEditing::TFormAskForMultiRuleEditing(QWidget *owner)
    : TFormTallricDialog(owner)
{
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    Label1 = new QLabel(QStringLiteral("You are trying to edit rules for multiple products.\n"
                                       "Remember that once you edit, all selected products will get the same rules."));
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setAlignment(Qt::AlignCenter);
    Label1->setWordWrap(true);
    ButtonEdit = new QPushButton(QStringLiteral("Edit"));
    ButtonEdit->setObjectName(QStringLiteral("ButtonEdit"));
    ButtonEdit->setDefault(true);
    ButtonCancel = new QPushButton(QStringLiteral("Cancel"));
    ButtonCancel->setObjectName(QStringLiteral("ButtonCancel"));
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ButtonEdit);
    buttons->addWidget(ButtonCancel);
    buttons->addStretch();
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 16);
    layout->addWidget(Label1);
    layout->addLayout(buttons);
    setMinimumWidth(360);
    connect(ButtonEdit, &QPushButton::clicked, this, &QDialog::accept);
    connect(ButtonCancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TFormAskForMultiRuleEditing::SetPropStoreProperties()
{
    cxPropertiesStore.Clear();
}

// --- TFormPromoDetailMultiRecordEditor -----------------------------------------------------------

TFormPromoDetailMultiRecordEditor::TFormPromoDetailMultiRecordEditor(QWidget *owner)
    : TFormPromoDetailEditor(owner)
{
    cxGroupBox1 = new QGroupBox;
    cxGroupBox1->setObjectName(QStringLiteral("cxGroupBox1"));
    Label1 = new QLabel(QStringLiteral("Product :"));
    Label1->setObjectName(QStringLiteral("Label1"));
    ProdNameEdit = new QLineEdit;
    ProdNameEdit->setObjectName(QStringLiteral("ProdNameEdit"));
    ProdNameEdit->setReadOnly(true);
    ProdNameButton = new QToolButton;
    ProdNameButton->setObjectName(QStringLiteral("ProdNameButton"));
    ProdNameButton->setText(QStringLiteral("..."));
    SelectedPriceBox = new QCheckBox(QStringLiteral("Only selected prices"));
    SelectedPriceBox->setObjectName(QStringLiteral("SelectedPriceBox"));
    auto *product = new QHBoxLayout;
    product->addWidget(Label1);
    product->addWidget(ProdNameEdit, 1);
    product->addWidget(ProdNameButton);
    auto *box = new QVBoxLayout(cxGroupBox1);
    box->addLayout(product);
    box->addWidget(SelectedPriceBox);
    auto *general = new QVBoxLayout(GeneralTabSheet);
    general->addWidget(cxGroupBox1);

    connect(ProdNameButton, &QToolButton::clicked, this, [this] { ChooseProducts(); });
    // The signal also fires when code sets the box, so the lock keeps a mere refresh from being
    // taken for the user's choice.
    connect(SelectedPriceBox, &QCheckBox::stateChanged, this, [this] {
        if (!FLocked)
            SelectedPriceBoxPropertiesChange();
    });
    connect(PageControl1, &QTabWidget::currentChanged, this, [this] { PageControl1Change(); });
    // Both the product search and the skip question are held as replaceable functions; these are
    // the defaults, which open dialogs.
    SeekProducts = [](QList<TProductInfo *> &products) { return SeekProductDialog()->SeekProduct(products); };
    SkipProduct = [this](int plu) { return DefaultSkipProduct(plu); };
}

TFormPromoDetailMultiRecordEditor::~TFormPromoDetailMultiRecordEditor() = default;

// The reference must point to a TEditorExchangeData, as the cast is not checked. The base editor
// gets the first listed detail, or null when the list is empty.
void TFormPromoDetailMultiRecordEditor::SetReference(void *reference)
{
    FExchangeData = static_cast<TEditorExchangeData *>(reference);
    TFormPromoDetailEditor::SetReference(FExchangeData && !FExchangeData->PromoList.empty() ? FExchangeData->PromoList.front() : nullptr);
}

// The first detail's rule set stands for all of them in the "Rules" tab.
int TFormPromoDetailMultiRecordEditor::GetRuleSetId()
{
    if (FExchangeData && !FExchangeData->PromoList.empty())
        return FExchangeData->PromoList.front()->FRuleSetId;
    return TFormPromoDetailEditor::GetRuleSetId();
}

void TFormPromoDetailMultiRecordEditor::BeforeEdit()
{
    TFormPromoDetailEditor::BeforeEdit();
    // These values are the baseline against which a change by the user is recognised when the
    // details are filled.
    FShownPriority = PriorityEditor->value();
    FShownOnePerCondition = FramePromoRules1->OnePerConditionCheckBox->isChecked();
    // Products can be picked only if the editor opens with an empty list. The button is not
    // switched off after a pick, so the choice can be repeated.
    ProdNameButton->setEnabled(FExchangeData && FExchangeData->PromoList.empty());
    SetControls();
    if (QTableWidget *grid = GetDataController())
        grid->setCurrentCell(0, 0);
}

void TFormPromoDetailMultiRecordEditor::showEvent(QShowEvent *event)
{
    TFormPromoDetailEditor::showEvent(event);
    // The stored layout may open the "Rules" tab: ask once the editor can be seen under the fog.
    QMetaObject::invokeMethod(this, [this] { PageControl1Change(); }, Qt::QueuedConnection);
}

// Sets the same exchange data again, so that the base editor gets the detail that is first now.
// This is needed after a pick has replaced the list.
void TFormPromoDetailMultiRecordEditor::SetControls()
{
    SetReference(FExchangeData);
}

void TFormPromoDetailMultiRecordEditor::GetControls()
{
    if (!FExchangeData)
        return;
    for (TPromoDetail *detail : FExchangeData->PromoList)
        GetValuesForDetail(*detail);
}

void TFormPromoDetailMultiRecordEditor::GetValuesForDetail(TPromoDetail &detail)
{
    // The priority and "One per condition" shown are the first detail's: the others take them
    // only when the user changed them.
    const TPromoDetail *shown = FPromoDetail;
    const double priority = PriorityEditor->value();
    const bool onePerCondition = FramePromoRules1->OnePerConditionCheckBox->isChecked();
    // Say the first detail has priority 1 and the second 3, so 1 is shown. Left alone, the second
    // keeps 3; changed to 2, both get 2. The small tolerance absorbs rounding of the doubles.
    if (!shown || &detail == shown || std::abs(priority - FShownPriority) > 1e-9)
        detail.FPriority = priority;
    if (!shown || &detail == shown || onePerCondition != FShownOnePerCondition)
        detail.FOnePerCondition = onePerCondition;
    if (FExchangeData)
        FExchangeData->SaveValues(detail);
}

// The user's choice settles the setting, so from here on saving writes it into each detail.
void TFormPromoDetailMultiRecordEditor::SelectedPriceBoxPropertiesChange()
{
    if (!FExchangeData)
        return;
    FExchangeData->UseSelectedPriceValid = true;
    FExchangeData->UseSelectedPrice = SelectedPriceBox->isChecked();
    DoFullUpdate();
}

void TFormPromoDetailMultiRecordEditor::ShowSelectedPriceBox()
{
    const bool locked = FLocked;
    // The earlier lock state is kept and put back, so the method can also run inside an update
    // that is already locked.
    FLocked = true;
    const bool known = !FExchangeData || FExchangeData->UseSelectedPriceValid;
    // The third state is offered only while the details disagree. The box is then disabled too, so
    // a click cannot overwrite the mixed settings.
    SelectedPriceBox->setTristate(!known);
    SelectedPriceBox->setCheckState(!known ? Qt::PartiallyChecked
                                           : (FExchangeData && FExchangeData->UseSelectedPrice ? Qt::Checked : Qt::Unchecked));
    SelectedPriceBox->setEnabled(known);
    FLocked = locked;
}

void TFormPromoDetailMultiRecordEditor::SetProductName()
{
    const std::size_t count = FExchangeData ? FExchangeData->PromoList.size() : 0;
    if (count == 0) {
        ProdNameEdit->clear();
    } else if (count == 1) {
        const TProductInfo *product = FExchangeData->PromoList.front()->FanObject;
        ProdNameEdit->setText(product ? product->LongName : Translate(QStringLiteral("Unknown product")));
    } else {
        ProdNameEdit->setText(QString::number(count) + QLatin1Char(' ') + Translate(QStringLiteral("items selected.")));
    }
}

// Zero stands for no known VAT rate, which also covers the -1 of an empty list. When the products
// differ, the first one's rate is used.
int TFormPromoDetailMultiRecordEditor::VatID() const
{
    return FExchangeData && FExchangeData->VatID > 0 ? FExchangeData->VatID : 0;
}

Money TFormPromoDetailMultiRecordEditor::ExVat(Money price) const
{
    return PriceWithoutVAT(VatID(), price);
}

Money TFormPromoDetailMultiRecordEditor::IncVat(Money price) const
{
    return PriceWithVAT(VatID(), price);
}

// Fills both price columns for the eight levels. The amounts held include VAT, and the other
// column is calculated from them. The cells are editable only when the box is fully ticked; the
// mixed state counts as unticked.
void TFormPromoDetailMultiRecordEditor::ShowStandardPrices(QTableWidget *grid, int incColumn, int exColumn)
{
    const bool selected = SelectedPriceBox->checkState() == Qt::Checked;
    const bool details = FExchangeData && !FExchangeData->PromoList.empty();
    const bool locked = FLocked;
    // Writing the cells must not look like typing, so the lock is on during the loop.
    FLocked = true;
    PromoCells::SetColumnEditable(grid, incColumn, selected);
    PromoCells::SetColumnEditable(grid, exColumn, selected);
    for (std::size_t n = 0; n < 8; ++n) {
        Money price;
        if (selected && FExchangeData)
            price = FExchangeData->SpecialPrice[n];
        else if (details)
            price = FExchangeData->StdPrice[n];
        // A level no detail has supplied holds -1 and is shown as zero.
        if (price < Money())
            price = Money();
        PromoCells::SetCellMoney(grid, int(n), incColumn, price);
        PromoCells::SetCellMoney(grid, int(n), exColumn, ExVat(price));
    }
    FLocked = locked;
}

// Stores a typed price with VAT, whichever column it was typed in. Rows 0 to 7 are price levels 1
// to 8.
void TFormPromoDetailMultiRecordEditor::StandardPriceTyped(QTableWidget *grid, int row, int column, int incColumn, int exColumn)
{
    if (!FExchangeData || row < 0 || row > 7)
        return;
    const Money value = PromoCells::CellMoney(grid, row, column);
    const Money withVat = column == exColumn ? IncVat(value) : value;
    FExchangeData->SpecialPrice[std::size_t(row)] = withVat;
    // A typed price ends any disagreement on this level, so saving gives it to all listed details.
    FExchangeData->SpecialPriceValid[std::size_t(row)] = true;
    const bool locked = FLocked;
    FLocked = true;
    // Only the other column is recalculated; the typed cell keeps exactly what was entered.
    if (column == exColumn)
        PromoCells::SetCellMoney(grid, row, incColumn, withVat);
    else
        PromoCells::SetCellMoney(grid, row, exColumn, ExVat(value));
    FLocked = locked;
}

// Returns true when the user refuses the product. The mode is 0 for a plain question, 1 to offer
// "Yes to all" as well, and 2 once that was chosen, after which no more questions come and no
// product is skipped.
bool SkipProductUnderPromotion(QWidget *parent, TPromoList *list, int plu, int &yesForAllMode)
{
    if (yesForAllMode >= 2 || !list)
        return false;
    QStringList texts;
    if (!list->UnderPromotion(plu, &texts))
        return false;
    const QString text = texts.join(QLatin1Char('\n')) + QLatin1Char('\n') + Translate(QStringLiteral("Continue?"));
    int buttons = QMessageBox::Yes | QMessageBox::No;
    if (yesForAllMode == 1)
        buttons |= QMessageBox::YesToAll;
    const int answer = MessageBoxes::Ask(MessageBoxes::bkWarning, text, buttons, [&] {
        return int(QMessageBox::warning(parent, Translate(QStringLiteral("Warning")), text, QMessageBox::StandardButtons(buttons)));
    });
    if (answer == QMessageBox::YesToAll)
        yesForAllMode = 2;
    return answer == QMessageBox::No;
}

void RefuseAutoCombinedProduct()
{
    MessageBoxes::ShowError(Translate(QStringLiteral("Can not add autocombine product to promotion")), MessageBoxes::CancelButton);
}

bool TFormPromoDetailMultiRecordEditor::DefaultSkipProduct(int plu)
{
    return SkipProductUnderPromotion(this, PromoList(), plu, FYesForAllMode);
}

void TFormPromoDetailMultiRecordEditor::ChooseProducts()
{
    // New details only: a change of stored details never takes other products.
    if (!FExchangeData || !FExchangeData->NewPromo)
        return;
    QList<TProductInfo *> products;
    if (!SeekProducts || !SeekProducts(products))
        return;
    // Done only after the search was confirmed, so cancelling it leaves the earlier picks in
    // place.
    FExchangeData->ResetList();
    TPromoList *list = PromoList();
    // "Yes to all" is offered only when there is more than one product to ask about.
    FYesForAllMode = products.size() > 1 ? 1 : 0;
    for (TProductInfo *product : products) {
        if (!product)
            continue;
        if (product->AutoCombined) {
            RefuseAutoCombinedProduct();
            continue;
        }
        if (SkipProduct && SkipProduct(product->PLU()))
            continue;
        std::unique_ptr<TPromoDetail> detail = list ? list->NewItem(GetPromoDetailKind()) : CreatePromoDetail(GetPromoDetailKind());
        if (!detail)
            continue;
        detail->FPromo = list ? list->GetEditedPromo() : nullptr;
        // A product with a zero price on level 1 starts with special prices switched on.
        detail->FUseSpecialPrice = product->GetProductPrice(1) == Money();
        detail->SetKey(product->PLU());
        // Adding merges the values and takes the snapshot, so the promotion, the price setting and
        // the key are set first.
        FExchangeData->Add(std::move(detail));
    }
    FYesForAllMode = 0;
    // True only during this refresh, so code running within it can tell a new pick from an
    // ordinary update.
    FPicking = true;
    SetControls();
    FPicking = false;
}

bool TFormPromoDetailMultiRecordEditor::PickingProducts() const
{
    return FPicking;
}

// Asks once before the rules of two or more details are edited together. It runs on a tab change
// and also after the editor is shown, hence the check that the window is visible.
void TFormPromoDetailMultiRecordEditor::PageControl1Change()
{
    if (!FExchangeData || !isVisible() || PageControl1->currentWidget() != RulesTabSheet
        || FExchangeData->PromoList.size() < 2 || MultiRuleEditingConfirmed)
        return;
    TFormFog fog(this);
    TFormAskForMultiRuleEditing ask;
    const int answer = MessageBoxes::Ask(MessageBoxes::bkConfirm, ask.Label1->text(),
                                         MessageBoxes::OkButton | MessageBoxes::CancelButton, [&] {
        return fog.ShowModalWithFog(&ask, rect()) == QDialog::Accepted ? MessageBoxes::OkButton : MessageBoxes::CancelButton;
    });
    MultiRuleEditingConfirmed = answer == MessageBoxes::OkButton;
    // Going back triggers this handler again, but it returns at once because the "Rules" tab is no
    // longer the current one.
    if (!MultiRuleEditingConfirmed)
        PageControl1->setCurrentWidget(GeneralTabSheet);
}

// While this holds, the rules shown belong to the first detail only and must not be given to the
// others.
bool TFormPromoDetailMultiRecordEditor::SeveralUnconfirmed() const
{
    return FExchangeData && FExchangeData->PromoList.size() >= 2 && !MultiRuleEditingConfirmed;
}

// The base editor's checks come first, then the promotion values, and last the product. The first
// failure keeps the editor open.
bool TFormPromoDetailMultiRecordEditor::CanCloseOnOk()
{
    if (!TFormPromoDetailEditor::CanCloseOnOk())
        return false;
    if (!CheckPromoValues())
        return false;
    // Nothing to store without a product.
    if (!FExchangeData || FExchangeData->PromoList.empty())
        return Refuse(GeneralTabSheet, ProdNameEdit);
    return true;
}

void TFormPromoDetailMultiRecordEditor::CheckRuleDetailRowsFree()
{
    if (!FExchangeData) {
        TFormPromoDetailEditor::CheckRuleDetailRowsFree();
        return;
    }
    if (SeveralUnconfirmed())
        return;
    for (const TPromoDetail *detail : FExchangeData->PromoList) {
        // A new detail that goes into one the promotion has is written as that one's row.
        const TPromoDetail *row = detail;
        if (detail->ID == 0 && detail->FPromo) {
            // The merge target is looked up with a temporary copy holding the special prices as
            // they will be saved. The listed detail itself stays untouched, as this is only a
            // check.
            const std::unique_ptr<TPromoDetail> taken = PromoList()->NewItem(detail->FRecType);
            taken->Assign(*detail);
            FExchangeData->SaveValues(*taken);
            if (const TPromoDetail *target = FindMergeTarget(detail->FPromo->DetailsOf(detail->FRecType), *taken))
                row = target;
        }
        PromoList()->CheckDetailRowFree(*row);
    }
}

// Stores the edited set for the first detail that needs rules of its own and gives the remaining
// ones copies of it.
void TFormPromoDetailMultiRecordEditor::SaveRules()
{
    if (!FExchangeData) {
        TFormPromoDetailEditor::SaveRules();
        return;
    }
    if (SeveralUnconfirmed()) {
        // The details keep their own rules; a set made only for showing goes again.
        CancelRules();
        return;
    }
    // Added in this order, a new detail the promotion (or an earlier new one) already has goes
    // into that one, which keeps its rules.
    std::vector<TPromoDetail *> own, rows;
    bool rowsRead = false;
    for (TPromoDetail *detail : FExchangeData->PromoList) {
        if (detail->ID == 0 && detail->FPromo) {
            // The exchange returns the old flag, so the promotion's details are read once, at the
            // first new detail. All new details in the list are thus expected to share one
            // promotion and kind.
            if (!std::exchange(rowsRead, true))
                rows = detail->FPromo->DetailsOf(detail->FRecType);
            if (FindMergeTarget(rows, *detail))
                continue;
            // Later new details are matched against this one too. If two matching ones are picked
            // and the promotion has neither, the first is kept here and the second is skipped.
            rows.push_back(detail);
        }
        own.push_back(detail);
    }
    if (own.empty()) {
        CancelRules();
        return;
    }
    // Calls the common editor's version directly, passing over the single-detail one, because the
    // rule set IDs are assigned here.
    TFormCommonPromoEditor::SaveRules();
    TRuleSet *source = FramePromoRules1->GetRuleSet();
    own.front()->FRuleSetId = source ? source->Id : 0;
    for (std::size_t i = 1; i < own.size(); ++i)
        MultiplyRuleSet(source, *own[i]);
}

// With exchange data the IDs were already assigned while saving the rules, so the base version
// must not run and set them again.
void TFormPromoDetailMultiRecordEditor::SetRuleSetId(TPromoDetail &detail)
{
    if (FExchangeData || SeveralUnconfirmed())
        return;
    TFormPromoDetailEditor::SetRuleSetId(detail);
}

// Gives the detail its own set with the same rules as the source, so that details do not share one
// set. The detail's existing set is reused; a new one is made only if it has none and there is a
// source.
void TFormPromoDetailMultiRecordEditor::MultiplyRuleSet(TRuleSet *source, TPromoDetail &detail)
{
    TPromoRuleEngine *engine = Engine();
    TRuleSet *set = detail.FRuleSetId > 0 ? engine->RuleSets().FindRuleSet(detail.FRuleSetId) : nullptr;
    if (!set && source) {
        auto created = engine->CreateRuleSet();
        created->Init();
        set = static_cast<TRuleSet *>(engine->RuleSets().AddItem(std::move(created)));
    }
    // A set not yet stored is written even when it equals the source: the detail must end with
    // a stored ID.
    if (set && (!source || set->GetNew() || !set->EqualTo(*source))) {
        TPromoRuleSaver saver(Module(), engine);
        StageRules(saver);
        TPromoRuleDataSource tree(set);
        // The old rules are cleared before the source is copied in. Without a source the set is
        // saved empty.
        tree.ClearRules();
        if (source)
            set->Assign(*source);
        tree.Save(saver);
        // The set is taken from the tree again after saving, so the ID stored below is that of the
        // set the tree now holds.
        set = tree.RootRuleHandle()->RuleSet();
    }
    // Zero means the detail has no rule set.
    detail.FRuleSetId = set ? set->Id : 0;
}
