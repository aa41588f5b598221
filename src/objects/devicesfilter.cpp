#include "devicesfilter.h"

#include <QJsonArray>

#include <cmath>

int DeviceKeys::toInt(const QJsonValue& value)
{
    if (value.isDouble())
        return static_cast<int>(std::lround(value.toDouble()));
    if (value.isString()) {
        bool ok = false;
        const int n = value.toString().toInt(&ok);
        return ok ? n : 0;
    }
    return 0;
}

bool DeviceKeys::isTrue(const QJsonValue& value)
{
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

bool ignitionOn(const QJsonObject& object)
{
    // Only the first ignition sensor counts.
    for (const QJsonValue& v : object.value(QStringLiteral("sensors")).toArray()) {
        const QJsonObject sensor = v.toObject();
        if (DeviceKeys::toInt(sensor.value(QStringLiteral("type"))) != 2)
            continue;
        const QJsonValue value = sensor.value(QStringLiteral("value"));
        if (!value.isDouble())
            return false;
        const double d = value.toDouble();
        return d == std::floor(d) && d > 0;
    }
    return false;
}

} // namespace

bool passesFilter(DevicesFilter filter, const QJsonObject& o)
{
    using namespace DeviceKeys;
    switch (filter) {
    case FilterOnline:
        return !isTrue(o.value(QStringLiteral("f_offline")));
    case FilterOffline:
        return isTrue(o.value(QStringLiteral("f_offline")));
    case FilterNoCoordinates:
        return toInt(o.value(QStringLiteral("sat"))) < 3;
    case FilterGuard:
        return isTrue(o.value(QStringLiteral("f_guard")));
    case FilterEngineLock:
        return isTrue(o.value(QStringLiteral("f_engine_lock")));
    case FilterBlocked:
        return isTrue(o.value(QStringLiteral("f_block")));
    case FilterIgnition:
        return ignitionOn(o);
    case FilterFavorite:
        return isTrue(o.value(QStringLiteral("f_favorite")));
    case FilterRepair:
        return isTrue(o.value(QStringLiteral("f_repair")));
    case FilterDowntime:
        return isTrue(o.value(QStringLiteral("f_downtime")));
    case FilterMoving:
        return isTrue(o.value(QStringLiteral("is_moving")));
    case FilterParked:
        return !isTrue(o.value(QStringLiteral("is_moving")));
    case FilterNone:
        break;
    }
    return true;
}

QuickSearch::QuickSearch(const QString& text)
    : m_empty(text.isEmpty())
{
    QString pattern = text;
    if (text.startsWith(QLatin1String("#t:"))) {
        m_subject = Subject::TypeName;
        pattern = text.mid(3);
    } else if (text.startsWith(QLatin1String("#p:"))) {
        m_subject = Subject::Sim;
        pattern = text.mid(3);
    }
    m_regExp = QRegExp(pattern.toUpper(), Qt::CaseSensitive, QRegExp::RegExp);
}

bool QuickSearch::matches(const QJsonObject& object, const QString& name, const QString& tag) const
{
    if (!isValid())
        return false;
    switch (m_subject) {
    case Subject::TypeName:
        return m_regExp.indexIn(object.value(QStringLiteral("dev_type_name")).toString().toUpper()) >= 0;
    case Subject::Sim:
        return m_regExp.indexIn(object.value(QStringLiteral("sim1")).toString()) >= 0;
    case Subject::NameOrTag:
        break;
    }
    return m_regExp.indexIn(name.toUpper()) >= 0 || m_regExp.indexIn(tag.toUpper()) >= 0;
}
