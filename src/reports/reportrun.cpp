/*
 * Drives one report run on a single in-memory SQLite connection. open() adds the connection and
 * send() subscribes to the server's answer. onReport() waits for complete progress, then a report
 * file is chosen, the tables are built and, if asked, address cells are filled by geocoder
 * answers. Every path ends in finish(), which unsubscribes, saves what was built, drops the
 * connection and emits finished(). m_runNumber and m_active make late answers change nothing.
 */
#include "reports/reportrun.h"
#include "applogging.h"
#include "boundedtext.h"

#include "map/geocoder.h"
#include "packetresult.h"
#include "reports.pb.h"
#include "app/datadirectory.h"
#include "websocketclient.h"

#include <QDebug>

namespace {
// The name is fixed, so closeDatabase() has to remove the connection before the next open() can
// add it again.
const QString kConnectionName = QStringLiteral("reportsDB");
} // namespace

ReportRun::ReportRun(QObject* parent)
    : QObject(parent)
{
}

ReportRun::~ReportRun()
{
    // Only drops the connection of a run still open; it does not save or emit finished().
    closeDatabase();
}

void ReportRun::setClient(WebSocketClient* client)
{
    // The old client's signals are cut, so its disconnect no longer reaches this run.
    if (m_client)
        disconnect(m_client, nullptr, this, nullptr);
    m_client = client;
    if (m_client)
        connect(m_client, &WebSocketClient::disconnected, this, &ReportRun::onConnectionLost);
}

bool ReportRun::open()
{
    // The run is active and has a clean outcome before the open can fail; a failed open still ends
    // through finish(), which emits finished().
    m_active = true;
    m_outcome = ReportOutcome();
    m_reportDb = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), kConnectionName);
    m_reportDb.setDatabaseName(QStringLiteral(":memory:"));
    if (!m_reportDb.open()) {
        qCWarning(lcReports) << "Report database error";
        finish();
        return false;
    }
    // An empty report file means no answer has been built yet, which onConnectionLost() checks.
    m_reportFile.clear();
    return true;
}

void ReportRun::send(PBGetDeviceReportList& request, const ReportInfo& info, bool geocoding)
{
    m_info = info;
    m_geocoding = geocoding;
    request.set_subscribeprogress(true);
    qCDebug(lcReports) << "Run report request";
    if (!m_client) {
        fail(ReportOutcome::NoConnection);
        finish();
        return;
    }
    // A non-zero uid marks a standing subscription: finish() unsubscribes with it and
    // onConnectionLost() uses it to see that an answer is pending.
    m_requestUid = static_cast<uint>(m_client->subscribe(PTGetDeviceReportList, request, this,
        [this](const PBPacket& packet) { onReport(packet); }));
}

ReportOutcome ReportRun::takeOutcome()
{
    ReportOutcome taken = m_outcome;
    m_outcome = ReportOutcome();
    return taken;
}

void ReportRun::fail(ReportOutcome::Kind kind, const QString& detail)
{
    // Only the first failure is kept, so a NoData from saving after a server error does not
    // replace the server's text.
    if (m_outcome.failed())
        return;
    m_outcome.kind = kind;
    m_outcome.detail = detail;
}

void ReportRun::onReport(const PBPacket& packet)
{
    if (!m_active)
        return;
    if (isFailureAnswer(packet)) {
        qCWarning(lcReports) << "onReport error" << loggedServerText(packet.errorstring());
        fail(ReportOutcome::ServerError, QString::fromStdString(packet.errorstring()));
        finish();
        return;
    }
    PBDeviceReportList list;
    // An unparsable packet ends the run without setting a failure kind.
    if (!list.ParseFromString(packet.data())) {
        qCWarning(lcReports) << "onReport parse error";
        finish();
        return;
    }
    // Example: 3 of 4 emits 75 and keeps waiting; 4 of 4 emits 100 and goes on to build the
    // report.
    if (list.has_progress()) {
        const int current = list.progress().current();
        const int total = list.progress().total();
        // A total of 0 leaves the bar alone and counts as finished.
        if (total != 0)
            emit requestProgress(
                qRound(static_cast<float>(current) / static_cast<float>(total) * 100.0f));
        if (current < total)
            return;
    }
    if (list.reports_size() == 0)
        return;
    for (const PBDeviceReport& report : list.reports())
        qCDebug(lcReports) << "report tag:" << report.tag() << "tables:" << report.tables_size();
    prepareReportFile(list);
}

void ReportRun::onConnectionLost()
{
    // A lost connection drops the subscription without an answer: while the
    // server's answer is still awaited, the run could otherwise never end.
    if (!m_active || m_requestUid == 0 || !m_reportFile.isEmpty())
        return;
    fail(ReportOutcome::ConnectionLost);
    finish();
}

void ReportRun::prepareReportFile(const PBDeviceReportList& list)
{
    const QString folder = dataDirectoryPath() + QStringLiteral("/tmp");
    m_reportFile = ReportDatabase::chooseReportFile(folder);
    if (m_reportFile.isEmpty()) {
        fail(ReportOutcome::FolderFailed, folder);
        finish();
        return;
    }
    m_info.reportFile = m_reportFile;
    // The table count of the last report sets how many tables the address search looks at.
    const int count = ReportDatabase(&m_reportDb).build(list, m_info);
    if (m_geocoding)
        resolveAddresses(count);
    else
        finish();
}

void ReportRun::resolveAddresses(int tableCount)
{
    // A geocoder without a back end never answers: the run would wait for ever.
    if (!m_geocoder || (!m_geocoder->httpGeocoder() && !m_geocoder->jsGeocoder())) {
        finish();
        return;
    }
    m_addressJobs = ReportDatabase(&m_reportDb).addressJobs(tableCount);
    m_addressesDone = 0;
    if (m_addressJobs.isEmpty()) {
        finish();
        return;
    }
    emit addressesStarted(m_addressJobs.size());

    // Each callback captures this run's number; finish() increments it, so answers that arrive
    // after the run has ended are told apart.
    const int run = m_runNumber;
    const QList<AddressJob> jobs = m_addressJobs;
    for (const AddressJob& job : jobs) {
        m_geocoder->resolve(job.lon, job.lat, this, [this, run, job](const QString& address) {
            // An answer of a run that has ended changes nothing.
            if (run == m_runNumber && m_active)
                onAddressResolved(job, address);
        });
    }
}

void ReportRun::onAddressResolved(const AddressJob& job, const QString& address)
{
    // Addresses are written in the order they arrive. The run finishes when the answer count
    // reaches the job count, for example on the 12th answer of 12.
    ++m_addressesDone;
    ReportDatabase(&m_reportDb).writeAddress(job, address);
    emit addressesDone(m_addressesDone);
    if (m_addressesDone == m_addressJobs.size())
        finish();
}

void ReportRun::saveReportDatabase()
{
    // A save failure is recorded only when no earlier failure was.
    switch (ReportDatabase(&m_reportDb).save(m_reportFile)) {
    case ReportDatabase::SaveResult::Saved:
        break;
    case ReportDatabase::SaveResult::NoData:
        fail(ReportOutcome::NoData);
        break;
    case ReportDatabase::SaveResult::WriteFailed:
        fail(ReportOutcome::WriteFailed, m_reportFile);
        break;
    }
}

void ReportRun::closeDatabase()
{
    // Does nothing once the connection is gone, so a second call (from finish() and then the
    // destructor) has no effect.
    if (!m_reportDb.isValid())
        return;
    m_reportDb.close();
    // The member handle is dropped first, because removeDatabase() warns while any QSqlDatabase
    // still refers to the connection.
    m_reportDb = QSqlDatabase();
    QSqlDatabase::removeDatabase(kConnectionName);
}

void ReportRun::finish()
{
    qCDebug(lcReports) << Q_FUNC_INFO;
    // Address answers still on their way belong to this run from now on.
    ++m_runNumber;
    // Unsubscribing comes first, so no further server packet reaches onReport during the teardown.
    if (m_requestUid != 0) {
        if (m_client)
            m_client->unsubscribe(this, m_requestUid);
        m_requestUid = 0;
    }
    // Saving has to come before closing, because the in-memory tables are lost with the
    // connection.
    saveReportDatabase();
    closeDatabase();
    m_active = false;
    // Emitted after m_active is cleared, so handlers see an inactive run and can read reportFile()
    // and takeOutcome().
    emit finished();
}
