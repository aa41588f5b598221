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
    QList<ReportTableContent> tables;
};

// Reads the report database the program wrote (tables tbl_0.., `info`) and
// shapes it as the template says. The template's optional "report" object
// names the tables and their columns:
//   "report": {"tables": [{"title": "...", "columns": [
//       {"field": "time", "title": "Время", "type": "time"}, ...]}]}
// Column types: "time" (Unix seconds, shown as local date and time),
// "interval" (seconds, shown as hh:mm:ss), "number" (with "decimals"),
// anything else as text. Tables the template does not describe show every
// column under its own name.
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
