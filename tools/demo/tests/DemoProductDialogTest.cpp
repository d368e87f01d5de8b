#include "tools/demo/tests/DemoCopy.h"
#include "tools/demo/tests/DemoProgram.h"

#include "app/Modules.h"
#include "core/MessageBoxes.h"
#include "core/ModuleRegistry.h"
#include "core/Services.h"
#include "products/RetailProdDlg.h"
#include "testing/ModalAnswer.h"
#include "testing/TestSupport.h"

#include <QProcess>
#include <QPushButton>
#include <QSettings>
#include <QTabWidget>
#include <QTemporaryDir>
#include <cstdio>
#include <gtest/gtest.h>
#include <memory>

// Opens product <PLU> in the program's product dialog on the demo installation (args: the
// installation's folder, the PLU), shows every tab and answers OK without a change; prints
// "saved" or "cancelled", then "changed <file>" for each file that is not as it was before the
// dialog opened.
TALLRIC_TEST_WIDGET_HELPER(UntouchedProductDialog)
{
    const QString demo = args.value(0);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, demo + QStringLiteral("/registry"));
    MessageBoxes::SetHook([](MessageBoxes::TBoxKind, const QString &text, int) {
        std::printf("box %s\n", qPrintable(QString(text).replace(u'\n', u' ')));
        return MessageBoxes::OkButton;
    });
    RegisterModules();
    ModuleRegistry::StartModules();
    {
        const TDemoProgram program(demo);
        const auto before = FileHashes(demo);
        bool shown = false;
        TestSupport::AnswerNextModal([&shown](QWidget *dialog) {
            auto *product = dynamic_cast<TRetailProdDlg *>(dialog);
            if (!product) {
                dialog->close();
                return;
            }
            shown = true;
            for (int tab = 0; tab < product->Tabs->count(); ++tab)
                product->Tabs->setCurrentIndex(tab);
            product->OKButton->click();
        });
        const bool saved = Services().ProductEditor && Services().ProductEditor->EditProduct(args.value(1).toInt());
        std::printf("%s\n", !shown ? "not shown" : saved ? "saved" : "cancelled");
        for (const QString &path : ChangedFiles(before, FileHashes(demo)))
            std::printf("changed %s\n", qPrintable(path));
        std::fflush(stdout);
    }
    MessageBoxes::SetHook({});
    return 0;
}

// The demo's product 1001, whose descriptions another program wrote with CRLF line ends, OK'd in
// the product dialog without a change: nothing is written and the editor answers as cancelled.
TEST(DemoProductDialog, AnUntouchedOKWritesNothing)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    CopyDemoInstallation(dir.path());
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(TestSupport::TestBinary(), {QStringLiteral("--helper"), QStringLiteral("UntouchedProductDialog"), dir.path(), QStringLiteral("1001")});
    ASSERT_TRUE(child.waitForFinished(120000));
    ASSERT_EQ(child.exitCode(), 0);
    EXPECT_EQ(child.readAllStandardOutput().toStdString(), "cancelled\n");
}
