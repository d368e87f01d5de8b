#pragma once
#include <memory>

class IReportDataSet;
class TqroObjectList;

// The records of an object list (its selection, in list order) as a report's data set: a field is
// a published property of the item class, by name without regard to case ("Name", "Price").
// Money values come as numbers; a name the class does not publish is Null. The list must outlive
// the report's use of the data set.
std::shared_ptr<IReportDataSet> ReportDataSetOf(const TqroObjectList &list);
