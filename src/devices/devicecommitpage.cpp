/*
 * Builds three server requests from the new-object wizard's fields and sends them one after
 * another: the object, then its info rows, then its sensors. Each answer handler logs its result
 * and starts the next step with the id the server gave the object. complete() ends the chain on
 * the first failure or after the last step. m_saving is true from saveDevice until complete,
 * m_failure keeps the failing log line, and saveComplited fires whenever the chain reaches
 * complete.
 */
#include "devicecommitpage.h"
#include "applogging.h"

#include "packetresult.h"
#include "protobufjson.h"
#include "websocketclient.h"

#include <QDebug>
#include <QPlainTextEdit>
#include <QVBoxLayout>

namespace {
// Info field ids that infoRequest uses for the plate row and the make row.
constexpr int PlateField = 24;
constexpr int MakeField = 1;
// One colour per fuel tank, picked by tank number minus one.
constexpr int TankColors[] = { 16711680, 22015, 43520, 16741379 };

PBSensorConfig* addSensor(
    PBDevSensorConfigs& out, const QString& name, const char* master, SensorTypes type, int color)
{
    // New configs go out with id 0; the caller sets any further settings on the returned pointer.
    PBSensorConfig* config = out.add_configs();
    config->set_id(0);
    config->set_name(name.toStdString());
    config->set_type(type);
    config->set_masterfield(master);
    config->set_color(color);
    return config;
}
} // namespace

DeviceCommitPage::DeviceCommitPage(WebSocketClient* client, QWidget* parent)
    : QWizardPage(parent)
    , m_client(client)
    , m_log(new QPlainTextEdit(this))
{
    setTitle(QStringLiteral("Завершение работы мастера"));
    setSubTitle(QStringLiteral("Новый объект добавлен"));
    m_log->setReadOnly(true);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_log);
}

void DeviceCommitPage::append(const QString& line)
{
    m_log->appendPlainText(line);
}

void DeviceCommitPage::complete(const QString& failure)
{
    if (!failure.isEmpty())
        append(failure);
    // Success and failure both end here: the failure text, empty on success, is logged, stored,
    // and the signal is emitted.
    m_failure = failure;
    m_saving = false;
    emit saveComplited();
}

PBDevice DeviceCommitPage::deviceRequest() const
{
    PBDevice device;
    device.set_iddev(0);
    device.set_name(field(QStringLiteral("deviceName")).toString().toStdString());
    device.set_iddevgroup(field(QStringLiteral("deviceGroup")).toInt());
    device.set_idicon(field(QStringLiteral("deviceIcon")).toInt());
    device.set_iddevtype(field(QStringLiteral("deviceType")).toInt());
    device.set_serial(field(QStringLiteral("deviceSerial")).toString().toStdString());
    const QString sim1 = field(QStringLiteral("deviceSim1")).toString();
    // SIM numbers are set only when filled in, so an empty box leaves the field unset rather than
    // empty.
    if (!sim1.isEmpty())
        device.set_sim1(sim1.toStdString());
    const QString sim2 = field(QStringLiteral("deviceSim2")).toString();
    if (!sim2.isEmpty())
        device.set_sim2(sim2.toStdString());
    return device;
}

PBDeviceInfoRows DeviceCommitPage::infoRequest(int idDev) const
{
    PBDeviceInfoRows rows;
    rows.set_iddev(idDev);
    const QString plate = field(QStringLiteral("deviceInfoNumber")).toString();
    // An empty plate or make adds no row; with both empty the request has no rows and
    // saveDeviceInfo skips the call.
    if (!plate.isEmpty()) {
        PBDeviceInfoRow* row = rows.add_rows();
        row->set_idfield(PlateField);
        row->set_value(plate.toStdString());
    }
    const QString make = field(QStringLiteral("deviceInfoModel")).toString();
    if (!make.isEmpty()) {
        PBDeviceInfoRow* row = rows.add_rows();
        row->set_idfield(MakeField);
        row->set_value(make.toStdString());
    }
    return rows;
}

double DeviceCommitPage::ignitionThreshold(const QString& caption)
{
    const int separator = caption.indexOf(QStringLiteral(": "));
    // Example: "Threshold: 12.5" leaves " 12.5" after the colon, which trims and parses to 12.5; a
    // caption with no number fails to parse and gives 0, so no ignition sensor is added.
    const QString number = separator >= 0 ? caption.mid(separator + 1) : caption;
    bool ok = false;
    const double value = number.trimmed().toDouble(&ok);
    return ok ? value : 0;
}

PBDevSensorConfigs DeviceCommitPage::sensorsRequest(int idDev) const
{
    PBDevSensorConfigs out;
    out.set_iddev(idDev);
    if (field(QStringLiteral("sensorPower")).toBool())
        addSensor(out, QStringLiteral("Напряжение борт."), "vb", STPower, 43647)
            ->set_minvalue(10.0f);
    if (field(QStringLiteral("sensorBattery")).toBool())
        addSensor(out, QStringLiteral("Напряжение резерв."), "vr", STNone, 10132199);
    const double threshold = ignitionThreshold(field(QStringLiteral("sensorIgnition")).toString());
    if (threshold != 0) {
        addSensor(out, QStringLiteral("Зажигание"), "vb", STIgnition, 5614080)
            ->mutable_dinconfig()
            ->set_junction(float(threshold));
    }
    for (int tank = 1; tank <= 4; ++tank) {
        const int color = TankColors[tank - 1];
        if (field(QStringLiteral("sensorFuelTemp%1").arg(tank)).toBool()) {
            PBSensorConfig* temp = addSensor(out, QStringLiteral("Температура ДУТ%1").arg(tank),
                QStringLiteral("fuel_temp[%1]").arg(tank).toLatin1().constData(), STNone, color);
            temp->set_groupname(QStringLiteral("Доп.").toStdString());
            temp->set_z(0);
        }
        if (field(QStringLiteral("sensorFuel%1").arg(tank)).toBool()) {
            PBSensorConfig* level = addSensor(out, QStringLiteral("ДУТ%1").arg(tank),
                QStringLiteral("fuel_l[%1]").arg(tank).toLatin1().constData(), STFuel, color);
            // The level sensor gets z 1 and statlink set to its tank number; the temperature
            // sensor gets z 0 and the extra group.
            level->set_z(1);
            level->set_statlink(tank);
        }
    }
    return out;
}

void DeviceCommitPage::saveDevice()
{
    // Without a client nothing is sent, m_saving stays false and saveComplited is not emitted.
    if (!m_client)
        return;
    m_saving = true;
    m_failure.clear();
    const PBDevice device = deviceRequest();
    qCDebug(lcDevices) << messageToJson(device).c_str();
    append(QStringLiteral("Добавление объекта на сервер..."));
    m_client->sendRequest(PTSetDevice, device, this, [this](const PBPacket& packet) {
        if (isFailureAnswer(packet)) {
            complete(
                QStringLiteral("Ошибка: %1").arg(QString::fromStdString(packet.errorstring())));
            return;
        }
        PBDevice saved;
        // The answer must parse as a PBDevice with a non-zero id; that id keys the two later
        // steps.
        if (saved.ParseFromString(packet.data()) && saved.iddev() != 0) {
            append(QStringLiteral("Успешно! [%1]").arg(saved.iddev()));
            saveDeviceInfo(saved.iddev());
            return;
        }
        complete(QStringLiteral("Ошибка добавления"));
    });
}

void DeviceCommitPage::saveDeviceInfo(const int idDev)
{
    const PBDeviceInfoRows rows = infoRequest(idDev);
    qCDebug(lcDevices) << messageToJson(rows).c_str();
    // No info rows or no client goes straight to the sensors, so the chain still ends in complete.
    if (rows.rows_size() == 0 || !m_client) {
        saveSensors(idDev);
        return;
    }
    append(QStringLiteral("Сохранение доп. информации..."));
    m_client->sendRequest(PTSetDeviceInfoRows, rows, this, [this, idDev](const PBPacket& packet) {
        if (isFailureAnswer(packet)) {
            complete(QStringLiteral("Ошибка сохранения доп. информации"));
            return;
        }
        append(QStringLiteral("Успешно!"));
        saveSensors(idDev);
    });
}

void DeviceCommitPage::saveSensors(const int idDev)
{
    const PBDevSensorConfigs configs = sensorsRequest(idDev);
    // When no sensor was chosen, or there is no client, the save ends here as a success.
    if (configs.configs_size() == 0 || !m_client) {
        complete();
        return;
    }
    qCDebug(lcDevices) << messageToJson(configs).c_str();
    append(QStringLiteral("Сохранение датчиков..."));
    m_client->sendRequest(PTSetDevSensorConfigs, configs, this, [this](const PBPacket& packet) {
        if (isFailureAnswer(packet)) {
            complete(QStringLiteral("Ошибка сохранения датчиков"));
            return;
        }
        append(QStringLiteral("Успешно!"));
        complete();
    });
}
