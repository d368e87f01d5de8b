#pragma once
#include "foundation/DBQUtils.h"
#include "platform/os/Exception.h"

#include <QString>
#include <QVariantMap>
#include <functional>
#include <memory>

class TQuery;
class TTable;
class TTableChange;

// A menu table of the tills' shared menu-maker folder that cannot be opened or read. The message
// reads "Can not <action>. Reason: <why>" and names the file.
class EMenuTableError : public Exception {
public:
    using Exception::Exception;
};

// What the menu classes share about their tables: where they are, opening them with an error that
// names the file, the index they search on, the table lock and new record IDs.
namespace MenuTables {

// Points `table` at `tableName` in `folder`. An empty folder (no menu-maker folder configured)
// is kept empty, so that opening fails instead of looking in the working folder.
void Bind(TTable &table, const QString &folder, const QString &tableName);
// Opens the table (read-only when asked); raises EMenuTableError naming the file.
void Open(TTable &table, bool readOnly = false);
// "Can not <action>. Reason: <message>" for an error met on `table`, with its file named; an
// EMenuTableError's own text as it stands.
QString ErrorText(const QString &action, const TTable &table, const Exception &error);
// Opens a table another program keeps, read-only; false, with "Can not <action>. Reason: ..."
// naming the file in the program log, when it is missing or can not be opened.
bool OpenForeign(TTable &table, const QString &folder, const QString &tableName, const QString &action);
// Whether the table file exists in its folder.
bool Exists(const QString &folder, const QString &tableName);
// The characters the text field holds (for an editor's box); 0 when the table or field is not
// there.
int FieldWidth(const QString &folder, const QString &tableName, const QString &field);

// Makes the index of that name active: the production index's tag when the table has one, else
// an index kept in memory on the field of that name (tables copied without their .MDX).
void UseIndex(TTable &table, const QString &name);

// The table lock new record IDs are taken and appended under.
using ::TTableLock;

// The highest value of the field over every record plus one; call it holding the table lock.
int NextId(TTable &table, const QString &field = QStringLiteral("ID"));

// Stages the concept row of record `id` (ID, CNCPTVALID) in a concept table: edited when there,
// added when not.
void StageConcept(TTable &table, int id, const QString &hexText, TTableChange &change);

using ::PostOrCancel;

// A statement of local SQL on the tables of `folder` with its parameters bound (":name" for each
// key), not run yet.
std::unique_ptr<TQuery> Statement(const QString &folder, const QString &sql, const QVariantMap &params);
// Runs one INSERT, UPDATE or DELETE; the number of records it changed. Raises the table layer's
// error.
qint64 Exec(const QString &folder, const QString &sql, const QVariantMap &params);

} // namespace MenuTables
