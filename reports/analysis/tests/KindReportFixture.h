#pragma once
#include "core/MessageBoxes.h"
#include "platform/report/ReportGridView.h"
#include "reports/catalogue/ReportGroup.h"
#include "reports/framework/ReportFilter.h"
#include "reports/framework/ReportFrame.h"
#include "reports/framework/ReportSettings.h"
#include "reports/framework/ReportValue.h"
#include "reports/framework/tests/FilterItemsFixture.h"

#include <QStringList>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace KindReportTests {

// A header of the test: items with the given keys, captioned with them, each record keyed by `key`.
template <class TRecordKey>
class TListHeader : public TDimensionHeader {
public:
    TListHeader(std::initializer_list<int> keys, TRecordKey key) : FKey(std::move(key))
    {
        Create(vlItems, nullptr);
        for (int k : keys)
            AddCell(k, QString::number(k), QVariant(), 0, true);
    }
    QVariant GetPerconnelKeyValue(const TCheckRecord &record, int) override { return FKey(&record, nullptr, nullptr); }
    QVariant GetFinKeyValue(const TPayment &payment, const TTicket &ticket, int) override
    {
        return FKey(nullptr, &payment, &ticket);
    }

private:
    TRecordKey FKey;
};
using TKeyFunction = std::function<QVariant(const TCheckRecord *, const TPayment *, const TTicket *)>;
using TTestHeader = TListHeader<TKeyFunction>;

// One report of a kind in a report group of one period, its pages in a frame; message boxes go to
// Boxes. `Headers` makes the headers of dimension numbers (the kind's own when it answers null).
template <class TReport>
class KindReport : public TestSupport::ReportDayFixture {
protected:
    void SetUp() override
    {
        ReportDayFixture::SetUp();
        Group = std::make_unique<TReportGroup>(nullptr);
        TReportPeriod &period = Group->Filter()->GetReportPeriod(0);
        period.SetUsed(true);
        period.SetPeriod(rpNone);
        period.SetFromDate(45000);
        period.SetUntilDate(45006);
        Report = std::make_unique<TReport>(Group.get(), nullptr);
        Report->CreateHeader = [this](int number, int, const QList<int> *) { return Headers(number); };
        Frame.SetFileOpener([](const QString &) {});
        MessageBoxes::SetHook([this](MessageBoxes::TBoxKind, const QString &text, int buttons) {
            Boxes << text;
            return buttons;
        });
    }
    void TearDown() override
    {
        MessageBoxes::SetHook(nullptr);
        Report.reset();
        Group.reset();
        ReportDayFixture::TearDown();
    }
    TReportValue *Value(const char *name, QChar type = u'F', const char *func = "")
    {
        auto value = std::make_unique<TReportValue>();
        value->Name = value->Title = QString::fromLatin1(name);
        value->IsProperty = !*func;
        value->DataType = type;
        value->Func = QString::fromLatin1(func);
        Values.push_back(std::move(value));
        return Values.back().get();
    }
    // Runs the report over records of one data kind as the owner's run does; null without a page.
    template <class TRecord>
    TReportGridView *Run(int dataType, std::vector<TRecord *> records)
    {
        const int pages = Frame.ViewCount();
        Report->OnStartReport();
        for (TRecord *record : records)
            Report->DoProcessData(0, dataType, TReportRecord(record));
        Report->DoDataEnd();
        Report->SetDataValid(true);
        Report->GetReport(&Frame);
        return Frame.ViewCount() > pages ? Frame.View(Frame.ViewCount() - 1) : nullptr;
    }
    // The column of a band's value ("Band/Value"); -1 when there is none.
    static int ColumnOf(const TReportGridView &view, const QString &path)
    {
        for (int c = 0; c < view.RecordColumnCount(); ++c) {
            const int band = view.ColumnBand(c);
            const QString caption = band >= 0 ? view.Bands()[std::size_t(band)].Caption : QString();
            if (caption + u'/' + view.Column(c).Caption == path)
                return c;
        }
        return -1;
    }
    // A value as text: numbers in their shortest form, money too; "-" for none.
    static QString Text(const QVariant &value)
    {
        if (!value.isValid() || value.isNull())
            return QStringLiteral("-");
        if (value.metaType() == QMetaType::fromType<Money>())
            return QString::number(value.value<Money>().ToDouble(), 'g', 10);
        return QString::number(value.toDouble(), 'g', 10);
    }
    // The texts of a column down the page; "-" for an empty cell.
    static QStringList Column(const TReportGridView &view, int column)
    {
        QStringList texts;
        for (int r = 0; r < view.RecordCount(); ++r)
            texts << Text(view.Value(r, column));
        return texts;
    }

    std::function<std::unique_ptr<TDimensionHeader>(int number)> Headers = [](int) { return nullptr; };
    std::vector<std::unique_ptr<TReportValue>> Values;
    QStringList Boxes;
    std::unique_ptr<TReportGroup> Group;
    std::unique_ptr<TReport> Report;
    TReportFrame Frame;
};

} // namespace KindReportTests
