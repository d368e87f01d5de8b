#pragma once
#include "keyboards/MODKeyboard.h"

#include <QFrame>
#include <QImage>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

class TDesignTouchKbd;
class TKeyboardFilling;
class TProductInfo;
class TProductFilter;
class TProductsList;
class TTouchBtnEx;
class TTRKeyDef;
class TTRKeyboardDef;

// The look and placement of the menu-of-the-day section keys, from the "Keyboard style" section
// of Sales.ini. The file is only read.
struct TMenuKeyStyle {
    int Traversal = 0;             // 1 column-wise, else row-wise
    quint32 BkColor = 0;           // Windows colour values
    quint32 FgColor = 0x00FFFFFF;
    int ScaleX = 2;
    int ScaleY = 1;

    // Sales.ini of the ini folder; the defaults when there is no data module or the file can not
    // be read (logged).
    static TMenuKeyStyle Read();
    static TMenuKeyStyle Read(const QString &iniFileName);
};

// Shows one keyboard in a design-mode key grid: its own keys, and read-only those of its template
// chain. Generates the keys of keyboards that are not filled by hand: a keyboard with a product
// group gets that group's products, spread over follow-on keyboards linked by "Vorige" and
// "Volgende" keys, and a menu-of-the-day keyboard gets the sections of today's menu schema.
class TKeyboardFrame : public QFrame {
public:
    explicit TKeyboardFrame(QWidget *parent = nullptr);
    ~TKeyboardFrame() override;

    // The picture of a key; a null image for none.
    std::function<QImage(const TTRKeyDef &key)> OnGetIcon;
    // Stores a generated key of the keyboard.
    std::function<void(int keyboardID, const TTRKeyDef &key)> OnSaveKeyDef;
    // Stores a generated follow-on keyboard: its new ID, or -1 when it could not be stored.
    // A stored follow-on joins the list of the keyboard it follows (or, without one, stays with
    // the frame), so the owner finds it there.
    std::function<int(TTRKeyboardDef &keyboard)> OnSaveKeyboard;
    // The products automatic filling walks; null: the program's product list.
    TProductsList *ProductList = nullptr;

    TDesignTouchKbd *TouchKbd() const { return FTouchKbd; }
    TTRKeyboardDef *Keyboard() const { return FKeyboard; }
    // The key at a position 1 .. rows x columns, else null.
    TTouchBtnEx *Button(int index) const { return GetButton(index); }
    TTouchBtnEx *GetButton(int index) const;

    // Shows the keyboard, first generating its keys when it is a menu-of-the-day keyboard or has
    // a product group. Read-only: the keys can not be changed and keys without code are not shown.
    void LoadKeyboard(TTRKeyboardDef *keyboard, bool readOnly);
    // As LoadKeyboard, with the keys and follow-on keyboards automatic filling makes given to
    // `filling` (which the caller commits), whatever OnSaveKeyDef and OnSaveKeyboard are.
    void LoadKeyboard(TTRKeyboardDef *keyboard, bool readOnly, TKeyboardFilling &filling);
    // Every key empty, writable and one cell large.
    void ResetKeyboard();
    void LoadButton(TTouchBtnEx *button, TTRKeyDef *key);
    void LoadButton(int buttonID, TTRKeyDef *key);

    // Automatic filling of `keyboard` as page `currentPage`; `products` null on the first page.
    void CreateKeyboardButtons(TTRKeyboardDef &keyboard, bool readOnly, TProductsList *products, int currentPage);
    void CreateMODButtons(TTRKeyboardDef &keyboard, bool readOnly);
    // A keyboard switch key on the first free cell, appended to the keyboard; null when no cell
    // is free.
    TTRKeyDef *CreateKeybNavButton(TTRKeyboardDef &keyboard, TOccupationList &list, int keyboardID, const QString &navText);
    // The follow-on keyboard, stored through OnSaveKeyboard; null without that event.
    std::unique_ptr<TTRKeyboardDef> CreateNewKeyboard(const TTRKeyboardDef &keyboard);
    // The follow-on name: "D" -> "D_1", "D_1" -> "D_2", "A_B" -> "A_1". With `width` (the
    // characters a name holds) the name's start gives way to the number: "ABCD", 4 -> "AB_1".
    static QString FollowOnName(const QString &name, int width = 0);
    // A product key with the product's key title, colours and picture, on no cell yet.
    static std::unique_ptr<TTRKeyDef> NewProductKey(const TProductInfo &product);
    // The parts of `text` between blanks; a part in double quotes stays whole.
    static QStringList Split(QChar delimiter, const QString &text);

    // Follow-on keyboards kept because the filled keyboard belongs to no list.
    const std::vector<std::unique_ptr<TTRKeyboardDef>> &OwnKeyboards() const { return FOwnKeyboards; }

private:
    void LoadLayer(TTRKeyboardDef &keyboard, bool readOnly);
    // Fills one page, its walk starting at `first` (the products before it are placed or refused
    // already); `previousID` is the keyboard of the page before. The stored follow-on keyboard,
    // with `first` where its walk starts; null when this was the last page.
    TTRKeyboardDef *FillPage(TTRKeyboardDef &keyboard, bool readOnly, TProductsList &products, int currentPage, int &first,
                             int previousID);
    int PeekProducts(TProductsList &products, int index, TProductFilter &filter) const;
    void SaveKey(const TTRKeyboardDef &keyboard, const TTRKeyDef &key) const;

    TDesignTouchKbd *FTouchKbd;
    TTRKeyboardDef *FKeyboard = nullptr;
    // The characters a follow-on keyboard's name holds; 0: no limit known.
    int FNameWidth = 0;
    std::vector<std::unique_ptr<TTRKeyboardDef>> FOwnKeyboards;
};
