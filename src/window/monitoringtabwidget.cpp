#include "window/monitoringtabwidget.h"
#include "ui_monitoringtabwidget.h"

MonitoringTabWidget::MonitoringTabWidget(QWidget* parent)
    : QTabWidget(parent)
    , ui(new Ui::MonitoringTabWidget)
{
    ui->setupUi(this);
}

MonitoringTabWidget::~MonitoringTabWidget()
{
    delete ui;
}
