// The page's side of a report run: the request built from the page's
// choices, the progress window, the outcome's message box and the start of
// the report program. The run itself (ReportRun) has no widgets.
#include "reports/reportstab.h"
#include "applogging.h"
#include "ui_pagereports.h"

#include "commondata.h"
#include "general.h"
#include "hint/errorhints.h"
#include "modalbox.h"
#include "qmltreemodel.h"
#include "reports.pb.h"
#include "reports/dutytableview.h"
#include "reports/reportformat.h"

#include <QDebug>
#include <QFileInfo>
#include <QJsonDocument>
#include <QPointer>
#include <QProgressDialog>

namespace {

QString noDataText()
{
    return QObject::tr("Нет данных для создания отчета.");
}

} // namespace

void ReportsTab::doWork()
{
    // The checks run in this order: template, busy flag, current tree item. A missing item returns
    // without a message.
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
    // Only dutyList templates get a partition. Combo data 0 means whole days from local midnight,
    // 1 means one entry per shift, and any other value adds none.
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

    // The template's options are the base. The page's control values go under "controls" only when
    // there are any, and the JSON is sent only for a non-empty object.
    QJsonObject options = currentTemplate.value(QStringLiteral("options")).toObject();
    const QJsonArray controls = configValues();
    qCDebug(lcReports) << "[ReportsTab] Custom ctrls size:" << controls.size();
    if (!controls.isEmpty())
        options.insert(QStringLiteral("controls"), controls);
    if (!options.isEmpty()) {
        request.set_optionsjson(
            QJsonDocument(options).toJson(QJsonDocument::Indented).toStdString());
        qCDebug(lcReports) << "JSON" << options;
    }

    request.set_name(currentTemplate.value(QStringLiteral("name")).toString().toStdString());
    request.set_script(currentTemplate.value(QStringLiteral("script")).toString().toStdString());
    request.set_timestart(static_cast<uint>(ui->deRepStart->dateTime().toSecsSinceEpoch()));
    request.set_timeend(static_cast<uint>(ui->deRepEnd->dateTime().toSecsSinceEpoch()));
    request.set_timezone(utcOffsetSeconds());

    // A group template sends every item with a positive tag in the current item's subtree.
    // Otherwise the current item itself needs a positive tag.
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

    // The template file, formats and debug flag are captured now, because the report program
    // starts only when the run ends and the page may change in the meantime.
    runChoice.templateFile = currentTemplateFile();
    runChoice.formats = chosenFormats();
    runChoice.debug = commonData && commonData->debug;
    // Busy is set before open(), since a failed open has already ended the run through finish() by
    // the time it returns.
    setBusy(true);
    if (!run.open())
        return;

    // A dialog still open from an earlier step is reused. The maximum of 100 matches the percent
    // that requestProgress sends.
    if (!progress) {
        progress
            = new QProgressDialog(tr("Обработка запроса.."), tr("Отмена"), 0, 1, monitoringWidget);
        connect(progress, &QProgressDialog::canceled, this, &ReportsTab::onAbortReport);
        progress->setWindowModality(Qt::WindowModal);
        progress->setValue(0);
        progress->setMaximum(100);
        progress->show();
    }

    ReportInfo info;
    info.name = currentTemplate.value(QStringLiteral("name")).toString();
    info.start = ui->deRepStart->dateTime();
    info.end = ui->deRepEnd->dateTime();
    info.timeZoneOffset = utcOffsetSeconds();
    // With geocoding set, the run fills in the address cells after the tables are built.
    run.send(request, info, currentTemplate.value(QStringLiteral("geocoding")).toBool());
}

void ReportsTab::onRequestProgress(int percent)
{
    // A repeated percent is skipped.
    if (progress && percent != progress->value())
        progress->setValue(percent);
}

void ReportsTab::onAddressesStarted(int count)
{
    // The address step reuses the request step's dialog with a range of 0..count, or makes a new
    // dialog if that one is gone.
    if (progress) {
        progress->setLabelText(tr("Определение адресов.."));
        progress->setMaximum(count);
    } else {
        progress = new QProgressDialog(
            tr("Определение адресов.."), tr("Отмена"), 0, count, monitoringWidget);
        connect(progress, &QProgressDialog::canceled, this, &ReportsTab::onAbortReport);
        progress->setWindowModality(Qt::WindowModal);
    }
    progress->setValue(0);
}

void ReportsTab::onAddressesDone(int done)
{
    if (progress)
        progress->setValue(done);
}

void ReportsTab::onAbortReport()
{
    // Cancel ends the run at once. What was built so far is still saved, and the outcome arrives
    // through the run's end.
    run.finish();
}

QString ReportsTab::outcomeText(const ReportOutcome& outcome)
{
    switch (outcome.kind) {
    case ReportOutcome::Done:
        break;
    case ReportOutcome::ServerError:
        // This is the server's text as it came. It may be long, so onReportComplited shortens it
        // for the box.
        return outcome.detail;
    case ReportOutcome::NoConnection:
        return tr("Connection error: socket is not valid");
    case ReportOutcome::ConnectionLost:
        return tr("Соединение с сервером потеряно.");
    case ReportOutcome::FolderFailed:
    case ReportOutcome::WriteFailed:
        // Both put a path in detail: the folder for FolderFailed, the file for WriteFailed.
        return tr("Не удалось записать файл отчета: %1").arg(outcome.detail);
    case ReportOutcome::NoData:
        return noDataText();
    }
    // Done maps to an empty text, which onReportComplited reads as success.
    return QString();
}

void ReportsTab::onReportComplited()
{
    qCDebug(lcReports) << Q_FUNC_INFO;
    if (progress) {
        // Disconnected first, because closing a QProgressDialog emits canceled, which would call
        // finish() on a run that has already ended.
        progress->disconnect();
        progress->close();
        progress->deleteLater();
        progress = nullptr;
    }
    reportError = outcomeText(run.takeOutcome());
    // The report program starts only for an outcome without a failure and with a file.
    // startReporter may put its own text into reportError, which is shown below.
    if (reportError.isEmpty() && !run.reportFile().isEmpty()) {
        // Its boxes run event loops in which the window may close and take
        // this page with it.
        QPointer<ReportsTab> alive(this);
        startReporter();
        if (!alive)
            return;
    }

    setBusy(false);
    if (!reportError.isEmpty()) {
        // The text may be the server's, of any length: the box shows its
        // head. Cleared first: the window may close in the box's loop and
        // take this page with it.
        const QString text = ErrorHints::shownText(reportError);
        reportError.clear();
        ModalBox::warning(monitoringWidget, tr("Ошибка отчета"), text);
    }
}

ReportFormats ReportsTab::chosenFormats() const
{
    ReportFormats formats;
    // Checked and enabled are both recorded, because a checked button may be disabled and
    // chooseReportFormat then falls back past it.
    formats.lmChecked = ui->rBtnFormatLM->isChecked();
    formats.pdfChecked = ui->rBtnFormatPDF->isChecked();
    formats.xlsChecked = ui->rBtnFormatXLS->isChecked();
    formats.lmEnabled = ui->rBtnFormatLM->isEnabled();
    formats.pdfEnabled = ui->rBtnFormatPDF->isEnabled();
    formats.xlsEnabled = ui->rBtnFormatXLS->isEnabled();
    return formats;
}

void ReportsTab::onReporterFailed(const QString& text)
{
    ModalBox::warning(monitoringWidget, tr("Ошибка отчета"), text);
}

void ReportsTab::startReporter()
{
    // A missing program gets its own box and leaves reportError empty, so no second box follows in
    // onReportComplited.
    if (!QFileInfo::exists(reporterPath)) {
        qCWarning(lcReports) << "Reporter not found" << reporterPath;
        ModalBox::critical(
            nullptr, tr("Ошибка"), tr("Генератор отчетов не найден: ") + reporterPath);
        return;
    }
    QStringList arguments
        = { QStringLiteral("-db"), run.reportFile(), QStringLiteral("-f"), runChoice.templateFile };
    const FormatChoice choice = chooseReportFormat(runChoice.formats);
    switch (choice.outcome) {
    case FormatChoice::Chosen:
        arguments << QStringLiteral("-e") << choice.format;
        break;
    // After the box, the program still starts, without "-e".
    case FormatChoice::XlsNoneAvailable: {
        QPointer<ReportsTab> alive(this);
        ModalBox::critical(nullptr, tr("Ошибка"), tr("Шаблон отчета не корректен"));
        if (!alive)
            return;
        break;
    }
    case FormatChoice::NoneAvailable:
        // Setting reportError makes the function return before starting, and onReportComplited
        // shows the text.
        reportError = tr("Шаблон отчета не корректен.");
        break;
    case FormatChoice::NoneChecked:
        reportError = tr("Выберите формат вывода отчета.");
        break;
    }
    // "-debug" is added even when an error returns below; it only has an effect when the program
    // starts.
    if (runChoice.debug)
        arguments << QStringLiteral("-debug");
    if (!reportError.isEmpty())
        return;
    qCDebug(lcReports) << "start reporter args" << arguments;
    // Failures of the started program arrive later through the reporter's failed signal, handled
    // by onReporterFailed.
    reporter.start(reporterPath, arguments);
}
