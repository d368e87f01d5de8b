#pragma once
#include <QObject>
#include <QString>
#include <functional>

class QPlainTextEdit;

// A stored multi-line text (a memo another program may have written with "\r\n" line ends) shown
// in a plain-text edit, which knows only "\n": the text to store for what the edit shows. A text
// the user did not change is the stored one, byte for byte, so that an untouched editor writes
// nothing; a changed text keeps the stored text's line ends ("\r\n" where it had them).
QString MemoTextToStore(const QString &stored, const QString &shown);
QString MemoTextToStore(const QString &stored, const QPlainTextEdit &edit);

// Keeps what a plain-text edit would store to a number of characters, as a line edit's maximum
// length does: an edit that makes the stored text longer than the width and longer than it was
// is undone (a text loaded longer than the width may still be shortened). What is stored is
// `toStore` of the edit's text; by default its line breaks as CR LF, as the tills keep them.
// Made before the edit's other textChanged connections, so that they see the undone text.
class TMemoLimit : public QObject {
public:
    explicit TMemoLimit(QPlainTextEdit *edit, std::function<QString(const QString &shown)> toStore = {});
    // 0: no limit.
    void SetWidth(int width) { FWidth = width; }
    int Width() const { return FWidth; }
    // Shows `text` whatever its length (a stored or chosen text the save will judge).
    void Load(const QString &text);

private:
    void Changed();
    int StoredLength(const QString &shown) const;

    QPlainTextEdit *FEdit;
    std::function<QString(const QString &)> FToStore;
    int FWidth = 0;
    QString FLast;
    bool FLoading = false;
};
