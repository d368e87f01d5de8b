/*
 * Implements what the stored sales documents have in common: numbering, header fields, notes, and
 * the messages for conflicting saves. A document starts with its counter's prefix as number, and
 * PrepareSave turns the bare prefix into a full number. OnSaveHeader and LoadHeader mirror each
 * other field by field, with the kind's Priced and HasValidUntil deciding which optional fields
 * take part. Two free functions find documents with open lines and compute the default second
 * date.
 */
#include "sales-documents/SalesDocument.h"

#include "core/DravikData.h"
#include "foundation/DayNumber.h"
#include "foundation/DocumentSave.h"
#include "foundation/KeyGen.h"
#include "foundation/LanguageManager.h"
#include "platform/db/Table.h"

namespace SalesDocument {

// The counter's description as number prefix; the built-in one without a generator, on an error
// or for a record-ID counter, whose description names its table (the invoice templates').
QString KeyDescription(int keyDefinition, const QString &builtIn)
{
    // Definitions count from 1 while the list counts from 0, so definition 3 is Items(2); 0 or
    // Count() + 1 falls back to the built-in prefix. The range test must stand before the cast,
    // which reads the list.
    TKeyGen *generator = KeyGenerator();
    QString description = generator ? generator->GetKeyDescription(keyDefinition) : QString();
    const TKeyGenDefList *counters = generator ? &generator->Definitions() : nullptr;
    if (!counters || keyDefinition < 1 || keyDefinition > counters->Count()
        || !dynamic_cast<const TCustomDescriptionKeyGenDef *>(counters->Items(keyDefinition - 1)))
        description.clear();
    return description.isEmpty() ? builtIn : description;
}

} // namespace SalesDocument

std::set<int> DocumentsLeftOpen(const QString &dataPath, const QString &linesTable)
{
    // A set, because a document with several open lines is to appear once. A line with QTY 5 and
    // TREATED 3 has 2 left and counts; 5 and 5 does not, nor does a negative quantity with nothing
    // treated. The subtraction runs in 64 bits so that it can not overflow.
    std::set<int> open;
    auto lines = SaleDocument::OpenIndexed(dataPath, linesTable, QString(), true);
    const TField &document = lines->FieldByName(QStringLiteral("DOCID"));
    const TField &parent = lines->FieldByName(QStringLiteral("PARENTID"));
    const TField &qty = lines->FieldByName(QStringLiteral("QTY"));
    const TField &treated = lines->FieldByName(QStringLiteral("TREATED"));
    // A sub-line goes with its top line, which decides.
    for (lines->First(); !lines->Eof(); lines->Next())
        if (parent.AsInteger() == 0 && qint64(qty.AsInteger()) - treated.AsInteger() > 0)
            open.insert(document.AsInteger());
    return open;
}

double MonthAfter(double dayNumber)
{
    // The cast drops the time of day, so the result is a whole day number. 31 January gives the
    // last day of February.
    return double(DateToDayNumber(DayNumberToDate(qint64(dayNumber)).addMonths(1)));
}

// Number is copied from NumberPrefix, so NumberPrefix must stay declared before it: members are
// initialised in the order of declaration. ValidUntil starts one month after the document date the
// base class has set.
TrtSalesDoc::TrtSalesDoc(const QString &dataPath, int keyDefinition, const QString &builtInPrefix)
    : TSaleDoc(dataPath), NumberPrefix(SalesDocument::KeyDescription(keyDefinition, builtInPrefix)), Number(NumberPrefix),
      ValidUntil(MonthAfter(DocDate())), FKeyDefinition(keyDefinition)
{
}

QString TrtSalesDoc::GetNotes() const
{
    return Notes.join(QStringLiteral("\r\n"));
}

void TrtSalesDoc::SetNotes(const QString &text)
{
    // Empty text is handled apart because splitting it would give one empty line instead of none.
    // Line ends are brought to LF first, so "a\r\nb" and "a\nb" both give two lines.
    Notes = text.isEmpty() ? QStringList() : QString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")).split(u'\n');
}

int TrtSalesDoc::GetDocumentID()
{
    TKeyGen *generator = KeyGenerator();
    if (!generator)
        return 0;
    // Each request to the generator is closed by an accept or a cancel, depending on whether an ID
    // came back.
    const int id = generator->GetNewID(FKeyDefinition);
    if (id != 0)
        generator->AcceptKey();
    else
        generator->CancelKey();
    return id;
}

QString TrtSalesDoc::FixedNumberAndDateText(int) const
{
    // An empty text means no lock: PrepareSave then skips the comparison of number and date.
    return {};
}

QString TrtSalesDoc::StateName(int state) const
{
    switch (state) {
    case 0: return Translate(QStringLiteral("opened again"));
    case 1: return Translate(QStringLiteral("accepted"));
    case 2: return Translate(QStringLiteral("closed"));
    default: return Translate(QStringLiteral("changed"));
    }
}

void TrtSalesDoc::PrepareSave(TDocumentSave &save, bool held)
{
    TTable &table = *DocTable();
    // A number that differs from the bare prefix is left as it is. The prefix is checked against
    // the size of the NUMBER field on a fresh save only, before the number is made.
    if (Number == NumberPrefix) {
        if (save.Fresh()) {
            const QString refusal = DocumentSave::PrefixRefusal(NumberPrefix, table.FieldByName(QStringLiteral("NUMBER")).Size());
            if (!refusal.isEmpty())
                save.Fail(KeyGenerator() ? KeyGenerator()->GetGenTableName() : QStringLiteral("Gen_ID.DBF"), refusal);
        }
        Number = save.Number(NumberPrefix, ID(), QStringLiteral("NUMBER"));
    }
    // The stored state decides here, not the State of this object, which may be older or already
    // changed.
    const QString fixed = held ? FixedNumberAndDateText(save.Stored().State) : QString();
    if (fixed.isEmpty())
        return;
    // The held row as stored; the date field keeps the day only.
    const QString storedNumber = table.FieldByName(QStringLiteral("NUMBER")).AsString();
    // Whole days are compared on both sides: 45000.6 in the document and 45000 in the table are
    // the same date.
    const qint64 storedDay = qint64(table.FieldByName(QStringLiteral("DOCDATE")).AsDateTime());
    if (Number != storedNumber || qint64(DocDate()) != storedDay)
        save.Fail(table.TableName(), fixed.arg(storedNumber));
}

QString TrtSalesDoc::ChangedElsewhere(int storedState) const
{
    // A negative state stands for a row that is gone, so the number comes from this object and not
    // from the table.
    if (storedState < 0)
        return Translate(QStringLiteral("%1 %2 was erased elsewhere while it was open here.")).arg(KindName(), Number);
    // The header row held for the save, as stored now.
    const QString number = DocTable() ? DocTable()->FieldByName(QStringLiteral("NUMBER")).AsString() : Number;
    // The three texts go in by one arg call, so a "%3" inside a document number is not taken for a
    // placeholder.
    return Translate(QStringLiteral("%1 %2 was %3 elsewhere while it was open here. Open it again to see it as stored."))
        .arg(KindName(), number, StateName(storedState));
}

int TrtSalesDoc::StateToStore(const TDocumentSave &save, bool held) const
{
    // A kind that does not write its state leaves the value to the base class.
    return WritesState() ? State : TSaleDoc::StateToStore(save, held);
}

// STATE is not among these fields; its value comes from StateToStore. A field added here needs its
// counterpart in LoadHeader under the same condition.
bool TrtSalesDoc::OnSaveHeader()
{
    TTable &table = *DocTable();
    auto field = [&table](const char *name) -> TField & { return table.FieldByName(QString::fromLatin1(name)); };
    field("NUMBER").SetAsString(Number);
    field("CLIENTID").SetAsInteger(ClientID());
    field("REFERENCE").SetAsString(Reference);
    field("DOCDATE").SetAsDateTime(DocDate());
    if (HasValidUntil())
        field("VALIDUNTIL").SetAsDateTime(ValidUntil);
    field("CREATEBY").SetAsInteger(CreateBy);
    field("CREATEDAT").SetAsDateTime(CreateAt);
    field("CHANGEBY").SetAsInteger(ChangeBy);
    field("CHANGEDAT").SetAsDateTime(ChangeAt);
    if (Priced()) {
        // Written for the table's readers only: LoadHeader does not take TOTAL back, as
        // BilledTotal works it out from the lines.
        field("TOTAL").SetAsCurrencyRaw(BilledTotal().Raw());
        field("DISC_PERC").SetAsCurrencyRaw(DiscountPercent().Raw());
        field("CLIEN_PERC").SetAsCurrencyRaw(ClientDiscountPercent().Raw());
        field("PRICELEVEL").SetAsInteger(PriceLevel());
        field("VATINCLUDE").SetAsBoolean(VatInclude());
    }
    field("NOTES").SetAsString(GetNotes());
    return true;
}

bool TrtSalesDoc::LoadHeader()
{
    TTable &table = *DocTable();
    auto field = [&table](const char *name) -> TField & { return table.FieldByName(QString::fromLatin1(name)); };
    Number = field("NUMBER").AsString();
    SetClientID(field("CLIENTID").AsInteger());
    Reference = field("REFERENCE").AsString();
    SetDocDate(field("DOCDATE").AsDateTime());
    if (HasValidUntil())
        ValidUntil = field("VALIDUNTIL").AsDateTime();
    CreateBy = field("CREATEBY").AsInteger();
    CreateAt = field("CREATEDAT").AsDateTime();
    ChangeBy = field("CHANGEBY").AsInteger();
    ChangeAt = field("CHANGEDAT").AsDateTime();
    if (Priced()) {
        // The Keep setters take the stored values over without pricing the lines again, so an old
        // document shows the prices it was saved with.
        KeepDiscountPercent(Money::FromRaw(field("DISC_PERC").AsCurrencyRaw()));
        KeepClientDiscountPercent(Money::FromRaw(field("CLIEN_PERC").AsCurrencyRaw()));
        KeepPriceLevel(field("PRICELEVEL").AsInteger());
        KeepVatInclude(field("VATINCLUDE").AsBoolean());
    }
    SetNotes(field("NOTES").AsString());
    // Never written (a new offer's row): blank, which counts as open.
    State = field("STATE").AsInteger();
    return true;
}
