#pragma once
#include "menus/Plates.h"

#include <QDate>
#include <QHash>
#include <QImage>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

class QWidget;
class TProductDescription;
class TQuery;
class TReport;

// Fills plate card templates with one plate, or with every plate on the menu of a day, and
// previews, prints or designs them. Templates bind their bands to the data sets DSPlateInfo,
// DSIngredients, DSSelectors, DSSelectorColumns, DSExtraInfoHeaders and
// DSExtraInfoHeadersAllergens; the picture objects "PlatePicture" and "Picture1" to "Picture4"
// receive the dish's picture and the fixed pictures its extra information chooses. A template
// whose description holds "DAY" is a day-menu template.
class TDmPlatePrinter {
public:
    explicit TDmPlatePrinter(QWidget *owner = nullptr);
    ~TDmPlatePrinter();
    TDmPlatePrinter(const TDmPlatePrinter &) = delete;
    TDmPlatePrinter &operator=(const TDmPlatePrinter &) = delete;

    // The plate whose card is filled (its values loaded by the caller); null clears it.
    void SetPlate(TPlate *plate);
    TPlate *Plate() const { return FPlate; }
    const QStringList &Ingredients() const { return FIngredients; }
    const std::vector<TIngredientRec> &IngredientsRec() const { return FIngredientsRec; }
    // The fixed pictures of Sales.ini: extra-information column and picture file, in file order.
    const std::vector<std::pair<QString, QString>> &ProductPictures() const { return FProductPictures; }
    // Up to four picture files the current plate's extra information chooses.
    const QStringList &ReportPictures() const { return FReportPictures; }
    TProductDescription &ProductDescription() const { return *FProductDescription; }

    // Gives the report the current plate's data sets, value lookup and picture hook. The values
    // are taken now, so reports of several plates can be appended to one another.
    void BindReport(TReport &report);
    // The value a data set of the current plate gives for a row and field (what BindReport binds).
    QVariant DataSetValue(const QString &dataSet, int row, const QString &field);
    int DataSetRows(const QString &dataSet);

    // Loads the template and prepares the card of the plate at the record index, or for a
    // day-menu template the cards of the day asked for (AskDate). False when nothing was prepared.
    // Raises EReportError for a template that can not be read.
    bool PreparePlate(TPlateList &list, int recordIndex, const QString &templateFile);
    void PreviewPlate(TPlate *plate, const QString &templateFile);
    void PreviewPlate(TPlateList &list, int recordIndex, const QString &templateFile);
    // The print dialog's result; false when nothing was printed. Preview and print show a failure
    // (a template that can not be read, a menu table that can not be queried) in an error box.
    bool PrintPlate(TPlateList &list, int recordIndex, const QString &templateFile);
    // Prepares the cards of the plates on the menu of `date` into the report, in PLU text order.
    bool LoadDayMenuPlates(TPlateList &list, const QDate &date);
    // Opens the PlateDesignForm template in the desktop's editor, first writing an empty template
    // when there is none. False when the setting names no file of the forms folder.
    bool DesignAReport(TPlateList &list, int recordIndex);
    // The report last prepared.
    TReport &Report() const { return *FReport; }

    // The PLUs on the menu of `date`, added to `list` (sorted in text order, each once).
    void FillPluList(QStringList &list, const QDate &date);
    // Moves the open schema query to the first schema row valid for this station; false when none.
    bool FindValidSchema(TQuery &query);
    void IncludemenuAdditions(int schemaID, QStringList &list, int dayIndex, const QDate &date);

    // Asks for the day of a day-menu template; the change-date dialog unless replaced.
    std::function<bool(QDate &date)> AskDate;

private:
    void LoadFromIni();
    void SetPictures();
    QImage FixedPicture(const QString &file);
    std::unique_ptr<TReport> NewReport(const QString &templateFile) const;
    // Runs `work`; a failure is reported ("Can not <action>. Reason: ...") and gives false.
    static bool Guarded(const QString &action, const std::function<bool()> &work);

    QWidget *FOwner;
    TPlate *FPlate = nullptr;
    QStringList FIngredients;
    std::vector<TIngredientRec> FIngredientsRec;
    std::vector<std::pair<QString, QString>> FProductPictures;
    QStringList FReportPictures;
    std::unique_ptr<TProductDescription> FProductDescription;
    std::unique_ptr<TReport> FReport;
    QHash<QString, QImage> FPictureCache;
    QSet<QString> FBadPictures;                 // fixed pictures that did not load, logged once
};
