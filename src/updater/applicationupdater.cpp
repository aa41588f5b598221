/*
 * Takes one update check through its dialogs and deletes itself when the check is over. doWork
 * asks the UpdateCheck to prepare and calls checkForUpdates for the search. With automatic
 * install, downloadlUpdates then runs at once; otherwise showUpdaterWidget lists the updates and
 * the download starts when the list is accepted. offerInstall closes a finished download. Each
 * dialog, search and download runs a nested event loop in which the window may close and delete
 * the updater, so a QPointer check follows each such call before any member is touched. While
 * m_updatesFound is set, the destructor emits newUpdatesAvaible.
 */
#include "updater/applicationupdater.h"
#include "modalbox.h"
#include "applogging.h"

#include "settingskeys.h"
#include "ui_updaterwidget.h"
#include "updater/updatecheck.h"
#include "updater/updaterwidget.h"

#include <QBrush>
#include <QColor>
#include <QDebug>
#include <QHeaderView>
#include <QMainWindow>
#include <QProgressBar>
#include <QProgressDialog>
#include <QSettings>
#include <QStatusBar>
#include <QTableWidget>

namespace {

QString titleUpdate()
{
    return QString::fromUtf8("Обновление программы");
}

} // namespace

ApplicationUpdater::ApplicationUpdater(
    QMainWindow* window, QSettings* settings, bool userCheck, bool autoInstall)
    : QObject(nullptr)
    , m_window(window)
    , m_settings(settings)
    , m_check(new UpdateCheck)
    , m_userCheck(userCheck)
    , m_autoInstall(autoInstall)
{
    qCDebug(lcUpdates) << Q_FUNC_INFO;
    // Aborting also stops a search that is running.
    connect(this, &ApplicationUpdater::aborted, m_check, &UpdateCheck::stop);
}

ApplicationUpdater::~ApplicationUpdater()
{
    qCDebug(lcUpdates) << Q_FUNC_INFO;
    // Updates that were found but not downloaded are announced here, whichever path ended the
    // check; a finished download clears the flag first.
    if (m_updatesFound)
        emit newUpdatesAvaible();
    delete m_widget;
    // m_progress is a QPointer, so a progress dialog already gone is skipped.
    delete m_progress;
    delete m_check;
}

void ApplicationUpdater::abort()
{
    qCDebug(lcUpdates) << "Abort update";
    emit aborted();
    // Deferred, because abort is reached from signals of the progress dialog and of the list while
    // they are still emitting.
    deleteLater();
}

void ApplicationUpdater::doWork()
{
    // This start decides whether a search runs at all. The first automatic check after an install
    // only requests the hint and what's new. An update folder that cannot be made ends the check
    // with a warning.
    switch (m_check->start(m_userCheck)) {
    case UpdateCheck::Start::JustInstalled:
        emit hintRequested(
            QString::fromUtf8("Были установлены обновления программы"), 1, 5000, 200);
        emit whatsNewRequested(2000);
        deleteLater();
        return;
    case UpdateCheck::Start::NoUpdateDir: {
        // The warning box runs its own event loop, in which the updater may be deleted.
        QPointer<ApplicationUpdater> alive(this);
        ModalBox::warning(m_window, titleUpdate(),
            QString::fromUtf8(
                "Невозможно загрузить обновления, нет доступа к папке с программой."));
        if (alive)
            deleteLater();
        return;
    }
    case UpdateCheck::Start::Ready:
        break;
    }

    // The search runs a nested event loop, in which the window may close and
    // delete this updater: nothing of it is touched before that is known.
    QPointer<ApplicationUpdater> alive(this);
    const bool found = checkForUpdates();
    if (!alive)
        return;
    m_updatesFound = found;
    if (!m_updatesFound) {
        deleteLater();
        return;
    }
    if (m_autoInstall) {
        downloadlUpdates();
        return;
    }
    showUpdaterWidget();
    if (!m_widget) {
        // Nobody to show the list to: the check is over, and the destructor
        // announces the updates.
        deleteLater();
        return;
    }
    QTableWidget* table = m_widget->ui->tableWidget;
    // One row per update, in the finder's order: the description in the stretched column 0, the
    // centred version in column 1.
    const QList<UpdateCheck::Update> updates = m_check->updates();
    table->setRowCount(updates.size());
    for (int row = 0; row < updates.size(); ++row) {
        table->setItem(row, 0, new QTableWidgetItem(updates.at(row).description));
        auto* version = new QTableWidgetItem(updates.at(row).version);
        version->setTextAlignment(Qt::AlignCenter);
        version->setForeground(QBrush(QColor(QStringLiteral("#0C457D"))));
        table->setItem(row, 1, version);
    }
}

bool ApplicationUpdater::checkForUpdates()
{
    if (m_userCheck) {
        // Application-modal, over the window. Cancelling it aborts the whole updater, and through
        // aborted that also stops the finder.
        m_progress = new QProgressDialog(m_window);
        m_progress->setWindowTitle(QString::fromUtf8("Поиск обновлений"));
        m_progress->setWindowModality(Qt::ApplicationModal);
        m_progress->setRange(0, 100);
        connect(m_progress, &QProgressDialog::canceled, this, &ApplicationUpdater::abort);
        connect(m_check, &UpdateCheck::searchProgress, m_progress, &QProgressDialog::setValue);
        connect(m_check, &UpdateCheck::searchText, m_progress, &QProgressDialog::setLabelText);
        m_progress->show();
    }

    QPointer<ApplicationUpdater> alive(this);
    // Returns only when the search ends, by which time the updater may be gone.
    const UpdateCheck::Search result = m_check->search();
    if (!alive)
        return false;

    if (m_progress) {
        // Its signals to the updater are cut before it goes, so a late canceled cannot abort a
        // search that has already ended.
        m_progress->disconnect(this);
        m_progress->hide();
        m_progress->deleteLater();
        m_progress = nullptr;
    }
    // A cancelled search is not reported: the user asked it to end.
    if (m_userCheck && result == UpdateCheck::Search::NothingFound) {
        // Only the user's own check reports an empty result; automatic checks stay silent.
        ModalBox::information(
            m_window, titleUpdate(), QString::fromUtf8("Нет доступных обновлений"));
        if (!alive)
            return false;
    }
    // Stopped and NothingFound both count as no updates.
    return result == UpdateCheck::Search::Found;
}

void ApplicationUpdater::showUpdaterWidget()
{
    if (!m_window)
        return;
    // A list from an earlier call is replaced, not stacked.
    delete m_widget;
    m_widget = new UpdaterWidget(m_window);
    m_widget->ui->chbAutoInstall->setChecked(m_autoInstall);

    connect(this, &ApplicationUpdater::aborted, m_widget, &QObject::deleteLater);
    // Queued: the download runs dialogs of its own, and the list must first
    // finish closing (its finished signal follows accepted).
    connect(m_widget, &QDialog::accepted, this, &ApplicationUpdater::downloadlUpdates,
        Qt::QueuedConnection);
    connect(m_widget, &QDialog::rejected, this, &ApplicationUpdater::abort);
    // Clears m_widget when the window deletes the list, so that neither doWork nor the destructor
    // uses a deleted dialog.
    connect(m_widget, &QObject::destroyed, this, [this]() { m_widget = nullptr; });
    // Stored however the list is closed, also after the updater itself is
    // gone, so the dialog is the connection's context.
    QSettings* settings = m_settings;
    UpdaterWidget* widget = m_widget;
    connect(m_widget, &QDialog::finished, m_widget, [settings, widget]() {
        if (settings)
            writeSetting(
                *settings, SettingsKeys::AutoInstall, widget->ui->chbAutoInstall->isChecked());
    });

    QTableWidget* table = m_widget->ui->tableWidget;
    table->setColumnCount(2);
    table->verticalHeader()->hide();
    table->verticalHeader()->setDefaultSectionSize(20);
    table->horizontalHeader()->setDefaultSectionSize(70);
    table->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    table->setHorizontalHeaderLabels(
        { QString::fromUtf8("Обновление"), QString::fromUtf8("Версия") });
    m_widget->show();
}

void ApplicationUpdater::downloadlUpdates()
{
    if (m_widget) {
        // The list is cut off in both directions before it goes. No later signal of it reaches
        // abort, and aborted no longer targets it.
        disconnect(m_widget, nullptr, this, nullptr);
        disconnect(this, nullptr, m_widget, nullptr);
        m_widget->deleteLater();
        m_widget = nullptr;
    }
    // A queued call that arrives after the updates were handled does nothing.
    if (!m_updatesFound)
        return;
    QPointer<ApplicationUpdater> alive(this);
    QPointer<QProgressBar> bar;
    if (m_window)
        emit hintRequested(QString::fromUtf8("Загрузка обновлений программы"), 1, 5000, 200);
    if (!alive)
        return;
    if (m_window) {
        // The bar has no parent until the status bar takes it. It shows the download's progress
        // and is dropped afterwards, whatever the outcome.
        bar = new QProgressBar;
        bar->setMaximumSize(80, 23);
        connect(m_check, &UpdateCheck::downloadProgress, bar, &QProgressBar::setValue);
        // Goes with the download, also when the check is deleted meanwhile.
        connect(m_check, &QObject::destroyed, bar, &QObject::deleteLater);
        m_window->statusBar()->addPermanentWidget(bar);
    }

    // Returns only when the download ends; the check, the window and this updater may all have
    // gone by then, hence the QPointers.
    const UpdateCheck::Download result = m_check->download();
    if (bar)
        bar->deleteLater();
    if (!alive)
        return;
    switch (result) {
    case UpdateCheck::Download::Failed:
        // The updater ends here too, so that a later check can run; the
        // updates found are still announced by the destructor.
        ModalBox::warning(
            m_window, QString::fromUtf8("Ошибка загрузки обновлений: "), m_check->downloadError());
        if (alive)
            deleteLater();
        return;
    case UpdateCheck::Download::ListFailed:
        ModalBox::warning(m_window, titleUpdate(), QString::fromUtf8("Ошибка загрузки обновлений"));
        if (alive)
            deleteLater();
        return;
    case UpdateCheck::Download::NotComplete:
        // Ends without a box; m_updatesFound is still set, so the destructor still announces the
        // updates.
        deleteLater();
        return;
    case UpdateCheck::Download::Done:
        break;
    }
    emit updatesDownloaded();
    // Cleared so the destructor does not announce updates that are already downloaded.
    m_updatesFound = false;
    offerInstall();
}

void ApplicationUpdater::offerInstall()
{
    if (m_window) {
        QPointer<ApplicationUpdater> alive(this);
        const QMessageBox::StandardButton answer = ModalBox::question(m_window, titleUpdate(),
            QString::fromUtf8("Обновления готовы к установке, обновить программу сейчас?"),
            QMessageBox::Yes | QMessageBox::No);
        if (!alive)
            return;
        if (answer == QMessageBox::Yes)
            emit installRequested();
        else
            emit installPostponed();
        if (!alive)
            return;
    }
    // Without a window no question is asked, and updatesDownloaded is the only sign of the
    // download.
    deleteLater();
}
