#ifndef TRASVIO_DEVICETYPEPAGE_H
#define TRASVIO_DEVICETYPEPAGE_H

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QWizardPage>

class QSqlDatabase;
class WebSocketClient;

// The wizard's terminal page: identifier, type and SIM numbers, which the
// server compares with the objects it has. A conflict blocks the step until
// a check of changed values finds none.
class DeviceTypePage : public QWizardPage
{
    Q_OBJECT
public:
    DeviceTypePage(WebSocketClient* client, QSqlDatabase* db, QWidget* parent = nullptr);

    // A real type is chosen and no conflict stands.
    bool checkComplete() const;
    bool isComplete() const override;

    QLineEdit* serialEdit() const { return m_serial; }
    QLineEdit* sim1Edit() const { return m_sim1; }
    QComboBox* typeBox() const { return m_type; }
    QLabel* serialLabel() const { return m_serialLabel; }
    QLabel* sim1Label() const { return m_sim1Label; }
    QLabel* messageLabel() const { return m_message; }
    bool isSimilarityBlocked() const { return m_similarityBlocked; }

public slots:
    void checkDeviceSimilarTo();

signals:
    void allowNextStep(bool enabled);

private:
    void onTypeChanged();
    void onSimilarAnswer(const QByteArray& data);

    WebSocketClient* m_client;
    QPointer<QLineEdit> m_serial;
    QPointer<QLineEdit> m_sim1;
    QPointer<QComboBox> m_type;
    QPointer<QLabel> m_serialLabel;
    QPointer<QLabel> m_sim1Label;
    QPointer<QLabel> m_message;
    QPointer<QCheckBox> m_skipSensors;
    bool m_similarityBlocked = false;
    QString m_lastSerial;
    QString m_lastSim1;
};

#endif
