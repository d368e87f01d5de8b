/*
 * Runs the order export against real shared libraries in a plug-in folder built anew for every
 * test. SetUp copies the libraries, sets their rights and makes the folders known through
 * SetDravikData. The libraries note their calls in a file of the data folder, so a test can
 * compare what TOrderExport answers with what reached the library. TakeCalls reads and clears that
 * file, which keeps the cases of one test apart. A connection ends with its TOrderExport object,
 * so "Close" of a connected library is looked for after that object is gone.
 */
#include "core/DravikData.h"
#include "plugin-api/TallricOrderExport.h"
#include "purchasing/orders/OrderConfig.h"
#include "purchasing/orders/OrderExport.h"
#include "testing/LogCapture.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <dlfcn.h>
#include <gtest/gtest.h>

namespace {

// Owner may do everything, group and others may read and execute. Write access for others is left
// out because a library with it is refused, as the "Writable.so" case shows.
constexpr QFileDevice::Permissions LibraryPermissions = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                                        | QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther
                                                        | QFileDevice::ExeOther;

// A plug-in folder holding the order-export libraries of plugin-api/tests, one that any user may
// write, a link to a copy outside the folder, and the data module naming the folders. The
// libraries write their calls into the data folder.
class OrderExportTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Plugins = Dir.filePath("plugins");
        Data.DataPath = Dir.filePath("data");
        ASSERT_TRUE(QDir().mkpath(Plugins) && QDir().mkpath(Data.DataPath) && QDir().mkpath(Dir.filePath("outside")));
        // The rights are set outright, so that they do not depend on the umask of the account that
        // runs the tests.
        ASSERT_TRUE(QFile::setPermissions(Plugins, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
        // An assertion inside Install returns from Install only. The macro around it ends SetUp
        // too, and googletest then skips the test body.
        for (const char *name : {"OrderExport", "OldOrderExport", "DeliveryExport", "NoCloseExport", "NoExports",
                                 "DecliningExport", "CrashingExport"})
            ASSERT_NO_FATAL_FAILURE(Install(QString::fromLatin1(name) + ".so", Plugins));
        // This is a copy of OrderExport.so under another name, so the write access for others is
        // what sets it apart from a library that connects.
        ASSERT_NO_FATAL_FAILURE(Install("Writable.so", Plugins, QFileDevice::WriteOther));
        ASSERT_NO_FATAL_FAILURE(Install("OrderExport.so", Dir.filePath("outside")));
        // The entry has a plain name inside the folder, but the file it leads to lies outside. It
        // tells a check of the name from a check of the real path.
        ASSERT_TRUE(QFile::link(Dir.filePath("outside/OrderExport.so"), QDir(Plugins).filePath("Outside.so")));
        Data.PluginPath = Plugins;
        Data.StockPath = Dir.filePath("stock");
        SetDravikData(&Data);
    }
    // SetUp passed the address of a member, so the pointer is taken back before the fixture and
    // its Data are destroyed.
    void TearDown() override { SetDravikData(nullptr); }

    void Install(const QString &name, const QString &folder, QFileDevice::Permissions extra = {})
    {
        const QString from = QDir(QStringLiteral(TEST_ORDER_EXPORT_DIR)).filePath(name == "Writable.so" ? "OrderExport.so" : name);
        const QString to = QDir(folder).filePath(name);
        // QFile::copy does not overwrite, so a name can be installed only once in each folder.
        ASSERT_TRUE(QFile::copy(from, to)) << qPrintable(from);
        // The copy takes over the rights of its source; they are set afterwards so that the build
        // folder's rights do not matter.
        ASSERT_TRUE(QFile::setPermissions(to, LibraryPermissions | extra));
    }
    // The calls the libraries noted, and a fresh start for the next ones.
    QStringList TakeCalls()
    {
        QFile file(QDir(Data.DataPath).filePath("order-export.calls"));
        // Without a file no library was called, and the empty list is what the cases without calls
        // expect.
        const QStringList calls = file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts)
                                                                 : QStringList();
        file.remove();
        return calls;
    }
    // The library file is in the process.
    bool IsLoaded(const QString &name) const
    {
        // RTLD_NOLOAD loads nothing and gives a handle only for a library already in the process.
        // That handle counts as one more reference, so it must be closed again or the check itself
        // would keep the library loaded.
        void *handle = dlopen(QDir(Plugins).filePath(name).toLocal8Bit().constData(), RTLD_NOW | RTLD_NOLOAD);
        if (handle)
            dlclose(handle);
        return handle != nullptr;
    }

    QTemporaryDir Dir;
    QString Plugins;
    TDravikData Data;
};

TEST_F(OrderExportTest, AConnectedLibraryPassesOnOrdersAndDeliveries)
{
    // The library name as asked for and the file's real name are kept apart, because IsLoaded
    // needs the exact spelling: "orderexport.so" is found as "OrderExport.so".
    struct Case {
        const char *library;
        QString file;
        QList<bool> answers;   // orders 4 and 5, deliveries 6 and 7 (even IDs are passed on)
        QStringList calls;
    };
    const QString init = QStringLiteral("Init %1").arg(TALLRIC_ORDER_EXPORT_API_VERSION);
    const Case cases[] = {
        {"orderexport.so", "OrderExport.so", {true, false, true, false},   // any letter case; "DoExport" is not used beside "PlaceOrder"
         {init, "PlaceOrder 4", "PlaceOrder 5", "PlaceDelivery 6", "PlaceDelivery 7", "Close 0"}},
        {"OldOrderExport.so", "OldOrderExport.so", {true, false, true, false},
         {init, "DoExport 4", "DoExport 5", "PlaceDelivery 6", "PlaceDelivery 7", "Close 0"}},
        {"DeliveryExport.so", "DeliveryExport.so", {true, true, true, false},   // without an order export an order counts as passed on
         {init, "PlaceDelivery 6", "PlaceDelivery 7", "Close 0"}},
    };
    for (const Case &c : cases) {
        const QString name = QString::fromLatin1(c.library);
        {
            // The inner block ends the object before the calls are compared. Its destructor brings
            // the final "Close 0" and the unloading that the checks after the block look for.
            TOrderExport orderExport(name);
            ASSERT_TRUE(orderExport.Connected()) << qPrintable(orderExport.Reason());
            EXPECT_TRUE(orderExport.Reason().isEmpty());
            EXPECT_TRUE(IsLoaded(c.file)) << c.library;
            // Values in a braced list are evaluated from left to right, so the calls reach the
            // library in the order the expected list has them.
            const QList<bool> answers{orderExport.PlaceOrder(4), orderExport.PlaceOrder(5), orderExport.PlaceDelivery(6),
                                      orderExport.PlaceDelivery(7)};
            EXPECT_EQ(answers, c.answers) << c.library;
        }
        EXPECT_EQ(TakeCalls(), c.calls) << c.library;   // Init and Close once each
        EXPECT_FALSE(IsLoaded(c.file)) << c.library;
    }
}

// Each reason is the caller's and the log's; a library that is there but can not be used is left
// unloaded at once, and exports then answer as without a library.
TEST_F(OrderExportTest, AnObjectThatCanNotConnectSaysWhy)
{
    struct Case {
        const char *library;
        TOrderExport::TState state;
        const char *says;
        QStringList calls;
    };
    // The cases differ in how far they get. Only the last library has "Init" called, and it gets
    // "Close 0" although it declined; the libraries lacking a needed export are not called at all.
    const Case cases[] = {
        {"", TOrderExport::oeNoLibrary, "no library is named", {}},
        {"Missing.so", TOrderExport::oeMissing, "has no file \"Missing.so\"", {}},
        {"../plugins/OrderExport.so", TOrderExport::oeRefused, "is not the name of a file of the plug-in folder", {}},
        {"Outside.so", TOrderExport::oeRefused, "is no file of the plug-in folder", {}},
        {"Writable.so", TOrderExport::oeRefused, "may be changed by any user", {}},
        {"NoCloseExport.so", TOrderExport::oeNoExports, "NoCloseExport.so does not export", {}},
        {"NoExports.so", TOrderExport::oeNoExports, "NoExports.so does not export", {}},
        {"DecliningExport.so", TOrderExport::oeInitDeclined, "DecliningExport.so declined \"Init\"", {QStringLiteral("Init %1").arg(TALLRIC_ORDER_EXPORT_API_VERSION), "Close 0"}},
    };
    for (const Case &c : cases) {
        // The capture must start before the export object is made, since the constructor already
        // logs the reason.
        TestSupport::LogCapture log;
        TOrderExport orderExport(QString::fromLatin1(c.library));
        EXPECT_FALSE(orderExport.Connected()) << c.library;
        EXPECT_EQ(orderExport.State(), c.state) << c.library;
        // Naming no library is a normal setting and not a fault, so it is the one case here that
        // does not count as unusable.
        EXPECT_EQ(orderExport.Unusable(), c.state != TOrderExport::oeNoLibrary) << c.library;
        EXPECT_TRUE(orderExport.Reason().contains(QString::fromLatin1(c.says))) << qPrintable(orderExport.Reason());
        EXPECT_TRUE(log.Text().contains(orderExport.Reason())) << qPrintable(log.Text());
        EXPECT_FALSE(IsLoaded(QString::fromLatin1(c.library))) << c.library;
        // Connected libraries answer false for the odd IDs 5 and 7, so true here shows that no
        // library was asked.
        EXPECT_TRUE(orderExport.PlaceOrder(5));
        EXPECT_TRUE(orderExport.PlaceDelivery(7));
        // The object still exists at this point, so "Close 0" of the declining library was noted
        // during construction and not on destruction.
        EXPECT_EQ(TakeCalls(), c.calls) << c.library;
    }
}

TEST_F(OrderExportTest, SuppliersNameTheirLibraryThroughTheSettings)
{
    TRtOrderConfig config;
    config.SetPlugin("Acme", std::make_unique<TRtOrderPlugin>("Acme", "OrderExport.so"));
    struct Case {
        const char *plugin;
        bool withSettings;
        TOrderExport::TState state;
    };
    // The plug-in name is matched with its letter case, unlike the library's file name: "acme" is
    // not listed. Without settings even "Acme" is not listed, while an empty name gives
    // oeNoLibrary.
    const Case cases[] = {
        {"Acme", true, TOrderExport::oeConnected},
        {"acme", true, TOrderExport::oeNotListed},
        {"", true, TOrderExport::oeNoLibrary},
        {"Acme", false, TOrderExport::oeNotListed},
    };
    for (const Case &c : cases) {
        const auto orderExport = TOrderExport::ForPlugin(QString::fromLatin1(c.plugin), c.withSettings ? &config : nullptr);
        EXPECT_EQ(orderExport->State(), c.state) << c.plugin;
        EXPECT_FALSE(orderExport->Unusable()) << c.plugin;
    }
}

// Nothing stands between the program and a library that crashes: the process ends.
TEST_F(OrderExportTest, ALibraryThatCrashesIsNotCaught)
{
    // In this style the child process starts the test program again and runs this test from the
    // beginning, SetUp included, instead of going on from a fork of a process that may have
    // threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    TOrderExport orderExport(QStringLiteral("CrashingExport.so"));
    ASSERT_TRUE(orderExport.Connected());
    // The crash happens in the child, so the parent's own connection is not touched. The empty
    // pattern accepts any output; what counts is that the process ends.
    EXPECT_DEATH(orderExport.PlaceOrder(4), "");
}

} // namespace
