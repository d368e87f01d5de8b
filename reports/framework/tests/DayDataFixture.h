#pragma once
#include "foundation/Money.h"
#include "reports/framework/ReportDataPump.h"
#include "reports/framework/tests/ReportDayFixture.h"
#include "till-config/PaymentList.h"

#include <QDir>
#include <QTemporaryDir>
#include <functional>

namespace TestSupport {

// A money amount of a test's text ("12.50").
inline Money Amount(const char *text)
{
    return Money::Parse(QString::fromLatin1(text));
}

// A data folder and a results folder in a temporary folder, on the report fixture's clock
// (Wednesday 15 May 2024, noon: the live business day is 15 May; earlier days are archived).
class DayDataFixture : public ReportDayFixture {
protected:
    void SetUp() override
    {
        ReportDayFixture::SetUp();
        ASSERT_TRUE(Dir.isValid());
        Data.DataPath = Dir.filePath(QStringLiteral("DATA")) + u'/';
        Data.ResultsPath = Dir.filePath(QStringLiteral("RESULTS")) + u'/';
        Data.ClientsPath = Dir.filePath(QStringLiteral("CLIENTS")) + u'/';
        for (const QString &folder : {Data.DataPath, Data.ResultsPath, Data.ClientsPath})
            QDir().mkpath(folder);
        FreePayments();
    }
    void TearDown() override
    {
        FreePayments();
        ReportDayFixture::TearDown();
    }

    // The archive folder of a day, made.
    QString ArchiveFolder(const QDate &day)
    {
        const QString folder = Data.GetArchiveFolder(day);
        QDir().mkpath(folder);
        return folder;
    }
    static double Day(const QDate &day) { return double(DateToDayNumber(day)); }

    // A pump run over the days with the program's modules of `kind`; every record goes to `onRecord`.
    bool RunPump(int kind, const QDate &from, const QDate &until, const std::function<void(const TReportRecord &)> &onRecord,
                 QStringList *readErrors = nullptr);

    const QDate Today{2024, 5, 15};
    QTemporaryDir Dir;
};

// The root report of a pump run: hands every record to a function.
class TRecordSink : public TBaseReport {
public:
    explicit TRecordSink(std::function<void(const TReportRecord &)> onRecord)
        : TBaseReport(nullptr, nullptr), FOnRecord(std::move(onRecord))
    {
    }
    bool GetChanged() override { return false; }
    void LoadFromStream(TReportStream &) override {}
    void SaveToStream(TReportStream &) const override {}
    bool DoProcessData(int, int, const TReportRecord &data) override
    {
        if (!EndData())
            FOnRecord(data);
        return true;
    }

private:
    std::function<void(const TReportRecord &)> FOnRecord;
};

inline bool DayDataFixture::RunPump(int kind, const QDate &from, const QDate &until,
                                    const std::function<void(const TReportRecord &)> &onRecord, QStringList *readErrors)
{
    TRecordSink sink(onRecord);
    TReportDataPump pump(nullptr);
    TReportDataTypeSet kinds;
    kinds.set(std::size_t(kind));
    const bool done = pump.Execute(0, kinds, nullptr, &sink, Day(from), Day(until));
    if (readErrors)
        *readErrors = sink.DataReadErrors();
    return done;
}

} // namespace TestSupport
