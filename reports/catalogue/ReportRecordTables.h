#pragma once
#include <QString>

// Empty report record tables as the tills' program lays them out, for installations and fixtures.
// RESULTS4.DBF at dBASE level 5 (settings in a binary memo) or 3 (in a text memo), with or without
// the print columns of newer versions, indexed on USER_ID. Throws EDBEngineError.
void CreateReportRecordsTable(const QString &folder, int level = 5, bool printColumns = true);
// TRUSTEDUSERS.DBF (REPORT_ID, USER_ID), indexed on REPORT_ID. Throws EDBEngineError.
void CreateReportTrustTable(const QString &folder);
// A trust table of that layout: `fileName` with the record column `idField` and USER_ID, indexed
// on `idField` (the report books' TRUSTEDRBUSERS.DBF with RBOOK_ID). Throws EDBEngineError.
void CreateTrustTable(const QString &folder, const QString &fileName, const QString &idField);
