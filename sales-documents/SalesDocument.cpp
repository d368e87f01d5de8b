#include "sales-documents/SalesDocument.h"

#include "core/DravikData.h"
#include "foundation/DayNumber.h"
#include "foundation/KeyGen.h"
#include "platform/db/Table.h"

namespace SalesDocument {

// The counter's description as number prefix; the built-in one without a generator or on an error.
QString KeyDescription(int keyDefinition, const QString &builtIn)
{
    TKeyGen *generator = KeyGenerator();
    const QString description = generator ? generator->GetKeyDescription(keyDefinition) : QString();
    return description.isEmpty() ? builtIn : description;
}

} // namespace SalesDocument

double MonthAfter(double dayNumber)
{
    return double(DateToDayNumber(DayNumberToDate(qint64(dayNumber)).addMonths(1)));
}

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
    Notes = text.isEmpty() ? QStringList() : QString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")).split(u'\n');
}

int TrtSalesDoc::GetDocumentID()
{
    TKeyGen *generator = KeyGenerator();
    if (!generator)
        return 0;
    const int id = generator->GetNewID(FKeyDefinition);
    if (id != 0)
        generator->AcceptKey();
    else
        generator->CancelKey();
    return id;
}

QString TrtSalesDoc::FixedNumberAndDateText(int) const
{
    return {};
}

bool TrtSalesDoc::OnSaveHeader()
{
    if (Number == NumberPrefix)
        Number = NumberPrefix + QString::number(ID());
    TTable &table = *DocTable();
    auto field = [&table](const char *name) -> TField & { return table.FieldByName(QString::fromLatin1(name)); };
    const TField *storedState = table.FindField(QStringLiteral("STATE"));
    const QString fixed = table.State() == dsEdit && storedState ? FixedNumberAndDateText(storedState->AsInteger()) : QString();
    const QString storedNumber = field("NUMBER").AsString();
    const double storedDate = field("DOCDATE").AsDateTime();
    field("NUMBER").SetAsString(Number);
    field("CLIENTID").SetAsInteger(ClientID());
    field("REFERENCE").SetAsString(Reference);
    field("DOCDATE").SetAsDateTime(DocDate());
    // Compared as the fields hold them: the date field keeps the day only.
    if (!fixed.isEmpty() && (field("NUMBER").AsString() != storedNumber || field("DOCDATE").AsDateTime() != storedDate)) {
        SetLastError(fixed.arg(storedNumber));
        return false;
    }
    if (HasValidUntil())
        field("VALIDUNTIL").SetAsDateTime(ValidUntil);
    field("CREATEBY").SetAsInteger(CreateBy);
    field("CREATEDAT").SetAsDateTime(CreateAt);
    field("CHANGEBY").SetAsInteger(ChangeBy);
    field("CHANGEDAT").SetAsDateTime(ChangeAt);
    if (Priced()) {
        field("TOTAL").SetAsCurrencyRaw(GetTotalNetto().Raw());
        field("DISC_PERC").SetAsCurrencyRaw(DiscountPercent().Raw());
        field("CLIEN_PERC").SetAsCurrencyRaw(ClientDiscountPercent().Raw());
        field("PRICELEVEL").SetAsInteger(PriceLevel());
        field("VATINCLUDE").SetAsBoolean(VatInclude());
    }
    field("NOTES").SetAsString(GetNotes());
    if (WritesState())
        field("STATE").SetAsInteger(State);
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
