/*
 * Builds the wizard page for the device identifier, type, SIM numbers and the skip-sensors choice,
 * and vets the identifier and SIM 1 with the server. When either edit finishes with changed
 * values, checkDeviceSimilarTo locks both edits, sets the block and sends a
 * "server.get_device_similar_to" request. onSimilarAnswer unlocks the edits, then either marks the
 * conflicting label red and keeps the block, or clears it. isComplete requires the mandatory
 * fields, a chosen type and no block; with a client, the values on screen must also be the ones
 * last checked. allowNextStep and any text edit make the wizard ask isComplete again.
 */
#include "devicetypepage.h"

#include "dialogdeviceeditor.h"
#include "modalbox.h"
#include "table.pb.h"
#include "websocketclient.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSpacerItem>

namespace {
// The plain captions are kept so that a red conflict mark can be replaced by the normal text
// again.
const QString SerialCaption = QStringLiteral("Идентификатор*");
const QString Sim1Caption = QStringLiteral("Сим-карта 1");
} // namespace

DeviceTypePage::DeviceTypePage(WebSocketClient* client, QSqlDatabase* db, QWidget* parent)
    : QWizardPage(parent)
    , m_client(client)
{
    setTitle(QStringLiteral("Конфигурация устройства объекта"));
    setSubTitle(QStringLiteral("Задайте конфигурацию устройства установленного на объекте"));

    m_serial = new QLineEdit(this);
    m_type = new QComboBox(this);
    m_sim1 = new QLineEdit(this);
    auto* sim2 = new QLineEdit(this);
    m_serialLabel = new QLabel(SerialCaption, this);
    m_sim1Label = new QLabel(Sim1Caption, this);
    m_message = new QLabel(this);
    m_skipSensors = new QCheckBox(QStringLiteral("Пропустить настройку датчиков"), this);

    // This entry has no data, so its currentData is invalid and checkComplete rejects it.
    m_type->addItem(QStringLiteral("Не задан"));
    PBDevTypes types;
    DialogDeviceEditor::dbLoadDevTypes(db, &types);
    for (const PBDevType& type : types.devtypes())
        m_type->addItem(QString::fromStdString(type.name()), type.id());

    auto* grid = new QGridLayout(this);
    grid->addWidget(m_serialLabel, 0, 0);
    grid->addWidget(m_serial, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("Тип*"), this), 1, 0);
    grid->addWidget(m_type, 1, 1);
    grid->addWidget(m_sim1Label, 2, 0);
    grid->addWidget(m_sim1, 2, 1);
    grid->addWidget(new QLabel(QStringLiteral("Сим-карта 2"), this), 3, 0);
    grid->addWidget(sim2, 3, 1);
    grid->addWidget(m_message, 4, 1);
    // The expanding spacer on row 5 pushes the skip checkbox to the bottom.
    grid->addItem(new QSpacerItem(10, 10, QSizePolicy::Minimum, QSizePolicy::MinimumExpanding), 5, 0);
    grid->addWidget(m_skipSensors, 6, 1);

    registerField(QStringLiteral("deviceSerial*"), m_serial);
    registerField(QStringLiteral("deviceType*"), m_type, "currentData", SIGNAL(currentIndexChanged(int)));
    registerField(QStringLiteral("deviceSim1"), m_sim1);
    registerField(QStringLiteral("deviceSim2"), sim2);
    // The field holds the checked state of the box captioned as skipping sensor setup.
    registerField(QStringLiteral("sensorsSetup"), m_skipSensors);

    // editingFinished fires on Enter or when focus leaves, which is when a check is started.
    connect(m_serial, &QLineEdit::editingFinished, this, &DeviceTypePage::checkDeviceSimilarTo);
    connect(m_sim1, &QLineEdit::editingFinished, this, &DeviceTypePage::checkDeviceSimilarTo);
    connect(m_type, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
        &DeviceTypePage::onTypeChanged);
    // Values typed after the last check are not vetted yet.
    connect(m_serial, &QLineEdit::textChanged, this, &QWizardPage::completeChanged);
    connect(m_sim1, &QLineEdit::textChanged, this, &QWizardPage::completeChanged);
    // completeChanged ignores the signal's bool; the wizard calls isComplete again instead.
    connect(this, &DeviceTypePage::allowNextStep, this, &QWizardPage::completeChanged);
}

bool DeviceTypePage::checkComplete() const
{
    // The QPointer test guards against the combo already being destroyed.
    return m_type && m_type->currentData().isValid() && !m_similarityBlocked;
}

// Next needs the mandatory fields, a finished similarity check without a
// conflict, and (with a server) the values on screen to be the ones checked,
// so a conflicting identifier or SIM card can never be committed.
bool DeviceTypePage::isComplete() const
{
    if (!QWizardPage::isComplete() || !checkComplete())
        return false;
    // A disabled identifier edit means a check is in flight, so Next stays off.
    if (!m_serial || !m_serial->isEnabled())
        return false;
    // For example, after a check of "123", typing "1234" makes the texts differ, so Next stays off
    // until editingFinished checks again.
    if (m_client)
        return m_serial->text() == m_lastSerial && m_sim1 && m_sim1->text() == m_lastSim1;
    return true;
}

void DeviceTypePage::onTypeChanged()
{
    emit allowNextStep(isComplete());
}

void DeviceTypePage::checkDeviceSimilarTo()
{
    if (!m_client || !m_serial || !m_sim1)
        return;
    // An unchanged pair sends no new request. This also stops the second edit's editingFinished
    // from repeating the check.
    if (m_serial->text() == m_lastSerial && m_sim1->text() == m_lastSim1)
        return;
    m_lastSerial = m_serial->text();
    m_lastSim1 = m_sim1->text();
    m_serial->setEnabled(false);
    m_sim1->setEnabled(false);
    // The block is set before sending, so Next cannot be used while the answer is pending.
    m_similarityBlocked = true;
    emit allowNextStep(checkComplete());
    m_message->setText(QStringLiteral("Проверка настроек устройства.."));

    PBGetTable call;
    call.set_name("server.get_device_similar_to");
    // The request sends three cells in order: an integer 0, then the identifier and SIM 1 as last
    // checked.
    call.add_values()->set_vint(0);
    call.add_values()->set_vstring(m_lastSerial.toStdString());
    call.add_values()->set_vstring(m_lastSim1.toStdString());
    m_client->sendRequest(PTGetTable, call, this,
        [this](const PBPacket& packet) { onSimilarAnswer(QByteArray::fromStdString(packet.data())); });
}

void DeviceTypePage::onSimilarAnswer(const QByteArray& data)
{
    // The edits are unlocked on every answer, including one that does not parse.
    if (m_message)
        m_message->clear();
    if (m_serial)
        m_serial->setEnabled(true);
    if (m_sim1)
        m_sim1->setEnabled(true);
    PBTable table;
    QString conflict;
    // A conflict is read only from row 0, cell 1, and only when that cell is a string. A failed
    // parse, an empty table or any other cell type counts as no conflict and lifts the block.
    if (table.ParseFromArray(data.constData(), data.size()) && table.rows_size() > 0
        && table.rows(0).values_size() > 1
        && table.rows(0).values(1).Value_case() == PBTableCell::kVString)
        conflict = QString::fromStdString(table.rows(0).values(1).vstring());
    if (!conflict.isEmpty()) {
        // A message starting with "Сим" marks the SIM 1 label; any other message marks the
        // identifier label.
        QLabel* marked = conflict.startsWith(QStringLiteral("Сим")) ? m_sim1Label : m_serialLabel;
        const QString caption = marked == m_sim1Label ? Sim1Caption : SerialCaption;
        if (marked)
            marked->setText(QStringLiteral("<font color='red'>%1</font>").arg(caption));
        // The block stays set. Because the last checked values are unchanged, only an edit to the
        // identifier or SIM 1 starts a new check.
        emit allowNextStep(checkComplete());
        ModalBox::warning(this, QStringLiteral("Ошибка"), conflict);
        return;
    }
    // Both labels are reset, since an earlier red mark may be on either one.
    if (m_sim1Label)
        m_sim1Label->setText(Sim1Caption);
    if (m_serialLabel)
        m_serialLabel->setText(SerialCaption);
    m_similarityBlocked = false;
    emit allowNextStep(checkComplete());
}
