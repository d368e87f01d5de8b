#pragma once
#include "platform/report/ReportTemplate.h"

#include <QByteArray>
#include <QString>

// Reads report templates in the .fr3 XML form: report pages with their paper, bands with their
// data sets, and text, picture, line, shape, barcode and check-box objects. Objects of other
// kinds (charts, rich text, cross tables, dialog pages) are left out and logged by name. The XML
// is read without a document type declaration or entities beyond the five predefined ones.
//
// Both raise EReportError "Can not open report <file>. Reason: <why>" for a missing, unreadable,
// truncated or malformed file; nothing is ever written to the file.
TReportTemplate ReadFr3File(const QString &fileName);
// `fileName` names the template in messages; pictures linked by file are looked up beside it.
TReportTemplate ReadFr3(const QByteArray &data, const QString &fileName);

// The name a print menu shows for a template: the report's own name when it has one, else the
// file's base name in words ("ProductsToOrder.fr3" gives "Products to order"). A template that does
// not read is named by its file in words too; whoever prints it reports why.
QString Fr3MenuName(const QString &fileName);
// A name written as one glued word ("DeliveryCheckList", "Price_list") in words: "Delivery check
// list", "Price list"; a run of capitals ("TROrderSupplier") stays as written. A name with a blank
// is already words and stays as it is.
QString NameInWords(const QString &name);
