/*
 * Prints or previews the dishes of one week of a menu schema through a report design. The two
 * public print methods choose the week, the queries and the report variables; Print reads the
 * rows, opens the design and passes the report to Output. While the report runs it asks
 * LookupValue for names, which answers from the schema, the product of the current detail row and
 * the settings. FSchema, FReportFile and CurrentProdInfo carry that context, so they must be set
 * before the report is opened.
 */
#include "menus/MenuSchemaPrinter.h"

#include "core/DravikData.h"
#include "core/MessageBoxes.h"
#include "core/ReportOpener.h"
#include "foundation/LanguageManager.h"
#include "foundation/logging.h"
#include "menus/DetailRowsPerMaster.h"
#include "menus/MenuSchema.h"
#include "menus/MenuTables.h"
#include "menus/MenuStructure.h"
#include "menus/ProductDescription.h"
#include "menus/XtraProdInfoVariableHandler.h"
#include "platform/db/Query.h"
#include "platform/os/Exception.h"
#include "platform/report/Report.h"
#include "products/ProductsList.h"

#include <QFileInfo>
#include <QMessageBox>

namespace MenuSchemaPrinterDetail {

const QString MasterName = QStringLiteral("fxdsMaster");
const QString DetailName = QStringLiteral("fxdsDetail");

// Ends the path in one slash so that a file name can follow. An empty path stays empty, since a
// lone slash would mean the root folder.
QString FormsFolder()
{
    const QString path = DravikSettings().FormsPath;
    return path.isEmpty() || path.endsWith(u'/') ? path : path + u'/';
}

// Opens a query of the menu folder; a query that fails leaves its rows empty, and the report
// prints what could be read.
std::shared_ptr<TReportMemTable> QueryRows(const QString &sql, const QVariantMap &params)
{
    try {
        auto query = MenuTables::Statement(DravikSettings().DoduZadodPath, sql, params);
        query->Open();
        return TReportMemTable::FromQuery(*query);
    } catch (const Exception &error) {
        Logger()->LogError(CanNotText(QStringLiteral("read the menu schedule"), error.Message()));
        return std::make_shared<TReportMemTable>();
    }
}

// Qt numbers Monday 1 and Sunday 7, so a Thursday goes back 3 days, a Sunday 6 and a Monday none.
QDate MondayOf(const QDate &date)
{
    return date.addDays(1 - date.dayOfWeek());
}

} // namespace MenuSchemaPrinterDetail

using namespace MenuSchemaPrinterDetail;

const QString TMenuSchemaPrinter::ScheduleReportName = QStringLiteral("MenuScheduleReport.fr3");
const QString TMenuSchemaPrinter::WeekMenuReportName = QStringLiteral("WeekMenuReport.fr3");

// Output can be replaced to send the report elsewhere; the default uses `owner` when the report is
// shown, so that widget must still exist then. `description` may be null, in which case
// LookupValue prints the product's long name.
TMenuSchemaPrinter::TMenuSchemaPrinter(QWidget *owner, TProductDescription *description)
    : Output([owner](TReport &report, bool toPrinter) { report.PrintOrPreview(toPrinter, owner); }),
      FDescription(description)
{
}

// An empty result from ReportFileName means that the design was not found. The user is told here,
// so Print can simply stop.
bool TMenuSchemaPrinter::CheckReportExist(const QString &file)
{
    if (!ReportFileName(file, FormsFolder()).isEmpty())
        return true;
    MessageBoxes::ShowError(Translate(QStringLiteral("Reportfile \"%1\" doesn't exist. Check the FormsPath in Sales.ini")).arg(QFileInfo(file).fileName()),
                            QMessageBox::Ok);
    return false;
}

// Zero-based week of the rotation, counted from Monday to Monday so that a start in midweek does
// not shift it. Start on Wednesday 3 January 2024, today Sunday 14 January, length 2: the Mondays
// are 7 days apart, which gives week 1. A length below 1 counts as 1, which avoids dividing by
// zero.
int TMenuSchemaPrinter::CurrentWeekOf(const TMenuSchema &schema, const QDate &today)
{
    const qint64 weeks = MondayOf(schema.ValidFrom()).daysTo(MondayOf(today)) / 7;
    const int length = std::max(1, schema.Length());
    // C++ keeps the sign of a remainder, so a date before the start needs the extra step: one week
    // early with length 4 gives -1, then 3, the last week of the rotation.
    return int(((weeks % length) + length) % length);
}

// Prints the schema's active period, not the week of today. A negative `day` prints all its days;
// 0 or higher adds a condition to the master query, and the detail rows follow from the days found
// there.
void TMenuSchemaPrinter::PrintMenuSchedule(TMenuSchema *schema, bool toPrinter, int day)
{
    if (!schema)
        return;
    const QString daySelection = day >= 0 ? QStringLiteral(" and menuschdtl.\"day\" = :day") : QString();
    QVariantMap params{{QStringLiteral("schemaid"), schema->ID()}, {QStringLiteral("week"), schema->ActivePeriod()}};
    if (day >= 0)
        params.insert(QStringLiteral("day"), day);
    FSchema = schema;
    Print(ScheduleReportName,
          QStringLiteral("select distinct schemaid, week, menuschdtl.\"day\" from menuschdtl where schemaid = :schemaid and week = :week%1 "
                         "order by menuschdtl.\"day\"").arg(daySelection),
          QStringLiteral("select * from menuschdtl where schemaid = :schemaid and week = :week and menuschdtl.\"day\" = :day order by section"),
          params,
          [this, schema](TReport &report) {
              // Periods are stored from 0 and printed from 1, so the first one prints as 1.
              report.SetVariable(QStringLiteral("Period"), schema->ActivePeriod() + 1);
              report.SetVariable(QStringLiteral("Geldigvanaf"), schema->ValidFrom());
              // Qt gives the ISO week, so 31 December 2024 prints as week 1.
              report.SetVariable(QStringLiteral("WeekNum"), Today.weekNumber());
          },
          toPrinter);
}

// Takes the week that the rotation has reached today, whatever period is active in the schema, and
// prints all its days.
void TMenuSchemaPrinter::PrintCurrentMenu(TMenuSchema *schema, bool toPrinter)
{
    if (!schema)
        return;
    const int week = CurrentWeekOf(*schema, Today);
    FSchema = schema;
    Print(WeekMenuReportName,
          QStringLiteral("select distinct schemaid, week, menuschdtl.\"day\" from menuschdtl where schemaid = :schemaid and week = :week "
                         "order by menuschdtl.\"day\""),
          QStringLiteral("select * from menuschdtl where schemaid = :schemaid and week = :week and menuschdtl.\"day\" = :day order by section"),
          {{QStringLiteral("schemaid"), schema->ID()}, {QStringLiteral("week"), week}},
          [this, schema, week](TReport &report) {
              const QDate monday = MondayOf(Today);
              report.SetVariable(QStringLiteral("Period"), week + 1);
              report.SetVariable(QStringLiteral("Geldigvanaf"), schema->ValidFrom());
              report.SetVariable(QStringLiteral("WeekNum"), Today.weekNumber());
              // The dates printed are those of the calendar week around today: for Thursday 16 May
              // 2024 they are 13 and 19 May.
              report.SetVariable(QStringLiteral("Startdate"), monday);
              report.SetVariable(QStringLiteral("Enddate"), monday.addDays(6));
          },
          toPrinter);
}

// Runs the master query once and the detail query once for each master row, so three days take
// four queries. The detail tables are kept in the order of the master rows, which is what ties
// them together. Nothing is output when the design is not found or does not open.
void TMenuSchemaPrinter::Print(const QString &reportName, const QString &masterSql, const QString &detailSql, const QVariantMap &params,
                               const std::function<void(TReport &)> &variables, bool toPrinter)
{
    if (!CheckReportExist(reportName))
        return;
    FReportFile = reportName;
    // Forgets the product of an earlier report; otherwise CurrentProduct could return it for a
    // report that has no PLU yet.
    CurrentProdInfo = nullptr;
    auto master = QueryRows(masterSql, params);
    auto detail = std::make_shared<TDetailRowsPerMaster>();
    const int schemaField = master->FieldIndex(QStringLiteral("schemaid"));
    const int weekField = master->FieldIndex(QStringLiteral("week"));
    const int dayField = master->FieldIndex(QStringLiteral("day"));
    for (int row = 0; row < master->RowCount(); ++row)
        detail->Rows.push_back(QueryRows(detailSql, {{QStringLiteral("schemaid"), master->Value(row, schemaField)},
                                                     {QStringLiteral("week"), master->Value(row, weekField)},
                                                     {QStringLiteral("day"), master->Value(row, dayField)}}));
    // Keeps at least one table in the list, even when the week has no dishes.
    if (detail->Rows.empty())
        detail->Rows.push_back(std::make_shared<TReportMemTable>());

    TReport report;
    const bool opened = openReport(ReportFileName(reportName, FormsFolder()), report, [&](const QString &, TReport &r) {
        r.SetDataSet(MasterName, master);
        r.SetDataSet(DetailName, detail);
        // Set before the installation's settings, so a setting that is not empty also replaces a
        // value given here under the same name.
        variables(r);
        // The installation's settings of the design's own variables win over the design.
        if (const TDravikData *data = DravikData())
            for (const auto &[name, expression] : r.Template().Variables)
                if (const QString setting = data->GetFormSectionValue(FReportFile, name); !setting.isEmpty())
                    r.SetVariable(name, setting);
        // The lookup holds on to this printer and to the report by reference, so both must exist
        // for as long as the report asks for values.
        r.SetValueLookup([this, &r](const QString &name, QVariant &value) { return LookupValue(r, name, value); });
    });
    if (opened && Output)
        Output(report, toPrinter);
}

// Takes the PLU from the current detail row, or else from the report's CurrentPLU variable. With
// neither, the last product found stays current. Text that is not a number is sought as -1.
TProductInfo *TMenuSchemaPrinter::CurrentProduct(TReport &report)
{
    QVariant plu = report.CurrentValue(DetailName, QStringLiteral("PLU"));
    if (!plu.isValid())
        plu = report.Variable(QStringLiteral("CurrentPLU"));
    if (!plu.isValid() || plu.toString().trimmed().isEmpty())
        return CurrentProdInfo;
    bool ok = false;
    int number = plu.toString().trimmed().toInt(&ok);
    if (!ok)
        number = -1;
    // The product is sought again only when the number changes, as many names are looked up for
    // one row. An unknown number clears the last product, so its data cannot appear on the wrong
    // dish.
    if (!CurrentProdInfo || CurrentProdInfo->PLU() != number)
        CurrentProdInfo = ProductsList() ? ProductsList()->SeekProduct(number) : nullptr;
    return CurrentProdInfo;
}

// The first match wins, and names handled with a product fall through when there is none. The
// report variable is the starting value, kept if nothing better turns up. False tells the report
// that no value was found.
bool TMenuSchemaPrinter::LookupValue(TReport &report, const QString &name, QVariant &value)
{
    value = report.Variable(name);
    TProductInfo *product = CurrentProduct(report);
    auto is = [&name](const char *text) { return name.compare(QLatin1String(text), Qt::CaseInsensitive) == 0; };
    if (is("SchemaName")) {
        value = FSchema ? FSchema->Name() : QString();
        return true;
    }
    if (is("Article") && product) {
        value = product->Article;
        return true;
    }
    if (is("Sectienaam")) {
        QVariant section = report.CurrentValue(DetailName, QStringLiteral("SECTION"));
        if (!section.isValid())
            section = report.Variable(QStringLiteral("CurrentSection"));
        value = FSchema && section.isValid() ? FSchema->GetSectionName(section.toInt()) : QString();
        return true;
    }
    if (is("Description") && product) {
        value = FDescription ? FDescription->GetLocalizedProductName(product->PLU(), product->LongName) : product->LongName;
        return true;
    }
    if (name.size() == 6 && name.contains(QLatin1String("Price")) && product) {
        // The sixth character chooses the price level: "Price2" gives level 2, and a name without
        // a digit there, such as "Prices", gives level 1. The length test before this makes
        // position 5 valid.
        const int level = name.at(5).isDigit() ? name.at(5).digitValue() : 1;
        const int conceptId = FSchema ? FSchema->ConceptId() : 0;
        value = DishPrice(*product, level, QDate(), conceptId).ToDouble();
        return true;
    }
    if (product)
        if (TXtraProdInfoVariableHandler *extra = XtraProdInfoVariableHandler())
            if (const QVariant info = extra->GetValue(product, name); info.isValid()) {
                value = info;
                return true;
            }
    // Comes last, so a setting cannot replace the schema and product values above, but it does win
    // over the report variable read at the start.
    if (const TDravikData *data = DravikData())
        if (const QString setting = data->GetFormSectionValue(FReportFile, name); !setting.isEmpty())
            value = setting;
    return value.isValid();
}
