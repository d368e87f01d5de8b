#pragma once
#include "core/FormTallricDialog.h"

#include <QDate>
#include <QString>
#include <QVariant>
#include <functional>
#include <memory>
#include <vector>

class QComboBox;
class QDateEdit;
class QPushButton;
class TDoduZadod;
class TFormLoader;
class TProductDescription;
class TProductInfo;
class TReport;

// "Menu planner": prints, or previews, the planned menus of a date range day by day, section by
// section and dish by dish through a design of the "MenuPlanner.fr3" list. The design's bands
// "DayData", "SectionData" and "ProductData" walk the days, the sections not off that day and
// their dishes that are served; a design without "SectionData" lists the dishes per day. Every
// value comes from the value lookup by name. Printing moves the planner through the weeks of the
// range; it is put back on the week it showed.
class TMenuPlannerPrintDlg : public TFormTallricDialog {
public:
    static const QString DefaultDesign;

    explicit TMenuPlannerPrintDlg(QWidget *owner = nullptr);
    ~TMenuPlannerPrintDlg() override;

    void Preview(TDoduZadod &planner);
    void Print(TDoduZadod &planner);
    // The planner DoReport prints (Preview and Print set it).
    void SetPlanner(TDoduZadod &planner) { FDoduZadod = &planner; }
    // Chooses the language of that ID when it is listed.
    void SetCMLanguage(int languageID);
    // Loads the design, binds its bands and prints or previews the range; false (with the report
    // layer's error shown) when the design cannot be read.
    bool DoReport(const QString &designFile, const QDate &from, const QDate &until);
    // The answer for a name the design asks for; Null when there is none.
    QVariant GetValue(const QString &name);
    int DesignCount() const;

    // Prints or previews the prepared report; a caller may send it elsewhere (a file).
    std::function<void(TReport &report, bool toPrinter)> Output;

    QDateEdit *FromEdit, *UntilEdit;
    QComboBox *FormBox, *LanguageBox;
    QPushButton *OkButton, *CancelButton;

private:
    // A dish printed: copied, so that the planner may move on to another week.
    struct TLine {
        int Section;
        TProductInfo *Product;
        int Qty;
        int ConceptId;
    };
    void MakeReport(TDoduZadod &planner);
    void LanguageChosen(int index);
    bool SectionIsOff(int section) const;
    // The served dishes of a section (-1: of every section not off) of the current day.
    void FillLines(int section);
    const TLine *CurrentLine() const;
    QVariant LineValue(const TLine &line, const QString &name);

    TDoduZadod *FDoduZadod = nullptr;
    std::unique_ptr<TFormLoader> FFormLoader;
    std::unique_ptr<TProductDescription> ProductDescription;
    bool FToPrinter = false;
    QDate FFromDate, FUntilDate;
    QDate FDayIndex;
    int FSectionIndex = 0;
    int FProductIndex = 0;
    bool FNoSections = false;
    std::vector<TLine> FLines;
};
