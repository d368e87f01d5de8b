#include "testing/TestSupport.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryDir>
#include <algorithm>
#include <gtest/gtest.h>
#include <memory>

namespace TestSupport {
int RunHelper(const QString &name, const QStringList &args);
}

// The sanitizers' settings of every test program and of the helper processes it starts; variables of
// the same names still override them. Leaks fail the run; the suppressions name only leaks inside
// third-party libraries.
extern "C" const char *__asan_default_options()
{
    return "detect_leaks=1:abort_on_error=0";
}
extern "C" const char *__ubsan_default_options()
{
    return "print_stacktrace=1:halt_on_error=1";
}
extern "C" const char *__lsan_default_options()
{
    return "suppressions=" TALLRIC_LEAK_SUPPRESSIONS;
}

// Every test binary runs with a QApplication on the offscreen platform, so widget tests need no display.
int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The program log never goes to the user's state folder: every test process keeps its own, since
    // CTest runs many cases of one binary at once, and the helpers it starts share their parent's.
    // A helper started by hand keeps it in the build tree.
    const bool helper = argc >= 3 && qstrcmp(argv[1], "--helper") == 0;
    // A death test's child is this program run anew, and it ends without removing what it made: its
    // temporary folders go into the parent's state folder, which the parent removes.
    const bool deathTestChild = std::any_of(argv, argv + argc, [](const char *arg) {
        return qstrncmp(arg, "--gtest_internal_run_death_test", 31) == 0;
    });
    std::unique_ptr<QTemporaryDir> state;
    if (deathTestChild && !qEnvironmentVariableIsEmpty("TALLRIC_TEST_STATE")) {
        const QString inside = QFile::decodeName(qgetenv("TALLRIC_TEST_STATE")) + QStringLiteral("/death-test");
        QDir().mkpath(inside);
        qputenv("TMPDIR", QFile::encodeName(inside));
    } else if (!helper) {
        state = std::make_unique<QTemporaryDir>();
        qputenv("TALLRIC_TEST_STATE", QFile::encodeName(state->path()));
    } else if (qEnvironmentVariableIsEmpty("TALLRIC_TEST_STATE")) {
        qputenv("TALLRIC_TEST_STATE",
                QFile::encodeName(QFileInfo(QStringLiteral("/proc/self/exe")).canonicalPath() + QStringLiteral("/state")));
    }
    qputenv("XDG_STATE_HOME", qgetenv("TALLRIC_TEST_STATE"));

    if (helper) {
        const QString name = QString::fromLocal8Bit(argv[2]);
        std::unique_ptr<QCoreApplication> app;
        if (TestSupport::HelperNeedsWidgets(name))
            app = std::make_unique<QApplication>(argc, argv);
        else
            app = std::make_unique<QCoreApplication>(argc, argv);
        QStringList args;
        for (int i = 3; i < argc; ++i)
            args << QString::fromLocal8Bit(argv[i]);
        return TestSupport::RunHelper(name, args);
    }

    QApplication app(argc, argv);
    // What the code under test keeps in the user's registry settings (remembered folders, the
    // language) stays out of the real user's files; fixtures that read it back set their own.
    const QTemporaryDir settings;
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settings.path());
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
