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
// One worksheet per table; the first rows hold the heading.
bool writeXlsxReport(const ReportContent& content, const QString& path, QString& error);

#endif
