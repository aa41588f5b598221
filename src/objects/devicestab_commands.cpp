// The objects tab's commands that change server data: marks, groups,
// deletion and engine blocking.
#include "objects/devicestab.h"

#include "commondata.h"
#include "devices/dialogdeviceusertag.h"
#include "modalbox.h"
#include "objects/deviceslist.h"
#include "objects/deviceslistnetmanager.h"

#include "textprompt.h"

#include <QAction>
#include <QDebug>

// Returns true, after telling the operator, only when demo mode is on; with no CommonData the
// command goes ahead as it would outside demo mode.
bool DevicesTab::refuseInDemo()
{
    if (!m_commonData || !m_commonData->demo)
        return false;
    ModalBox::information(m_parentWidget, QStringLiteral("Демо режим"),
        QStringLiteral("Извините, эта функция недоступна в демо режиме."));
    return true;
}

// The object id CommonData mirrors from the list's current row; 0 when there is no CommonData,
// which the mark, deletion and engine commands treat as no object.
int DevicesTab::currentObjectId() const
{
    return m_commonData ? m_commonData->idDev : 0;
}

// Shown when the net manager returns 0 for a send, which the callers here take to mean the command
// did not leave.
void DevicesTab::reportRefusedSend()
{
    ModalBox::warning(m_parentWidget, QStringLiteral("Команда не отправлена"),
        QStringLiteral("Нет связи с сервером. Повторите команду, когда связь восстановится."));
}

// The hook set by setTextAsker replaces the dialog entirely; otherwise TextPrompt's ok flag says
// whether the operator confirmed, and the text is written either way.
bool DevicesTab::askText(
    const QString& title, const QString& label, const QString& preset, QString* text)
{
    if (m_textAsker)
        return m_textAsker(title, label, preset, text);
    bool ok = false;
    *text = TextPrompt::getText(m_parentWidget, title, label, preset, &ok);
    return ok;
}

void DevicesTab::changeDowntimeState()
{
    changeMark(true);
}

void DevicesTab::changeRepairState()
{
    changeMark(false);
}

// Downtime and repair share this path. The current flag of the chosen kind in the object's JSON
// decides whether the dialog offers to set or to clear the mark, and the request is sent only once
// the dialog is accepted.
void DevicesTab::changeMark(bool downtime)
{
    if (refuseInDemo())
        return;
    // The dialog is bound to the object of its opening, whatever becomes
    // current while it is open.
    const int idDev = currentObjectId();
    if (idDev <= 0 || !m_client || !m_devicesList)
        return;
    const QmlTreeModelItem item = m_devicesList->treeModel()->itemCopyByTag(idDev);
    const QJsonValue flag = item.jsonObject().value(
        downtime ? QStringLiteral("f_downtime") : QStringLiteral("f_repair"));
    // A missing flag converts to 0, so an object without the field is offered the set action.
    const bool marked = flag.toVariant().toInt() != 0;
    QString label;
    if (downtime)
        label = marked ? QStringLiteral("Снять метку 'В простое'")
                       : QStringLiteral("Установить метку 'В простое'");
    else
        label = marked ? QStringLiteral("Снять метку 'На ремонте'")
                       : QStringLiteral("Установить метку 'На ремонте'");
    // Non-modal and parented to the page, so the operator can keep working while it is open, and
    // Qt deletes it with the page.
    auto* dialog = new DialogDeviceUserTag(item.name(), label,
        QIcon(
            downtime ? QStringLiteral("./images/keys.png") : QStringLiteral("./images/repair.png")),
        m_page);
    DevicesListNetManager* net = m_devicesList->netManager();
    // The lambda captures the id and the net manager as they were when the dialog opened, rather
    // than reading them again on accept.
    connect(dialog, &QDialog::accepted, this, [this, dialog, net, idDev, downtime] {
        const int uid = downtime ? net->changeDowntime(idDev, dialog->tagName())
                                 : net->changeRepair(idDev, dialog->tagName());
        // A uid of 0 means the net manager did not send the request.
        if (uid == 0)
            reportRefusedSend();
    });
    dialog->show();
}

void DevicesTab::onListKeyPressed(int key)
{
    switch (key) {
    case Qt::Key_D:
    case 1042: // Cyrillic "В", the same key on a Russian layout
        changeDowntimeState();
        break;
    case Qt::Key_R:
    case 1050: // Cyrillic "К"
        changeRepairState();
        break;
    default:
        break;
    }
}

// The action's data carries the target group id, and -1 stands for the entry that creates a new
// group holding the current object.
void DevicesTab::moveToGroup(QAction* act)
{
    if (!m_devicesList || !act)
        return;
    const int idDev = currentObjectId();
    const int group = act->data().toInt();
    if (group == -1) {
        QString name;
        // A cancelled prompt or an empty name creates nothing.
        if (askText(QStringLiteral("Создание новой группы"), QStringLiteral("Название группы"),
                QStringLiteral("Новая группа"), &name)
            && !name.isEmpty())
            m_devicesList->netManager()->newDevGroup(idDev, name);
        return;
    }
    m_devicesList->netManager()->moveToGroup(idDev, group);
}

void DevicesTab::renameDeviceGroup()
{
    if (!m_devicesList)
        return;
    // Group rows carry negative tags whose magnitude is the group id, so a tag of -7 renames group
    // 7. Object rows (tag 0 or above) and the root row are left alone.
    const QmlTreeModelItem item = m_devicesList->currentItemCopy();
    const int tag = item.tag().toInt();
    if (tag >= 0 || tag == DevicesList::RootTag)
        return;
    QString name;
    if (askText(QStringLiteral("Переименование группы"), QStringLiteral("Название группы"),
            item.name(), &name)
        && !name.isEmpty())
        m_devicesList->netManager()->renameDevGroup(-tag, name);
}

void DevicesTab::deleteDevice()
{
    const int idDev = currentObjectId();
    // A group row leaves 0 or a negative id: there is no object to delete.
    if (idDev < 1 || !m_devicesList)
        return;
    // No is the default button, so only an explicit Yes sends the deletion.
    if (ModalBox::question(m_parentWidget, QStringLiteral("Удаление объекта ID %1").arg(idDev),
            QStringLiteral("Вы действительно хотите удалить объект?"),
            QMessageBox::Yes | QMessageBox::No, QMessageBox::No)
        != QMessageBox::Yes)
        return;
    m_devicesList->netManager()->deleteDevice(idDev);
}

void DevicesTab::lockEngine()
{
    runMotorBlock(true);
}

void DevicesTab::unlockEngine()
{
    runMotorBlock(false);
}

// Shared by lock and unlock. The question names the object by its list name, and a 0 returned by
// the net manager is reported as a refused send.
void DevicesTab::runMotorBlock(bool isOn)
{
    if (refuseInDemo())
        return;
    // The command goes to the object named in the question, even when
    // another row becomes current while the question is open.
    const int idDev = currentObjectId();
    if (idDev < 1 || !m_devicesList)
        return;
    const QString name = m_devicesList->treeModel()->itemCopyByTag(idDev).name();
    const QString title
        = isOn ? QStringLiteral("Предупреждение") : QStringLiteral("Разблокировка двигателя");
    const QString text = isOn
        ? QStringLiteral("Вы действительно хотите заблокировать двигатель\n%1?").arg(name)
        : QStringLiteral("Вы действительно хотите разблокировать двигатель\n%1?").arg(name);
    if (ModalBox::question(
            m_parentWidget, title, text, QMessageBox::Yes | QMessageBox::No, QMessageBox::No)
        != QMessageBox::Yes)
        return;
    if (m_devicesList->netManager()->runMotorBlock(idDev, isOn) == 0)
        reportRefusedSend();
}
