#include "foundation/DBQUtils.h"

#include "platform/db/DbError.h"
#include "platform/db/Session.h"
#include "platform/db/Table.h"
#include "platform/db/TableChange.h"
#include "platform/db/TableFile.h"
#include "platform/os/Exception.h"
#include "platform/ui/Refusal.h"

#include <QApplication>
#include <QLineEdit>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QThread>
#include <algorithm>
#include <cmath>
#include <sys/stat.h>

TCloseAgain::TCloseAgain(TTable &table) : FTable(table), FWasOpen(table.Active()) {}

TCloseAgain::~TCloseAgain()
{
    if (!FWasOpen && FTable.Active()) {
        try {
            FTable.Close();
        } catch (const Exception &) {
        }
    }
}

TTableLock::TTableLock(TTable &table) : FTable(table)
{
    TTableFile *file = table.File();
    if (!file)
        throw EDBEngineError(TDbErrorCode::General, QStringLiteral("The table is not open."), table.TableName());
    if (file->TableLocked() || table.TableLocked())
        return;
    file->LockTableWaiting(table.Session().LockWaitMs());
    FTaken = true;
}

TTableLock::~TTableLock()
{
    if (!FTaken)
        return;
    if (TTableFile *file = FTable.File())
        file->UnlockTable();
}

bool GoToRecord(TTable &table, qint64 recordNumber)
{
    try {
        table.SetRecNo(recordNumber);
        return true;
    } catch (const EDBEngineError &error) {
        try {
            if (error.ErrorCode() == TDbErrorCode::EndOfFile)
                table.Last();
            else if (error.ErrorCode() == TDbErrorCode::BeginningOfFile)
                table.First();
        } catch (const EDatabaseError &) {
        }
    } catch (const EDatabaseError &) {
    }
    return false;
}

int TextFieldWidth(TTable &table, const QString &field)
{
    const TField *target = table.FindField(field);
    return target && target->DataType() == ftString ? target->Size() : 0;
}

void LimitEdit(QLineEdit &edit, int width)
{
    edit.setMaxLength(width > 0 ? width : 32767);   // 32767: the box's own limit
}

void CheckFittingText(const QString &field, int width, const QString &text, bool secret)
{
    if (width <= 0 || text.size() <= width)
        return;
    if (secret)
        throw Exception(QStringLiteral("%1 holds at most %2 characters; the text given has %3.").arg(field).arg(width).arg(text.size()));
    throw Exception(QStringLiteral("%1 holds at most %2 characters; \"%3\" has %4.").arg(field).arg(width).arg(text).arg(text.size()));
}

bool CheckFittingBox(QWidget &box, const QString &field, int width, const QString &text, bool secret)
{
    try {
        CheckFittingText(field, width, text, secret);
        return true;
    } catch (const Exception &error) {
        RefuseField(&box, error.Message());
        return false;
    }
}

bool SetFittingEditText(QLineEdit &edit, const QString &field, const QString &text, bool secret)
{
    if (!CheckFittingBox(edit, field, edit.maxLength(), text, secret))
        return false;
    edit.setText(text);
    return true;
}

void SetFittingText(TTable &table, const QString &field, const QString &text, bool secret)
{
    CheckFittingText(field, TextFieldWidth(table, field), text, secret);
    table.FieldByName(field).SetAsString(text);
}

namespace {

void FillOrCancel(TTable &table, const std::function<void()> &fill, const std::function<void()> &finish)
{
    try {
        fill();
        finish();
    } catch (...) {
        if (table.State() == dsEdit || table.State() == dsInsert)
            table.Cancel();
        throw;
    }
}

} // namespace

void PostOrCancel(TTable &table, const std::function<void()> &fill)
{
    FillOrCancel(table, fill, [&] { table.Post(); });
}

void StageOrCancel(TTable &table, TTableChange &change, const std::function<void()> &fill)
{
    FillOrCancel(table, fill, [&] { change.Post(table); });
}

namespace {

bool IsEmptyValue(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::QString: return value.toString().isEmpty();
    case QMetaType::QByteArray: return value.toByteArray().isEmpty();
    case QMetaType::Bool: return !value.toBool();
    case QMetaType::Short: case QMetaType::UShort: case QMetaType::Int: case QMetaType::UInt: case QMetaType::Long:
    case QMetaType::ULong: case QMetaType::LongLong: case QMetaType::ULongLong: case QMetaType::Float:
    case QMetaType::Double: return value.toDouble() == 0;
    default: return false;
    }
}

bool HoldsValue(const TField &field, const QVariant &value)
{
    switch (field.DataType()) {
    case ftString: case ftMemo: return field.AsString() == value.toString();
    case ftBoolean: return field.AsBoolean() == value.toBool();
    case ftSmallint: case ftInteger: case ftWord: case ftLargeint: case ftAutoInc: return field.AsLargeInt() == value.toLongLong();
    case ftFloat: case ftBCD: return field.AsFloat() == value.toDouble();
    case ftCurrency: return field.AsCurrencyRaw() == qint64(std::llround(value.toDouble() * 10000));
    case ftBlob: case ftGraphic: case ftBytes: return field.AsBytes() == value.toByteArray();
    default: return field.Value() == value;
    }
}

} // namespace

bool SetChangedValue(TField &field, const QVariant &value, bool nullIsEmpty)
{
    if (!value.isValid()) {
        if (field.IsNull())
            return false;
        field.Clear();
        return true;
    }
    if (field.IsNull() ? nullIsEmpty && IsEmptyValue(value) : HoldsValue(field, value))
        return false;
    field.SetValue(value);
    return true;
}

bool EditRecord(TTable &table, bool showMessage, int waitMs)
{
    QElapsedTimer timer;
    timer.start();
    QString lastMessage;
    bool busyCursor = false;
    int attempt = 0;
    bool edited = false;
    // At least one attempt, however short the wait.
    for (;;) {
        try {
            table.Edit();
            edited = true;
            break;
        } catch (const Exception &error) {
            lastMessage = error.Message();
            if (!busyCursor && qobject_cast<QApplication *>(QCoreApplication::instance())) {
                QApplication::setOverrideCursor(Qt::WaitCursor);
                busyCursor = true;
            }
        }
        // The other program needs time to post; asking again at once only burns a core.
        const qint64 left = waitMs - timer.elapsed();
        if (left <= 0)
            break;
        QThread::msleep(std::clamp<qint64>(10 * ++attempt, 1, std::min<qint64>(50, left)));
    }
    if (busyCursor)
        QApplication::restoreOverrideCursor();
    if (edited)
        return true;
    if (showMessage && qobject_cast<QApplication *>(QCoreApplication::instance()))
        QMessageBox::critical(nullptr, QCoreApplication::applicationName(), lastMessage, QMessageBox::Cancel);
    return false;
}

void CreateDBFTable(TTable &table)
{
    table.SetTableType(ttDBase);
    table.SetTableLevel(3);
    table.CreateTable();
}

bool CreateSameTable(const QString &folder, const QString &tableName, TTable &source, QString *errorText)
{
    if (!source.Active()) {
        if (errorText)
            *errorText = QStringLiteral("The source table is not open.");
        return false;
    }
    try {
        source.CreateSameTable(folder, tableName);
        return true;
    } catch (const Exception &error) {
        if (errorText)
            *errorText = error.Message();
        return false;
    }
}

TDBTableWatcher::TDBTableWatcher(const TTable &table) : TDBTableWatcher(table.FullPath()) {}

TDBTableWatcher::TDBTableWatcher(const QString &fileName) : FFileName(fileName)
{
    FFileFound = ReadInfo(FFileName, FFileInfo);
}

bool TDBTableWatcher::ReadInfo(const QString &fileName, TFileInfo &info)
{
    struct stat status {};
    if (fileName.isEmpty() || ::stat(fileName.toLocal8Bit().constData(), &status) != 0)
        return false;
    info.WriteTimeNs = qint64(status.st_mtim.tv_sec) * 1000000000 + status.st_mtim.tv_nsec;
    info.Size = qint64(status.st_size);
    return true;
}

bool TDBTableWatcher::Changed() const
{
    if (!FFileFound)
        return false;
    TFileInfo now;
    if (!ReadInfo(FFileName, now))
        return false;   // away for the moment (being replaced): what was read still stands
    return FFileInfo.WriteTimeNs < now.WriteTimeNs || FFileInfo.Size != now.Size;
}

void TDBTableWatcher::Update()
{
    TFileInfo now;
    if (FFileFound && ReadInfo(FFileName, now))
        FFileInfo = now;
}
