/*
 * Small shared helpers with no state except the one static locale. They give size and duration
 * texts in Russian units, the Russian locale for dates with names, the local UTC offset, a
 * distance on the globe, a dotted-version comparison and the operating system's name and version.
 */
#include "general.h"

#include <QDateTime>
#include <QLocale>
#include <QStringList>
#include <QSysInfo>
#include <QtMath>

QString formatFileSize(qint64 bytes)
{
    static const char* const units[] = { "Кб", "Мб", "Гб", "Тб" };
    // The value is divided by 1024 while it reaches 1024 and a larger unit remains. For example,
    // 1536 bytes becomes 1.5 in "Кб", written "1.50 Кб". Below 1024 the unit stays "байт", and
    // past "Тб" the number just grows.
    float value = static_cast<float>(bytes);
    QString unit = QStringLiteral("байт");
    for (const char* next : units) {
        if (value < 1024)
            break;
        unit = QString::fromUtf8(next);
        value /= 1024;
    }
    return QStringLiteral("%1 %2").arg(static_cast<double>(value), 0, 'f', 2).arg(unit);
}

const QLocale& russianLocale()
{
    static const QLocale russian(QLocale::Russian, QLocale::Russia);
    return russian;
}

QString russianDateTimeText(const QDateTime& time, const QString& format)
{
    return russianLocale().toString(time, format);
}

QString formatDuration(
    int seconds, QString daysUnit, QString hoursUnit, QString minutesUnit, QString secondsUnit)
{
    // The seconds are split into whole days, hours, minutes and the remaining seconds. For
    // example, 3725 gives 0, 1, 2 and 5, so the text is "1час 2мин". Seconds are written only when
    // every larger part is zero, so 45 gives "45с" and 0 gives "0с".
    const int days = seconds / 86400;
    const int hours = seconds % 86400 / 3600;
    const int minutes = seconds % 86400 % 3600 / 60;
    const int rest = seconds % 86400 % 3600 % 60;

    QString text;
    const auto append = [&text](int value, const QString& unit) {
        text += QStringLiteral("%1%2 ").arg(value).arg(unit);
    };
    if (days != 0)
        append(days, daysUnit);
    if (hours != 0)
        append(hours, hoursUnit);
    if (minutes != 0)
        append(minutes, minutesUnit);
    if (text.isEmpty())
        append(rest, secondsUnit);
    // Drops the space that the last append left at the end.
    text.chop(1);
    return text;
}

int utcOffsetSeconds()
{
    // Relabelling the local wall time as UTC without moving it, then measuring from the true UTC
    // instant, gives the offset. At UTC+3, local 12:00 becomes 09:00 UTC, and the relabelled 12:00
    // UTC lies 10800 seconds after it.
    const QDateTime local = QDateTime::currentDateTime();
    const QDateTime utc = local.toUTC();
    QDateTime relabelled = local;
    relabelled.setTimeSpec(Qt::UTC);
    return static_cast<int>(utc.secsTo(relabelled));
}

double geoDistance(const float& lon1, const float& lat1, const float& lon2, const float& lat2)
{
    constexpr double radius = 6386390.8;
    constexpr double toRad = 0.0174532925199433;
    const double la1 = static_cast<double>(lat1) * toRad;
    const double la2 = static_cast<double>(lat2) * toRad;
    const double dLon = (static_cast<double>(lon2) - static_cast<double>(lon1)) * toRad;
    const double dLat = la2 - la1;
    const double sLon = qSin(dLon / 2);
    const double sLat = qSin(dLat / 2);
    // Haversine: `a` combines the half-angle sines of the latitude and longitude differences, and
    // 2·atan2(√a, √(1−a)) is the central angle, which the radius turns into metres.
    const double a = qCos(la1) * qCos(la2) * sLon * sLon + sLat * sLat;
    return 2 * qAtan2(qSqrt(a), qSqrt(1 - a)) * radius;
}

bool isVersionGreater(const QString& current, const QString& candidate)
{
    // The shorter list is padded with "0" parts, so "1.2" and "1.2.0" compare equal. Parts compare
    // as numbers, so "1.10" is greater than "1.9". The first differing part decides, and equal
    // versions give false.
    QStringList cur = current.split(QLatin1Char('.'));
    QStringList cand = candidate.split(QLatin1Char('.'));
    while (cur.size() < cand.size())
        cur.append(QStringLiteral("0"));
    while (cand.size() < cur.size())
        cand.append(QStringLiteral("0"));
    for (int i = 0; i < cur.size(); ++i) {
        // A part that is not a number reads 0 (toLongLong leaves 0 on failure).
        const qlonglong c = cur.at(i).toLongLong();
        const qlonglong n = cand.at(i).toLongLong();
        if (n > c)
            return true;
        if (n < c)
            return false;
    }
    return false;
}

QString osProductType()
{
    return QSysInfo::productType();
}

QString osProductVersion()
{
    return QSysInfo::productVersion();
}

bool isWindows10()
{
    return QSysInfo::productType() == QLatin1String("windows")
        && QSysInfo::productVersion().startsWith(QLatin1String("10"));
}
