#ifndef TRASVIO_REPORTDATABASE_H
#define TRASVIO_REPORTDATABASE_H

#include <QDateTime>
#include <QList>
#include <QSqlDatabase>
#include <QString>

class PBDeviceReportList;
class PBReportTable;

// What the `info` table records of a report besides its tables.
struct ReportInfo
{
    QString name; // the template's title
    QString reportFile; // the report database file handed to the report program
    QDateTime start; // the period
    QDateTime end;
    int timeZoneOffset = 0; // seconds east of UTC
};

// One address to look up: a row of a report table whose coordinate pair has
// an empty address cell.
struct AddressJob
{
    int idTable = 0;
    qint64 idRecord = 0; // the row's rowid
    double lon = 0;
    double lat = 0;
    QString fieldName; // the address column
};

// The report database shared with the report program: the server's tables as
// tbl_0, tbl_1, ... with typed columns, and `info` with one row per report.
// It is built in a private in-memory connection and copied into the report
// file at the end. No widgets, no message boxes: results are returned.
class ReportDatabase
{
public:
    explicit ReportDatabase(QSqlDatabase* db);

    // The statements of table `number`; field names are bracketed in the
    // create statement.
    static QString createStatement(int number, const PBReportTable& table);
    static QString insertStatement(int number, const PBReportTable& table);

    // Removes the report files of earlier runs from `directory` (made when
    // missing) and returns the first free "rpt%1.db" path in it; empty when
    // the directory cannot be made.
    static QString chooseReportFile(const QString& directory);

    // Writes every report's tables and its `info` row; returns the table
    // count of the last report (0 for none, and 0 for a report whose table
    // list holds a table without fields).
    int build(const PBDeviceReportList& list, const ReportInfo& info);

    // The rows of tables 0..tableCount-1 that want an address: a column
    // "lon_*" directly followed by "lat_*" is a coordinate pair, the column
    // after it its address; both coordinates non-zero and the address empty.
    QList<AddressJob> addressJobs(int tableCount);

    // Stores an address; the text and the column name are never pasted into
    // the statement as they are.
    bool writeAddress(const AddressJob& job, const QString& address);

    enum class SaveResult { Saved, NoData, WriteFailed };
    // Copies the tables and `info` into `file`. A file that could not be
    // written completely is removed, so no half-written report is left.
    SaveResult save(const QString& file);

private:
    QSqlDatabase* m_db;
};

#endif
