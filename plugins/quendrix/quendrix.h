#ifndef QUENDRIX_QUENDRIX_H
#define QUENDRIX_QUENDRIX_H

#include "abstractwidgetplugin.h"

#include <QPointer>

class LogbookWidget;

// The logbook plug-in's root object: answers the host's questions and opens
// or closes the logbook window when the operator toggles the plug-in.
class Quendrix : public AbstractWidgetPlugin
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID IfaceWidgetPlugin_iid)
    Q_INTERFACES(IfaceWidgetPlugin)

public:
    explicit Quendrix(QWidget* parent = nullptr);

    void connectToggleWidgets() override;
    QString shortName() override { return QStringLiteral("Журнал"); }
    QString name() override { return QStringLiteral("Бортовой журнал"); }
    QString version() override { return QStringLiteral("2.7"); }
    QIcon icon() override;
    using AbstractWidgetPlugin::onWidgetToggled;

public slots:
    void onWidgetToggled(bool toggled) override;

private:
    void connectToggleWidget(QObject* toggle);

    // The open window, a child of the host's dock; null while switched off.
    QPointer<LogbookWidget> m_widget;
};

#endif
