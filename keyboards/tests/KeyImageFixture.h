/*
 * Gives the key-image tests a temporary folder with freshly created picture and group tables, and
 * a drawn picture to store in them. Each helper opens its own table object on that folder, so rows
 * reach the code under test through the files and not through a shared object. The folder is
 * deleted together with the object that holds it.
 */
#pragma once
#include "keyboards/KeyImageTables.h"
#include "platform/db/Table.h"

#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>

// A folder with empty key-image tables, and rows written straight into them.
class KeyImageFolder {
public:
    // FDir is a member, so the folder exists before this body runs and the tables can be created
    // in it.
    KeyImageFolder() { CreateKeyImageTables(Path()); }
    QString Path() const { return FDir.path(); }

    void AddPictureRow(int id, const QString &name, int groupId, const QByteArray &blob, QVariant transparent = true)
    {
        TTable table;
        Open(table, QStringLiteral("KEYIMAGE.DBF"));
        table.Append();
        table.FieldByName(QStringLiteral("ID")).SetAsInteger(id);
        table.FieldByName(QStringLiteral("NAME")).SetAsString(name);
        table.FieldByName(QStringLiteral("GROUPID")).SetAsInteger(groupId);
        // A null array leaves IMAGE untouched for rows without a picture; an empty array that is
        // not null would still be stored.
        if (!blob.isNull())
            table.FieldByName(QStringLiteral("IMAGE")).SetAsBytes(blob);
        table.FieldByName(QStringLiteral("TRNSPRNT")).SetValue(transparent);
        table.Post();
    }
    void AddGroupRow(int id, const QString &name, int parentId, const QString &description = {})
    {
        TTable table;
        Open(table, QStringLiteral("ImageGroup.DBF"));
        table.Append();
        table.FieldByName(QStringLiteral("ID")).SetAsInteger(id);
        table.FieldByName(QStringLiteral("NAME")).SetAsString(name);
        table.FieldByName(QStringLiteral("DESCRIPT")).SetAsString(description);
        table.FieldByName(QStringLiteral("PARENTID")).SetAsInteger(parentId);
        table.Post();
    }
    // The IDs of the table's live rows in physical order.
    QList<int> Ids(const QString &tableName) const
    {
        TTable table;
        Open(table, tableName);
        QList<int> ids;
        for (table.First(); !table.Eof(); table.Next())
            ids << table.FieldByName(QStringLiteral("ID")).AsInteger();
        return ids;
    }
    void Open(TTable &table, const QString &tableName) const
    {
        table.SetDatabaseName(Path());
        table.SetTableName(tableName);
        table.Open();
    }

private:
    QTemporaryDir FDir;
};

// A picture of one colour with a marked corner, so that row order and size show in the pixels.
inline QImage SamplePicture(int width, int height, QColor colour = QColor(20, 120, 200))
{
    // QImage equality compares the format too, so tests that compare whole pictures depend on
    // RGB32 here.
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    image.setPixelColor(0, 0, Qt::red);
    return image;
}
