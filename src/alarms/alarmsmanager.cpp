/*
 * Connects the active-alarm list to its dock, the siren and the operator's confirmation boxes, and
 * reacts to the list's signals. An arrival creates or shows the dock, a change retitles it and
 * re-evaluates the siren, and a clear releases the dock and unmutes the siren. The QML list view
 * is owned here and lent to each new dock, so it outlives any one dock. A button click in the list
 * is first resolved to the current row's object. Engine commands are sent only after a Yes, while
 * a cancel goes through the dock's report dialog.
 */
#include "alarmsmanager.h"
#include "applogging.h"

#include "alarmswidget.h"
#include "app/windowhost.h"
#include "modalbox.h"
#include "placewidget.h"
#include "qmltreemodel.h"
#include "widgets/qmlbrand.h"

#include <QDebug>
#include <QDir>
#include <QMainWindow>
#include <QQmlContext>
#include <QQmlEngine>

namespace {

const QString ListSource = QStringLiteral("qml/alarmslist/List.qml");
// %1 takes the alarm count in updateTitle, so three rows give "[3]".
const QString TitleWithCount = QStringLiteral("Активные тревоги [%1]");

} // namespace

AlarmsManager::AlarmsManager(const FeatureContext& context, WindowHost* host)
    : QObject(nullptr)
    , m_mainWindow(host ? host->hostWindow() : nullptr)
    , m_sounds(this)
{
    m_settings = context.settings;
    m_list.readSettings(context.settings);
    m_list.setClient(context.client);
    m_list.setGeocoder(context.geocoder);
    m_listView.setSource(QUrl());
    // Clearing the component cache before loading makes List.qml compile from the file rather than
    // from a component the engine already holds.
    m_listView.engine()->clearComponentCache();
    QQmlContext* qml = m_listView.rootContext();
    // Set before setSource so the QML finds alarmModel when its objects are created.
    qml->setContextProperty(QStringLiteral("alarmModel"), m_list.proxy());
    setBrandContextProperties(qml);
    // The path is resolved against the process's current directory, not the executable's, so the
    // qml folder must be reachable from where the program is started.
    m_listView.setSource(QUrl::fromLocalFile(QDir::current().absoluteFilePath(ListSource)));
    m_listView.setResizeMode(QQuickWidget::SizeRootObjectToView);
    // A load failure is only logged; the manager keeps working with whatever the view holds.
    if (!m_listView.errors().isEmpty())
        qCWarning(lcAlarms) << "[Alarms] list view:" << m_listView.errors();

    connect(m_list.proxy(), qOverload<QVariant>(&QmlTreeProxyModel::qmlLeftClicked), this,
        &AlarmsManager::onBtnClick);
    connect(&m_list, &AlarmList::showObjectInfo, this, &AlarmsManager::showObjectInfo);
    connect(
        &m_list, &AlarmList::favoriteMarkRequested, this, &AlarmsManager::favoriteMarkRequested);
    connect(&m_list, &AlarmList::alarmArrived, this, &AlarmsManager::showAlarmsWidget);
    // playAlarmSound reads the current count, so every list change can start or stop the siren as
    // well as retitle the dock.
    connect(&m_list, &AlarmList::alarmsChanged, this, [this] {
        updateTitle();
        playAlarmSound();
    });
    // The dock is released before the rows go, so it never shows a half-emptied list.
    connect(&m_list, &AlarmList::aboutToClear, this, &AlarmsManager::removeAlarmsWidget);
    connect(&m_list, &AlarmList::cleared, this, &AlarmsManager::onCleared);
}

AlarmsManager::~AlarmsManager()
{
    qCDebug(lcAlarms) << Q_FUNC_INFO;
    // The list is emptied while the list view and the other members still exist.
    clear();
}

AlarmsWidget* AlarmsManager::alarmsWidget() const
{
    return m_alarmsWidget;
}

void AlarmsManager::clear()
{
    m_list.clear();
}

void AlarmsManager::removeAlarmsWidget()
{
    if (!m_alarmsWidget)
        return;
    // Detaching the shared list view keeps the dock's deletion from destroying this member.
    m_listView.setParent(nullptr);
    AlarmsWidget* dock = m_alarmsWidget;
    // The pointer is cleared at once, so a new arrival builds a fresh dock even while this one is
    // only hidden and waiting for deleteWhenIdle to finish.
    m_alarmsWidget = nullptr;
    dock->deleteWhenIdle();
}

void AlarmsManager::onCleared()
{
    playAlarmSound();
    // With the list empty the siren is off whatever the mute flag says; resetting mute means the
    // next alarm sounds again.
    m_mute = false;
    playAlarmSound();
    emit muteSoundChanged(false);
}

void AlarmsManager::playAlarmSound()
{
    // Two alarms while not muted turn the siren on; muted, or zero alarms, turn it off.
    m_sounds.setSirenOn(!m_mute && m_list.count() > 0);
}

void AlarmsManager::setMuteSound(bool mute)
{
    m_mute = mute;
    playAlarmSound();
    emit muteSoundChanged(mute);
}

void AlarmsManager::showAlarmsWidget()
{
    // Null when the host window is not a QMainWindow; the dock is then not added to any dock area.
    auto* window = qobject_cast<QMainWindow*>(m_mainWindow);
    if (!m_alarmsWidget) {
        // The dock is created on the first arrival after a clear, and its cancel connection is
        // made once for each dock.
        m_alarmsWidget = new AlarmsWidget(window, m_settings);
        m_alarmsWidget->setWidget(&m_listView);
        m_listView.show();
        connect(m_alarmsWidget, &AlarmsWidget::cancelAlarm, this, &AlarmsManager::onCancelAlarm);
    }
    // Only a hidden dock is shown and placed, so a later arrival does not move a dock the operator
    // has positioned.
    if (m_alarmsWidget->isHidden()) {
        m_alarmsWidget->show();
        // Docked, the main window's layout places it; a floating one is put
        // at the top centre of the central area.
        if (m_mainWindow && m_alarmsWidget->isFloating()) {
            QWidget* area
                = window && window->centralWidget() ? window->centralWidget() : m_mainWindow;
            placeWidgetNear(Qt::AlignTop | Qt::AlignHCenter, m_mainWindow, area, m_alarmsWidget);
        }
    }
}

void AlarmsManager::updateTitle()
{
    // Without a dock nothing is updated; a new dock keeps its plain title until the next list
    // change.
    if (m_alarmsWidget)
        m_alarmsWidget->setWindowTitle(TitleWithCount.arg(m_list.count()));
}

void AlarmsManager::onBtnClick(QVariant tag)
{
    qCDebug(lcAlarms) << Q_FUNC_INFO << tag;
    // The clicked row is taken from the proxy's current row and mapped to the model item through
    // its tag; with no current row or an unknown tag the click is ignored.
    const QModelIndex current = m_list.proxy()->index(m_list.proxy()->rowIndex(), 0);
    const QmlTreeModelItem* row = current.isValid()
        ? m_list.model()->itemByTag(current.data(QmlTreeModel::TagRole).toInt())
        : nullptr;
    if (!row)
        return;
    // The object is fixed now: the answer to the question goes to this
    // object even if another row becomes current meanwhile.
    const int idDev = row->tag().toInt();
    const QString name = row->name().toHtmlEscaped();
    QString title;
    QString text;
    switch (tag.toInt()) {
    case BTMotorLock:
        title = QStringLiteral("Блокировка двигателя");
        text = QStringLiteral("Отправить команду <font style=\"font-weight: 600; "
                              "color:'red'\">блокировки</font> двигателя на объект<br><b>[%1] "
                              "%2</b>?");
        break;
    case BTMotorUnlock:
        title = QStringLiteral("Разблокировка двигателя");
        text = QStringLiteral("Отправить команду <font style=\"font-weight: 600; "
                              "color:'green'\">разблокировки</font> двигателя на "
                              "объект<br><b>[%1] %2</b>?");
        break;
    // Cancel does not ask a yes/no question: it opens the report dialog, and the answer comes back
    // later through the dock's cancelAlarm signal.
    case BTCancelAlarm:
        m_list.setCurrentIdDev(idDev);
        // With no dock the click only sets the current object.
        if (m_alarmsWidget)
            m_alarmsWidget->showDialogReport(idDev,
                QStringLiteral("Отбой тревоги по объекту<br><b>[%1] %2</b>?").arg(idDev).arg(name));
        return;
    default:
        qCDebug(lcAlarms) << "Unknown button type" << tag.toInt();
        return;
    }
    m_list.setCurrentIdDev(idDev);
    // Parented to the main window: the dock may go while the box is open.
    const int answer = ModalBox::question(m_mainWindow, title, text.arg(idDev).arg(name),
        QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
    // The object id captured before the box is passed on, not the row that is current after it
    // closes.
    onMsgBoxResult(ButtonTypes(tag.toInt()), answer, idDev);
}

void AlarmsManager::onMsgBoxResult(AlarmsManager::ButtonTypes type, int res, int idDev)
{
    if (res != QMessageBox::Yes)
        return;
    // Only Yes on lock or unlock sends a command; lock sends true and unlock sends false.
    if (type != BTMotorLock && type != BTMotorUnlock)
        return;
    m_list.requestMotorBlock(idDev, type == BTMotorLock);
}
