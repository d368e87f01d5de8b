#include "tools/demo/DemoReportGroup.h"

#include "tools/demo/DemoProductLists.h"

#include <QDir>

void WriteDemoReportGroupForms(const QString &formsFolder)
{
    WriteShippedForms(QStringLiteral(":/forms/Results"), QDir(formsFolder).filePath(QStringLiteral("Results")));
}
