#pragma once
#include "keyboards/KbdClassesTallric.h"
#include "platform/db/tests/DbTestUtil.h"

#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace KbdTest {

// The bytes of the tables in `folder`, one after another: what a write that must change nothing
// is compared against.
inline QByteArray TableBytes(const QString &folder, std::initializer_list<const char *> tables)
{
    QByteArray all;
    for (const char *table : tables)
        all += DbTest::ReadFile(folder + QLatin1Char('/') + QString::fromLatin1(table));
    return all;
}

inline std::unique_ptr<TTRKeyDef> Key(int id, int code, int value = 0, int scaleX = 1, int scaleY = 1)
{
    auto key = std::make_unique<TTRKeyDef>();
    key->ID = id;
    key->Code = code;
    key->Value = value;
    key->ScaleX = scaleX;
    key->ScaleY = scaleY;
    return key;
}

inline TTRKeyDef *AddKey(TTRKeyboardDef &keyboard, int id, int code, int value = 0, int scaleX = 1, int scaleY = 1)
{
    return static_cast<TTRKeyDef *>(keyboard.Add(Key(id, code, value, scaleX, scaleY)));
}

inline TTRKeyboardDef *AddKeyboard(TTRKeyboardList &list, int id, const QString &name, int rows = 4, int cols = 4)
{
    TTRKeyboardDef *keyboard = list.GetKeyboard(id, true);
    keyboard->Name = name;
    keyboard->Rows = rows;
    keyboard->Cols = cols;
    return keyboard;
}

inline void AddStep(TKeyDef &key, int action, int value, const QString &params = QString())
{
    auto step = std::make_unique<TMacro>();
    step->Action = action;
    step->Value = value;
    step->Params = params;
    key.GetMacrosList().push_back(std::move(step));
}

// An empty validity table of the keyboard kinds (ID, VALIDITY, CNCPTVALID) in `folder`.
inline void CreateValidityTable(const QString &folder, const QString &name)
{
    TFieldDefs fields;
    fields.Add(QStringLiteral("ID"), ftInteger);
    fields.Add(QStringLiteral("VALIDITY"), ftString, 10);
    fields.Add(QStringLiteral("CNCPTVALID"), ftString, 10);
    TIndexDefs indexes;
    indexes.Add(QStringLiteral("ID"), QStringLiteral("ID"));
    DbTest::CreateTable(folder, name, fields, 3, indexes);
}

using DbTest::DbfreadRows;

// Runs `act` on the modal dialog of type T once it shows, and cancels it when `act` left it open.
template <class T>
void WhenShown(std::function<void(T &)> act)
{
    QTimer::singleShot(0, [act = std::move(act)] {
        auto *dialog = dynamic_cast<T *>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        act(*dialog);
        if (dialog->isVisible())
            dialog->reject();
    });
}

} // namespace KbdTest
