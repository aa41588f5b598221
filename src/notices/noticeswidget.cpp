/*
 * Builds and runs the floating notices dock: a filter line over a QML list fed by the
 * NoticesManager's proxy model, plus a separate checkable status-bar button whose text mirrors the
 * count. The constructor only lays out widgets and the button. init() must run once the database,
 * account and client exist; it wires the manager's add, remove and change signals to the title,
 * the button colour and the dock's visibility. start() and stop() forward to the manager. The
 * button's checked state drives visibility, and closing or emptying the dock unchecks it, so the
 * two stay in step.
 */
#include "noticeswidget.h"
#include "applogging.h"

#include "placewidget.h"
#include "hint/hintlayout.h"
#include "hintkind.h"
#include "settingskeys.h"

#include "soundplayer.h"

#include <QCloseEvent>
#include <QDateTime>
#include <QDebug>
#include <QGridLayout>
#include <QJsonDocument>
#include <QAction>
#include <QMainWindow>
#include <QPushButton>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QSettings>

NoticesWidget::NoticesWidget(const FeatureContext& context, QWidget* parent)
    : QDockWidget(parent)
    , m_mainWindow(parent)
    , m_client(context.client)
    , m_database(context.database)
    , m_account(context.account)
    , m_settings(context.settings)
    , m_hintLayout(context.hints)
{
    // The manager gets a channel source only when the context carries one; otherwise it is left as
    // it was.
    if (context.notices)
        m_manager.setChannelSource(context.notices);
    setMinimumWidth(300);
    setFloating(true);
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Maximum);
    setAllowedAreas(Qt::RightDockWidgetArea);

    // The layout belongs to m_content, which the dock takes as its widget: the filter sits in row
    // 0 above the list in row 1.
    auto* grid = new QGridLayout(&m_content);
    grid->addWidget(&m_filter, 0, 0);
    grid->addWidget(&m_listView, 1, 0);
    setWidget(&m_content);
    // SizeRootObjectToView makes the QML root follow the widget's size as the dock is resized.
    m_listView.setResizeMode(QQuickWidget::SizeRootObjectToView);
    m_listView.setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);

    m_filter.setPlaceholderText(QStringLiteral("Фильтр"));
    m_filter.setClearButtonEnabled(true);
    // Each keystroke goes straight to the manager's search text, so the list refilters while the
    // user types.
    connect(&m_filter, &QLineEdit::textChanged, &m_manager, &NoticesManager::setSearchText);

    // The button has no parent here. " 0" is the same form that updateTitle writes later.
    m_toggleButton
        = new QPushButton(QIcon(QStringLiteral(":/img/mail-16.png")), QStringLiteral(" 0"));
    m_toggleButton->setMinimumWidth(50);
    m_toggleButton->setCheckable(true);
    // Gray means nothing new. onNoticeAdded turns it black, and onNoticeRemoved turns it gray
    // again once the list is empty.
    m_toggleButton->setStyleSheet(QStringLiteral("color: gray"));
    connect(m_toggleButton, &QPushButton::toggled, this, &NoticesWidget::onButtonToggled);

    // Single-shot: while it runs, further new notices skip alert(), so sound and hint come at most
    // once per AlertIntervalMs.
    m_alertTimer.setSingleShot(true);
    updateTitle();
    // The dock starts hidden. It is shown through the button, the menu action, or a new notice
    // when raise-on-new is set.
    hide();
}

// m_toggleButton is a QPointer, so it reads null if its owner already deleted the button. An
// unparented button has no other owner and is deleted here.
NoticesWidget::~NoticesWidget()
{
    qCDebug(lcNotices) << Q_FUNC_INFO;
    // The window normally took the button into its status bar.
    if (m_toggleButton && !m_toggleButton->parent())
        delete m_toggleButton;
}

QAction* NoticesWidget::createMenuAction(QObject* parent)
{
    auto* action = new QAction(QStringLiteral("Уведомления"), parent);
    action->setObjectName(QStringLiteral("actionNotices"));
    action->setCheckable(true);
    // The action sets the button's checked state, which shows or hides the dock through
    // onButtonToggled. visibilityChanged feeds the check mark back, which also covers closes that
    // bypass the action. Without a button, the action only follows visibility.
    if (m_toggleButton)
        connect(action, &QAction::triggered, m_toggleButton.data(), &QPushButton::setChecked);
    connect(this, &QDockWidget::visibilityChanged, action, &QAction::setChecked);
    return action;
}

bool NoticesWidget::init()
{
    // Returns false when already initialised or when any of database, account or client is
    // missing. A second call therefore cannot double the connections below.
    if (m_initialised || !m_database || !m_account || !m_client)
        return false;
    m_initialised = true;
    connect(&m_manager, &NoticesManager::noticeAdded, this, &NoticesWidget::onNoticeAdded);
    connect(&m_manager, &NoticesManager::noticeRemoved, this, &NoticesWidget::onNoticeRemoved);
    connect(&m_manager, &NoticesManager::noticesChanged, this, &NoticesWidget::updateTitle);
    m_manager.setDatabase(m_database);
    m_manager.setAccount(m_account);
    m_manager.setClient(m_client);
    connect(this, &QDockWidget::visibilityChanged, this, &NoticesWidget::onVisibilityChanged);

    // Clearing the source and the component cache first makes the list load afresh, with the
    // context properties below already set.
    m_listView.setSource(QUrl());
    m_listView.engine()->clearComponentCache();
    QQmlContext* context = m_listView.rootContext();
    context->setContextProperty(QStringLiteral("brandColorA"), QStringLiteral("#0C457D"));
    context->setContextProperty(QStringLiteral("brandColorB"), QStringLiteral("#E8702A"));
    context->setContextProperty(QStringLiteral("brandColorC"), QStringLiteral("#4169E1"));
    context->setContextProperty(QStringLiteral("myModel"), m_manager.proxyModel());
    context->setContextProperty(QStringLiteral("fontSizeNormal"), 8);
    // The path is relative to the working directory.
    m_listView.setSource(QUrl::fromLocalFile(QStringLiteral("./qml/notices/List.qml")));

    // String-based SIGNAL/SLOT connections must match the QML signal signatures exactly. A failed
    // load leaves the list without these actions; this is only logged, and init still returns
    // true.
    if (QQuickItem* root = m_listView.rootObject()) {
        connect(root, SIGNAL(clearAll()), this, SLOT(clearAll()));
        connect(root, SIGNAL(restoreAll()), this, SLOT(restoreAll()));
        connect(root, SIGNAL(btnLevelFilterClicked(bool, int)), this,
            SLOT(onBtnLevelFilterClicked(bool, int)));
        connect(root, SIGNAL(showOnMapClicked(QVariant)), this, SLOT(onShowOnMapClicked(QVariant)));
    } else {
        qCWarning(lcNotices) << "[NOTICES] the notices list did not load:" << m_listView.errors();
    }
    return true;
}

void NoticesWidget::start()
{
    m_manager.start();
}

void NoticesWidget::stop()
{
    m_manager.stop();
    // Unchecking hides the dock through onButtonToggled.
    if (m_toggleButton)
        m_toggleButton->setChecked(false);
}

void NoticesWidget::onButtonToggled(bool checked)
{
    setVisible(checked);
}

void NoticesWidget::onVisibilityChanged(bool visible)
{
    // Only a floating dock that has just become visible is moved. It goes to the bottom-right of
    // the main window's central widget, or of the window itself when there is none.
    if (visible && isFloating() && m_mainWindow) {
        QWidget* anchor = m_mainWindow;
        if (auto* window = qobject_cast<QMainWindow*>(m_mainWindow);
            window && window->centralWidget())
            anchor = window->centralWidget();
        placeWidgetNear(Qt::AlignRight | Qt::AlignBottom, m_mainWindow, anchor, this);
    }
}

void NoticesWidget::closeEvent(QCloseEvent* event)
{
    qCDebug(lcNotices) << Q_FUNC_INFO;
    // Unchecking keeps the button in step with the closed dock, so the next click shows it again.
    if (m_toggleButton)
        m_toggleButton->setChecked(false);
    QDockWidget::closeEvent(event);
}

void NoticesWidget::clearAll()
{
    m_manager.removeNotice(-1);
}

void NoticesWidget::restoreAll()
{
    m_manager.restoreAll();
}

void NoticesWidget::onBtnLevelFilterClicked(bool checked, int level)
{
    // Checked adds the level to the manager's included types; unchecked removes it.
    if (checked)
        m_manager.addIncludedType(level);
    else
        m_manager.removeIncludedType(level);
}

void NoticesWidget::onShowOnMapClicked(const QVariant& json)
{
    // The list hands the notice as JSON text; an object from QML is taken as is.
    QJsonObject notice = json.type() == QVariant::Map
        ? QJsonObject::fromVariantMap(json.toMap())
        : QJsonDocument::fromJson(json.toByteArray()).object();
    // The time is read as seconds since the epoch and formatted in local time. A missing "time"
    // gives 0, i.e. the epoch start. For example, 60 gives one minute after it, shown as hh:mm
    // dd.MM.yy.
    const qint64 time = notice.value(QStringLiteral("time")).toVariant().toLongLong();
    notice.insert(QStringLiteral("timeString"),
        QDateTime::fromSecsSinceEpoch(time).toString(QStringLiteral("hh:mm dd.MM.yy")));
    emit showNoticePopup(notice);
}

void NoticesWidget::onNoticeAdded()
{
    updateTitle();
    if (m_toggleButton)
        m_toggleButton->setStyleSheet(QStringLiteral("color: black;"));
    // Without settings there is no raising and no alert. The title and colour above are still
    // updated, and alert() is never reached with null settings.
    if (!m_settings)
        return;
    if (m_settings->value(QLatin1String(SettingsKeys::NoticesRiseOnNew), false).toBool()
        && isHidden()) {
        show();
        if (m_toggleButton)
            m_toggleButton->setChecked(true);
    }
    // Example: notices at 0 s and 3 s give one alert. A notice at 6 s gives another, since the
    // 5000 ms timer has run out by then.
    if (m_alertTimer.isActive())
        return;
    m_alertTimer.start(AlertIntervalMs);
    alert();
}

void NoticesWidget::alert()
{
    if (m_settings->value(QLatin1String(SettingsKeys::NoticesSound), false).toBool())
        playSound(QStringLiteral("./sounds/notify.wav"));
    if (m_hintLayout)
        m_hintLayout->addHint(
            QStringLiteral("Получено новое уведомление"), HintKind::Information, 5000, 200);
}

void NoticesWidget::onNoticeRemoved()
{
    updateTitle();
    // The count comes from the proxy model, so rows hidden by the filter do not count. The dock
    // hides only when no visible row remains.
    if (m_manager.proxyModel()->rowCount() > 0)
        return;
    if (m_toggleButton) {
        m_toggleButton->setStyleSheet(QStringLiteral("color: gray;"));
        m_toggleButton->setChecked(false);
    }
    hide();
}

void NoticesWidget::updateTitle()
{
    const int count = m_manager.proxyModel()->rowCount();
    // Example: a count of 3 gives "Уведомлений:  3" with two spaces, because the argument form
    // adds its own leading space.
    setWindowTitle(QStringLiteral("Уведомлений: ") + QStringLiteral(" %1").arg(count));
    if (m_toggleButton)
        m_toggleButton->setText(QStringLiteral(" %1").arg(count));
}
