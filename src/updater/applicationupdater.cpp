#include "updater/applicationupdater.h"

#include "settingskeys.h"
#include "ui_updaterwidget.h"
#include "updater/updaterhost.h"
#include "updater/updaterwidget.h"

#include <kdupdater/packagesinfo.h>
#include <kdupdater/target.h>
#include <kdupdater/update.h>
#include <kdupdater/updatefinder.h>
#include <kdupdater/updateinstaller.h>

#include <QBrush>
#include <QColor>
#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMainWindow>
#include <QMessageBox>
#include <QProcess>
#include <QProgressBar>
#include <QProgressDialog>
#include <QPushButton>
#include <QSaveFile>
#include <QSettings>
#include <QStatusBar>
#include <QTableWidget>

namespace {

#ifdef Q_OS_WIN
const char kUpdaterProgram[] = "Updater.exe";
const char kUpdaterCopy[] = "Updater.tmp.exe";
#else
const char kUpdaterProgram[] = "Updater";
const char kUpdaterCopy[] = "Updater.tmp";
#endif
const char kUpdatesDir[] = "./updates";
const char kUpdatesJson[] = "./updates.json";
const char kInstalledMarker[] = "./updates/.installed";
const char kLastUpdate[] = ".lastupdate";

QString titleUpdate()
{
    return QString::fromUtf8("Обновление программы");
}

} // namespace

ApplicationUpdater::ApplicationUpdater(UpdaterHost* mainWindow, bool userCheck, bool autoInstall)
    : QObject(nullptr)
    , m_mainWindow(mainWindow)
    , m_userCheck(userCheck)
    , m_autoInstall(autoInstall)
{
    qDebug() << Q_FUNC_INFO;
    m_target = new KDUpdater::Target;
    m_target->setDirectory(QStringLiteral("./"));
    m_finder = new KDUpdater::UpdateFinder(m_target);
    m_finder->setUpdateType(1);
    connect(this, &ApplicationUpdater::aborted, m_finder, &KDUpdater::Task::stop);
}

ApplicationUpdater::~ApplicationUpdater()
{
    qDebug() << Q_FUNC_INFO;
    if (m_updatesFound)
        emit newUpdatesAvaible();
    delete m_widget;
    delete m_progress;
    // Deleted while a search runs (the window went away in a nested event
    // loop): the finder ends its run and returns without touching itself.
    delete m_finder;
    delete m_target;
}

QWidget* ApplicationUpdater::dialogParent() const
{
    if (!m_mainWindow)
        return nullptr;
    return m_mainWindow->updaterWindow();
}

void ApplicationUpdater::abort()
{
    qDebug() << "Abort update";
    emit aborted();
    deleteLater();
}

void ApplicationUpdater::doWork()
{
    if (!m_userCheck && QFile::exists(QLatin1String(kLastUpdate))) {
        qDebug() << "Ignore first check updates after installing";
        QFile::remove(QLatin1String(kLastUpdate));
        if (m_mainWindow) {
            m_mainWindow->showUpdaterHint(
                QString::fromUtf8("Были установлены обновления программы"), 1, 5000, 200);
            m_mainWindow->showWhatsNew(2000);
        }
        deleteLater();
        return;
    }

    qDebug() << "Checking for updates..";
    // The list in updates.json names files in updates/: once the folder is
    // emptied it would send the external updater after files that are gone.
    QDir(QLatin1String(kUpdatesDir)).removeRecursively();
    QFile::remove(QLatin1String(kUpdatesJson));
    if (!QDir().mkpath(QLatin1String(kUpdatesDir))) {
        qWarning() << "Cannot create update dir";
        QPointer<ApplicationUpdater> alive(this);
        QMessageBox::warning(dialogParent(), titleUpdate(),
            QString::fromUtf8(
                "Невозможно загрузить обновления, нет доступа к папке с программой."));
        if (alive)
            deleteLater();
        return;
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
    const QList<KDUpdater::Update*> updates = m_finder->updates();
    table->setRowCount(updates.size());
    for (int row = 0; row < updates.size(); ++row) {
        const KDUpdater::Update* update = updates.at(row);
        table->setItem(
            row, 0, new QTableWidgetItem(update->data(QStringLiteral("Description")).toString()));
        auto* version = new QTableWidgetItem(update->data(QStringLiteral("Version")).toString());
        version->setTextAlignment(Qt::AlignCenter);
        version->setForeground(QBrush(QColor(QStringLiteral("#0C457D"))));
        table->setItem(row, 1, version);
    }
}

bool ApplicationUpdater::checkForUpdates()
{
    if (m_userCheck) {
        m_progress = new QProgressDialog(dialogParent());
        m_progress->setWindowTitle(QString::fromUtf8("Поиск обновлений"));
        m_progress->setWindowModality(Qt::ApplicationModal);
        m_progress->setRange(0, 100);
        connect(m_progress, &QProgressDialog::canceled, this, &ApplicationUpdater::abort);
        connect(m_finder, &KDUpdater::Task::progressValue, m_progress, &QProgressDialog::setValue);
        connect(
            m_finder, &KDUpdater::Task::progressText, m_progress, &QProgressDialog::setLabelText);
        m_progress->show();
    }

    QPointer<ApplicationUpdater> alive(this);
    m_finder->run();
    if (!alive)
        return false;
    const bool found = !m_finder->updates().isEmpty();
    const bool stopped = m_finder->error() == KDUpdater::Task::StoppedError;
    if (m_finder->error() != KDUpdater::Task::NoError && !stopped)
        qWarning() << "[Updater] update search failed:" << m_finder->errorString();

    if (m_progress) {
        m_progress->disconnect(this);
        m_progress->hide();
        m_progress->deleteLater();
        m_progress = nullptr;
    }
    // A cancelled search is not reported: the user asked it to end.
    if (m_userCheck && !found && !stopped) {
        QMessageBox::information(dialogParent(), titleUpdate(),
            QString::fromUtf8("Нет доступных обновлений"), QMessageBox::Ok);
        if (!alive)
            return false;
    }
    qDebug() << "Updates available:" << m_finder->updates().size();
    return found;
}

void ApplicationUpdater::showUpdaterWidget()
{
    if (!m_mainWindow)
        return;
    delete m_widget;
    m_widget = new UpdaterWidget(dialogParent());
    m_widget->ui->chbAutoInstall->setChecked(m_autoInstall);

    connect(this, &ApplicationUpdater::aborted, m_widget, &QObject::deleteLater);
    // Queued: the download runs dialogs of its own, and the list must first
    // finish closing (its finished signal follows accepted).
    connect(m_widget, &QDialog::accepted, this, &ApplicationUpdater::downloadlUpdates,
        Qt::QueuedConnection);
    connect(m_widget, &QDialog::rejected, this, &ApplicationUpdater::abort);
    connect(m_widget, &QObject::destroyed, this, [this]() { m_widget = nullptr; });
    // Stored however the list is closed, also after the updater itself is
    // gone, so the dialog is the connection's context.
    QSettings* settings = m_mainWindow->updaterSettings();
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
        disconnect(m_widget, nullptr, this, nullptr);
        disconnect(this, nullptr, m_widget, nullptr);
        m_widget->deleteLater();
        m_widget = nullptr;
    }
    if (!m_updatesFound)
        return;
    if (m_mainWindow)
        m_mainWindow->showUpdaterHint(
            QString::fromUtf8("Загрузка обновлений программы"), 1, 5000, 200);

    // The download records the new versions as installed; they are not until
    // the external updater has run, so the packages file is put back after.
    const QString packagesFile = m_target->packagesXMLFileName();
    const QString backup = packagesFile + QStringLiteral(".tmp");
    const bool hadPackages = QFile::exists(packagesFile);
    QFile::remove(backup);
    const bool backedUp = !hadPackages || QFile::copy(packagesFile, backup);
    auto restorePackages = [=]() {
        QFile::remove(packagesFile);
        if (hadPackages && !QFile::rename(backup, packagesFile))
            qWarning() << "[Updater] cannot restore" << packagesFile;
        QFile::remove(backup);
    };

    QPointer<ApplicationUpdater> alive(this);
    QString error;
    if (backedUp) {
        auto* installer = new KDUpdater::UpdateInstaller(m_target, this);
        if (m_mainWindow) {
            auto* bar = new QProgressBar;
            bar->setMaximumSize(80, 23);
            connect(installer, &KDUpdater::Task::progressValue, bar, &QProgressBar::setValue);
            connect(installer, &KDUpdater::Task::stopped, bar, &QObject::deleteLater);
            connect(installer, &KDUpdater::Task::finished, bar, &QObject::deleteLater);
            connect(installer, &QObject::destroyed, bar, &QObject::deleteLater);
            m_mainWindow->updaterWindow()->statusBar()->addPermanentWidget(bar);
        }
        installer->setUpdatesToInstall(m_finder->updates());
        installer->run();
        if (!alive)
            return;
        if (installer->error() != KDUpdater::Task::NoError)
            error = installer->errorString();
        delete installer;
    } else {
        error = QString::fromUtf8("Не удалось сохранить копию %1").arg(packagesFile);
    }

    if (!error.isEmpty()) {
        if (backedUp)
            restorePackages();
        // The updater ends here too, so that a later check can run; the
        // updates found are still announced by the destructor.
        QMessageBox::warning(
            dialogParent(), QString::fromUtf8("Ошибка загрузки обновлений: "), error);
        if (alive)
            deleteLater();
        return;
    }

    // Ready only once the list for the external updater is on disk.
    const bool listed = writeUpdatesJson();
    if (!alive)
        return;
    restorePackages();
    if (!listed) {
        deleteLater();
        return;
    }
    emit updatesDownloaded();
    delete m_finder;
    m_finder = nullptr;
    delete m_target;
    m_target = nullptr;
    m_updatesFound = false;

    if (m_mainWindow) {
        const QMessageBox::StandardButton answer
            = QMessageBox::question(dialogParent(), titleUpdate(),
                QString::fromUtf8("Обновления готовы к установке, обновить программу сейчас?"),
                QMessageBox::Yes | QMessageBox::No);
        if (!alive)
            return;
        if (answer == QMessageBox::Yes) {
            m_mainWindow->onInstallUpdatesRequested();
        } else {
            QMainWindow* window = m_mainWindow->updaterWindow();
            UpdaterHost* host = m_mainWindow;
            auto* button = new QPushButton(QString::fromUtf8(" Установить обновления "));
            button->setStyleSheet(QStringLiteral("font: bold 8pt; color: 'firebrick';"));
            button->setMinimumHeight(24);
            connect(button, &QPushButton::clicked, window,
                [host]() { host->onInstallUpdatesRequested(); });
            window->statusBar()->addPermanentWidget(button);
        }
    }
    deleteLater();
}

bool ApplicationUpdater::writeUpdatesJson()
{
    const QList<KDUpdater::Update*> updates
        = m_finder ? m_finder->updates() : QList<KDUpdater::Update*>();
    if (updates.isEmpty())
        return false;
    QJsonArray packages;
    for (const KDUpdater::Update* update : updates) {
        if (!update->isDownloaded()) {
            qWarning() << "[Updater] not downloaded:" << update->data(QStringLiteral("Name"));
            return false;
        }
        QString fileName = update->updateUrl().fileName(QUrl::FullyDecoded);
        fileName.replace(QStringLiteral("-2.0.kvz"), QStringLiteral(".exe"));
        QJsonObject package;
        package.insert(QStringLiteral("name"), update->data(QStringLiteral("Name")).toString());
        package.insert(
            QStringLiteral("version"), update->data(QStringLiteral("Version")).toString());
        package.insert(
            QStringLiteral("description"), update->data(QStringLiteral("Description")).toString());
        package.insert(QStringLiteral("filename"), fileName);
        packages.append(package);
    }
    QJsonObject root;
    root.insert(QStringLiteral("packages"), packages);

    // Written whole or not at all: the hand-over trusts any file it finds.
    QSaveFile file { QLatin1String(kUpdatesJson) };
    if (!file.open(QIODevice::WriteOnly)
        || file.write(QJsonDocument(root).toJson(QJsonDocument::Compact)) < 0 || !file.commit()) {
        QMessageBox::warning(
            dialogParent(), titleUpdate(), QString::fromUtf8("Ошибка загрузки обновлений"));
        return false;
    }
    return true;
}

bool ApplicationUpdater::installUpdates()
{
    qDebug() << "Check for downloaded updates...";
    const QString dir = QDir::currentPath();
    if (!QFile::exists(dir + QStringLiteral("/updates.json"))
        || QFile::exists(dir + QStringLiteral("/updates/.installed")))
        return false;

    qDebug() << "Installing updates...";
    const QString copy = dir + QLatin1Char('/') + QLatin1String(kUpdaterCopy);
    QFile::remove(copy);
    bool started = QFile::copy(dir + QLatin1Char('/') + QLatin1String(kUpdaterProgram), copy);
    const QStringList arguments { QStringLiteral("-del"), QStringLiteral("1") };
    if (started)
        started = QProcess::startDetached(copy, arguments, dir);
    qDebug() << "Start updater"
             << QStringLiteral("\"%1\" %2")
                    .arg(QDir::toNativeSeparators(copy), arguments.join(QLatin1Char(' ')))
             << started;
    // Only a hand-over that happened makes the next start skip its check.
    if (started) {
        QFile stamp { QLatin1String(kLastUpdate) };
        if (stamp.open(QIODevice::WriteOnly))
            stamp.write(QDateTime::currentDateTime().toString(Qt::ISODate).toLatin1());
    }
    return started;
}

void ApplicationUpdater::completeInstallUpdates()
{
    QDir updates { QLatin1String(kUpdatesDir) };
    if (!updates.exists()) {
        qWarning() << "Update dir not exists";
        return;
    }
    KDUpdater::Target target;
    target.setDirectory(QStringLiteral("./"));
    const QStringList markers
        = updates.entryList({ QStringLiteral("*.installed") }, QDir::NoFilter, QDir::NoSort);
    for (const QString& marker : markers) {
        const QString path = updates.filePath(marker);
        QString name;
        QString version;
        QDate date;
        {
            QSettings ini(path, QSettings::IniFormat);
            name = ini.value(QStringLiteral("Package/Name")).toString();
            version = ini.value(QStringLiteral("Package/Version")).toString();
            date = ini.value(QStringLiteral("Package/ReleaseDate")).toDate();
        }
        if (!name.isEmpty() && !version.isEmpty() && date.isValid())
            target.packagesInfo()->updatePackage(name, version, date);
        QFile::remove(path);
        qDebug() << "Package installed" << name << version << date;
    }
    QFile::remove(QLatin1String(kUpdatesJson));
    QFile::remove(QLatin1String(kInstalledMarker));
}
