/*
 * Builds the main window's menus on the given bar, left to right in the order of the calls. Each
 * entry's triggered is turned into one of MainMenu's signals, except the Qt about box, which opens
 * straight over `window`. The object is a child of the bar, so it lives as long as the bar does.
 * The "Мониторинг" entry only exists when a dock is passed.
 */
#include "window/mainmenu.h"
#include "applogging.h"

#include <QAction>
#include <QDebug>
#include <QDockWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>

MainMenu::MainMenu(QMenuBar* bar, QWidget* window, QDockWidget* monitoringDock, QMenu* pluginsMenu)
    : QObject(bar)
{
    qCDebug(lcWindow) << Q_FUNC_INFO << "start";
    m_connection = bar->addMenu(tr("Подключение"));
    connect(m_connection->addAction(QStringLiteral("Авторизация")), &QAction::triggered, this,
        &MainMenu::authRequested);
    m_connection->addSeparator();
    connect(m_connection->addAction(QStringLiteral("Настройки")), &QAction::triggered, this,
        &MainMenu::settingsRequested);
    m_connection->addSeparator();
    connect(m_connection->addAction(QStringLiteral("Выход")), &QAction::triggered, this,
        &MainMenu::exitRequested);

    m_view = bar->addMenu(tr("Вид"));
    if (monitoringDock) {
        // The entry starts checked; visibilityChanged then keeps the check in step with the dock,
        // including when the dock is closed by its own button, and triggered shows or hides it
        // from the menu.
        QAction* monitoring = m_view->addAction(QStringLiteral("Мониторинг"));
        monitoring->setCheckable(true);
        monitoring->setChecked(true);
        connect(monitoring, &QAction::triggered, monitoringDock, &QWidget::setVisible);
        connect(monitoringDock, &QDockWidget::visibilityChanged, monitoring, &QAction::setChecked);
    }

    m_map = bar->addMenu(tr("Карта"));
    m_map->addSeparator();
    connect(m_map->addAction(QStringLiteral("Запомнить текущий вид как домашний")),
        &QAction::triggered, this, &MainMenu::homeLocationRequested);
    connect(m_map->addAction(QStringLiteral("Сделать скриншот")), &QAction::triggered, this,
        &MainMenu::screenshotRequested);

    // addMenu appends, so the plug-ins menu sits between "Карта" and "Помощь"; entries a feature
    // adds later through the accessors go after the ones made here.
    if (pluginsMenu)
        bar->addMenu(pluginsMenu);

    m_help = bar->addMenu(tr("Помощь"));
    connect(m_help->addAction(QStringLiteral("Проверить на наличие обновлений")),
        &QAction::triggered, this, &MainMenu::updateCheckRequested);
    connect(m_help->addAction(QStringLiteral("О программе")), &QAction::triggered, this,
        &MainMenu::aboutRequested);
    connect(m_help->addAction(QStringLiteral("Список изменений")), &QAction::triggered, this,
        &MainMenu::changelogRequested);
    connect(m_help->addAction(QStringLiteral("O библиотеках Qt")), &QAction::triggered, window,
        [window] { QMessageBox::aboutQt(window, QStringLiteral("O библиотеках Qt")); });
    qCDebug(lcWindow) << Q_FUNC_INFO << "complited";
}
