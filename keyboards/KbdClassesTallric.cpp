/*
 * Extends the plain keys, keyboards and pictures with what the till needs: copying keys,
 * templates, validity, sorting, groups and a picture list with an empty entry. Searches for a
 * product or function look at the keyboard itself and then along its Template pointers, while the
 * question of inheritors is answered from TemplateID, so the two have to agree. Validity bits are
 * not held in the objects but looked up by ID in the shared Validities(). The casts to the till's
 * classes are unchecked and need containers that hold only those classes.
 */
#include "keyboards/KbdClassesTallric.h"

#include "core/DataFilters.h"
#include "foundation/LanguageManager.h"
#include "foundation/ValidityEx.h"
#include "foundation/logging.h"
#include "keyboards/KeyImageFormat.h"
#include "platform/db/Table.h"

#include <QCollator>
#include <algorithm>

TTRKeyboardDef *TTRKeyDef::TROwner() const
{
    // The cast is not checked: the key must have been added to a TTRKeyboardDef. A key without an
    // owner gives null.
    return static_cast<TTRKeyboardDef *>(Owner());
}

void TTRKeyDef::Assign(const TTRKeyDef *source)
{
    // Null resets the key to a blank one, black on white. ID and size are left alone here and in
    // the copy below, so the key keeps its place on the keyboard.
    if (!source) {
        Code = 0;
        Value = 0;
        BColor = KeyWhite;
        FColor = KeyBlack;
        Caption.clear();
        Params.clear();
        UserPassword.clear();
        Image = 0;
        UserLevel = 0;
        UseText = false;
        UseIcon = false;
        AsciiCode = 0;
        FreeMacros();
        return;
    }
    // Without this, clearing the own steps further down would destroy the very steps being copied.
    if (source == this)
        return;
    // Assigned directly and not through SetCode, which would reset fields of the action as a side
    // effect.
    Code = source->Code;
    Value = source->Value;
    BColor = source->BColor;
    FColor = source->FColor;
    Caption = source->Caption;
    Params = source->Params;
    Image = source->Image;
    UserLevel = source->UserLevel;
    UserPassword = source->UserPassword;
    UseText = source->UseText;
    UseIcon = source->UseIcon;
    AsciiCode = source->AsciiCode;
    // The steps are copied one by one, so the two keys can be edited apart. An empty list stays an
    // empty list and a missing one stays missing, which keeps HasMacroList equal to the source's.
    if (const TMacroList *steps = source->Macros()) {
        TMacroList &own = GetMacrosList();
        own.clear();
        for (const auto &step : *steps)
            own.push_back(std::make_unique<TMacro>(*step));
    } else {
        FreeMacros();
    }
}

TTRKeyboardList *TTRKeyboardDef::TROwner() const
{
    return static_cast<TTRKeyboardList *>(Owner());
}

TTRKeyDef *TTRKeyboardDef::GetKey(int keyID) const
{
    // Matches the top-left cell only: a key of 2 x 2 cells is not found by the other three cells
    // it covers.
    for (int i = 0; i < Count(); ++i)
        if (Items(i)->ID == keyID)
            return Items(i);
    return nullptr;
}

std::vector<TTRKeyboardDef *> TTRKeyboardDef::TemplateChain() const
{
    std::vector<TTRKeyboardDef *> chain;
    // Nearest template first. The walk ends at a keyboard without a template, at this keyboard, or
    // at one already listed, so circular templates can not hang it: for A with template B, B with
    // C and C with B, the chain of A is B, C.
    for (TTRKeyboardDef *next = Template; next && next != this; next = next->Template) {
        if (std::find(chain.begin(), chain.end(), next) != chain.end())
            break;
        chain.push_back(next);
    }
    return chain;
}

bool TTRKeyboardDef::HasKeyOf(int code, int value) const
{
    // Code and value must both match, as product 12 and function 12 differ only in the code.
    for (int i = 0; i < Count(); ++i)
        if (Items(i)->Code == code && Items(i)->Value == value)
            return true;
    return false;
}

bool TTRKeyboardDef::HasProduct(int plu) const
{
    if (HasKeyOf(atProduct, plu))
        return true;
    const auto chain = TemplateChain();
    // Asks each template for its own keys only. Calling HasProduct here would walk the chain again
    // from every template and would not end when templates refer to each other.
    return std::any_of(chain.begin(), chain.end(), [plu](const TTRKeyboardDef *kbd) { return kbd->HasKeyOf(atProduct, plu); });
}

bool TTRKeyboardDef::HasFunction(int functionID) const
{
    if (HasKeyOf(atFunction, functionID))
        return true;
    const auto chain = TemplateChain();
    return std::any_of(chain.begin(), chain.end(),
                       [functionID](const TTRKeyboardDef *kbd) { return kbd->HasKeyOf(atFunction, functionID); });
}

bool TTRKeyboardDef::HasInheritors() const
{
    // Only the owning list can tell; a keyboard outside a list has no inheritors.
    return TROwner() && TROwner()->KeyboardHasInheritors(ID);
}

TQBits &TTRKeyboardDef::PosValidity() const
{
    // Looked up by ID, so the ID has to be set first. Although the method is const, the bits
    // returned can be changed.
    return Validities().KeyboardValidity().GetRecordBits(ID);
}

TQBits &TTRKeyboardDef::ConceptValidity() const
{
    return Validities().KeyboardConceptValidity().GetRecordBits(ID);
}

bool TTRKeyboardDef::KeyboardValidForZezid(int keyboardID)
{
    const TPosFilterFunction &filter = GlobalPosFilterFunction();
    // With no filter installed every keyboard counts as valid.
    return !filter || filter(Validities().KeyboardValidity(), keyboardID);
}

bool TTRKeyboardDef::KeyboardGroupValidForZezid(int groupID)
{
    const TPosFilterFunction &filter = GlobalPosFilterFunction();
    return !filter || filter(Validities().KeyboardGroupValidity(), groupID);
}

TTRKeyboardDef *TTRKeyboardList::GetKeyboard(int id, bool createIt)
{
    for (const auto &item : FItems)
        if (item->ID == id)
            return static_cast<TTRKeyboardDef *>(item.get());
    if (!createIt)
        return nullptr;
    // The new keyboard has nothing but its ID set and goes to the end; the list is not sorted
    // again here.
    auto keyboard = std::make_unique<TTRKeyboardDef>();
    keyboard->ID = id;
    return Add(std::move(keyboard));
}

QString TTRKeyboardList::GetKeyboardName(int id) const
{
    for (const auto &item : FItems)
        if (item->ID == id)
            return item->Name;
    // An unknown ID and a keyboard without a name both give an empty text.
    return QString();
}

void TTRKeyboardList::SetSortMode(TSortMode mode)
{
    // The same mode again does not sort, so after adding or renaming keyboards call Sort itself.
    if (mode == FSortMode)
        return;
    FSortMode = mode;
    Sort();
}

void TTRKeyboardList::Sort()
{
    // Switching to smNone keeps the present order; it does not bring the load order back.
    if (FSortMode == smNone)
        return;
    const bool byTemplate = FSortMode == smTemplate;
    // Stable, so keyboards that compare equal keep their order from one sort to the next.
    std::stable_sort(FItems.begin(), FItems.end(), [byTemplate](const auto &a, const auto &b) {
        const auto *left = static_cast<const TTRKeyboardDef *>(a.get());
        const auto *right = static_cast<const TTRKeyboardDef *>(b.get());
        return (byTemplate ? CompareByTemplate(left, right) : CompareByName(left, right)) < 0;
    });
}

namespace KbdClassesTallricHelpers {

int CompareNames(const QString &a, const QString &b)
{
    // Built once at the first comparison and then reused, since a sort calls this many times.
    // "Bar" and "BAR" compare as equal.
    static const QCollator collator = [] {
        QCollator made;
        made.setCaseSensitivity(Qt::CaseInsensitive);
        return made;
    }();
    return collator.compare(a, b);
}

}

int TTRKeyboardList::CompareByName(const TTRKeyboardDef *a, const TTRKeyboardDef *b)
{
    return KbdClassesTallricHelpers::CompareNames(a->Name, b->Name);
}

int TTRKeyboardList::CompareByTemplate(const TTRKeyboardDef *a, const TTRKeyboardDef *b)
{
    // Keyboards with a template come first, ordered by the template's name and then by their own.
    // "Zoo" on template "A" precedes "Bar" on template "B", and both precede "Abc" without a
    // template.
    if (a->Template && !b->Template)
        return -1;
    if (!a->Template && b->Template)
        return 1;
    if (a->Template && b->Template) {
        const int byTemplate = KbdClassesTallricHelpers::CompareNames(a->Template->Name, b->Template->Name);
        if (byTemplate != 0)
            return byTemplate;
    }
    return CompareByName(a, b);
}

bool TTRKeyboardList::KeyboardHasInheritors(int keyboardID) const
{
    // Goes by TemplateID, so it also works while the Template pointers are not yet set.
    return std::any_of(FItems.begin(), FItems.end(), [keyboardID](const auto &item) { return item->TemplateID == keyboardID; });
}

bool TTRKeyboardList::GroupIsEmpty(int groupID) const
{
    // With no keyboards loaded every group counts as empty.
    return std::none_of(FItems.begin(), FItems.end(), [groupID](const auto &item) {
        return static_cast<const TTRKeyboardDef *>(item.get())->GroupID == groupID;
    });
}

void TKbdGroup::LoadFromDataSet(TTable &table)
{
    SetID(int(table.FieldByName(QStringLiteral("N_ID")).AsInteger()));
    SetName(table.FieldByName(QStringLiteral("C_NAME")).AsString().trimmed());
    TField &type = table.FieldByName(QStringLiteral("N_GRPTYPE"));
    // A null group type is read as 0.
    GroupType = type.IsNull() ? 0 : int(type.AsInteger());
}

TQBits &TKbdGroup::PosValidity() const
{
    return Validities().KeyboardGroupValidity().GetRecordBits(ID());
}

TQBits &TKbdGroup::ConceptValidity() const
{
    return Validities().KeyboardGroupConceptValidity().GetRecordBits(ID());
}

void TKbdGroupList::LoadFromDataSet(TTable &table)
{
    Clear();
    BeginUpdate();
    for (table.First(); !table.Eof(); table.Next()) {
        auto group = std::make_unique<TKbdGroup>();
        try {
            // Caught per row, so one unreadable record costs only its own group; a group is added
            // only after all its fields were read.
            group->LoadFromDataSet(table);
        } catch (const Exception &error) {
            Logger()->LogError(QStringLiteral("A keyboard group of %1 (record %2) can not be read: %3")
                                   .arg(table.TableName())
                                   .arg(table.RecNo())
                                   .arg(error.Message()));
            continue;
        }
        Add(std::move(group));
    }
    // Added after the rows, so the common group with ID 0 is there even for an empty table. Its
    // name is translated at this moment and keeps that language until the next load.
    AddCommonGroup();
    EndUpdate();
}

void TKbdGroupList::AddCommonGroup()
{
    auto common = std::make_unique<TKbdGroup>();
    common->SetID(0);
    common->SetName(Translate(QStringLiteral("COMMON")));
    Add(std::move(common));
}

void TTRKeyImageList::LoadFromDataSet(TTable &dataSet, const QString &imageFieldName, const QString &transFieldName,
                                      const QString &idFieldName)
{
    Clear();
    auto empty = std::make_unique<TKeyImage>();
    empty->Loaded = true;
    // ID 0 stands for no picture and is there before any row is read, so the list is not empty
    // even when the table gives nothing.
    AddPair(0, std::move(empty));
    // The notice is left out when the table has no picture field; skipped rows do not prevent it.
    // Three rows with different IDs other than 0, one of them without a picture, give three
    // entries with the empty one, and a picker then steps from 0 to 2.
    if (LoadRows(dataSet, imageFieldName, transFieldName, idFieldName, true) && OnAfterLoad)
        OnAfterLoad(*this);
}

QImage GetFieldBitmap(TField &field)
{
    // Reads from the record the data set stands on and labels it by its number, such as "record
    // 7".
    return KeyImageFormat::ReadStoredPicture(field, QStringLiteral("record %1").arg(field.DataSet().RecNo()), nullptr,
                                             KeyImageFormat::LargestShownSize());
}
