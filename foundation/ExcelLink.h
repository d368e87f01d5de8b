#pragma once
#include "platform/os/Exception.h"

#include <QChar>
#include <QMap>
#include <QPair>
#include <QString>
#include <QVariant>
#include <functional>
#include <memory>

class QUrl;

// The spreadsheet link's errors.
class ExcelError : public Exception {
public:
    using Exception::Exception;
};

// A cell by row and column, both from 1; 0 means none.
struct TExcelCell {
    int Row = 0;
    int Col = 0;
    bool operator==(const TExcelCell &) const = default;
};

enum TCellDir { dirNone, dirUp, dirDown, dirLeft, dirRight };

// The conversation with the spreadsheet: it takes the macro commands the link sends (SELECT and
// FORMULA) and keeps their effect as a sheet of cells, answers the items "Status", "Selection" and
// cell addresses, and writes the sheet as an .xlsx workbook when asked. A FORMULA argument becomes
// a number, a truth value or a text; never a formula, so text that begins with "=" stays text.
class TExDdeClientConv {
public:
    static constexpr int MaxRows = 1048576;
    static constexpr int MaxCols = 16384;

    bool Connected() const { return FConnected; }
    bool OpenLink(const QString &service, const QString &topic);
    void CloseLink();
    const QString &Service() const { return FService; }
    const QString &Topic() const { return FTopic; }

    // Runs one command on the sheet; false without a conversation or for a command the sheet
    // does not take (an unknown macro, an address outside the sheet, arguments it cannot read).
    bool ExExecuteMacro(const QString &cmd, bool waitFlg);
    // The text of an item (an empty cell answers an empty text); false when the sheet has no
    // such item.
    bool RequestData(const QString &item, QString &reply) const;

    // The letters this sheet writes addresses with (R and C in English).
    QChar RowChar = u'R', ColChar = u'C';
    // The decimal separator of the numbers in its replies.
    QChar DecimalSeparator = u'.';
    QString BookName = QStringLiteral("Book1"), SheetName = QStringLiteral("Sheet1");

    TExcelCell Cursor() const { return FCursor; }
    // The cells entered so far: a double, a bool or a text.
    const QMap<QPair<int, int>, QVariant> &Cells() const { return FCells; }
    QVariant Cell(int row, int col) const { return FCells.value({row, col}); }
    // Writes the cells to `fileName` as an .xlsx workbook; numbers show `decimals` places (all
    // that they have for 0). Throws ExcelError with libxlsxwriter's reason.
    void WriteWorkbook(const QString &fileName, int decimals) const;

private:
    bool ParseAddress(const QString &text, TExcelCell &cell) const;
    bool ParseValue(const QString &text, QVariant &value) const;

    bool FConnected = false;
    QString FService, FTopic;
    TExcelCell FCursor{1, 1};
    QMap<QPair<int, int>, QVariant> FCells;
};

// The link: sends the spreadsheet macro commands that put values into cells and reads cells
// back. The sheet it fills is written, when the link closes, as "Book<n>.xlsx" in the user's
// folder (a temporary file renamed when complete, so a failure leaves no half file) and opened
// with the desktop's spreadsheet program.
class TCustomExcel {
public:
    TCustomExcel();
    virtual ~TCustomExcel();
    TCustomExcel(const TCustomExcel &) = delete;
    TCustomExcel &operator=(const TCustomExcel &) = delete;

    void Connect();
    // Writes and opens the sheet when it has cells, then closes the link. On a failed write it
    // throws ExcelError "Can not export. Reason: ..." and stays connected with its cells.
    void Disconnect();
    bool Connected() const { return FConv.Connected(); }
    void Exec(const QString &cmd);
    QString Request(const QString &item) const;
    bool GetReady() const;
    QString GetSelection() const;
    void GetCellChars();
    // The file/sheet part of one selection entry ("[Book1]Sheet1!R1C1:R2C4"); its first and last
    // cells.
    QString ParseSelEntry(TExcelCell &topLeft, TExcelCell &bottomRight, const QString &sel);
    QString GetRectSelection(TExcelCell &topLeft, TExcelCell &bottomRight);

    QChar RowChar() const { return FRowChar; }
    QChar ColChar() const { return FColChar; }
    QChar MacroRowChar() const { return FmRowChar; }
    QChar MacroColChar() const { return FmColChar; }
    void SetMacroChars(QChar rowChar, QChar colChar);

    // The program that shows the sheet; empty: the desktop's program for .xlsx files. A new name
    // closes an open link first.
    const QString &ExeName() const { return FExeName; }
    void SetExeName(const QString &name);
    // Where the sheet is written: by default the user's documents folder (else the home folder).
    QString Folder;
    // Shows the written file; by default QDesktopServices::openUrl.
    std::function<bool(const QUrl &)> Opener;
    // The last file written; empty before.
    const QString &FileName() const { return FFileName; }
    std::function<void()> OnOpen, OnClose;

    TExDdeClientConv &Conversation() { return FConv; }

protected:
    virtual void LocateExcel();
    // The sheet as a finished file in Folder; its name.
    QString SaveSheet();

    TExDdeClientConv FConv;
    QString FExeName;
    QString FFileName;
    QChar FRowChar, FColChar, FmRowChar, FmColChar;
    int FDecimals = 0;
};

class TExcel : public TCustomExcel {
public:
    TCellDir MoveActiveCell = dirDown;
    short Decimals() const { return short(FDecimals); }
    void SetDecimals(short decimals) { FDecimals = qMax<short>(0, decimals); }
    QChar DecimalSeparator() const { return FConv.DecimalSeparator; }
    void SetDecimalSeparator(QChar separator) { FConv.DecimalSeparator = separator; }

    // Nothing when the row or the column is 0.
    void Select(int row, int col);
    // Enters s, a macro argument (a number, a quoted text), into the current cell and moves the
    // cursor by MoveActiveCell.
    void Insert(const QString &s);
    // With a row or column of 0 or less, Insert.
    void InsertAt(int row, int col, const QString &s);
    // Enters s as text, whatever it holds.
    void PutStrAt(int row, int col, const QString &s);
    // The value of a cell as text; a row or column of 0 or less reads the selected cell.
    QString GetDataAt(int row, int col);
};

class TAdvExcel : public TExcel {
public:
    QString AddressOfCell(int row, int col) const;
};
