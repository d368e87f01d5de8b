#pragma once
#include "core/FormTallricDialog.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QToolButton;
class TAccountLookup;
class TFramePosValidity;
class TStock;

// "Stock": edits one location and writes it through the list it belongs to (a new location is
// not in the list yet; its owner is the list it will join).
class TStockEditor : public TFormCommonEditor {
public:
    explicit TStockEditor(QWidget *owner = nullptr);
    ~TStockEditor() override;

    // Shows the location and runs the dialog: true when it was confirmed and written.
    bool Change(TStock &stock);

    // Puts the location into the controls; its stations come from the stock validity kind
    // (a new sub-location's from its parent), starting from all or none as Sales.ini says.
    void SetControls(TStock &stock);
    // Takes the controls back into the location.
    void GetControls(TStock &stock) const;
    // A blank description keeps the dialog open with the focus on it; otherwise the location is
    // written. A failed write is an error box, the location keeps its values and the dialog stays.
    bool CanCloseOnOk() override;

    // The client seek, restricted to companies; a chosen client is shown by its full name.
    void SeekClient();
    void ClearClient();
    int ClientID() const { return FClientID; }

    QLineEdit *DescriptionEdit() const { return FDescription; }
    QComboBox *StockTypeBox() const { return FStockType; }
    TAccountLookup *Account1Lookup() const { return FAccount1; }
    TAccountLookup *Account2Lookup() const { return FAccount2; }
    QLineEdit *ClientEdit() const { return FClient; }
    QToolButton *ClearClientButton() const { return FClearClient; }
    QToolButton *SeekClientButton() const { return FSeekClient; }
    QPlainTextEdit *AddressEdit() const { return FAddress; }
    QLineEdit *FreeFieldEdit(int number) const { return FFreeFields[number - 1]; }
    QLabel *FreeFieldLabel(int number) const { return FFreeLabels[number - 1]; }
    QLineEdit *AltDescriptionEdit() const { return FAltDescription; }
    TFramePosValidity *PosFrame() const { return FPosFrame; }

private:
    TStock *FStock = nullptr;
    int FClientID = 0;
    QByteArray FShownBits;      // the stations as the editor showed them
    QLineEdit *FDescription;
    QComboBox *FStockType;
    TAccountLookup *FAccount1, *FAccount2;
    QLineEdit *FClient;
    QToolButton *FClearClient, *FSeekClient;
    QPlainTextEdit *FAddress;
    QLineEdit *FFreeFields[5];
    QLabel *FFreeLabels[5];
    QLineEdit *FAltDescription;
    TFramePosValidity *FPosFrame;
};

// A client's full name from the client database; empty for an ID of 0 or below or an unknown one.
QString StockClientName(int clientID);
