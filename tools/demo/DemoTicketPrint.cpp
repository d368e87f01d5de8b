/*
 * Generates an XML schema from the property lists of the ticket views, so the definition follows
 * the views without a second list to maintain. Each view becomes one complex type with an element
 * per property. The result is built in memory and written to disk only when no definition exists
 * yet.
 */
#include "tools/demo/DemoTicketPrint.h"

#include "platform/os/Exception.h"
#include "tickets/TicketModel.h"
#include "tickets/TicketViews.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QXmlStreamWriter>

namespace DemoTicketPrintImpl {

// Every kind not named here is typed as an integer, including any kind added to the enumeration
// later.
const char *SchemaTypeName(TViewPropertyKind kind)
{
    switch (kind) {
    case TViewPropertyKind::Text: return "xs:string";
    case TViewPropertyKind::Money: return "xs:float";
    case TViewPropertyKind::DateTime: return "xs:dateTime";
    default: return "xs:integer";
    }
}

// Inside xs:all the elements may come in any order, and minOccurs 0 lets a ticket leave out any of
// them.
void WriteType(QXmlStreamWriter &xml, const char *name, const TTicketView &view)
{
    xml.writeStartElement(QStringLiteral("xs:complexType"));
    xml.writeAttribute(QStringLiteral("name"), QLatin1String(name));
    xml.writeStartElement(QStringLiteral("xs:all"));
    for (const TViewProperty &property : view.Properties()) {
        xml.writeEmptyElement(QStringLiteral("xs:element"));
        xml.writeAttribute(QStringLiteral("name"), QLatin1String(property.Name));
        xml.writeAttribute(QStringLiteral("type"), QLatin1String(SchemaTypeName(property.Kind)));
        xml.writeAttribute(QStringLiteral("minOccurs"), QStringLiteral("0"));
    }
    xml.writeEndElement();
    xml.writeEndElement();
}

} // namespace DemoTicketPrintImpl

QByteArray DemoTicketDefinition()
{
    using namespace DemoTicketPrintImpl;
    // The views need a ticket and a line to be built on; these stay empty, since only property
    // names and kinds are read.
    TCustomTicketContext ticket;
    TCustomTicketItem line;
    QByteArray text;
    QXmlStreamWriter xml(&text);
    xml.setAutoFormatting(true);
    xml.writeStartDocument();
    xml.writeStartElement(QStringLiteral("xs:schema"));
    xml.writeNamespace(QStringLiteral("http://www.w3.org/2001/XMLSchema"), QStringLiteral("xs"));
    WriteType(xml, "THeader", TContextView(ticket));
    WriteType(xml, "TTicketItem", TItemView(line));
    WriteType(xml, "TProductItem", TProductView(line));
    WriteType(xml, "TPaymentItem", TPaymentView(line));
    xml.writeEndElement();
    xml.writeEndDocument();
    return text;
}

void WriteDemoTicketDefinition(const QString &configFolder)
{
    const QString target = QDir(configFolder).filePath(QStringLiteral("TicketDef.xsd"));
    if (QFileInfo::exists(target))
        return;
    // QSaveFile writes to a temporary file and replaces the target on commit, so a failed write
    // leaves no half-finished definition that a later run would take for an existing one.
    QSaveFile file(target);
    if (!file.open(QIODevice::WriteOnly) || file.write(DemoTicketDefinition()) < 0 || !file.commit())
        throw Exception(QStringLiteral("Can not write %1: %2").arg(target, file.errorString()));
}
