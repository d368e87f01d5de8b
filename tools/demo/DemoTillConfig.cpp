/*
 * Fills the configuration tables, loads them back through TDmConfigData and has TTillConfigWriter
 * produce the till files from what was loaded. The three stages depend on that order. Records
 * refer to each other by the fixed IDs given here, so changing one ID means changing every record
 * that uses it. Errors while loading or writing end in an exception carrying the collected
 * messages.
 */
#include "tools/demo/DemoTillConfig.h"

#include "platform/os/Exception.h"
#include "till-config/DmConfigData.h"
#include "till-config/TillConfigFiles.h"
#include "till-config/tests/ConfigTablesWriter.h"

void WriteDemoTillConfig(const QString &configFolder)
{
    {
        // The inner block ends the table writer's life before the same folder is loaded below.
        TConfigTablesWriter t(configFolder);
        // Station IDs 1 to 3 are the demo's stations; the kitchen printer station is 4.
        t.Station(1, "Shop till", "192.168.1.11", 2, 3500, 1);
        t.Station(2, "Bistro till", "192.168.1.12", 2, 3500, 2);
        t.Station(3, "Back office", "192.168.1.10", 1, 3500, 0);
        t.Station(4, "Kitchen", "192.168.1.20", 4, 3500, 0);
        // The third value is the station, which is why COM1 can occur three times: once each on
        // stations 4, 1 and 2.
        t.Port(1, "COM1", 4, 0, {}, 19200, 8, 0, 0, 1);
        t.Port(2, "COM2", 4, 0, {}, 9600, 8, 0, 0, 2);
        t.Port(3, "COM1", 1, 0, {}, 38400, 8, 0, 0, 1);
        t.Port(4, "KBD", 1, 2, "wedge=1");
        t.Port(5, "COM1", 2, 0, {}, 38400, 8, 0, 0, 1);
        t.DeviceType(1, "Receipt printer", true, "1 2 3 5 6");
        t.DeviceType(2, "Kitchen printer", true, "1, 2, 6");
        t.DeviceType(3, "Customer display", true, "4");
        t.DeviceType(4, "Scanner", false, "0");
        // A device names its type and then its port: the kitchen Epson is type 2 on port 1, so it
        // sits on station 4.
        t.Device(1, "Epson kitchen", 2, 1);
        t.Device(2, "Star bar", 2, 2);
        t.Device(3, "Shop receipt printer", 1, 3);
        t.Device(4, "Shop display", 3, 4);
        t.Device(5, "Bistro receipt printer", 1, 5);
        // Functions 1 to 3 are the printers the product groups print to.
        t.Function(1, "Kitchen printer", 1, 0, 1);
        t.Function(2, "Bar printer", 1, 0, 2);
        t.Function(3, "Shop receipt printer", 2, 1 << 4);
        t.Function(4, "Customer display", 4);
        t.Function(5, "Cash drawer", 5);
        t.PrintGroup(1, "Kitchen");
        t.PrintGroup(2, "Bar");
        // An assignment joins a function to a device. Both receipt assignments use function 3, one
        // on device 3 and one on device 5; the cash drawer, function 5, is driven through the
        // shop's receipt printer, device 3.
        t.Assignment(1, "Kitchen printer on Epson", 1, 1, "EPSON.DLL", "KITCHEN.INI");
        t.Assignment(2, "Bar printer on Star", 2, 2, "STAR.DLL", "BAR.INI");
        t.Assignment(3, "Shop receipts", 3, 3, "EPSON.DLL", "TICKET.FR3");
        t.Assignment(4, "Shop display", 4, 4, "VFD.DLL");
        t.Assignment(5, "Bistro receipts", 3, 5, "EPSON.DLL", "TICKET.FR3");
        t.Assignment(6, "Shop cash drawer", 5, 3, "EPSON.DLL");
        t.Schema(1, "Standard", true);
        t.Schema(2, "Summer terrace", false);
        // After the name come the schema, the station and the assignment. The last value is the ID
        // of the heading row, or -1 for a heading itself: rows 6 to 8 belong to row 5, "Bistro".
        t.SchemaRow(1, "Shop", 1, 1, 0, 0, -1);
        t.SchemaRow(2, "", 1, 1, 3, 0, 1);
        t.SchemaRow(3, "", 1, 1, 4, 0, 1);
        t.SchemaRow(4, "", 1, 1, 6, 0, 1);
        t.SchemaRow(5, "Bistro", 1, 2, 0, 0, -1);
        t.SchemaRow(6, "", 1, 2, 5, 0, 5);
        t.SchemaRow(7, "", 1, 2, 1, 2, 5);
        t.SchemaRow(8, "", 1, 2, 2, 1, 5);
        t.SchemaRow(9, "Terrace", 2, 2, 0, 0, -1);
        t.SchemaRow(10, "", 2, 2, 5, 0, 9);
        t.SchemaRow(11, "", 2, 2, 2, 1, 9);
        // The shop till's own profile for sending orders to the kitchen printer.
        t.SchemaRow(12, "Kitchen orders", 1, 1, 0, 0, -1);
        t.SchemaRow(13, "", 1, 1, 1, 0, 12);
    }
    TDmConfigData data(configFolder);
    // Load errors stop the run here, before any till file is made from incomplete data.
    if (!data.LoadErrors().isEmpty())
        throw Exception(data.LoadErrors().join(QLatin1Char('\n')));
    TTillConfigWriter writer(data, configFolder);
    writer.PushEnabled = false;
    // Reported problems count as failure even when CreateConfiguration returns true.
    if (!writer.CreateConfiguration(0) || !writer.Problems().isEmpty())
        throw Exception(QStringLiteral("The demo's till configuration files were not written: ") +
                        writer.Problems().join(QLatin1Char('\n')));
}
