#include "platform/ui/MemoText.h"

#include <QPlainTextEdit>
#include <gtest/gtest.h>

// A stored text goes through the edit as the user sees it; untouched it comes back byte for byte,
// edited it keeps the stored line ends.
TEST(MemoText, UntouchedKeepsTheStoredBytesAndAnEditKeepsTheLineEnds)
{
    struct Case {
        const char *name, *stored, *typed, *expected;   // typed: appended by the user, none: untouched
    };
    const Case cases[] = {
        {"CRLF untouched", "Fresh bread\r\nbaked daily\r\n", nullptr, "Fresh bread\r\nbaked daily\r\n"},
        {"LF untouched", "Fresh bread\nbaked daily", nullptr, "Fresh bread\nbaked daily"},
        {"one line untouched", "Fresh bread", nullptr, "Fresh bread"},
        {"empty untouched", "", nullptr, ""},
        {"CRLF edited", "Fresh bread\r\nbaked daily", "\nwith seeds", "Fresh bread\r\nbaked daily\r\nwith seeds"},
        {"LF edited", "Fresh bread\nbaked daily", "\nwith seeds", "Fresh bread\nbaked daily\nwith seeds"},
        {"one line edited", "Fresh bread", "\nwith seeds", "Fresh bread\nwith seeds"},
    };
    for (const Case &c : cases) {
        QPlainTextEdit edit;
        edit.setPlainText(QString::fromLatin1(c.stored));
        if (c.typed) {
            edit.moveCursor(QTextCursor::End);
            edit.insertPlainText(QString::fromLatin1(c.typed));
        }
        EXPECT_EQ(MemoTextToStore(QString::fromLatin1(c.stored), edit).toLatin1(), QByteArray(c.expected)) << c.name;
    }
}

// The limit counts what is stored (a line break as CR LF): an edit past it is undone, whatever
// else listens to the edit sees the undone text; a text loaded longer than the width stays whole
// and may be shortened, not lengthened.
TEST(MemoText, LimitUndoesWhatWouldStoreTooMuch)
{
    QPlainTextEdit edit;
    TMemoLimit limit(&edit);
    limit.SetWidth(5);
    QStringList seen;
    QObject::connect(&edit, &QPlainTextEdit::textChanged, [&] { seen << edit.toPlainText(); });
    const auto type = [&](const QString &text) {
        edit.moveCursor(QTextCursor::End);
        edit.insertPlainText(text);
    };
    for (const char *typed : {"ab", "\n", "c", "d"})
        type(QString::fromLatin1(typed));
    EXPECT_EQ(edit.toPlainText(), QStringLiteral("ab\nc"));   // "ab\r\nc" is 5
    EXPECT_EQ(seen.last(), QStringLiteral("ab\nc"));

    limit.Load(QStringLiteral("abcdefgh"));
    EXPECT_EQ(edit.toPlainText(), QStringLiteral("abcdefgh"));
    type(QStringLiteral("i"));
    EXPECT_EQ(edit.toPlainText(), QStringLiteral("abcdefgh"));
    edit.textCursor().deletePreviousChar();
    EXPECT_EQ(edit.toPlainText(), QStringLiteral("abcdefg"));

    limit.SetWidth(0);   // no limit
    type(QStringLiteral("xyz"));
    EXPECT_EQ(edit.toPlainText(), QStringLiteral("abcdefgxyz"));
}
