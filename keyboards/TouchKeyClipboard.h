#pragma once
#include <QString>
#include <memory>

class QJsonObject;
class TTRKeyDef;

// True when `text` is a touch key of this format version; `parsed` then holds its object.
// Anything else (other text, no JSON, another version) is no touch key, and no error.
bool RecognizeTouchKey(const QString &text, QJsonObject *parsed = nullptr);

// Copy and paste of touch keys through the system clipboard's plain text. The key's password never
// goes to the clipboard: the copied key is kept here, and a paste of the very text this object
// put there takes the password from it; a key pasted from any other text has none.
class TTouchKeyClipboard {
public:
    TTouchKeyClipboard();
    ~TTouchKeyClipboard();
    TTouchKeyClipboard(const TTouchKeyClipboard &) = delete;
    TTouchKeyClipboard &operator=(const TTouchKeyClipboard &) = delete;

    // Puts the key on the clipboard; false (nothing put there) for a key without action.
    bool Copy(const TTRKeyDef &key);
    bool HasTouchKey() const;
    // Fills `target` from the clipboard. False when the clipboard holds no touch key (`error`
    // empty) or when the key cannot be read (`error` "Can not paste touchkey from clipboard.
    // Reason: ..."); `target` is then left as it was.
    bool Paste(TTRKeyDef &target, QString *error = nullptr) const;

private:
    std::unique_ptr<TTRKeyDef> FCopied;
    QString FText;
};
