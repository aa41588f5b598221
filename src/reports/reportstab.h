#ifndef TRASVIO_REPORTSTAB_H
#define TRASVIO_REPORTSTAB_H

#include "app/featurecontext.h"
#include "geozones/simplegeozoneswidget.h"
#include "reports/reportformat.h"
#include "reports/reportprogram.h"
#include "reports/reportrun.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QProgressDialog>
#include <QSettings>
#include <QSqlDatabase>
#include <QString>

class CommonData;
class DevicesList;
class DutyTableView;
class Geocoder;
class QFormLayout;
class QmlTreeModel;
class QWidget;
class WebSocketClient;
class Ui_PageReports;

// The reports page and its controller: the operator picks a template, a
// period, shifts, geozones and an output format; the server computes the
// report, the tab stores it in a report database, fills in addresses and
// hands the file to the report program.
class ReportsTab : public QObject
{
    Q_OBJECT
public:
    // Uses the context's client, cache, settings, CommonData and geocoder;
    // `monitoringWidget` parents the page's message boxes and progress
    // windows.
    ReportsTab(const FeatureContext& context, QWidget* monitoringWidget);
    ~ReportsTab() override;

    // The objects list whose current row gives the report's objects.
    void setDevicesList(DevicesList* list);
    void setDevicesModel(QmlTreeModel* model) { devicesModel = model; }
    void init();

    QWidget* pageWidget() const { return page; }
    DutyTableView* duties() const { return dutyTable; }
    QList<QJsonObject> templateList() const { return templates; }
    QJsonObject currentTemplateObject() const { return currentTemplate; }
    QString currentTemplateFile() const;
    QString lastReportFile() const { return run.reportFile(); }
    bool isBusy() const { return busy; }
    QProgressDialog* progressDialog() const { return progress; }
    SimpleGeozonesWidget* geozones() { return &geozonesWidget; }
    // The report program, relative to the working directory.
    QString reporterProgram() const { return reporterPath; }

    void selectTemplate(const QString& fileName);
    QJsonArray configValues() const;
    QJsonObject readReportConfigs() const;
    void saveReportConfigs();
    void loadSettings();
    void saveSettings();

signals:
    void busyChanged();
    // Whether templates can be offered at all (the report program exists):
    // the monitoring dock enables or disables its reports tab.
    void reportsAvailable(bool available);
    // A geozone of the page's list was double-clicked (its id in
    // Qt::UserRole): the window shows it on the map.
    void geozoneSelected(const QModelIndex& index);

public slots:
    void doWork();
    void loadTemplates();
    void updateGeozonesTree();
    void reset();
    void start();
    void onAbortReport();
    void onReportComplited();
    void onReportTemplatesIndexChanged(int index);
    void onReportStartChanged(QDateTime time);
    void onReportEndChanged(QDateTime time);
    void onRepIntervalEdit();
    void onReportInterval(int index);
    void onBusyChanged();
    void onRequestProgress(int percent);
    void onAddressesStarted(int count);
    void onAddressesDone(int done);

private:
    void warn(const QString& text);
    void setBusy(bool value);
    void buildCustomControls(const QJsonArray& controls);
    QList<int> checkedGeozones() const;
    void updateGeozonesTitle();
    void startReporter();
    ReportFormats chosenFormats() const;
    void onReporterFailed(const QString& text);
    static QString outcomeText(const ReportOutcome& outcome);
    QString readConfigText(const char* key) const;

    bool busy = false;
    bool started = false;
    QWidget* monitoringWidget;
    Ui_PageReports* ui;
    QWidget* page;
    QmlTreeModel* devicesModel = nullptr;
    QSqlDatabase* cacheDb = nullptr;
    // The window's: they outlive every page, so the destructor may save.
    QSettings* settings = nullptr;
    CommonData* commonData = nullptr;
    QList<QJsonObject> templates;
    QJsonObject currentTemplate;
    ReportRun run;
    // What a run started with: the page can be used again before the run
    // ends (the progress window hides between the server's part and the
    // addresses), and a template or format picked then is for the next run.
    struct RunChoice
    {
        QString templateFile;
        ReportFormats formats;
        bool debug = false;
    };
    RunChoice runChoice;
    ReportProgram reporter;
    QPointer<QProgressDialog> progress;
    QString reportError;
    QFormLayout* customControls = nullptr;
    SimpleGeozonesWidget geozonesWidget;
    DutyTableView* dutyTable = nullptr;
    QString reporterPath;
};

#endif
