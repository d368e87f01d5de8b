/*
 * Runs the tabbed editors for a promotion and for its details, with the data on a "General" tab
 * and the rules in a frame on a "Rules" tab. Opening loads the stored rule set into the frame; OK
 * first passes through CanCloseOnOk, then OnOkButton saves the rules, and Cancel drops their
 * pending edits. The id of the edited rule set is read from the frame only after that save. A
 * promotion's fields are copied out by GetControlsEx once the dialog was accepted, while a detail
 * is filled directly in OnOkButton.
 */
#include "promotions/editors/PromoEditors.h"

#include "core/DateRange.h"
#include "core/DravikData.h"
#include "core/FrameCheckTree.h"
#include "core/MessageBoxes.h"
#include "foundation/DayNumber.h"
#include "foundation/QBits.h"
#include "foundation/ValidityEx.h"
#include "foundation/qroTreeListEx.h"
#include "promotions/editors/FramePromoRules.h"
#include "promotions/model/PromoList.h"
#include "promotions/rules/PromoRuleDataSource.h"
#include "promotions/rules/PromoRuleEngine.h"
#include "promotions/rules/PromoRuleTables.h"
#include "platform/ui/MemoText.h"

#include <QApplication>
#include <QBoxLayout>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QDateEdit>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSignalBlocker>
#include <QTextCursor>
#include <QPushButton>
#include <QSplitter>
#include <QTabBar>
#include <QTabWidget>
#include <QTreeView>
#include <algorithm>
#include <cmath>

// --- TFormCommonPromoEditor ----------------------------------------------------------------------

TFormCommonPromoEditor::TFormCommonPromoEditor(QWidget *owner)
    : TFormCommonEditor(owner)
{
    PageControl1 = new QTabWidget;
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    PageControl1->setTabPosition(QTabWidget::West);
    GeneralTabSheet = new QWidget;
    GeneralTabSheet->setObjectName(QStringLiteral("GeneralTabSheet"));
    RulesTabSheet = new QWidget;
    RulesTabSheet->setObjectName(QStringLiteral("RulesTabSheet"));
    PageControl1->addTab(GeneralTabSheet, QStringLiteral("General"));
    PageControl1->addTab(RulesTabSheet, QStringLiteral("Rules"));
    FramePromoRules1 = new TFramePromoRules(RulesTabSheet);
    FramePromoRules1->setObjectName(QStringLiteral("FramePromoRules1"));
    auto *rules = new QVBoxLayout(RulesTabSheet);
    rules->setContentsMargins(0, 0, 0, 0);
    rules->addWidget(FramePromoRules1);
    auto *panel = new QVBoxLayout(EditorPanel());
    panel->setContentsMargins(0, 0, 0, 0);
    panel->addWidget(PageControl1);
    connect(FramePromoRules1->ResetButton, &QPushButton::clicked, this, [this] { ResetRules(); });
    resize(720, 480);
}

// Replaces the shared rule engine and module for this editor; a null falls back to the shared one
// at each use.
void TFormCommonPromoEditor::UseRules(TPromoRuleEngine *engine, TDmPromoRuleModule *module)
{
    FEngine = engine;
    FModule = module;
}

void TFormCommonPromoEditor::SetPromoViewForm(TPromoList *promoList, TPromotionTypeDatasource *kindSource)
{
    FPromoList = promoList;
    FramePromoRules1->SetPromoViewForm(promoList, kindSource);
}

TPromoRuleEngine *TFormCommonPromoEditor::Engine() const
{
    return FEngine ? FEngine : RuleEngine();
}

TDmPromoRuleModule *TFormCommonPromoEditor::Module() const
{
    return FModule ? FModule : DmPromoRuleModule();
}

void TFormCommonPromoEditor::SetPropStoreProperties()
{
    TFormCommonEditor::SetPropStoreProperties();
    // Adds the selected tab to the properties this form hands to its property store.
    cxPropertiesStore.AddComponent(PageControl1, {QStringLiteral("currentIndex")});
}

// Throws when no rule engine is available, so BeforeEdit fails instead of showing a frame without
// its rules.
void TFormCommonPromoEditor::ShowStoredRules()
{
    TPromoRuleEngine *engine = Engine();
    if (!engine)
        throw Exception(QStringLiteral("Can not edit the rules: the promotion rules are not loaded."));
    const int id = GetRuleSetId();
    // Id 0 means there is no rule set; the frame then gets null without a lookup.
    TRuleSet *set = id != 0 ? engine->RuleSets().FindRuleSet(id) : nullptr;
    FramePromoRules1->Edit(set, engine);
}

void TFormCommonPromoEditor::BeforeEdit()
{
    TFormCommonEditor::BeforeEdit();
    ShowStoredRules();
}

// Returns false in every case, so a failed check in CanCloseOnOk can refuse and leave in one
// statement. The tab is switched first so that the control is on the visible page when it gets the
// focus.
bool TFormCommonPromoEditor::Refuse(QWidget *tab, QWidget *control)
{
    PageControl1->setCurrentWidget(tab);
    if (control)
        control->setFocus();
    return false;
}

// The base checks come before the rules; overriding editors call this first and add their own
// checks after it.
bool TFormCommonPromoEditor::CanCloseOnOk()
{
    if (!TFormCommonEditor::CanCloseOnOk())
        return false;
    if (!FramePromoRules1->GetCanClose())
        return Refuse(RulesTabSheet, FramePromoRules1->RuleTreeList);
    return true;
}

void TFormCommonPromoEditor::OnOkButton()
{
    TFormCommonEditor::OnOkButton();
    SaveRules();
}

void TFormCommonPromoEditor::SaveRules()
{
    TPromoRuleDataSource *source = FramePromoRules1->GetDataSource();
    // Unchanged rules are not written at all, so an OK that only touches the General tab leaves
    // the rule tables alone.
    if (!source || !source->GetModified())
        return;
    TPromoRuleSaver saver(Module(), Engine());
    // The saver must know where its changes go before Save runs.
    StageRules(saver);
    source->Save(saver);
}

// With a promotion list the rule changes are collected in the list's own rule change, so that they
// are written together with the promotion data. Without a list the saver stays as it was
// constructed.
void TFormCommonPromoEditor::StageRules(TPromoRuleSaver &saver)
{
    if (FPromoList)
        saver.StageInto(&FPromoList->RuleChange(Module(), Engine()));
}

void TFormCommonPromoEditor::OnCancelButton()
{
    TFormCommonEditor::OnCancelButton();
    CancelRules();
}

// Hands changed rules a loader to undo them with; when nothing was modified there is nothing to
// take back.
void TFormCommonPromoEditor::CancelRules()
{
    TPromoRuleDataSource *source = FramePromoRules1->GetDataSource();
    if (!source || !source->GetModified())
        return;
    TPromoRuleLoader loader(Module(), Engine());
    source->Cancel(loader);
}

// Drops the pending edits first and then fills the frame from the stored set again, the same way
// as on opening. The other fields of the editor keep what was typed.
void TFormCommonPromoEditor::ResetRules()
{
    CancelRules();
    ShowStoredRules();
}

// 0 when the frame has no rule set, the same value that ShowStoredRules reads as "no rules".
int TFormCommonPromoEditor::EditedRuleSetId() const
{
    const TRuleSet *set = FramePromoRules1->GetRuleSet();
    return set ? set->Id : 0;
}

// --- TPromotionDlg -------------------------------------------------------------------------------

TPromotionDlg *PromotionDlg = nullptr;
// The station sources given to the dialogs that AddPromotionEx and ChangePromotionEx open. Without
// a PromoValidity in it, SetReference uses the shared validities.
TPromotionDlgStations PromotionDlgStations;

namespace {

// The picker starts on today; a new promotion has no record to fill it from and keeps that day.
QDateEdit *DayPicker(const char *name)
{
    auto *picker = new TDateBox;
    picker->setObjectName(QString::fromLatin1(name));
    picker->setCalendarPopup(true);
    picker->calendarWidget()->setVerticalHeaderFormat(QCalendarWidget::ISOWeekNumbers);
    picker->setDate(QDate::currentDate());
    return picker;
}

QLabel *Caption(const char *name, const char *text)
{
    auto *label = new QLabel(QString::fromUtf8(text));
    label->setObjectName(QString::fromLatin1(name));
    return label;
}

} // namespace

TPromotionDlg::TPromotionDlg(QWidget *owner, const TPromotionDlgStations &stations)
    : TFormCommonPromoEditor(owner)
    , FStations(stations)
{
    setWindowTitle(QStringLiteral("Promotion"));
    Label1 = Caption("Label1", "Name ");
    Label2 = Caption("Label2", "Start From");
    Label3 = Caption("Label3", "Until");
    Label4 = Caption("Label4", "Ticket Text");
    Label5 = Caption("Label5", "POS Validity");
    NameEdit = new QLineEdit;
    NameEdit->setObjectName(QStringLiteral("NameEdit"));
    FromDatePicker = DayPicker("FromDatePicker");
    UntilDatePicker = DayPicker("UntilDatePicker");
    TextMemo = new QPlainTextEdit;
    TextMemo->setObjectName(QStringLiteral("TextMemo"));
    // The ticket text takes no more than its field holds: typing past it is undone.
    connect(TextMemo, &QPlainTextEdit::textChanged, this, [this] {
        // The length is measured on the text as it would be stored, not as it stands in the memo.
        // A width of 0 or less means no limit. With a width of 100, a text of 100 is remembered as
        // fitting; one more character makes 101, and the remembered text is put back.
        const QString stored = MemoTextToStore(FPromo ? FPromo->Description : QString(), *TextMemo);
        if (FTextWidth <= 0 || stored.size() <= FTextWidth) {
            FFittingText = TextMemo->toPlainText();
            return;
        }
        // Putting the text back would emit textChanged and run this handler again.
        const QSignalBlocker block(TextMemo);
        TextMemo->setPlainText(FFittingText);
        // Setting the whole text moves the cursor to the start, so it is taken to the end for
        // typing to go on.
        TextMemo->moveCursor(QTextCursor::End);
    });
    FramePosValidity1 = new TFramePosValidity(nullptr, stations.Stations);
    FramePosValidity1->setObjectName(QStringLiteral("FramePosValidity1"));

    cxGroupBox1 = new QGroupBox;
    cxGroupBox1->setObjectName(QStringLiteral("cxGroupBox1"));
    auto *data = new QFormLayout(cxGroupBox1);
    data->addRow(Label1, NameEdit);
    data->addRow(Label2, FromDatePicker);
    data->addRow(Label3, UntilDatePicker);
    cxGroupBox2 = new QGroupBox;
    cxGroupBox2->setObjectName(QStringLiteral("cxGroupBox2"));
    auto *text = new QVBoxLayout(cxGroupBox2);
    text->addWidget(Label4);
    text->addWidget(TextMemo);
    auto *left = new QWidget;
    left->setObjectName(QStringLiteral("DataPanel"));
    auto *leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    leftLayout->addWidget(cxGroupBox1);
    leftLayout->addWidget(cxGroupBox2, 1);
    cxGroupBox3 = new QGroupBox;
    cxGroupBox3->setObjectName(QStringLiteral("cxGroupBox3"));
    auto *right = new QVBoxLayout(cxGroupBox3);
    right->addWidget(Label5);
    right->addWidget(FramePosValidity1, 1);
    PromoDlgSplitter = new QSplitter;
    PromoDlgSplitter->setObjectName(QStringLiteral("PromoDlgSplitter"));
    PromoDlgSplitter->addWidget(left);
    PromoDlgSplitter->addWidget(cxGroupBox3);
    // Extra width goes to the data panel on the left; the station list keeps its size.
    PromoDlgSplitter->setStretchFactor(0, 1);
    auto *general = new QVBoxLayout(GeneralTabSheet);
    general->addWidget(PromoDlgSplitter);
    // A promotion has no "One per condition" of its own.
    FramePromoRules1->OnePerConditionCheckBox->hide();
}

TPromotionDlg::~TPromotionDlg() = default;

// The stations a manager's promotion is tied to, or null when the choice in the station frame
// applies. ManagerStationsSet takes precedence even with a null pointer, which then means "no
// manager" whoever is logged in.
const TQBits *TPromotionDlg::ManagerStations() const
{
    if (FStations.ManagerStationsSet)
        return FStations.ManagerStations;
    const TDravikData *data = DravikData();
    return data && data->IsCurrUserROM() ? data->ROMPosSystems() : nullptr;
}

// Fills the controls from a TPromo. Without one only the text limits are set, and the controls
// keep their initial values.
void TPromotionDlg::SetReference(void *reference)
{
    if (PromoList()) {
        // At least 1, because a maximum length of 0 would let nothing be typed.
        NameEdit->setMaxLength(std::max(PromoList()->TextWidth(TPromoText::Name), 1));
        // Must be known before the ticket text is set below, since that triggers the handler that
        // checks the text against this width. FPromo is set before the text for the same reason.
        FTextWidth = PromoList()->TextWidth(TPromoText::TicketText);
    }
    FPromo = static_cast<TPromo *>(reference);
    if (!FPromo)
        return;
    NameEdit->setText(FPromo->Name);
    // Day numbers may carry a fraction for the time of day; 45000.75 is shown as day 45000.
    FromDatePicker->setDate(DayNumberToDate(qint64(std::floor(FPromo->FromDate))));
    UntilDatePicker->setDate(DayNumberToDate(qint64(std::floor(FPromo->ToDate))));
    TextMemo->setPlainText(FPromo->Description);
    TCustomValidity &validity = FStations.PromoValidity ? *FStations.PromoValidity : Validities().PromoValidity();
    const TQBits &stored = validity.GetRecordBits(FPromo->ID);
    // A copy of its own, because GetControlsEx needs the stations as they were on opening,
    // whatever is ticked in the frame since.
    FStoredStations = std::make_unique<TQBits>(stored.Size());
    FStoredStations->Assign(stored);
    FramePosValidity1->LoadBits(stored);
}

int TPromotionDlg::GetRuleSetId()
{
    return FPromo ? FPromo->RuleSetId : 0;
}

// Checks in turn the rules, the name, the dates and the stations; the first failure shows its tab
// and control, and the later ones are not looked at.
bool TPromotionDlg::CanCloseOnOk()
{
    if (!TFormCommonPromoEditor::CanCloseOnOk())
        return false;
    if (NameEdit->text().trimmed().isEmpty())
        return Refuse(GeneralTabSheet, NameEdit);
    // Equal dates pass, so a promotion may run for a single day.
    if (UntilDatePicker->date() < FromDatePicker->date())
        return Refuse(GeneralTabSheet, FromDatePicker);
    const auto *stations = static_cast<TPosValidityDataSource *>(FramePosValidity1->DataSource());
    // Refused when no stations exist at all, or when GetNoBitsSet reports that none of the
    // existing ones is chosen.
    if (stations->ExistingBits().isEmpty() || FramePosValidity1->GetBits().GetNoBitsSet(stations->ExistingBits()))
        return Refuse(GeneralTabSheet, FramePosValidity1->TreeList());
    return true;
}

// Copies the controls into `promo`, which may be the promotion being edited or a new one. Meant to
// be called after an accepted Edit, when the rules are already saved.
void TPromotionDlg::GetControlsEx(TPromo &promo) const
{
    promo.Name = NameEdit->text().trimmed();
    promo.FromDate = double(DateToDayNumber(FromDatePicker->date()));
    promo.ToDate = double(DateToDayNumber(UntilDatePicker->date()));
    promo.Description = MemoTextToStore(promo.Description, *TextMemo);
    if (const TQBits *manager = ManagerStations()) {
        // A manager's promotion runs on all of the manager's stations. A changed one keeps the
        // stations of other regions as they were: only the manager's own are set.
        TQBits stations(std::max(manager->Size(), FStoredStations ? FStoredStations->Size() : 0));
        // The set is as large as the larger of the two sources, so both loops stay within it.
        // Stored stations 2 and 9 with manager stations 2, 3 and 4 give 2, 3, 4 and 9.
        stations.Reset(0);
        if (FStoredStations)
            for (int bit = 0; bit < FStoredStations->Size(); ++bit)
                stations.SetBit(bit, FStoredStations->GetBit(bit));
        for (int bit = 0; bit < manager->Size(); ++bit)
            if (manager->GetBit(bit))
                stations.SetBit(bit, true);
        promo.PosValid = stations.GetAsHexString();
    } else {
        promo.PosValid = const_cast<TFramePosValidity *>(FramePosValidity1)->GetBits().GetAsHexString();
    }
    // The saved set's id, or 0 when the promotion has no rules.
    promo.RuleSetId = EditedRuleSetId();
}

namespace {

// Runs the entry functions' dialog as the global instance and frees it afterwards.
bool RunPromotionDlg(TPromo *promo, TPromo &result, QWidget *owner, TPromoList *promoList, TPromotionTypeDatasource *kindSource)
{
    auto dialog = std::make_unique<TPromotionDlg>(owner, PromotionDlgStations);
    PromotionDlg = dialog.get();
    // Declared after the dialog and so destroyed before it: the global pointer is null again by
    // the time the dialog is freed, also on an early return or an exception.
    struct TClear {
        ~TClear() { PromotionDlg = nullptr; }
    } clear;
    // Comes before Edit because SetReference asks the list for the text widths.
    if (promoList)
        dialog->SetPromoViewForm(promoList, kindSource);
    // A cancelled dialog leaves `result` untouched.
    if (!dialog->Edit(promo))
        return false;
    dialog->GetControlsEx(result);
    return true;
}

} // namespace

// The dialog gets no reference and fills a separate new promotion, which then belongs to the
// caller. Cancelling returns null.
std::unique_ptr<TPromo> AddPromotionEx(TPromoList &promoList, QWidget *owner, TPromotionTypeDatasource *kindSource)
{
    auto promo = std::make_unique<TPromo>();
    if (!RunPromotionDlg(nullptr, *promo, owner, &promoList, kindSource))
        return nullptr;
    return promo;
}

// The promotion is both what the dialog shows and where the result goes; its fields are
// overwritten only after an accepted dialog. A null promotion returns false without opening
// anything.
bool ChangePromotionEx(TPromo *promo, QWidget *owner, TPromoList *promoList, TPromotionTypeDatasource *kindSource)
{
    return promo && RunPromotionDlg(promo, *promo, owner, promoList, kindSource);
}

// --- TFormPromoDetailEditor ----------------------------------------------------------------------

TFormPromoDetailEditor::TFormPromoDetailEditor(QWidget *owner)
    : TFormCommonPromoEditor(owner)
{
    PriorityLabel = Caption("PriorityLabel", "Priority:");
    PriorityEditor = new QDoubleSpinBox;
    PriorityEditor->setObjectName(QStringLiteral("PriorityEditor"));
    // Priorities run from 0.1 to 100 in steps of 0.1, matching the single decimal shown.
    PriorityEditor->setRange(0.1, 100);
    PriorityEditor->setSingleStep(0.1);
    PriorityEditor->setDecimals(1);
    PriorityEditor->setValue(1);
    // The button bar is the second row of the editor's layout.
    if (auto *bar = qobject_cast<QBoxLayout *>(layout()->itemAt(1)->layout())) {
        // Positions 0 and 1 put the label and its field in front of the buttons already in the
        // bar.
        bar->insertWidget(0, PriorityLabel);
        bar->insertWidget(1, PriorityEditor);
    }
}

// The cast from void is unchecked: the caller must pass a pointer that was a TPromoDetail pointer
// when it was converted. An editor that works on another kind of reference overrides this.
void TFormPromoDetailEditor::SetReference(void *reference)
{
    FPromoDetail = static_cast<TPromoDetail *>(reference);
}

int TFormPromoDetailEditor::GetRuleSetId()
{
    return FPromoDetail ? FPromoDetail->FRuleSetId : 0;
}

void TFormPromoDetailEditor::BeforeEdit()
{
    TFormCommonPromoEditor::BeforeEdit();
    FramePromoRules1->OnePerConditionCheckBox->setChecked(FPromoDetail && FPromoDetail->FOnePerCondition);
    // Without a detail the priority is 1, the same as the field's initial value.
    PriorityEditor->setValue(FPromoDetail ? FPromoDetail->FPriority : 1.0);
}

bool TFormPromoDetailEditor::CanCloseOnOk()
{
    if (!TFormCommonPromoEditor::CanCloseOnOk())
        return false;
    // The rules are written with the detail's row, in one change: a row another program holds
    // would refuse it. Such an OK is refused here already, with the editor still open.
    const TPromoRuleDataSource *rules = FramePromoRules1->GetDataSource();
    // Only changed rules need this check, since unchanged ones are not written by SaveRules.
    if (PromoList() && rules && rules->GetModified()) {
        try {
            CheckRuleDetailRowsFree();
        } catch (const Exception &error) {
            MessageBoxes::ShowError(error.Message(), MessageBoxes::OkButton);
            return false;
        }
    }
    return true;
}

// Finds the detail row that an OK would write and lets the list check that it is free.
// CanCloseOnOk turns an exception thrown from here into a message and keeps the editor open.
void TFormPromoDetailEditor::CheckRuleDetailRowsFree()
{
    if (!FPromoDetail)
        return;
    // A new detail whose key its promotion has is written as that detail's row.
    const TPromoDetail *row = FPromoDetail;
    // An ID of 0 marks a detail that is not stored yet. The search uses a copy carrying the key it
    // would have on OK, because the values are not taken from the controls until later; the detail
    // itself stays unchanged if the OK is refused.
    if (FPromoDetail->ID == 0 && FPromoDetail->FPromo) {
        const std::unique_ptr<TPromoDetail> taken = PromoList()->NewItem(FPromoDetail->FRecType);
        taken->Assign(*FPromoDetail);
        taken->FKey = KeyOnOk();
        if (const TPromoDetail *target = FindMergeTarget(FPromoDetail->FPromo->DetailsOf(FPromoDetail->FRecType), *taken))
            row = target;
    }
    // Checks the existing detail when the new one would go into it, otherwise the edited detail
    // itself.
    PromoList()->CheckDetailRowFree(*row);
}

// The key the detail will have after OK; here simply the one it has now.
int TFormPromoDetailEditor::KeyOnOk() const
{
    return FPromoDetail ? FPromoDetail->FKey : 0;
}

// The order is needed: the values are taken first because SaveRules compares the detail with those
// the promotion has, and the rule set id is read only after the rules are saved.
void TFormPromoDetailEditor::OnOkButton()
{
    TakeValues();
    TFormCommonPromoEditor::OnOkButton();
    if (!FPromoDetail)
        return;
    SetRuleSetId(*FPromoDetail);
    SetPromoDetail(*FPromoDetail);
}

// A new detail that goes into an existing one gets no row of its own, so its rule edits are
// dropped instead of being saved as a set for it.
void TFormPromoDetailEditor::SaveRules()
{
    if (FPromoDetail && MergedAway(*FPromoDetail)) {
        CancelRules();
        return;
    }
    TFormCommonPromoEditor::SaveRules();
}

// True only for a detail that is not stored yet, belongs to a promotion and matches one of that
// promotion's details of the same record type. A stored detail is never merged away.
bool TFormPromoDetailEditor::MergedAway(const TPromoDetail &detail) const
{
    return PromoList() && detail.ID == 0 && detail.FPromo
        && FindMergeTarget(detail.FPromo->DetailsOf(detail.FRecType), detail) != nullptr;
}

void TFormPromoDetailEditor::SetRuleSetId(TPromoDetail &detail)
{
    detail.FRuleSetId = EditedRuleSetId();
}

// Priority and "One per condition" belong to the detail and not to its rule set, so they are taken
// over even when the rules were not changed.
void TFormPromoDetailEditor::SetPromoDetail(TPromoDetail &detail)
{
    detail.FPriority = PriorityEditor->value();
    detail.FOnePerCondition = FramePromoRules1->OnePerConditionCheckBox->isChecked();
}
