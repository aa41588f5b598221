#ifndef KELMORA_IFACEWIDGETPLUGIN_H
#define KELMORA_IFACEWIDGETPLUGIN_H

#include <QIcon>
#include <QObject>
#include <QString>
#include <QtPlugin>

class CommonData;
class NoticesInterface;
class QMainWindow;
class QSettings;
class QSqlDatabase;
class QWidget;
class QmlTreeProxyModel;
class UserAccount;
class WebSocketClient;

#define IfaceWidgetPlugin_iid "ru.trasvio.Qt.widgetPlugin"

// The contract between the program and a widget plug-in. The order of the
// virtual operations is part of the binary contract between the two
// deliverables: append, never reorder.
class IfaceWidgetPlugin
{
public:
    virtual ~IfaceWidgetPlugin() = default;

    virtual void setParentWidget(QWidget* parent) = 0;
    virtual void setMainWindow(QMainWindow* mainWindow) = 0;
    virtual void setConnectionContext(
        WebSocketClient* client, QSqlDatabase* db, UserAccount* account, CommonData* commonData)
        = 0;
    virtual void setDevicesTree(QmlTreeProxyModel* model) = 0;
    virtual void setEventsTree(QmlTreeProxyModel* model) = 0;
    virtual void setNoticesInterface(NoticesInterface* notices) = 0;
    virtual void setToggleWidgets(QObject* toggleA, QObject* toggleB) = 0;
    virtual void setSettings(QSettings* settings) = 0;
    virtual void connectToggleWidgets() = 0;
    virtual QString shortName() = 0;
    virtual QString name() = 0;
    virtual QString description() = 0;
    virtual QString ifaceVersion() = 0;
    virtual QString version() = 0;
    virtual QIcon icon() = 0;
};

Q_DECLARE_INTERFACE(IfaceWidgetPlugin, IfaceWidgetPlugin_iid)

#endif
