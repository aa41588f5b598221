#ifndef TRASVIO_NEWDEVICEWIZARD_H
#define TRASVIO_NEWDEVICEWIZARD_H

#include <QWizard>

class DeviceCommitPage;
class QSqlDatabase;
class WebSocketClient;

// The wizard that adds a new object: name and group, terminal with a
// similarity check on the server, standard sensors, then the commit.
//
// Opened by the objects tab: construct with the monitoring dock as parent,
// setDatabase, setClient, connect finished to deleteLater, init with the
// current group id, show (non-blocking).
class NewDeviceWizard : public QWizard
{
    Q_OBJECT
public:
    enum PageId { NamePage = 0, TypePage = 1, SensorsPage = 2, CommitPage = 3 };

    explicit NewDeviceWizard(QWidget* parent = nullptr);
    ~NewDeviceWizard() override;

    void setDatabase(QSqlDatabase* db) { m_db = db; }
    void setClient(WebSocketClient* client) { m_client = client; }
    void init(const int& idDevGroup);

    int nextId() const override;
    // Escape and the window's close end here. A close during the save waits
    // for the save to end, so the object is never left half made.
    void reject() override;
    DeviceCommitPage* commitPage() const { return m_commitPage; }

public slots:
    void onCurrentIdChanged();
    void onSaveComplited();

private:
    QSqlDatabase* m_db = nullptr;
    WebSocketClient* m_client = nullptr;
    DeviceCommitPage* m_commitPage = nullptr;
    bool m_closePending = false;
};

#endif
