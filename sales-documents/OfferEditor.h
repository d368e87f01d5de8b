#pragma once
#include "core/FormTallricDialog.h"
#include "sales-documents/Offer.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

class QCheckBox;
class QGridLayout;
class QHBoxLayout;
class QToolBar;
class QComboBox;
class QDateEdit;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QMenu;
class QToolButton;
class QAction;
class TLinkProductSelector;
class TPromoDef;
class TSaleFrame;
class TTable;
class TfrxFormList;
struct TCSVLine;

namespace OfferEditorDetail {
// The editors' texts, translated.
QString Tr(const char *text);
} // namespace OfferEditorDetail

// The modal editor of one offer: client, reference, owner, number, dates, price level, discount
// and VAT mode above, the lines in the middle, the notes below. Lines come from the product seek,
// the scanner, the data collector and import files; the offer prints through "trOffer.fr3" of the
// forms folder. See docs/sales-documents.md. The customer order editor builds on it.
class TrtOfferEditor : public TFormTallricDialog {
public:
    // `dataPath`: the folder of the offer tables; empty: the installation's invoices folder.
    explicit TrtOfferEditor(QWidget *parent = nullptr, const QString &dataPath = {});
    ~TrtOfferEditor() override;

    // A new document (an offer here, the kind's document in a derived editor): its ID when the
    // user saved it, else 0.
    int CreateOffer();
    // The stored document `id`: false at once when it does not load, else whether the user saved.
    bool ChangeOffer(int id);
    // Loads document `id` and shows it in the controls without running the editor.
    bool LoadOffer(int id);

    // ---- what the controls do, for the tests ----
    // The controls show the document.
    virtual void ShowControls();
    // The document takes the controls; false (beep, focus on the client) without a client.
    virtual bool TakeControls();
    // "Save and Close": true when saved (the editor then closes with OK).
    virtual bool SaveClick();
    // "Print": the document in the report preview with `templateFile` (empty: the default print
    // form, else ReportFileName()); nothing is saved.
    void PrintClick(const QString &templateFile = {});
    // A print form of the menu: it becomes the default, remembered for the user, and prints.
    void PrintFormClick(int index);
    // The templates "Print" chooses among; null when the editor has its one template.
    const TfrxFormList *PrintForms() const { return FForms.get(); }
    // The client's choice: VAT rule, discount and price level (the lines repriced), the combo box.
    virtual void SetClient(int clientID);
    // Prices include VAT unless the client's country excludes it; without a client they do.
    static bool ClientIncludesVat(const class TClient &client);
    static bool ClientIncludesVat(int clientID);
    void AddProducts(const QList<class TProductInfo *> &products);
    // A code with its quantity (0 adds 1); `lineNr` names a file line in the message; with a log
    // the message goes there, else into a warning box. True when the product was added.
    bool ImportData(const QString &code, int qty, int lineNr, QStringList *log);
    // A scanned code: one change of the document.
    virtual void Scanned(const QString &code, int qty);
    // The collector's lines after the "CSV File" editor (`edit` runs it).
    virtual void Collected(QList<TCSVLine> lines, bool edit = true);
    // Reads the file and adds its lines; the log of the failures, the file named first; empty
    // when every line was added. A file that does not read shows an error box.
    QStringList ImportFile(const QString &fileName, bool edit = true);
    virtual void DeleteLine(bool confirm = true);
    bool BeforeEditCell(int row, int tag) const;
    void CheckPromo();
    // The template "Print" uses.
    virtual QString ReportFileName() const;
    // Appends copies of the lines of `lookup` (taken over, never joined) in one update.
    void AddItems(const TSaleDoc &lookup);
    // Takes over lines of the stored documents `ids` read into `lookup`: the item lookup titled
    // `title` (when `confirm`), then AddItems.
    void TakeOver(TrtSalesDoc &lookup, const QList<int> &ids, const char *title, bool confirm);

    TrtOffer &Offer() const { return static_cast<TrtOffer &>(*FOffer); }
    TrtSalesDoc &Document() const { return *FOffer; }
    TSaleFrame *Frame() const { return FFrame; }
    QComboBox *ClientBox() const { return FClient; }
    QComboBox *OwnerBox() const { return FOwner; }
    QComboBox *PriceLevelBox() const { return FPriceLevel; }
    QDoubleSpinBox *DiscountEdit() const { return FDiscount; }
    QCheckBox *VatBox() const { return FVat; }
    QLabel *ClientDiscountLabel() const { return FClientDiscount; }
    QLineEdit *ReferenceEdit() const { return FReference; }
    QLineEdit *NumberEdit() const { return FNumber; }
    QDateEdit *DateEdit() const { return FDate; }
    QDateEdit *ValidUntilEdit() const { return FValidUntil; }
    QPlainTextEdit *NotesEdit() const { return FNotes; }
    // Escape, Cancel and the close box: asks first while changes are unsaved.
    void reject() override;
    // Whether closing unsaved asks first; the tests switch it off.
    bool AskOnClose = true;

protected:
    // A kind's editor on its own document, captioned `caption` (translated).
    TrtOfferEditor(QWidget *parent, std::unique_ptr<TrtSalesDoc> document, const char *caption);
    void RestoreLayout() override;
    // Whether the close box asks before the changes are lost.
    virtual bool AsksOnClose() const { return AskOnClose; }
    // Notes what the controls show as the editor opens, so closing asks only after a change.
    void showEvent(QShowEvent *event) override;
    bool ChangedSinceShown() const;
    // A locked document (accepted) takes no codes and closes on "Save and Close" unsaved.
    virtual bool Locked() const { return false; }
    // Whether scanned and collected codes add lines (a beep for a scan when not).
    virtual bool TakesCodes() const { return !Locked(); }
    // How many of the product a found code adds for the entered quantity (0 counts as 1), in
    // `units`; `barcode` is on its row. False, with the reason, for what a line can not mean.
    virtual bool CodeQuantity(TTable &barcode, int qty, int &units, QString *reason) const;
    // Whether "Check Promo" runs with the dates of the date edits.
    virtual bool PromoTakesDates() const { return true; }
    bool BarcodesOpen() const { return FBarcodes != nullptr; }
    virtual void UpdateActions();
    void LinesChanged();
    // Hides the header control at (row, column), if any.
    void HideHeader(int row, int column);
    // An unpriced kind: the price level, discount, VAT and client discount and "Check Promo" go.
    void HidePrices();
    // An edit of the client discount percentage in place of its label; `edited` gets the user's
    // changes (none while the controls are being shown).
    QDoubleSpinBox *AddClientDiscountEdit(std::function<void(double)> edited);
    // An unpriced kind's client choice: the client's item is selected (none for an unknown ID)
    // and the document takes the client; nothing is recomputed.
    void ChooseClient(int clientID);
    // A document past its first state keeps its client, number and date.
    void LockHeader(bool locked);
    // LockHeader, and the price level, discount and VAT mode with it.
    void LockPricedHeader(bool locked);
    // The chosen client's documents with `state` of header table `tableName` that the user ticks
    // in `selector` (titled and hooked by the caller); none without a client or a choice.
    std::optional<QList<int>> SelectClientDocs(class TOfferSelector &selector, const QString &tableName, int state);
    // The client items: the clients neither blocked nor stopped, by sorted full name.
    void FillClients();
    // "Print" offers `ownTemplate` and the templates of the forms folder's `folder` (a menu from
    // two on) and starts at the default the user chose last, kept in the settings section
    // `section`.
    void UsePrintForms(const QString &section, const QString &ownTemplate, const QString &folder);

    QToolBar *FBar = nullptr;
    QGridLayout *FHeader = nullptr;
    // The row of the notes, for controls beside them.
    QHBoxLayout *FNotesRow = nullptr;
    bool FUpdating = false;
    bool FSaved = false;

private:
    void BuildForm();
    void FillLists();
    void SeekClientClick();
    void AddClientClick(int kind);
    void AddProductClick();
    void ImportClick();

    std::unique_ptr<TLinkProductSelector> FLinkProductSelector;
    std::unique_ptr<TrtSalesDoc> FOffer;
    std::unique_ptr<TPromoDef> FPromotions;
    std::unique_ptr<TTable> FBarcodes;
    bool FScannerOpened = false;
    std::unique_ptr<TfrxFormList> FForms;
    QString FFormsSection;
    // What the controls showed when the editor opened; empty for a new document that opened with
    // lines (taken from other documents), which has something to lose from the start.
    QByteArray FShownState;
    bool FLinesChanged = false;   // the lines changed since the editor opened

protected:
    TSaleFrame *FFrame = nullptr;
    QComboBox *FClient = nullptr, *FOwner = nullptr, *FPriceLevel = nullptr;
    QLineEdit *FReference = nullptr, *FNumber = nullptr;
    QDateEdit *FDate = nullptr, *FValidUntil = nullptr;
    QDoubleSpinBox *FDiscount = nullptr;
    QCheckBox *FVat = nullptr;
    QLabel *FClientDiscount = nullptr;
    QPlainTextEdit *FNotes = nullptr;
    // Gives "Add product" a menu of further sources, opened from the button's own arrow.
    void SetAddProductSources(QMenu *sources);

    QAction *FSave = nullptr, *FPrint = nullptr, *FAddProduct = nullptr, *FImport = nullptr, *FDelete = nullptr,
            *FCheckPromo = nullptr, *FSeekClient = nullptr, *FAddClient = nullptr;
};
