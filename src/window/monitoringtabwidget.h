#ifndef TRASVIO_MONITORINGTABWIDGET_H
#define TRASVIO_MONITORINGTABWIDGET_H

#include <QTabWidget>

class QVBoxLayout;

// The dock's pages, by index once the dock's init has removed the unused
// history page of the form.
enum class MonitoringTab : int {
    Objects = 0,
    Events = 1,
    Reports = 2,
};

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

    // The layout of a page, where the page's controller puts its widget.
    QVBoxLayout* pageLayout(MonitoringTab tab) const;

    Ui::MonitoringTabWidget* ui;
};

#endif
