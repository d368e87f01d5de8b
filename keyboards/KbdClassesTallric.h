#pragma once
#include "foundation/qBaseClasses.h"
#include "keyboards/KbdClasses.h"

#include <QString>
#include <functional>

class QJsonObject;
class QWidget;
class TQBits;
class TTable;
class TTRKeyboardDef;
class TTRKeyboardList;

// The format version of a touch key on the clipboard.
inline constexpr double CLIPBOARD_FORMAT_VERSION = 1.0;

// A clipboard text that is a touch key but cannot be read into one.
class EInvalidTouchKeyClipboard : public Exception {
public:
    using Exception::Exception;
};

class TTRKeyDef : public TKeyDef {
public:
    TTRKeyboardDef *TROwner() const;
    // Copies the action, look and password of `source` (not its position or size) with copies
    // of its steps; nullptr makes the key an empty white key with black text.
    void Assign(const TTRKeyDef *source);
    // The clipboard text of the key. The password is never put in it: the member is written empty.
    QString GetAsJson() const;
    QString AsJson() const { return GetAsJson(); }
    // Fills the key from the "KeyDef" member of a parsed clipboard text; EInvalidTouchKeyClipboard
    // ("Can not load TouchKey from json. Reason: ...") on any failure, with the key partly filled:
    // callers that must keep the key load into a copy.
    void LoadFromJson(const QJsonObject &json);
};

class TTRKeyboardDef : public TKeyboardDef {
public:
    TTRKeyboardList *TROwner() const;
    TTRKeyDef *Items(int index) const { return static_cast<TTRKeyDef *>(TKeyboardDef::Items(index)); }
    TTRKeyDef *GetKey(int keyID) const;
    // Looks through this keyboard and then its templates; a template chain that comes back to a
    // keyboard already visited ends there.
    bool HasProduct(int plu) const;
    bool HasFunction(int functionID) const;
    bool HasInheritors() const;
    // The template chain from this keyboard's template on, each keyboard once.
    std::vector<TTRKeyboardDef *> TemplateChain() const;
    // The shared current-record sets of the keyboard validity kinds: read before the next call.
    TQBits &PosValidity() const;
    TQBits &ConceptValidity() const;
    // True unless a station filter is installed and lets the keyboard (group) pass for none of
    // the stations it keeps.
    static bool KeyboardValidForZezid(int keyboardID);
    static bool KeyboardGroupValidForZezid(int groupID);

    int GroupID = 0;
    QString GroupName;
    TTRKeyboardDef *Template = nullptr;
    QWidget *Editor = nullptr;
    QString ProductGroup;
    int AutoFillType = 0;
    bool ReadOnly = false;

private:
    bool HasKeyOf(int code, int value) const;
};

enum TSortMode { smNone = 0, smGroup = 1, smTemplate = 2, smAlpha = 3 };

class TTRKeyboardList : public TKeyboardList {
public:
    TTRKeyboardDef *Items(int index) const { return static_cast<TTRKeyboardDef *>(TKeyboardList::Items(index)); }
    TTRKeyboardDef *Add(std::unique_ptr<TTRKeyboardDef> keyboard)
    {
        return static_cast<TTRKeyboardDef *>(TKeyboardList::Add(std::move(keyboard)));
    }
    TTRKeyboardDef *GetKeyboard(int id, bool createIt = false);
    QString GetKeyboardName(int id) const;
    TSortMode SortMode() const { return FSortMode; }
    void SetSortMode(TSortMode mode);
    void Sort();
    static int CompareByName(const TTRKeyboardDef *a, const TTRKeyboardDef *b);
    static int CompareByTemplate(const TTRKeyboardDef *a, const TTRKeyboardDef *b);
    bool KeyboardHasInheritors(int keyboardID) const;
    bool GroupIsEmpty(int groupID) const;

private:
    TSortMode FSortMode = smNone;
};

class TKbdGroup : public TqObject {
public:
    int GroupType = 0;
    void LoadFromDataSet(TTable &table);
    TQBits &PosValidity() const;
    TQBits &ConceptValidity() const;
};

// The groups of the group table followed by the common group (ID 0), which is never stored.
class TKbdGroupList : public TqObjectList {
public:
    TKbdGroupList() : TqObjectList(ItemClassOf<TKbdGroup>()) {}
    TKbdGroup *Items(int index) const { return static_cast<TKbdGroup *>(TqObjectList::Items(index)); }
    TKbdGroup *FindGroup(int id) { return static_cast<TKbdGroup *>(FindKey(id)); }
    // Every row from the first; a row that cannot be read is logged and skipped. Ends with the
    // common group.
    void LoadFromDataSet(TTable &table);
    void AddCommonGroup();
};

// The till's picture list: picture 0 is always an empty picture, every picture is transparent
// unless its table says otherwise, and rows that fail are left out without a log line.
class TTRKeyImageList : public TKeyImageList {
public:
    using TKeyImageList::TKeyImageList;
    void LoadFromDataSet(TTable &dataSet, const QString &imageFieldName, const QString &transFieldName,
                         const QString &idFieldName) override;
};

// A new bitmap of a blob field's picture (the key-image picture field format); empty for fewer
// than 8 bytes or for data that can not be read.
QImage GetFieldBitmap(TField &field);
