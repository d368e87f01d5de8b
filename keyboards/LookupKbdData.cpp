#include "keyboards/LookupKbdData.h"

#include "foundation/logging.h"
#include "keyboards/FuncSelDlg.h"
#include "keyboards/ThKbdSelect.h"
#include "platform/db/DbError.h"
#include "platform/db/Table.h"
#include "products/SeekProductDialog.h"
#include "products/SelectGroupDlg.h"

#include <QApplication>
#include <QGuiApplication>
#include <algorithm>

namespace LookupKbdDataDetail {

struct TLookupState {
    QString DatabaseName = QStringLiteral("DRAVIK");
    std::unique_ptr<TRetailSeekProduct> SeekProduct;
    std::unique_ptr<TFuncSelector> SeekFunc;
    std::unique_ptr<TThKbdSelector> SeekKbd;
    std::unique_ptr<TSelectGroupDlg> SeekGroup;
    std::unique_ptr<TLookupWinList> ProdWinList;
    std::unique_ptr<TLookupWinList> FuncWinList;
};

TLookupState &State()
{
    static TLookupState state;
    static const bool freedAtExit = [] {
        qAddPostRoutine(LookupKbdData::LookupDataFree);   // before the application's widgets go
        return true;
    }();
    Q_UNUSED(freedAtExit);
    return state;
}

// Made once, with the wait cursor, and kept above other windows.
template <class T, class Make>
T *Shared(std::unique_ptr<T> &dialog, Make make)
{
    if (!dialog) {
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
        try {
            dialog = make();
        } catch (...) {
            QGuiApplication::restoreOverrideCursor();
            throw;
        }
        dialog->SetOnTop(true);
        QGuiApplication::restoreOverrideCursor();
    }
    return dialog.get();
}

std::unique_ptr<TLookupWinList> ReadWindows(const QString &tableName)
{
    auto list = std::make_unique<TLookupWinList>();
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    TTable table;
    table.SetDatabaseName(State().DatabaseName);
    table.SetTableName(tableName);
    try {
        table.Open();
        TField &nr = table.FieldByName(QStringLiteral("N_NR"));
        TField &name = table.FieldByName(QStringLiteral("C_NAME"));
        TField &title = table.FieldByName(QStringLiteral("TITLE"));
        TField &bColor = table.FieldByName(QStringLiteral("BCOLOR"));
        TField &fColor = table.FieldByName(QStringLiteral("FCOLOR"));
        TField &picture = table.FieldByName(QStringLiteral("N_PICTURE"));
        TField *deleted = table.FindField(QStringLiteral("L_DELETED"));
        for (table.First(); !table.Eof(); table.Next()) {
            if (deleted && deleted->AsBoolean())
                continue;
            auto window = std::make_unique<TLookupWin>();
            window->ID = nr.AsInteger();
            window->Title = title.AsString().trimmed();
            window->BColor = LookupKbdData::ChoiColorValue(bColor.AsString());
            window->FColor = LookupKbdData::ChoiColorValue(fColor.AsString());
            window->ImageID = picture.AsInteger();
            list->Add(name.AsString().trimmed(), std::move(window));
        }
        list->Sort();
    } catch (const Exception &error) {
        // A table the tills left unreadable offers no windows; it is not read again until freed.
        Logger()->LogError(CanNotText(QStringLiteral("read %1").arg(table.FullPath()), error.Message()));
        list = std::make_unique<TLookupWinList>();
    }
    QGuiApplication::restoreOverrideCursor();
    return list;
}

} // namespace LookupKbdDataDetail

using namespace LookupKbdDataDetail;

void TLookupWinList::Sort()
{
    std::stable_sort(FItems.begin(), FItems.end(),
                     [](const auto &a, const auto &b) { return a.first.compare(b.first, Qt::CaseInsensitive) < 0; });
}

QString TLookupWinList::Description(int id) const
{
    for (const auto &[name, window] : FItems)
        if (window->ID == id)
            return name;
    return {};
}

namespace LookupKbdData {

QString DatabaseName()
{
    return State().DatabaseName;
}

void SetDatabaseName(const QString &name)
{
    State().DatabaseName = name;
}

TRetailSeekProduct *ProductSelector()
{
    return Shared(State().SeekProduct, [] { return std::make_unique<TRetailSeekProduct>(QApplication::activeWindow()); });
}

TFuncSelector *FunctionSelector()
{
    return Shared(State().SeekFunc,
                  [] { return std::make_unique<TFuncSelector>(QApplication::activeWindow(), State().DatabaseName); });
}

TThKbdSelector *KeyboardSelector()
{
    return Shared(State().SeekKbd,
                  [] { return std::make_unique<TThKbdSelector>(QApplication::activeWindow(), State().DatabaseName); });
}

TSelectGroupDlg *GroupSelector()
{
    return Shared(State().SeekGroup, [] {
        auto dialog = std::make_unique<TSelectGroupDlg>(QApplication::activeWindow());
        dialog->SetCategory(true);
        return dialog;
    });
}

TLookupWinList &ProdWin()
{
    std::unique_ptr<TLookupWinList> &list = State().ProdWinList;
    if (!list)
        list = ReadWindows(QStringLiteral("CHOIPROD.DBF"));
    return *list;
}

TLookupWinList &FuncWin()
{
    std::unique_ptr<TLookupWinList> &list = State().FuncWinList;
    if (!list)
        list = ReadWindows(QStringLiteral("CHOIFUNC.DBF"));
    return *list;
}

QString GetProdWinDescription(int id)
{
    return ProdWin().Description(id);
}

QString GetFuncWinDescription(int id)
{
    return FuncWin().Description(id);
}

void LookupDataFree()
{
    TLookupState &state = State();
    state.SeekProduct.reset();
    state.SeekFunc.reset();
    state.SeekKbd.reset();
    state.SeekGroup.reset();
    state.ProdWinList.reset();
    state.FuncWinList.reset();
}

quint32 ChoiColorValue(const QString &text)
{
    QString hex = text.trimmed();
    if (hex.startsWith(QLatin1Char('$')))
        hex.remove(0, 1);
    bool ok = false;
    const uint value = hex.toUInt(&ok, 16);
    return ok ? quint32(value) : 0;
}

} // namespace LookupKbdData
