/*
 * Builds a demo installation in one folder: the directory tree, Sales.ini, report templates and
 * then the tables, by calling the other demo writers in a fixed order. DemoFolders feeds both the
 * PATH section and the creation of the directories, so the two agree. WriteDemoInstallation makes
 * the folders first, because the file writers here do not create any, and later steps build on
 * what earlier ones wrote. TDemoScale passes the amounts of products, clients, tickets and the
 * like down to the steps that take them. A failure travels to the caller as an exception, and what
 * was written until then stays on disk.
 */
#include "tools/demo/DemoInstallation.h"

#include "platform/db/Table.h"
#include "platform/os/Exception.h"
#include "tools/demo/DemoAccess.h"
#include "tools/demo/DemoAccounts.h"
#include "tools/demo/DemoCards.h"
#include "tools/demo/DemoChoices.h"
#include "tools/demo/DemoChangeLog.h"
#include "tools/demo/DemoClients.h"
#include "tools/demo/DemoClientSelections.h"
#include "tools/demo/DemoDictionary.h"
#include "tools/demo/DemoMailing.h"
#include "tools/demo/DemoClientDetails.h"
#include "tools/demo/DemoGroups.h"
#include "tools/demo/DemoHelp.h"
#include "tools/demo/DemoConceptPrices.h"
#include "tools/demo/DemoDayData.h"
#include "tools/demo/DemoExploitation.h"
#include "tools/demo/DemoJournal.h"
#include "tools/demo/DemoKeyboards.h"
#include "tools/demo/DemoKeyImages.h"
#include "tools/demo/DemoFunctions.h"
#include "tools/demo/DemoKeyGen.h"
#include "tools/demo/DemoDeliveries.h"
#include "tools/demo/DemoOrders.h"
#include "tools/demo/DemoSupplierInvoices.h"
#include "tools/demo/DemoLinkedProducts.h"
#include "tools/demo/DemoPackages.h"
#include "tools/demo/DemoMenuExtras.h"
#include "tools/demo/DemoPlates.h"
#include "tools/demo/DemoMenus.h"
#include "tools/demo/DemoProduction.h"
#include "tools/demo/DemoPayments.h"
#include "tools/demo/DemoPriceBarcodes.h"
#include "tools/demo/DemoProductTexts.h"
#include "tools/demo/DemoNewPrices.h"
#include "tools/demo/DemoProducts.h"
#include "tools/demo/DemoProductLists.h"
#include "tools/demo/DemoReportBooks.h"
#include "tools/demo/DemoReportCatalogue.h"
#include "tools/demo/DemoReportGroup.h"
#include "tools/demo/DemoDetailReport.h"
#include "tools/demo/DemoSalesDocuments.h"
#include "tools/demo/DemoRepCards.h"
#include "tools/demo/DemoPurchasePrices.h"
#include "tools/demo/DemoReportValues.h"
#include "tools/demo/DemoSelectors.h"
#include "tools/demo/DemoSharedTables.h"
#include "tools/demo/DemoSideTables.h"
#include "tools/demo/DemoTills.h"
#include "tools/demo/DemoTableLayout.h"
#include "tools/demo/DemoTableLocations.h"
#include "tools/demo/DemoTillConfig.h"
#include "tools/demo/DemoHwConfig.h"
#include "tools/demo/DemoStockEntrance.h"
#include "tools/demo/DemoPromotionRules.h"
#include "tools/demo/DemoPromotions.h"
#include "tools/demo/DemoStockLocations.h"
#include "tools/demo/DemoStockTransfers.h"
#include "tools/demo/DemoTicketPrint.h"
#include "tools/demo/DemoUsers.h"
#include "tools/demo/DemoUserData.h"
#include "tools/demo/DemoUserList.h"
#include "tools/demo/DemoValidity.h"
#include "tools/demo/DemoSalesIni.h"

#include <QDate>
#include <QDir>
#include <QDirIterator>
#include <QFile>

namespace {

// mkpath creates missing parent folders too and succeeds when the folder is already there, so
// repeated names and a second run into the same root are no error here.
void MakeFolder(const QDir &root, const QString &name)
{
    if (!root.mkpath(name))
        throw Exception(QStringLiteral("Can not create the folder %1").arg(root.filePath(name)));
}

// Replaces the whole file. It is opened without the Text flag, so the bytes reach the disk
// unchanged on every platform and the caller must supply the line endings it wants, such as the CR
// LF of Sales.ini. The parent folder must exist, since QFile does not create one.
void WriteText(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        throw Exception(QStringLiteral("Can not write %1: %2").arg(path, file.errorString()));
}

// The folder keys of the PATH section, in the order the program reads them. An empty value
// falls back to the data folder (or, for the plug-ins, to the program's folder).
struct DemoFolder {
    // Goes into Sales.ini letter for letter, so its spelling must match what the reader of the
    // file looks up.
    const char *Key;
    const char *Folder;   // as the tills write it: relative to Sales.ini, backslashes
};
// One row here has two effects: a line in the PATH section and, if the folder is not empty, a
// directory on disk. Several keys may share a folder, as SalesDir, RetailDir and EntranceDir share
// DATA. WriteDemoInstallation repeats these folder names as literals, so a folder renamed here
// must be renamed there as well, or the tables land where Sales.ini does not point.
const DemoFolder DemoFolders[] = {
    {"SalesDir", "DATA"},
    {"StockDir", "STOCK"},
    {"ClientsDir", "CLIENTS"},
    {"LogDir", "LOG"},
    {"AutomationDir", "AUTOMATION"},
    {"BookDir", ""},
    {"AccessDir", "ACCESS"},
    {"PluginDir", ""},
    {"InvoiceDir", ""},
    {"ReservationDir", "RESERVATIONS"},
    {"ResultsDir", ""},
    {"RetailDir", "DATA"},
    {"EntranceDir", "DATA"},
    {"RentDir", ""},
    {"FormsDir", "FORMS"},
    {"ConfigDir", ""},
    {"SynchroDir", ""},
    {"DoduZadodDir", "MENUS"},
    {"BanquetingDir", ""},
    {"MailTeplatesDir", "MAILING\\Templates"},
    {"EMailTemplatesDir", "MAILING\\EMail"},
    {"SMSTemplatesDir", "MAILING\\SMS"},
    {"MailOutputsDir", "MAILING\\Output"},
    {"TableTemplateDir", "TABLES"},
};

// The settings shared with the tills: a corner shop with a bistro. Station 1 is the shop till,
// station 2 the bistro till, station 3 the back-office computer. Every key the program reads at
// start is present, so the first start writes nothing back. Windows line endings, as the tills
// write them.
QByteArray SalesIni()
{
    // The three arrays hold lines without endings; the loops below add them. This one opens SALES
    // and stops without a blank line, because the section goes on with the text of
    // DemoSalesSettings and then with general2, which has no header of its own. A key added to
    // general2 therefore belongs to whatever section is open at that point, while a key for
    // another section goes under its header in the sections array.
    const char *general[] = {
        "; Demo installation of a small shop with a bistro",
        "; Stations: 1 shop till, 2 bistro till, 3 back office",
        "[SALES]",
        "; The highest till number a station may have",
        "NumberPos=2",
        "; Working-time window of the back office; empty: always",
        "StartAt=",
        "StopAt=",
        "; Master password: empty, none is accepted",
        "MPW=",
        "RetailEnv=0",
        "Company=Corner Shop & Bistro",
        "Company2=Market Square 3, Springfield",
        "Head1=CORNER SHOP & BISTRO",
        "Head2=Market Square 3",
        "Header1=VAT no. 12345678",
        "Header2=<LF>",
        "Header3=",
        "Head3=Thank you for your visit!",
        "Head4=See you soon",
        "Head5=",
        "Footer1=Open daily 7:00 - 22:00",
        "Footer2=",
    };
    // VAT rates, station ids and the archive format: DemoTills.
    const char *general2[] = {
        "DeliveryReturnReason=0",
        "DefaultConceptId=1",
        "SearchPlannerProductsOnly=0",
        "PosValidity=-1",
        "CardValidity=3",
        "UserValidity=3",
        "TableValidity=3",
        "ProductValidity=3",
        "PromoValidity=3",
        "KeyboardValidity=0",
        "ChoiProdValidity=0",
        "AccountValidity=3",
        "PaymentValidity=3",
        "LKPPosValidity=3",
        "ClientsAreValidOnNewPosSystems=1",
        "StocksAreValidOnNewPosSystems=1",
        "UseRegionalOperationsManagers=0",
        "UsePosValidityWithConcepts=0",
        "SupplierValidity=0",
        "ClientValidity=0",
        "StockValidity=0",
        "ManageLayouts=1",
        "PosFilter=1",
        "Language=0",
        "PriceLevelDescr1=SHOP",
        "PriceLevelDescr2=BISTRO",
        "PriceLevelDescr3=TAKE AWAY",
        "PriceLevelDescr4=STAFF",
        "PriceLevelDescr5=PRICE LEVEL 5",
        "PriceLevelDescr6=PRICE LEVEL 6",
        "PriceLevelDescr7=PRICE LEVEL 7",
        "PriceLevelDescr8=PRICE LEVEL 8",
        "Prov1=0",
        "Prov2=0",
        "Prov3=0",
        "Prov4=0",
        "Prov5=0",
        "LocCoin=1",
        "Decimals=2",
        "; The business day runs from 06:00 to 04:00 the next morning",
        "CloseTime=04:00",
        "OpenTime=06:00",
        "WorkDayLen=38",
        "ClientsTreatment=0",
        "ClType=1",
        "; The tills' mailing lists: the default one and one per weekday (MailList1 is Monday)",
        "MailList=1,2",
        "MailList1=",
        "MailList2=",
        "MailList3=",
        "MailList4=4",
        "MailList5=4,5",
        "MailList6=2,5",
        "MailList7=2,3",
        "VisitsInLog=1",
        "CreditLength=30",
        "PaymentMode=0",
        "Scanner=",
        "ScanPrefix=",
        "ScanSufix=",
        "AutoFillArticle=0",
        "UpdateStock=1",
        "BarcodeAsArticle=0",
        "MailLabels=",
        "LoadVisitsData=0",
        "ClientRetailData=0",
        "InvoiceArchive=0",
        "Warehouse=1",
        "TransSrc=1",
        "TransDst=2",
        "TransExport=",
        "TransExportFile=",
        "TransPack=0",
        "TransExportDelimiter=;",
        "TransExportFill=0",
        "ExcelRowCol=",
        "PLUInReport=1",
        "; The product grid's columns: PLU, article, name, shop and bistro prices, VAT, unit, supplier,",
        "; package, cost, supplier article, barcode, stock, reserved, ordered, balance, brand, origin, changed",
        "ProductView=1,2,3,4,5,12,16,17,18,19,20,21,22,23,24,25,27,31,26",
        "BrandTitle=Brand",
        "DepartmentTitle=Department",
        "CategoryTitle=Category",
        "VareityTitle=Variety",
        "PlateSelectors=",
        "PlateExtraInfo=",
        "ProdSelector1=Origin",
        "ProdSelector2=Allergens",
        "ProdSelector3=",
        "ProdSelector4=",
        "DisabledProdPages=",
        "ClientTabs=1,2,3,4,5,6,7",
        "PriceBarCodePrefix=21",
        "PriceBarCodeLength=7",
        "PriceBarCodeSeparatorLength=0",
        "PriceBarCodePriceLength=5",
        "ProductSetPLU=0",
        "OrderPrefix=ORD",
        "DeliveryPrefix=DEL",
        "InvoicePrefix=INV",
        "DiscountMode=1",
        "DiscountSequence=C+P+D+T",
        "StockProductDefault=1",
        "DefaultDiscountMode=1",
        "DefaultDiscountValue=100",
        "DateFormat=dd/mm/yyyy",
        "OnVatChangeKeepInc=0",
        "HCDaily=0",
        "MaxKbdImageWidth=0",
        "MaxKbdImageHeight=0",
        "TicketView=TicketView.fr3",
        "ExterenalProductEditor=",
        "ExterenalGroupEditor=",
        "ExternalArrangmentEditor=",
        "ExpandPosFilter=1",
        "ExpandSelector=1",
        "; No configuration files are pushed to the stations in the demo",
        "UpdateSystemConfig=0",
        "WebPageTitle=Quarro on the web",
        "WebPage=www.quarro.example",
        "SupportPageTitle=Quarro support",
        "SupportPage=support.quarro.example",
        "MailTo=support@quarro.example",
        "PlateDesignForm=",
        "; Suppliers per business unit (VendorMapping.db of the stock folder): the bistro orders drinks elsewhere",
        "EnableVendorMapping=1",
        "; Stock counts: quantities may be typed as well as counted in packages",
        "StockQtyManualChange=1",
        "CashCheckXMLExchanger=",
        "CashCheckXMLExchangeFunc=",
        "; Supplier orders: the open-book price columns are hidden; a remainder of history advice",
        "; above half a package is rounded up to a whole package (1: never)",
        "HideOpenBookColumns=1",
        "OrderPackagePortion=0.5",
        "",
    };
    // The stations' sections come first: DemoTills.
    const char *sections[] = {
        "[Business Units]",
        "Shop=1",
        "Bistro=2",
        "",
        "; Concepts apply once DefaultConceptId is set (for instance to 1)",
        "[CONCEPTS]",
        "Shop=1",
        "Bistro=2",
        "",
        "[LANGUAGES]",
        "English=",
        "",
        "[REPORTS]",
        "ExcludeReportFilters=",
        "ExcludeReports=",
        "PosTitle=",
        "ProductTitle=",
        "UsersTitle=",
        "RepCardsTitle=",
        "StaffCardsTitle=",
        "PaymentsTitle=",
        "AccountsTitle=",
        "SizeTitle=",
        "BrandsTitle=",
        "DepartmentsTitle=",
        "CategoriesTitle=",
        "VarietiesTitle=",
        "Selector1Title=",
        "Selector2Title=",
        "Selector3Title=",
        "Selector4Title=",
        "",
        "[CAPTIONS]",
        "FreeField1=Supplier code",
        "FreeField2=Shelf",
        "FreeField3=Free Field 3",
        "FreeField4=Free Field 4",
        "FreeField5=Free Field 5",
        "",
        "[DELIVERY]",
        "DeliveryAutoImport=0",
        "DeliveryCSVFile=",
        "",
        "; Supplier orders; a station's section (POS1 ...) may override any of these keys",
        "[Orders]",
        "; Days from today to the proposed delivery date",
        "DeliveryDateOffset=1",
        "; Sort field of printed order lines; empty: the order of the lines",
        "PrintSortField=",
        "; Order advice from the last weeks' orders, from planned menus (days from today), from stock levels",
        "UseFormerOrders=1",
        "LookFormerOrders=4",
        "FormerOrdersWeeksEditable=1",
        "UseMenuOrder=1",
        "MenuOrderStartDateOffset=1",
        "MenuOrderEndDateOffset=7",
        "; Order file the order-from-history batch (MakeHistoryOrder) imports, relative to this file or a full",
        "; path, and what identifies a product in it (PLU, or anything else for barcodes); its log lies beside it",
        "AutoImportOrderFile=OrderImport.csv",
        "ImportFileKeyValue=PLU",
        "UseStockLevels=0",
        "; Orders per product category: the categories of fresh, long-life and frozen goods (-1: none)",
        "OrderByCategory=0",
        "OrderCatFreshID=-1",
        "OrderCatLongLifeID=-1",
        "OrderCatFrozenID=-1",
        "",
        "; Order-export libraries of suppliers: a name, \"=\" and a bare file name of the plug-in folder;",
        "; a supplier names its library by that name. The demo's suppliers pass on no orders.",
        "[OrderExportPlugins]",
        "",
        "[DbSyncSettings]",
        "; 1: every write into a table that SysTables.dbf marks is noted in ChangeLog.DBF",
        "LogDbChanges=0",
        "",
        "[Keyboard style]",
        "BkColor=$E5E5E5",
        "FrameUPColor=$E5E5E5",
        "FrameSelectedColor=clGray",
        "FrameDownColor=clWhite",
        "BorderColor=$969696",
        "BorderReadOnlyColor=clRed",
        "BorderInnerColor=$CECECE",
        "Glasslook=0",
        "",
        "[Mailslots]",
        "; The UDP port of each message box; the tills send the day close to PEVRANE.BOX",
        "PEVRANE.BOX=3501",
    };
    // The order of the appends is the order of the sections: SALES in three pieces, then PATH, the
    // stations, and the rest from Business Units on. Moving a piece would put keys without a
    // header under a different section.
    QByteArray text;
    // The QByteArray is needed for the addition, as two plain character pointers cannot be added.
    // An empty array entry becomes a blank line.
    for (const char *line : general)
        text += QByteArray(line) + "\r\n";
    // Appended as it is, with no line ending added, so the returned text must end its own last
    // line; otherwise DeliveryReturnReason, the first key of general2, would be glued to it.
    text += DemoSalesSettings();
    for (const char *line : general2)
        text += QByteArray(line) + "\r\n";
    text += "[PATH]\r\n";
    // Gives for example SalesDir=DATA for the first row and BookDir= for a row with an empty
    // folder, so the key is present even when it has no value. Starting with a QByteArray matters:
    // a character pointer plus the single character '=' would be pointer arithmetic, not text.
    for (const DemoFolder &folder : DemoFolders)
        text += QByteArray(folder.Key) + '=' + folder.Folder + "\r\n";
    // general2 ends in an empty entry that sets PATH apart from it; the folder table has no such
    // entry, so the blank line before the station sections is written here.
    text += "\r\n";
    text += DemoStationSections();
    for (const char *line : sections)
        text += QByteArray(line) + "\r\n";
    return text;
}

// Every folder that Sales.ini names, and the pictures folder in the data folder.
void MakeDataFolders(const QDir &root)
{
    // An empty folder name is skipped, because that key falls back to another folder and has none
    // of its own to make; the test reads the first character, which is the terminating zero of an
    // empty string. MAILING\Templates is turned into MAILING/Templates, since a backslash is no
    // path separator outside Windows.
    for (const DemoFolder &folder : DemoFolders)
        if (*folder.Folder)
            MakeFolder(root, QString::fromLatin1(folder.Folder).replace(u'\\', u'/'));
    // Made separately because no PATH key names it; DATA itself was made in the loop above.
    MakeFolder(root, QStringLiteral("DATA/Images"));
}

} // namespace

// The report templates the program ships (forms/), beside any the folder already holds.
void WriteDemoForms(const QString &formsFolder)
{
    // The templates are Qt resources inside the program. The iterator runs without the
    // Subdirectories flag, so it yields just the files directly under :/forms; ClientOrders,
    // Invoices and orders are handled by separate calls in WriteDemoInstallation. formsFolder must
    // exist already.
    QDirIterator shipped(QStringLiteral(":/forms"), QDir::Files);
    while (shipped.hasNext()) {
        const QString source = shipped.next();
        // Just the file name is kept from the resource path, so :/forms/A.fr3 would become A.fr3
        // in the target folder.
        const QString target = QDir(formsFolder).filePath(QFileInfo(source).fileName());
        if (QFileInfo::exists(target))
            continue;   // an installation's own template is never replaced
        QFile file(source);
        if (!file.open(QIODevice::ReadOnly))
            throw Exception(QStringLiteral("Can not read %1: %2").arg(source, file.errorString()));
        WriteText(target, file.readAll());
    }
}

// Each figure goes to the writers that take it: Products and RestLocations to the stock data,
// where they multiply, JournalDays and TicketsPerDay to the journals, YearReports to the extra
// report groups. Designated initializers have to keep the order in which TDemoScale declares its
// members.
TDemoScale BigShopScale()
{
    // 1,920 tickets a day over the 365 days of a year: 700,800 tickets; 50,000 products at 20
    // locations: 1,000,000 stock rest rows.
    return {.Products = 50'000, .Clients = 100'000, .JournalDays = 365, .TicketsPerDay = 1'920, .RestLocations = 20,
            .Promotions = 1'000, .Orders = 5'000, .YearReports = true};
}

// Runs straight through with no handler and no undo: the first exception ends it, leaving a partly
// filled folder. Every path is built from root, and where a writer takes several folders the same
// one may be passed more than once, since the data, retail, configuration and results folders are
// all DATA here. Dates count from the day of the run, so two runs on different days give different
// data.
void WriteDemoInstallation(const QString &folder, const TDemoScale &scale)
{
    const QDir root(folder);
    // The dot stands for root itself, so a target folder that does not exist yet is created with
    // its parents.
    MakeFolder(root, QStringLiteral("."));
    // Has to precede the first WriteText into DATA and the copying into FORMS, which expect the
    // folders to be there.
    MakeDataFolders(root);
    // Written early because a later step adds to it: WriteDemoHelp sets its TallricHelp section in
    // this file, and as WriteText truncates, writing Sales.ini after that would lose the entry.
    // Its Orders section names OrderImport.csv relative to itself, which is why that file is put
    // in root too.
    WriteText(root.filePath(QStringLiteral("Sales.ini")), SalesIni());
    // The shop's standing order beside it, which the order from history adds: PLU and packages; the
    // scanner list still holds a product the shop no longer sells.
    WriteText(root.filePath(QStringLiteral("OrderImport.csv")), "1011;2\r\n1020;1\r\n1040;3\r\n1999;1\r\n");
    WriteText(root.filePath(QStringLiteral("DATA/Tallric.mld")), DemoDictionary());
    // FORMS is the folder FormsDir names. This copies the top level of the shipped templates; the
    // calls below name the subfolders one at a time.
    WriteDemoForms(root.filePath(QStringLiteral("FORMS")));
    // A second customer order form beside "trOrder.fr3": the order editor's print menu.
    WriteShippedForms(QStringLiteral(":/forms/ClientOrders"), root.filePath(QStringLiteral("FORMS/ClientOrders")));
    // A second invoice form beside "trInvoice.fr3": the invoice editor's print menu.
    WriteShippedForms(QStringLiteral(":/forms/Invoices"), root.filePath(QStringLiteral("FORMS/Invoices")));
    // The supplier order forms (the orders page's print menu) and their product-list template.
    WriteShippedForms(QStringLiteral(":/forms/orders"), root.filePath(QStringLiteral("FORMS/orders")));
    WriteShippedForms(QStringLiteral(":/forms/orders/orderList"), root.filePath(QStringLiteral("FORMS/orders/orderList")));
    WriteDemoProductLists(root.filePath(QStringLiteral("FORMS")));
    WriteDemoReportGroupForms(root.filePath(QStringLiteral("FORMS")));
    WriteDemoTicketDefinition(root.filePath(QStringLiteral("DATA")));   // the configuration folder
    WriteDemoKeyGen(root.filePath(QStringLiteral("DATA")));
    WriteDemoUsers(root.filePath(QStringLiteral("DATA")));
    WriteDemoAccess(root.filePath(QStringLiteral("DATA")), root.filePath(QStringLiteral("AUTOMATION")),
                    root.filePath(QStringLiteral("ACCESS")));
    WriteDemoUserData(root.filePath(QStringLiteral("DATA")), root.filePath(QStringLiteral("ACCESS")));
    // Comes before the groups, whose writer works on the GROUPS.DBF made here. The same
    // scale.Products goes to WriteDemoStockData further down, so that products and stock rests are
    // sized from one number.
    WriteDemoProducts(root.filePath(QStringLiteral("DATA")), scale.Products);
    // The configuration folder is the data folder. Before the groups, which print to its functions.
    WriteDemoTillConfig(root.filePath(QStringLiteral("DATA")));
    // Opens TEMPLATE.DBF and TEMPDETAIL.DBF without creating them, so it has to stay behind
    // WriteDemoTillConfig.
    WriteDemoHwConfig(root.filePath(QStringLiteral("DATA")));
    // Data folder first, retail folder second; both are DATA because SalesDir and RetailDir are.
    WriteDemoGroups(root.filePath(QStringLiteral("DATA")), root.filePath(QStringLiteral("DATA")));
    WriteDemoConceptPrices(root.filePath(QStringLiteral("DATA")), QDate::currentDate());
    // The retail folder is the data folder.
    WriteDemoSelectors(root.filePath(QStringLiteral("DATA")));
    WriteDemoProductSideTables(root.filePath(QStringLiteral("DATA")), root.filePath(QStringLiteral("STOCK")));
    // Stock rest, cost prices and a month of stock actions; the terrace gate's entrance journals,
    // admission sold as the bistro's product 2100. Retail, entrance and results folder: DATA.
    WriteDemoStockData(root.filePath(QStringLiteral("STOCK")), root.filePath(QStringLiteral("DATA")),
                       root.filePath(QStringLiteral("DATA")), QDate::currentDate(), scale.Products, scale.RestLocations);
    WriteDemoEntranceData(root.filePath(QStringLiteral("DATA")), root.filePath(QStringLiteral("DATA")), QDate::currentDate(), 2100);
    // Gets the same location count as WriteDemoStockData above, 20 with BigShopScale. Passing
    // different numbers would size the stock rests and the locations differently.
    WriteDemoStockLocations(root.filePath(QStringLiteral("STOCK")), scale.RestLocations);
    WriteDemoTransfers(root.filePath(QStringLiteral("STOCK")), root.filePath(QStringLiteral("DATA")), QDate::currentDate());
    WriteDemoStockCounts(root.filePath(QStringLiteral("STOCK")), root.filePath(QStringLiteral("DATA")),
                         root.filePath(QStringLiteral("DATA")), QDate::currentDate());
    WriteDemoStockLimits(root.filePath(QStringLiteral("STOCK")), root.filePath(QStringLiteral("DATA")));
    // The retail folder and the counters' folder are the data folder.
    WriteDemoPromotionRules(root.filePath(QStringLiteral("DATA")), root.filePath(QStringLiteral("DATA")));
    WriteDemoPriceBarcodes(root.filePath(QStringLiteral("DATA")));
    WriteDemoProductTexts(root.filePath(QStringLiteral("DATA")));
    WriteDemoPackages(root.filePath(QStringLiteral("DATA")), root.filePath(QStringLiteral("DATA")));
    WriteDemoValidityTables(root.filePath(QStringLiteral("DATA")), root.filePath(QStringLiteral("STOCK")),
                            root.filePath(QStringLiteral("CLIENTS")));
    // After the rule sets and the validity tables; the retail folder is the data folder.
    WriteDemoPromotions(root.filePath(QStringLiteral("DATA")), root.filePath(QStringLiteral("DATA")), QDate::currentDate(),
                        scale.Promotions);
    // After the validity tables and the counters: the accounts' own rows in both.
    WriteDemoAccounts(root.filePath(QStringLiteral("DATA")));
    WriteDemoCards(root.filePath(QStringLiteral("DATA")));
    WriteDemoUserList(root.filePath(QStringLiteral("DATA")));
    WriteDemoPayments(root.filePath(QStringLiteral("DATA")));
    WriteDemoRepCards(root.filePath(QStringLiteral("DATA")), QDate::currentDate());
    WriteDemoClients(root.filePath(QStringLiteral("CLIENTS")), root.filePath(QStringLiteral("LOG")), QDate::currentDate(),
                     scale.Clients);
    WriteDemoClientSelections(root.filePath(QStringLiteral("CLIENTS")));
    // The folders match MailTeplatesDir, EMailTemplatesDir and SMSTemplatesDir, written with
    // forward slashes here as Qt paths. MAILING/Output is made by MakeDataFolders but is not
    // passed to this call.
    WriteDemoMailingTemplates(root.filePath(QStringLiteral("MAILING/Templates")), root.filePath(QStringLiteral("MAILING/EMail")),
                              root.filePath(QStringLiteral("MAILING/SMS")));
    WriteDemoClientDetails(root.filePath(QStringLiteral("CLIENTS")), root.filePath(QStringLiteral("DATA")));
    WriteDemoLinkedProducts(root.filePath(QStringLiteral("DATA")), root.filePath(QStringLiteral("DATA")));
    WriteDemoTableLayout(root.filePath(QStringLiteral("DATA")));
    WriteDemoTableLocations(root.filePath(QStringLiteral("DATA")));
    WriteDemoKeyboards(root.filePath(QStringLiteral("DATA")));
    WriteDemoSharedTables(root.filePath(QStringLiteral("DATA")));
    WriteDemoKeyImages(root.filePath(QStringLiteral("DATA")));
    WriteDemoFunctions(root.filePath(QStringLiteral("DATA")));
    WriteDemoChoices(root.filePath(QStringLiteral("DATA")));
    WriteDemoPaymentTillLinks(root.filePath(QStringLiteral("DATA")));
    // The closed days' journals lie in day folders of the results folder, which is the data folder,
    // beside the running day's live tables.
    WriteDemoJournal(root.filePath(QStringLiteral("DATA")), QDate::currentDate(), scale.JournalDays, 10, DemoArchiveFormat,
                     scale.TicketsPerDay);
    // Takes the date but no scale, so TicketsPerDay sizes the closed days' journals and not this
    // step.
    WriteDemoDayData(root.filePath(QStringLiteral("DATA")), QDate::currentDate());
    WriteDemoChangeLog(root.filePath(QStringLiteral("DATA")));
    WriteDemoReportValues(root.filePath(QStringLiteral("DATA")));
    // MENUS is the folder of the DoduZadodDir key; the production step below is given it too.
    WriteDemoMenus(root.filePath(QStringLiteral("MENUS")), root.filePath(QStringLiteral("DATA")), QDate::currentDate());
    WriteDemoProduction(root.filePath(QStringLiteral("DATA")), root.filePath(QStringLiteral("STOCK")), root.filePath(QStringLiteral("MENUS")),
                        root.filePath(QStringLiteral("DATA")), QDate::currentDate());
    // Gets root, not DATA: it adds the help section to the Sales.ini written there at the start
    // and puts the Manuals folder beside it.
    WriteDemoHelp(root.path());
    // IMPORT is not in DemoFolders, so MakeDataFolders has not made it and Sales.ini has no PATH
    // key for it.
    WriteDemoNewPrices(root.path(), root.filePath(QStringLiteral("DATA")), root.filePath(QStringLiteral("IMPORT")), QDate::currentDate());
    WriteDemoPurchasePrices(root.filePath(QStringLiteral("DATA")), root.filePath(QStringLiteral("DATA")),
                            root.filePath(QStringLiteral("IMPORT")), QDate::currentDate());
    // Orders precede the deliveries and the supplier invoices, and all three get the DATA and
    // STOCK folders. Of the three, just the orders follow the scale: 5,000 with BigShopScale.
    WriteDemoOrders(root.filePath(QStringLiteral("DATA")), root.filePath(QStringLiteral("STOCK")), QDate::currentDate(), scale.Orders);
    WriteDemoDeliveries(root.filePath(QStringLiteral("DATA")), root.filePath(QStringLiteral("STOCK")));
    WriteDemoSupplierInvoices(root.filePath(QStringLiteral("DATA")), root.filePath(QStringLiteral("STOCK")));
    WriteDemoMenuExtras(root.filePath(QStringLiteral("DATA")), root.filePath(QStringLiteral("DATA")));
    // After the menus, the recipes and the extra information: the plates and their printed cards.
    WriteDemoPlates(root.path(), QDate::currentDate());
    // Gets DATA, whereas the Sales.ini of the earlier WriteText lies in root, one level up.
    WriteDemoSalesIni(root.filePath(QStringLiteral("DATA")));
    WriteDemoInvoiceTickets(root.filePath(QStringLiteral("DATA")), root.filePath(QStringLiteral("DATA")), QDate::currentDate());
    WriteDemoSalesDocuments(root.filePath(QStringLiteral("DATA")), root.filePath(QStringLiteral("DATA")), QDate::currentDate());
    WriteDemoReportCatalogue(root.filePath(QStringLiteral("DATA")));
    // After the catalogue, whose "This month" takes the exploitation reports.
    WriteDemoExploitation(root.filePath(QStringLiteral("DATA")));
    // Runs for scales that set YearReports, as BigShopScale does along with its 365 journal days;
    // for other scales the step is skipped and the report books are still written.
    if (scale.YearReports)
        WriteDemoBigShopReportGroups(root.filePath(QStringLiteral("DATA")));
    WriteDemoReportBooks(root.filePath(QStringLiteral("DATA")));
}
