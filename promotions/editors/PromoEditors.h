#pragma once
#include "core/FormTallricDialog.h"

#include <memory>

class QDateEdit;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QSplitter;
class QTabWidget;
class QGroupBox;
class TCustomValidity;
class TDmPromoRuleModule;
class TFramePosValidity;
class TFramePromoRules;
class TPosList;
class TPromo;
class TPromoDetail;
class TPromoList;
class TPromoRuleEngine;
class TPromoRuleSaver;
class TPromotionTypeDatasource;
class TQBits;
class TRuleSet;

// A promotion editor: "General" for the data, "Rules" for its rule set. Between opening and OK or
// Cancel the edited rules live only in the rule engine; OK writes them (with a promotion list,
// into its rule change, written with the row that names them), Cancel and "Reset" read back what
// is stored. Refused input beeps, shows the tab and focuses the control.
class TFormCommonPromoEditor : public TFormCommonEditor {
public:
    explicit TFormCommonPromoEditor(QWidget *owner = nullptr);

    // The engine and its tables; the promotions page's (RuleEngine(), DmPromoRuleModule()) unless set.
    void UseRules(TPromoRuleEngine *engine, TDmPromoRuleModule *module);
    // The promotions page's list and kind source, for the rule frame's pick lists.
    void SetPromoViewForm(TPromoList *promoList, TPromotionTypeDatasource *kindSource);
    // The page's promotion list (edited promotion, new details); null until set.
    TPromoList *PromoList() const { return FPromoList; }

    // Writes the edited rules when they changed; an emptied set is deleted.
    virtual void SaveRules();
    // The rule set to edit; 0: a new one.
    virtual int GetRuleSetId() { return 0; }
    // Drops the edited rules and reads back what is stored.
    void CancelRules();
    // CancelRules, then the stored set shown again.
    void ResetRules();
    // The ID of the frame's rule set; 0 when it has none.
    int EditedRuleSetId() const;

    void SetPropStoreProperties() override;
    bool CanCloseOnOk() override;
    void OnOkButton() override;
    void OnCancelButton() override;
    void BeforeEdit() override;

    QTabWidget *PageControl1;
    QWidget *GeneralTabSheet, *RulesTabSheet;
    TFramePromoRules *FramePromoRules1;

protected:
    // Always false: shows the tab and focuses the control.
    bool Refuse(QWidget *tab, QWidget *control);
    TPromoRuleEngine *Engine() const;
    TDmPromoRuleModule *Module() const;
    void ShowStoredRules();
    // With a promotion list, the saver's writes go into the list's rule change.
    void StageRules(TPromoRuleSaver &saver);

private:
    TPromoRuleEngine *FEngine = nullptr;
    TDmPromoRuleModule *FModule = nullptr;
    TPromoList *FPromoList = nullptr;
};

// Where the promotion dialog reads stations: the installation's unless set.
struct TPromotionDlgStations {
    const TPosList *Stations = nullptr;           // null: the data module's
    TCustomValidity *PromoValidity = nullptr;      // null: Validities().PromoValidity()
    // The logged-on regional operations manager's stations; null for any other user. Unset
    // (the default) asks the data module.
    const TQBits *ManagerStations = nullptr;
    bool ManagerStationsSet = false;
};

// The "Promotion" dialog: name, period, ticket text, stations and rules of one promotion.
class TPromotionDlg : public TFormCommonPromoEditor {
public:
    explicit TPromotionDlg(QWidget *owner = nullptr, const TPromotionDlgStations &stations = {});
    ~TPromotionDlg() override;

    // A TPromo, or null for a new promotion.
    void SetReference(void *reference) override;
    int GetRuleSetId() override;
    bool CanCloseOnOk() override;
    // The promotion from the dialog, rule set included.
    void GetControlsEx(TPromo &promo) const;

    QLabel *Label1, *Label2, *Label3, *Label4, *Label5;
    QSplitter *PromoDlgSplitter;
    QGroupBox *cxGroupBox1, *cxGroupBox2, *cxGroupBox3;
    QLineEdit *NameEdit;
    QDateEdit *FromDatePicker, *UntilDatePicker;
    QPlainTextEdit *TextMemo;
    TFramePosValidity *FramePosValidity1;

private:
    TPromo *FPromo = nullptr;
    int FTextWidth = 0;       // of the ticket text; 0: no limit known
    QString FFittingText;     // the ticket text as last shown within that width
    TPromotionDlgStations FStations;
    std::unique_ptr<TQBits> FStoredStations;   // the changed promotion's stations when opened
    const TQBits *ManagerStations() const;
};

// The dialog while AddPromotionEx or ChangePromotionEx shows it; null otherwise.
extern TPromotionDlg *PromotionDlg;
// The stations the entry functions' dialog reads (default: the installation's).
extern TPromotionDlgStations PromotionDlgStations;

// An empty "Promotion" dialog; on OK a new promotion filled from it (not yet in the list nor
// stored), null on Cancel.
std::unique_ptr<TPromo> AddPromotionEx(TPromoList &promoList, QWidget *owner, TPromotionTypeDatasource *kindSource = nullptr);
// The dialog for the promotion; on OK the promotion is filled from it and true returned. False
// for no promotion. The caller stores it.
bool ChangePromotionEx(TPromo *promo, QWidget *owner, TPromoList *promoList = nullptr, TPromotionTypeDatasource *kindSource = nullptr);

// The base of the detail editors: the detail's priority and "One per condition".
class TFormPromoDetailEditor : public TFormCommonPromoEditor {
public:
    explicit TFormPromoDetailEditor(QWidget *owner = nullptr);

    TPromoDetail *PromoDetail() const { return FPromoDetail; }
    // The detail's rule set becomes the frame's (0 without one).
    virtual void SetRuleSetId(TPromoDetail &detail);
    // Priority and "One per condition" into the detail.
    virtual void SetPromoDetail(TPromoDetail &detail);

    bool CanCloseOnOk() override;
    void SetReference(void *reference) override;
    void BeforeEdit() override;
    // The key and values first (TakeValues), then the rules, the rule set and the priority.
    void OnOkButton() override;
    // A new detail that goes into the promotion's detail of the same item or key keeps no rules
    // of its own: the edited ones are dropped, nothing is written for them.
    void SaveRules() override;
    int GetRuleSetId() override;

    QDoubleSpinBox *PriorityEditor;
    QLabel *PriorityLabel;

protected:
    // The rows of the details whose rules OK writes, while the rules were changed: raises when
    // another program holds one. The base: the edited detail's row, or for a new detail the row
    // of the promotion's detail it goes into.
    virtual void CheckRuleDetailRowsFree();
    // The editor's key and values into the detail(s) on OK, before the rules are staged: whether
    // a new detail is merged away depends on them.
    virtual void TakeValues() {}
    // The key OK gives the detail (TakeValues), read from the controls without changing it.
    virtual int KeyOnOk() const;
    // Whether the new detail (not yet in its promotion) goes into a detail its promotion has.
    bool MergedAway(const TPromoDetail &detail) const;

    TPromoDetail *FPromoDetail = nullptr;
};
