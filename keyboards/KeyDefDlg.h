#pragma once
#include "keyboards/KeyboardStore.h"

#include <QDialog>
#include <QImage>
#include <functional>
#include <memory>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;
class QTabWidget;
class QTableWidget;
class QToolButton;
class TKeyImagePicker;
class TMacroItemDlg;
class TMemoLimit;
class TProductInfo;
class TTouchBtnEx;
class TTRKeyDef;
class TTRKeyboardDef;
class TTRKeyImageList;

// "Key definition": edits a copy of one touch key: its kind, user level, password and character
// code ("Type"), what it acts on ("Parameters") and its look ("Layout"). Cancel leaves the key
// as it was; OK refuses, with a beep and the "Parameters" page, a key that lacks what its kind
// needs, and, naming the field, a caption, parameter text, password or step parameter longer than
// the key tables hold (a caption taken from a product may be): the boxes take no more than that.
class TKeyDefEditor : public QDialog {
public:
    enum TPage : int { pgType, pgParameters, pgLayout };

    // `retailPath` empty: the data module's; the folder of the function pictures' own list.
    explicit TKeyDefEditor(QWidget *owner = nullptr, const QString &retailPath = QString());
    ~TKeyDefEditor() override;

    // The boxes take no more than the key tables' fields hold (0: no limit), and OK refuses a
    // longer text.
    void FitTo(const TKeyTextWidths &widths);

    // Edits a copy of `key` modally; on OK the key takes its values and true is answered.
    bool Edit(TTRKeyDef &key);
    // The copy takes the key's values and the "Type" page is shown (what Edit does first).
    void Load(const TTRKeyDef &key);
    TTRKeyDef &Key() const { return *FKey; }

    // What the editor reaches through its owner: the edited keyboard (its list offers the
    // keyboard switches), the key pictures and the picture a key shows.
    TTRKeyboardDef *Keyboard = nullptr;
    TTRKeyImageList *ItemImageList = nullptr;
    std::function<QImage(const TTRKeyDef &key)> GetKeyImage;
    std::function<void()> Beep;

    void ShowPage(TPage page);
    TPage CurrentPage() const;
    // A click on a type button: the key takes that code, emptied when it is a new one.
    void ChooseCode(int code);

    // What the value selector's pickers give.
    void ProductChosen(const TProductInfo &product);
    void FunctionChosen(int number);
    void GroupChosen(const QString &groupKey, const QString &name, const QColor &background, const QColor &foreground);
    // The value selector's list entry at `index` (windows, keyboards, fixed keys).
    void ListEntryChosen(int index);
    // The fixed key's text as typed.
    void FixedTextChosen(const QString &text);
    // Leaving the parameters text: a key of function 171 takes its caption from the product
    // whose PLU starts the text.
    void ParamsLeft();
    // The macro grid's buttons; `row` from 0.
    void AddStep();
    void ChangeStep(int row);
    void DeleteStep(int row);
    // A colour chosen in a palette.
    void ColorChosen(bool foreground, const QColor &colour);
    void ShowGlyphClicked(bool checked);
    void ShowPosImageClicked(bool checked);
    void PictureChosen(int imageId);
    // OK: closes when the key is complete.
    void TryOk();

    TMacroItemDlg &MacroItemDialog();

    // The character code as shown: "" for 0, "#" and the number up to 32, else the character.
    static QString AsciiText(int code);
    // The code a typed text stands for.
    static int AsciiCodeOf(const QString &text);
    // A product name as a caption: each blank-separated word on a line of its own.
    static QString NameCaption(const QString &name);

    // Null until the constructor makes them: the event filter sees events while it does.
    QTabWidget *Pages = nullptr;
    QButtonGroup *TypeButtons = nullptr;
    QComboBox *UserLevelBox = nullptr;
    QLineEdit *PasswordEdit = nullptr;
    QLineEdit *AsciiEdit = nullptr;
    QLabel *TypeLabel = nullptr;
    QStackedWidget *ParamsBook = nullptr;
    QComboBox *ValueCombo = nullptr;
    QWidget *ValueRow = nullptr;
    QLineEdit *ValueEdit = nullptr;
    QToolButton *ValueButton = nullptr;
    QPlainTextEdit *ParamsEdit = nullptr;
    QTableWidget *MacroGrid = nullptr;
    QPushButton *AddStepButton = nullptr, *ChangeStepButton = nullptr, *DeleteStepButton = nullptr;
    TTouchBtnEx *Preview = nullptr;
    QPushButton *FColorButton = nullptr, *BColorButton = nullptr;
    QPlainTextEdit *CaptionMemo = nullptr;
    QCheckBox *ShowCaptionBox = nullptr;
    TKeyImagePicker *Picker = nullptr;
    QCheckBox *ShowGlyphBox = nullptr;
    QCheckBox *ShowPosImageBox = nullptr;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void PageEntered(int index);
    void FillTypePage();
    void FillParamsPage();
    void FillLayoutPage();
    void FillMacroGrid();
    void PickValue();
    void ShowColors();
    void ShowPreviewPicture();
    void DoBeep();
    // The first text longer than its field, as the refusal OK shows (empty: all fit); `field`
    // the box that shows it.
    QString TooLongText(QWidget *&field) const;

    std::unique_ptr<TTRKeyDef> FKey;
    std::unique_ptr<TMacroItemDlg> FMacroDlg;
    std::unique_ptr<TTRKeyImageList> FFuncImages;
    TKeyTextWidths FWidths;
    TMemoLimit *FCaptionLimit = nullptr, *FParamsLimit = nullptr;
    QImage FFuncPicture;       // a function's own picture, shown while the own list is in use
    bool FParamsFilled = false;
    bool FFilling = false;
    QList<int> FListValues;    // the value of each entry of the value list
};
