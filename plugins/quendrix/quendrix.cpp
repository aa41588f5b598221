/*
 * Holds at most one logbook window. Toggling on creates and wires the window, toggling off
 * schedules its deletion, and every toggle is echoed to all connected switches.
 */
#include "quendrix.h"

#include "placewidget.h"
#include "logbookwidget.h"

#include <QMainWindow>

Quendrix::Quendrix(QWidget* parent)
    : AbstractWidgetPlugin(parent)
{
}

QIcon Quendrix::icon()
{
    return QIcon(QStringLiteral("://src_res/clipboard-4-16.png"));
}

void Quendrix::connectToggleWidgets()
{
    connectToggleWidget(toggleA);
    connectToggleWidget(toggleB);
}

void Quendrix::connectToggleWidget(QObject* toggle)
{
    if (!toggle)
        return;
    // By signature text: any checkable button or action can be a switch.
    connect(toggle, SIGNAL(toggled(bool)), this, SLOT(onWidgetToggled(bool)));
    // The echo calls setChecked on each switch, which emits toggled again only when its state
    // changes, so the echo does not loop.
    connect(this, SIGNAL(widgetToggled(bool)), toggle, SLOT(setChecked(bool)));
}

void Quendrix::onWidgetToggled(bool toggled)
{
    if (!toggled) {
        // deleteLater defers the deletion to the event loop.
        if (m_widget)
            m_widget->deleteLater();
        m_widget = nullptr;
    } else if (!m_widget) {
        m_widget = new LogbookWidget(parentWidget);
        m_widget->setDatabase(db);
        m_widget->setWebSocketClient(client);
        m_widget->setDevicesTree(devicesTree);
        m_widget->init();
        connect(m_widget, &LogbookWidget::finished, this,
            qOverload<>(&AbstractWidgetPlugin::onWidgetToggled));
        m_widget->show();
        if (mainWindow)
            placeWidgetNear(
                Qt::AlignLeft | Qt::AlignBottom, mainWindow, mainWindow->centralWidget(), m_widget);
    }
    emit widgetToggled(toggled);
}
