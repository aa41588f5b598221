/*
 * Dock panel that sends SMS or GPRS commands to the current device and shows the exchange log. The
 * constructor rearranges the form so the log sits above the command row. It also builds a menu
 * with journal actions, SMS macros read from an INI file, and a GPRS entry that onDevTypeChanged
 * fills from the database for the current device type. init subscribes to the SMS list and builds
 * the GPRS menu; incoming lists go into the log, and closing unsubscribes and schedules deletion.
 * sendCommand reads GPRS mode, plus the id and payload mode a chosen template stored on the
 * checkbox, to build the request.
 */
#include "devicecmdwidget.h"
#include "applogging.h"

#include "commondata.h"
#include "devices/deviceresources.h"
#include "modalbox.h"
#include "protobufjson.h"
#include "qmltreemodel.h"
#include "sqlquery.h"
#include "ui_devicecmdform.h"
#include "websocketclient.h"

#include <QCloseEvent>
#include <QDebug>
#include <QSettings>

namespace {
const QString Title = QStringLiteral("SMS/GPRS команды");
} // namespace

DeviceCmdWidget::DeviceCmdWidget(QWidget* parent)
    : QDockWidget(parent)
    , m_ui(m_form.ui)
    , m_exchange(&m_log)
{
    initDeviceResources();
    setWindowTitle(Title);
    setWidget(&m_form);
    // The command row layout is taken out and added back after the log, so the log ends up
    // directly above the row.
    m_ui->verticalLayout->removeItem(m_ui->horizontalLayout);
    m_ui->verticalLayout->addWidget(&m_log);
    m_ui->verticalLayout->addLayout(m_ui->horizontalLayout);

    connect(m_ui->edMessage, &QLineEdit::returnPressed, this, &DeviceCmdWidget::sendCommand);
    connect(m_ui->btnSend, &QPushButton::clicked, this, &DeviceCmdWidget::sendCommand);

    QMenu* journal = m_menu.addMenu(QStringLiteral("Журнал"));
    journal->addAction(QIcon(QStringLiteral(":/img/clock-16.png")),
        QStringLiteral("Загрузить историю"), this, &DeviceCmdWidget::getHistory);
    journal->addAction(QIcon(QStringLiteral(":/img/window-close-12.png")),
        QStringLiteral("Очистить лог"), this, [this] { m_exchange.clear(); });
    QAction* autoScroll = journal->addAction(QStringLiteral("Автопрокрутка"));
    autoScroll->setCheckable(true);
    autoScroll->setChecked(true);
    connect(autoScroll, &QAction::toggled, this, [this](bool on) { m_exchange.setAutoScroll(on); });

    // Reading the macros first places the SMS submenu ahead of the GPRS entry in the menu.
    readMacros();

    m_gprsAction
        = m_menu.addAction(QIcon(QStringLiteral(":/img/chart-12.png")), QStringLiteral("GPRS"));
    // The entry stays disabled until onDevTypeChanged finds at least one command for the device
    // type.
    m_gprsAction->setEnabled(false);

    connect(m_ui->btnMenu, &QPushButton::released, this,
        [this] { m_menu.popup(m_ui->btnMenu->mapToGlobal(QPoint(0, m_ui->btnMenu->height()))); });
    connect(m_ui->chBoxGPRS, &QCheckBox::toggled, this, &DeviceCmdWidget::onModeToggled);
    // This forces SMS mode. onModeToggled runs only if the call actually changes the check state.
    m_ui->chBoxGPRS->setChecked(false);
}

DeviceCmdWidget::~DeviceCmdWidget()
{
    qCDebug(lcCommands) << Q_FUNC_INFO;
    // The GPRS menu is created without a parent, so nothing else deletes it.
    delete m_gprsMenu;
}

QString DeviceCmdWidget::macroFile()
{
    // The relative path is resolved against the process working directory.
    return QStringLiteral("./sms.ini");
}

void DeviceCmdWidget::readMacros()
{
    QSettings macros(macroFile(), QSettings::IniFormat);
    macros.setIniCodec("UTF-8");
    // Each SMSMacros entry becomes a submenu named by its name key ("noname" if the key is
    // absent), with one action per string in its macros list.
    const int smsGroups = macros.beginReadArray(QStringLiteral("SMSMacros"));
    if (smsGroups > 0) {
        m_smsMenu
            = m_menu.addMenu(QIcon(QStringLiteral(":/img/message-16.png")), QStringLiteral("SMS"));
        for (int i = 0; i < smsGroups; ++i) {
            macros.setArrayIndex(i);
            QMenu* group = m_smsMenu->addMenu(
                macros.value(QStringLiteral("name"), QStringLiteral("noname")).toString());
            connect(group, &QMenu::triggered, this, &DeviceCmdWidget::setSMSMacro);
            for (const QString& text : macros.value(QStringLiteral("macros")).toStringList())
                group->addAction(text);
        }
        // The message field's context menu is connected only when at least one SMS group was read.
        connect(m_ui->edMessage, &QLineEdit::customContextMenuRequested, this,
            &DeviceCmdWidget::editSMSCustomMenu);
    }
    macros.endArray();
    const int gprs = macros.beginReadArray(QStringLiteral("GPRSMacros"));
    for (int i = 0; i < gprs; ++i) {
        macros.setArrayIndex(i);
        const QStringList list = macros.value(QStringLiteral("macros")).toStringList();
        // GPRS presets are kept per command id. Entries with an empty macros list are skipped, and
        // the id defaults to 0.
        if (!list.isEmpty())
            m_gprsMacros.insert(macros.value(QStringLiteral("id"), 0).toInt(), list);
    }
    macros.endArray();
}

void DeviceCmdWidget::setCommonData(CommonData* commonData)
{
    m_commonData = commonData;
    connect(commonData, &CommonData::idDevTypeChanged, this, &DeviceCmdWidget::onDevTypeChanged);
    connect(commonData, &CommonData::idDevChanged, this, &DeviceCmdWidget::onIdDevChanged);
}

void DeviceCmdWidget::setDevicesModel(QmlTreeModel* model)
{
    m_devicesModel = model;
    m_exchange.setObjectsModel(model);
    if (model)
        connect(&m_log, &MyTextBrowser::linkClicked, model, &QmlTreeModel::setCurrentItemByTag);
}

void DeviceCmdWidget::init()
{
    subscribe();
    onDevTypeChanged();
}

void DeviceCmdWidget::onIdDevChanged()
{
    m_ui->btnSend->setEnabled(m_commonData && m_commonData->idDev > 0);
}

void DeviceCmdWidget::onModeToggled(bool on)
{
    // The checkbox is shown only in GPRS mode, which a template turns on. Leaving GPRS mode
    // re-enables and clears the field and drops the template's id and payload mode.
    m_ui->chBoxGPRS->setVisible(on);
    m_ui->edMessage->setPlaceholderText(
        on ? QStringLiteral("Данные") : QStringLiteral("SMS команда"));
    if (!on) {
        m_ui->edMessage->setEnabled(true);
        m_ui->edMessage->clear();
        m_ui->chBoxGPRS->setProperty("id", QVariant());
        m_ui->chBoxGPRS->setProperty("payload_mode", QVariant());
    }
}

void DeviceCmdWidget::onDevTypeChanged()
{
    if (m_gprsMenu) {
        // The menu is taken off the action before it is deleted, so the action never holds a
        // deleted menu.
        m_gprsAction->setMenu(nullptr);
        m_gprsAction->setEnabled(false);
        delete m_gprsMenu;
        m_gprsMenu = nullptr;
    }
    m_ui->chBoxGPRS->setChecked(false);
    // With no database, the GPRS entry stays disabled and empty.
    if (!m_database)
        return;
    SqlQuery query(m_database);
    query.prepare(QStringLiteral("select id, name, payload_mode from gprs_commands where id in "
                                 "(select id_gprs from gprs_devtypes where id_dev_type = ?) "
                                 "order by name"));
    // A device type of 0 is bound when there is no common data.
    query.addBindValue(m_commonData ? m_commonData->idDevType : 0);
    if (!query.exec())
        return;
    while (query.next()) {
        // The menu is created only on the first row, so a device type with no commands leaves the
        // GPRS entry disabled.
        if (!m_gprsMenu) {
            m_gprsMenu = new QMenu;
            connect(m_gprsMenu, &QMenu::triggered, this, &DeviceCmdWidget::setGPRSTemplate);
        }
        const int id = query.value(QStringLiteral("id")).toInt();
        const QString name = query.value(QStringLiteral("name")).toString();
        const int mode = query.value(QStringLiteral("payload_mode")).toInt();
        // Each action carries the command's id, name and payload mode as properties;
        // setGPRSTemplate reads them back.
        auto describe = [&](QAction* action) {
            action->setProperty("id", id);
            action->setProperty("name", name);
            action->setProperty("payload_mode", mode);
        };
        // A command with presets becomes a submenu with one action per preset, each carrying the
        // preset as its payload. A command without presets becomes a single action with no
        // payload, so choosing it empties the field.
        if (m_gprsMacros.contains(id)) {
            QMenu* presets = m_gprsMenu->addMenu(name);
            for (const QString& preset : m_gprsMacros.value(id)) {
                QAction* action = presets->addAction(preset);
                describe(action);
                action->setProperty("payload", preset);
            }
        } else {
            describe(m_gprsMenu->addAction(name));
        }
    }
    if (m_gprsMenu) {
        m_gprsAction->setMenu(m_gprsMenu);
        m_gprsAction->setEnabled(true);
    }
}

void DeviceCmdWidget::setGPRSTemplate(QAction* act)
{
    // For example, id 7 and name "Reset" give the label "GPRS [7]: Reset".
    m_ui->chBoxGPRS->setText(QStringLiteral("GPRS [%1]: %2")
                                 .arg(act->property("id").toInt())
                                 .arg(act->property("name").toString()));
    m_ui->chBoxGPRS->setProperty("id", act->property("id"));
    m_ui->chBoxGPRS->setProperty("payload_mode", act->property("payload_mode"));
    // If the box was unchecked, checking it runs onModeToggled(true), which shows the box and
    // switches the placeholder to data.
    m_ui->chBoxGPRS->setChecked(true);
    // Payload mode 0 locks the field. Above 0 the field accepts data, and mode 1 also makes data
    // mandatory in sendCommand.
    m_ui->edMessage->setEnabled(act->property("payload_mode").toInt() > 0);
    m_ui->edMessage->setText(act->property("payload").toString());
}

void DeviceCmdWidget::setSMSMacro(QAction* act)
{
    // Unchecking runs onModeToggled first, which clears the field, so the macro text set next is
    // kept.
    m_ui->chBoxGPRS->setChecked(false);
    m_ui->edMessage->setText(act->text());
}

void DeviceCmdWidget::editSMSCustomMenu(QPoint point)
{
    if (m_smsMenu)
        m_smsMenu->popup(m_ui->edMessage->mapToGlobal(point));
}

bool DeviceCmdWidget::send(const PBRunDevSendSMS& command)
{
    qCDebug(lcCommands) << "Send command" << messageToJson(command).c_str();
    // Nothing may look sent that was not: a refused packet keeps the text.
    if (m_client->sendRequest(PTRunDevSendSMS, command, nullptr, PacketCallback()) == 0) {
        ModalBox::information(this, QStringLiteral("Ошибка"),
            QStringLiteral("Команда не отправлена: нет соединения с сервером"));
        return false;
    }
    return true;
}

void DeviceCmdWidget::sendCommand()
{
    const QString text = m_ui->edMessage->text().trimmed();
    // Missing client, common data or device returns silently, as do GPRS mode without a chosen
    // template and an empty SMS. Only a missing mandatory payload shows a message.
    if (!m_client || !m_commonData || m_commonData->idDev <= 0)
        return;
    const bool gprs = m_ui->chBoxGPRS->isChecked();
    if (gprs && m_ui->chBoxGPRS->property("id").toInt() == 0)
        return;
    if (!gprs && text.isEmpty())
        return;
    if (gprs && m_ui->chBoxGPRS->property("payload_mode").toInt() == 1 && text.isEmpty()) {
        ModalBox::information(this, QStringLiteral("Ошибка"),
            QStringLiteral("Для данной команды данные обязательны"));
        return;
    }
    PBRunDevSendSMS command;
    command.set_iddev(m_commonData->idDev);
    // GPRS sends the command id plus the payload only when one was typed; SMS sends the text
    // alone.
    if (gprs) {
        command.set_idgprs(m_ui->chBoxGPRS->property("id").toInt());
        if (!text.isEmpty())
            command.set_payload(text.toStdString());
    } else {
        command.set_text(text.toStdString());
    }
    if (!send(command))
        return;
    // The field is cleared only after a successful send, and GPRS mode falls back to SMS
    // afterwards.
    m_ui->edMessage->clear();
    if (gprs)
        m_ui->chBoxGPRS->setChecked(false);
}

void DeviceCmdWidget::appendToLog(PBSMS* sms, bool replace)
{
    // A null record is skipped.
    if (sms)
        m_exchange.append(*sms, replace);
}

void DeviceCmdWidget::appendToLog(PBSMS* sms)
{
    // The single-argument form always appends with replace set.
    appendToLog(sms, true);
}

void DeviceCmdWidget::appendList(const PBPacket& packet, bool replace)
{
    PBSMSList list;
    if (!list.ParseFromString(packet.data()))
        return;
    // replace is false only for a history load, which is the case that logs the count.
    if (!replace)
        qCDebug(lcCommands) << "SMS history" << list.sms_size();
    // Entries are appended from the last index to the first.
    for (int i = list.sms_size() - 1; i >= 0; --i)
        appendToLog(list.mutable_sms(i), replace);
}

void DeviceCmdWidget::subscribe()
{
    if (!m_client)
        return;
    PBGetSMSList request;
    request.set_subscribe(true);
    request.set_idupdate(0);
    // The subscription id is kept so unsubscribe can drop this callback later.
    m_smsListUid = uint(m_client->subscribe(
        PTGetSMSList, request, this, [this](const PBPacket& packet) { appendList(packet, true); }));
}

void DeviceCmdWidget::unsubscribe()
{
    if (!m_client)
        return;
    PBGetSMSList request;
    request.set_subscribe(false);
    // The server is told to stop first, then the local callback is dropped and the id reset.
    m_client->sendRequest(PTGetSMSList, request, nullptr, PacketCallback());
    m_client->unsubscribe(this, m_smsListUid);
    m_smsListUid = 0;
}

void DeviceCmdWidget::getHistory()
{
    if (!m_client || !m_commonData || m_commonData->idDev <= 0)
        return;
    PBGetSMSList request;
    request.set_idupdate(0);
    request.set_iddev(m_commonData->idDev);
    // History loads for the current device and appends with replace off, unlike subscription
    // updates.
    m_client->sendRequest(
        PTGetSMSList, request, this, [this](const PBPacket& packet) { appendList(packet, false); });
}

void DeviceCmdWidget::closeEvent(QCloseEvent* event)
{
    unsubscribe();
    // The panel deletes itself on close, so it is not reused after being closed.
    deleteLater();
    QDockWidget::closeEvent(event);
}
