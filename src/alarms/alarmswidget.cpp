/*
 * Provides the dock that holds the active-alarm list and the form for reporting a cancelled alarm.
 * The dock refuses to close and warns the operator instead. Its deletion is put off while one of
 * its warning boxes is open: m_boxDepth counts open boxes and m_deletePending records a deletion
 * asked for meanwhile. showDialogReport creates the report dialog and its Ui object for each
 * cancel, confirmReport checks the form and emits cancelAlarm with the report, and
 * onDialogReportFinished saves the form setting and tears both down.
 */
#include "alarmswidget.h"
#include "applogging.h"

#include "modalbox.h"
#include "settingskeys.h"
#include "ui_dialogalarmreport.h"

#include <QCloseEvent>
#include <QDebug>
#include <QMainWindow>
#include <QSettings>
#include <QTimer>

namespace {

// Put as the edit text of both boxes; chosenText treats it as no choice.
const QString ChoosePlaceholder = QStringLiteral("Выберите...");

// Used when settings are absent or the key is unset.
QStringList defaultSolutions()
{
    return { QStringLiteral("Ложная тревога"), QStringLiteral("Реагирование ГБР"),
        QStringLiteral("Контроль") };
}

QStringList defaultOperators()
{
    return { QStringLiteral("Иванов"), QStringLiteral("Петров"), QStringLiteral("Сидоров") };
}

// The text of an editable box, unless it is blank or still the placeholder.
QString chosenText(const QComboBox* box)
{
    // "  Контроль " gives "Контроль"; blank text or the placeholder gives an empty string.
    const QString text = box->currentText().trimmed();
    return text == ChoosePlaceholder ? QString() : text;
}

} // namespace

AlarmsWidget::AlarmsWidget(QMainWindow* mainWindow, QSettings* settings)
    : QDockWidget(mainWindow)
    , m_mainWindow(mainWindow)
    , m_settings(settings)
{
    setObjectName(QStringLiteral("AlarmsWidget"));
    setMinimumHeight(200);
    setMinimumWidth(885);
    // A placeholder view fills the dock until the manager sets its list view in.
    setWidget(&m_placeholderView);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    if (m_mainWindow)
        m_mainWindow->addDockWidget(Qt::TopDockWidgetArea, this);
    setWindowTitle(QStringLiteral("Активные тревоги"));
}

AlarmsWidget::~AlarmsWidget()
{
    qCDebug(lcAlarms) << Q_FUNC_INFO;
    // The list view belongs to the alarms manager and outlives the dock.
    if (QWidget* content = widget()) {
        content->hide();
        content->setParent(nullptr);
    }
    // The Ui object is a plain struct outside the QObject tree, so it is freed by hand.
    delete m_ui;
    m_ui = nullptr;
    delete m_dialogReport;
}

void AlarmsWidget::deleteWhenIdle()
{
    // Deleting the dock while a warning box's loop is still running would return into a destroyed
    // object; it is hidden now, and warn deletes it once the last box closes.
    if (m_boxDepth > 0) {
        m_deletePending = true;
        hide();
        return;
    }
    delete this;
}

bool AlarmsWidget::warn(const QString& title, const QString& text)
{
    // Counts nested boxes, since a box's own event loop can open another.
    ++m_boxDepth;
    ModalBox::warning(m_mainWindow, title, text);
    --m_boxDepth;
    if (m_boxDepth == 0 && m_deletePending) {
        // Back in the loop that called us: deleting later is safe now.
        deleteLater();
        return false;
    }
    // False tells the caller that the dock is going away and its members must not be touched.
    return !m_deletePending;
}

void AlarmsWidget::closeEvent(QCloseEvent* event)
{
    // The user cannot close the dock; it goes only when the alarm list is emptied.
    event->ignore();
    warn(QStringLiteral("Невозможно закрыть окно"), QStringLiteral("Есть активные тревоги!"));
}

void AlarmsWidget::showDialogReport(int idDev, QString question)
{
    // Only one report dialog exists at a time; another cancel click is ignored.
    if (m_dialogReport) {
        qCWarning(lcAlarms) << "Alarm dialog report already exists";
        return;
    }
    auto* dialog = new QDialog(this);
    m_dialogReport = dialog;
    m_ui = new Ui::DialogAlarmReport;
    m_ui->setupUi(dialog);
    dialog->setModal(true);
    // The id is stored on the dialog so the cancel goes to the object it was opened for.
    dialog->setProperty("idDev", idDev);
    m_ui->lbQuestion->setText(question);

    connect(m_ui->chBoxReport, &QCheckBox::toggled, m_ui->formReport, &QWidget::setEnabled);
    const auto value = [this](const char* key, const QVariant& byDefault) {
        return m_settings ? readSetting(*m_settings, QString::fromLatin1(key), byDefault)
                          : byDefault;
    };
    m_ui->chBoxReport->setChecked(value(SettingsKeys::UseReportForm, false).toBool());
    m_ui->cmBoxResult->addItems(
        value(SettingsKeys::AlarmSolutions, defaultSolutions()).toStringList());
    m_ui->cmBoxResult->setEditText(ChoosePlaceholder);
    m_ui->cmBoxOperator->addItems(
        value(SettingsKeys::AlarmOperators, defaultOperators()).toStringList());
    m_ui->cmBoxOperator->setEditText(ChoosePlaceholder);

    connect(m_ui->btnBox, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    // Accept goes through confirmReport for checking instead of closing the dialog directly.
    connect(m_ui->btnBox, &QDialogButtonBox::accepted, this, &AlarmsWidget::confirmReport);
    // finished fires on both accept and reject, so cleanup and saving happen exactly once.
    connect(dialog, &QDialog::finished, this, &AlarmsWidget::onDialogReportFinished);
    dialog->show();
}

void AlarmsWidget::confirmReport()
{
    if (!m_dialogReport || !m_ui)
        return;
    QJsonObject report;
    // With the form unchecked an empty report is sent.
    if (m_ui->chBoxReport->isChecked()) {
        const QString solution = chosenText(m_ui->cmBoxResult);
        if (solution.isEmpty()) {
            // A false result means the dock is being deleted, so nothing more is touched.
            if (!warn(QStringLiteral("Рапорт"), QStringLiteral("Необходимо указать решение")))
                return;
            // The form may have been closed while the box was open.
            if (m_ui)
                m_ui->cmBoxResult->setFocus();
            return;
        }
        report.insert(QStringLiteral("solution"), solution);
        const QString op = chosenText(m_ui->cmBoxOperator);
        // Solution is required; operator and comment are added only when given.
        if (!op.isEmpty())
            report.insert(QStringLiteral("operator"), op);
        const QString comment = m_ui->edComment->text();
        if (!comment.isEmpty())
            report.insert(QStringLiteral("comment"), comment);
    }
    const int idDev = m_dialogReport->property("idDev").toInt();
    emit cancelAlarm(idDev, report);
    QDialog* dialog = m_dialogReport;
    // The accept is delayed by a timer whose context is the dialog, so it is dropped if the dialog
    // is deleted first.
    QTimer::singleShot(1, dialog, &QDialog::accept);
}

void AlarmsWidget::onDialogReportFinished(int res)
{
    Q_UNUSED(res)
    if (m_ui && m_settings)
        writeSetting(*m_settings, SettingsKeys::UseReportForm, m_ui->chBoxReport->isChecked());
    delete m_ui;
    m_ui = nullptr;
    if (m_dialogReport)
        m_dialogReport->deleteLater();
    m_dialogReport = nullptr;
}
