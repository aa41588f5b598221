// The reports page: construction, the period and partition choices, the
// page's settings and its life cycle.
#include "reports/reportstab.h"
#include "applogging.h"
#include "ui_pagereports.h"

#include "general.h"
#include "objects/deviceslist.h"
#include "reports/dutytableview.h"
#include "settingskeys.h"
#include "modalbox.h"

#include <QCalendarWidget>
#include <QDebug>
#include <QFormLayout>
#include <QJsonDocument>
#include <QLocale>
#include <QProgressDialog>
#include <QSettings>

namespace {

// These values are stored as item data of the period combo box, and onReportInterval switches on
// them. Other (0) matches no case, so choosing it leaves the dates as they are.
enum Interval {
    Other = 0,
    Today = 1,
    Yesterday = 2,
    DayBeforeYesterday = 3,
    CurrentWeek = 4,
    PreviousWeek = 5,
    CurrentMonth = 6,
    PreviousMonth = 7
};

// These are the keys of the JSON object that saveSettings writes under
// SettingsKeys::ReportsJsonConf and loadSettings reads back.
const char kDataPartition[] = "dataPartition";
const char kDutyList[] = "dutyList";
const char kCurrentReport[] = "currentReport";
const char kFormat[] = "format";
const char kGeozones[] = "geozones";

#ifdef Q_OS_WIN
// The path is relative to the working directory. When no file exists there, loadTemplates offers
// no templates and emits reportsAvailable(false).
const char kReporterPath[] = "./reporter.exe";
#else
const char kReporterPath[] = "./reporter";
#endif

// Upper-cases the first letter of the month's standalone long name, then appends a space and the
// year. For a date in 2024 this gives "<Name> 2024". An empty name leaves only " 2024".
QString monthTitle(const QDate& date)
{
    QString month = russianLocale().standaloneMonthName(date.month(), QLocale::LongFormat);
    if (!month.isEmpty())
        month[0] = month.at(0).toUpper();
    return month + QLatin1Char(' ') + QString::number(date.year());
}

} // namespace

// setupUi has to fill the page before the connections below, because they reference its widgets.
// The run object receives the context's client and geocoder.
ReportsTab::ReportsTab(const FeatureContext& context, QWidget* monitoringWidget)
    : monitoringWidget(monitoringWidget)
    , ui(new Ui_PageReports)
    , page(new QWidget)
    , reporterPath(QString::fromLatin1(kReporterPath))
{
    cacheDb = context.database;
    settings = context.settings;
    commonData = context.commonData;
    run.setClient(context.client);
    run.setGeocoder(context.geocoder);
    ui->setupUi(page);
    connect(ui->btnRepCreate, &QPushButton::clicked, this, &ReportsTab::doWork);
    connect(ui->cmBoxReportTemplates, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
        &ReportsTab::onReportTemplatesIndexChanged);
    connect(&run, &ReportRun::requestProgress, this, &ReportsTab::onRequestProgress);
    connect(&run, &ReportRun::addressesStarted, this, &ReportsTab::onAddressesStarted);
    connect(&run, &ReportRun::addressesDone, this, &ReportsTab::onAddressesDone);
    connect(&run, &ReportRun::finished, this, &ReportsTab::onReportComplited);
    // Told from the event loop, not from inside the process' signal.
    connect(&reporter, &ReportProgram::failed, this, &ReportsTab::onReporterFailed,
        Qt::QueuedConnection);
}

// saveSettings reads the page's widgets, so it must run before ui is deleted. Disconnecting the
// progress dialog stops its signals from reaching a destroyed tab.
ReportsTab::~ReportsTab()
{
    qCDebug(lcReports) << Q_FUNC_INFO;
    saveSettings();
    if (progress)
        progress->disconnect(this);
    page->deleteLater();
    delete ui;
}

void ReportsTab::setDevicesList(DevicesList* list)
{
    // A null list clears the model instead of dereferencing it.
    devicesModel = list ? list->treeModel() : nullptr;
}

void ReportsTab::init()
{
    qCDebug(lcReports) << Q_FUNC_INFO << "start";
    // Makes every setBusy call refresh the create button's text and enabled state.
    connect(this, &ReportsTab::busyChanged, this, &ReportsTab::onBusyChanged);

    // Item data 0, 1 and 2 are the partition kinds, and only 1 shows the shift table. The items
    // are added before the connection, so the lambda first runs on a later change, after dutyTable
    // exists.
    ui->cmBoxDataPartition->addItem(tr("Дни"), 0);
    ui->cmBoxDataPartition->addItem(tr("Смены"), 1);
    ui->cmBoxDataPartition->addItem(tr("Нет (итог за весь период)"), 2);
    connect(ui->cmBoxDataPartition, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
        [this](int index) {
            dutyTable->setVisible(ui->cmBoxDataPartition->itemData(index).toInt() == 1);
        });

    dutyTable = new DutyTableView;
    dutyTable->hide();
    ui->grBoxDataPartition->layout()->addWidget(dutyTable);

    // The time edits push their time into the date edits, so deRepStart and deRepEnd carry full
    // date-times. The end time of 23:59:59 makes the end day count in full.
    connect(ui->teRepStart, &QTimeEdit::timeChanged, ui->deRepStart, &QDateEdit::setTime);
    connect(ui->teRepEnd, &QTimeEdit::timeChanged, ui->deRepEnd, &QDateEdit::setTime);
    ui->teRepEnd->setTime(QTime(23, 59, 59));
    ui->deRepStart->calendarWidget()->setFirstDayOfWeek(Qt::Monday);
    ui->deRepEnd->calendarWidget()->setFirstDayOfWeek(Qt::Monday);

    // The changed handlers keep start no later than end. editingFinished marks a hand-made period
    // by switching the period choice to the last item, Other.
    connect(ui->deRepStart, &QDateEdit::dateTimeChanged, this, &ReportsTab::onReportStartChanged);
    connect(ui->deRepEnd, &QDateEdit::dateTimeChanged, this, &ReportsTab::onReportEndChanged);
    connect(ui->deRepStart, &QDateEdit::editingFinished, this, &ReportsTab::onRepIntervalEdit);
    connect(ui->deRepEnd, &QDateEdit::editingFinished, this, &ReportsTab::onRepIntervalEdit);

    const QList<QPair<QString, int>> intervals = {
        { tr("Сегодня"), Today },
        { tr("Вчера"), Yesterday },
        { tr("Позавчера"), DayBeforeYesterday },
        { tr("Текущая неделя"), CurrentWeek },
        { tr("Прошлая неделя"), PreviousWeek },
        { tr("Текущий месяц"), CurrentMonth },
        { tr("Прошлый месяц"), PreviousMonth },
        { tr("Другое"), Other },
    };
    for (const auto& interval : intervals)
        ui->cmBoxReportIntervals->addItem(interval.first, interval.second);
    connect(ui->cmBoxReportIntervals, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
        &ReportsTab::onReportInterval);
    // Adding the first item already made index 0 current before the connection existed, so no
    // signal will come for it. This call sets the dates for the first choice, Today.
    onReportInterval(0);

    // Moves back to the first of the current month: on day 17, addDays(-16) gives day 1. The loop
    // lists this month and the 24 before it, newest first.
    const QDate thisMonth = QDate::currentDate().addDays(1 - QDate::currentDate().day());
    for (int i = 0; i < 25; ++i) {
        const QDate month = thisMonth.addMonths(-i);
        ui->cmBoxReportMonth->addItem(monthTitle(month), month);
    }
    // Picking a month makes the period that whole month.
    connect(
        ui->cmBoxReportMonth, QOverload<int>::of(&QComboBox::activated), this, [this](int index) {
            const QDate first = ui->cmBoxReportMonth->itemData(index).toDate();
            if (!first.isValid())
                return;
            // The last interval item is Other, whose handler returns without touching the dates.
            // End is set to the last day of the month, found as the day before the first of the
            // next.
            ui->cmBoxReportIntervals->setCurrentIndex(ui->cmBoxReportIntervals->count() - 1);
            ui->deRepEnd->setDate(first.addMonths(1).addDays(-1));
            ui->deRepStart->setDate(first);
        });

    geozonesWidget.setCheckable(true);
    geozonesWidget.setDatabase(cacheDb);
    ui->grBoxGeozones->layout()->addWidget(&geozonesWidget);
    connect(&geozonesWidget.view->model, &QAbstractItemModel::dataChanged, this,
        &ReportsTab::updateGeozonesTitle);
    connect(geozonesWidget.view, &QTreeView::doubleClicked, this, &ReportsTab::geozoneSelected);

    ui->grBoxExtraControls->hide();
    qCDebug(lcReports) << Q_FUNC_INFO << "complited";
}

void ReportsTab::onReportInterval(int index)
{
    // Unknown or Other kinds reach default and return, so the dates the operator typed survive.
    const int kind = ui->cmBoxReportIntervals->itemData(index).toInt();
    const QDate today = QDate::currentDate();
    // dayOfWeek runs from 1 (Monday) to 7. On a Wednesday (3), monday is today minus 2 days.
    // firstOfMonth is built the same way from the day number.
    const QDate monday = today.addDays(1 - today.dayOfWeek());
    const QDate firstOfMonth = today.addDays(1 - today.day());
    QDate from;
    QDate to;
    switch (kind) {
    case Today:
        from = to = today;
        break;
    case Yesterday:
        from = to = today.addDays(-1);
        break;
    case DayBeforeYesterday:
        from = to = today.addDays(-2);
        break;
    case CurrentWeek:
        from = monday;
        to = today;
        break;
    case PreviousWeek:
        // On a Wednesday, from is today minus 9 days, the previous Monday, and to is today minus 3
        // days, the previous Sunday.
        from = monday.addDays(-7);
        to = monday.addDays(-1);
        break;
    case CurrentMonth:
        from = firstOfMonth;
        to = today;
        break;
    case PreviousMonth:
        // From is the first of last month. To is the day before the first of this month, its last
        // day whatever its length.
        from = firstOfMonth.addMonths(-1);
        to = firstOfMonth.addDays(-1);
        break;
    default:
        return;
    }
    ui->deRepStart->setDate(from);
    ui->deRepEnd->setDate(to);
}

void ReportsTab::onReportStartChanged(QDateTime time)
{
    // When start moves past end, end takes start's date. The date edits therefore never hold a
    // reversed period.
    if (ui->deRepEnd->dateTime() < time)
        ui->deRepEnd->setDate(time.date());
}

void ReportsTab::onReportEndChanged(QDateTime time)
{
    if (time < ui->deRepStart->dateTime())
        ui->deRepStart->setDate(time.date());
}

void ReportsTab::onRepIntervalEdit()
{
    // The last item is Other, so an edited period no longer claims to be a preset.
    ui->cmBoxReportIntervals->setCurrentIndex(ui->cmBoxReportIntervals->count() - 1);
}

void ReportsTab::onBusyChanged()
{
    // The button is disabled while busy, which blocks a second run from being started through it.
    ui->btnRepCreate->setEnabled(!busy);
    ui->btnRepCreate->setText(busy ? tr("Загрузка..") : tr("Создать"));
}

void ReportsTab::setBusy(bool value)
{
    // The signal is emitted even when the value is unchanged.
    busy = value;
    emit busyChanged();
}

void ReportsTab::warn(const QString& text)
{
    ModalBox::warning(monitoringWidget, tr("Ошибка"), text);
}

QString ReportsTab::readConfigText(const char* key) const
{
    // Without settings, the text is empty.
    return settings ? readSetting(*settings, QString::fromLatin1(key), QString()).toString()
                    : QString();
}

void ReportsTab::loadSettings()
{
    qCDebug(lcReports) << Q_FUNC_INFO;
    QJsonParseError error;
    const QJsonDocument doc
        = QJsonDocument::fromJson(readConfigText(SettingsKeys::ReportsJsonConf).toUtf8(), &error);
    // If the saved text does not parse, the method returns at once and leaves every widget as it
    // is.
    if (error.error != QJsonParseError::NoError)
        return;
    const QJsonObject conf = doc.object();
    // The stored value is the combo box index, matching what saveSettings writes.
    ui->cmBoxDataPartition->setCurrentIndex(conf.value(kDataPartition).toInt());

    QList<DutyItem> duties;
    for (const QJsonValue& value : conf.value(kDutyList).toArray()) {
        const QJsonObject entry = value.toObject();
        DutyItem duty;
        duty.id = entry.value(QStringLiteral("id")).toInt();
        duty.start = entry.value(QStringLiteral("time")).toInt();
        duty.duration = entry.value(QStringLiteral("duration")).toInt();
        // A missing or zero duration reads as 0, and that entry is dropped.
        if (duty.duration != 0)
            duties << duty;
    }

    selectTemplate(conf.value(kCurrentReport).toString());

    const QString format = conf.value(kFormat).toString();
    // Any value other than "pdf" or "xls", including a missing one, selects the LM format.
    if (format == QLatin1String("pdf"))
        ui->rBtnFormatPDF->setChecked(true);
    else if (format == QLatin1String("xls"))
        ui->rBtnFormatXLS->setChecked(true);
    else
        ui->rBtnFormatLM->setChecked(true);

    QList<int> geozones;
    for (const QJsonValue& id : conf.value(kGeozones).toArray())
        geozones << id.toInt();
    geozonesWidget.view->model.setCheckedIds(geozones);

    // A single whole day from midnight is what "no shifts" used to be saved as.
    if (duties.size() == 1 && duties.first().start == 0 && duties.first().duration == 86400)
        duties.clear();
    // 86400 is one day in seconds. That lone entry is turned into an empty shift list before the
    // table is filled.
    dutyTable->setDutyList(duties);
}

void ReportsTab::saveSettings()
{
    qCDebug(lcReports) << Q_FUNC_INFO;
    // Without settings, or before init has created dutyTable, nothing is written. The destructor
    // calls this even for a tab that was never initialised.
    if (!settings || !dutyTable)
        return;
    // The existing object is read and updated, so keys written elsewhere are kept. Text that does
    // not parse starts an empty object.
    QJsonObject conf
        = QJsonDocument::fromJson(readConfigText(SettingsKeys::ReportsJsonConf).toUtf8()).object();
    conf.insert(kDataPartition, ui->cmBoxDataPartition->currentIndex());
    QJsonArray duties;
    for (const DutyItem& duty : qAsConst(dutyTable->dutyItems))
        duties.append(
            QJsonObject { { QStringLiteral("id"), duty.id }, { QStringLiteral("time"), duty.start },
                { QStringLiteral("duration"), duty.duration } });
    conf.insert(kDutyList, duties);
    // When no template is chosen, the previously saved template stays stored.
    if (!currentTemplateFile().isEmpty())
        conf.insert(kCurrentReport, currentTemplateFile());
    if (ui->rBtnFormatLM->isChecked())
        conf.insert(kFormat, QStringLiteral("lm"));
    else if (ui->rBtnFormatPDF->isChecked())
        conf.insert(kFormat, QStringLiteral("pdf"));
    else if (ui->rBtnFormatXLS->isChecked())
        conf.insert(kFormat, QStringLiteral("xls"));
    QJsonArray geozones;
    for (int id : geozonesWidget.view->model.checkedIds(false))
        geozones.append(id);
    conf.insert(kGeozones, geozones);
    writeSetting(*settings, QString::fromLatin1(SettingsKeys::ReportsJsonConf),
        QString::fromUtf8(QJsonDocument(conf).toJson(QJsonDocument::Compact)));
    // Also stores the current template's own control values, in the separate ReportsConfigs
    // setting.
    saveReportConfigs();
}

QList<int> ReportsTab::checkedGeozones() const
{
    // Feeds the group title through updateGeozonesTitle, which runs whenever the geozone model's
    // data changes.
    return geozonesWidget.view->model.checkedIds(true);
}

void ReportsTab::updateGeozonesTitle()
{
    ui->grBoxGeozones->setTitle(tr("Геозоны: %1").arg(checkedGeozones().size()));
}

void ReportsTab::updateGeozonesTree()
{
    geozonesWidget.reload(true);
    geozonesWidget.view->expandAll();
}

void ReportsTab::start()
{
    // Set here so that a lost connection saves the page's settings.
    started = true;
    // The geozone tree is reloaded and templates are listed before loadSettings. That way the
    // saved geozone ids and saved template file have entries to match.
    updateGeozonesTree();
    loadTemplates();
    loadSettings();
}

void ReportsTab::reset()
{
    // The flag makes a repeated reset, or one before start, do nothing.
    if (!started)
        return;
    saveSettings();
    // The settings are saved first, because the checked geozone ids are read from this tree.
    geozonesWidget.view->clear();
    started = false;
}
