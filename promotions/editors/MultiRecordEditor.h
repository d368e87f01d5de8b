#pragma once
#include "core/FormTallricDialog.h"
#include "promotions/editors/PromoEditors.h"
#include "tickets/PromoTables.h"

#include <QList>
#include <array>
#include <functional>
#include <memory>
#include <vector>

class QCheckBox;
class QGroupBox;
class QTableWidget;
class QToolButton;
class TProductInfo;

using TPriceLevelFlags = std::array<bool, 8>;

// Asked for each product picked into a promotion: true when a promotion overlapping the list's
// edited one uses the product and the user answered No. `yesForAllMode` 1 offers "Yes to All",
// which sets it to 2; at 2 nothing is asked any more. False without a list.
bool SkipProductUnderPromotion(QWidget *parent, TPromoList *list, int plu, int &yesForAllMode);
// The error box for an auto-combined product picked into a promotion.
void RefuseAutoCombinedProduct();

// The details one multi-record editor edits together, merged: per price level one value where
// they all agree. A value below 0 is "not set yet"; a flag that is false means the details differ
// there. The first listed detail stands for all in the editor.
class TEditorExchangeData {
public:
    TEditorExchangeData();
    virtual ~TEditorExchangeData();
    TEditorExchangeData(const TEditorExchangeData &) = delete;
    TEditorExchangeData &operator=(const TEditorExchangeData &) = delete;

    std::vector<TPromoDetail *> PromoList;
    bool UseSelectedPrice = false, UseSelectedPriceValid = true;
    TPriceLevelValues StdPrice{}, PromoValue{}, SpecialPrice{};
    TPriceLevelFlags StdPriceValid{}, PromoValueValid{}, SpecialPriceValid{};
    int VatID = -1;
    bool VatIDValid = true;
    // The listed details are new and owned here until the page takes them (TakeNewDetails).
    bool NewPromo = false;

    virtual void ResetValues();
    // Only for new details: frees them, empties the list and resets the values.
    virtual void ResetList();
    // Writes the common "Only selected prices" data back into the detail; the editors' records
    // add their values.
    virtual void SaveValues(TPromoDetail &detail) const;

    // Merges a stored detail (not owned) and lists it.
    void Add(TPromoDetail *detail);
    // Merges a new detail and keeps it.
    void Add(std::unique_ptr<TPromoDetail> detail);
    // The new details, handed over in list order; the list is emptied.
    std::vector<std::unique_ptr<TPromoDetail>> TakeNewDetails();
    // The listed details whose stored data (values, flag, selected prices, rule set, priority,
    // "One per condition") differ from when they were listed: the rows a save must write. Every
    // new detail counts.
    std::vector<TPromoDetail *> ChangedDetails() const;
    // The listed stored details as they were when listed (a save that failed).
    void RestoreListed() const;

    static void ResetValueArray(TPriceLevelValues &values, TPriceLevelFlags &flags);

protected:
    // Levels whose merged value is valid and set go into the detail's values.
    void SaveLevelValues(TPromoDetail &detail) const;

private:
    struct TListedState {
        TPriceLevelValues Value, SpecialPrice;
        bool UseSpecialPrice;
        int RuleSetId;
        bool OnePerCondition;
        double Priority;
    };
    static TListedState StateOf(const TPromoDetail &detail);
    void Merge(TPromoDetail &detail);
    std::vector<std::unique_ptr<TPromoDetail>> FOwned;
    std::vector<TListedState> FListed;   // by list position
};

// Over a dimmed window: a translucent black overlay on it, with a form centred on the overlay.
class TFormFog : public QWidget {
public:
    // Covers `window` (a child of it).
    explicit TFormFog(QWidget *window);
    // Shows the fog over `rect` (the window's coordinates) and the form modally on it; the form's
    // modal result.
    int ShowModalWithFog(QDialog *form, const QRect &rect);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int UMAfterShowModal();
    QDialog *FForm = nullptr;
};

// Asked before the rules of several products are edited together.
class TFormAskForMultiRuleEditing : public TFormTallricDialog {
public:
    explicit TFormAskForMultiRuleEditing(QWidget *owner = nullptr);
    // Always centred on the fog: no placement of its own is kept.
    void SetPropStoreProperties() override;
    QLabel *Label1;
    QPushButton *ButtonEdit, *ButtonCancel;
};

// The base of the editors that edit several product details at once through an exchange
// record: the "Product :" picker, "Only selected prices", and rules copied to every detail once
// the user agreed to edit the rules of several products.
class TFormPromoDetailMultiRecordEditor : public TFormPromoDetailEditor {
public:
    explicit TFormPromoDetailMultiRecordEditor(QWidget *owner = nullptr);
    ~TFormPromoDetailMultiRecordEditor() override;

    TEditorExchangeData *ExchangeData() const { return FExchangeData; }

    // A TEditorExchangeData: its first detail is the reference.
    void SetReference(void *reference) override;
    void BeforeEdit() override;
    bool CanCloseOnOk() override;
    // With several details, only once the user agreed: the frame's set for the first that
    // becomes a row of its own, a copy of it for each other such; new details that go into a
    // detail the promotion has (or into an earlier new one) get none, nothing is written for
    // them.
    void SaveRules() override;
    int GetRuleSetId() override;
    // With an exchange record SaveRules gave every detail its set; unconfirmed with several
    // details, each keeps its own.
    void SetRuleSetId(TPromoDetail &detail) override;

protected:
    // Every detail of the exchange record (for a new one that goes into a detail the promotion
    // has, that detail); none while several are shown unconfirmed (their rules are not written
    // then).
    void CheckRuleDetailRowsFree() override;
    void TakeValues() override { GetControls(); }

public:
    // "Only selected prices" changed: it holds for every detail.
    virtual void SelectedPriceBoxPropertiesChange();
    // The price grid, its level names in column 0.
    virtual QTableWidget *GetDataController() const = 0;
    // The kind of the new details.
    virtual int GetPromoDetailKind() const = 0;
    virtual void DoFullUpdate() = 0;
    // Whether the entered values may be stored.
    virtual bool CheckPromoValues() = 0;
    virtual void SetControls();
    void GetControls();
    void GetValuesForDetail(TPromoDetail &detail);

    // The product button: products picked in the seek window become new details.
    void ChooseProducts();
    // On the "Rules" tab with several details: asks once whether to edit their rules together.
    void PageControl1Change();
    // The detail gets a rule set equal to `source` (none: its rules go), stored as its own copy.
    void MultiplyRuleSet(TRuleSet *source, TPromoDetail &detail);

    // The multi seek; default: the shared product-seek window.
    std::function<bool(QList<TProductInfo *> &products)> SeekProducts;
    // Whether a picked product is skipped because an overlapping promotion uses it; default: the
    // promotion list's overlap check, asking the user.
    std::function<bool(int plu)> SkipProduct;

    QGroupBox *cxGroupBox1;
    QLabel *Label1;
    QLineEdit *ProdNameEdit;
    QToolButton *ProdNameButton;
    QCheckBox *SelectedPriceBox;
    bool MultiRuleEditingConfirmed = false;

protected:
    void showEvent(QShowEvent *event) override;
    // The products' VAT code for the prices without VAT (none: 0 %).
    int VatID() const;
    Money ExVat(Money price) const;
    Money IncVat(Money price) const;
    // "Product :" text: empty, one product's long name, or "<n> items selected.".
    void SetProductName();
    // The box from the exchange record: undetermined and disabled while the details disagree.
    void ShowSelectedPriceBox();
    bool SeveralUnconfirmed() const;
    // The standard price cells of the grid: the selected prices while "Only selected prices" is
    // ticked (then editable), else the products' own prices; 0 without details.
    void ShowStandardPrices(QTableWidget *grid, int incColumn, int exColumn);
    // A standard price typed with or without VAT becomes the level's selected price; the other
    // cell follows.
    void StandardPriceTyped(QTableWidget *grid, int row, int column, int incColumn, int exColumn);
    // While picked products are being shown: the picker does not open again.
    bool PickingProducts() const;

    TEditorExchangeData *FExchangeData = nullptr;
    bool FLocked = false;

private:
    bool DefaultSkipProduct(int plu);
    bool FPicking = false;
    int FYesForAllMode = 0;
    double FShownPriority = 1;
    bool FShownOnePerCondition = false;
};
