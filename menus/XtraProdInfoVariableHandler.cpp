#include "menus/XtraProdInfoVariableHandler.h"

#include "foundation/LanguageManager.h"
#include "foundation/StringUtils.h"
#include "foundation/logging.h"
#include "menus/CommonPathProvider.h"
#include "menus/MenuTables.h"
#include "platform/db/Query.h"
#include "products/ProductBase.h"
#include "products/ProductsList.h"

namespace XtraProdInfoDetail {

const QString AllergenPrefix = QStringLiteral("ALLERGEN_");
const QString ExtraPrefix = QStringLiteral("X_");
const QString NotNo = QStringLiteral("ALLERGEN_NOT_NO");

// The state an allergen field's text declares.
int XInfoState(const QString &text)
{
    const QString value = text.trimmed().toUpper();
    if (value.isEmpty())
        return asUndefined;
    if (value == QLatin1String("J"))
        return asHasAllergen;
    if (value == QLatin1String("N"))
        return asHasNotAllergen;
    if (value == QLatin1String("O"))
        return asUnknown;
    return asUndefined;
}

QString Joined(QString pieces)
{
    if (!pieces.isEmpty())
        pieces.chop(2);   // the last ", "
    return pieces;
}

std::unique_ptr<TXtraProdInfoVariableHandler> &Instance()
{
    static std::unique_ptr<TXtraProdInfoVariableHandler> handler;
    return handler;
}

} // namespace XtraProdInfoDetail

using namespace XtraProdInfoDetail;

TXtraProdInfoVariableHandler::TXtraProdInfoVariableHandler()
{
    Load(GetSalesDir());
}

TXtraProdInfoVariableHandler::TXtraProdInfoVariableHandler(const QString &salesDir) : FSalesDir(salesDir)
{
    Load(salesDir);
}

TXtraProdInfoVariableHandler::~TXtraProdInfoVariableHandler() = default;

QString TXtraProdInfoVariableHandler::GetSalesDir() const
{
    return FSalesDir.isEmpty() ? CommonPathProvider().GetSalesDir() : FSalesDir;
}

void TXtraProdInfoVariableHandler::Load(const QString &salesDir)
{
    for (int allergen = paFish; allergen <= paSulfine; ++allergen)
        slAllergens << AllergenName(allergen);
    if (!salesDir.isEmpty()) {
        const auto query = MenuTables::Statement(
            salesDir, QStringLiteral("select DESCRIPT from PRODEXTRAFIELDS where ISALLERGEN = 'True' order by DESCRIPT"), {});
        try {
            query->Open();
            for (query->First(); !query->Eof(); query->Next())
                slAllergensXInfo << query->Fields(0).AsString().trimmed();
        } catch (const Exception &error) {
            slAllergensXInfo.clear();
            Logger()->LogError(CanNotText(QStringLiteral("read the allergen fields of ProdExtraFields.DBF in %1").arg(salesDir),
                                          error.Message()));
        }
    }
    ProductExtraInfo = std::make_unique<TProductExtraInfo>(salesDir);
}

QVariant TXtraProdInfoVariableHandler::GetValue(const TProductInfo *productInfo, const QString &varName)
{
    if (!productInfo)
        return QVariant();
    if (varName.startsWith(AllergenPrefix, Qt::CaseInsensitive)) {
        if (varName.compare(NotNo, Qt::CaseInsensitive) == 0)
            return ConstructAllergenProdInfo(*productInfo, NotNoStates);
        const QString allergen = varName.mid(AllergenPrefix.size()).trimmed();
        if (allergen.isEmpty())
            return QVariant();
        for (int i = 0; i < slAllergens.size(); ++i)
            if (slAllergens[i].compare(allergen, Qt::CaseInsensitive) == 0)
                return productInfo->GetAllergenBit(i + 1);
        return QVariant();
    }
    if (varName.startsWith(ExtraPrefix, Qt::CaseInsensitive)) {
        if (!ProductExtraInfo || !ProductExtraInfo->FindProductInfo(productInfo->PLU()))
            return QVariant();
        const QString name = varName.mid(ExtraPrefix.size());
        if (name.compare(NotNo, Qt::CaseInsensitive) == 0)
            return ConstructAllergenXInfo(NotNoStates);
        return ProductExtraInfo->GetFieldValueByName(name);
    }
    return QVariant();
}

QString TXtraProdInfoVariableHandler::ConstructAllergenProdInfo(const TProductInfo &productInfo, int states) const
{
    QString pieces;
    for (int allergen = paFish; allergen <= paSulfine; ++allergen) {
        const int state = productInfo.GetAllergenBit(allergen);
        if (!(states & (1 << state)))
            continue;
        const QString letter = state == asUnknown ? QStringLiteral("O") : state == asHasAllergen ? QStringLiteral("J") : QString();
        pieces += QStringLiteral("%1 (%2), ").arg(Translate(StrProper(AllergenName(allergen))), letter);
    }
    return Joined(pieces);
}

QString TXtraProdInfoVariableHandler::ConstructAllergenXInfo(int states) const
{
    QString pieces;
    if (!ProductExtraInfo)
        return pieces;
    for (const QString &description : slAllergensXInfo) {
        const QVariant value = ProductExtraInfo->GetFieldValueByName(description);
        if (!value.isValid() || value.isNull())
            continue;
        const QString text = value.toString();
        if (states & (1 << XInfoState(text)))
            pieces += QStringLiteral("%1 (%2), ").arg(Translate(description), text);
    }
    return Joined(pieces);
}

TXtraProdInfoVariableHandler *XtraProdInfoVariableHandler()
{
    auto &handler = Instance();
    if (!handler)
        handler = std::make_unique<TXtraProdInfoVariableHandler>();
    return handler.get();
}

void FreeXtraProdInfoVariableHandler()
{
    Instance().reset();
}
