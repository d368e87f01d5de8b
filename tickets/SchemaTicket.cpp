/*
 * Turns the elements of a ticket XML document into named, typed values, with the types taken from
 * an XML schema. ReadTicketSchema collects the schema's named complex types, and CreateSchema
 * flattens them into two name-to-type tables, one for the document's Context element and one
 * shared by its items. Load then walks the document and hands each child of the root to a value
 * holder, whose SetValues casts the texts through the matching table. CreateSchema has to run
 * before Load for that casting to happen; without a table the values stay strings.
 */
#include "tickets/SchemaTicket.h"

#include "foundation/Money.h"
#include "foundation/qmTree.h"
#include "tickets/TicketFormat.h"
#include "tickets/TicketTrace.h"

#include <QFile>
#include <QLocale>
#include <QXmlStreamReader>

namespace SchemaTicketImpl {

// The type name without its namespace prefix ("xs:integer" is "integer").
QStringView LocalTypeName(QStringView typeName)
{
    const qsizetype colon = typeName.lastIndexOf(u':');
    return colon < 0 ? typeName : typeName.mid(colon + 1);
}

[[noreturn]] void ThrowConvert(const QVariant &value, const char *kind)
{
    throw EConvertError(QStringLiteral("'%1' is not a valid %2 value").arg(value.toString(), QLatin1String(kind)));
}

} // namespace SchemaTicketImpl

// The result ends up as the Tag of a schema element. The 0 for an unlisted type is no error: Cast
// hands such a value back as it came.
int SchemaTypeOf(QStringView typeName)
{
    const QStringView local = SchemaTicketImpl::LocalTypeName(typeName);
    if (local.compare(u"integer", Qt::CaseInsensitive) == 0)
        return SCHEMA_INT;
    if (local.compare(u"string", Qt::CaseInsensitive) == 0)
        return SCHEMA_STR;
    if (local.compare(u"float", Qt::CaseInsensitive) == 0)
        return SCHEMA_FLOAT;
    if (local.compare(u"dateTime", Qt::CaseInsensitive) == 0)
        return SCHEMA_DATETIME;
    return 0;
}

bool ReadTicketSchema(const QString &fileName, TqmTree &tree, QString *error)
{
    const auto fail = [&](const QString &why) {
        if (error)
            *error = why;
        return false;
    };
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return fail(QStringLiteral("%1: %2").arg(fileName, file.errorString()));
    QXmlStreamReader reader(&file);
    TqmTree read;
    TqmTreeItem *type = nullptr;
    int typeDepth = 0, depth = 0;
    bool sawRoot = false;
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::DTD:
            return fail(QStringLiteral("%1: a document type declaration is not accepted").arg(fileName));
        case QXmlStreamReader::EntityReference:
            return fail(QStringLiteral("%1: entity references are not accepted").arg(fileName));
        case QXmlStreamReader::StartElement: {
            ++depth;
            sawRoot = true;
            const QXmlStreamAttributes attributes = reader.attributes();
            // While a type is open, a nested complexType opens no second one, so elements at any
            // depth inside it are added flat to the outer type. Named elements outside a type are
            // skipped.
            if (!type && reader.name() == u"complexType" && attributes.hasAttribute(QLatin1String("name"))) {
                type = read.AddItem(attributes.value(QLatin1String("name")).toString());
                typeDepth = depth;
            } else if (type && reader.name() == u"element" && attributes.hasAttribute(QLatin1String("name"))) {
                TqmTreeItem *element = type->AddItem(attributes.value(QLatin1String("name")).toString());
                element->Tag = SchemaTypeOf(attributes.value(QLatin1String("type")));
            }
            break;
        }
        case QXmlStreamReader::EndElement:
            // Compared before the decrement, so both depths count the element itself. With the
            // root at 1 and a complexType at 2, the end of an element at 4 leaves the type open
            // and the end tag at 2 closes it.
            if (type && depth == typeDepth)
                type = nullptr;
            --depth;
            break;
        default:
            break;
        }
    }
    // atEnd() is also true after a parse error, so the loop's end alone does not mean the file was
    // read through.
    if (reader.hasError())
        return fail(QStringLiteral("%1: %2 (line %3)").arg(fileName, reader.errorString()).arg(reader.lineNumber()));
    if (!sawRoot)
        return fail(QStringLiteral("%1: the file is empty").arg(fileName));
    // The caller's tree gets the types only once the whole file has been read.
    for (int i = 0; i < read.Count(); ++i) {
        const TqmTreeItem *from = read.Items(i);
        TqmTreeItem *to = tree.AddItem(from->Caption);
        for (int j = 0; j < from->Count(); ++j)
            to->AddItem(from->Items(j)->Caption)->Tag = from->Items(j)->Tag;
    }
    return true;
}

// ---- TSchema ----

void TSchema::Add(const QString &name, int type)
{
    const QString key = name.toLower();
    // The first entry of a name wins the lookup; a later duplicate is still listed but IndexOf
    // does not reach it. The index is taken before the push_back below, when size() is the new
    // entry's position.
    if (!FIndex.contains(key))
        FIndex.insert(key, int(FNames.size()));
    FNames.push_back(name);
    FTypes.push_back(type);
}

int TSchema::IndexOf(const QString &name) const
{
    return FIndex.value(name.toLower(), -1);
}

// Throws EConvertError when the text does not fit the declared type; a name the schema lacks
// passes unchanged. Numbers are trimmed first, so " 12 " gives 12, while a string keeps its
// spaces.
QVariant TSchema::Cast(const QString &name, const QVariant &value) const
{
    const int i = IndexOf(name);
    if (i < 0)
        return value;
    const QString text = value.toString();
    bool ok = true;
    switch (Type(i)) {
    case SCHEMA_INT: {
        const int n = QLocale::c().toInt(text.trimmed(), &ok);
        if (!ok)
            SchemaTicketImpl::ThrowConvert(value, "integer");
        return n;
    }
    case SCHEMA_STR:
        return text;
    case SCHEMA_FLOAT: {
        const Money m = Money::Parse(QStringView(text).trimmed(), &ok);
        if (!ok)
            SchemaTicketImpl::ThrowConvert(value, "floating point");
        return QVariant::fromValue(m);
    }
    case SCHEMA_DATETIME: {
        // The date is carried as a plain number in C notation, such as 45000.5; other text throws.
        const double d = QLocale::c().toDouble(text.trimmed(), &ok);
        if (!ok)
            SchemaTicketImpl::ThrowConvert(value, "date and time");
        return d;
    }
    default:
        return value;
    }
}

// ---- TValueHolder ----

const TValue *TValueHolder::FindValue(const QString &name) const
{
    const auto it = FIndex.constFind(name.toLower());
    return it == FIndex.constEnd() ? nullptr : &FValues[std::size_t(*it)];
}

QVariant TValueHolder::GetValue(const QString &name) const
{
    const TValue *value = FindValue(name);
    return value ? value->Value : QVariant();
}

void TValueHolder::SetValue(const QString &name, const QVariant &value)
{
    const QString key = name.toLower();
    const auto it = FIndex.constFind(key);
    if (it != FIndex.constEnd()) {
        // The last value wins, but the entry keeps its place and first spelling: "Qty" followed by
        // "QTY" leaves one entry named "Qty".
        FValues[std::size_t(*it)].Value = value;
        return;
    }
    FIndex.insert(key, int(FValues.size()));
    FValues.push_back({name, value});
}

// Expects the reader on the holder's start element and consumes it up to its end tag. A parse
// error just ends the reading, so the caller has to check hasError(); a failed cast throws
// through.
void TValueHolder::SetValues(QXmlStreamReader &reader, const TSchema *schema)
{
    while (reader.readNextStartElement()) {
        const QString name = reader.name().toString();
        // Text of nested elements is folded into the value; nested names do not become values of
        // their own.
        const QString text = reader.readElementText(QXmlStreamReader::IncludeChildElements);
        if (reader.hasError())
            return;
        SetValue(name, schema ? schema->Cast(name, text) : QVariant(text));
    }
}

void TValueHolder::ClearValues()
{
    FValues.clear();
    FIndex.clear();
}

// ---- TSchemaTicket ----

TSchemaTicket::TSchemaTicket(const QString &schemaFile)
{
    if (!schemaFile.isEmpty())
        CreateSchema(schemaFile);
}

TSchemaTicket::~TSchemaTicket() = default;

bool TSchemaTicket::CreateSchema(const QString &schemaFile)
{
    // The old tables go first, so a failed load leaves none rather than those of the previous
    // schema.
    DestroySchema();
    TRACE(QStringLiteral("TTicket.CreateSchema(SchemaFile: %1)").arg(schemaFile));
    TqmTree tree;
    QString error;
    if (!ReadTicketSchema(schemaFile, tree, &error)) {
        TRACE(QStringLiteral("TTicket.CreateSchema error: Can not load schema file. Reason: %1").arg(error));
        return false;
    }
    TRACE(QStringLiteral("TTicket.CreateSchema OK."));
    const auto fill = [&tree](TSchema &schema, const char *typeName) {
        if (const TqmTreeItem *type = tree.FindItem(QLatin1String(typeName)))
            for (int i = 0; i < type->Count(); ++i)
                schema.Add(type->Items(i)->Caption, type->Items(i)->Tag);
    };
    if (tree.FindItem(QStringLiteral("THeader"))) {
        FSchemas[0] = std::make_unique<TSchema>();
        fill(*FSchemas[0], "THeader");
    }
    FSchemas[1] = std::make_unique<TSchema>();
    // The order matters for a name that several types declare: TTicketItem's type applies over the
    // later ones, as TSchema::Add keeps the first.
    for (const char *type : {"TTicketItem", "TProductItem", "TPaymentItem"})
        fill(*FSchemas[1], type);
    return true;
}

void TSchemaTicket::DestroySchema()
{
    FSchemas[0].reset();
    FSchemas[1].reset();
}

const TSchema *TSchemaTicket::Schema(int index) const
{
    return index == 0 || index == 1 ? FSchemas[index].get() : nullptr;
}

// Adds to what the ticket already holds: without Clear() before it, items pile up and header
// values of the same name are overwritten. The root's name is not checked.
void TSchemaTicket::Load(const QByteArray &document)
{
    QXmlStreamReader reader(document);
    const auto damaged = [&reader]() {
        return EConvertError(QStringLiteral("The ticket document is damaged: %1 (line %2)").arg(reader.errorString()).arg(reader.lineNumber()));
    };
    // The root element; a document type declaration is refused.
    while (!reader.atEnd()) {
        const auto token = reader.readNext();
        if (token == QXmlStreamReader::DTD)
            throw EConvertError(QStringLiteral("The ticket document has a document type declaration"));
        if (token == QXmlStreamReader::StartElement)
            break;
    }
    if (reader.hasError())
        throw damaged();
    if (!reader.isStartElement())
        return;
    while (reader.readNextStartElement()) {
        const QStringView name = reader.name();
        if (name.compare(u"Context", Qt::CaseInsensitive) == 0) {
            FValues.SetValues(reader, FSchemas[0].get());
        } else {
            // Item names are matched by exact case, unlike Context. An element of another name is
            // still kept, as itUnknown.
            TItemType type = itUnknown;
            if (name == u"TTicketItem")
                type = itItem;
            else if (name == u"TProductItem")
                type = itProduct;
            else if (name == u"TPaymentItem")
                type = itPayment;
            auto item = std::make_unique<TTicketItem>(type);
            item->SetValues(reader, FSchemas[1].get());
            // Leaves before the push_back so that a half-read item is dropped; the check after the
            // loop then throws.
            if (reader.hasError())
                break;
            FItems.push_back(std::move(item));
        }
    }
    if (reader.hasError())
        throw damaged();
}

// The schema tables stay, so the next Load casts as before.
void TSchemaTicket::Clear()
{
    FItems.clear();
    FValues.ClearValues();
}
