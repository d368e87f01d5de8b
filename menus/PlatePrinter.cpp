#include "menus/PlatePrinter.h"

#include "core/DravikData.h"
#include "core/Links.h"
#include "core/MessageBoxes.h"
#include "foundation/FileDictionary.h"
#include "foundation/LanguageManager.h"
#include "foundation/QIni.h"
#include "foundation/logging.h"
#include "menus/Ingredients.h"
#include "menus/ProductDescription.h"
#include "menus/ProductExtraInfo.h"
#include "menus/XtraProdInfoVariableHandler.h"
#include "platform/os/WinPath.h"
#include "platform/report/Report.h"
#include "platform/report/ReportData.h"
#include "platform/report/ReportSettings.h"
#include "platform/report/ReportTemplate.h"
#include "products/ChangeDateForm.h"
#include "products/ProductSelections.h"
#include "products/ProductsList.h"

#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QSaveFile>

namespace PlatePrinterDetail {

const QString PlateInfoSet = QStringLiteral("DSPlateInfo");
const QString IngredientsSet = QStringLiteral("DSIngredients");
const QString SelectorsSet = QStringLiteral("DSSelectors");
const QString SelectorColumnsSet = QStringLiteral("DSSelectorColumns");
const QString ExtraInfoSet = QStringLiteral("DSExtraInfoHeaders");
const QString AllergensSet = QStringLiteral("DSExtraInfoHeadersAllergens");

// The template "Design report" starts from when the forms folder has none yet.
const char *const EmptyPlateTemplate =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
    "<TfrxReport Version=\"4.9.32\" ReportOptions.Name=\"Plate card\">\n"
    "  <TfrxReportPage Name=\"Page1\" PaperWidth=\"210\" PaperHeight=\"297\" PaperSize=\"9\" LeftMargin=\"10\" "
    "RightMargin=\"10\" TopMargin=\"10\" BottomMargin=\"10\">\n"
    "    <TfrxMasterData Name=\"PlateInfo\" Height=\"30\" Left=\"0\" Top=\"0\" Width=\"718\" DataSet=\"DSPlateInfo\" "
    "DataSetName=\"DSPlateInfo\">\n"
    "      <TfrxMemoView Name=\"PlateName\" Left=\"0\" Top=\"0\" Width=\"718\" Height=\"24\" Font.Height=\"-19\" "
    "Font.Name=\"Arial\" Text=\"[DSPlateInfo.&#34;PlateName&#34;]\"/>\n"
    "    </TfrxMasterData>\n"
    "  </TfrxReportPage>\n"
    "</TfrxReport>\n";

// The values of one plate's card, taken at once so that a report keeps them after the printer
// moved on to the next plate.
struct TCardSets {
    std::shared_ptr<TReportMemTable> PlateInfo, Ingredients, Selectors, SelectorColumns, ExtraInfo;
    std::shared_ptr<TReportRowSource> Allergens;

    std::shared_ptr<IReportDataSet> Find(const QString &name) const
    {
        const std::pair<const QString *, std::shared_ptr<IReportDataSet>> sets[] = {
            {&PlateInfoSet, PlateInfo}, {&IngredientsSet, Ingredients}, {&SelectorsSet, Selectors},
            {&SelectorColumnsSet, SelectorColumns}, {&ExtraInfoSet, ExtraInfo}, {&AllergensSet, Allergens},
        };
        for (const auto &[setName, set] : sets)
            if (setName->compare(name, Qt::CaseInsensitive) == 0)
                return set;
        return nullptr;
    }
};

QVariant AllergenValue(const TProductInfo *product, const QString &name)
{
    return product ? XtraProdInfoVariableHandler()->GetValue(product, name) : QVariant();
}

QString UserDescription(TProductDescription &descriptions, const TProductInfo &product)
{
    const QString text = descriptions.GetLocalizedProductDescription(product.PLU(), QString());
    return text.isEmpty() ? QStringLiteral("-") : text;
}

TCardSets MakeCardSets(TPlate *plate, const QStringList &ingredientLines, const std::vector<TIngredientRec> &records,
                       TProductDescription &descriptions)
{
    TCardSets sets;
    TProductInfo *product = plate ? plate->Product() : nullptr;
    const TPlateList *list = plate ? plate->List() : nullptr;

    QStringList infoFields{QStringLiteral("PlateName"), QStringLiteral("PlateRecipe"), QStringLiteral("PlateResultText"),
                           QStringLiteral("PlatePhoto")};
    for (int level = 1; level <= 8; ++level)
        infoFields << QStringLiteral("PlatePrice%1").arg(level);
    infoFields << QStringLiteral("PlatePLU") << QStringLiteral("PlateArticle") << QStringLiteral("PlateDescription")
               << QStringLiteral("PlateQty") << QStringLiteral("PlateVariety");
    sets.PlateInfo = std::make_shared<TReportMemTable>(infoFields);
    if (product) {
        QVariantList row{product->LongName, plate->Recept(), plate->GetReceptQty(), QVariant()};
        for (int level = 1; level <= 8; ++level)
            row << product->GetPrice(level).ToDouble();
        row << product->PLU() << product->Article << UserDescription(descriptions, *product)
            << (plate->Ingredients() ? plate->Ingredients()->Qty : 1)
            << GetSelectorName(ProductSelections().List(4), product->Variety);
        sets.PlateInfo->AppendRow(row);
    } else {
        sets.PlateInfo->AppendRow({});
    }

    sets.Ingredients = std::make_shared<TReportMemTable>(
        QStringList{QStringLiteral("IngredientDescription"), QStringLiteral("IngredientPlu"), QStringLiteral("IngredientArticle"),
                    QStringLiteral("IngredientQty"), QStringLiteral("IngredientUnitName"), QStringLiteral("IngredientLongName"),
                    QStringLiteral("IngredientNewQty"), QStringLiteral("IngredientNewUnitName"), QStringLiteral("NotValidIngredientMsg")});
    for (size_t i = 0; i < records.size(); ++i) {
        const TIngredientRec &rec = records[i];
        const bool notValid = plate && dynamic_cast<TNotValidProduct *>(plate->IngredientProduct(int(i)));
        const QString message = notValid ? QStringLiteral("%1 PLU: %2").arg(Translate(QStringLiteral("Ingredient not valid!"))).arg(rec.Plu)
                                         : QString();
        sets.Ingredients->AppendRow({ingredientLines.value(int(i)), rec.Plu, rec.Article, rec.Qty, rec.UnitName, rec.LongName,
                                     rec.NewQty, rec.NewUnitName, message});
    }

    sets.Selectors = std::make_shared<TReportMemTable>(
        QStringList{QStringLiteral("SelectorName"), QStringLiteral("SelectorValue"), QStringLiteral("SelectorCount")});
    sets.ExtraInfo = std::make_shared<TReportMemTable>();
    QVariantList extraRow;
    if (list) {
        for (int i = 0; i < list->HeaderCount(); ++i) {
            const TPlateHeader &header = list->Headers()[size_t(i)];
            sets.Selectors->AppendRow({header.Caption, plate->GetInfoValue(i), list->HeaderCount()});
            if (i >= list->ExtraInfoOffset()) {
                sets.ExtraInfo->AddField(header.Caption);
                extraRow << plate->GetInfoValue(i);
            }
        }
    }
    sets.ExtraInfo->AppendRow(extraRow);

    sets.SelectorColumns = std::make_shared<TReportMemTable>(
        QStringList{QStringLiteral("SelectorHeaderColumn1"), QStringLiteral("SelectorHeaderColumn2"),
                    QStringLiteral("SelectorValueColumn1"), QStringLiteral("SelectorValueColumn2")});
    if (plate)
        sets.SelectorColumns->AppendRow({plate->GetHeaders1(), plate->GetHeaders2(), plate->GetValues1(), plate->GetValues2()});
    else
        sets.SelectorColumns->AppendRow({});

    // Answers any name with the allergen and extra-information variables; a band bound to it
    // prints nothing, since it has no rows.
    TReportRowSource::TCallbacks allergens;
    allergens.First = [] {};
    allergens.Next = [] {};
    allergens.Eof = [] { return true; };
    allergens.Value = [product](const QString &field) { return AllergenValue(product, field); };
    sets.Allergens = std::make_shared<TReportRowSource>(std::move(allergens));
    return sets;
}

} // namespace PlatePrinterDetail

using namespace PlatePrinterDetail;

TDmPlatePrinter::TDmPlatePrinter(QWidget *owner)
    : FOwner(owner), FProductDescription(std::make_unique<TProductDescription>()), FReport(std::make_unique<TReport>())
{
    const TFileDictionary *dictionary = AppDictionary();
    FProductDescription->SetLanguageID(dictionary && dictionary->Language() >= 0 ? dictionary->Language() : DravikSettings().Language);
    AskDate = [this](QDate &date) {
        return TChangeDateForm::GetNewDate(date, Translate(QStringLiteral("Choose a date")), FOwner);
    };
    LoadFromIni();
}

TDmPlatePrinter::~TDmPlatePrinter() = default;

void TDmPlatePrinter::LoadFromIni()
{
    FProductPictures.clear();
    const TDravikData &settings = DravikSettings();
    if (settings.IniPath.isEmpty())
        return;
    TQIniFile ini(WinPath::FindNoCase(settings.IniPath, QStringLiteral("Sales.ini")), true);
    const QString pathSetting = ini.ReadString(QStringLiteral("PATH"), QStringLiteral("LabelPicturePath"), QString()).trimmed();
    if (pathSetting.isEmpty())
        return;
    const QString folder = WinPath::ToLocal(pathSetting, settings.IniPath);
    for (const QString &line : ini.ReadSectionValues(QStringLiteral("TRLabelingPicts"))) {
        const qsizetype equals = line.indexOf(u'=');
        if (equals <= 0)
            continue;
        const QString name = line.left(equals).trimmed();
        const QString file = line.mid(equals + 1).trimmed();
        // Each picture is one file of the label picture folder, never a path that leads elsewhere.
        if (!WinPath::IsSafeComponent(file)) {
            Logger()->LogError(QStringLiteral("Sales.ini [TRLabelingPicts] %1=%2 is not a file name in the label picture folder; it is left out.")
                                   .arg(name, file));
            continue;
        }
        FProductPictures.emplace_back(name, WinPath::FindNoCase(folder, file));
    }
}

void TDmPlatePrinter::SetPlate(TPlate *plate)
{
    FPlate = plate;
    FIngredients.clear();
    FIngredientsRec.clear();
    FReportPictures.clear();
    if (!plate)
        return;
    for (int i = 0; i < plate->IngredientCount(); ++i) {
        TIngredientRec rec;
        plate->GetIngredientRec(i, rec);
        FIngredients << plate->GetIngredient(i);
        FIngredientsRec.push_back(rec);
    }
    SetPictures();
}

void TDmPlatePrinter::SetPictures()
{
    FReportPictures.clear();
    const TPlateList *list = FPlate ? FPlate->List() : nullptr;
    if (!list)
        return;
    for (const auto &[fieldName, file] : FProductPictures) {
        if (FReportPictures.size() >= 4)
            break;
        const QString caption = list->ProductExtraInfo().GetFieldDescByFieldName(fieldName);
        if (caption.isEmpty())
            continue;
        for (int i = list->ExtraInfoOffset(); i < list->HeaderCount(); ++i) {
            if (list->Headers()[size_t(i)].Caption != caption)
                continue;
            if (FPlate->GetInfoValue(i).trimmed().toUpper() == QLatin1String("J"))
                FReportPictures << file;
            break;
        }
    }
}

QImage TDmPlatePrinter::FixedPicture(const QString &file)
{
    const auto cached = FPictureCache.constFind(file);
    if (cached != FPictureCache.constEnd())
        return *cached;
    QImageReader reader(file);
    const QImage image = reader.read();
    if (image.isNull() && !FBadPictures.contains(file)) {
        FBadPictures.insert(file);
        Logger()->LogError(QStringLiteral("The label picture %1 could not be read: %2; the plate cards print without it.")
                               .arg(file, reader.errorString()));
    }
    FPictureCache.insert(file, image);
    return image;
}

void TDmPlatePrinter::BindReport(TReport &report)
{
    const TCardSets sets = MakeCardSets(FPlate, FIngredients, FIngredientsRec, *FProductDescription);
    for (const QString *name : {&PlateInfoSet, &IngredientsSet, &SelectorsSet, &SelectorColumnsSet, &ExtraInfoSet, &AllergensSet})
        report.SetDataSet(*name, sets.Find(*name));
    TProductInfo *product = FPlate ? FPlate->Product() : nullptr;
    report.SetValueLookup([product](const QString &name, QVariant &value) {
        value = AllergenValue(product, name);
        return value.isValid();
    });
    const QImage platePicture = product ? FPlate->Picture() : QImage();
    std::vector<QImage> fixed;
    for (const QString &file : std::as_const(FReportPictures))
        fixed.push_back(FixedPicture(file));
    report.SetPictureHook([platePicture, fixed](const TReportObject &object, QImage &picture) {
        if (object.Name.compare(QLatin1String("PlatePicture"), Qt::CaseInsensitive) == 0) {
            picture = platePicture;
            return;
        }
        for (int n = 1; n <= 4; ++n)
            if (object.Name.compare(QStringLiteral("Picture%1").arg(n), Qt::CaseInsensitive) == 0) {
                picture = size_t(n) <= fixed.size() ? fixed[size_t(n - 1)] : QImage();
                return;
            }
    });
}

QVariant TDmPlatePrinter::DataSetValue(const QString &dataSet, int row, const QString &field)
{
    const std::shared_ptr<IReportDataSet> set = MakeCardSets(FPlate, FIngredients, FIngredientsRec, *FProductDescription).Find(dataSet);
    const int index = set ? set->FieldIndex(field) : -1;
    return index < 0 ? QVariant() : set->Value(row, index);
}

int TDmPlatePrinter::DataSetRows(const QString &dataSet)
{
    const std::shared_ptr<IReportDataSet> set = MakeCardSets(FPlate, FIngredients, FIngredientsRec, *FProductDescription).Find(dataSet);
    return set ? set->RowCount() : 0;
}

std::unique_ptr<TReport> TDmPlatePrinter::NewReport(const QString &templateFile) const
{
    auto report = std::make_unique<TReport>();
    report->LoadFromFile(templateFile);
    report->SetMissingDataSetsEmpty(true);
    return report;
}

bool TDmPlatePrinter::LoadDayMenuPlates(TPlateList &list, const QDate &date)
{
    const QString templateFile = FReport->FileName();
    QStringList plus;
    FillPluList(plus, date);
    bool prepared = false;
    for (const QString &text : std::as_const(plus)) {
        TPlate *plate = list.FindPlate(text.toInt());
        if (!plate || !plate->Product() || dynamic_cast<TNotValidProduct *>(plate->Product()))
            continue;
        if (!plate->Loaded())
            plate->LoadValues();
        SetPlate(plate);
        if (!prepared) {
            FReport = NewReport(templateFile);
            BindReport(*FReport);
            FReport->Prepare();
            prepared = true;
        } else {
            std::unique_ptr<TReport> next = NewReport(templateFile);
            BindReport(*next);
            FReport->AppendReport(std::move(next));
        }
    }
    return prepared;
}

bool TDmPlatePrinter::PreparePlate(TPlateList &list, int recordIndex, const QString &templateFile)
{
    FReport = NewReport(templateFile);
    if (FReport->Template().Description.contains(QLatin1String("DAY"))) {
        QDate date = QDate::currentDate();
        return AskDate && AskDate(date) && LoadDayMenuPlates(list, date);
    }
    TPlate *plate = recordIndex >= 0 && recordIndex < list.RecordCount() ? static_cast<TPlate *>(list.GetObject(recordIndex)) : nullptr;
    if (!plate)
        return false;
    SetPlate(plate);
    BindReport(*FReport);
    FReport->Prepare();
    return true;
}

bool TDmPlatePrinter::Guarded(const QString &action, const std::function<bool()> &work)
{
    try {
        return work();
    } catch (const Exception &error) {
        // A template that can not be read, or a menu table that can not be queried.
        MessageBoxes::ReportFailure(error.Message().startsWith(QLatin1String("Can not")) ? error.Message()
                                                                                         : CanNotText(action, error.Message()));
        return false;
    }
}

void TDmPlatePrinter::PreviewPlate(TPlate *plate, const QString &templateFile)
{
    Guarded(QStringLiteral("show the plate card"), [&] {
        FReport = NewReport(templateFile);
        SetPlate(plate);
        BindReport(*FReport);
        FReport->ShowPreview(FOwner);
        return true;
    });
}

void TDmPlatePrinter::PreviewPlate(TPlateList &list, int recordIndex, const QString &templateFile)
{
    Guarded(QStringLiteral("show the plate card"), [&] {
        if (PreparePlate(list, recordIndex, templateFile))
            FReport->ShowPreview(FOwner);
        return true;
    });
}

bool TDmPlatePrinter::PrintPlate(TPlateList &list, int recordIndex, const QString &templateFile)
{
    return Guarded(QStringLiteral("print the plate card"),
                   [&] { return PreparePlate(list, recordIndex, templateFile) && FReport->Print(FOwner); });
}

bool TDmPlatePrinter::DesignAReport(TPlateList &list, int recordIndex)
{
    const TDravikData &settings = DravikSettings();
    const QString name = settings.PlateDesignForm.trimmed();
    if (settings.FormsPath.isEmpty() || !WinPath::IsSafeComponent(name)) {
        Logger()->LogError(QStringLiteral("The plate design form \"%1\" is not a file name in the forms folder; nothing is opened.").arg(name));
        return false;
    }
    const QString file = WinPath::FindNoCase(settings.FormsPath, name);
    SetPlate(recordIndex >= 0 && recordIndex < list.RecordCount() ? static_cast<TPlate *>(list.GetObject(recordIndex)) : nullptr);
    if (!QFileInfo(file).isFile()) {
        QSaveFile empty(file);
        if (!empty.open(QIODevice::WriteOnly) || empty.write(EmptyPlateTemplate) < 0 || !empty.commit()) {
            Logger()->LogError(QStringLiteral("Can not write the plate template %1. Reason: %2").arg(file, empty.errorString()));
            return false;
        }
    }
    return DesktopLinks::OpenDocument(file);
}
