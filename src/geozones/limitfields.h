#ifndef TRASVIO_LIMITFIELDS_H
#define TRASVIO_LIMITFIELDS_H

#include <QTime>
#include <QtGlobal>

class QSpinBox;

// Stored limits that the editing widgets cannot show whole: a duration of a
// day or more in a time-of-day edit, a value beyond a spin box's usual
// range. The forms show what fits and keep the stored value as it is until
// the user edits it, so showing a record never changes what is saved.
namespace LimitFields {

constexpr qint64 SecondsPerDay = 24 * 60 * 60;

// The part of `seconds` below a whole day, as a time of day (00:00:00 for a
// negative value, which no time of day can show).
QTime timeOfDay(qint64 seconds);
// `stored` with its time of day replaced by `shown`: the whole days of a
// longer duration are kept, so editing the shown part never shortens it by
// days. An invalid `shown` counts as 00:00:00.
qint64 withTimeOfDay(qint64 stored, const QTime& shown);
// Sets `box` to `value`, widening its usual range `minimum`..`maximum`
// just enough to hold it.
void showWidened(QSpinBox* box, int minimum, int maximum, int value);

} // namespace LimitFields

#endif
