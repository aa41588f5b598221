/*
 * Wraps the designer form of the monitoring tabs and maps each MonitoringTab value to the vertical
 * layout of its page in that form.
 */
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

QVBoxLayout* MonitoringTabWidget::pageLayout(MonitoringTab tab) const
{
    switch (tab) {
    case MonitoringTab::Objects:
        return ui->verticalLayout;
    case MonitoringTab::Events:
        return ui->verticalLayout_2;
    case MonitoringTab::Reports:
        return ui->verticalLayout_3;
    }
    return nullptr;
}
