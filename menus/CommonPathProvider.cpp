#include "menus/CommonPathProvider.h"

#include "core/DravikData.h"

QString TPevraneCommonData::GetSalesDir() const
{
    const TDravikData *data = DravikData();
    return data ? data->DataPath : QString();
}

QString TPevraneCommonData::GetDoduZadodDir() const
{
    const TDravikData *data = DravikData();
    return data ? data->DoduZadodPath : QString();
}

QString TPevraneCommonData::GetResultsDir() const
{
    const TDravikData *data = DravikData();
    return data ? data->ResultsPath : QString();
}

ICommonPathProvider &CommonPathProvider()
{
    static TPevraneCommonData provider;
    return provider;
}
