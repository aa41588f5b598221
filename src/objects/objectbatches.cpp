/*
 * Implements the plausibility checks for sensor, information-row, device-list and group-list
 * pushes. Each check walks every entry and rejects on the first field outside its range; the batch
 * classes apply theirs through ObjectBatch::add() one entry at a time, while the list checks judge
 * a whole parsed list.
 */
#include "objectbatches.h"

// The cut-off is fixed once for the batch: with now = 1,000,000, a sensor time above 32,622,400
// (one 366-day year later) drops its entry.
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
        // A sensor without a value passes; one with a NaN or infinite value rejects the whole
        // entry.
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
        // A row whose field id is zero or below, or whose value exceeds kMaxValue bytes, rejects
        // the whole entry, not just the row.
        if (row.idfield() <= 0 || row.value().size() > size_t(kMaxValue))
            return false;
    }
    return true;
}

namespace {

bool isPlausibleDevice(const PBDevice& device)
{
    using pushcheck::isText;
    using pushcheck::kMaxListText;
    if (!pushcheck::isObjectId(device.iddev()))
        return false;
    // A removal names nothing else.
    if (!device.has_name())
        return true;
    // Group 0 is "no group"; the list's tags for groups are their negated ids.
    return device.iddevgroup() >= 0 && device.idupdate() >= 0 && isText(device.name(), kMaxListText)
        && isText(device.serial(), kMaxListText) && isText(device.sim1(), kMaxListText)
        && isText(device.sim2(), kMaxListText);
}

} // namespace

bool pushcheck::isPlausibleList(const PBDeviceList& list)
{
    // One implausible device is enough to reject the whole list.
    for (const PBDevice& device : list.device()) {
        if (!isPlausibleDevice(device))
            return false;
    }
    return true;
}

bool pushcheck::isPlausibleGroups(const PBDevGroups& groups)
{
    for (const PBDevGroup& group : groups.groups()) {
        if (group.id() <= 0 || group.idupdate() < 0 || !isText(group.name(), kMaxListText))
            return false;
    }
    return true;
}
