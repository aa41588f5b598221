#ifndef TRASVIO_DEVICECMDWIDGET_H
#define TRASVIO_DEVICECMDWIDGET_H

#include "device.pb.h"
#include "devicecmdform.h"
#include "exchangelog.h"
#include "modem.pb.h"
#include "packet.pb.h"
#include "mytextbrowser.h"

#include <QDockWidget>
#include <QMap>
#include <QMenu>
#include <QStringList>

class CommonData;
class QmlTreeModel;
class QSqlDatabase;
class WebSocketClient;

namespace Ui {
class DeviceCmdForm;
}

// The dock "SMS/GPRS команды": sends SMS texts, SMS macros and the GPRS
// commands of the current object's device type, and shows the live exchange
// log above the command row.
//
// Opened by the window when the objects tab asks for it: construct, then
// setCommonData, setDatabase, setClient, setDevicesModel, init; dock it on
// the left and watch destroyed(). Closing it ends the SMS subscription and
// deletes it.
class DeviceCmdWidget : public QDockWidget
{
    Q_OBJECT
public:
    explicit DeviceCmdWidget(QWidget* parent = nullptr);
    ~DeviceCmdWidget() override;

    void setCommonData(CommonData* commonData);
    void setDatabase(QSqlDatabase* db) { m_database = db; }
    void setClient(WebSocketClient* client) { m_client = client; }
    // The objects tree: it names the objects in the log, and a click on a
    // name makes that object current.
    void setDevicesModel(QmlTreeModel* model);
    void init();

    // The macro file beside the program.
    static QString macroFile();

    DeviceCmdForm* form() { return &m_form; }
    MyTextBrowser* log() { return &m_log; }
    QMenu* menu() { return &m_menu; }
    QMenu* smsMenu() const { return m_smsMenu; }
    QMenu* gprsMenu() const { return m_gprsMenu; }
    QAction* gprsAction() const { return m_gprsAction; }
    uint smsListUid() const { return m_smsListUid; }

public slots:
    void onIdDevChanged();
    void onDevTypeChanged();
    void appendToLog(PBSMS* sms, bool replace);
    void appendToLog(PBSMS* sms);
    void subscribe();
    void unsubscribe();
    void editSMSCustomMenu(QPoint point);
    void setSMSMacro(QAction* act);
    void setGPRSTemplate(QAction* act);
    void getHistory();
    void sendCommand();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void readMacros();
    void onModeToggled(bool on);
    void appendList(const PBPacket& packet, bool replace);
    bool send(const PBRunDevSendSMS& command);

    DeviceCmdForm m_form;
    Ui::DeviceCmdForm* m_ui;
    MyTextBrowser m_log;
    ExchangeLog m_exchange;
    QSqlDatabase* m_database = nullptr;
    WebSocketClient* m_client = nullptr;
    CommonData* m_commonData = nullptr;
    QmlTreeModel* m_devicesModel = nullptr;
    QMenu m_menu;
    QMenu* m_smsMenu = nullptr;
    QMenu* m_gprsMenu = nullptr;
    QAction* m_gprsAction = nullptr;
    QMap<int, QStringList> m_gprsMacros;
    uint m_smsListUid = 0;
};

#endif
