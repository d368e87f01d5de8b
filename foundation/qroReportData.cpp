#include "foundation/qroReportData.h"

#include "foundation/Money.h"
#include "foundation/qroBaseClasses.h"
#include "platform/report/ReportData.h"

#include <QMetaProperty>

namespace qroReportDataDetail {

class TObjectListDataSet : public IReportDataSet {
public:
    explicit TObjectListDataSet(const TqroObjectList &list) : FList(list) {}

    int FieldIndex(const QString &name) override
    {
        const QMetaObject &meta = FList.ItemClass();
        for (int i = 0; i < meta.propertyCount(); ++i)
            if (QString::fromLatin1(meta.property(i).name()).compare(name.trimmed(), Qt::CaseInsensitive) == 0)
                return i;
        return -1;
    }
    int RowCount() override { return FList.RecordCount(); }
    QVariant Value(int row, int field) override
    {
        const TqroObject *object = row >= 0 && row < FList.RecordCount() ? FList.GetObject(row) : nullptr;
        if (!object || field < 0)
            return QVariant();
        const QVariant value = FList.ItemClass().property(field).readOnGadget(object);
        if (value.metaType() == QMetaType::fromType<Money>())
            return value.value<Money>().ToDouble();
        return value;
    }

private:
    const TqroObjectList &FList;
};

} // namespace qroReportDataDetail

std::shared_ptr<IReportDataSet> ReportDataSetOf(const TqroObjectList &list)
{
    return std::make_shared<qroReportDataDetail::TObjectListDataSet>(list);
}
