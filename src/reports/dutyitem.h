#ifndef TRASVIO_DUTYITEM_H
#define TRASVIO_DUTYITEM_H

#include <QString>

// One work shift: a start time of day and a length. Shifts may run past
// midnight (20:00 for 12 hours ends at 08:00).
struct DutyItem
{
    int id = 0;
    int start = 0; // seconds after local midnight, 0..86400
    int duration = 0; // seconds; a shift of 0 seconds is never kept
    QString text;
};

// The end of a shift as a time of day in seconds, brought into 1..86400.
int dutyEnd(int start, int duration);

// " 08:00 - 20:00 [12час]": start, end (midnight shown as 23:59), length.
QString dutyRowText(int start, int duration);

#endif
