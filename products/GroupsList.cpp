/*
 * Holds the shared tree of product groups and carries each group between a table record and
 * memory. The background loader opens GROUPS.DBF read-only and hands it to LoadFromTable, which
 * sets the list's format flags, adds the root with ID 0 and then one group per usable record.
 * Those flags steer both reading and writing of a record, so they must be set before either. The
 * helpers at the end need no list: they work on a table, a text or a number.
 */
#include "products/GroupsList.h"

#include "core/Accounts.h"
#include "core/MoneyHelpers.h"
#include "foundation/DBQUtils.h"
#include "foundation/LanguageManager.h"
#include "foundation/logging.h"
#include "platform/db/Session.h"
#include "platform/db/Table.h"
#include "products/ListLoader.h"

#include <QSet>
#include <algorithm>
#include <cmath>
#include <memory>

namespace {

// Text that is no whole number, or one too large for an int, becomes 0, the root's ID;
// LoadFromTable then skips a record whose key reads so.
int GroupIntOf(const QString &text)
{
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    return ok ? value : 0;
}

TBackgroundList<TGroupsList> TheGroups;

} // namespace

// The text is kept as given, since SaveToDataSet writes it back, while the number serves the
// filter. The sign comes off before the base prefix, so "-$10" gives -16, and "12a" stops at the
// letter with 12. The sum wraps at 64 bits without an error. "-1" sets every bit.
void TCustomGroupData::SetBU(const QString &text)
{
    FBU = text;
    QStringView s = QStringView(text).trimmed();
    bool negative = false;
    if (!s.isEmpty() && (s[0] == u'-' || s[0] == u'+')) {
        negative = s[0] == u'-';
        s = s.mid(1);
    }
    int base = 10;
    if (s.startsWith(u'$') || s.startsWith(u'x') || s.startsWith(u'X'))
        base = 16, s = s.mid(1);
    else if (s.startsWith(u"0x", Qt::CaseInsensitive))
        base = 16, s = s.mid(2);
    quint64 value = 0;
    for (QChar c : s) {
        const int digit = c.isDigit() ? c.digitValue()
                        : (base == 16 && c.toLower() >= u'a' && c.toLower() <= u'f') ? c.toLower().unicode() - 'a' + 10
                                                                                      : -1;
        if (digit < 0)
            break;
        value = value * quint64(base) + quint64(digit);
    }
    // Negated as an unsigned number: the lowest 64-bit value has no positive counterpart.
    FbinBU = qint64(negative ? quint64(0) - value : value);
}

void TGroupData::LoadFromDataSet(TTable &table, const TGroupsList &list)
{
    auto text = [&table](const char *name) {
        TField *field = table.FindField(QLatin1String(name));
        return field ? field->AsString() : QString();
    };
    auto field = [&table](const char *name) { return table.FindField(QLatin1String(name)); };
    KeyStr = text("C_GR").trimmed();
    SetID(GroupIntOf(KeyStr));
    if (list.OldFormat) {
        // The last two characters are the group's own number, the rest is the parent's key:
        // "010203" has ID 10203 and, from "0102", parent 102. A key of two characters leaves an
        // empty text, which reads as 0, the root.
        SetParentID(GroupIntOf(KeyStr.left(qMax(0, KeyStr.size() - 2))));
        // Old tables name a group by the column of its level.
        const int level = KeyStr.size() / 2;
        if (TField *display = field("C_DISPLAY"))
            SetName(display->AsString().trimmed());
        else if (level >= 1 && level <= 3 && KeyStr.size() % 2 == 0)
            SetName(text(level == 1 ? "C_NAME1" : level == 2 ? "C_NAME2" : "C_NAME3").trimmed());
    } else {
        SetParentID(GroupIntOf(text("C_PARENT")));
        SetName(text("C_DISPLAY").trimmed());
    }
    if (TField *f = field("N_VAT")) n_Vat = f->AsInteger();
    if (TField *f = field("L_MESSAGE")) l_Message = f->AsBoolean();
    if (TField *f = field("N_SALE_ACC")) n_SaleAccount = f->AsInteger();
    if (TField *f = field("N_VAT_ACC")) n_VatAccount = f->AsInteger();
    c_Print = text("C_PRINT").trimmed();
    if (TField *f = field("L_DELETED")) l_Deleted = f->AsBoolean();
    BColorValue = ColorValueFromHexText(text("BCOLOR"), 0x00FFFFFF);
    BColor = ColorOfWindowsValue(BColorValue);
    FColorValue = ColorValueFromHexText(text("FCOLOR"), 0);
    FColor = ColorOfWindowsValue(FColorValue);
    if (TField *f = field("N_UPMARK")) n_Upmark = Money::FromDouble(f->AsFloat());
    if (TField *f = field("L_HIDDEN")) l_Hidden = f->AsBoolean();
    if (TField *f = field("UNITS")) n_Units = f->AsInteger();
    if (list.BUnitUsed)
        SetBU(text("BU").trimmed());
    if (list.FashionUsed)
        if (TField *f = field("L_FASHION")) Fashion = f->AsBoolean() ? 1 : 0;
    if (TField *f = field("SALEPROD")) SaleProduct = f->AsBoolean();
    if (list.PricesUsed)
        for (int level = 1; level <= 8; ++level)
            if (TField *f = table.FindField(QStringLiteral("N_PRICE%1").arg(level)))
                Prices[size_t(level - 1)] = Money::FromDouble(f->AsFloat());
    if (TField *f = field("N_COURCE")) CourceOrder = f->AsInteger();
    // The column says the opposite of the member: a true NOT_EXPORT gives Exported 0, and
    // SaveToDataSet turns it round again.
    if (TField *f = field("NOT_EXPORT")) Exported = f->AsBoolean() ? 0 : 1;
}

namespace {

// A colour as the groups table keeps it: the Windows colour value in eight upper-case
// hexadecimal digits; the value read, whole, while the colour still shows it.
QString GroupColorText(const QColor &color, quint32 stored)
{
    // A colour that was not changed keeps its stored bits, so 8000000F goes back as 8000000F.
    // Padding to eight digits turns 0 into "00000000".
    const quint32 value = ColorOfWindowsValue(stored) == color ? stored : WindowsColorValue(color);
    return QStringLiteral("%1").arg(value, 8, 16, QLatin1Char('0')).toUpper();
}

} // namespace

void TGroupData::SaveToDataSet(TTable &table, const TGroupsList &list) const
{
    // A stored group gets only the values that differ: confirmed untouched it stays unmodified,
    // and a field left blank by the tills stays blank rather than becoming 0.
    const bool stored = table.State() == dsEdit;
    auto set = [&table, stored](const char *name, const QVariant &value) {
        if (TField *field = table.FindField(QLatin1String(name))) {
            if (stored)
                SetChangedValue(*field, value);
            else
                field->SetValue(value);
        }
    };
    // Money is compared by its raw value, so no detour through a double can make an unchanged
    // price look changed. In a stored record a blank field counts as 0 and is filled only for
    // another amount.
    auto setCash = [&table, stored](const QString &name, Money value) {
        TField *field = table.FindField(name);
        if (!field || (stored && (field->IsNull() ? value.Raw() == 0 : field->AsCurrencyRaw() == value.Raw())))
            return;
        field->SetAsCurrencyRaw(value.Raw());
    };
    set("C_GR", KeyStr);
    set("C_DISPLAY", Name());
    if (!list.OldFormat)
        set("C_PARENT", QString::number(ParentID()));
    set("N_VAT", n_Vat);
    set("N_SALE_ACC", n_SaleAccount);
    set("L_MESSAGE", l_Message);
    set("N_VAT_ACC", n_VatAccount);
    set("C_PRINT", c_Print);
    set("L_DELETED", l_Deleted);
    set("BCOLOR", GroupColorText(BColor, BColorValue));
    set("FCOLOR", GroupColorText(FColor, FColorValue));
    set("L_HIDDEN", l_Hidden);
    setCash(QStringLiteral("N_UPMARK"), n_Upmark);
    set("UNITS", n_Units);
    // The text goes back, not binBU, so the notation that was read, decimal or hexadecimal,
    // survives.
    if (list.BUnitUsed)
        set("BU", FBU);
    if (list.PricesUsed)
        for (int level = 1; level <= 8; ++level)
            setCash(QStringLiteral("N_PRICE%1").arg(level), Prices[size_t(level - 1)]);
    if (list.FashionUsed)
        set("L_FASHION", Fashion == 1);
    set("N_COURCE", CourceOrder);
    set("NOT_EXPORT", Exported == 0);
}

void TGroupData::Assign(const TGroupData &source)
{
    n_Vat = source.n_Vat;
    l_Message = source.l_Message;
    n_SaleAccount = source.n_SaleAccount;
    n_VatAccount = source.n_VatAccount;
    c_Print = source.c_Print;
    l_Deleted = source.l_Deleted;
    BColor = source.BColor;
    FColor = source.FColor;
    // The raw values must travel with the colours: GroupColorText would otherwise compare the new
    // colour with the target's old value and lose the bits of a system colour.
    BColorValue = source.BColorValue;
    FColorValue = source.FColorValue;
    n_Upmark = source.n_Upmark;
    l_Hidden = source.l_Hidden;
    n_Units = source.n_Units;
    FBU = source.FBU;
    FbinBU = source.FbinBU;
    Fashion = source.Fashion;
    Exported = source.Exported;
    CourceOrder = source.CourceOrder;
    Prices = source.Prices;
}

QVariant TGroupData::GetValue(int valueIndex) const
{
    if (ID() == 0)
        return valueIndex == 2 ? QVariant(Translate(QStringLiteral("GROUPS"))) : QVariant();
    switch (valueIndex) {
    case 1: return ID();
    case 2: return Name();
    case 3: return Accounts().GetAccountFullName(n_SaleAccount);
    case 4: return Accounts().GetAccountFullName(n_VatAccount);
    case 5: return QVariant::fromValue(GetVatPercent(n_Vat) * 100);
    case 6: return QVariant::fromValue(n_Upmark);
    default: return QVariant();
    }
}

bool TGroupFilter::Accept(TqObject *object)
{
    auto *group = static_cast<TGroupData *>(object);
    if (group->ID() == 0)
        return true;
    if (!ShowDeleted) {
        // A group under a deleted one goes with its branch, even when its own record was not marked.
        TGroupsList *list = Groups;
        // A chain without a cycle has no more links than the list has groups, so the count bounds
        // the climb where parent links run in a circle. A parent that is not in the list also ends
        // it.
        int steps = list ? list->Count() : 0;
        for (TGroupData *up = group; up && up->ID() != 0; up = list && steps-- > 0 ? list->SeekGroup(up->ParentID()) : nullptr)
            if (up->l_Deleted)
                return false;
    }
    // BUMask is signed, so widening repeats its bit 31 through the upper 32 bits: -1 covers all
    // 64. One shared bit is enough, and a group whose own mask is 0 is hidden while BUActive is
    // set.
    return !BUActive || (qint64(BUMask) & group->binBU()) != 0;
}

TGroupsList::TGroupsList() : TqObjectList(ItemClassOf<TGroupData>())
{
    CreateIndex();
}

TGroupData *TGroupsList::SeekGroup(int groupID)
{
    return static_cast<TGroupData *>(FindKey(groupID));
}

// The walks below follow parent links; a set of the groups seen ends them on a cycle.
bool TGroupsList::Descent(int child, int parent)
{
    TGroupData *group = SeekGroup(child);
    if (!group)
        return false;
    if (group->ID() == parent)
        return true;
    QSet<int> seen{group->ID()};
    // With 5 under 3 and 3 at the top, Descent(5, 3) is true at the first step, while Descent(5,
    // 0) is false because the loop ends before a parent of 0 is compared.
    while (group->ParentID() != 0) {
        if (group->ParentID() == parent)
            return true;
        if (seen.contains(group->ParentID()))
            return false;
        seen.insert(group->ParentID());
        group = SeekGroup(group->ParentID());
        if (!group)
            break;
    }
    return false;
}

QString TGroupsList::FullPath(int groupID, const QString &delim)
{
    QList<TGroupData *> chain;
    if (!GetGroupList(groupID, chain))
        return QString();
    QString path;
    // The chain starts at the group, so it is read backwards: {Cola, Drinks} with "/" gives
    // "Drinks/Cola". A top group with an empty name is still followed by the delimiter.
    for (auto it = chain.crbegin(); it != chain.crend(); ++it)
        path += (path.isEmpty() && it == chain.crbegin() ? QString() : delim) + (*it)->Name();
    return path;
}

bool TGroupsList::GetGroupList(int groupID, QList<TGroupData *> &list)
{
    list.clear();
    TGroupData *group = SeekGroup(groupID);
    if (!group)
        return false;
    list.append(group);
    while (list.last()->ParentID() != 0) {
        TGroupData *parent = SeekGroup(list.last()->ParentID());
        // A missing parent, or one already in the chain, cuts the chain short, yet the answer
        // stays true, because only the group itself has to exist.
        if (!parent || list.contains(parent))
            break;
        list.append(parent);
    }
    return true;
}

// Goes depth first, so a group stands before the groups found through it. Each step scans the
// whole list, so the work grows with branch size times list size. The entries are the list's own
// objects, not copies. The set keeps a cycle from recursing without end.
int TGroupsList::GetBranch(TGroupData *group, QList<TGroupData *> &list)
{
    list.clear();
    if (!group)
        return 0;
    QSet<TGroupData *> seen;
    std::function<void(TGroupData *)> add = [&](TGroupData *g) {
        list.append(g);
        seen.insert(g);
        for (int i = 0; i < Count(); ++i) {
            auto *child = static_cast<TGroupData *>(Items(i));
            if (child->ParentID() == g->ID() && !seen.contains(child))
                add(child);
        }
    };
    add(group);
    return int(list.size());
}

void TGroupsList::LoadFromTable(TTable &table, const std::atomic<bool> *terminated)
{
    BeginUpdate();
    // Ends the update on every way out, also when reading the table throws.
    struct TEnd { TGroupsList *List; ~TEnd() { List->EndUpdate(); } } end{this};
    Clear();
    OldFormat = table.FindField(QStringLiteral("C_PARENT")) == nullptr;
    BUnitUsed = table.FindField(QStringLiteral("BU")) != nullptr;
    FashionUsed = table.FindField(QStringLiteral("L_FASHION")) != nullptr;
    PricesUsed = table.FindField(QStringLiteral("N_PRICE1")) != nullptr;
    auto root = std::make_unique<TGroupData>();
    root->SetID(0);
    // A parent of 0 would make the root its own child.
    root->SetParentID(-1);
    root->SetName(QStringLiteral("GROUPS"));
    // Added before the records, so that FindKey(0) already answers when a key reading as 0 comes
    // up.
    Add(std::move(root));
    // The stop flag is tested before each record, so a stopped load leaves the groups read so far
    // in the list.
    for (table.First(); !table.Eof() && !(terminated && *terminated); table.Next()) {
        auto group = std::make_unique<TGroupData>();
        try {
            group->LoadFromDataSet(table, *this);
        } catch (const std::exception &e) {
            Logger()->Log(QStringLiteral("Group record %1 of %2 skipped: %3")
                              .arg(table.RecNo())
                              .arg(table.TableName(), QString::fromUtf8(e.what())),
                          ltWarning);
            continue;
        }
        // A second record of the same key (or one reading as 0) would shadow a group in the index.
        if (FindKey(group->ID())) {
            Logger()->Log(QStringLiteral("Group record %1 of %2 skipped: %3")
                              .arg(table.RecNo())
                              .arg(table.TableName(),
                                   group->ID() == 0 ? QStringLiteral("the key \"%1\" reads as 0, the root's").arg(group->KeyStr)
                                                    : QStringLiteral("the key \"%1\" is already used").arg(group->KeyStr)),
                          ltWarning);
            continue;
        }
        Add(std::move(group));
    }
}

TGroupsList *GroupsList()
{
    return TheGroups.Get();
}

void CreateGroupList(const QString &path)
{
    LoadGroups(path, TheGroups.Create());
}

void LoadGroups(const QString &path, TGroupsList *list)
{
    // Only the list the holder has now may be loaded; null, or a pointer to another list, is
    // ignored.
    if (!list || list != TheGroups.Peek())
        return;
    TheGroups.Load(QStringLiteral("Groups"), [path](TGroupsList &groups, TSession &session, const std::atomic<bool> &terminated) {
        TTable table(&session);
        table.SetDatabaseName(path);
        table.SetTableName(QStringLiteral("GROUPS.DBF"));
        table.SetReadOnly(true);
        table.Open();
        groups.LoadFromTable(table, &terminated);
    });
}

void ForceLoadGroups()
{
    TheGroups.Force();
}

void StopLoadGroups()
{
    TheGroups.StopLoader();
}

void DestroyGroupList()
{
    TheGroups.Stop();
}

QString GetGroupName(TTable &groups, int groupID)
{
    const QString separator = QStringLiteral(" \u2022 ");
    const bool wasOpen = groups.Active();
    if (!wasOpen)
        groups.Open();
    // The searches below move the cursor, so the position of a table that came in open is kept for
    // the end; 0 stands for a table without records, which has none to restore.
    const qint64 recNo = groups.Active() && !groups.IsEmpty() ? groups.RecNo() : 0;
    auto text = [&groups](const char *name) {
        TField *field = groups.FindField(QLatin1String(name));
        return field ? field->AsString().trimmed() : QString();
    };
    auto find = [&groups](const QString &code) { return groups.Locate(QStringLiteral("C_GR"), {code}); };
    QStringList names;
    if (groups.FindField(QStringLiteral("C_PARENT"))) {
        QSet<QString> seen;
        QString code = QString::number(groupID);
        // A parent chain that comes back to a group already named ends the walk.
        while (!code.isEmpty() && !seen.contains(code) && find(code)) {
            seen.insert(code);
            // The walk goes upwards, so each name goes in front. A parent code that is blank or
            // has no record ends it.
            names.prepend(text("C_DISPLAY"));
            code = text("C_PARENT");
        }
    } else {
        // The key is rebuilt from the ID, which lost its leading zero: 10203 becomes "010203", and
        // the records of "01", "0102" and "010203" give the three names. A level without a record
        // is left out of the path.
        QString key = QString::number(groupID);
        if (key.size() % 2)
            key.prepend(QLatin1Char('0'));
        const char *levelNames[3] = {"C_NAME1", "C_NAME2", "C_NAME3"};
        for (int level = 1; level <= 3 && key.size() >= level * 2; ++level)
            if (find(key.left(level * 2)))
                names.append(text(levelNames[level - 1]));
    }
    if (!wasOpen)
        groups.Close();
    else if (recNo > 0)
        groups.SetRecNo(recNo);
    return names.join(separator);
}

QString IncludeForwardSlash(const QString &name)
{
    return name.isEmpty() ? QString() : name + QStringLiteral(" / ");
}

int GetBinaryPrintersMask(const QString &text)
{
    if (text.isEmpty())
        return 0;
    bool ok = false;
    // A decimal number is tried first: "5" is the mask 5. "X X" is no number and gives the same 5
    // by position, from bits 0 and 2. Characters after the 32nd are ignored; one at the 32nd sets
    // the sign bit, so the result can be negative.
    const int value = text.toInt(&ok);
    if (ok)
        return value;
    quint32 mask = 0;
    for (qsizetype i = 0; i < text.size() && i < 32; ++i)
        if (text.at(i) != QLatin1Char(' '))
            mask |= quint32(1) << i;
    return int(mask);
}

double RoundMoney(double x, int digits)
{
    const int n = digits < 0 ? -digits : digits;
    double factor = 1;
    for (int i = 0; i < n; ++i)
        factor *= 10;
    // With -2 digits 1250 becomes 12.5 here and ends as 1300. A NaN or infinite value fails the
    // comparison below and x is returned as it came, which keeps it out of the integer conversion.
    const double scaled = digits >= 0 ? x * factor : x / factor;
    // Beyond 2^53 a double has no fraction left to round, and beyond 2^63 no integer holds it.
    if (!(std::abs(scaled) < 9007199254740992.0))
        return x;
    // A binary fraction just below a half (2.345 * 100 = 234.4999...) still rounds up.
    const double nudge = std::max(1.0, std::abs(scaled)) * 1e-12;
    // The conversion cuts towards zero, so the half is added away from zero by sign: 234.4999...
    // plus 0.5 and the nudge passes 235 and gives 2.35, and -2.345 gives -2.35.
    const qint64 rounded = qint64(scaled < 0 ? scaled - 0.5 - nudge : scaled + 0.5 + nudge);
    return digits >= 0 ? double(rounded) / factor : double(rounded) * factor;
}
