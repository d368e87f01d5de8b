#include "foundation/ExcelLink.h"

#include "foundation/logging.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <QUrl>
#include <cmath>
#include <xlsxwriter.h>

namespace ExcelLinkDetail {

const QString NoReply = QStringLiteral("*** No Reply ***");

// "R12C3" in the given letters.
QString Address(QChar rowChar, int row, QChar colChar, int col)
{
    return QString(rowChar) + QString::number(row) + colChar + QString::number(col);
}

// Splits "NAME(arg, arg)" into its name and top-level arguments; quotes ("" inside) are kept in
// the arguments. False when the brackets do not close the text.
bool SplitCall(const QString &text, QString &name, QStringList &args)
{
    const qsizetype open = text.indexOf(u'(');
    if (open <= 0 || !text.endsWith(u')'))
        return false;
    name = text.left(open).trimmed().toUpper();
    const QString inner = text.mid(open + 1, text.size() - open - 2);
    QString current;
    bool quoted = false;
    for (const QChar c : inner) {
        if (c == u'"')
            quoted = !quoted;
        if (c == u',' && !quoted) {
            args << current.trimmed();
            current.clear();
        } else {
            current += c;
        }
    }
    if (quoted)
        return false;
    if (!current.trimmed().isEmpty() || !args.isEmpty())
        args << current.trimmed();
    return true;
}

// The text between the quotes of a quoted argument, "" read as one quote; false when the argument
// is not one quoted text.
bool Unquote(const QString &arg, QString &text)
{
    if (arg.size() < 2 || !arg.startsWith(u'"') || !arg.endsWith(u'"'))
        return false;
    const QString inner = arg.mid(1, arg.size() - 2);
    text.clear();
    for (qsizetype i = 0; i < inner.size(); ++i) {
        if (inner[i] == u'"') {
            if (i + 1 >= inner.size() || inner[i + 1] != u'"')
                return false;
            ++i;
        }
        text += inner[i];
    }
    return true;
}

// One coordinate of an address after its letter: "12" absolute, "[-1]" relative to `current`,
// nothing the current one. Advances `pos`.
bool ReadCoordinate(const QString &text, qsizetype &pos, int current, int &value)
{
    if (pos < text.size() && text[pos] == u'[') {
        const qsizetype close = text.indexOf(u']', pos);
        bool ok = false;
        const int offset = close > pos ? text.mid(pos + 1, close - pos - 1).toInt(&ok) : 0;
        if (!ok)
            return false;
        value = current + offset;
        pos = close + 1;
        return true;
    }
    const qsizetype start = pos;
    while (pos < text.size() && text[pos].isDigit())
        ++pos;
    if (pos == start) {
        value = current;
        return true;
    }
    bool ok = false;
    value = text.mid(start, pos - start).toInt(&ok);
    return ok;
}

// The digits of `text` from `from` up to the first of `stops` (or the end).
int DigitsUpTo(const QString &text, qsizetype from, const QString &stops)
{
    qsizetype end = from;
    while (end < text.size() && !stops.contains(text[end]))
        ++end;
    return text.mid(from, end - from).toInt();
}

} // namespace ExcelLinkDetail

// ---- the conversation ----

bool TExDdeClientConv::OpenLink(const QString &service, const QString &topic)
{
    FService = service;
    FTopic = topic;
    FConnected = true;
    return true;
}

void TExDdeClientConv::CloseLink()
{
    FConnected = false;
}

bool TExDdeClientConv::ParseAddress(const QString &text, TExcelCell &cell) const
{
    const QString address = text.trimmed().toUpper();
    if (address.isEmpty() || address[0] != RowChar.toUpper())
        return false;
    qsizetype pos = 1;
    int row = 0, col = 0;
    if (!ExcelLinkDetail::ReadCoordinate(address, pos, FCursor.Row, row))
        return false;
    if (pos >= address.size() || address[pos] != ColChar.toUpper())
        return false;
    ++pos;
    if (!ExcelLinkDetail::ReadCoordinate(address, pos, FCursor.Col, col) || pos != address.size())
        return false;
    if (row < 1 || row > MaxRows || col < 1 || col > MaxCols)
        return false;
    cell = {row, col};
    return true;
}

bool TExDdeClientConv::ParseValue(const QString &text, QVariant &value) const
{
    QString unquoted;
    if (ExcelLinkDetail::Unquote(text, unquoted)) {
        value = unquoted;
        return true;
    }
    if (text.contains(u'"'))
        return false;
    if (text.isEmpty()) {
        value = QVariant();
        return true;
    }
    if (text.compare(QLatin1String("TRUE"), Qt::CaseInsensitive) == 0 || text.compare(QLatin1String("FALSE"), Qt::CaseInsensitive) == 0) {
        value = text.compare(QLatin1String("TRUE"), Qt::CaseInsensitive) == 0;
        return true;
    }
    bool ok = false;
    const double parsed = text.toDouble(&ok);   // the macro language writes numbers with "."
    if (ok && std::isfinite(parsed))
        value = parsed;
    else
        value = text;   // a bare word is entered as text, never as a formula
    return true;
}

bool TExDdeClientConv::ExExecuteMacro(const QString &cmd, bool)
{
    if (!FConnected)
        return false;
    const QString command = cmd.trimmed();
    if (!command.startsWith(u'[') || !command.endsWith(u']'))
        return false;
    QString name;
    QStringList args;
    if (!ExcelLinkDetail::SplitCall(command.mid(1, command.size() - 2).trimmed(), name, args))
        return false;
    QString address;
    TExcelCell cell = FCursor;
    if (name == QLatin1String("SELECT")) {
        if (args.size() != 1 || !ExcelLinkDetail::Unquote(args[0], address) || !ParseAddress(address, cell))
            return false;
        FCursor = cell;
        return true;
    }
    if (name == QLatin1String("FORMULA")) {
        if (args.isEmpty() || args.size() > 2)
            return false;
        if (args.size() == 2 && (!ExcelLinkDetail::Unquote(args[1], address) || !ParseAddress(address, cell)))
            return false;
        QVariant value;
        if (!ParseValue(args[0], value))
            return false;
        if (value.isValid())
            FCells.insert({cell.Row, cell.Col}, value);
        else
            FCells.remove({cell.Row, cell.Col});
        return true;
    }
    return false;
}

bool TExDdeClientConv::RequestData(const QString &item, QString &reply) const
{
    if (!FConnected)
        return false;
    if (item.compare(QLatin1String("Status"), Qt::CaseInsensitive) == 0) {
        reply = QStringLiteral("Ready");
        return true;
    }
    if (item.compare(QLatin1String("Selection"), Qt::CaseInsensitive) == 0) {
        reply = QStringLiteral("[%1]%2!%3").arg(BookName, SheetName, ExcelLinkDetail::Address(RowChar, FCursor.Row, ColChar, FCursor.Col));
        return true;
    }
    TExcelCell cell;
    if (!ParseAddress(item, cell))
        return false;
    const QVariant value = Cell(cell.Row, cell.Col);
    if (value.typeId() == QMetaType::Double)
        reply = QString::number(value.toDouble(), 'g', 15).replace(u'.', DecimalSeparator);
    else if (value.typeId() == QMetaType::Bool)
        reply = value.toBool() ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
    else
        reply = value.toString();
    return true;
}

void TExDdeClientConv::WriteWorkbook(const QString &fileName, int decimals) const
{
    const QByteArray name = QFile::encodeName(fileName);
    lxw_workbook *book = workbook_new(name.constData());
    if (!book)
        throw ExcelError(QStringLiteral("the workbook %1 can not be made").arg(fileName));
    lxw_worksheet *sheet = workbook_add_worksheet(book, SheetName.toUtf8().constData());
    lxw_format *numbers = nullptr;
    if (decimals > 0) {
        numbers = workbook_add_format(book);
        format_set_num_format(numbers, ("0." + QByteArray(qMin(decimals, 30), '0')).constData());
    }
    for (auto it = FCells.cbegin(); it != FCells.cend(); ++it) {
        const lxw_row_t row = lxw_row_t(it.key().first - 1);
        const lxw_col_t col = lxw_col_t(it.key().second - 1);
        const QVariant &value = it.value();
        if (value.typeId() == QMetaType::Double)
            worksheet_write_number(sheet, row, col, value.toDouble(), numbers);
        else if (value.typeId() == QMetaType::Bool)
            worksheet_write_boolean(sheet, row, col, value.toBool(), nullptr);
        else
            worksheet_write_string(sheet, row, col, value.toString().toUtf8().constData(), nullptr);
    }
    const lxw_error result = workbook_close(book);
    if (result != LXW_NO_ERROR)
        throw ExcelError(QString::fromUtf8(lxw_strerror(result)));
}

// ---- the link ----

TCustomExcel::TCustomExcel()
{
    Folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (Folder.isEmpty())
        Folder = QDir::homePath();
    Opener = [](const QUrl &url) { return QDesktopServices::openUrl(url); };
}

TCustomExcel::~TCustomExcel()
{
    // What was entered is not lost with the link: the spreadsheet kept it open.
    if (!Connected())
        return;
    try {
        Disconnect();
    } catch (const Exception &error) {
        Logger()->LogError(error.Message());
    }
}

void TCustomExcel::LocateExcel()
{
    // The desktop's program for .xlsx files shows the sheet; there is nothing to find.
    FExeName.clear();
}

void TCustomExcel::Connect()
{
    if (Connected())
        return;
    if (!FConv.OpenLink(QStringLiteral("Excel"), QStringLiteral("System"))) {
        LocateExcel();
        if (!FConv.OpenLink(QStringLiteral("Excel"), QStringLiteral("System")))
            throw ExcelError(QStringLiteral("Excel could not be launched"));
    }
    if (OnOpen)
        OnOpen();
    GetCellChars();
}

QString TCustomExcel::SaveSheet()
{
    const QString folder = Folder.isEmpty() ? QDir::homePath() : Folder;
    try {
        if (!QDir().mkpath(folder))
            throw ExcelError(QStringLiteral("the folder %1 can not be made").arg(folder));
        QString temporary;
        {
            QTemporaryFile file(QDir(folder).filePath(QStringLiteral(".%1-XXXXXX.xlsx").arg(FConv.BookName)));
            file.setAutoRemove(false);
            if (!file.open())
                throw ExcelError(file.errorString());
            temporary = file.fileName();
        }
        try {
            FConv.WriteWorkbook(temporary, FDecimals);
            for (int n = 1; n < 10000; ++n) {
                const QString target = QDir(folder).filePath(QStringLiteral("Book%1.xlsx").arg(n));
                if (QFileInfo::exists(target))
                    continue;
                if (QFile::rename(temporary, target))   // never over a file that is there
                    return target;
                if (!QFileInfo::exists(target))
                    throw ExcelError(QStringLiteral("the file %1 can not be written").arg(target));
            }
            throw ExcelError(QStringLiteral("the folder %1 holds too many workbooks").arg(folder));
        } catch (...) {
            QFile::remove(temporary);
            throw;
        }
    } catch (const Exception &error) {
        throw ExcelError(CanNotText(QStringLiteral("export"), error.Message()));
    }
}

void TCustomExcel::Disconnect()
{
    if (!Connected())
        return;
    if (!FConv.Cells().isEmpty()) {
        FFileName = SaveSheet();
        if (Opener && !Opener(QUrl::fromLocalFile(FFileName)))
            Logger()->Log(QStringLiteral("No program opened %1").arg(FFileName), ltWarning);
    }
    FConv = TExDdeClientConv{};
    if (OnClose)
        OnClose();
}

void TCustomExcel::Exec(const QString &cmd)
{
    if (FConv.ExExecuteMacro(cmd, false))
        return;
    // The sheet may have been busy: once more when it is ready.
    if (GetReady() && FConv.ExExecuteMacro(cmd, false))
        return;
    throw ExcelError(u'"' + cmd + QStringLiteral("\" not accepted by Excel"));
}

QString TCustomExcel::Request(const QString &item) const
{
    QString reply;
    return FConv.RequestData(item, reply) ? reply : ExcelLinkDetail::NoReply;
}

bool TCustomExcel::GetReady() const
{
    return Request(QStringLiteral("Status")) == QLatin1String("Ready");
}

QString TCustomExcel::GetSelection() const
{
    return Request(QStringLiteral("Selection"));
}

void TCustomExcel::GetCellChars()
{
    QString selection = GetSelection();
    const qsizetype bang = selection.indexOf(u'!');
    if (bang < 0)
        return;
    selection = selection.mid(bang + 1);
    if (selection.isEmpty())
        return;
    FRowChar = selection[0];
    qsizetype pos = 1;
    while (pos < selection.size() && selection[pos].isDigit())
        ++pos;
    FColChar = pos < selection.size() ? selection[pos] : selection.back();
    FmRowChar = FRowChar;
    FmColChar = FColChar;
}

void TCustomExcel::SetMacroChars(QChar rowChar, QChar colChar)
{
    FmRowChar = rowChar;
    FmColChar = colChar;
}

void TCustomExcel::SetExeName(const QString &name)
{
    if (name == FExeName)
        return;
    if (Connected())
        Disconnect();
    FExeName = name;
}

QString TCustomExcel::ParseSelEntry(TExcelCell &topLeft, TExcelCell &bottomRight, const QString &sel)
{
    const qsizetype bang = sel.indexOf(u'!');
    if (bang < 0) {
        topLeft = bottomRight = TExcelCell{};
        return QString();
    }
    if (FRowChar.isNull() || FColChar.isNull())
        GetCellChars();
    if (FRowChar.isNull() || FColChar.isNull())
        throw ExcelError(QStringLiteral("Could not identify letters for rol / column"));
    const QString part = sel.left(bang);
    const QString cells = sel.mid(bang + 1);
    const auto readCell = [this](const QString &text, const QString &stops) {
        TExcelCell cell;
        const qsizetype colAt = text.indexOf(FColChar, 1);
        if (colAt < 0)
            return cell;
        cell.Row = text.mid(1, colAt - 1).toInt();
        cell.Col = ExcelLinkDetail::DigitsUpTo(text, colAt + 1, stops);
        return cell;
    };
    topLeft = readCell(cells, QStringLiteral(":;"));
    const qsizetype colon = cells.indexOf(u':');
    const qsizetype semicolon = cells.indexOf(u';');
    bottomRight = colon >= 0 && (semicolon < 0 || colon < semicolon) ? readCell(cells.mid(colon + 1), QString()) : topLeft;
    return part;
}

QString TCustomExcel::GetRectSelection(TExcelCell &topLeft, TExcelCell &bottomRight)
{
    return ParseSelEntry(topLeft, bottomRight, GetSelection().section(u';', 0, 0));
}

// ---- cells ----

void TExcel::Select(int row, int col)
{
    if (row == 0 || col == 0)
        return;
    Exec(QStringLiteral("[SELECT(\"%1\")]").arg(ExcelLinkDetail::Address(FmRowChar, row, FmColChar, col)));
}

void TExcel::Insert(const QString &s)
{
    Exec(QStringLiteral("[FORMULA(%1)]").arg(s));
    switch (MoveActiveCell) {
    case dirUp: Exec(QStringLiteral("[SELECT(\"%1[-1]%2\")]").arg(QString(FRowChar), QString(FColChar))); break;
    case dirDown: Exec(QStringLiteral("[SELECT(\"%1[1]%2\")]").arg(QString(FRowChar), QString(FColChar))); break;
    case dirLeft: Exec(QStringLiteral("[SELECT(\"%1%2[-1]\")]").arg(QString(FRowChar), QString(FColChar))); break;
    case dirRight: Exec(QStringLiteral("[SELECT(\"%1%2[1]\")]").arg(QString(FRowChar), QString(FColChar))); break;
    case dirNone: break;
    }
}

void TExcel::InsertAt(int row, int col, const QString &s)
{
    if (row <= 0 || col <= 0) {
        Insert(s);
        return;
    }
    Exec(QStringLiteral("[FORMULA(%1, \"%2\")]").arg(s, ExcelLinkDetail::Address(FmRowChar, row, FmColChar, col)));
}

void TExcel::PutStrAt(int row, int col, const QString &s)
{
    // Quotes are doubled, so the text can not end the argument and add one of its own.
    InsertAt(row, col, u'"' + QString(s).replace(u'"', QStringLiteral("\"\"")) + u'"');
}

QString TExcel::GetDataAt(int row, int col)
{
    TExcelCell topLeft, bottomRight;
    GetRectSelection(topLeft, bottomRight);
    if (row <= 0 || col <= 0) {
        row = topLeft.Row;
        col = topLeft.Col;
    }
    if (FRowChar.isNull() || FColChar.isNull())
        GetCellChars();
    if (FRowChar.isNull() || FColChar.isNull())
        throw ExcelError(QStringLiteral("Could not identify letters for rol / column"));
    return Request(ExcelLinkDetail::Address(FRowChar, row, FColChar, col));
}

QString TAdvExcel::AddressOfCell(int row, int col) const
{
    return ExcelLinkDetail::Address(FmRowChar, row, FmColChar, col);
}
