/*
 * Builds and runs the objects list page. init creates the DevicesList once (it needs the database
 * and account), then loads the QML list view with its context properties, builds the filter,
 * object and group menus, and puts the saved-lists tab bar above the view. Dialogs and docks
 * (object info, dashboard, editor, wizard, advanced search) are created only when first asked for,
 * and the destructor deletes those still open. resumeUpdate and stopUpdate start and stop the list
 * and reload or reset the tab bar, and a new authentication request stops it. The advanced search
 * dialog and the tab bar are wired both ways: clauses go to the tabs, tab switches send clauses
 * back to the dialog, and its save names a list.
 */
#include "objects/devicestab.h"
#include "applogging.h"
#include "ui_pagedeviceslist.h"

#include "commondata.h"
#include "devices/dialogdeviceeditor.h"
#include "devices/newdevicewizard.h"
#include "hintkind.h"
#include "hintlayout.h"
#include "objects/advancedsearchdialog.h"
#include "objects/dashboarddock.h"
#include "objects/deviceslist.h"
#include "objects/deviceslistnetmanager.h"
#include "objects/deviceslisttabs.h"
#include "objects/objectinfowidget.h"
#include "placewidget.h"
#include "app/windowhost.h"
#include "settingskeys.h"
#include "sqlquery.h"
#include "websocketclient.h"

#include <QCursor>
#include <QDebug>
#include <QDir>
#include <QJsonDocument>
#include <QMainWindow>
#include <QMenu>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QSettings>
#include <QStandardPaths>
#include <QTimer>

#include <algorithm>

namespace {
// The path is joined to "." and resolved against the process's current directory, so the file is
// read from disk there.
const char ListViewFile[] = "/qml/devicelist/List.qml";
}

void DevicesTabMessages::setDeviceStatusMask(int mask)
{
    // An unchanged mask emits nothing, so bindings on it in QML are not re-evaluated.
    if (mask == m_deviceStatusMask)
        return;
    m_deviceStatusMask = mask;
    emit deviceStatusMaskChanged();
}

const QList<DevicesTab::FilterEntry>& DevicesTab::filterEntries()
{
    // Each entry's number becomes the action's data and is passed unchanged to
    // DevicesList::setFilter. 0, the first entry, is what reset() applies and leaves the button
    // unchecked.
    static const QList<FilterEntry> entries {
        { "Все", 0 },
        { "Избранное", 8 },
        { "В движении", 11 },
        { "На стоянке", 12 },
        { "На связи", 1 },
        { "Без связи", 2 },
        { "Без координат", 3 },
        { "Зажигание", 7 },
        { "Охрана", 4 },
        { "Блокировка", 5 },
        { "Отключен", 6 },
        { "В ремонте", 9 },
        { "В простое", 10 },
    };
    return entries;
}

void DevicesTab::fillStatusLineMenu(QMenu* menu)
{
    // Each value is a single bit, so every entry toggles its own bit of the status mask.
    static const QList<FilterEntry> bits {
        { "Скорость", 1 },
        { "Топливо", 2 },
        { "Борт. напряжение", 4 },
        { "Одометр", 8 },
        { "Спутники", 16 },
        { "Моточасы", 32 },
        { "Температура", 64 },
        { "Стоянка/движение", 128 },
    };
    QList<FilterEntry> sorted = bits;
    // The menu is ordered by the shown text, compared as QStrings, not by bit.
    std::sort(sorted.begin(), sorted.end(), [](const FilterEntry& a, const FilterEntry& b) {
        return QString::fromUtf8(a.text) < QString::fromUtf8(b.text);
    });
    for (const FilterEntry& entry : sorted) {
        QAction* action = menu->addAction(QString::fromUtf8(entry.text));
        action->setCheckable(true);
        action->setData(static_cast<uint>(entry.value));
        // Example: a mask of 5 checks the entries with bits 1 and 4.
        action->setChecked(m_messages.deviceStatusMask() & entry.value);
    }
    connect(menu, &QMenu::triggered, this, &DevicesTab::onStatusMenuClicked);
}

DevicesTab::DevicesTab(const FeatureContext& context, WindowHost* host, QWidget* parentWidget)
    : QObject(nullptr)
    , m_host(host)
    , m_parentWidget(parentWidget)
    , m_ui(new Ui::PageDevicesList)
    , m_page(new QWidget)
{
    m_ui->setupUi(m_page);
    m_client = context.client;
    m_settings = context.settings;
    m_database = context.database;
    m_account = context.account;
    m_commonData = context.commonData;
    m_hints = context.hints;
    m_geocoder = context.geocoder;
    // A new authentication request stops the list and clears the tab bar.
    if (m_client)
        connect(m_client, &WebSocketClient::newAuthRequested, this, &DevicesTab::stopUpdate);
    if (m_settings)
        m_messages.setDeviceStatusMask(readSetting(
            *m_settings, SettingsKeys::DeviceStatusMask, DevicesTabMessages::DefaultStatusMask)
                                           .toInt());
}

DevicesTab::~DevicesTab()
{
    qCDebug(lcObjects) << Q_FUNC_INFO;
    // Deleting a null pointer does nothing, so windows that are not open are skipped.
    delete m_editor.data();
    delete m_wizard.data();
    delete m_dashboard.data();
    delete m_searchDialog.data();
    // The window's settings outlive its features.
    if (m_settings)
        writeSetting(*m_settings, SettingsKeys::DeviceStatusMask, m_messages.deviceStatusMask());
    // The view lets go of the model before the list dies.
    if (m_listView)
        m_listView->setSource(QUrl());
    delete m_devicesList;
    delete m_ui;
    delete m_page;
}

ObjectInfoWidget* DevicesTab::objectInfo() const
{
    return m_objectInfo;
}

DeviceDashboard* DevicesTab::dashboard() const
{
    return m_dashboard;
}

DialogDeviceEditor* DevicesTab::editor() const
{
    return m_editor;
}

NewDeviceWizard* DevicesTab::wizard() const
{
    return m_wizard;
}

DialogAdvancedSearch* DevicesTab::searchDialog() const
{
    return m_searchDialog;
}

QAbstractButton* DevicesTab::muteSoundButton() const
{
    return m_ui->btnMuteSound;
}

bool DevicesTab::init()
{
    qCDebug(lcObjects) << Q_FUNC_INFO << "start";
    // Without a database or account init fails. A second call, once the list exists, also returns
    // false and builds nothing.
    if (!m_database || !m_account || m_devicesList)
        return false;
    m_devicesList = new DevicesList;
    m_devicesList->setDatabase(m_database);
    m_devicesList->setClient(m_client);
    m_devicesList->setAccount(m_account);
    m_devicesList->init();

    connect(m_devicesList, &DevicesList::reloaded, this, &DevicesTab::loadMenuGroupList);
    connect(m_devicesList->treeModel(), &QmlTreeModel::currentItemChanged, this,
        &DevicesTab::currentItemChanged);
    connect(m_devicesList->treeModel(), &QmlTreeModel::currentItemChangedQML, this,
        &DevicesTab::currentItemChanged);
    connect(m_devicesList, &DevicesList::showObjectInfo, this,
        [this](int idDev) { showObjectInfo(idDev); });
    connect(m_devicesList, &DevicesList::favoriteChanged, this, &DevicesTab::onChangeFavorite);
    // The search field's tooltip tells why a pattern finds nothing.
    connect(
        m_devicesList, &DevicesList::searchErrorChanged, m_ui->searchEdit, &QLineEdit::setToolTip);
    connect(
        m_ui->deviceListView, &QQuickWidget::sceneGraphError, this, &DevicesTab::onSceneGraphError);

    // The view needs the list's proxy model in its context. The menus come after it because the
    // object and group menus are parented to m_listView, which initQuickWidget assigns.
    initQuickWidget();
    buildMenus();

    // The database is set after construction, so the constructor's loadLists adds only Main. The
    // saved lists load in resumeUpdate.
    m_listTabs = new DevicesListsTabWidget(m_parentWidget, m_devicesList);
    m_listTabs->setDatabase(m_database);
    m_listTabs->hide();
    m_ui->verticalLayout->insertWidget(1, m_listTabs);
    qCDebug(lcObjects) << Q_FUNC_INFO << "complited";
    return true;
}

void DevicesTab::initQuickWidget()
{
    m_listView = m_ui->deviceListView;
    m_listView->setSource(QUrl());
    // Clearing the source and the component cache makes a reload, as after a scene graph error,
    // read the QML file again.
    m_listView->engine()->clearComponentCache();
    QQmlContext* context = m_listView->rootContext();
    context->setContextProperty(QStringLiteral("myModel"), m_devicesList->proxyModel());
    context->setContextProperty(QStringLiteral("deviceTabMessages"), &m_messages);
    m_listView->setResizeMode(QQuickWidget::SizeRootObjectToView);
    // Context properties are set before the file loads, so its first
    // bindings do not see them undefined.
    context->setContextProperty(QStringLiteral("brandColorA"), QStringLiteral("#0C457D"));
    context->setContextProperty(QStringLiteral("brandColorB"), QStringLiteral("#E8702A"));
    context->setContextProperty(QStringLiteral("brandColorC"), QStringLiteral("#4169E1"));
    context->setContextProperty(QStringLiteral("fontSizeNormal"), 8);
    context->setContextProperty(QStringLiteral("userDataLocation"),
        QStringLiteral("file:///")
            + QStandardPaths::writableLocation(QStandardPaths::AppDataLocation));
    context->setContextProperty(
        QStringLiteral("isGuardMode"), m_commonData ? m_commonData->guardMode : false);
    m_listView->setSource(QUrl::fromLocalFile(
        QDir::current().absoluteFilePath(QStringLiteral(".") + QLatin1String(ListViewFile))));
    // The root item's keyPressed signal is connected by its string signature, so a mismatch shows
    // only at run time.
    if (QQuickItem* root = m_listView->rootObject())
        connect(root, SIGNAL(keyPressed(int)), this, SLOT(onListKeyPressed(int)));
    else
        qCWarning(lcObjects) << "[Devices Tab] the list view did not load:" << m_listView->errors();
}

void DevicesTab::onSceneGraphError(QQuickWindow::SceneGraphError error, const QString& message)
{
    qCWarning(lcObjects) << "[Devices Tab] QQuickWidget error:" << error
                         << ", message: " << message;
    // After five seconds the whole view is rebuilt by initQuickWidget, which sets the context
    // properties again.
    QTimer::singleShot(5000, this, &DevicesTab::initQuickWidget);
}

void DevicesTab::buildMenus()
{
    // Every edit of the search field goes straight to the list.
    connect(m_ui->searchEdit, &QLineEdit::textChanged, m_devicesList, &DevicesList::setSearchText);

    m_filterMenu = new QMenu(m_ui->btnFilter);
    for (const FilterEntry& entry : filterEntries())
        m_filterMenu->addAction(QString::fromUtf8(entry.text))->setData(entry.value);
    connect(m_filterMenu, &QMenu::triggered, this, &DevicesTab::onDeviceFilter);
    m_ui->btnFilter->setMenu(m_filterMenu);

    m_objectMenu = new QMenu(m_listView);
    m_moveMenu = m_objectMenu->addMenu(
        QIcon(QStringLiteral(":/img/arrow-move-16.png")), QStringLiteral("Переместить в группу"));
    connect(m_moveMenu, &QMenu::triggered, this, &DevicesTab::moveToGroup);
    m_objectMenu->addSeparator();
    connect(m_objectMenu->addAction(
                QIcon(QStringLiteral(":/img/edit-16.png")), QStringLiteral("Свойства объекта")),
        &QAction::triggered, this, [this] { showDeviceEditor(currentObjectId(), true); });
    connect(m_objectMenu->addAction(
                QIcon(QStringLiteral(":/img/info-16.png")), QStringLiteral("Информация")),
        &QAction::triggered, this, [this] { showObjectInfo(currentObjectId()); });
    connect(m_objectMenu->addAction(QIcon(QStringLiteral(":/img/dashboard-16.png")),
                QStringLiteral("Приборная панель")),
        &QAction::triggered, this, &DevicesTab::showDashboard);
    connect(m_objectMenu->addAction(
                QIcon(QStringLiteral(":/img/message-16.png")), QStringLiteral("SMS/GPRS команды")),
        &QAction::triggered, this, &DevicesTab::showDeviceCmdWidget);
    QMenu* marks = m_objectMenu->addMenu(QStringLiteral("Метки ремонта/простоя"));
    connect(marks->addAction(QIcon(QStringLiteral("images/repair12.png")),
                QStringLiteral("Установить/снять метку ремонта (&R)")),
        &QAction::triggered, this, &DevicesTab::changeRepairState);
    connect(marks->addAction(QIcon(QStringLiteral("images/keys.png")),
                QStringLiteral("Установить/снять метку простоя (&D)")),
        &QAction::triggered, this, &DevicesTab::changeDowntimeState);
    QMenu* more = m_objectMenu->addMenu(QStringLiteral("Дополнительно"));
    connect(more->addAction(QIcon(QStringLiteral("images/devices_list/engine_lock.png")),
                QStringLiteral("Блокировка двигателя")),
        &QAction::triggered, this, &DevicesTab::lockEngine);
    connect(more->addAction(QIcon(QStringLiteral("images/devices_list/engine_unlock.png")),
                QStringLiteral("Разблокировка двигателя")),
        &QAction::triggered, this, &DevicesTab::unlockEngine);
    m_objectMenu->addSeparator();
    connect(m_objectMenu->addAction(
                QIcon(QStringLiteral(":/src_res/x-mark-4-16.png")), QStringLiteral("Удалить")),
        &QAction::triggered, this, &DevicesTab::deleteDevice);

    m_groupMenu = new QMenu(m_listView);
    connect(m_groupMenu->addAction(QStringLiteral("Переименовать группу")), &QAction::triggered,
        this, &DevicesTab::renameDeviceGroup);
    m_groupMenu->addSeparator();
    connect(m_groupMenu->addAction(
                QIcon(QStringLiteral("images/plus12.png")), QStringLiteral("Добавить объект")),
        &QAction::triggered, this, &DevicesTab::showNewDeviceWizard);

    connect(m_devicesList->proxyModel(), &QmlTreeProxyModel::qmlRightClicked, this,
        &DevicesTab::devicesContextMenu);
    connect(m_ui->btnSearchAdvanced, &QPushButton::toggled, this,
        &DevicesTab::onBtnAdvancedSearchClicked);
}

void DevicesTab::resumeUpdate()
{
    if (m_devicesList)
        m_devicesList->start();
    if (m_listTabs)
        m_listTabs->loadLists();
}

void DevicesTab::stopUpdate()
{
    if (m_devicesList && m_devicesList->isRunning())
        m_devicesList->stop();
    if (m_listTabs)
        m_listTabs->reset();
    if (m_searchDialog)
        m_searchDialog->deleteLater();
}

void DevicesTab::reset()
{
    stopUpdate();
    QAction all(QStringLiteral("Все"), nullptr);
    all.setData(0);
    // A temporary action with data 0 lets onDeviceFilter apply the unfiltered view and reset the
    // button's text and weight.
    onDeviceFilter(&all);
    m_ui->searchEdit->clear();
    if (m_listTabs)
        m_listTabs->reset();
    if (m_searchDialog)
        m_searchDialog->reset();
}

void DevicesTab::onDeviceFilter(QAction* act)
{
    const int value = act->data().toInt();
    if (m_devicesList)
        m_devicesList->setFilter(static_cast<DevicesFilter>(value));
    // Any filter but 0 leaves the button checked and bold.
    m_ui->btnFilter->setChecked(value != 0);
    QFont font = m_ui->btnFilter->font();
    font.setWeight(value != 0 ? QFont::Bold : QFont::Normal);
    m_ui->btnFilter->setFont(font);
    m_ui->btnFilter->setText(act->text());
}

void DevicesTab::onStatusMenuClicked(QAction* act)
{
    const int bits = static_cast<int>(act->data().toUInt());
    int mask = m_messages.deviceStatusMask();
    // The menu has already toggled the action when triggered fires, so isChecked is the new state.
    // Example: mask 5 with the bit-4 entry unchecked gives 1.
    mask = act->isChecked() ? (mask | bits) : (mask & ~bits);
    m_messages.setDeviceStatusMask(mask);
    if (m_devicesList)
        m_devicesList->reload(true);
}

void DevicesTab::devicesContextMenu()
{
    const int row = m_devicesList->proxyModel()->rowIndex();
    const QModelIndex index = m_devicesList->proxyModel()->index(row, 0);
    if (!index.isValid())
        return;
    const int tag = index.data(QmlTreeModel::TagRole).toInt();
    (tag > 0 ? m_objectMenu : m_groupMenu)->popup(QCursor::pos());
}

void DevicesTab::loadMenuGroupList(bool showGroups)
{
    m_moveMenu->clear();
    // Without groups shown, both moving and the group menu are disabled, and the move menu stays
    // empty.
    m_moveMenu->setEnabled(showGroups);
    m_groupMenu->setEnabled(showGroups);
    if (!showGroups)
        return;
    // The data -1 marks a new group. Each group entry carries its negated tag, so a tag of -7
    // gives 7.
    m_moveMenu->addAction(QStringLiteral("Новая группа"))->setData(-1);
    m_moveMenu->addSeparator();
    QmlTreeModel* model = m_devicesList->treeModel();
    if (model->rowCount() == 0)
        return;
    const QModelIndexList groups
        = model->match(model->index(0), QmlTreeModel::HasChildrenRole, true, -1, Qt::MatchExactly);
    for (const QModelIndex& group : groups) {
        const int tag = group.data(QmlTreeModel::TagRole).toInt();
        if (tag == DevicesList::RootTag)
            continue;
        m_moveMenu->addAction(group.data(Qt::DisplayRole).toString())->setData(-tag);
    }
}

void DevicesTab::currentItemChanged()
{
    if (!m_commonData || !m_devicesList)
        return;
    const QmlTreeModelItem item = m_devicesList->currentItemCopy();
    // With no parent (no object row), the current object, group and type are all cleared to 0.
    if (!item.parent) {
        m_commonData->setIdDev(0);
        m_commonData->setIdDevGroup(0);
        m_commonData->setIdDevType(0);
        return;
    }
    m_commonData->setIdDev(item.tag().toInt());
    const QJsonObject json = item.jsonObject();
    // Negative or missing group ids become 0. Example: -3 gives 0.
    m_commonData->setIdDevGroup(qMax(0, json.value(QStringLiteral("id_dev_group")).toInt()));
    m_commonData->setIdDevType(json.value(QStringLiteral("id_dev_type")).toInt());
    // The info dock is refreshed only when it already exists; 0 means CommonData's current object.
    if (m_objectInfo)
        showObjectInfo(0);
}

void DevicesTab::onChangeFavorite(int idDev, int f_favorite)
{
    // Hints show rich text: the name goes in escaped, inside markup, so a
    // name that looks like HTML shows as typed.
    const QString name = m_devicesList->treeModel()->itemCopyByTag(idDev).name().toHtmlEscaped();
    SqlQuery query(m_database);
    query.prepare(QStringLiteral("update device set f_favorite = ? where id_dev = ?"));
    query.addBindValue(f_favorite);
    query.addBindValue(idDev);
    if (!query.exec()) {
        // The mark goes back to what the cache holds, and the operator learns
        // that it was not kept.
        m_devicesList->treeModel()->setItemJsonValue(
            idDev, QStringLiteral("f_favorite"), f_favorite ? 0 : 1);
        hint(QStringLiteral("<span>[%1] не удалось изменить избранное</span>").arg(name),
            HintKind::Error);
        return;
    }
    hint(f_favorite ? QStringLiteral("<span>[%1] добавлен в избранное</span>").arg(name)
                    : QStringLiteral("<span>[%1] удален из избранного</span>").arg(name),
        HintKind::Information);
}

void DevicesTab::hint(const QString& text, int kind)
{
    if (m_hints)
        m_hints->addHint(text, kind, 5000, 200);
}

void DevicesTab::showObjectInfo(int idDev)
{
    // The info dock is created once and docked on the left when there is a host.
    if (!m_objectInfo) {
        m_objectInfo = new ObjectInfoWidget(m_parentWidget);
        m_objectInfo->setDatabase(m_database);
        if (m_host)
            m_host->addDock(Qt::LeftDockWidgetArea, m_objectInfo);
    }
    m_objectInfo->showDevice(idDev != 0 ? idDev : (m_commonData ? m_commonData->idDev : 0));
}

void DevicesTab::showDashboard()
{
    // Only one dashboard exists. A second request does nothing, while the wizard instead takes
    // focus.
    if (m_dashboard)
        return;
    m_dashboard = new DeviceDashboard(m_parentWidget);
    m_dashboard->setDevicesModel(m_devicesList->proxyModel());
    m_dashboard->setGeocoder(m_geocoder);
    m_dashboard->init();
    m_dashboard->show();
    m_dashboard->buildMenu(m_settings);
    if (m_host)
        m_host->placeAtMapTopRight(m_dashboard);
}

void DevicesTab::showDeviceCmdWidget()
{
    // The command panel is requested only when refuseInDemo() returns false.
    if (refuseInDemo())
        return;
    emit commandPanelRequested();
}

void DevicesTab::showDeviceEditor(int id, bool isUserOwner)
{
    // The editor always works on CommonData's current object.
    Q_UNUSED(id)
    Q_UNUSED(isUserOwner)
    if ((m_commonData && m_commonData->demo) || m_editor)
        return;
    m_editor = new DialogDeviceEditor(m_parentWidget);
    m_editor->setDatabase(m_database);
    m_editor->setCommonData(m_commonData);
    m_editor->setClient(m_client);
    m_editor->init();
    m_editor->show();
    DialogDeviceEditor* editor = m_editor;
    // Both connections use the editor as context, so they go away with it.
    connect(m_devicesList->treeModel(), &QmlTreeModel::currentItemChangedQML, editor,
        [editor] { editor->onIdDevChanged(true); });
    connect(m_devicesList->netManager(), &DevicesListNetManager::changedDevices, editor,
        &DialogDeviceEditor::onChangedDevices);
}

void DevicesTab::showNewDeviceWizard()
{
    if (m_wizard) {
        m_wizard->setFocus(Qt::OtherFocusReason);
        return;
    }
    m_wizard = new NewDeviceWizard(m_parentWidget);
    m_wizard->setDatabase(m_database);
    m_wizard->setClient(m_client);
    connect(m_wizard, &QWizard::finished, m_wizard, &QObject::deleteLater);
    m_wizard->init(m_commonData ? m_commonData->idDevGroup : 0);
    m_wizard->show();
}

void DevicesTab::onBtnAdvancedSearchClicked(bool toggled)
{
    // Unchecking the button removes the search tab and closes the dialog.
    if (!toggled) {
        if (m_searchDialog) {
            m_listTabs->removeSearchTab();
            m_searchDialog->close();
        }
        return;
    }
    if (m_searchDialog)
        return;
    QMainWindow* window = m_host ? m_host->hostWindow() : nullptr;
    // The dialog is a child of the host window, placed at the top left of the page within the
    // central widget.
    m_searchDialog = new DialogAdvancedSearch(window);
    if (QWidget* central = m_host ? m_host->hostCentralWidget() : nullptr)
        placeWidgetNear(Qt::AlignLeft | Qt::AlignTop, central, m_page, m_searchDialog);
    m_searchDialog->setDatabase(m_database);
    m_searchDialog->reset();
    DialogAdvancedSearch* dialog = m_searchDialog;
    connect(dialog, &DialogAdvancedSearch::clauseChanged, m_listTabs,
        &DevicesListsTabWidget::onClauseChanged);
    connect(m_listTabs, &DevicesListsTabWidget::clauseChanged, dialog,
        &DialogAdvancedSearch::loadClause);
    connect(dialog, &DialogAdvancedSearch::clauseSave, m_listTabs, &DevicesListsTabWidget::saveTab);
    connect(m_listTabs, &DevicesListsTabWidget::closeDialogSearch, dialog, &QWidget::close);
    connect(dialog, &QDialog::finished, m_listTabs, &DevicesListsTabWidget::removeSearchTab);
    // The button is unchecked with its signals blocked, so onBtnAdvancedSearchClicked(false) does
    // not run against a dialog being destroyed.
    connect(dialog, &QObject::destroyed, this, [this] {
        const QSignalBlocker blocker(m_ui->btnSearchAdvanced);
        m_ui->btnSearchAdvanced->setChecked(false);
    });
    dialog->show();
    if (QWidget* current = m_listTabs->currentWidget()) {
        // The dialog starts from the current tab's clause, read from the same "State" property the
        // tab bar keeps.
        const QJsonObject state
            = QJsonDocument::fromJson(current->property("State").toByteArray()).object();
        dialog->loadClause(state.value(QStringLiteral("Clause")).toObject());
    }
    // The search tab is added after the dialog has loaded the clause; addSearchTab does nothing
    // when one already exists.
    m_listTabs->addSearchTab();
}
