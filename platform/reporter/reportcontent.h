#ifndef TRASVIO_REPORTER_REPORTCONTENT_H
#define TRASVIO_REPORTER_REPORTCONTENT_H

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

// A report ready to be rendered: a title, the period and tables of texts.
struct ReportTableContent
{
    QString title;
    QStringList headers;
    QList<QStringList> rows;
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
// anything else as text. Tables the template does not describe show every
// column under its own name. The objects are the distinct values of the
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
