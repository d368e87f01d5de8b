/*
 * Copies values and records between tables, and puts records into edit mode or posts them. The
 * edit and post helpers turn an Exception into false, while CopyDataSet lets errors through to its
 * caller.
 */
#include "clients/DataSetHelpers.h"

#include "foundation/DBQUtils.h"
#include "platform/db/BatchMove.h"
#include "platform/db/Table.h"
#include "platform/os/Exception.h"

void zrSetFieldValue(const TField &source, TField &dest)
{
    if (source.IsNull())
        dest.Clear();
    else if (source.DataType() == ftLargeint)
        dest.SetAsInteger(source.AsLargeInt());
    else
        dest.SetValue(source.Value());
}

void CopyDataSet(TTable &dest, TTable &source)
{
    if (!dest.Active())
        dest.Open();
    if (!source.Active())
        source.Open();
    TBatchMove move;
    move.SetSource(&source);
    move.SetDestination(&dest);
    // Append mode adds to what the destination already holds instead of replacing it.
    move.SetMode(batAppend);
    move.Execute();
}

bool zrEditRecord(TTable &dataSet)
{
    try {
        return EditRecord(dataSet, false, 0);
    } catch (const Exception &) {
        return false;
    }
}

bool zrPostRecord(TTable &dataSet)
{
    try {
        dataSet.Post();
        return true;
    } catch (const Exception &) {
        return false;
    }
}
