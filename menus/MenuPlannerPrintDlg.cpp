/*
 * Asks for a date range, print form and language, then feeds a report with the planned dishes of
 * each day in the range. Preview and Print differ only in the FToPrinter flag they set before
 * MakeReport runs the dialog and DoReport builds the report. The report pulls its data through
 * callbacks over nested bands of days, sections and products. These callbacks share one cursor,
 * made of FDayIndex, FSectionIndex, FProductIndex and the collected FLines, and GetValue answers
 * field names from wherever that cursor stands. The outer band must therefore be positioned before
 * the inner one starts.
 */
#include "menus/MenuPlannerPrintDlg.h"

#include "core/DateRange.h"
#include "core/DravikData.h"
#include "core/ReportOpener.h"
#include "foundation/DateTimeFormat.h"
#include "foundation/LanguageManager.h"
#include "foundation/logging.h"
#include "menus/FormLoader.h"
#include "menus/MenuMaker.h"
#include "menus/MenuSectionEnabler.h"
#include "menus/MenuStructure.h"
#include "menus/MenuTables.h"
#include "menus/ProductDescription.h"
#include "menus/XtraProdInfoVariableHandler.h"
#include "platform/report/Report.h"
#include "products/ProductsList.h"

#include <QComboBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLocale>
#include <QPushButton>
#include <QVBoxLayout>

namespace MenuPlannerPrintDetail {

const QString DaysBand = QStringLiteral("DayData");
const QString SectionsBand = QStringLiteral("SectionData");
const QString ProductsBand = QStringLiteral("ProductData");

QString PlannerFormsFolder()
{
    const QString path = DravikSettings().FormsPath;
    // An empty path stays empty: adding the slash would turn it into "/", the file system root.
    // "forms" becomes "forms/", and "forms/" is left alone.
    return path.isEmpty() || path.endsWith(u'/') ? path : path + u'/';
}

// Searches the bands of all pages, ignoring case. DoReport uses the answer to choose between
// grouping dishes by section and listing a whole day at once.
bool HasBand(const TReportTemplate &design, const QString &name)
{
    for (const TReportPage &page : design.Pages)
        for (const TReportBand &band : page.Bands)
            if (band.Name.compare(name, Qt::CaseInsensitive) == 0)
                return true;
    return false;
}

int ProgramLanguage()
{
    const TDravikData *data = DravikData();
    // Without program data the language is 0, which LineValue treats as the language needing no
    // translated product texts.
    return data ? data->Language : 0;
}

// The edit is made without a parent; the form layout it is later added to hands it to the group
// box, which then owns it.
QDateEdit *PlannerDateEdit()
{
    auto *edit = new TDateBox;
    edit->setCalendarPopup(true);
    return edit;
}

} // namespace MenuPlannerPrintDetail

using namespace MenuPlannerPrintDetail;

const QString TMenuPlannerPrintDlg::DefaultDesign = QStringLiteral("MenuPlanner.fr3");

TMenuPlannerPrintDlg::TMenuPlannerPrintDlg(QWidget *owner)
    : TFormTallricDialog(owner),
      Output([this](TReport &report, bool toPrinter) { report.PrintOrPreview(toPrinter, parentWidget()); })
{
    setObjectName(QStringLiteral("MenuPlannerPrintDlg"));
    setWindowTitle(Translate(QStringLiteral("Menu planner")));
    FromEdit = PlannerDateEdit();
    FromEdit->setObjectName(QStringLiteral("FromEdit"));
    UntilEdit = PlannerDateEdit();
    UntilEdit->setObjectName(QStringLiteral("UntilEdit"));
    FormBox = new QComboBox;
    FormBox->setObjectName(QStringLiteral("FormBox"));
    LanguageBox = new QComboBox;
    LanguageBox->setObjectName(QStringLiteral("LanguageBox"));
    auto *range = new QGroupBox(Translate(QStringLiteral("Date range")));
    auto *rangeForm = new QFormLayout(range);
    rangeForm->addRow(Translate(QStringLiteral("From :")), FromEdit);
    rangeForm->addRow(Translate(QStringLiteral("Until :")), UntilEdit);
    auto *form = new QGroupBox(Translate(QStringLiteral("Print form")));
    auto *formForm = new QFormLayout(form);
    formForm->addRow(Translate(QStringLiteral("Print form :")), FormBox);
    formForm->addRow(Translate(QStringLiteral("Language :")), LanguageBox);
    OkButton = new QPushButton(Translate(QStringLiteral("OK")));
    OkButton->setDefault(true);
    CancelButton = new QPushButton(Translate(QStringLiteral("Cancel")));
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(OkButton);
    buttons->addWidget(CancelButton);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(range);
    layout->addWidget(form);
    layout->addLayout(buttons);
    connect(OkButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);

    ProductDescription = std::make_unique<TProductDescription>();
    ProductDescription->LoadLanguages();
    FFormLoader = std::make_unique<TFormLoader>(PlannerFormsFolder(), DefaultDesign);
    LanguageBox->addItems(ProductDescription->Languages());
    connect(LanguageBox, &QComboBox::currentIndexChanged, this, &TMenuPlannerPrintDlg::LanguageChosen);
    if (LanguageBox->count() > 0) {
        // The items were added before the signal was connected, so the selection of entry 0 went
        // unnoticed and has to be applied by hand. It also remains the choice when SetCMLanguage
        // finds no entry for the program's language.
        LanguageChosen(0);
        SetCMLanguage(ProgramLanguage());
    }
}

TMenuPlannerPrintDlg::~TMenuPlannerPrintDlg() = default;

int TMenuPlannerPrintDlg::DesignCount() const
{
    return FFormLoader->GetCount();
}

// Selects the entry whose language has this ID; an unknown ID leaves the selection as it was. Box
// index and ProductDescription index must stay aligned, as the box is filled from Languages() in
// order.
void TMenuPlannerPrintDlg::SetCMLanguage(int languageID)
{
    for (int index = 0; index < LanguageBox->count(); ++index)
        if (const TDescriptObject *language = ProductDescription->Language(index); language && language->ID() == languageID) {
            LanguageBox->setCurrentIndex(index);
            // setCurrentIndex emits nothing when the index is already current, so the language is
            // applied explicitly. When the index does change, it is applied twice with the same
            // result.
            LanguageChosen(index);
            return;
        }
}

void TMenuPlannerPrintDlg::LanguageChosen(int index)
{
    if (const TDescriptObject *language = ProductDescription->Language(index))
        ProductDescription->SetLanguageID(language->ID());
}

void TMenuPlannerPrintDlg::Preview(TDoduZadod &planner)
{
    FToPrinter = false;
    MakeReport(planner);
}

void TMenuPlannerPrintDlg::Print(TDoduZadod &planner)
{
    FToPrinter = true;
    MakeReport(planner);
}

// Keeps only a pointer to the planner, which must outlive any later use of this dialog's report
// methods. With no print form available it returns before showing the dialog.
void TMenuPlannerPrintDlg::MakeReport(TDoduZadod &planner)
{
    FDoduZadod = &planner;
    if (FFormLoader->GetCount() == 0)
        return;
    FromEdit->setDate(planner.Date());
    // Both ends are included, so six days on makes a full week: from the 3rd until the 9th.
    UntilEdit->setDate(planner.Date().addDays(6));
    FormBox->clear();
    // The box is refilled on each run in the loader's order, because its index is later passed to
    // GetFormFile.
    FormBox->addItems(FFormLoader->Descriptions());
    FormBox->setCurrentIndex(0);
    if (exec() != QDialog::Accepted)
        return;
    const QDate shown = planner.Date();
    DoReport(FFormLoader->GetFormFile(FormBox->currentIndex()), FromEdit->date(), UntilEdit->date());
    // Building the report calls GetDayMenu for the printed days, so the planner is put back on the
    // date it had before.
    planner.GetDayMenu(shown);
}

// Answers for the weekday of FDayIndex, counted from Monday as 0 to Sunday as 6, so the day must
// be set first. If the lookup throws a table error, it is logged and the section counts as on,
// which keeps its dishes in the print.
bool TMenuPlannerPrintDlg::SectionIsOff(int section) const
{
    try {
        return MenuSectionEnabler()->GetSectionEnabledState(section, FDayIndex.dayOfWeek() - 1) == esDisabled;
    } catch (const EMenuTableError &error) {
        Logger()->LogError(error.Message());
        return false;
    }
}

// Rebuilds FLines for FDayIndex and rewinds the product cursor. A negative section collects the
// whole day, for forms without a section band; otherwise just that section is read. The list is
// cleared first, so an invalid date or a day without a menu leaves no lines of an earlier day
// behind.
void TMenuPlannerPrintDlg::FillLines(int section)
{
    FLines.clear();
    FProductIndex = 0;
    TDayMenu *day = FDoduZadod && FDayIndex.isValid() ? FDoduZadod->GetDayMenu(FDayIndex) : nullptr;
    if (!day)
        return;
    const int weekday = FDayIndex.dayOfWeek() - 1;
    const int first = section < 0 ? 0 : section;
    const int last = section < 0 ? day->SectionCount() - 1 : section;
    for (int s = first; s <= last; ++s) {
        const TMenuSection *dishes = day->Section(s);
        // Switched-off sections are checked here only for a whole day; with a section band, the
        // section callbacks have already stepped over them.
        if (!dishes || (section < 0 && SectionIsOff(s)))
            continue;
        for (int i = 0; i < dishes->Count(); ++i) {
            const TMenuEntrance *dish = dishes->GetItem(i);
            // Dishes of products gone from the product list, or marked deleted, are not printed.
            if (!dish->Product() || dish->Product()->Deleted)
                continue;
            TActionChoice state = acSection;
            if (!FDoduZadod->ProductIsEnabled(s, dish->PLU(), weekday, state))
                continue;
            FLines.push_back({s, dish->Product(), dish->Qty(), dish->ConceptId()});
        }
    }
}

// Points into FLines, so the result is good only until the next FillLines. Gives nullptr once the
// cursor is past the last line or when the list is empty.
const TMenuPlannerPrintDlg::TLine *TMenuPlannerPrintDlg::CurrentLine() const
{
    return FProductIndex >= 0 && FProductIndex < int(FLines.size()) ? &FLines[size_t(FProductIndex)] : nullptr;
}

// Needs the planner set by MakeReport and returns false without it. The result tells whether the
// design was opened, not whether anything was output. The callbacks capture this dialog and the
// report is a local, so Output must be done with the report when it returns.
bool TMenuPlannerPrintDlg::DoReport(const QString &designFile, const QDate &from, const QDate &until)
{
    if (!FDoduZadod)
        return false;
    FFromDate = from;
    FUntilDate = until;
    FDayIndex = from;
    FSectionIndex = 0;
    FLines.clear();
    TReport report;
    const bool opened = openReport(designFile, report, [this](const QString &, TReport &r) {
        if (!HasBand(r.Template(), SectionsBand))
            FNoSections = true;
        auto days = std::make_shared<TReportRowSource>(TReportRowSource::TCallbacks{
            .First = [this] {
                FDayIndex = FFromDate;
                // Without a section band nothing else triggers the collecting, so the day itself
                // gathers its lines before the product band starts.
                if (FNoSections)
                    FillLines(-1);
            },
            .Next = [this] {
                FDayIndex = FDayIndex.addDays(1);
                // The day after the last one is not collected. For the 3rd until the 5th, the
                // third step sets the 6th, Eof turns true and no lines are fetched for it. An end
                // before the start gives no days at all.
                if (FNoSections && FDayIndex <= FUntilDate)
                    FillLines(-1);
            },
            .Eof = [this] { return !FDayIndex.isValid() || FDayIndex > FUntilDate; },
            .Value = [this](const QString &field) { return GetValue(field); },
        });
        auto sections = std::make_shared<TReportRowSource>(TReportRowSource::TCallbacks{
            .First = [this] {
                // Called for its effect on the planner, as the result is unused; it comes before
                // the sections are counted and tested for this day.
                FDoduZadod->GetDayMenu(FDayIndex);
                FSectionIndex = 0;
                // Skips leading sections that are off. If all are off, the index reaches
                // SectionsCount and Eof ends the band at once.
                while (FSectionIndex < FDoduZadod->SectionsCount() && SectionIsOff(FSectionIndex))
                    ++FSectionIndex;
            },
            .Next = [this] {
                ++FSectionIndex;
                while (FSectionIndex < FDoduZadod->SectionsCount() && SectionIsOff(FSectionIndex))
                    ++FSectionIndex;
            },
            .Eof = [this] { return FSectionIndex >= FDoduZadod->SectionsCount(); },
            .Value = [this](const QString &field) { return GetValue(field); },
        });
        auto products = std::make_shared<TReportRowSource>(TReportRowSource::TCallbacks{
            .First = [this] {
                // The lines of the whole day were already collected by the day band, so here the
                // cursor is only rewound.
                if (FNoSections)
                    FProductIndex = 0;
                else
                    FillLines(FSectionIndex);
            },
            .Next = [this] { ++FProductIndex; },
            .Eof = [this] { return FProductIndex >= int(FLines.size()); },
            .Value = [this](const QString &field) { return GetValue(field); },
        });
        r.SetBandRowSource(DaysBand, QStringLiteral("DaysDataSet"), days);
        if (!FNoSections)
            r.SetBandRowSource(SectionsBand, QStringLiteral("SectionsDataSet"), sections);
        r.SetBandRowSource(ProductsBand, QStringLiteral("ProdDataSet"), products);
        r.SetValueLookup([this](const QString &name, QVariant &value) {
            value = GetValue(name);
            return true;
        });
    });
    if (opened && Output)
        Output(report, FToPrinter);
    return opened;
}

// Week, day and section names are answered without a product line; other names need one and give
// an empty value when the cursor has none.
QVariant TMenuPlannerPrintDlg::GetValue(const QString &name)
{
    auto is = [&name](const char *text) { return name.compare(QLatin1String(text), Qt::CaseInsensitive) == 0; };
    if (!FDoduZadod)
        return {};
    if (is("WEEK_NR")) {
        return QStringLiteral("%1: %2 - %3")
            .arg(FDoduZadod->GetWeek())
            .arg(ProgramDateText(FDoduZadod->Date()), ProgramDateText(FDoduZadod->Date().addDays(6)));
    }
    if (is("DAY"))
        return FDayIndex;
    if (is("DAYNUMBER"))
        return FDayIndex.dayOfWeek() - 1;
    if (is("SECTION"))
        return FDoduZadod->GetSectionName(FSectionIndex);
    const TLine *line = CurrentLine();
    return line ? LineValue(*line, name) : QVariant();
}

QVariant TMenuPlannerPrintDlg::LineValue(const TLine &line, const QString &name)
{
    auto is = [&name](const char *text) { return name.compare(QLatin1String(text), Qt::CaseInsensitive) == 0; };
    const TProductInfo &product = *line.Product;
    // Prices are taken for the printed day and the dish's own concept, so one product can show
    // different prices within a report.
    auto price = [&](int level) { return DishPrice(product, level, FDayIndex, line.ConceptId).ToDouble(); };
    if (is("PLU"))
        return product.PLU();
    if (is("DESCRIPTION"))
        return ProgramLanguage() > 0 ? ProductDescription->GetLocalizedProductName(product.PLU(), product.LongName) : product.LongName;
    if (is("MEMO_FIELD") || is("MEMOFIELD"))
        return ProgramLanguage() > 0 ? ProductDescription->GetLocalizedProductDescription(product.PLU(), product.LongName) : product.LongName;
    if (is("ARTICLE"))
        return product.Article;
    if (is("PRICE"))
        return price(StationPriceLevel());
    if (is("QTY"))
        return line.Qty;
    // Handles six-character names holding PRICE, with the last character as the price level:
    // "PRICE2" asks for level 2. If that character is no digit, as in "XPRICE", level 1 is used.
    // Plain "PRICE" was answered above with the station's level.
    if (name.size() == 6 && name.toUpper().contains(QLatin1String("PRICE")))
        return price(name.at(5).isDigit() ? name.at(5).digitValue() : 1);
    // Names not matched above go to the extra product info handler; if there is none, the field
    // stays empty.
    if (TXtraProdInfoVariableHandler *extra = XtraProdInfoVariableHandler())
        return extra->GetValue(&product, name);
    return {};
}
