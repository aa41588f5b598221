// The window's status bar, menus, about box, update notice and hidden keys.
#include "window/mainwindow.h"

#include "general.h"
#include "hint/hintlayout.h"
#include "window/monitoringwidget.h"
#include "session/mywebsocketclient.h"
#include "settings/dialogsettings.h"
#include "settingskeys.h"
#include "splash/splashwhatnew.h"
#include "textviewer/textviewer.h"
#include "updater/applicationupdater.h"

#include <QAction>
#include <QCoreApplication>
#include <QDateTime>
#include <QDebug>
#include <QDesktopServices>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTimer>
#include <QUrl>

bool MainWindow::initStatusBar()
{
    setCorner(Qt::BottomLeftCorner, Qt::LeftDockWidgetArea);
    setCorner(Qt::TopLeftCorner, Qt::LeftDockWidgetArea);
    setWindowIcon(QIcon(QStringLiteral("./images/logo.ico")));
    baseTitle = QStringLiteral("%1 [%2]").arg(QCoreApplication::applicationName(),
                                              QCoreApplication::applicationVersion());
    setWindowTitle(baseTitle);
    statusLabel = new QLabel(QStringLiteral("Связь отсутствует"), this);
    statusBar()->addPermanentWidget(statusLabel, 0);
    statusBar()->show();
    return true;
}

void MainWindow::updateTrafficStat(qint64 size)
{
    const qint64 total = commonData.trafficBytes.fetchAndAddOrdered(size) + size;
    if (statusLabel)
        statusLabel->setText(QStringLiteral("Трафик: %1").arg(formatFileSize(total)));
}

bool MainWindow::initMainMenu()
{
    qDebug() << Q_FUNC_INFO << "start";
    QMenu* connection = menuBar()->addMenu(tr("Подключение"));
    connect(connection->addAction(QStringLiteral("Авторизация")), &QAction::triggered, this,
            &MainWindow::showAuthDialog);
    connection->addSeparator();
    connect(connection->addAction(QStringLiteral("Настройки")), &QAction::triggered, this,
            &MainWindow::showDialogSettings);
    connection->addSeparator();
    connect(connection->addAction(QStringLiteral("Выход")), &QAction::triggered, this,
            &QWidget::close);

    QMenu* view = menuBar()->addMenu(tr("Вид"));
    if (monitoringWidget) {
        QAction* monitoring = view->addAction(QStringLiteral("Мониторинг"));
        monitoring->setCheckable(true);
        monitoring->setChecked(true);
        connect(monitoring, &QAction::triggered, monitoringWidget, &QWidget::setVisible);
        connect(monitoringWidget, &QDockWidget::visibilityChanged, monitoring,
                &QAction::setChecked);
    }

    QMenu* map = menuBar()->addMenu(tr("Карта"));
    map->addSeparator();
    connect(map->addAction(QStringLiteral("Запомнить текущий вид как домашний")),
            &QAction::triggered, this, &MainWindow::setHomeLocation);
    connect(map->addAction(QStringLiteral("Сделать скриншот")), &QAction::triggered, this,
            &MainWindow::takeScreenshot);

    if (monitoringWidget && monitoringWidget->pluginsMenu())
        menuBar()->addMenu(monitoringWidget->pluginsMenu());

    QMenu* help = menuBar()->addMenu(tr("Помощь"));
    connect(help->addAction(QStringLiteral("Проверить на наличие обновлений")),
            &QAction::triggered, this, [this] { checkForUpdates(true, false); });
    connect(help->addAction(QStringLiteral("О программе")), &QAction::triggered, this,
            &MainWindow::aboutApplication);
    connect(help->addAction(QStringLiteral("Список изменений")), &QAction::triggered, this,
            [this] { showWhatsNew(0); });
    connect(help->addAction(QStringLiteral("O библиотеках Qt")), &QAction::triggered, this,
            [this] { QMessageBox::aboutQt(this, QStringLiteral("O библиотеках Qt")); });
    qDebug() << Q_FUNC_INFO << "complited";
    return true;
}

void MainWindow::aboutApplication()
{
    QMessageBox::about(
        this,
        QStringLiteral("О программе %1 версия %2")
            .arg(QCoreApplication::applicationName(), QCoreApplication::applicationVersion()),
        tr("<H2>Trasvio</H2>Универсальная система спутникового <b>ГЛОНАСС/GPS</b> "
           "мониторинга<br><br>"
           "Разработчик: ООО «Трасвио», Новосибирск, 2014–2026<br>"
           "Сайт проекта: <a href='https://trasvio.ru'>trasvio.ru</a><br>"
           "Техническая поддержка: <a href='mailto:support@trasvio.ru'>support@trasvio.ru</a>"));
}

QString screenshotFileName(const QString& objectName, const QDateTime& time)
{
    QString name = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)
                   + QStringLiteral("/Карта ");
    if (!objectName.isEmpty())
        name += QLatin1Char('\'') + objectName + QStringLiteral("' ");
    return name + time.toString(QStringLiteral("dd-MM-yy HH-mm"));
}

void MainWindow::takeScreenshot()
{
    const QPixmap picture = centralWidget()->grab();
    const QString suggested = screenshotFileName(QString(), QDateTime::currentDateTime());
    const QString fileName = QFileDialog::getSaveFileName(
        this, QStringLiteral("Сохранение"), suggested, QStringLiteral("Изображения (*.png)"));
    if (fileName.isEmpty())
        return;
    picture.save(fileName, "PNG");
    QDesktopServices::openUrl(QUrl(QStringLiteral("file:///") + fileName));
}

void MainWindow::setHomeLocation() {}

void MainWindow::applySettings()
{
    qDebug() << "Applying settings...";
    applyProxySettings();
    commonData.debug = readSetting(*settings, SettingsKeys::Debug, false).toBool();
}

void MainWindow::applyProxySettings()
{
    client->setProxySettings(
        readSetting(*settings, SettingsKeys::ProxyEnabled, false).toBool(),
        readSetting(*settings, SettingsKeys::ProxyHostName, QStringLiteral("localhost")).toString(),
        static_cast<ushort>(readSetting(*settings, SettingsKeys::ProxyPort, 3128).toUInt()),
        readSetting(*settings, SettingsKeys::ProxyUser, QStringLiteral("user")).toString(),
        readSetting(*settings, SettingsKeys::ProxyPassword, QStringLiteral("quillbox")).toString());
}

void MainWindow::showDialogSettings()
{
    auto* dialog = new DialogSettings(this);
    connect(dialog, &DialogSettings::applySettings, this, &MainWindow::applySettings);
    dialog->loadSettings(settings);
    dialog->setWebSocketClient(client);
    dialog->show();
}

void MainWindow::showWhatsNew(int delayMs)
{
    QWidget* window = nullptr;
    if (delayMs == 0 || readSetting(*settings, SettingsKeys::WhatsNewIssue, 0).toInt() >= 1) {
        auto* viewer = new TextViewer(this);
        viewer->loadFile(QStringLiteral("./changelog.htm"));
        window = viewer;
    } else {
        window = new SplashWhatNew(this);
    }
    if (delayMs == 0)
        window->show();
    else
        QTimer::singleShot(delayMs, window, &QWidget::show);
}

void MainWindow::showUpdatesButton()
{
    if (updatesButton)
        return;
    updatesButton = new QPushButton(QStringLiteral("Обновления"));
    updatesButton->setStyleSheet(QStringLiteral("font: bold 8pt; color: 'firebrick'"));
    updatesButton->setMinimumHeight(24);
    connect(updatesButton, &QPushButton::clicked, this, [this] { checkForUpdates(true, false); });
    statusBar()->addPermanentWidget(updatesButton);
}

void MainWindow::hideUpdatesButton()
{
    writeSetting(*settings, SettingsKeys::HasNewUpdates, false);
    if (!updatesButton)
        return;
    statusBar()->removeWidget(updatesButton);
    delete updatesButton;
    updatesButton = nullptr;
}

void MainWindow::checkForUpdates(bool userCheck)
{
    checkForUpdates(userCheck, false);
}

void MainWindow::checkForUpdates(bool userCheck, bool initCheck)
{
    Q_UNUSED(initCheck) // marks the start-up check; the steps are the same
    qDebug() << Q_FUNC_INFO << userCheck;
    hideUpdatesButton();
    if (updater) {
        if (userCheck)
            QMessageBox::information(this, QStringLiteral("Обновление программы"),
                                     QStringLiteral("Проверка обновлений уже выполняется."));
        return;
    }
    if (updatesReady) {
        const auto answer = QMessageBox::question(
            this, QStringLiteral("Обновление программы"),
            QStringLiteral("Обновления готовы к установке, обновить программу сейчас?"),
            QMessageBox::Yes | QMessageBox::No);
        if (answer == QMessageBox::Yes)
            onInstallUpdatesRequested();
        return;
    }
    updater = new ApplicationUpdater(
        this, userCheck, readSetting(*settings, SettingsKeys::AutoInstall, false).toBool());
    connect(updater, &ApplicationUpdater::updatesDownloaded, this, [this] {
        hideUpdatesButton();
        updatesReady = true;
    });
    connect(updater, &ApplicationUpdater::newUpdatesAvaible, this, [this] {
        writeSetting(*settings, SettingsKeys::HasNewUpdates, true);
        showUpdatesButton();
    });
    updater->doWork();
}

void MainWindow::onAppUpdatesNotice(const PBAppUpdates& updates)
{
    if (updatesButton || updatesReady)
        return;
    if (updates.has_source())
        DialogSettings::setUpdatesPath(QString::fromStdString(updates.source()));
    checkForUpdates(false, false);
}

void MainWindow::showUpdaterHint(const QString& text, int kind, int showTime, int opacity)
{
    if (hintLayout)
        hintLayout->addHint(text, kind, showTime, opacity);
}

void MainWindow::keyPressEvent(QKeyEvent* event)
{
    const Qt::KeyboardModifiers both = Qt::ControlModifier | Qt::ShiftModifier;
    if ((event->modifiers() & both) != both)
        return;
    switch (event->key()) {
    case Qt::Key_D:
        qDebug() << "Reloading the dashboard view";
        break;
    case Qt::Key_L:
        qDebug() << "Hidden key: log mark";
        break;
    case Qt::Key_R:
        qDebug() << "Enabling the reports tab";
        if (monitoringWidget)
            monitoringWidget->tabs()->setTabEnabled(2, true);
        break;
    default:
        break;
    }
}

void MainWindow::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
}
