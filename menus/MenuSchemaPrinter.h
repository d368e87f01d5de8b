#pragma once
#include <QDate>
#include <QString>
#include <QVariant>
#include <functional>

class TMenuSchema;
class TProductDescription;
class TProductInfo;
class TReport;
class QWidget;

// Prints, or shows in the preview, a menu schema through the forms folder's designs: the schedule
// of the rotation week chosen on the page ("MenuScheduleReport.fr3", the whole week or one
// weekday) and the menu of the rotation week in force today ("WeekMenuReport.fr3"). The designs
// get the days printed as "fxdsMaster" (SCHEMAID, WEEK, DAY) and each day's dishes as
// "fxdsDetail"; product names, articles, prices, section names and extra product information
// come from the value lookup, by the PLU and SECTION of the dish being printed.
class TMenuSchemaPrinter {
public:
    static const QString ScheduleReportName;
    static const QString WeekMenuReportName;

    // `description` (not owned) gives the product names in the page's language.
    TMenuSchemaPrinter(QWidget *owner, TProductDescription *description);

    // `day`: 0 (Monday) to 6, or -1 for the whole week.
    void PrintMenuSchedule(TMenuSchema *schema, bool toPrinter, int day);
    void PrintCurrentMenu(TMenuSchema *schema, bool toPrinter);
    // Whether the design exists; else the error box naming it.
    static bool CheckReportExist(const QString &file);
    // The rotation week (from 0) a schema serves in the week of `today`.
    static int CurrentWeekOf(const TMenuSchema &schema, const QDate &today);

    // The value the lookup answers for a name the design asks for; false when it has none.
    bool LookupValue(TReport &report, const QString &name, QVariant &value);

    // The day the prints count from; today unless a caller sets another.
    QDate Today = QDate::currentDate();
    // Prints or previews the prepared report; a caller may send it elsewhere (a file).
    std::function<void(TReport &report, bool toPrinter)> Output;

private:
    void Print(const QString &reportName, const QString &masterSql, const QString &detailSql, const QVariantMap &params,
               const std::function<void(TReport &)> &variables, bool toPrinter);
    TProductInfo *CurrentProduct(TReport &report);

    TProductDescription *FDescription;
    TMenuSchema *FSchema = nullptr;
    QString FReportFile;
    TProductInfo *CurrentProdInfo = nullptr;
};
