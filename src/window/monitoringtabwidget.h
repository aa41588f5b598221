#ifndef TRASVIO_MONITORINGTABWIDGET_H
#define TRASVIO_MONITORINGTABWIDGET_H

#include <QTabWidget>

namespace Ui {
class MonitoringTabWidget;
}

// The tab widget of the monitoring dock: objects, events and reports pages.
class MonitoringTabWidget : public QTabWidget
{
    Q_OBJECT
public:
    explicit MonitoringTabWidget(QWidget* parent = nullptr);
    ~MonitoringTabWidget() override;

    QSize sizeHint() const override { return QSize(350, 300); }

    Ui::MonitoringTabWidget* ui;
};

#endif
