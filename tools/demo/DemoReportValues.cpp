#include "tools/demo/DemoReportValues.h"

#include "reports/framework/ReportValue.h"
#include "reports/framework/tests/ReportValuesWriter.h"

void WriteDemoReportValues(const QString &dataFolder)
{
    const QString money = QStringLiteral("#,##0.00");
    const QString percent = QStringLiteral("0.00\" %\"");
    const QString averageTicket = QStringLiteral(
        "function AvgTicket(Cell: TSalesCell): Currency;\r\n"
        "begin\r\n"
        "  if (Cell = nil) or (Cell.TicketCount = 0) then\r\n"
        "    Result := 0\r\n"
        "  else\r\n"
        "    Result := Cell.Amount / Cell.TicketCount;\r\n"
        "end;\r\n");
    const QString preparationTime = QStringLiteral(
        "function PreparationTime(Cell: TSalesCell): Double;\r\n"
        "begin\r\n"
        "  { six minutes of kitchen time per item sold, in days }\r\n"
        "  if Cell = nil then\r\n"
        "    Result := 0\r\n"
        "  else\r\n"
        "    Result := Cell.Qty * 6 / 1440;\r\n"
        "end;\r\n");
    const QString averagePayment = QStringLiteral(
        "function AvgPayment(Cell: TFinCell): Currency;\r\n"
        "begin\r\n"
        "  if (Cell = nil) or (Cell.Qty = 0) then\r\n"
        "    Result := 0\r\n"
        "  else\r\n"
        "    Result := Cell.Amount / Cell.Qty;\r\n"
        "end;\r\n");
    const QString sellThrough = QStringLiteral(
        "function SellThrough(Cell: TStockCell): Currency;\r\n"
        "begin\r\n"
        "  { the share of the stock at hand in the period that was sold }\r\n"
        "  if (Cell = nil) or (Cell.StartQty + Cell.DeliveredQty + Cell.MoveToQty <= 0) then\r\n"
        "    Result := 0\r\n"
        "  else\r\n"
        "    Result := Cell.SoldQty * 100 / (Cell.StartQty + Cell.DeliveredQty + Cell.MoveToQty);\r\n"
        "end;\r\n");
    WriteReportValuesTable(dataFolder, {
        {1, dkSales, QStringLiteral("Amount"), QStringLiteral("Amount"), false, true, QStringLiteral("$"), money, 90},
        {2, dkSales, QStringLiteral("Amount excl. VAT"), QStringLiteral("AmountExcl"), false, true, QStringLiteral("$"), money, 90},
        {3, dkSales, QStringLiteral("VAT"), QStringLiteral("VatAmount"), false, true, QStringLiteral("$"), money},
        {4, dkSales, QStringLiteral("Cost"), QStringLiteral("Cost"), false, true, QStringLiteral("$"), money},
        {5, dkSales, QStringLiteral("Profit"), QStringLiteral("Profit"), false, true, QStringLiteral("$"), money},
        {6, dkSales, QStringLiteral("Discount"), QStringLiteral("Discount"), false, true, QStringLiteral("$"), money},
        {7, dkSales, QStringLiteral("Quantity"), QStringLiteral("Qty"), false, true, QStringLiteral("I")},
        {8, dkSales, QStringLiteral("Tickets"), QStringLiteral("TicketCount"), false, true, QStringLiteral("I")},
        {9, dkSales, QStringLiteral("Couverts"), QStringLiteral("Couverts"), false, true, QStringLiteral("I")},
        {10, dkSales, QStringLiteral("Share of amount"), QStringLiteral("AmountPercent"), false, true, QStringLiteral("$"), percent, 70},
        {11, dkSales, QStringLiteral("Share of profit"), QStringLiteral("ProfitPercent"), false, true, QStringLiteral("$"), percent, 70},
        {12, dkSales, QStringLiteral("Average ticket"), QStringLiteral("AvgTicket"), false, false, QStringLiteral("$"), money, 0,
         averageTicket, false},
        {13, dkSales, QStringLiteral("Preparation time"), QStringLiteral("PreparationTime"), false, false, QStringLiteral("@"),
         QString(), 70, preparationTime, true},
        {14, dkFinance, QStringLiteral("Amount"), QStringLiteral("Amount"), false, true, QStringLiteral("$"), money, 90},
        {15, dkFinance, QStringLiteral("Payments"), QStringLiteral("Qty"), false, true, QStringLiteral("I")},
        {16, dkFinance, QStringLiteral("Average payment"), QStringLiteral("AvgPayment"), false, false, QStringLiteral("$"),
         money, 110, averagePayment, false},
        {17, dkStock, QStringLiteral("Stock at start"), QStringLiteral("StartQty"), false, true, QStringLiteral("I")},
        {18, dkStock, QStringLiteral("Sold"), QStringLiteral("SoldQty"), false, true, QStringLiteral("I")},
        {19, dkStock, QStringLiteral("Stock at end"), QStringLiteral("EndQty"), false, true, QStringLiteral("I")},
        {20, dkStock, QStringLiteral("Stock value"), QStringLiteral("EndAmount"), false, true, QStringLiteral("$"), money, 90},
        {21, dkStock, QStringLiteral("Sell-through"), QStringLiteral("SellThrough"), false, false, QStringLiteral("$"),
         percent, 80, sellThrough, false},
        // The movements between the stock at start and at end: start + delivered + transferred in
        // + corrected - sold - transferred out = end.
        {22, dkStock, QStringLiteral("Delivered"), QStringLiteral("DeliveredQty"), false, true, QStringLiteral("I")},
        {23, dkStock, QStringLiteral("Transferred in"), QStringLiteral("MoveToQty"), false, true, QStringLiteral("I")},
        {24, dkStock, QStringLiteral("Transferred out"), QStringLiteral("MoveFromQty"), false, true, QStringLiteral("I")},
        {25, dkStock, QStringLiteral("Corrected"), QStringLiteral("CorrectedQty"), false, true, QStringLiteral("I")},
        {32, dkEntrances, QStringLiteral("Entrances"), QStringLiteral("Entrances"), false, true, QStringLiteral("I")},
        {33, dkEntrances, QStringLiteral("Visitors"), QStringLiteral("Visitors"), false, true, QStringLiteral("I")},
        {34, dkEntrances, QStringLiteral("Share of entrances"), QStringLiteral("EntrancesPercent"), false, true, QStringLiteral("$"), percent, 80},
        {35, dkEntrances, QStringLiteral("Share of visitors"), QStringLiteral("VisitorsPercent"), false, true, QStringLiteral("$"), percent, 80},
        {36, dkEntrances, QStringLiteral("Tickets sold"), QStringLiteral("Sold"), false, true, QStringLiteral("I")},
        {37, dkEntrances, QStringLiteral("Ticket amount"), QStringLiteral("Amount"), false, true, QStringLiteral("$"), money, 90},
        {38, dkEntrances, QStringLiteral("Ticket amount excl. VAT"), QStringLiteral("AmountExcl"), false, true, QStringLiteral("$"), money, 90},
        {39, dkEntrances, QStringLiteral("Last card"), QStringLiteral("Barcode"), false, true, QStringLiteral("A"), QString(), 90},
        {40, dkEntrances, QStringLiteral("Last date"), QStringLiteral("Date"), false, true, QStringLiteral("A"), QString(), 80},
        {41, dkEntrances, QStringLiteral("Last time"), QStringLiteral("Time"), false, true, QStringLiteral("A"), QString(), 70},
        {42, dkPerconnel, QStringLiteral("Start"), QStringLiteral("StartTime"), false, true, QStringLiteral("T"), QString(), 150},
        {43, dkPerconnel, QStringLiteral("End"), QStringLiteral("EndTime"), false, true, QStringLiteral("T"), QString(), 150},
        {44, dkPerconnel, QStringLiteral("Hours"), QStringLiteral("WorkTime"), false, true, QStringLiteral("@"), QString(), 60},
        {45, dkPerconnel, QStringLiteral("Salary"), QStringLiteral("Salary"), false, true, QStringLiteral("$"), money, 80},
        {46, dkPerconnel, QStringLiteral("Share of hours"), QStringLiteral("TimePercent"), false, true, QStringLiteral("$"), percent, 100},
        {47, dkRepCards, QStringLiteral("Budget at start"), QStringLiteral("StartBudget"), false, true, QStringLiteral("$"), money, 100},
        {48, dkRepCards, QStringLiteral("Budget at end"), QStringLiteral("EndBudget"), false, true, QStringLiteral("$"), money, 100},
        {49, dkRepCards, QStringLiteral("Amount"), QStringLiteral("Amount"), false, true, QStringLiteral("$"), money, 90},
        {50, dkRepCards, QStringLiteral("Tickets"), QStringLiteral("TicketCount"), false, true, QStringLiteral("I")},
        {51, dkRepCards, QStringLiteral("Share of amount"), QStringLiteral("AmountPercent"), false, true, QStringLiteral("$"), percent, 100},
    });
}
