#ifndef KELMORA_GENERAL_H
#define KELMORA_GENERAL_H

#include <QString>

class QDateTime;
class QLocale;

// A byte count as a short text, e.g. "1.50 Кб".
QString formatFileSize(qint64 bytes);

// A duration with caller-given unit words, e.g. "1час 2мин".
QString formatDuration(
    int seconds, QString daysUnit, QString hoursUnit, QString minutesUnit, QString secondsUnit);

// Every user-visible text is Russian, month and week-day names too, whatever
// the machine's language: dates shown with names go through this locale.
const QLocale& russianLocale();

// `time` in `format` with Russian names ("12 дек.", "суббота"). The format
// methods of QDate and QDateTime take the machine's names instead.
QString russianDateTimeText(const QDateTime& time, const QString& format);

// The current local offset from UTC in seconds, positive east of Greenwich.
int utcOffsetSeconds();

// Distance in metres between two points given in degrees, longitude first.
double geoDistance(const float& lon1, const float& lat1, const float& lon2, const float& lat2);

// Whether `candidate` is a higher dotted version than `current`.
bool isVersionGreater(const QString& current, const QString& candidate);

// Operating-system product type and version as sent to the server at log-in.
QString osProductType();
QString osProductVersion();
bool isWindows10();

#endif
