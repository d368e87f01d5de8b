/*
 * Reads and writes the three dBASE tables behind the till functions: internal functions, external
 * functions and key looks, and converts the stored colours, pictures and texts. One integer names
 * any function, and its range tells which kind it is. Open has to succeed before rows are read or
 * written. The Locate methods leave the table's cursor on the row they find, and the row readers
 * and writers work on that current row, so nothing may move the cursor in between. Changes to an
 * external function collect the rows of both tables in one TTableChange and commit it last.
 */
#include "keyboards/FuncTables.h"

#include "foundation/DBQUtils.h"
#include "foundation/QImg.h"
#include "foundation/dmTableIdGeneratorU.h"
#include "foundation/logging.h"
#include "keyboards/KeyImageFormat.h"
#include "platform/db/DbError.h"
#include "platform/db/Table.h"
#include "platform/db/TableChange.h"

namespace FuncNumbers {

// The bases themselves are excluded, so IDs within a range count from 1: ExternalBase + 3 is
// external function 3, as long as it does not pass ExternalLast. A number outside the ranges is
// Other, which callers can tell from None, the value for 0.
TKind KindOf(int number)
{
    if (number == 0)
        return TKind::None;
    if (number > 0 && number <= InternalLast)
        return TKind::Internal;
    if (number > ExternalBase && number <= ExternalLast)
        return TKind::External;
    if (number > PaymentBase && number <= PaymentLast)
        return TKind::Payment;
    return TKind::Other;
}

} // namespace FuncNumbers

// FCOLOR does double duty: it holds either a text colour or the mark that MarkDeleted writes, so
// test for the mark before taking the text as a colour.
bool IsFuncDeletedMark(const QString &fcolor)
{
    return fcolor.trimmed().compare(QLatin1String(FuncDeletedMark), Qt::CaseInsensitive) == 0;
}

// The text is a hexadecimal number with red in the lowest byte, then green, then blue. "000080FF"
// gives red 255, green 128 and blue 0. Empty or unreadable text gives black.
QColor FuncColorOfText(const QString &text)
{
    bool ok = false;
    const quint32 value = text.trimmed().toUInt(&ok, 16);
    if (!ok)
        return QColor(0, 0, 0);
    return QColor(int(value & 0xFF), int(value >> 8 & 0xFF), int(value >> 16 & 0xFF));
}

// The inverse of FuncColorOfText: red 255, green 128, blue 0 becomes 80FF and is padded to
// "000080FF". Eight digits fill the BCOLOR and FCOLOR columns exactly. Alpha is not stored.
QString FuncColorText(const QColor &color)
{
    const quint32 value = quint32(color.red()) | quint32(color.green()) << 8 | quint32(color.blue()) << 16;
    return QStringLiteral("%1").arg(value, 8, 16, QLatin1Char('0')).toUpper();
}

// A null picture becomes empty bytes, which WriteLook takes as the order to clear the field.
QByteArray FuncImageBlob(const QImage &picture)
{
    return picture.isNull() ? QByteArray() : KeyImageFormat::BitmapFileBytes(picture);
}

// No stored bytes simply mean no picture. Bytes that can not be decoded are logged and also give a
// null image, so one damaged picture does not stop the caller from reading the rest. The number
// serves the log message alone.
QImage FuncImagePicture(const QByteArray &blob, int number)
{
    if (blob.isEmpty())
        return {};
    try {
        return KeyImageFormat::DecodeBlob(blob);
    } catch (const Exception &error) {
        Logger()->LogError(StoredPictureError(QStringLiteral("FUNCIMG.DBF"), QStringLiteral("function %1").arg(number), error));
        return {};
    }
}

// Titles may span several lines on a key; here "Cash\r\nEUR" becomes "Cash EUR". A lone carriage
// return or line feed is left in place.
QString FuncCaptionLine(const QString &title)
{
    QString line = title;
    return line.replace(QLatin1String("\r\n"), QLatin1String(" "));
}

QString FuncDescriptionHtml(const QString &description)
{
    QStringList lines = description.split(QLatin1String("\r\n"));
    for (QString &line : lines) {
        QString plain;
        plain.reserve(line.size());
        // Only printable ASCII, codes 32 to 126, is kept. Tabs, lone line feeds and accented
        // letters vanish without a space in their place, so "a\tb" becomes "ab".
        for (const QChar c : line)
            if (c.unicode() >= 32 && c.unicode() <= 126)
                plain += c;
        // Escaping is done per line, before the lines are joined, so that the HTML breaks put
        // between them are not escaped too.
        line = plain.toHtmlEscaped();
    }
    return QStringLiteral("<html>") + lines.join(QLatin1String("<br>"));
}

namespace FuncTablesImpl {

// The table is only named here, not opened; TFuncTables::Open does that, so constructing
// TFuncTables does not depend on these files being readable.
std::unique_ptr<TTable> FuncTable(const QString &databaseName, const QString &tableName)
{
    auto table = std::make_unique<TTable>();
    table->SetDatabaseName(databaseName);
    table->SetTableName(tableName);
    return table;
}

QString TrimmedText(TTable &table, const char *field)
{
    return table.FieldByName(QLatin1String(field)).AsString().trimmed();
}

QString MemoText(TTable &table, const char *field)
{
    // FindField is used instead of FieldByName because the memo column is optional: a table
    // without it gives an empty description. The text is not trimmed.
    TField *memo = table.FindField(QLatin1String(field));
    return memo ? memo->AsString() : QString();
}

// Reads the row under the cursor, so the caller must have located it first.
TFuncLook ReadLookRow(TTable &table)
{
    TFuncLook look;
    look.Title = table.FieldByName(QStringLiteral("TITLE")).AsString().trimmed();
    look.BColor = TrimmedText(table, "BCOLOR");
    look.FColor = TrimmedText(table, "FCOLOR");
    look.Image = table.FieldByName(QStringLiteral("B_IMAGE32")).AsBytes();
    return look;
}

TExternalFunc ReadExternalRow(TTable &table)
{
    TExternalFunc function;
    function.ID = table.FieldByName(QStringLiteral("ID")).AsInteger();
    function.Name = TrimmedText(table, "C_NAME");
    function.Module = TrimmedText(table, "C_PATH");
    function.Params = TrimmedText(table, "C_PARAMS");
    function.WaitFor = table.FieldByName(QStringLiteral("L_WAIT")).AsBoolean();
    function.CloseDB = table.FieldByName(QStringLiteral("L_CLOSEDB")).AsBoolean();
    function.Description = MemoText(table, "DESCRIPT");
    return function;
}

} // namespace FuncTablesImpl

TFuncTables::TFuncTables(const QString &databaseName)
    : FFunc3(FuncTablesImpl::FuncTable(databaseName, QStringLiteral("FUNC3.DBF"))),
      FExtFunc(FuncTablesImpl::FuncTable(databaseName, QStringLiteral("ExtFunc.dbf"))),
      FFuncImg(FuncTablesImpl::FuncTable(databaseName, QStringLiteral("FUNCIMG.DBF")))
{
}

TFuncTables::~TFuncTables() = default;

void TFuncTables::Open()
{
    // A table without the fields read here is as unusable as a damaged one: FieldByName raises.
    const std::pair<TTable *, QStringList> tables[] = {
        {FFunc3.get(), {QStringLiteral("C_NAME")}},
        {FExtFunc.get(), {QStringLiteral("ID"), QStringLiteral("C_NAME"), QStringLiteral("C_PATH"), QStringLiteral("C_PARAMS"),
                          QStringLiteral("L_WAIT"), QStringLiteral("L_CLOSEDB")}},
        {FFuncImg.get(), {QStringLiteral("N_FUNC"), QStringLiteral("B_IMAGE32"), QStringLiteral("BCOLOR"),
                          QStringLiteral("FCOLOR"), QStringLiteral("TITLE")}},
    };
    // DESCRIPT is missing from the field lists on purpose of the readers, which accept a table
    // without it.
    for (const auto &[table, fields] : tables) {
        try {
            table->Open();
            for (const QString &field : fields)
                table->FieldByName(field);
        } catch (const std::exception &error) {
            // The failing table is closed again and the error is raised anew with the table's
            // name. The loop ends there: tables before it stay open and those after it are not
            // tried.
            table->Close();
            throw EDatabaseError(QStringLiteral("Can not open table %1. Reason: %2")
                                     .arg(table->TableName(), QString::fromUtf8(error.what())));
        }
    }
}

QList<TInternalFunc> TFuncTables::InternalFunctions()
{
    QList<TInternalFunc> functions;
    for (FFunc3->First(); !FFunc3->Eof(); FFunc3->Next()) {
        const QString name = FuncTablesImpl::TrimmedText(*FFunc3, "C_NAME");
        // An internal function has no number column; its record position is its number. A row with
        // a blank name is skipped but still uses up its position: with record 2 blank, records 1
        // and 3 give functions 1 and 3. Removing or reordering records would therefore renumber
        // functions that keys refer to.
        const qint64 number = FFunc3->RecNo();
        if (!name.isEmpty() && number <= FuncNumbers::InternalLast)
            functions.append({int(number), name, FuncTablesImpl::MemoText(*FFunc3, "DESCRIPT")});
    }
    return functions;
}

std::optional<TInternalFunc> TFuncTables::InternalFunction(int number)
{
    // The range test comes first, so numbers of other kinds do not move the cursor. RecNo is
    // compared afterwards to make sure that the cursor really stands on the wanted record and a
    // neighbour's name is not returned.
    if (FuncNumbers::KindOf(number) != FuncNumbers::TKind::Internal || !GoToRecord(*FFunc3, number)
        || FFunc3->RecNo() != number)
        return std::nullopt;
    return TInternalFunc{number, FuncTablesImpl::TrimmedText(*FFunc3, "C_NAME"), FuncTablesImpl::MemoText(*FFunc3, "DESCRIPT")};
}

QList<TExternalFunc> TFuncTables::ExternalFunctions()
{
    QList<TExternalFunc> functions;
    for (FExtFunc->First(); !FExtFunc->Eof(); FExtFunc->Next())
        functions.append(FuncTablesImpl::ReadExternalRow(*FExtFunc));
    return functions;
}

// On true the cursor stands on the function's row; ExternalFunction, StoreExternal and
// DeleteExternal then work on that row.
bool TFuncTables::LocateExternal(int id)
{
    return FExtFunc->Locate(QStringLiteral("ID"), {id});
}

std::optional<TExternalFunc> TFuncTables::ExternalFunction(int id)
{
    if (!LocateExternal(id))
        return std::nullopt;
    return FuncTablesImpl::ReadExternalRow(*FExtFunc);
}

QHash<int, TFuncLook> TFuncTables::Looks()
{
    QHash<int, TFuncLook> looks;
    for (FFuncImg->First(); !FFuncImg->Eof(); FFuncImg->Next()) {
        const int number = FFuncImg->FieldByName(QStringLiteral("N_FUNC")).AsInteger();
        // When a number has several rows, the first one met counts and the later ones are ignored.
        if (!looks.contains(number))
            looks.insert(number, FuncTablesImpl::ReadLookRow(*FFuncImg));
    }
    return looks;
}

bool TFuncTables::LocateLook(int number)
{
    return FFuncImg->Locate(QStringLiteral("N_FUNC"), {number});
}

std::optional<TFuncLook> TFuncTables::Look(int number)
{
    if (!LocateLook(number))
        return std::nullopt;
    return FuncTablesImpl::ReadLookRow(*FFuncImg);
}

// Edits the number's row or appends one, so a number gets no second row here. `fill` sets the
// fields between Edit or Append and the post, and must not move the cursor. With `change` the row
// is posted through it and the caller has to commit; with null it is posted at once.
void TFuncTables::WriteLookRow(int number, const std::function<void(TTable &)> &fill, TTableChange *change)
{
    if (LocateLook(number))
        FFuncImg->Edit();
    else
        FFuncImg->Append();
    try {
        FFuncImg->FieldByName(QStringLiteral("N_FUNC")).SetAsInteger(number);
        fill(*FFuncImg);
        if (change)
            change->Post(*FFuncImg);
        else
            FFuncImg->Post();
    } catch (...) {
        // Cancel takes the table out of its edit state and drops the half-filled row before the
        // error goes on to the caller.
        FFuncImg->Cancel();
        throw;
    }
}

void TFuncTables::WriteLook(int number, const TFuncKeyLook &look, TTableChange *change)
{
    WriteLookRow(
        number,
        [&](TTable &table) {
            SetFittingText(table, QStringLiteral("TITLE"), look.Title);
            table.FieldByName(QStringLiteral("BCOLOR")).SetAsString(look.BColor);
            table.FieldByName(QStringLiteral("FCOLOR")).SetAsString(look.FColor);
            const QByteArray blob = FuncImageBlob(look.Picture);
            TField &image = table.FieldByName(QStringLiteral("B_IMAGE32"));
            // A look without a picture clears the field, so the picture of an edited row does not
            // outlive the change.
            if (blob.isEmpty())
                image.Clear();
            else
                image.SetAsBytes(blob);
        },
        change);
}

void TFuncTables::StoreLook(int number, const QString &title, const QString &bcolor, const QString &fcolor,
                            const QImage &picture)
{
    // No change object is passed, so this row is posted on its own, independent of other tables.
    WriteLook(number, {title, bcolor, fcolor, picture}, nullptr);
}

void TFuncTables::MarkDeleted(int number)
{
    // Only the number and FCOLOR are set, so title, background and picture of an existing row
    // stay. A number without a row gets a new one that carries the mark.
    WriteLookRow(number, [](TTable &table) {
        table.FieldByName(QStringLiteral("FCOLOR")).SetAsString(QLatin1String(FuncDeletedMark));
    });
}

// The caller must already have called Append or Edit on FExtFunc. The row is posted through
// `change`, so it still needs the caller's Commit; on an error the edit is cancelled and the
// exception passed on.
void TFuncTables::WriteExternal(const TExternalFunc &function, TTableChange &change)
{
    try {
        FExtFunc->FieldByName(QStringLiteral("ID")).SetAsInteger(function.ID);
        SetFittingText(*FExtFunc, QStringLiteral("C_NAME"), function.Name);
        SetFittingText(*FExtFunc, QStringLiteral("C_PATH"), function.Module);
        SetFittingText(*FExtFunc, QStringLiteral("C_PARAMS"), function.Params);
        FExtFunc->FieldByName(QStringLiteral("L_WAIT")).SetAsBoolean(function.WaitFor);
        FExtFunc->FieldByName(QStringLiteral("L_CLOSEDB")).SetAsBoolean(function.CloseDB);
        if (TField *memo = FExtFunc->FindField(QStringLiteral("DESCRIPT")))
            memo->SetAsString(function.Description);
        change.Post(*FExtFunc);
    } catch (...) {
        FExtFunc->Cancel();
        throw;
    }
}

// An external function and its key look are one change of the two tables: written whole or not
// at all, also when the program is killed half way.

int TFuncTables::AddExternal(const TExternalFunc &function, const TFuncKeyLook *look)
{
    // The lock is taken before the biggest ID is read and held until the method returns, so that
    // two programs adding at once do not pick the same ID. It is declared before the change and is
    // thus released after it.
    TTableLock lock(*FExtFunc);
    // The ID the caller filled in is disregarded: with 7 as the biggest ID in the table, the new
    // function gets 8. The copy carries that ID into both rows, which is why the look below is
    // written for stored.Number().
    TExternalFunc stored = function;
    stored.ID = BiggestTableId(*FExtFunc, QStringLiteral("ID")) + 1;
    TTableChange change(QStringLiteral("external function %1 added").arg(stored.ID));
    FExtFunc->Append();
    WriteExternal(stored, change);
    if (look)
        WriteLook(stored.Number(), *look, &change);
    // Commit comes after both posts; an exception from either one skips it.
    change.Commit();
    return stored.ID;
}

void TFuncTables::StoreExternal(const TExternalFunc &function, const TFuncKeyLook *look)
{
    // A missing row raises an error before any change is begun, rather than being added under the
    // old ID.
    if (!LocateExternal(function.ID))
        throw EDatabaseError(QStringLiteral("External function %1 is not in ExtFunc.dbf.").arg(function.ID));
    TTableChange change(QStringLiteral("external function %1 changed").arg(function.ID));
    FExtFunc->Edit();
    WriteExternal(function, change);
    // A null look leaves the stored key look as it is.
    if (look)
        WriteLook(function.Number(), *look, &change);
    change.Commit();
}

bool TFuncTables::DeleteExternal(int id)
{
    if (!LocateExternal(id))
        return false;
    TTableChange change(QStringLiteral("external function %1 deleted").arg(id));
    change.Delete(*FExtFunc);
    // Looks are filed under the full function number, so the base is added to the ID. A function
    // without a look row is deleted just the same.
    if (LocateLook(FuncNumbers::ExternalBase + id))
        change.Delete(*FFuncImg);
    change.Commit();
    return true;
}

void CreateFunctionTables(const QString &folder, const TFuncTextWidths &widths)
{
    // dBASE 5 tables: their memo file takes any byte, which bitmap data needs.
    TTable func3;
    // `folder` takes the place of a database name. The columns created below must include those
    // that TFuncTables::Open asks for, or the new tables would be refused.
    func3.SetDatabaseName(folder);
    func3.SetTableName(QStringLiteral("FUNC3.DBF"));
    func3.SetTableLevel(5);
    // There is no number column, as the record position numbers these functions. The widths are
    // fixed here, while the other two tables take text widths from `widths`.
    func3.FieldDefs().Add(QStringLiteral("C_NAME"), ftString, 20);
    func3.FieldDefs().Add(QStringLiteral("BCOLOR"), ftString, 8);
    func3.FieldDefs().Add(QStringLiteral("FCOLOR"), ftString, 8);
    func3.FieldDefs().Add(QStringLiteral("TITLE"), ftString, 32);
    func3.FieldDefs().Add(QStringLiteral("DESCRIPT"), ftMemo);
    func3.CreateTable();

    TTable ext;
    ext.SetDatabaseName(folder);
    ext.SetTableName(QStringLiteral("ExtFunc.dbf"));
    ext.SetTableLevel(5);
    ext.FieldDefs().Add(QStringLiteral("ID"), ftSmallint);
    ext.FieldDefs().Add(QStringLiteral("C_NAME"), ftString, widths.Name);
    ext.FieldDefs().Add(QStringLiteral("C_PATH"), ftString, widths.Path);
    ext.FieldDefs().Add(QStringLiteral("C_PARAMS"), ftString, widths.Params);
    ext.FieldDefs().Add(QStringLiteral("L_WAIT"), ftBoolean);
    ext.FieldDefs().Add(QStringLiteral("L_CLOSEDB"), ftBoolean);
    ext.FieldDefs().Add(QStringLiteral("DESCRIPT"), ftMemo);
    ext.CreateTable();

    TTable img;
    img.SetDatabaseName(folder);
    img.SetTableName(QStringLiteral("FUNCIMG.DBF"));
    img.SetTableLevel(5);
    img.FieldDefs().Add(QStringLiteral("N_FUNC"), ftSmallint);
    img.FieldDefs().Add(QStringLiteral("B_IMAGE"), ftBlob);
    img.FieldDefs().Add(QStringLiteral("B_IMAGE32"), ftBlob);
    img.FieldDefs().Add(QStringLiteral("BCOLOR"), ftString, 8);
    img.FieldDefs().Add(QStringLiteral("FCOLOR"), ftString, 8);
    img.FieldDefs().Add(QStringLiteral("TITLE"), ftString, widths.Title);
    // N_FUNC is the field LocateLook searches by.
    img.IndexDefs().Add(QStringLiteral("N_FUNC"), QStringLiteral("N_FUNC"));
    img.CreateTable();
}
