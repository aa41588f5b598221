#ifndef TRASVIO_DEVICECOMMITPAGE_H
#define TRASVIO_DEVICECOMMITPAGE_H

#include "configs.pb.h"
#include "device.pb.h"

#include <QWizardPage>

class QPlainTextEdit;
class WebSocketClient;

// The wizard's last page: creates the object on the server in three steps
// (the object, its plate and make, its standard sensors), each sent from the
// answer of the one before, with a line in the log per step.
class DeviceCommitPage : public QWizardPage
{
    Q_OBJECT
public:
    DeviceCommitPage(WebSocketClient* client, QWidget* parent = nullptr);

    QPlainTextEdit* log() const { return m_log; }

    // The requests as the wizard's fields make them.
    PBDevice deviceRequest() const;
    PBDeviceInfoRows infoRequest(int idDev) const;
    PBDevSensorConfigs sensorsRequest(int idDev) const;
    // The ignition threshold written in the ignition box's caption; 0 when
    // there is none.
    static double ignitionThreshold(const QString& caption);

    // A save runs from saveDevice() until saveComplited.
    bool isSaving() const { return m_saving; }
    // The log line of the step that failed in the last save; empty when it
    // went through.
    QString failure() const { return m_failure; }

public slots:
    void saveDevice();
    void saveDeviceInfo(const int idDev);
    void saveSensors(const int idDev);

signals:
    void saveComplited();

private:
    void append(const QString& line);
    // Ends the save; `failure` is the log line of the step that failed.
    void complete(const QString& failure = QString());

    WebSocketClient* m_client;
    QPlainTextEdit* m_log;
    bool m_saving = false;
    QString m_failure;
};

#endif
