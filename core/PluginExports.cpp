// The functions the program exports to plug-in libraries. Each only forwards to the object that
// does the work; none lets an exception or a Qt type cross into the library.
#include "core/PluginExports.h"

#include "core/BarCodeReader.h"
#include "core/DravikData.h"
#include "core/PosList.h"
#include "core/TallricPages.h"
#include "foundation/EventsLog.h"
#include "foundation/LanguageManager.h"
#include "foundation/ModuleVersionInfoU.h"
#include "foundation/QBits.h"
#include "foundation/TallricMenuPlanners.h"
#include "foundation/ValidityEx.h"
#include "foundation/classConceptList.h"
#include "platform/os/Exception.h"
#include "platform/os/PluginLibrary.h"
#include "plugin-api/TallricPlugin.h"

#include <QBuffer>
#include <cstdlib>
#include <cstring>
#include <exception>

namespace PluginExportsDetail {

QString ComplaintsEditorFile;

// Runs an export's work; a failure is logged and answers `failed`.
template <typename Work, typename Result>
Result Guarded(const char *name, Result failed, Work work)
{
    try {
        return work();
    } catch (const Exception &error) {
        EventLog().WriteLog(QStringLiteral("Plug-in call %1 failed. Reason: %2").arg(QLatin1String(name), error.Message()), 1);
    } catch (const std::exception &error) {
        EventLog().WriteLog(QStringLiteral("Plug-in call %1 failed. Reason: %2").arg(QLatin1String(name), QString::fromLocal8Bit(error.what())), 1);
    }
    return failed;
}

// A text for the library: UTF-8 in memory it frees with TallricFreeText.
char *Text(const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    auto *copy = static_cast<char *>(std::malloc(std::size_t(bytes.size()) + 1));
    if (copy)
        std::memcpy(copy, bytes.constData(), std::size_t(bytes.size()) + 1);
    return copy;
}

QString FromText(const char *text)
{
    return text ? QString::fromUtf8(text) : QString();
}

// Numbers for the library, in memory it frees with TallricFreeList; none for an empty list.
int32_t *List(const QList<int> &numbers)
{
    if (numbers.isEmpty())
        return nullptr;
    auto *copy = static_cast<int32_t *>(std::malloc(std::size_t(numbers.size()) * sizeof(int32_t)));
    for (int i = 0; copy && i < numbers.size(); ++i)
        copy[i] = numbers[i];
    return copy;
}

// Hands a chosen list to the library; false with nothing chosen.
int GiveList(const QList<int> &numbers, int32_t **plus, int32_t *count)
{
    if (!plus || !count || numbers.isEmpty())
        return 0;
    *plus = List(numbers);
    *count = int32_t(numbers.size());
    return *plus ? 1 : 0;
}

bool IsROM()
{
    const TDravikData *data = DravikData();
    return data && data->IsCurrUserROM();
}

const TTallricMenuPlanners &PlannersOf(const TallricPluginApi::TallricPlanners *planners)
{
    return planners ? *reinterpret_cast<const TTallricMenuPlanners *>(planners) : ::TallricMenuPlanners();
}

const TConceptList &ConceptsOf(const TallricPluginApi::TallricConcepts *concepts)
{
    return concepts ? *reinterpret_cast<const TConceptList *>(concepts) : ConceptList();
}

const TConcept *ConceptAt(const TallricPluginApi::TallricConcepts *concepts, int32_t index)
{
    const TConceptList &list = ConceptsOf(concepts);
    return index >= 0 && index < list.Count() ? list.Concepts(index) : nullptr;
}

// The numbers of the products a seek chose, handed to the plug-in.
int GiveChosen(IPluginProducts &products, const QList<TProductInfo *> &chosen, int32_t **plus, int32_t *count)
{
    QList<int> numbers;
    for (const TProductInfo *product : chosen)
        if (product)
            numbers << products.ProductNumber(*product);
    return GiveList(numbers, plus, count);
}

} // namespace PluginExportsDetail

namespace TallricPluginApi {

using namespace PluginExportsDetail;

void TallricFreeText(char *text)
{
    std::free(text);
}

void TallricFreeList(int32_t *list)
{
    std::free(list);
}

void ExtSetValidityBits(const char *kind, int32_t recordId, const int32_t *bits, int32_t count)
{
    Guarded("ExtSetValidityBits", 0, [&] {
        int size = 0;
        for (int32_t i = 0; bits && i < count; ++i)
            size = std::max(size, bits[i] + 1);
        TQBits set(size);
        for (int32_t i = 0; bits && i < count; ++i)
            if (bits[i] >= 0)
                set.SetBit(bits[i], true);
        ::ExtSetValidityBits(FromText(kind), recordId, set);
        return 0;
    });
}

int32_t ExtGetValidityBits(const char *kind, int32_t recordId, int32_t *bits, int32_t capacity)
{
    return Guarded("ExtGetValidityBits", int32_t(-1), [&] {
        const TQBits *set = ::ExtGetValidityBits(FromText(kind), recordId);
        if (!set)
            return int32_t(-1);
        int32_t count = 0;
        for (int bit = 0; bit < set->Size(); ++bit)
            if (set->GetBit(bit)) {
                if (bits && count < capacity)
                    bits[count] = bit;
                ++count;
            }
        return count;
    });
}

char *ExtGetSupplierName(int32_t supplierId)
{
    return Guarded("ExtGetSupplierName", Text({}), [&] {
        IPluginProducts *products = PluginExports::Products().Get();
        return Text(products ? products->SupplierName(supplierId) : QString());
    });
}

int ExtSelectProduct(int32_t **plus, int32_t *count, TallricProductFilter filter, void *context)
{
    return Guarded("ExtSelectProduct", 0, [&] {
        IPluginProducts *products = PluginExports::Products().Get();
        QList<TProductInfo *> chosen;
        const auto offered = [&](int plu) { return !filter || filter(context, plu) != 0; };
        if (!products || !products->SelectProducts(chosen, offered))
            return 0;
        return GiveChosen(*products, chosen, plus, count);
    });
}

int ExtSeekProductListPlannerFilter(int32_t **plus, int32_t *count, const int32_t *planners, int32_t plannerCount)
{
    return Guarded("ExtSeekProductListPlannerFilter", 0, [&] {
        IPluginProducts *products = PluginExports::Products().Get();
        QList<int> numbers;
        for (int32_t i = 0; planners && i < plannerCount; ++i)
            if (planners[i] >= 0)
                numbers << planners[i];
        QList<TProductInfo *> chosen;
        if (!products || !products->SelectPlannerProducts(chosen, numbers))
            return 0;
        return GiveChosen(*products, chosen, plus, count);
    });
}

int ExtSeekProductList(int32_t **plus, int32_t *count)
{
    return Guarded("ExtSeekProductList", 0, [&] {
        IProductSeek *seek = Services().ProductSeek.Get();
        IPluginProducts *products = PluginExports::Products().Get();
        QList<TProductInfo *> chosen;
        if (!seek || !products || !seek->SelectProductList(chosen, false))
            return 0;
        return GiveChosen(*products, chosen, plus, count);
    });
}

int ExtSeekProduct(int32_t *plu, int32_t)
{
    return Guarded("ExtSeekProduct", 0, [&] {
        IProductSeek *seek = Services().ProductSeek.Get();
        if (!seek || !plu)
            return 0;
        TProductChoice choice;
        choice.PLU = Money::FromInt(*plu);
        if (!seek->SelectProduct(choice))
            return 0;
        *plu = int32_t(choice.PLU.Raw() / Money::Scale);
        return 1;
    });
}

int32_t ExpSeekClient(void *owner, int32_t clientKind)
{
    return Guarded("ExpSeekClient", int32_t(0), [&] {
        IPluginClients *clients = PluginExports::Clients().Get();
        return int32_t(clients ? clients->SeekClient(static_cast<QWidget *>(owner), clientKind) : 0);
    });
}

int ExtGetLocationPrice(int32_t plu, int32_t level, int32_t businessUnitId, int64_t *price, const char *date, int32_t conceptId)
{
    return Guarded("ExtGetLocationPrice", 0, [&] {
        IPluginPrices *prices = PluginExports::Prices().Get();
        const QDate day = date && *date ? QDate::fromString(QString::fromUtf8(date), Qt::ISODate) : QDate::currentDate();
        if (!prices || !price || !day.isValid())
            return 0;
        const std::optional<Money> answer = prices->LocationPrice(plu, level, businessUnitId, day, conceptId);
        if (answer)
            *price = answer->Raw();
        return answer ? 1 : 0;
    });
}

int ExtGetConceptPrice(int32_t plu, int32_t level, int32_t conceptId, int64_t *price)
{
    return Guarded("ExtGetConceptPrice", 0, [&] {
        IPluginPrices *prices = PluginExports::Prices().Get();
        if (!prices || !price)
            return 0;
        const std::optional<Money> answer = prices->ConceptPrice(plu, level, conceptId);
        if (answer)
            *price = answer->Raw();
        return answer ? 1 : 0;
    });
}

void ExtUpdateProductInfo(int32_t plu)
{
    Guarded("ExtUpdateProductInfo", 0, [&] {
        if (IPluginProducts *products = PluginExports::Products().Get())
            products->UpdateProductInfo(plu);
        return 0;
    });
}

int ExpGetProdPosValidityWithConcepts(int32_t plu)
{
    // Any failure allows the product, as the product filter does.
    return Guarded("ExpGetProdPosValidityWithConcepts", 1, [&] {
        IPluginProducts *products = PluginExports::Products().Get();
        return !products || products->PosValidityWithConcepts(plu) ? 1 : 0;
    });
}

TallricProduct *ExpGetProduct(int32_t plu)
{
    return Guarded("ExpGetProduct", static_cast<TallricProduct *>(nullptr), [&] {
        IPluginProducts *products = PluginExports::Products().Get();
        return reinterpret_cast<TallricProduct *>(products ? products->Product(plu) : nullptr);
    });
}

int32_t TallricProductNumber(const TallricProduct *product)
{
    IPluginProducts *products = PluginExports::Products().Get();
    return product && products ? products->ProductNumber(*reinterpret_cast<const TProductInfo *>(product)) : 0;
}

char *TallricProductName(const TallricProduct *product)
{
    IPluginProducts *products = PluginExports::Products().Get();
    return Text(product && products ? products->ProductName(*reinterpret_cast<const TProductInfo *>(product)) : QString());
}

int32_t TallricProductGroup(const TallricProduct *product)
{
    IPluginProducts *products = PluginExports::Products().Get();
    return product && products ? products->ProductGroup(*reinterpret_cast<const TProductInfo *>(product)) : 0;
}

int64_t ExtProductProductPrice(int32_t plu, int32_t level)
{
    return Guarded("ExtProductProductPrice", int64_t(0), [&] {
        IPluginProducts *products = PluginExports::Products().Get();
        return products ? products->ProductPrice(plu, level).Raw() : int64_t(0);
    });
}

char *ExtGetTallricVersion(void)
{
    return Text(ExeVersion().VersionString);
}

char *ExtGetUserName(int32_t userId)
{
    const TDravikData *data = DravikData();
    return Text(data ? data->GetUserName(userId) : QString());
}

int ExtGetIsCurrUserROM(void)
{
    return IsROM() ? 1 : 0;
}

TallricPlanners *TallricMenuPlanners(void)
{
    return reinterpret_cast<TallricPlanners *>(&::TallricMenuPlanners());
}


int32_t TallricPlannerCount(const TallricPlanners *planners)
{
    return PlannersOf(planners).Count();
}

int32_t TallricPlannerID(const TallricPlanners *planners, int32_t index)
{
    const TTallricMenuPlanners &list = PlannersOf(planners);
    return index >= 0 && index < list.Count() ? list.GetID(index) : 0;
}

char *TallricPlannerName(const TallricPlanners *planners, int32_t index)
{
    const TTallricMenuPlanners &list = PlannersOf(planners);
    return Text(index >= 0 && index < list.Count() ? list.GetPlannerName(index) : QString());
}

void ExtRegisterComplaintsEditor(const char *libraryFileName)
{
    const QString name = FromText(libraryFileName);
    QString error;
    // The editor is loaded later by this name: only a library of the plug-in folder is taken.
    if (PluginLibrary::CheckedFile(DravikSettings().PluginPath, name, error).isEmpty()) {
        EventLog().WriteLog(QStringLiteral("The complaint editor %1 is not taken. Reason: %2").arg(name, error), 1);
        return;
    }
    ComplaintsEditorFile = name;
}

int ExtRegisterPlanner(int32_t plannerId, const char *plannerName)
{
    return ::TallricMenuPlanners().RegisterMenuPlanner(plannerId, FromText(plannerName)) ? 1 : 0;
}

void CloseScanner(void)
{
    if (DravikData())
        BarCodeReader()->CloseScanner();
}

int OpenScanner(TallricScanCallback scan, void *)
{
    if (!DravikData() || !scan)
        return 0;
    return BarCodeReader()->OpenScanner([scan](const QString &code, int) {
        const QByteArray bytes = code.toUtf8();
        scan(bytes.constData(), int32_t(bytes.size()));
    }) ? 1 : 0;
}

int ExtProdIsValidForROM(int32_t plu)
{
    return Guarded("ExtProdIsValidForROM", 0, [&] {
        IPluginRights *rights = PluginExports::Rights().Get();
        return rights && rights->ProdIsValidForROM(plu) ? 1 : 0;
    });
}

int ExtBUIsValidForROM(int32_t businessUnitId)
{
    return Guarded("ExtBUIsValidForROM", 0, [&] {
        IPluginRights *rights = PluginExports::Rights().Get();
        return rights && rights->BUIsValidForROM(businessUnitId) ? 1 : 0;
    });
}

int ExtConceptIsValidForROM(int32_t conceptId)
{
    return Guarded("ExtConceptIsValidForROM", 0, [&] {
        IPluginRights *rights = PluginExports::Rights().Get();
        return rights && rights->ConceptIsValidForROM(conceptId) ? 1 : 0;
    });
}

int ExtPosIsValidForROM(int32_t stationId)
{
    return Guarded("ExtPosIsValidForROM", 0, [&] {
        IPluginRights *rights = PluginExports::Rights().Get();
        return rights && rights->PosIsValidForROM(stationId) ? 1 : 0;
    });
}

int ExtGetPermission(const char *libraryName, int32_t command)
{
    return Guarded("ExtGetPermission", 0, [&] {
        IPluginRights *rights = PluginExports::Rights().Get();
        return rights && rights->GetPermission(FromText(libraryName), command) ? 1 : 0;
    });
}

int32_t ExtGetPosIDList(int32_t *ids, int32_t capacity)
{
    int32_t count = 0;
    PluginExports::AnyStation([&](const TPosInfo &station) {
        if (ids && count < capacity)
            ids[count] = station.ID;
        ++count;
        return false;
    });
    return count;
}

TallricConcepts *ExtGetConceptList(void)
{
    return reinterpret_cast<TallricConcepts *>(&ConceptList());
}


int32_t TallricConceptCount(const TallricConcepts *concepts)
{
    return ConceptsOf(concepts).Count();
}

int32_t TallricConceptID(const TallricConcepts *concepts, int32_t index)
{
    const TConcept *entry = ConceptAt(concepts, index);
    return entry ? entry->ID() : 0;
}

char *TallricConceptName(const TallricConcepts *concepts, int32_t index)
{
    const TConcept *entry = ConceptAt(concepts, index);
    return Text(entry ? entry->Name() : QString());
}

char *TallricTranslate(const char *text)
{
    return Text(Translate(FromText(text)));
}

} // namespace TallricPluginApi

namespace PluginExports {

TService<IPluginProducts> &Products()
{
    static TService<IPluginProducts> service;
    return service;
}

TService<IPluginPrices> &Prices()
{
    static TService<IPluginPrices> service;
    return service;
}

TService<IPluginClients> &Clients()
{
    static TService<IPluginClients> service;
    return service;
}

TService<IPluginRights> &Rights()
{
    static TService<IPluginRights> service;
    return service;
}

bool AnyStation(const std::function<bool(const TPosInfo &)> &match)
{
    const TDravikData *data = DravikData();
    const TPosList *stations = data ? data->PosStations() : nullptr;
    for (int i = 0; stations && i < stations->Count(); ++i)
        if (match(*stations->Items(i)))
            return true;
    return false;
}

QString ComplaintsEditor()
{
    return PluginExportsDetail::ComplaintsEditorFile;
}

bool ComplaintsEditorLoaded()
{
    return !PluginExportsDetail::ComplaintsEditorFile.isEmpty();
}

const QList<TExport> &Table()
{
    using F = void (*)();
#define TALLRIC_EXPORT(ordinal, name) TExport{ordinal, #name, reinterpret_cast<F>(&TallricPluginApi::name)}
    static const QList<TExport> table = {
        TALLRIC_EXPORT(1, ExtSetValidityBits), TALLRIC_EXPORT(2, ExtGetValidityBits), TALLRIC_EXPORT(3, ExtGetSupplierName),
        TALLRIC_EXPORT(4, ExtSelectProduct), TALLRIC_EXPORT(5, ExtSeekProductListPlannerFilter),
        TALLRIC_EXPORT(6, ExtSeekProductList), TALLRIC_EXPORT(7, ExtSeekProduct), TALLRIC_EXPORT(8, ExpSeekClient),
        TALLRIC_EXPORT(9, ExtGetLocationPrice), TALLRIC_EXPORT(10, ExtGetConceptPrice), TALLRIC_EXPORT(11, ExtUpdateProductInfo),
        TALLRIC_EXPORT(12, ExpGetProdPosValidityWithConcepts), TALLRIC_EXPORT(13, ExpGetProduct),
        TALLRIC_EXPORT(14, ExtProductProductPrice), TALLRIC_EXPORT(15, ExtGetTallricVersion), TALLRIC_EXPORT(16, ExtGetUserName),
        TALLRIC_EXPORT(17, ExtGetIsCurrUserROM), TALLRIC_EXPORT(18, TallricMenuPlanners),
        TALLRIC_EXPORT(19, ExtRegisterComplaintsEditor), TALLRIC_EXPORT(20, ExtRegisterPlanner), TALLRIC_EXPORT(21, CloseScanner),
        TALLRIC_EXPORT(22, OpenScanner), TALLRIC_EXPORT(23, ExtProdIsValidForROM), TALLRIC_EXPORT(24, ExtBUIsValidForROM),
        TALLRIC_EXPORT(25, ExtConceptIsValidForROM), TALLRIC_EXPORT(26, ExtPosIsValidForROM), TALLRIC_EXPORT(27, ExtGetPermission),
        TALLRIC_EXPORT(28, ExtGetPosIDList), TALLRIC_EXPORT(29, ExtGetConceptList),
        TALLRIC_EXPORT(0, TallricPluginApiVersion), TALLRIC_EXPORT(0, TallricFreeText), TALLRIC_EXPORT(0, TallricFreeList),
        TALLRIC_EXPORT(0, TallricProductNumber), TALLRIC_EXPORT(0, TallricProductName), TALLRIC_EXPORT(0, TallricProductGroup),
        TALLRIC_EXPORT(0, TallricPlannerCount), TALLRIC_EXPORT(0, TallricPlannerID), TALLRIC_EXPORT(0, TallricPlannerName),
        TALLRIC_EXPORT(0, TallricConceptCount), TALLRIC_EXPORT(0, TallricConceptID), TALLRIC_EXPORT(0, TallricConceptName),
        TALLRIC_EXPORT(0, TallricTranslate),
    };
#undef TALLRIC_EXPORT
    return table;
}

void KeepLinked()
{
    // Reading the table's size is enough to keep every export in the program.
    static const volatile qsizetype exports = Table().size();
    (void)exports;
}

} // namespace PluginExports
