// A report run: the request and its progress, the report database with its
// addresses, and completion with the start of the report program.
#include "reports/reportstab.h"
#include "ui_pagereports.h"

#include "commondata.h"
#include "general.h"
#include "map/geocoder.h"
#include "packetresult.h"
#include "qmltreemodel.h"
#include "reports.pb.h"
#include "reports/dutytableview.h"
#include "reports/reportformat.h"
#include "startup/datadirectory.h"
#include "websocketclient.h"

#include <QDebug>
#include <QFileInfo>
#include <QJsonDocument>
#include <QMessageBox>
#include <QProcess>
#include <QProgressDialog>

namespace {

const QString kConnectionName = QStringLiteral("reportsDB");

QString noDataText()
{
    return QObject::tr("Нет данных для создания отчета.");
}

} // namespace

void ReportsTab::doWork()
{
    if (currentTemplate.isEmpty()) {
        warn(tr("Шаблон отчета не выбран"));
        return;
    }
    if (busy) {
        warn(tr("Генератор отчета занят"));
        return;
    }
    QmlTreeModelItem* current = devicesModel ? devicesModel->currentItem() : nullptr;
    if (!current)
        return;

    PBGetDeviceReportList request;
    if (currentTemplate.value(QStringLiteral("dutyList")).toBool()) {
        const int offset = utcOffsetSeconds();
        switch (ui->cmBoxDataPartition->currentData().toInt()) {
        case 0:
            addDayPartition(request, offset);
            break;
        case 1:
            if (dutyTable->dutyItems.isEmpty()) {
                warn(tr("Добавьте хотя бы одну смену,\n либо выберите другой способ разбиения."));
                return;
            }
            addShiftPartition(request, dutyTable->dutyItems, offset);
            break;
        default:
            break;
        }
    }

    QJsonObject options = currentTemplate.value(QStringLiteral("options")).toObject();
    const QJsonArray controls = configValues();
    qDebug() << "[ReportsTab] Custom ctrls size:" << controls.size();
    if (!controls.isEmpty())
        options.insert(QStringLiteral("controls"), controls);
    if (!options.isEmpty()) {
        request.set_optionsjson(QJsonDocument(options).toJson(QJsonDocument::Indented).toStdString());
        qDebug() << "JSON" << options;
    }

    request.set_name(currentTemplate.value(QStringLiteral("name")).toString().toStdString());
    request.set_script(currentTemplate.value(QStringLiteral("script")).toString().toStdString());
    request.set_timestart(static_cast<uint>(ui->deRepStart->dateTime().toSecsSinceEpoch()));
    request.set_timeend(static_cast<uint>(ui->deRepEnd->dateTime().toSecsSinceEpoch()));
    request.set_timezone(utcOffsetSeconds());

    if (currentTemplate.value(QStringLiteral("group")).toBool()) {
        for (const QmlTreeModelItem* item : QmlTreeModel::collectSubtree(current)) {
            if (item->tag().toInt() > 0)
                request.add_iddevlist(item->tag().toInt());
        }
        if (request.iddevlist_size() == 0) {
            warn(tr("Нет выбранных объектов."));
            return;
        }
    } else {
        if (current->tag().toInt() <= 0) {
            warn(tr("Для создания данного отчета должен быть выбран один объект."));
            return;
        }
        request.add_iddevlist(current->tag().toInt());
    }

    if (currentTemplate.value(QStringLiteral("geozones")).toBool()) {
        for (int id : checkedGeozones())
            request.add_idgeolist(id);
    }

    setBusy(true);

    reportDb = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), kConnectionName);
    reportDb.setDatabaseName(QStringLiteral(":memory:"));
    if (!reportDb.open()) {
        qWarning() << "Report database error";
        onReportComplited();
        return;
    }

    reportFile.clear();
    request.set_subscribeprogress(true);

    if (!progress) {
        progress = new QProgressDialog(tr("Обработка запроса.."), tr("Отмена"), 0, 1,
                                       monitoringWidget);
        connect(progress, &QProgressDialog::canceled, this, &ReportsTab::onAbortReport);
        progress->setWindowModality(Qt::WindowModal);
        progress->setValue(0);
        progress->setMaximum(100);
        progress->show();
    }

    reportError.clear();
    qDebug() << "Run report request";
    requestUid = client ? static_cast<uint>(client->subscribe(
                     PTGetDeviceReportList, request, this,
                     [this](const PBPacket& packet) { onReport(packet); }))
                        : 0;
    if (!client) {
        reportError = tr("Connection error: socket is not valid");
        onReportComplited();
    }
}

void ReportsTab::onReport(const PBPacket& packet)
{
    if (progress && progress->wasCanceled())
        return;
    if (isFailureAnswer(packet)) {
        qWarning() << "onReport error" << QString::fromStdString(packet.errorstring());
        reportError = QString::fromStdString(packet.errorstring());
        onReportComplited();
        return;
    }
    PBDeviceReportList list;
    if (!list.ParseFromString(packet.data())) {
        qWarning() << "onReport parse error";
        onReportComplited();
        return;
    }
    if (list.has_progress()) {
        const int current = list.progress().current();
        const int total = list.progress().total();
        // A total of 0 leaves the bar alone and counts as finished.
        if (progress && total != 0) {
            const int percent =
                qRound(static_cast<float>(current) / static_cast<float>(total) * 100.0f);
            if (percent != progress->value())
                progress->setValue(percent);
        }
        if (current < total)
            return;
    }
    if (list.reports_size() == 0)
        return;
    for (const PBDeviceReport& report : list.reports())
        qDebug() << "report tag:" << report.tag() << "tables:" << report.tables_size();
    prepareReportFile(list);
}

void ReportsTab::onConnectionLost()
{
    // A lost connection drops the subscription without an answer: while the
    // server's answer is still awaited, the run could otherwise never end.
    if (!busy || requestUid == 0 || !reportFile.isEmpty())
        return;
    reportError = tr("Соединение с сервером потеряно.");
    onReportComplited();
}

void ReportsTab::prepareReportFile(const PBDeviceReportList& list)
{
    const QString folder = dataDirectoryPath() + QStringLiteral("/tmp");
    reportFile = ReportDatabase::chooseReportFile(folder);
    if (reportFile.isEmpty()) {
        reportError = tr("Не удалось записать файл отчета: %1").arg(folder);
        onReportComplited();
        return;
    }
    const int count = createReportDatabase(list);
    if (currentTemplate.value(QStringLiteral("geocoding")).toBool())
        resolveAddresses(count);
    else
        onReportComplited();
}

int ReportsTab::createReportDatabase(const PBDeviceReportList& list)
{
    ReportInfo info;
    info.name = currentTemplate.value(QStringLiteral("name")).toString();
    info.reportFile = reportFile;
    info.start = ui->deRepStart->dateTime();
    info.end = ui->deRepEnd->dateTime();
    info.timeZoneOffset = utcOffsetSeconds();
    return ReportDatabase(&reportDb).build(list, info);
}

void ReportsTab::resolveAddresses(int tableCount)
{
    // A geocoder without a back end never answers: the run would wait for ever.
    if (!geocoder || (!geocoder->httpGeocoder() && !geocoder->jsGeocoder())) {
        onReportComplited();
        return;
    }
    addressJobs = ReportDatabase(&reportDb).addressJobs(tableCount);
    addressesDone = 0;
    if (addressJobs.isEmpty()) {
        onReportComplited();
        return;
    }
    if (progress) {
        progress->setLabelText(tr("Определение адресов.."));
        progress->setMaximum(addressJobs.size());
    } else {
        progress = new QProgressDialog(tr("Определение адресов.."), tr("Отмена"), 0,
                                       addressJobs.size(), monitoringWidget);
        connect(progress, &QProgressDialog::canceled, this, &ReportsTab::onAbortReport);
        progress->setWindowModality(Qt::WindowModal);
    }
    progress->setValue(0);

    const int run = runNumber;
    const QList<AddressJob> jobs = addressJobs;
    for (const AddressJob& job : jobs) {
        geocoder->resolve(job.lon, job.lat, this, [this, run, job](const QString& address) {
            // An answer of a run that has ended changes nothing.
            if (run == runNumber && busy)
                onAddressResolved(job, address);
        });
    }
}

void ReportsTab::onAddressResolved(const AddressJob& job, const QString& address)
{
    if (progress && progress->wasCanceled())
        return;
    ++addressesDone;
    ReportDatabase(&reportDb).writeAddress(job, address);
    if (progress)
        progress->setValue(addressesDone);
    if (addressesDone == addressJobs.size())
        onReportComplited();
}

void ReportsTab::saveReportDatabase()
{
    switch (ReportDatabase(&reportDb).save(reportFile)) {
    case ReportDatabase::SaveResult::Saved:
        break;
    case ReportDatabase::SaveResult::NoData:
        if (reportError.isEmpty())
            reportError = noDataText();
        break;
    case ReportDatabase::SaveResult::WriteFailed:
        if (reportError.isEmpty())
            reportError = tr("Не удалось записать файл отчета: %1").arg(reportFile);
        break;
    }
}

void ReportsTab::onAbortReport()
{
    onReportComplited();
}

void ReportsTab::onReportComplited()
{
    qDebug() << Q_FUNC_INFO;
    // Address answers still on their way belong to this run from now on.
    ++runNumber;
    if (requestUid != 0) {
        if (client)
            client->unsubscribe(this, requestUid);
        requestUid = 0;
    }
    if (progress) {
        progress->disconnect();
        progress->close();
        progress->deleteLater();
        progress = nullptr;
    }
    saveReportDatabase();
    reportDb.close();
    reportDb = QSqlDatabase();
    QSqlDatabase::removeDatabase(kConnectionName);

    if (reportError.isEmpty() && !reportFile.isEmpty())
        startReporter();

    setBusy(false);
    if (!reportError.isEmpty()) {
        QMessageBox::warning(monitoringWidget, tr("Ошибка отчета"), reportError, QMessageBox::Ok);
        reportError.clear();
    }
}

void ReportsTab::startReporter()
{
    if (!QFileInfo::exists(reporterPath)) {
        qWarning() << "Reporter not found" << reporterPath;
        QMessageBox::critical(nullptr, tr("Ошибка"),
                              tr("Генератор отчетов не найден: ") + reporterPath);
        return;
    }
    QStringList arguments = {QStringLiteral("-db"), reportFile, QStringLiteral("-f"),
                             currentTemplateFile()};
    ReportFormats formats;
    formats.lmChecked = ui->rBtnFormatLM->isChecked();
    formats.pdfChecked = ui->rBtnFormatPDF->isChecked();
    formats.xlsChecked = ui->rBtnFormatXLS->isChecked();
    formats.lmEnabled = ui->rBtnFormatLM->isEnabled();
    formats.pdfEnabled = ui->rBtnFormatPDF->isEnabled();
    formats.xlsEnabled = ui->rBtnFormatXLS->isEnabled();
    const FormatChoice choice = chooseReportFormat(formats);
    switch (choice.outcome) {
    case FormatChoice::Chosen:
        arguments << QStringLiteral("-e") << choice.format;
        break;
    case FormatChoice::XlsNoneAvailable:
        QMessageBox::critical(nullptr, tr("Ошибка"), tr("Шаблон отчета не корректен"));
        break;
    case FormatChoice::NoneAvailable:
        reportError = tr("Шаблон отчета не корректен.");
        break;
    case FormatChoice::NoneChecked:
        reportError = tr("Выберите формат вывода отчета.");
        break;
    }
    if (commonData && commonData->debug)
        arguments << QStringLiteral("-debug");
    if (!reportError.isEmpty())
        return;
    qDebug() << "start reporter args" << arguments;
    QProcess::startDetached(reporterPath, arguments);
}
