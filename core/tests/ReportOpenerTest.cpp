#include "core/DravikData.h"
#include "core/MessageBoxes.h"
#include "core/ReportOpener.h"
#include "foundation/ModuleVersionInfoU.h"
#include "platform/report/Report.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace ReportOpenerTestDetail {

const QByteArray SmallTemplate =
    "<TfrxReport><TfrxReportPage Name=\"P\" PaperWidth=\"100\" PaperHeight=\"100\"><TfrxReportTitle Name=\"T\" Height=\"20\">"
    "<TfrxMemoView Name=\"M\" Width=\"300\" Height=\"18\" Text=\"[ProductName] [ProductVersion] [LegalCopyright] [NOTE]\"/>"
    "</TfrxReportTitle></TfrxReportPage></TfrxReport>";

void Write(const QString &path, const QByteArray &content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
}

} // namespace ReportOpenerTestDetail

using namespace ReportOpenerTestDetail;

class ReportOpenerFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        Data.FormsPath = Root.filePath("forms") + u'/';
        SetDravikData(&Data);
        MessageBoxes::SetHook([this](MessageBoxes::TBoxKind, const QString &text, int) {
            Boxes << text;
            return 0;
        });
        Write(Data.FormsPath + "Invoice.fr3", SmallTemplate);
        Write(Root.filePath("elsewhere/Secret.fr3"), SmallTemplate);
        QDir().mkpath(Root.filePath("work"));
        Saved = QDir::currentPath();
        QDir::setCurrent(Root.filePath("work"));
    }
    void TearDown() override
    {
        QDir::setCurrent(Saved);
        MessageBoxes::SetHook({});
        SetDravikData(nullptr);
    }
    QTemporaryDir Root;
    TDravikData Data;
    QStringList Boxes;
    QString Saved;
};

TEST_F(ReportOpenerFixture, NamesBecomeFiles)
{
    Write(Root.filePath("work/Local.fr3"), SmallTemplate);
    const QString forms = Data.FormsPath;
    const std::pair<QString, QString> cases[] = {
        {"Invoice", forms + "Invoice.fr3"},
        {"Invoice.fr3", forms + "Invoice.fr3"},        // never Invoice.fr3.fr3
        {"INVOICE.FR3", forms + "Invoice.fr3"},        // letter case as the tills' Windows folders have it
        {"Local.fr3", Root.filePath("work/Local.fr3")}, // the working folder, as given
        {Root.filePath("elsewhere/Secret.fr3"), Root.filePath("elsewhere/Secret.fr3")},
        {"../elsewhere/Secret", ""},                    // a template name stays inside the forms folder
        {"..\\elsewhere\\Secret", ""},
        {"Local", ""},                                  // without its extension only in the forms folder
        {"Missing", ""},
        {"", ""},
    };
    for (const auto &[name, file] : cases)
        EXPECT_EQ(ReportFileName(name, forms), file) << name.toStdString();
}

TEST_F(ReportOpenerFixture, OpensWithTheVersionVariablesAndTheCallback)
{
    TReport report;
    QStringList seen;
    ASSERT_TRUE(openReport("Invoice", "Invoice of today", report, [&](const QString &name, TReport &r) {
        seen << name << r.Variable("ProductVersion").toString();
        r.SetVariable("NOTE", QStringLiteral("it's [ok]"));
    }));
    EXPECT_TRUE(Boxes.isEmpty());
    EXPECT_EQ(seen, QStringList({"Invoice", ExeVersion().VersionString}));
    EXPECT_TRUE(report.Prepared());
    EXPECT_EQ(report.Title(), "Invoice of today");
    EXPECT_EQ(report.Variable("ProductName"), ExeVersion().FileDescription);
    EXPECT_EQ(report.Variable("LegalCopyright"), ExeVersion().LegalCopyright);
    EXPECT_FALSE(ExeVersion().FileDescription.isEmpty());
}

TEST_F(ReportOpenerFixture, MissingAndDamagedTemplates)
{
    TReport report;
    EXPECT_FALSE(openReport("Delivery.fr3", report));
    EXPECT_FALSE(openReport("../elsewhere/Secret", report));
    Write(Data.FormsPath + "Broken.fr3", SmallTemplate.left(60));
    EXPECT_FALSE(openReport("Broken", report));
    ASSERT_EQ(Boxes.size(), 3);
    EXPECT_EQ(Boxes[0], Data.FormsPath + "Delivery.fr3 not found");
    EXPECT_EQ(Boxes[1], "../elsewhere/Secret not found");
    EXPECT_TRUE(Boxes[2].startsWith("Can not open report " + Data.FormsPath + "Broken.fr3. Reason: ")) << Boxes[2].toStdString();
    EXPECT_FALSE(report.Prepared());
    EXPECT_EQ(QFileInfo(Data.FormsPath + "Broken.fr3").size(), 60);   // left as it was
}
