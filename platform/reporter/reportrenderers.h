#ifndef TRASVIO_REPORTER_REPORTRENDERERS_H
#define TRASVIO_REPORTER_REPORTRENDERERS_H

#include "reportcontent.h"

class QTextDocument;

// The report laid out as a document: the heading (title, objects, period),
// then each table with a header row. The caller owns the result.
QTextDocument* buildReportDocument(const ReportContent& content);

// Each returns false with `error` set when the file could not be written
// completely; a partial file is removed.
bool writePdfReport(const ReportContent& content, const QString& path, QString& error);
// One worksheet per table, named by the table's title as far as the
// spreadsheet allows; the first rows hold the heading; numbers are numbers.
bool writeXlsxReport(const ReportContent& content, const QString& path, QString& error);

// The sheet names for tables of these titles: each one valid for the
// spreadsheet (at most 31 characters, none of []:*?/\, no apostrophe at
// either end, not "History") and unique ignoring letter case; an empty title
// gives "Таблица N".
QStringList workbookSheetNames(const QStringList& titles);

#endif
