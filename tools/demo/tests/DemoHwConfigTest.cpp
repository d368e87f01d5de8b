/*
 * Writes the till configuration and the hardware templates into one folder, loads both through
 * TDmConfigData and checks that the detail rows form whole trees.
 */
#include "tools/demo/DemoHwConfig.h"
#include "tools/demo/DemoTillConfig.h"

#include "till-config/DmConfigData.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

// The demo's templates load and hang together: every row's owner is a row of its template.
TEST(DemoInstallation, HardwareTemplates)
{
    QTemporaryDir dir;
    WriteDemoTillConfig(dir.path());
    WriteDemoHwConfig(dir.path());
    TDmConfigData data(dir.path());
    EXPECT_TRUE(data.LoadErrors().isEmpty()) << data.LoadErrors().join('\n').toStdString();
    ASSERT_EQ(data.TemplateList->Count(), 2);
    EXPECT_EQ((*data.TemplateList)[0]->TempType, 0);
    EXPECT_EQ((*data.TemplateList)[1]->TempType, 1);
    // Owner 0 marks a top row. Any other row needs an owner in the same template, exactly one
    // TemplateType lower: a row of type 2 hangs under one of type 1. Rows of type 2 must also name
    // a known device type in ItemType.
    for (int i = 0; i < data.TempDetailList->Count(); ++i) {
        const TTempDetail *row = (*data.TempDetailList)[i];
        if (row->Owner == 0)
            continue;
        const TTempDetail *owner = data.TempDetailList->Find(row->Owner);
        ASSERT_NE(owner, nullptr) << row->Name().toStdString();
        EXPECT_EQ(owner->TemplateID, row->TemplateID);
        EXPECT_EQ(owner->TemplateType, row->TemplateType - 1);
        if (row->TemplateType == 2) {
            EXPECT_NE(data.DevicesTypeList->Find(row->ItemType), nullptr) << row->Name().toStdString();
        }
    }
    EXPECT_TRUE(QFile::exists(QDir(dir.path()).filePath(QStringLiteral("EPSON.DLL"))));
}
