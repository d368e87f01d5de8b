#pragma once
#include "core/DravikData.h"

#include <QDir>
#include <QTemporaryDir>

// The stock, retail, data and ini folders of an installation under a temporary folder, made and
// set as the program's; false when one can not be made.
inline bool MakeInstallFolders(const QTemporaryDir &dir, TDravikData &data)
{
    data.StockPath = dir.filePath("stock") + "/";
    data.RetailPath = dir.filePath("retail") + "/";
    data.DataPath = dir.filePath("data") + "/";
    data.IniPath = dir.filePath("ini") + "/";
    for (const QString &folder : {data.StockPath, data.RetailPath, data.DataPath, data.IniPath})
        if (!QDir().mkpath(folder))
            return false;
    SetDravikData(&data);
    return true;
}
