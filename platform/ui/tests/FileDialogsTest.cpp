#include "platform/ui/FileDialogs.h"

#include "platform/os/Registry.h"
#include "testing/ModalAnswer.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace FileDialogsTesting {

using FileDialogs::TFileKind;

class FileDialogsFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Settings.isValid());
        ASSERT_TRUE(Files.isValid());
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, Settings.path());
        ASSERT_TRUE(QDir(Files.path()).mkpath("exports"));
        ASSERT_TRUE(QDir(Files.path()).mkpath("pictures"));
    }

    // Answers the next file dialog: records the folder it opened in and the name it proposed,
    // then accepts `file` (or cancels when it is empty).
    void Answer(const QString &file)
    {
        TestSupport::AnswerNextModal([this, file](QWidget *dialog) {
            auto *files = qobject_cast<QFileDialog *>(dialog);
            ASSERT_NE(files, nullptr);
            OpenedIn << QDir(files->directory()).absolutePath();
            Proposed << (files->selectedFiles().isEmpty() ? QString() : QFileInfo(files->selectedFiles().first()).fileName());
            if (file.isEmpty()) {
                files->reject();
                return;
            }
            files->selectFile(file);
            QMetaObject::invokeMethod(files, "accept", Qt::DirectConnection);
        });
    }

    static QString DefaultFolder()
    {
        const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        return QDir(QFileInfo(documents).isDir() ? documents : QDir::homePath()).absolutePath();
    }

    QTemporaryDir Settings, Files;
    QStringList OpenedIn, Proposed;
};

TEST_F(FileDialogsFixture, SaveDialogsStartInTheDocumentsFolderAndThenWhereTheirKindWasLastSaved)
{
    ASSERT_NE(DefaultFolder(), QDir::currentPath());   // the fault: dialogs opened in the working folder

    Answer(Files.filePath("exports/sales.xlsx"));
    EXPECT_EQ(FileDialogs::SaveFileName(nullptr, TFileKind::Spreadsheet, "Export", "Sales.xlsx", "Excel file (*.xlsx)"),
              Files.filePath("exports/sales.xlsx"));
    ASSERT_EQ(OpenedIn.size(), 1);
    EXPECT_EQ(OpenedIn[0], DefaultFolder());
    EXPECT_EQ(Proposed[0], "Sales.xlsx");

    // The same kind opens where the last one went; another kind keeps its own folder.
    Answer({});
    EXPECT_TRUE(FileDialogs::SaveFileName(nullptr, TFileKind::Spreadsheet, "Export", "Stock.xlsx", "Excel file (*.xlsx)").isEmpty());
    Answer(Files.filePath("pictures/logo.png"));
    FileDialogs::SaveFileName(nullptr, TFileKind::Picture, "Save", "logo.png", "PNG (*.png)");
    ASSERT_EQ(OpenedIn.size(), 3);
    EXPECT_EQ(OpenedIn[1], Files.filePath("exports"));
    EXPECT_EQ(Proposed[1], "Stock.xlsx");
    EXPECT_EQ(OpenedIn[2], DefaultFolder());

    // An open dialog of a kind starts where that kind was saved, and is remembered in turn.
    QFile picture(Files.filePath("pictures/logo.png"));
    ASSERT_TRUE(picture.open(QIODevice::WriteOnly));
    picture.close();
    Answer(picture.fileName());
    EXPECT_EQ(FileDialogs::OpenFileName(nullptr, TFileKind::Picture, "Open", "PNG (*.png)"), picture.fileName());
    EXPECT_EQ(OpenedIn.value(3), Files.filePath("pictures"));

    // The folders are the user's settings, kept in the user's registry file.
    TRegistry user(TRegistry::CurrentUser);
    ASSERT_TRUE(user.OpenKey("\\Software\\QUARRO\\Tallric\\Folders\\", false));
    EXPECT_EQ(user.ReadString("Spreadsheet"), Files.filePath("exports"));
    EXPECT_EQ(user.ReadString("Picture"), Files.filePath("pictures"));
    EXPECT_TRUE(TRegistry::FileName(TRegistry::CurrentUser).startsWith(Settings.path()));
}

TEST_F(FileDialogsFixture, TheStartFolderIsTheRememberedOneThenTheInstallationsThenTheDocuments)
{
    const QString results = Files.filePath("results"), gone = Files.filePath("gone");
    ASSERT_TRUE(QDir().mkpath(results));
    struct TCase {
        const char *Name;
        QString Remembered, Installation, Expected;
    };
    const TCase cases[] = {
        {"nothing known", {}, {}, DefaultFolder()},
        {"the installation's folder", {}, results, results},
        {"an installation folder that is not there", {}, gone, DefaultFolder()},
        {"the remembered folder first", Files.filePath("pictures/old.csv"), results, Files.filePath("pictures")},
        {"a remembered folder that was removed", gone + "/old.csv", results, results},
    };
    for (const TCase &c : cases) {
        TRegistry user(TRegistry::CurrentUser);
        if (user.OpenKey("\\Software\\QUARRO\\Tallric\\Folders\\", true))
            user.WriteString("CSV", {});
        if (!c.Remembered.isEmpty())
            FileDialogs::RememberFolder(TFileKind::Csv, c.Remembered);
        FileDialogs::SetInstallationFolder(TFileKind::Csv, c.Installation);
        EXPECT_EQ(QDir(FileDialogs::StartFolder(TFileKind::Csv)).absolutePath(), c.Expected) << c.Name;
    }

    // A proposed path is kept as it stands, and a cancelled dialog remembers nothing.
    Answer({});
    FileDialogs::SaveFileName(nullptr, TFileKind::Csv, "Export CSV", Files.filePath("pictures/list.csv"), "CSV (*.csv)");
    ASSERT_EQ(OpenedIn.size(), 1);
    EXPECT_EQ(OpenedIn[0], Files.filePath("pictures"));
    EXPECT_EQ(Proposed[0], "list.csv");
    EXPECT_EQ(QDir(FileDialogs::StartFolder(TFileKind::Csv)).absolutePath(), results);
    FileDialogs::SetInstallationFolder(TFileKind::Csv, {});
}

} // namespace FileDialogsTesting
