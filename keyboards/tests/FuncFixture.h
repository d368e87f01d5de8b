#pragma once
// A folder with the function tables, the key-image tables and PAYMENTS.DBF, and rows written
// straight into them as the tills' installation and other programs do.
#include "keyboards/FuncTables.h"
#include "keyboards/KeyImageTables.h"
#include "platform/db/Table.h"
#include "till-config/PaymentList.h"
#include "till-config/tests/PaymentTablesWriter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

namespace FuncTesting {

class FuncFolder {
public:
    FuncFolder()
    {
        CreateFunctionTables(Path());
        CreateKeyImageTables(Path());
        CreatePaymentsTable(Path());
    }
    QString Path() const { return FDir.path(); }

    void Open(TTable &table, const QString &tableName) const
    {
        table.SetDatabaseName(Path());
        table.SetTableName(tableName);
        table.Open();
    }
    // FUNC3.DBF: one record per name, in this order (an empty name is a number not in use).
    void AddInternal(const QStringList &names, const QString &description = {})
    {
        TTable table;
        Open(table, QStringLiteral("FUNC3.DBF"));
        for (const QString &name : names) {
            table.Append();
            table.FieldByName(QStringLiteral("C_NAME")).SetAsString(name);
            table.FieldByName(QStringLiteral("DESCRIPT")).SetAsString(description);
            table.Post();
        }
    }
    void AddExternal(int id, const QString &name, const QString &module = QStringLiteral("report.so"))
    {
        TTable table;
        Open(table, QStringLiteral("ExtFunc.dbf"));
        table.Append();
        table.FieldByName(QStringLiteral("ID")).SetAsInteger(id);
        table.FieldByName(QStringLiteral("C_NAME")).SetAsString(name);
        table.FieldByName(QStringLiteral("C_PATH")).SetAsString(module);
        table.Post();
    }
    void AddLook(int number, const QString &title, const QString &fcolor = QStringLiteral("00000000"),
                 const QByteArray &image = {}, const QString &bcolor = QStringLiteral("00FFFFFF"))
    {
        TTable table;
        Open(table, QStringLiteral("FUNCIMG.DBF"));
        table.Append();
        table.FieldByName(QStringLiteral("N_FUNC")).SetAsInteger(number);
        table.FieldByName(QStringLiteral("TITLE")).SetAsString(title);
        table.FieldByName(QStringLiteral("BCOLOR")).SetAsString(bcolor);
        table.FieldByName(QStringLiteral("FCOLOR")).SetAsString(fcolor);
        if (!image.isEmpty())
            table.FieldByName(QStringLiteral("B_IMAGE32")).SetAsBytes(image);
        table.Post();
    }
    // Payment methods 1 "Cash", 2 "Card" (deleted in PAYMENTS.DBF) and 3 "Voucher" (its key look
    // marked deleted); a list of them with the deleted ones.
    std::unique_ptr<TPaymentList> AddPaymentMethods()
    {
        AddLook(2003, QStringLiteral("Voucher"), QStringLiteral("#DELETED"));
        TPaymentRow cash, card, voucher;
        cash.ID = 1, cash.Name = QStringLiteral("Cash");
        card.ID = 2, card.Name = QStringLiteral("Card"), card.Deleted = true;
        voucher.ID = 3, voucher.Name = QStringLiteral("Voucher");
        AppendPayments(Path(), {cash, card, voucher});
        return std::make_unique<TPaymentList>(true, Path());
    }
    // ExtFunc.dbf and FUNCIMG.DBF made again, empty, as a peer's installation may have them:
    // names of 10 characters, modules of 12, parameters of 6, captions of 8. FUNC3.DBF stays.
    void NarrowTexts() const
    {
        QTemporaryDir narrow;
        CreateFunctionTables(narrow.path(), {.Name = 10, .Path = 12, .Params = 6, .Title = 8});
        for (const QFileInfo &file : QDir(narrow.path()).entryInfoList(QDir::Files)) {
            if (file.baseName().compare(QStringLiteral("FUNC3"), Qt::CaseInsensitive) == 0)
                continue;
            const QString target = QDir(Path()).filePath(file.fileName());
            QFile::remove(target);
            ASSERT_TRUE(QFile::copy(file.filePath(), target)) << target.toStdString();
        }
    }
    // The look row of a function as stored; nullopt without one.
    std::optional<TFuncLook> StoredLook(int number) const
    {
        TFuncTables tables(Path());
        tables.Open();
        return tables.Look(number);
    }
    QList<int> ExternalIds() const
    {
        TTable table;
        Open(table, QStringLiteral("ExtFunc.dbf"));
        QList<int> ids;
        for (table.First(); !table.Eof(); table.Next())
            ids << table.FieldByName(QStringLiteral("ID")).AsInteger();
        return ids;
    }

private:
    QTemporaryDir FDir;
};

inline QString RunPython(const QString &script, const QStringList &args)
{
    QProcess process;
    process.start(QStringLiteral("/usr/bin/python3"), QStringList{QStringLiteral("-c"), script} + args);
    if (!process.waitForFinished(60000) || process.exitCode() != 0)
        return QStringLiteral("failed: ") + QString::fromUtf8(process.readAllStandardError());
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

inline QImage FuncSamplePicture(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(QColor(20, 120, 200));
    image.setPixelColor(0, 0, Qt::red);
    return image;
}

} // namespace FuncTesting
