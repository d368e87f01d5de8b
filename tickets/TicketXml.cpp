// The ticket XML writer of the ticket views.
#include "tickets/TicketViews.h"

#include "foundation/logging.h"
#include "foundation/qmTree.h"
#include "tickets/TicketModel.h"

#include <QXmlStreamReader>
#include <QXmlStreamWriter>

namespace TicketXmlImpl {

bool IsXmlChar(char32_t c)
{
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD)
        || (c >= 0x10000 && c <= 0x10FFFF);
}

// The root element's name of a document; empty when it has none that can be read.
QString RootName(const QByteArray &document)
{
    QXmlStreamReader reader(document);
    while (!reader.atEnd())
        if (reader.readNext() == QXmlStreamReader::StartElement)
            return reader.name().toString();
    return {};
}

QString ValueText(const TViewProperty &property, const QVariant &value)
{
    switch (property.Kind) {
    case TViewPropertyKind::Integer: return QString::number(value.toInt());
    // Written as signed 32 bits, as the tills' documents have it: all routes read -1.
    case TViewPropertyKind::Unsigned: return QString::number(qint32(value.toUInt()));
    case TViewPropertyKind::Int64: return QString::number(value.toLongLong());
    case TViewPropertyKind::Money: return value.value<Money>().ToPlainString();
    case TViewPropertyKind::DateTime: return QString::number(value.toDouble(), 'g', 15);
    case TViewPropertyKind::Text: break;
    }
    bool dropped = false;
    QString text = XmlSafeText(value.toString(), &dropped);
    if (dropped)
        Logger()->LogError(QStringLiteral("Ticket XML: characters XML cannot carry were dropped from %1").arg(QLatin1StringView(property.Name)));
    return text;
}

const char *SchemaTypeOf(const TCustomTicketItem &line)
{
    if (line.IsProduct())
        return "TProductItem";
    if (line.IsPayment())
        return "TPaymentItem";
    return "TTicketItem";
}

} // namespace TicketXmlImpl

QString XmlSafeText(const QString &Text, bool *Dropped)
{
    QString safe;
    safe.reserve(Text.size());
    bool dropped = false;
    for (qsizetype i = 0; i < Text.size(); ++i) {
        const QChar c = Text.at(i);
        if (c.isHighSurrogate() && i + 1 < Text.size() && Text.at(i + 1).isLowSurrogate()) {
            safe += c;
            safe += Text.at(++i);
        } else if (!c.isSurrogate() && TicketXmlImpl::IsXmlChar(c.unicode())) {
            safe += c;
        } else {
            dropped = true;
        }
    }
    if (Dropped)
        *Dropped = dropped;
    return safe;
}

void SaveClassToXML(const TTicketView &View, QXmlStreamWriter &Writer, const TqmTreeItem &Type)
{
    for (int i = 0; i < Type.Count(); ++i) {
        const TViewProperty *property = View.FindProperty(Type.Items(i)->Caption);
        if (!property)
            continue;
        Writer.writeTextElement(QLatin1StringView(property->Name), TicketXmlImpl::ValueText(*property, property->Get(View)));
    }
}

void TContextView::SaveToXML(QByteArray &XMLDoc, const TqmTree &Schema) const
{
    QString root = XMLDoc.trimmed().isEmpty() ? QString() : TicketXmlImpl::RootName(XMLDoc);
    if (root.isEmpty())
        root = QStringLiteral("TICKET");
    // Written into text and encoded once: a writer on a byte array encodes and appends every
    // fragment on its own, several times slower.
    // A writer on text leaves the encoding out of the declaration, so it is written here.
    QString document = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n");
    QXmlStreamWriter writer(&document);
    writer.setAutoFormatting(true);
    writer.writeStartElement(root);
    if (const TqmTreeItem *header = Schema.FindItem(QStringLiteral("THeader"))) {
        writer.writeStartElement(QStringLiteral("Context"));
        SaveClassToXML(*this, writer, *header);
        writer.writeEndElement();
    }
    for (int i = 0; i < FContext.GetCount(); ++i)
        TItemView(*FContext.GetItems(i)).SaveToXML(writer, Schema);
    writer.writeEndElement();
    writer.writeEndDocument();
    XMLDoc = document.toUtf8();
}

void TItemView::SaveToXML(QXmlStreamWriter &Writer, const TqmTree &Schema) const
{
    const int code = FItem.n_Code;
    const bool written = code != N_CODE_SEPARATOR && code != N_CODE_FIRSTLINE && code != N_CODE_SECONDLN && code != N_CODE_LASTLINE;
    const QString typeName = QLatin1StringView(TicketXmlImpl::SchemaTypeOf(FItem));
    if (const TqmTreeItem *type = written ? Schema.FindItem(typeName) : nullptr) {
        Writer.writeStartElement(typeName);
        if (FItem.IsProduct())
            SaveClassToXML(TProductView(FItem), Writer, *type);
        else if (FItem.IsPayment())
            SaveClassToXML(TPaymentView(FItem), Writer, *type);
        else
            SaveClassToXML(*this, Writer, *type);
        Writer.writeEndElement();
    }
    for (int i = 0; i < FItem.GetCount(); ++i)
        TItemView(*FItem.GetItems(i)).SaveToXML(Writer, Schema);
}
