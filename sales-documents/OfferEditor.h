#pragma once
#include "core/FormTallricDialog.h"
#include "sales-documents/Offer.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <memory>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QToolButton;
class QAction;
class TLinkProductSelector;
class TPromoDef;
class TSaleFrame;
class TTable;
struct TCSVLine;

// The modal editor of one offer: client, reference, owner, number, dates, price level, discount
// and VAT mode above, the lines in the middle, the notes below. Lines come from the product seek,
// the scanner, the data collector and import files; the offer prints through "trOffer.fr3" of the
// forms folder. See docs/sales-documents.md.
class TrtOfferEditor : public TFormTallricDialog {
public:
    // `dataPath`: the folder of the offer tables; empty: the installation's invoices folder.
    explicit TrtOfferEditor(QWidget *parent = nullptr, const QString &dataPath = {});
    ~TrtOfferEditor() override;

    // A new offer: its ID when the user saved it, else 0.
    int CreateOffer();
    // The stored offer `id`: false at once when it does not load, else whether the user saved.
    bool ChangeOffer(int id);
    // Loads offer `id` and shows it in the controls without running the editor.
    bool LoadOffer(int id);

    // ---- what the controls do, for the tests ----
    // The controls show the document.
    void ShowControls();
    // The document takes the controls; false (beep, focus on the client) without a client.
    bool TakeControls();
    // "Save and Close": true when saved (the editor then closes with OK).
    bool SaveClick();
    // "Print": the offer in the report preview; nothing is saved.
    void PrintClick();
    void SetClient(int clientID);
    void AddProducts(const QList<class TProductInfo *> &products);
    // A code with its quantity (0 adds 1); `lineNr` names a file line in the message; with a log
    // the message goes there, else into a warning box. True when the product was added.
    bool ImportData(const QString &code, int qty, int lineNr, QStringList *log);
    // A scanned code: one change of the document.
    void Scanned(const QString &code, int qty);
    // The collector's lines after the "CSV File" editor (`edit` runs it).
    void Collected(QList<TCSVLine> lines, bool edit = true);
    // Reads the file and adds its lines; the log of the failures, the file named first; empty
    // when every line was added. A file that does not read shows an error box.
    QStringList ImportFile(const QString &fileName, bool edit = true);
    void DeleteLine(bool confirm = true);
    bool BeforeEditCell(int row, int tag) const;
    void CheckPromo();
    // The template "Print" uses.
    QString ReportFileName() const;

    TrtOffer &Offer() const { return *FOffer; }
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
    // Whether the close box asks before it closes; the tests switch it off.
    bool AskOnClose = true;

protected:
    void closeEvent(QCloseEvent *event) override;
    void RestoreLayout() override;

private:
    void BuildForm();
    void FillLists();
    void LinesChanged();
    void UpdateActions();
    void SeekClientClick();
    void AddClientClick(int kind);
    void AddProductClick();
    void ImportClick();

    std::unique_ptr<TLinkProductSelector> FLinkProductSelector;
    std::unique_ptr<TrtOffer> FOffer;
    std::unique_ptr<TPromoDef> FPromotions;
    std::unique_ptr<TTable> FBarcodes;
    bool FScannerOpened = false;
    bool FUpdating = false;
    bool FSaved = false;

    TSaleFrame *FFrame = nullptr;
    QComboBox *FClient = nullptr, *FOwner = nullptr, *FPriceLevel = nullptr;
    QLineEdit *FReference = nullptr, *FNumber = nullptr;
    QDateEdit *FDate = nullptr, *FValidUntil = nullptr;
    QDoubleSpinBox *FDiscount = nullptr;
    QCheckBox *FVat = nullptr;
    QLabel *FClientDiscount = nullptr;
    QPlainTextEdit *FNotes = nullptr;
    QAction *FSave = nullptr, *FPrint = nullptr, *FAddProduct = nullptr, *FImport = nullptr, *FDelete = nullptr,
            *FCheckPromo = nullptr;
};
