#ifndef TRASVIO_REPORTER_REPORTCONTENT_H
#define TRASVIO_REPORTER_REPORTCONTENT_H

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

// One cell of a report table: the text the preview and the PDF show, and for
// a workbook the number behind it, so that a spreadsheet can sum a column.
// Times and intervals are numbers as spreadsheets count them: days.
struct ReportCell
{
    QString text;
    bool isNumber = false;
    double number = 0;
};

// A report ready to be rendered: a title, the period and tables of cells.
struct ReportTableContent
{
    QString title;
    QStringList headers;
    // The workbook's number format of each column ("0.0", "dd.mm.yyyy
    // hh:mm:ss", ...); empty for texts and for numbers shown as they are.
    QStringList numberFormats;
    QList<QList<ReportCell>> rows;
};

struct ReportContent
{
    QString title;
    QString period;
    QStringList objects; // the objects the report is about, in the order of the tables
    QList<ReportTableContent> tables;
};

// The lines every output begins with: the title, the object or objects, and
// the period.
QStringList reportHeading(const ReportContent& content);

// Reads the report database the program wrote (tables tbl_0.., `info`) and
// shapes it as the template says. The template's optional "report" object
// names the tables and their columns:
//   "report": {"tables": [{"title": "...", "columns": [
//       {"field": "time", "title": "Время", "type": "time"}, ...]}]}
// Column types: "time" (Unix seconds, shown as local date and time),
// "interval" (seconds, shown as hh:mm:ss), "number" (with "decimals"),
// anything else as text; the first three are numbers in a workbook. Tables
// the template does not describe show every column under its own name, the
// numbers of the database as numbers. The objects are the distinct values of the
// column "name" of the tables (another column when "report" names it as
// "objectField"), whether shown or not.
class ReportContentReader
{
public:
    // False with `error` set when the database or the template is unusable.
    bool read(const QString& databasePath, const QString& templatePath, ReportContent& content);
    QString error() const { return m_error; }

private:
    QString m_error;
};

#endif
