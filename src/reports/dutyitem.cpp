/*
 * Turns a shift's start and length into its end as a time of day, and into the text shown in the
 * shift list.
 */
#include "reports/dutyitem.h"

#include "general.h"

#include <QTime>

int dutyEnd(int start, int duration)
{
    int end = start + duration;
    // Only ends beyond a day wrap: 79200 + 43200 = 122400 becomes 36000.
    while (end > 86400)
        end -= 86400;
    return end;
}

QString dutyRowText(int start, int duration)
{
    int end = dutyEnd(start, duration);
    // 86400 would format as 00:00.
    if (end == 86400)
        end = 86399;
    const auto clock = [](int seconds) {
        return QTime(0, 0).addSecs(seconds).toString(QStringLiteral("hh:mm"));
    };
    return QStringLiteral(" %1 - %2 [%3]")
        .arg(clock(start), clock(end),
            formatDuration(duration, QStringLiteral("дн"), QStringLiteral("час"),
                QStringLiteral("мин"), QStringLiteral("сек")));
}
