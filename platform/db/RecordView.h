#pragma once
#include "platform/db/Expression.h"

class TTableFile;

// One record of a table file as expressions see it: text fields at their full width, numbers as
// numbers, dates as dates.
class TRecordView final : public TExprRecord {
public:
    explicit TRecordView(TTableFile &file) : FFile(file) {}
    void Set(qint64 recNo, const char *record)
    {
        FRecNo = recNo;
        FRecord = record;
    }
    TExprValue FieldValue(int field) override;
    bool IsDeleted() override;
    qint64 RecordNumber() override { return FRecNo; }

private:
    TTableFile &FFile;
    qint64 FRecNo = 0;
    const char *FRecord = nullptr;
};
