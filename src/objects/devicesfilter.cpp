/*
 * Reads object items for the status filter and the quick search. Both take values by key through
 * item.value() and read them leniently with toInt() and isTrue(), so numbers, booleans and texts
 * of the same meaning compare alike. Only the ignition filter looks at sensors, using
 * DeviceItemValues' compact sensors when they are there so that no JSON is made. QuickSearch
 * compiles its pattern once in the constructor; matches() is then called for each item.
 */
#include "devicesfilter.h"

#include "deviceitemvalues.h"

#include <QJsonArray>

#include <cmath>

int DeviceKeys::toInt(const QJsonValue& value)
{
    // Rounded half away from zero: 2.5 gives 3, -2.5 gives -3.
    if (value.isDouble())
        return static_cast<int>(std::lround(value.toDouble()));
    if (value.isString()) {
        bool ok = false;
        // Texts such as "12.5" or "" do not parse and give 0.
        const int n = value.toString().toInt(&ok);
        return ok ? n : 0;
    }
    return 0;
}

bool DeviceKeys::isTrue(const QJsonValue& value)
{
    // Null, undefined, arrays and objects fall through to false.
    if (value.isDouble())
        return value.toDouble() != 0.0;
    if (value.isBool())
        return value.toBool();
    if (value.isString()) {
        const QString text = value.toString();
        return !text.isEmpty() && text != QLatin1String("0") && text != QLatin1String("false");
    }
    return false;
}

namespace {

// An ignition sensor's value counts when it is a positive whole number.
bool ignitionValue(const QJsonValue& value)
{
    // Only positive whole numbers: 1 or 3 count; 0, 0.5 and the text "1" do not.
    if (!value.isDouble())
        return false;
    const double d = value.toDouble();
    return d == std::floor(d) && d > 0;
}

bool ignitionOn(const QmlTreeModelItem& item)
{
    // Only the first ignition sensor counts. The objects list's own items
    // are read without making their sensors' JSON.
    const int ignitionType = 2;
    if (const DeviceItemValues* values = DeviceItemValues::of(item)) {
        if (values->hasCompactSensors()) {
            for (const DeviceItemValues::Sensor& sensor : values->sensors()) {
                // The first sensor of type 2 decides, even when its value is NULL or zero; later
                // ignition sensors are never looked at.
                if (sensor.type == ignitionType)
                    return !sensor.value.isNull() && ignitionValue(sensor.value.toDouble());
            }
            return false;
        }
    }
    // Items without DeviceItemValues, or with sensors kept as JSON, are read from their "sensors"
    // array; a missing or non-array value gives an empty array and so false.
    for (const QJsonValue& v : item.value(QStringLiteral("sensors")).toArray()) {
        const QJsonObject sensor = v.toObject();
        if (DeviceKeys::toInt(sensor.value(QStringLiteral("type"))) == ignitionType)
            return ignitionValue(sensor.value(QStringLiteral("value")));
    }
    return false;
}

} // namespace

bool passesFilter(DevicesFilter filter, const QmlTreeModelItem& item)
{
    using namespace DeviceKeys;
    const auto key = [&item](const char* name) { return item.value(QLatin1String(name)); };
    switch (filter) {
    case FilterOnline:
        return !isTrue(key("f_offline"));
    case FilterOffline:
        return isTrue(key("f_offline"));
    case FilterNoCoordinates:
        // A missing "sat" reads as 0, so an object with no satellite count passes.
        return toInt(key("sat")) < 3;
    case FilterGuard:
        return isTrue(key("f_guard"));
    case FilterEngineLock:
        return isTrue(key("f_engine_lock"));
    case FilterBlocked:
        return isTrue(key("f_block"));
    case FilterIgnition:
        return ignitionOn(item);
    case FilterFavorite:
        return isTrue(key("f_favorite"));
    case FilterRepair:
        return isTrue(key("f_repair"));
    case FilterDowntime:
        return isTrue(key("f_downtime"));
    case FilterMoving:
        return isTrue(key("is_moving"));
    case FilterParked:
        return !isTrue(key("is_moving"));
    case FilterNone:
        break;
    }
    // FilterNone, and any value not handled above, lets every item through.
    return true;
}

QuickSearch::QuickSearch(const QString& text)
    : m_empty(text.isEmpty())
{
    QString pattern = text;
    // The prefix is compared case-sensitively: "#T:abc" is searched as a name pattern, prefix and
    // all.
    if (text.startsWith(QLatin1String("#t:"))) {
        m_subject = Subject::TypeName;
        pattern = text.mid(3);
    } else if (text.startsWith(QLatin1String("#p:"))) {
        m_subject = Subject::Sim;
        pattern = text.mid(3);
    }
    m_regExp = QRegExp(pattern.toUpper(), Qt::CaseSensitive, QRegExp::RegExp);
}

bool QuickSearch::matches(const QmlTreeModelItem& item) const
{
    // An invalid pattern is checked on every call and matches no item.
    if (!isValid())
        return false;
    switch (m_subject) {
    case Subject::TypeName:
        return m_regExp.indexIn(item.value(QStringLiteral("dev_type_name")).toString().toUpper())
            >= 0;
    case Subject::Sim:
        return m_regExp.indexIn(item.value(QStringLiteral("sim1")).toString()) >= 0;
    case Subject::NameOrTag:
        break;
    }
    // The name is tried first and the tag only when the name fails; the tag is searched as its
    // text form, e.g. a tag 42 as "42".
    return m_regExp.indexIn(item.name().toUpper()) >= 0
        || m_regExp.indexIn(item.tag().toString().toUpper()) >= 0;
}
