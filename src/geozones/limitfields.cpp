/*
 * Converts between stored second counts and what the edit widgets can show. Only the part below a
 * day goes into a time edit, and spin box ranges are widened to fit the stored value.
 */
#include "limitfields.h"

#include <QSpinBox>

namespace LimitFields {

QTime timeOfDay(qint64 seconds)
{
    if (seconds < 0)
        return QTime(0, 0);
    // For example, 90000 seconds is 86400 + 3600, which shows as 01:00:00.
    return QTime::fromMSecsSinceStartOfDay(int(seconds % SecondsPerDay) * 1000);
}

qint64 withTimeOfDay(qint64 stored, const QTime& shown)
{
    // For example, a stored 90000 edited to 02:00:00 gives 86400 + 7200 = 93600. A stored value of
    // 0 or below keeps no days.
    const qint64 days = stored > 0 ? stored / SecondsPerDay : 0;
    const qint64 part = shown.isValid() ? shown.msecsSinceStartOfDay() / 1000 : 0;
    return days * SecondsPerDay + part;
}

void showWidened(QSpinBox* box, int minimum, int maximum, int value)
{
    // For example, a usual range of 0..100 with a value of 150 becomes 0..150.
    box->setRange(qMin(minimum, value), qMax(maximum, value));
    box->setValue(value);
}

} // namespace LimitFields
