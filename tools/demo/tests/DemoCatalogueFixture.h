/*
 * Base for tests that run reports on demo data: the demo writers fill a temporary folder of the
 * fixture's own, and the clock stands still at noon. SetUp points the program-wide settings,
 * report clock and report value module at that data, and TearDown takes them back. The settings
 * are registered by address, so they must not stay registered after the fixture is gone.
 */
#pragma once
#include "tools/demo/DemoJournal.h"
#include "tools/demo/DemoKeyGen.h"
#include "tools/demo/DemoReportCatalogue.h"
#include "tools/demo/DemoReportValues.h"
#include "tools/demo/DemoSalesReport.h"

#include "core/DravikData.h"
#include "reports/framework/ReportFrame.h"
#include "reports/framework/ReportValue.h"
#include "testing/ProgramDateForm.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace DemoCatalogueTesting {

// The demo's report catalogue and report values beside its journals of the two weeks before
// Monday 18 March 2024, with the demo's product lists.
class DemoCatalogueInstallation : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Dir.isValid());
        Settings.DataPath = Settings.ResultsPath = Data;
        Settings.OpenTime = QTime(6, 0);
        Settings.CloseTime = QTime(4, 0);
        Settings.VATS = {Money::FromInt(6), Money::FromInt(21), Money::FromInt(-1), Money::FromInt(-1), Money::FromInt(-1)};
        Settings.FormatSettings.ShortDateFormat = QStringLiteral("dd/mm/yyyy");
        Settings.FormatSettings.DateSeparator = u'/';
        SetDravikData(&Settings);
        SetReportClock([now = Now] { return now; });
        WriteDemoJournal(Data, Today);
        WriteDemoReportValues(Data);
        WriteDemoKeyGen(Data);
        WriteDemoReportCatalogue(Data);
        // The values the stored layouts name, read from the demo's RESULTS5.DBF.
        auto values = std::make_unique<TReportValueModule>();
        // Load reads the folder that WriteDemoReportValues has filled, so it has to come after it.
        values->Load(Data);
        SetReportValueModule(std::move(values));
        FillDemoProductLists(Groups, Products);
    }
    void TearDown() override
    {
        // Undone in the reverse order of SetUp, so the settings are the last to go.
        SetReportValueModule(nullptr);
        SetReportClock({});
        SetDravikData(nullptr);
    }

    const TestSupport::TProgramDateForm DateForm{"dd/mm/yyyy", u'/'};
    QTemporaryDir Dir;
    const QDate Today{2024, 3, 18};
    const QDateTime Now{Today, QTime(12, 0)};
    // Members are initialised in the order they are declared, so Dir has to stand above Data, and
    // Today above Now.
    const QString Data = Dir.path() + u'/';
    TDravikData Settings;
    TGroupsList Groups;
    TProductsList Products;
};

} // namespace DemoCatalogueTesting
