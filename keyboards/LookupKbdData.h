#pragma once
#include <QString>
#include <QtGlobal>
#include <memory>
#include <vector>

class TFuncSelector;
class TRetailSeekProduct;
class TSelectGroupDlg;
class TThKbdSelector;

// One choice window as the key editors offer it.
class TLookupWin {
public:
    int ID = 0;                // the window number
    quint32 BColor = 0;        // Windows colour values
    quint32 FColor = 0;
    QString Title;
    int ImageID = 0;
};

// Choice windows by name, each with its window.
class TLookupWinList {
public:
    int Count() const { return int(FItems.size()); }
    const QString &Strings(int index) const { return FItems[size_t(index)].first; }
    TLookupWin *Objects(int index) const { return FItems[size_t(index)].second.get(); }
    void Add(const QString &name, std::unique_ptr<TLookupWin> window) { FItems.emplace_back(name, std::move(window)); }
    void Sort();
    // The name of the first window with that number; empty when there is none.
    QString Description(int id) const;

private:
    std::vector<std::pair<QString, std::unique_ptr<TLookupWin>>> FItems;
};

// The picking dialogs the key editors share, each made on first use (with a wait cursor), kept
// above other windows and kept until LookupDataFree. Their tables are those of `DatabaseName`.
namespace LookupKbdData {

// Where the keyboard, choice and function tables lie (alias or folder); "DRAVIK" unless set.
QString DatabaseName();
void SetDatabaseName(const QString &name);

TRetailSeekProduct *ProductSelector();
TFuncSelector *FunctionSelector();
TThKbdSelector *KeyboardSelector();
// "Select Group", in category mode.
TSelectGroupDlg *GroupSelector();

// The choice-product and choice-function windows that are not deleted, by name, read once. A
// table that can not be read is logged, naming the file, and gives an empty list.
TLookupWinList &ProdWin();
TLookupWinList &FuncWin();
QString GetProdWinDescription(int id);
QString GetFuncWinDescription(int id);

// Frees the dialogs and the lists, so the next use makes them again.
void LookupDataFree();

// A colour text of a choice table: hexadecimal with or without a leading "$"; 0 when it does
// not read.
quint32 ChoiColorValue(const QString &text);

} // namespace LookupKbdData
