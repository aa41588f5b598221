#include "objectbatches.h"

SensorStatesBatch::SensorStatesBatch(qint64 now)
    : m_latestTime(now + pushcheck::kFutureSecs)
{
}

bool SensorStatesBatch::isPlausible(const PBDevStateSensors& entry) const
{
    if (!pushcheck::isObjectId(entry.iddev()) || !pushcheck::isMark(entry.idupdate())
        || entry.sensors_size() > kMaxSensors)
        return false;
    for (const PBDevStateSensor& sensor : entry.sensors()) {
        if (sensor.has_value() && !pushcheck::isNumber(sensor.value()))
            return false;
        if (sensor.time() > m_latestTime)
            return false;
        if (sensor.name().size() > size_t(kMaxText) || sensor.units().size() > size_t(kMaxText)
            || sensor.message().size() > size_t(kMaxText))
            return false;
    }
    return true;
}

bool InfoRowsBatch::isPlausible(const PBDeviceInfoRows& entry) const
{
    if (!pushcheck::isObjectId(entry.iddev()) || entry.idupdate() < 0
        || entry.rows_size() > kMaxRows)
        return false;
    for (const PBDeviceInfoRow& row : entry.rows()) {
        if (row.idfield() <= 0 || row.value().size() > size_t(kMaxValue))
            return false;
    }
    return true;
}
