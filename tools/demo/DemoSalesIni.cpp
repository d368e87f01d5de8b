#include "tools/demo/DemoSalesIni.h"

#include "till-config/SalesIniView.h"

namespace DemoSalesIniData {

struct THelpText {
    const char *Key;
    bool User;
    const char *Text;
};

const THelpText HelpTexts[] = {
    {"Company", true, "Name of the company as printed on reports and documents."},
    {"Company2", true, "Second line of the company name (address or trade register)."},
    {"Header1", true, "First line of the ticket header. Start it with a blank to indent it; the value is then kept in double quotes."},
    {"Header2", true, "Second line of the ticket header."},
    {"Header3", true, "Third line of the ticket header."},
    {"Head1", true, "First line printed above an invoice."},
    {"Head2", true, "Second line printed above an invoice."},
    {"Head3", true, "Third line printed above an invoice."},
    {"Head4", true, "Fourth line printed above an invoice."},
    {"Head5", true, "Fifth line printed above an invoice."},
    {"Footer1", true, "First line of the ticket footer."},
    {"Footer2", true, "Second line of the ticket footer."},
    {"TicketRemark", true, "Remarks the cashier can add to a ticket, separated by commas."},
    {"DateFormat", false, "Date format of the program, for instance dd.mm.yyyy."},
    {"Language", false, "Language the program starts in."},
    {"LocCoin", false, "Payment method of the local currency."},
    {"Decimals", false, "Decimals of amounts shown in the lists."},
    {"MPW", false, "Master password. Whoever logs on with it holds every right: keep it secret."},
    {"OpenTime", false, "Time the business day starts; sales before it belong to the day before."},
    {"CloseTime", false, "Time the shop closes."},
    {"WorkDayLen", false, "Hours of a working week, for the staff reports."},
    {"NumberPos", false, "Number of tills of the installation."},
    {"TallricID", false, "Stations of the installation, as a list of numbers and ranges (1-3,7)."},
    {"PosValidity", false, "0: products are valid on every till; 1 or more: validity per till."},
    {"ProductValidity", false, "How products are made valid on the tills."},
    {"PaymentValidity", false, "How payment methods are made valid on the tills."},
    {"AccountValidity", false, "How ledger accounts are made valid on the tills."},
    {"ProductView", false, "Columns of the products page, as a list of column numbers; empty for all."},
    {"PriceLevelDescr1", true, "Caption of the first price level."},
    {"PriceLevelDescr2", true, "Caption of the second price level."},
    {"ExterenalProductEditor", false, "Library that edits products; a bare file name in the plug-in folder."},
    {"ExterenalGroupEditor", false, "Library that edits product groups; a bare file name in the plug-in folder."},
    {"Scanner", false, "Scanner driver library; a bare file name in the plug-in folder."},
    {"UpdateSystemConfig", false, "1: the configuration files are sent to the serving stations; 0: they are only written."},
    {"LogDbChanges", false, "1: writes into the shared tables are noted in ChangeLog.DBF for the synchronisation."},
    {"WebPage", true, "Address of the shop's web page, opened from the help menu."},
    {"SupportPage", true, "Address of the support page."},
    {"MailTo", true, "Mail address of the support desk."},
    {"BusinessUnit", false, "Business unit of a till."},
    {"PosName", true, "Name of the till in reports and messages."},
    {"SALES", false, "The till sections POS1, POS2 ... beside SALES: their prefix."},
};

} // namespace DemoSalesIniData

void WriteDemoSalesIni(const QString &dataFolder)
{
    CreateSalesIniHelpTable(dataFolder);
    TSalesIniHelp help;
    help.Open(dataFolder);
    for (const auto &row : DemoSalesIniData::HelpTexts)
        help.Store(QString::fromLatin1(row.Key), QString::fromLatin1(row.Text), row.User);
}
