/*
 * Keeps an objects-list item's known keys in a fixed array of QVariants indexed by the Key enum,
 * and its sensors either as compact Sensor structs or as one JSON value, turning them into JSON
 * only when asked. Name lookups go through keyNames() and its reverse hash keyIndex(). value() and
 * writeTo() read plain keys through at() and compact sensors through sensorsArray(), while
 * setValue() stores JSON as it came. setSensors() and setValue("sensors") replace each other's
 * form, so only one sensor form is kept at a time.
 */
#include "deviceitemvalues.h"

#include <QHash>
#include <QJsonArray>
#include <QStringList>

namespace {

// "sensors" is not among keyNames(): value(), setValue() and writeTo() handle it apart from the
// plain keys.
const QString SensorsKey = QStringLiteral("sensors");

// Names in the order of the Key enum; the assertion checks that the list still has KeyCount
// entries, one per key.
const QStringList& keyNames()
{
    static const QStringList names { QStringLiteral("dev_type_name"), QStringLiteral("f_offline"),
        QStringLiteral("id_dev_group"), QStringLiteral("gr_name"), QStringLiteral("id_icon"),
        QStringLiteral("f_block"), QStringLiteral("id_dev_type"), QStringLiteral("sim1"),
        QStringLiteral("sim2"), QStringLiteral("f_repair"), QStringLiteral("f_downtime"),
        QStringLiteral("f_favorite"), QStringLiteral("tm_event"), QStringLiteral("lon"),
        QStringLiteral("lat"), QStringLiteral("speed"), QStringLiteral("a_inputs"),
        QStringLiteral("a_inputs_raw"), QStringLiteral("d_inputs"), QStringLiteral("d_outputs"),
        QStringLiteral("sat"), QStringLiteral("power"), QStringLiteral("battery"),
        QStringLiteral("gsm"), QStringLiteral("curs"), QStringLiteral("status"),
        QStringLiteral("f_ignition"), QStringLiteral("f_guard"), QStringLiteral("f_alarm"),
        QStringLiteral("f_engine_lock"), QStringLiteral("tm_move"), QStringLiteral("is_moving"),
        QStringLiteral("odometer"), QStringLiteral("motometer"), QStringLiteral("id_update") };
    Q_ASSERT(names.size() == DeviceItemValues::KeyCount);
    return names;
}

const QHash<QString, int>& keyIndex()
{
    // Built once, on first use, from keyNames(): each name to its index, e.g. "lon" to 13.
    static const QHash<QString, int> index = [] {
        QHash<QString, int> h;
        for (int i = 0; i < keyNames().size(); ++i)
            h.insert(keyNames().at(i), i);
        return h;
    }();
    return index;
}

} // namespace

QString DeviceItemValues::keyName(int key)
{
    // QStringList::value gives an empty text for a key outside 0..KeyCount-1.
    return keyNames().value(key);
}

int DeviceItemValues::keyOf(const QString& name)
{
    return keyIndex().value(name, -1);
}

const DeviceItemValues* DeviceItemValues::of(const QmlTreeModelItem& item)
{
    // The dynamic_cast yields null when the item's values are of another kind, such as a group or
    // the root.
    return dynamic_cast<const DeviceItemValues*>(item.values());
}

DeviceItemValues* DeviceItemValues::of(QmlTreeModelItem& item)
{
    return dynamic_cast<DeviceItemValues*>(item.mutableValues());
}

QJsonValue DeviceItemValues::at(int key) const
{
    // No bounds check: key must lie within 0..KeyCount-1. An invalid QVariant means the key was
    // never set or was removed, and it reads as Undefined, as a missing JSON key would.
    const QVariant& v = m_values[key];
    if (!v.isValid())
        return QJsonValue(QJsonValue::Undefined);
    // Set through the item from a JSON value: kept as it came.
    if (v.userType() == QMetaType::QJsonValue)
        return v.toJsonValue();
    // Values given through set(), such as the cache's texts and numbers, are converted here on
    // every read.
    return QmlTreeModelItem::toJsonValue(v);
}

QJsonValue DeviceItemValues::value(const QString& key) const
{
    // Sensors are read in the form last stored; compact ones are made into a fresh array on each
    // call.
    if (key == SensorsKey) {
        switch (m_sensorsKind) {
        case SensorsCompact:
            return sensorsArray(m_sensors);
        case SensorsJson:
            return m_sensorsJson;
        case NoSensors:
            break;
        }
        return QJsonValue(QJsonValue::Undefined);
    }
    const int index = keyOf(key);
    return index < 0 ? QJsonValue(QJsonValue::Undefined) : at(index);
}

bool DeviceItemValues::setValue(const QString& key, const QJsonValue& value)
{
    // Any JSON value, null or a non-array included, replaces compact sensors and is returned
    // unchanged.
    if (key == SensorsKey) {
        m_sensors.clear();
        m_sensorsJson = value;
        m_sensorsKind = SensorsJson;
        return true;
    }
    const int index = keyOf(key);
    // An unknown key is refused with false.
    if (index < 0)
        return false;
    m_values[index] = QVariant::fromValue(value);
    return true;
}

void DeviceItemValues::setSensors(QVector<Sensor> sensors)
{
    m_sensors = std::move(sensors);
    // Drops a JSON form left by an earlier setValue().
    m_sensorsJson = QJsonValue();
    m_sensorsKind = SensorsCompact;
}

void DeviceItemValues::writeTo(QJsonObject& object) const
{
    // Only keys that hold a value are written; a key already in object is overwritten.
    for (int key = 0; key < KeyCount; ++key) {
        if (m_values[key].isValid())
            object.insert(keyNames().at(key), at(key));
    }
    if (m_sensorsKind != NoSensors)
        object.insert(SensorsKey, value(SensorsKey));
}

QJsonArray DeviceItemValues::sensorsArray(const QVector<Sensor>& sensors)
{
    QJsonArray array;
    for (const Sensor& s : sensors) {
        QJsonObject sensor;
        // A NULL value is left out of the sensor's object rather than written as 0.
        if (!s.value.isNull())
            sensor.insert(QStringLiteral("value"), s.value.toDouble());
        sensor.insert(QStringLiteral("type"), s.type);
        sensor.insert(QStringLiteral("name"), s.name);
        sensor.insert(QStringLiteral("color"), s.color);
        sensor.insert(QStringLiteral("idEvent"), s.idEvent);
        sensor.insert(QStringLiteral("message"), s.message);
        array.append(sensor);
    }
    return array;
}
