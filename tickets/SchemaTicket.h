#pragma once
#include <QByteArray>
#include <QHash>
#include <QString>
#include <QVariant>
#include <memory>
#include <vector>

class QXmlStreamReader;
class TqmTree;

// The value types of the ticket schema's elements; 0 for any other type.
constexpr int SCHEMA_INT = 1;
constexpr int SCHEMA_STR = 2;
constexpr int SCHEMA_FLOAT = 3;
constexpr int SCHEMA_DATETIME = 4;

// The type number of a schema type name ("xs:integer", "string"...), without regard to case.
int SchemaTypeOf(QStringView typeName);

// Reads the named complex types of an XML schema file into the tree: one top item per type, one
// child per element in schema order, its Tag the element's type number. A document type
// declaration is refused. Returns false with the reason when the file cannot be read.
bool ReadTicketSchema(const QString &fileName, TqmTree &tree, QString *error);

// The elements of one or more schema types: names in schema order with their type numbers.
// Names are found without regard to case; a name listed twice keeps its first type.
class TSchema {
public:
    void Add(const QString &name, int type);
    int Count() const { return int(FNames.size()); }
    const QString &Name(int index) const { return FNames[std::size_t(index)]; }
    int Type(int index) const { return FTypes[std::size_t(index)]; }
    // The position of the name's first entry; -1 when not listed.
    int IndexOf(const QString &name) const;
    // The value converted to the element's type; unchanged when the name is not listed or its type
    // is not recognised. EConvertError when the text does not convert.
    QVariant Cast(const QString &name, const QVariant &value) const;

private:
    std::vector<QString> FNames;
    std::vector<int> FTypes;
    QHash<QString, int> FIndex;   // lower-case name -> first position
};

struct TValue {
    QString Name;
    QVariant Value;
};

// Named values in the order they were first set; names are found without regard to case.
class TValueHolder {
public:
    virtual ~TValueHolder() = default;
    int Count() const { return int(FValues.size()); }
    const TValue &Values(int index) const { return FValues[std::size_t(index)]; }
    // The value of that name; null when none.
    const TValue *FindValue(const QString &name) const;
    // A copy of the value, or a null value.
    QVariant GetValue(const QString &name) const;
    // Replaces the value of that name or appends a new one.
    void SetValue(const QString &name, const QVariant &value);
    // Each child element of the element the reader stands on, in order: its text cast by the schema
    // (when one is given) under the child's name. Leaves the reader on the element's end.
    virtual void SetValues(QXmlStreamReader &reader, const TSchema *schema);
    void ClearValues();

private:
    std::vector<TValue> FValues;
    QHash<QString, int> FIndex;   // lower-case name -> position
};

enum TItemType { itUnknown = 0, itContext = 1, itItem = 2, itProduct = 3, itPayment = 4 };

// A ticket line of the schema ticket.
class TTicketItem : public TValueHolder {
public:
    explicit TTicketItem(TItemType type = itUnknown) : FItemType(type) {}
    TItemType ItemType() const { return FItemType; }

private:
    TItemType FItemType;
};

// A ticket as typed named values: the ticket's own values ("Context") and one item per line,
// typed by the ticket schema file TicketDef.xsd.
class TSchemaTicket {
public:
    // With a file name, reads the schema; a schema that cannot be read leaves the ticket without
    // schemas (values then load uncast), traced when tracing is on.
    explicit TSchemaTicket(const QString &schemaFile = {});
    ~TSchemaTicket();

    bool CreateSchema(const QString &schemaFile);
    void DestroySchema();
    // The schema of the ticket's values (0: "THeader") or of the lines (1); null when none.
    const TSchema *Schema(int index) const;

    // Appends the ticket's values and the lines of a ticket document (the children of its root).
    // EConvertError when a text does not convert to its type (lines read before it stay), or
    // when the document is not readable XML.
    void Load(const QByteArray &document);

    QVariant GetValue(const QString &name) const { return FValues.GetValue(name); }
    const TValueHolder &Values() const { return FValues; }
    int Count() const { return int(FItems.size()); }
    TTicketItem *GetItems(int index) const { return FItems[std::size_t(index)].get(); }
    // Frees all lines and clears the ticket's values.
    void Clear();

private:
    TValueHolder FValues;
    std::unique_ptr<TSchema> FSchemas[2];
    std::vector<std::unique_ptr<TTicketItem>> FItems;
};
