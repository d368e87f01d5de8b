#pragma once
// A folder with CHOIPROD.DBF, CHOIFUNC.DBF, the function and key-image tables, and a product
// list of its own; rows are read back by an independent reader (python3-dbfread).
#include "keyboards/FuncTables.h"
#include "keyboards/KeyImageTables.h"
#include "keyboards/tests/KbdTestSupport.h"
#include "keyboards/tests/ChoiTableWriter.h"
#include "platform/db/Table.h"
#include "platform/db/tests/DbTestUtil.h"
#include "products/ProductsList.h"

#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>

namespace ChoiTesting {

using namespace ChoiTableWriter;

// Runs `answer` on the modal dialog of type T as soon as it shows; `shown` counts it.
template <class T>
void AnswerModal(std::function<void(T &)> answer, int *shown = nullptr)
{
    QTimer::singleShot(0, [answer = std::move(answer), shown] {
        auto *dialog = dynamic_cast<T *>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        if (shown)
            ++*shown;
        answer(*dialog);
    });
}

class ChoiFolder {
public:
    ChoiFolder()
    {
        CreateFunctionTables(Path());
        CreateKeyImageTables(Path());
    }
    QString Path() const { return FDir.path(); }
    QString FilePath(const QString &name) const { return FDir.filePath(name); }

    // FUNC3.DBF: internal functions 1, 2, ... by name.
    void AddInternal(const QStringList &names) const
    {
        TTable table;
        table.SetDatabaseName(Path());
        table.SetTableName(QStringLiteral("FUNC3.DBF"));
        table.Open();
        for (const QString &name : names) {
            table.Append();
            table.FieldByName(QStringLiteral("C_NAME")).SetAsString(name);
            table.Post();
        }
    }

    // A product of the folder's own list; `deleted` marks it deleted.
    TProductInfo *AddProduct(int plu, const QString &name, double price = 2.5, bool deleted = false)
    {
        auto product = std::make_unique<TProductInfo>();
        product->SetID(plu);
        product->LongName = name;
        product->Article = QStringLiteral("A%1").arg(plu);
        product->UnitPrice[0] = Money::FromDouble(price);
        product->ProductUnitPrice[0] = Money::FromDouble(price);
        product->Deleted = deleted;
        auto *raw = product.get();
        Products.Add(std::move(product));
        return raw;
    }

    // The table's rows as other programs read them: the fields given joined by "|".
    QStringList Rows(const QString &table, const QString &fields) const { return KbdTest::DbfreadRows(FilePath(table), fields); }

    TProductsList Products;

private:
    QTemporaryDir FDir;
};

} // namespace ChoiTesting
