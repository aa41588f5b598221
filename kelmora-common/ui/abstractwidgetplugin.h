/*
 * Implements the storing half of the plug-in contract. Each set… operation only copies the host's
 * pointer into a protected field for subclasses. The descriptive queries return empty values,
 * except the interface version. onWidgetToggled and connectToggleWidgets stay unimplemented, so a
 * concrete plug-in must supply both.
 */
#ifndef KELMORA_ABSTRACTWIDGETPLUGIN_H
#define KELMORA_ABSTRACTWIDGETPLUGIN_H

#include "ifacewidgetplugin.h"

#include <QObject>

// Base of every widget plug-in: keeps what the host hands over (all of it
// borrowed, never deleted here) and carries the on/off switch.
class AbstractWidgetPlugin : public QObject, public IfaceWidgetPlugin
{
    Q_OBJECT
    Q_INTERFACES(IfaceWidgetPlugin)
public:
    // The parent is kept only as parentWidget, and the QObject parent is null, so that widget does
    // not own or delete the plug-in.
    explicit AbstractWidgetPlugin(QWidget* parent = nullptr);

    void setParentWidget(QWidget* parent) override { parentWidget = parent; }
    void setMainWindow(QMainWindow* window) override { mainWindow = window; }
    void setConnectionContext(WebSocketClient* client, QSqlDatabase* db, UserAccount* account,
        CommonData* commonData) override;
    void setDevicesTree(QmlTreeProxyModel* model) override { devicesTree = model; }
    void setEventsTree(QmlTreeProxyModel* model) override { eventsTree = model; }
    void setNoticesInterface(NoticesInterface* notices) override { noticesInterface = notices; }
    void setToggleWidgets(QObject* a, QObject* b) override;
    void setSettings(QSettings* s) override { settings = s; }

    QString shortName() override { return QString(); }
    QString name() override { return QString(); }
    QString description() override { return QString(); }
    QString ifaceVersion() override { return QStringLiteral("1.12"); }
    QString version() override { return QString(); }
    QIcon icon() override { return QIcon(); }

signals:
    void widgetToggled(bool toggled);

public slots:
    virtual void onWidgetToggled(bool toggled) = 0;
    // Takes no argument so it can be connected to argument-less signals, and it always switches
    // the widget off.
    void onWidgetToggled() { onWidgetToggled(false); }

protected:
    // Each of these stays null until the host calls the matching setter, so a subclass must not
    // rely on them before that.
    QWidget* parentWidget = nullptr;
    QMainWindow* mainWindow = nullptr;
    WebSocketClient* client = nullptr;
    QSqlDatabase* db = nullptr;
    QmlTreeProxyModel* devicesTree = nullptr;
    QmlTreeProxyModel* eventsTree = nullptr;
    NoticesInterface* noticesInterface = nullptr;
    UserAccount* account = nullptr;
    CommonData* commonData = nullptr;
    QSettings* settings = nullptr;
    QObject* toggleA = nullptr;
    QObject* toggleB = nullptr;
};

#endif
