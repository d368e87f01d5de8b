#pragma once
#include "core/MessageBoxes.h"
#include "menus/MenuSchemaPrinter.h"
#include "menus/tests/MenuFixture.h"
#include "menus/tests/WhenModal.h"
#include "platform/report/Report.h"
#include "testing/TestSupport.h"

#include <QApplication>
#include <QFile>
#include <QProcess>
#include <QTimer>
#include <functional>

// The menu fixture with the program's report templates, a results folder, the message boxes
// answered and a lunch schema: "Lunch", two rotation weeks, Monday to Friday, sections Soups and
// Mains, valid from `LunchStart`; week 0 has Soup on Monday, Stew and the unknown product 999 on
// Thursday; week 1 has Fish on Thursday.
class MenuPageFixture : public MenuFixture {
protected:
    void SetUp() override
    {
        MenuFixture::SetUp();
        // The program's templates, in a forms folder of the fixture (pages keep their layouts there).
        Data.FormsPath = Dir.filePath(QStringLiteral("FORMS")) + u'/';
        QDir().mkpath(Data.FormsPath);
        for (const char *name : {"MenuScheduleReport.fr3", "WeekMenuReport.fr3"})
            QFile::copy(TestSupport::SourceDir() + QStringLiteral("/forms/") + QString::fromLatin1(name), Data.FormsPath + QString::fromLatin1(name));
        Data.ResultsPath = Dir.filePath(QStringLiteral("RESULTS")) + u'/';
        QDir().mkpath(Data.ResultsPath);
        MessageBoxes::SetHook([this](MessageBoxes::TBoxKind kind, const QString &text, int) {
            Boxes << text;
            return kind == MessageBoxes::bkError ? MessageBoxes::OkButton : (Answer ? MessageBoxes::YesButton : MessageBoxes::NoButton);
        });
    }
    void TearDown() override
    {
        MessageBoxes::SetHook({});
        MenuFixture::TearDown();
    }

    void WriteLunch(const QDate &start, int validDays = 31)
    {
        using namespace MenuTableWriter;
        AppendSchemas(Menus(), {{1, QStringLiteral("Lunch"), start, {}, {QStringLiteral("Soups"), QStringLiteral("Mains")}, 2, validDays}});
        AppendDetails(Menus(), {{1, 1, 0, 0, 0, 100, 25}, {2, 1, 0, 3, 1, 102, 10}, {3, 1, 0, 3, 0, 999, 5}, {4, 1, 1, 3, 1, 104, 8}});
    }

    // The text of a PDF, as pdftotext reads it.
    static QString PdfText(const QString &file)
    {
        QProcess process;
        process.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), file, QStringLiteral("-")});
        process.waitForFinished(30000);
        return QString::fromUtf8(process.readAllStandardOutput());
    }

    // Sends the printer's output to a PDF of the fixture and keeps the report's variables asked for.
    void ToPdf(TMenuSchemaPrinter &printer, const QString &file)
    {
        printer.Output = [this, file](TReport &report, bool) {
            for (const char *name : {"Period", "WeekNum", "Geldigvanaf", "Startdate", "Enddate"})
                Variables[QString::fromLatin1(name)] = report.Variable(QString::fromLatin1(name));
            report.ExportPdf(file);
        };
    }

    template <typename T>
    static void WhenModal(std::function<void(T &)> action)
    {
        ::WhenModal<T>(std::move(action));
    }

    QStringList Boxes;
    bool Answer = true;
    QVariantMap Variables;
};
