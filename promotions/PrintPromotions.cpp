/*
 * Loads promotions, their details, sets and product groups from dBase tables into linked objects,
 * then flattens the chosen promotions into rows of a memory table that a report template prints.
 * An entry point at the end builds a TDataPrintPromotions, calls HasErrors to open and load the
 * tables, and goes on only if that returns false. Products are read one by one when a detail or
 * set line first refers to them. The lists own their items and the links between them are raw
 * pointers, so load order and destruction order both matter. The Checked flags of the groups
 * decide what PrintDetail lets through.
 */
#include "promotions/PrintPromotions.h"
#include "foundation/DateTimeFormat.h"

#include "core/DravikData.h"
#include "core/MessageBoxes.h"
#include "foundation/DayNumber.h"
#include "foundation/LanguageManager.h"
#include "foundation/ValidityEx.h"
#include "platform/db/Table.h"
#include "platform/report/Report.h"
#include "platform/report/ReportData.h"
#include "promotions/rules/PromoRuleTables.h"

#include <QFileInfo>
#include <algorithm>
#include <set>

namespace {

const QString DataSetName = QStringLiteral("frxDBDataset1");

// Column positions in a print row, in the same order as the names in PromotionPrintFields. The
// eight prices take 6 to 13, so pfPriceQty is 14 and pfCount comes to 18. A column added here
// needs its name added there at the same place.
enum TPrintField { pfName, pfFrom, pfUntil, pfGroupName, pfGroupID, pfArticle, pfPrice1, pfPriceQty = pfPrice1 + 8, pfPLU,
                   pfBarcode, pfTypeName, pfCount };

// Trimming matters because dBase pads text fields with blanks; codes are compared and names tested
// for emptiness after this.
QString FieldText(TTable &table, const QString &name)
{
    return table.FieldByName(name).AsString().trimmed();
}

// A null field becomes a default Money instead of being read as a number.
Money FieldMoney(TTable &table, const QString &name)
{
    TField &field = table.FieldByName(name);
    return field.IsNull() ? Money() : Money::FromDouble(field.AsFloat());
}

QString MoneyCell(Money value)
{
    return value.ToString(2) + QStringLiteral("€");
}

QString PercentCell(Money value)
{
    return value.ToString(2) + QStringLiteral("%");
}

// Table work in the model goes through this wrapper, which passes on the action word and the table
// together with the work itself. A return inside the work leaves only the lambda, not the method
// around it.
template <class F>
void OnModelTable(const QString &action, const TTable &table, F &&work)
{
    TDmPromoRuleModule::OnTable(action, table, std::forward<F>(work));
}

} // namespace

QStringList PromotionPrintFields()
{
    QStringList names{QStringLiteral("Name"), QStringLiteral("From"), QStringLiteral("until"), QStringLiteral("Group Name"),
                      QStringLiteral("group ID"), QStringLiteral("Article")};
    // Gives Price1 to Price8, matching pfPrice1 + 0 to pfPrice1 + 7.
    for (int level = 1; level <= 8; ++level)
        names << QStringLiteral("Price%1").arg(level);
    names << QStringLiteral("price Qty") << QStringLiteral("PLU") << QStringLiteral("Barcode") << QStringLiteral("Type Name");
    return names;
}

// ---- the object model ----

void TDefItem::Delete(bool toTable)
{
    // With toTable and a table, the row is flagged as deleted and stays in the table; otherwise
    // only the object in memory is marked.
    if (toTable && FTable) {
        OnModelTable(QStringLiteral("delete from"), *FTable, [&] {
            // Printing reads its tables read-only; only this write opens one for writing.
            if (FTable->ReadOnly()) {
                // The read-only setting is changed while the table is closed, and reopening makes
                // it take effect.
                FTable->Close();
                FTable->SetReadOnly(false);
                FTable->Open();
            }
            // FindKey searches the current index, so ID has to be made the index before the
            // lookup.
            FTable->SetIndexFieldNames(QStringLiteral("ID"));
            // Without a matching row nothing is written and Deleted keeps its value.
            if (!FTable->FindKey({ID}))
                return;
            FTable->Edit();
            try {
                FTable->FieldByName(QStringLiteral("L_DELETED")).SetAsBoolean(true);
                FTable->Post();
            } catch (...) {
                // Drops the half-made edit so that the table does not stay in edit mode, then lets
                // the caller see the error.
                FTable->Cancel();
                throw;
            }
            // Reached only after Post succeeded, so memory does not claim a deletion that the
            // table did not take.
            Deleted = true;
        });
        return;
    }
    Deleted = true;
}

// The list keeps ownership of the new item. The returned pointer survives later additions, because
// growing the list moves the owning pointers and not the items.
TDefItem *TdefList::Addme()
{
    FItems.push_back(GetMyClassType());
    return FItems.back().get();
}

TField *TdefList::Field(const QString &name) const
{
    return FTable ? FTable->FindField(name) : nullptr;
}

void TdefList::LoadfromTable()
{
    // A missing or closed table leaves the present items alone.
    if (!FTable || !FTable->Active())
        return;
    // Destroys the old items, so pointers to them held by other lists are invalid after a reload.
    FItems.clear();
    OnModelTable(QStringLiteral("load"), *FTable, [&] {
        // AssignFromtable reads whatever row the table stands on, so the new item must be filled
        // before Next moves on.
        for (FTable->First(); !FTable->Eof(); FTable->Next())
            Addme()->AssignFromtable(0);
    });
}

// Linear search that returns the first match, items marked Deleted included, or nullptr.
TDefItem *TdefList::GetByID(int id) const
{
    for (const auto &item : FItems)
        if (item->ID == id)
            return item.get();
    return nullptr;
}

void TProductGroup::AssignFromtable(int)
{
    TTable &t = *FTable;
    Group = FieldText(t, QStringLiteral("C_GR"));
    // A code that is not a number gives ID 0, and leading zeros are lost, so groups are looked up
    // by Group and not by ID.
    ID = Group.toInt();
    Name = FieldText(t, QStringLiteral("C_Display"));
    Deleted = t.FieldByName(QStringLiteral("L_Deleted")).AsBoolean();
    // With a C_Parent column the parent code is stored, and FullName is built later in
    // TProductgroupList::LoadfromTable, once the parents are known.
    if (!FList->OldLayout()) {
        ParentID = FieldText(t, QStringLiteral("C_Parent"));
        return;
    }
    // In the old layout each level adds two characters to the code: "0102" has the parent "01",
    // and "01" has none.
    ParentID = Group.size() > 2 ? Group.left(Group.size() - 2) : QString();
    QStringList names;
    for (const char *field : {"C_NAME1", "C_NAME2", "C_NAME3"})
        if (const QString name = FieldText(t, QString::fromLatin1(field)); !name.isEmpty())
            names << name;
    FullName = names.join(QStringLiteral(" - "));
}

// True for the group itself and for a group at any depth below the other one. The parent code is
// compared as well as the pointer, so a match does not depend on FParent being linked.
bool TProductGroup::isUnder(const TProductGroup *other) const
{
    // Stored parent codes may loop; each group is passed once.
    std::set<const TProductGroup *> seen;
    for (const TProductGroup *group = this; group && seen.insert(group).second; group = group->FParent) {
        if (group == other || group->ParentID.compare(other->Group, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

void TProductgroupList::LoadfromTable()
{
    if (!FTable || !FTable->Active())
        return;
    // Has to be set before the rows are read, because TProductGroup::AssignFromtable asks
    // OldLayout for each row.
    FOldLayout = !FTable->FindField(QStringLiteral("C_Parent"));
    TdefList::LoadfromTable();
    // Parents are linked in a pass of their own, since a parent may stand later in the table than
    // its child.
    for (int i = 0; i < Count(); ++i) {
        TProductGroup *group = Group(i);
        group->FParent = group->ParentID.isEmpty() ? nullptr : GetByCode(group->ParentID);
        // A group naming itself as parent is treated as a top group.
        if (group->FParent == group)
            group->FParent = nullptr;
    }
    if (FOldLayout)
        return;
    for (int i = 0; i < Count(); ++i) {
        TProductGroup *group = Group(i);
        QStringList names{group->Name};
        std::set<const TProductGroup *> seen{group};
        // Walks up and puts each name in front, so "Meat" below "Food" becomes "Food - Meat". The
        // set ends the walk when parent codes form a loop.
        for (const TProductGroup *up = group->FParent; up && seen.insert(up).second; up = up->FParent)
            if (!up->Name.isEmpty())
                names.prepend(up->Name);
        group->FullName = names.join(QStringLiteral(" - "));
    }
}

TProductGroup *TProductgroupList::GetByCode(QString code) const
{
    // Old codes have two digits per level, but a code that was stored as a number has lost its
    // leading zero: 102 is looked up as "0102".
    if (FOldLayout && code.size() % 2 == 1)
        code.prepend(u'0');
    for (const auto &item : FItems)
        if (static_cast<TProductGroup *>(item.get())->Group.compare(code, Qt::CaseInsensitive) == 0)
            return static_cast<TProductGroup *>(item.get());
    return nullptr;
}

// Answers from the list if the PLU was asked for before, otherwise reads it from the table when
// reload is true. In that case the result is never null: an unknown PLU gives an item with only
// its ID set, and callers have to look at Found. That item is kept too, so the table is not
// searched again for it.
Tproduct *TproductList::GetByPLU(int plu, bool reload)
{
    if (TDefItem *known = GetByID(plu))
        return static_cast<Tproduct *>(known);
    if (!reload)
        return nullptr;
    auto made = std::make_unique<Tproduct>(FTable);
    Tproduct &product = *made;
    product.ID = plu;
    OnModelTable(QStringLiteral("read"), *FTable, [&] {
        TTable &t = *FTable;
        // Relies on the N_PLU index that HasErrors selects when it opens the product table.
        if (!t.FindKey({plu}))
            return;
        product.Found = true;
        product.Name = FieldText(t, QStringLiteral("C_Name"));
        product.Receipt = FieldText(t, QStringLiteral("C_Recept"));
        product.GroupCode = FieldText(t, QStringLiteral("C_Group"));
        product.Deleted = t.FieldByName(QStringLiteral("L_Deleted")).AsBoolean();
        for (int level = 0; level < 8; ++level)
            product.Prices[std::size_t(level)] = FieldMoney(t, QStringLiteral("N_%1").arg(level + 1));
        // Columns fetched with FindField may be absent from the table; the member then keeps its
        // initial value.
        if (TField *state = t.FindField(QStringLiteral("TableState")))
            product.TableState = state->AsInteger();
        if (TField *article = t.FindField(QStringLiteral("Article")))
            product.Article = article->AsString().trimmed();
        if (TField *vat = t.FindField(QStringLiteral("N_VAT")))
            product.VAT = vat->AsInteger();
        if (TField *changed = t.FindField(QStringLiteral("Changed")))
            product.Changed = changed->Value();
    });
    // The group is a pointer into the group list, so the groups must already be loaded when the
    // first product is read.
    if (product.Found) {
        product.FGroup = FModule->ProductgroupList().GetByCode(product.GroupCode);
        product.Barcode = FModule->BarcodeOf(plu);
    }
    // Only the owning pointer moves into the list; the object stays where it is, so the reference
    // returned below remains valid.
    FItems.push_back(std::move(made));
    return &product;
}

void TPromotions::AssignFromtable(int)
{
    TTable &t = *FTable;
    ID = t.FieldByName(QStringLiteral("ID")).AsInteger();
    Name = FieldText(t, QStringLiteral("Name"));
    FromDate = t.FieldByName(QStringLiteral("FromDate")).AsDate();
    ToDate = t.FieldByName(QStringLiteral("ToDate")).AsDate();
}

void TPromotionSet::AssignFromtable(int)
{
    TTable &t = *FTable;
    ID = t.FieldByName(QStringLiteral("ID")).AsInteger();
    Name = FieldText(t, QStringLiteral("Name"));
    Qty = t.FieldByName(QStringLiteral("QTY")).AsInteger();
}

// One line in a checked group is enough, and alternatives count because Lines holds them too. A
// line without a product or without a group does not count.
bool TPromotionSet::HasCheckedLine() const
{
    for (const TPromotionSetDtl *line : Lines)
        if (line->FProduct && line->FProduct->FGroup && line->FProduct->FGroup->Checked)
            return true;
    return false;
}

bool TPromotionSet::Covers(int plu) const
{
    return std::any_of(Lines.begin(), Lines.end(), [plu](const TPromotionSetDtl *line) { return line->PLU == plu; });
}

// Links the detail to its promotion and to what it applies to, so promotions, groups and sets must
// be loaded before the details.
void TPromotionDTL::AssignFromtable(int)
{
    TTable &t = *FTable;
    ID = t.FieldByName(QStringLiteral("ID")).AsInteger();
    PromotionID = t.FieldByName(QStringLiteral("PROMOID")).AsInteger();
    RecType = t.FieldByName(QStringLiteral("Rec_Type")).AsInteger();
    KeyData = t.FieldByName(QStringLiteral("KeyData")).AsInteger();
    for (int level = 0; level < 8; ++level) {
        Value[std::size_t(level)] = FieldMoney(t, QStringLiteral("Value%1").arg(level + 1));
        SpecValue[std::size_t(level)] = FieldMoney(t, QStringLiteral("Price%1").arg(level + 1));
    }
    Spec_PRICE = t.FieldByName(QStringLiteral("Spec_PRICE")).AsBoolean();
    FPromotion = static_cast<TPromotions *>(FModule->promotionsList().GetByID(PromotionID));
    // Printing by date or by promotion walks Details, so a detail whose promotion is not found is
    // never reached that way.
    if (FPromotion)
        FPromotion->Details.push_back(this);
    // RecType decides what KeyData means: a PLU for 0 and 1, a group code for 2, a set ID for 3
    // and 4. Other types get no item. PrintDetail and FillprPrintTable rely on the same mapping
    // when they cast FDefItem.
    switch (RecType) {
    case 0:
    case 1:
        FDefItem = FModule->productList().GetByPLU(KeyData);
        break;
    case 2:
        FDefItem = FModule->ProductgroupList().GetByCode(QString::number(KeyData));
        break;
    case 3:
    case 4:
        FDefItem = FModule->promotionSetList().GetByID(KeyData);
        break;
    default:
        FDefItem = nullptr;
    }
}

void TPromotionSetDtl::AssignFromtable(int)
{
    TTable &t = *FTable;
    ID = t.FieldByName(QStringLiteral("ID")).AsInteger();
    SetID = t.FieldByName(QStringLiteral("SETID")).AsInteger();
    PLU = t.FieldByName(QStringLiteral("PLU")).AsInteger();
    Qty = t.FieldByName(QStringLiteral("QTY")).AsInteger();
    Spec_Price = t.FieldByName(QStringLiteral("Spec_Price")).AsBoolean();
    for (int level = 0; level < 8; ++level)
        Prices[std::size_t(level)] = FieldMoney(t, QStringLiteral("Price%1").arg(level + 1));
    MasterPLU = t.FieldByName(QStringLiteral("Master_Plu")).AsInteger();
    FProduct = FModule->productList().GetByPLU(PLU);
    FSet = static_cast<TPromotionSet *>(FModule->promotionSetList().GetByID(SetID));
    // Main lines and alternatives are both added here; MasterPLU tells them apart, 0 being a main
    // line.
    if (FSet)
        FSet->Lines.push_back(this);
}

void TpromotionSetDtlList::LoadfromTable()
{
    TdefList::LoadfromTable();
    // Runs after all lines are loaded, as an alternative may come before its main line. In one
    // set, a line with PLU 20 and MasterPLU 10 is attached to the line with PLU 10 and MasterPLU
    // 0. An alternative cannot itself be the master of another.
    for (int i = 0; i < Count(); ++i) {
        TPromotionSetDtl *alternative = Line(i);
        if (alternative->MasterPLU == 0 || !alternative->FSet)
            continue;
        for (TPromotionSetDtl *line : alternative->FSet->Lines)
            if (line != alternative && line->MasterPLU == 0 && line->PLU == alternative->MasterPLU)
                line->Alternatives.push_back(alternative);
    }
}

// ---- the module ----

TDataPrintPromotions::TDataPrintPromotions(TPrintPromotionsSetup setup)
    : FSetup(std::move(setup)), FTablePrint(std::make_shared<TReportMemTable>(PromotionPrintFields()))
{
    // Prepares a table without opening it. The member passed in owns the table, and the list gets
    // the plain pointer that is returned.
    const auto table = [](std::unique_ptr<TTable> &into, const QString &folder, const QString &name) {
        into = std::make_unique<TTable>();
        into->SetDatabaseName(folder);
        into->SetTableName(name);
        into->SetReadOnly(true);
        return into.get();
    };
    FProducts = std::make_unique<TproductList>(table(FTableProduct, FSetup.DataPath, QStringLiteral("Product.dbf")), this);
    FGroups = std::make_unique<TProductgroupList>(table(FTableGroup, FSetup.DataPath, QStringLiteral("Groups.dbf")));
    FPromotions = std::make_unique<TpromotionsList>(table(FTablePromotions, FSetup.RetailPath, QStringLiteral("rtPromo.dbf")));
    FDetails = std::make_unique<TpromotionsDTLList>(table(FTablePromotionsDtl, FSetup.RetailPath, QStringLiteral("rtPromoDetl.DBF")), this);
    FSets = std::make_unique<TpromotionSetList>(table(FTablePromotionSet, FSetup.RetailPath, QStringLiteral("rtPromoSet.DBF")));
    FSetLines = std::make_unique<TpromotionSetDtlList>(table(FTablePromotionSetDtl, FSetup.RetailPath, QStringLiteral("rtPromoSetDtl.DBF")), this);
    table(FTableBarcode, FSetup.RetailPath, QStringLiteral("rtBarcode.dbf"));
}

TDataPrintPromotions::~TDataPrintPromotions()
{
    // Items point into each other's lists: the lists go before the tables they read.
    FSetLines.reset();
    FDetails.reset();
    FSets.reset();
    FPromotions.reset();
    FProducts.reset();
    FGroups.reset();
}

// Prefers the last barcode with PackageID 0 and falls back on the first one that is not blank.
// With A in package 3 and B and C in package 0 the result is C; with A alone it is A. No rows
// gives an empty string.
QString TDataPrintPromotions::BarcodeOf(int plu)
{
    TTable &t = *FTableBarcode;
    QString first, last;
    OnModelTable(QStringLiteral("read"), t, [&] {
        t.SetRange({plu}, {plu});
        for (t.First(); !t.Eof(); t.Next()) {
            const QString code = FieldText(t, QStringLiteral("C_Barcode"));
            if (first.isEmpty())
                first = code;
            if (t.FieldByName(QStringLiteral("PackageID")).AsInteger() == 0)
                last = code;
        }
        // Lifts the restriction to this PLU, so the shared table is not left showing a single
        // product's rows.
        t.CancelRange();
    });
    return last.isEmpty() ? first : last;
}

// Has to run, and return false, before anything is printed. True means stop, which covers both a
// failed load, already reported to the user, and a group dialog that was cancelled.
bool TDataPrintPromotions::HasErrors(bool askGroups)
{
    try {
        const auto open = [](TTable &table, const QString &index) {
            OnModelTable(QStringLiteral("open"), table, [&] {
                table.Open();
                if (index.isEmpty())
                    return;
                // The given name may be that of an index or of a field; if no index is called
                // that, it is used as an index field.
                if (table.IndexNames().contains(index, Qt::CaseInsensitive))
                    table.SetIndexName(index);
                else
                    table.SetIndexFieldNames(index);
            });
        };
        // Product and barcode tables need the PLU order, because GetByPLU and BarcodeOf search by
        // key and range.
        open(*FTableProduct, QStringLiteral("N_PLU"));
        open(*FTableGroup, {});
        for (TTable *table : {FTablePromotions.get(), FTablePromotionsDtl.get(), FTablePromotionSet.get(), FTablePromotionSetDtl.get()})
            open(*table, {});
        open(*FTableBarcode, QStringLiteral("N_PLU"));
        // The order matters: details look up promotions, groups and sets, and set lines look up
        // sets and, through their products, groups. Anything loaded too late would leave those
        // links null.
        FGroups->LoadfromTable();
        FSets->LoadfromTable();
        FPromotions->LoadfromTable();
        FDetails->LoadfromTable();
        FSetLines->LoadfromTable();
    } catch (const Exception &error) {
        MessageBoxes::ShowError(error.Message(), MessageBoxes::OkButton);
        return true;
    }
    // Groups the details of a promotion by type for printing; the stable sort keeps table order
    // within a type.
    for (int i = 0; i < FPromotions->Count(); ++i)
        std::stable_sort(FPromotions->Promotion(i)->Details.begin(), FPromotions->Promotion(i)->Details.end(),
                         [](const TPromotionDTL *a, const TPromotionDTL *b) { return a->RecType < b->RecType; });
    if (!askGroups)
        return false;
    // An AskGroups callback takes the place of the dialog. Both return true to go on, so the
    // answer is turned round.
    return FSetup.AskGroups ? !FSetup.AskGroups(*FGroups) : !CheckList(*FGroups);
}

// Used where the user is not asked for groups; without it PrintDetail would drop details whose
// groups are unchecked.
void TDataPrintPromotions::CheckAllGroups()
{
    for (int i = 0; i < FGroups->Count(); ++i)
        FGroups->GetItem(i)->Checked = true;
}

// Shared path of the three print methods: reset the state, load the template, let fill add the
// rows, then prepare and output. False means that the template or the report failed and a message
// was shown.
bool TDataPrintPromotions::Run(bool toPrinter, const QString &templateName, const std::function<void()> &fill)
{
    FTablePrint->Clear();
    FFirstDay = FLastDay = QDate();
    promoID = 0;
    // A folder written without its closing separator still finds the templates in it.
    QString fileName = FSetup.FormsPath;
    if (!fileName.isEmpty() && !fileName.endsWith(u'/') && !fileName.endsWith(u'\\'))
        fileName += u'/';
    fileName += templateName;
    TReport report;
    try {
        // Raising here sends a missing file to the same message as a template that cannot be read.
        if (!QFileInfo::exists(fileName))
            throw EReportError(fileName);
        report.LoadFromFile(fileName);
    } catch (const Exception &) {
        MessageBoxes::ShowError(Translate(QStringLiteral("Could not load ")) + fileName, MessageBoxes::OkButton);
        return false;
    }
    fill();
    try {
        // The rows and the value lookup must be in place before Prepare, which needs them to build
        // the pages.
        report.SetDataSet(DataSetName, FTablePrint);
        report.SetValueLookup([this](const QString &name, QVariant &value) { return frxReport1GetValue(name, value); });
        report.Prepare();
        if (FSetup.Output)
            FSetup.Output(report, toPrinter);
        else
            report.PrintOrPreview(toPrinter, nullptr);
    } catch (const Exception &error) {
        MessageBoxes::ShowError(error.Message(), MessageBoxes::OkButton);
        return false;
    }
    return true;
}

void TDataPrintPromotions::Print(bool toPrinter, const QList<QDate> &dates)
{
    Run(toPrinter, QStringLiteral("trPromotions.fr3"), [&] { FillPrintTable(dates); });
}

void TDataPrintPromotions::Print1(bool toPrinter, int id)
{
    Run(toPrinter, QStringLiteral("trPromotion.fr3"), [&] {
        // Set inside the callback because Run resets promoID before calling it.
        promoID = id;
        FillPrintTable({});
    });
}

void TDataPrintPromotions::printProduct(bool toPrinter, int plu)
{
    Run(toPrinter, QStringLiteral("trPromotion3.fr3"), [&] { FillprPrintTable(plu); });
}

// Supplies the template's own variables, whatever their case. Returning false tells the report
// that the name is not one of these.
bool TDataPrintPromotions::frxReport1GetValue(const QString &name, QVariant &value) const
{
    // The dates stay invalid when printing a single promotion or product, and DayNumberZero stands
    // in for them.
    const auto day = [](const QDate &date) { return ProgramDateText(date.isValid() ? date : DayNumberZero()); };
    if (name.compare(QStringLiteral("FROM"), Qt::CaseInsensitive) == 0)
        value = day(FFirstDay);
    else if (name.compare(QStringLiteral("Until"), Qt::CaseInsensitive) == 0)
        value = day(FLastDay);
    else if (name.compare(QStringLiteral("ProductName"), Qt::CaseInsensitive) == 0)
        value = productname;
    else
        return false;
    return true;
}

void TDataPrintPromotions::FillPrintTable(const QList<QDate> &dates)
{
    if (!dates.isEmpty()) {
        FFirstDay = *std::min_element(dates.begin(), dates.end());
        FLastDay = *std::max_element(dates.begin(), dates.end());
    }
    std::vector<TPromotions *> chosen;
    for (int i = 0; i < FPromotions->Count(); ++i) {
        TPromotions *promo = FPromotions->Promotion(i);
        if (FSetup.PromotionVisible && !FSetup.PromotionVisible(promo->ID))
            continue;
        bool take = false;
        // A promotion needs at least one chosen day within its period, both ends included. For 1
        // and 20 June, one running from 5 to 10 June is left out although it lies between the
        // first and last day.
        if (!dates.isEmpty())
            take = std::any_of(dates.begin(), dates.end(), [&](const QDate &day) { return day >= promo->FromDate && day <= promo->ToDate; });
        else if (promoID != 0)
            take = promo->ID == promoID;
        else
            take = promo->FromDate <= FLastDay && promo->ToDate >= FFirstDay;
        if (take)
            chosen.push_back(promo);
    }
    // Sorts by start date; promotions starting on the same day keep their table order.
    std::stable_sort(chosen.begin(), chosen.end(), [](const TPromotions *a, const TPromotions *b) { return a->FromDate < b->FromDate; });
    for (const TPromotions *promo : chosen)
        for (const TPromotionDTL *detail : promo->Details)
            PrintDetail(*detail);
}

void TDataPrintPromotions::FillprPrintTable(int plu)
{
    Tproduct *product = FProducts->GetByPLU(plu);
    // An unknown PLU still gets a heading, such as "PLU 123".
    productname = product->Found ? product->Receipt : QStringLiteral("PLU %1").arg(plu);
    if (product->FGroup)
        product->FGroup->Checked = true;
    for (int i = 0; i < FDetails->Count(); ++i) {
        const TPromotionDTL *detail = FDetails->Detail(i);
        // PrintDetail dereferences FPromotion, so details without one have to be skipped here.
        if (!detail->FPromotion || (FSetup.PromotionVisible && !FSetup.PromotionVisible(detail->PromotionID)))
            continue;
        bool concerns = false;
        switch (detail->RecType) {
        case 0:
        case 1:
            concerns = detail->KeyData == plu;
            break;
        case 2:
            // A discount on a group also concerns products in its subgroups: one on "01" applies
            // to a product in "0102".
            concerns = product->FGroup && detail->FDefItem && product->FGroup->isUnder(static_cast<TProductGroup *>(detail->FDefItem));
            break;
        case 3:
        case 4:
            // A set concerns the product if any line has its PLU, as a main line or an
            // alternative; the set is then printed whole.
            concerns = detail->FDefItem && static_cast<TPromotionSet *>(detail->FDefItem)->Covers(plu);
            break;
        }
        if (concerns)
            PrintDetail(*detail);
    }
}

// Fills the columns shared by the rows of a promotion and leaves the rest to the callback; cells
// it does not set stay empty. The columns named after a group hold the promotion's name and ID.
void TDataPrintPromotions::AddRow(const TPromotions &promo, const QString &typeName, const std::function<void(QVariantList &)> &fill)
{
    QVariantList row(pfCount);
    row[pfFrom] = promo.FromDate;
    row[pfUntil] = promo.ToDate;
    row[pfGroupName] = promo.Name;
    row[pfGroupID] = promo.ID;
    row[pfTypeName] = typeName;
    fill(row);
    FTablePrint->AppendRow(row);
}

void TDataPrintPromotions::PrintDetail(const TPromotionDTL &detail)
{
    const TPromotions &promo = *detail.FPromotion;
    const auto productFields = [](QVariantList &row, const Tproduct &product) {
        row[pfPLU] = QString::number(product.ID);
        row[pfName] = product.Receipt;
        row[pfArticle] = product.Article;
        row[pfBarcode] = product.Barcode;
    };
    const auto prices = [](QVariantList &row, const std::array<Money, 8> &values, QString (*format)(Money)) {
        for (int level = 0; level < 8; ++level)
            row[pfPrice1 + level] = format(values[std::size_t(level)]);
    };
    // Prints the replacements for a set line directly below it, with their own product prices.
    // Alternatives whose product was not found are left out.
    const auto alternatives = [&](const QString &type, const TPromotionSetDtl &line) {
        for (const TPromotionSetDtl *alternative : line.Alternatives) {
            if (!alternative->FProduct || !alternative->FProduct->Found)
                continue;
            AddRow(promo, type, [&](QVariantList &row) {
                productFields(row, *alternative->FProduct);
                row[pfName] = Translate(QStringLiteral("  Alt. ")) + alternative->FProduct->Receipt;
                prices(row, alternative->FProduct->Prices, MoneyCell);
            });
        }
    };
    // A product without a group passes, since there is no tick that could exclude it. Items of
    // another type and null give nullptr.
    const auto checkedProduct = [](const TDefItem *item) {
        const auto *product = dynamic_cast<const Tproduct *>(item);
        return product && (!product->FGroup || product->FGroup->Checked) ? product : nullptr;
    };

    switch (detail.RecType) {
    case 0:
    case 1: {
        const Tproduct *product = checkedProduct(detail.FDefItem);
        if (!product)
            return;
        const QString type = Translate(detail.RecType == 0 ? QStringLiteral("Product promotion") : QStringLiteral("Product percentage"));
        // With Spec_PRICE the detail's own prices are the starting point, otherwise the current
        // product prices; the label below follows the same choice.
        const std::array<Money, 8> &base = detail.Spec_PRICE ? detail.SpecValue : product->Prices;
        AddRow(promo, type, [&](QVariantList &row) {
            productFields(row, *product);
            row[pfPriceQty] = Translate(detail.Spec_PRICE ? QStringLiteral("From") : QStringLiteral("Normal"));
            prices(row, base, MoneyCell);
        });
        if (detail.RecType == 1) {
            AddRow(promo, type, [&](QVariantList &row) {
                row[pfPriceQty] = Translate(QStringLiteral("Discount"));
                prices(row, detail.Value, PercentCell);
            });
        }
        std::array<Money, 8> promotion = detail.Value;
        // For type 0 Value already holds the promotion prices. For type 1 it holds percentages:
        // 20.00 with 15 gives 20.00 * 85 / 100 = 17.00, worked out for each price level.
        if (detail.RecType == 1)
            for (std::size_t i = 0; i < 8; ++i)
                promotion[i] = base[i].Mul(Money::FromInt(100) - detail.Value[i], Money::Rounding::HalfAwayFromZero)
                                   .Div(Money::FromInt(100), Money::Rounding::HalfAwayFromZero);
        AddRow(promo, type, [&](QVariantList &row) {
            row[pfPriceQty] = Translate(QStringLiteral("Promotion"));
            prices(row, promotion, MoneyCell);
        });
        return;
    }
    case 2: {
        const auto *group = dynamic_cast<const TProductGroup *>(detail.FDefItem);
        if (!group || !group->Checked)
            return;
        AddRow(promo, Translate(QStringLiteral("Group percentage")), [&](QVariantList &row) {
            row[pfPLU] = QString::number(group->ID);
            row[pfName] = group->Name;
            // A group has no prices of its own, so the single percentage, taken from level 1, goes
            // into the last price column.
            row[pfPrice1 + 7] = PercentCell(detail.Value[0]);
        });
        return;
    }
    case 3:
    case 4: {
        const auto *set = dynamic_cast<const TPromotionSet *>(detail.FDefItem);
        if (!set || !set->HasCheckedLine())
            return;
        const bool productSet = detail.RecType == 3;
        const QString type = Translate(productSet ? QStringLiteral("Product set") : QStringLiteral("Quantity set"));
        AddRow(promo, type, [&](QVariantList &row) {
            row[pfName] = set->Name;
            // A quantity set shows its quantity and prices on the heading row; a product set gets
            // its prices in the two closing rows.
            if (!productSet) {
                row[pfPriceQty] = QString::number(set->Qty);
                prices(row, detail.Value, MoneyCell);
            }
        });
        // Sums price times quantity over the main lines whose product was found: 2 at 3.00 and 1
        // at 4.50 make 10.50. Alternatives are not added, as they replace a line.
        std::array<Money, 8> totals{};
        for (const TPromotionSetDtl *line : set->Lines) {
            // Alternatives are printed under their main line by the call at the end of the loop,
            // so they are passed over here.
            if (line->MasterPLU != 0)
                continue;
            AddRow(promo, type, [&](QVariantList &row) {
                if (!line->FProduct || !line->FProduct->Found) {
                    row[pfName] = productSet ? QString::number(line->PLU) : QStringLiteral("    ") + QString::number(line->PLU);
                    if (productSet)
                        row[pfPriceQty] = QString::number(line->Qty);
                    // Leaves only the callback: the row with the bare PLU is still appended and
                    // the alternatives still follow.
                    return;
                }
                productFields(row, *line->FProduct);
                if (productSet) {
                    row[pfPriceQty] = QString::number(line->Qty);
                    prices(row, line->FProduct->Prices, MoneyCell);
                    for (std::size_t i = 0; i < 8; ++i)
                        totals[i] += line->FProduct->Prices[i] * line->Qty;
                } else {
                    row[pfPriceQty] = Translate(line->Spec_Price ? QStringLiteral("From price") : QStringLiteral("Normal price"));
                    prices(row, line->Spec_Price ? line->Prices : line->FProduct->Prices, MoneyCell);
                }
            });
            alternatives(type, *line);
        }
        if (!productSet)
            return;
        // Product sets close with the normal total beside the promotion price, so the two can be
        // compared level by level.
        AddRow(promo, type, [&](QVariantList &row) {
            row[pfName] = Translate(QStringLiteral("Total price"));
            prices(row, totals, MoneyCell);
        });
        AddRow(promo, type, [&](QVariantList &row) {
            row[pfName] = Translate(QStringLiteral("Promotion price"));
            prices(row, detail.Value, MoneyCell);
        });
        return;
    }
    default:
        return;   // amount discounts, amount sets and voucher promotions are not printed
    }
}

// ---- entry points ----

TPrintPromotionsSetup DefaultPrintPromotionsSetup()
{
    TPrintPromotionsSetup setup;
    TDravikData *data = DravikData();
    // Without the application data the paths stay empty and no filter is set.
    if (!data)
        return setup;
    setup.DataPath = data->DataPath;
    setup.RetailPath = data->RetailPath;
    setup.FormsPath = data->FormsPath;
    // Only for such a user is PromotionVisible set; when it is unset, the fill methods accept
    // every promotion.
    if (data->IsCurrUserROM()) {
        setup.PromotionVisible = [](int promoId) {
            TQBits &stations = Validities().RomPosSystems().GetBits();
            // A promotion is visible if it is valid for at least one selected station. Bits count
            // from 0 but the validity lookup from 1, so bit 0 asks for station 1.
            for (int bit = 0; bit < stations.Size(); ++bit)
                if (stations.GetBit(bit) && Validities().PromoValidity().GetRecordValid(promoId, bit + 1))
                    return true;
            return false;
        };
    }
    return setup;
}

void PrintPromotions(bool toPrinter, const QList<QDate> &dates, const TPrintPromotionsSetup &setup)
{
    TDataPrintPromotions module(setup);
    // A failed load or a cancelled group choice ends here without printing; HasErrors has already
    // shown any message.
    if (!module.HasErrors(true))
        module.Print(toPrinter, dates);
}

void PrintPromotion(bool toPrinter, int promotionID, const TPrintPromotionsSetup &setup)
{
    TDataPrintPromotions module(setup);
    if (module.HasErrors(false))
        return;
    // Must follow HasErrors, because the groups exist only after loading.
    module.CheckAllGroups();
    module.Print1(toPrinter, promotionID);
}

void SeekProductInPromotions(bool toPrinter, int plu, const TPrintPromotionsSetup &setup)
{
    TDataPrintPromotions module(setup);
    if (module.HasErrors(false))
        return;
    module.CheckAllGroups();
    module.printProduct(toPrinter, plu);
}
