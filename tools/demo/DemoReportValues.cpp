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
    });
}
