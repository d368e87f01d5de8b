#pragma once
#include "core/FormTallricDialog.h"

#include <QImage>
#include <QString>
#include <functional>

class QDialogButtonBox;
class QGroupBox;
class QLabel;
class QPlainTextEdit;
class TGroupColorBox;
class TKeyImagePicker;
class TKeyboardBtn;
class TFuncTables;
class TMemoLimit;

// The "POS Key" group of the till function dialogs: a preview of the key, its caption ("Text"),
// picture and colours. The preview follows every change. The dialogs only hold the values; the
// page that opens them reads and writes the tables.
class TFuncLookEditor : public TFormTallricDialog {
public:
    // `databaseName`: where KEYIMAGE.DBF lies (alias or folder), whose pictures the picker offers.
    explicit TFuncLookEditor(QWidget *owner, const QString &databaseName);
    ~TFuncLookEditor() override;

    QString Title() const;
    // Shows a caption whatever its length: OK's store judges one longer than the table holds.
    void SetTitle(const QString &value);
    // The caption box takes no more than `width` stored characters (0: no limit).
    void SetTitleWidth(int width);
    // The boxes take no more than the function tables' fields hold.
    virtual void FitToTables(TFuncTables &tables);
    // 8 hexadecimal digits of the Windows colour value; text that does not read is black.
    QString BColor() const;
    void SetBColor(const QString &value);
    QString FColor() const;
    void SetFColor(const QString &value);
    // The picture shown; none when the picture box is empty.
    QImage Bitmap() const;
    virtual void SetBitmap(const QImage &value);

    // OK: the checks, which focus the first empty control and beep; then StoreOnOk (a store
    // that fails keeps the dialog open); then the dialog closes.
    void TryAccept();
    // What the default StoreOnOk runs: the page's write of what the dialog holds. An error it
    // raises is shown on the dialog's message line, with nothing written and the dialog open.
    std::function<void()> Store;

    QGroupBox *KeyGroup;
    TKeyboardBtn *Preview;
    QPlainTextEdit *TitleEdit;
    TKeyImagePicker *Picture;
    TGroupColorBox *BackgroundBox, *ForegroundBox;
    QDialogButtonBox *Buttons;

protected:
    // The first control whose value is missing (null for none) and what the dialog says of it.
    struct TMissingValue {
        QWidget *Field = nullptr;
        QString Reason = {};
    };
    virtual TMissingValue MissingValue() const;
    // What OK stores before the dialog closes; false (the failure said) keeps it open.
    virtual bool StoreOnOk();
    // The caption as stored for the box's text `shown`.
    virtual QString StoredTitle(const QString &shown) const;
    void UpdatePreview();

private:
    TMemoLimit *FTitleLimit;
};

// "POS function": the key look of an internal function or a payment method.
class TFuncEditor : public TFuncLookEditor {
public:
    explicit TFuncEditor(QWidget *owner = nullptr, const QString &databaseName = QStringLiteral("DRAVIK"));

    QString Description() const { return FDescription; }
    void SetDescription(const QString &value);

    QLabel *DescriptionLabel;

private:
    QString FDescription;
};
