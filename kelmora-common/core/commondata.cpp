/*
 * Setters for the shared view state. The id setters skip their signal when the value is unchanged,
 * the group id is stored silently, and each time bound always signals a range change, even for an
 * equal time.
 */
#include "commondata.h"

CommonData::CommonData()
    : QObject(nullptr)
    , trafficBytes(0)
{
}

void CommonData::setIdDev(int id)
{
    if (id == idDev)
        return;
    idDev = id;
    emit idDevChanged();
}

void CommonData::setIdDevType(int id)
{
    if (id == idDevType)
        return;
    idDevType = id;
    emit idDevTypeChanged();
}

void CommonData::setIdDevGroup(int id)
{
    idDevGroup = id;
}

void CommonData::setTimeFrom(const QDateTime& time)
{
    timeFrom = time;
    emit timeRangeChanged();
}

void CommonData::setTimeTo(const QDateTime& time)
{
    timeTo = time;
    emit timeRangeChanged();
}
