#ifndef TRASVIO_REPORTRUN_H
#define TRASVIO_REPORTRUN_H

#include "reports/reportdatabase.h"

#include <QList>
#include <QObject>
#include <QSqlDatabase>
#include <QString>

class Geocoder;
class PBDeviceReportList;
class PBGetDeviceReportList;
class PBPacket;
class WebSocketClient;

// How a report run ended. The first failure of a run is the one reported.
struct ReportOutcome
{
    enum Kind {
        Done, // the report file is written (or the run ended without a failure)
        ServerError, // `detail` holds the server's error text
        NoConnection, // there was no client to ask
        ConnectionLost, // the connection dropped while the answer was awaited
        FolderFailed, // `detail` holds the report folder that could not be made
        NoData, // the server sent no table to write
        WriteFailed // `detail` holds the report file that could not be written
    };
    Kind kind = Done;
    QString detail;
    bool failed() const { return kind != Done; }
};

// A report run without widgets: asks the server for the report with its
// progress, builds the report database, fills in the addresses the template
// asks for and writes the report file. Its owner shows progress and the
// outcome and starts the report program.
class ReportRun : public QObject
{
    Q_OBJECT

public:
    explicit ReportRun(QObject* parent = nullptr);
    ~ReportRun() override;

    void setClient(WebSocketClient* client);
    void setGeocoder(Geocoder* geocoder) { m_geocoder = geocoder; }

    // Opens the in-memory report database for a new run. On failure the run
    // has already finished (finished() was emitted) and false is returned.
    bool open();
    // Sends the request; the answer builds the report described by `info`,
    // with addresses when `geocoding` is set.
    void send(PBGetDeviceReportList& request, const ReportInfo& info, bool geocoding);
    // Ends the run now: what has been built so far is written.
    void finish();

    bool isActive() const { return m_active; }
    QString reportFile() const { return m_reportFile; }
    // The outcome of the last run; taking it leaves a clean one for the next.
    ReportOutcome takeOutcome();

signals:
    // The server's progress of the computation, in percent.
    void requestProgress(int percent);
    // The address step starts with `count` addresses to look up.
    void addressesStarted(int count);
    void addressesDone(int done);
    void finished();

private:
    void onReport(const PBPacket& packet);
    void onConnectionLost();
    void fail(ReportOutcome::Kind kind, const QString& detail = QString());
    void prepareReportFile(const PBDeviceReportList& list);
    void resolveAddresses(int tableCount);
    void onAddressResolved(const AddressJob& job, const QString& address);
    void saveReportDatabase();
    void closeDatabase();

    WebSocketClient* m_client = nullptr;
    Geocoder* m_geocoder = nullptr;
    QSqlDatabase m_reportDb;
    bool m_active = false;
    uint m_requestUid = 0;
    ReportInfo m_info;
    bool m_geocoding = false;
    QString m_reportFile;
    ReportOutcome m_outcome;
    QList<AddressJob> m_addressJobs;
    int m_addressesDone = 0;
    // Tells the address answers of a finished run from those of this one.
    int m_runNumber = 0;
};

#endif
