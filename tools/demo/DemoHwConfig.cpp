/*
 * Fills the two hardware template tables of the configuration folder and puts small text files in
 * place of drivers and layouts that are absent. Each template is one row of TEMPLATE.DBF, and its
 * parts are rows of TEMPDETAIL.DBF that point to it through TEMP_ID and to each other through
 * OWNER. The tables are opened, not created, so they must exist beforehand.
 */
#include "tools/demo/DemoHwConfig.h"

#include "platform/db/Table.h"
#include "platform/os/Exception.h"

#include <QDir>
#include <QFile>

namespace DemoHwConfigDetail {

// Owner holds the ID of the row this one hangs under, 0 for the top of a template. The receipt
// printer (ID 3) has Owner 2, COM1, whose Owner 1 is the till. The defaults let rows without port
// settings stop after Name.
struct TDemoTemplateRow {
    int ID, TemplateID, Type, Owner, ItemType;
    const char *Name;
    int BaudRate = 0, DataBits = 0, Parity = 0, StopBits = 0, Flow = 0;
    const char *Params = "";
};

} // namespace DemoHwConfigDetail

using namespace DemoHwConfigDetail;

void WriteDemoHwConfig(const QString &configFolder)
{
    TTable templates;
    templates.SetDatabaseName(configFolder);
    templates.SetTableName(QStringLiteral("TEMPLATE.DBF"));
    templates.Open();
    // The IDs 1 and 2 are what TEMP_ID in the detail rows refers to; the type equals the Type of
    // that template's top row.
    for (const auto &[id, name, type] : {std::tuple{1, "Till station", 0}, std::tuple{2, "Kitchen printer port", 1}}) {
        templates.Append();
        templates.FieldByName(QStringLiteral("ID")).SetAsInteger(id);
        templates.FieldByName(QStringLiteral("NAME")).SetAsString(QLatin1String(name));
        templates.FieldByName(QStringLiteral("TEMP_TYPE")).SetAsInteger(type);
        templates.Post();
    }
    templates.Close();

    // A till (role 2) with its receipt printer on COM1 and a scanner on the keyboard port; a
    // serial port with a kitchen printer. Device types: 1 receipt printer, 2 kitchen printer, 4 scanner.
    const TDemoTemplateRow rows[] = {
        {1, 1, 0, 0, 2, "Till", 0, 0, 0, 0, 0, "192.168.1.50"},
        {2, 1, 1, 1, 0, "COM1", 38400, 8, 0, 0, 1},
        {3, 1, 2, 2, 1, "Receipt printer"},
        {4, 1, 1, 1, 2, "KBD", 0, 0, 0, 0, 0, "wedge=1"},
        {5, 1, 2, 4, 4, "Scanner"},
        {6, 2, 1, 0, 0, "COM2", 9600, 8, 0, 0, 2},
        {7, 2, 2, 6, 2, "Kitchen printer"},
    };
    TTable details;
    details.SetDatabaseName(configFolder);
    details.SetTableName(QStringLiteral("TEMPDETAIL.DBF"));
    details.Open();
    const auto put = [&details](const char *field, int value) { details.FieldByName(QLatin1String(field)).SetAsInteger(value); };
    for (const TDemoTemplateRow &row : rows) {
        details.Append();
        put("ID", row.ID);
        details.FieldByName(QStringLiteral("NAME")).SetAsString(QLatin1String(row.Name));
        put("TEMP_ID", row.TemplateID);
        put("TEMP_TYPE", row.Type);
        put("OWNER", row.Owner);
        put("ITEMTYPE", row.ItemType);
        put("BAUDRATE", row.BaudRate);
        put("DATABITS", row.DataBits);
        put("PARITY", row.Parity);
        put("STOPBITS", row.StopBits);
        put("FLOWCONT", row.Flow);
        details.FieldByName(QStringLiteral("PARAMS")).SetAsString(QLatin1String(row.Params));
        details.Post();
    }
    details.Close();

    // Stand-ins for the tills' drivers and layouts: the program only lists their names.
    for (const char *name : {"EPSON.DLL", "STAR.DLL", "VFD.DLL", "KITCHEN.INI", "BAR.INI", "TICKET.FR3"}) {
        QFile file(QDir(configFolder).filePath(QLatin1String(name)));
        // A file already there, such as a real driver, is left as it is.
        if (file.exists())
            continue;
        if (!file.open(QIODevice::WriteOnly))
            throw Exception(QStringLiteral("Can not write ") + file.fileName() + QStringLiteral(". Reason: ") + file.errorString());
        file.write("; placeholder of the tills' file\r\n");
    }
}
