#ifndef TRASVIO_OBJECTBATCHES_H
#define TRASVIO_OBJECTBATCHES_H

#include "objectbatch.h"

#include "device.pb.h"

// The sensor states of one cache write: an object's sensors are replaced
// whole, so the last entry of an object in a burst is the one written. An
// entry is dropped whole when its object id or mark cannot be one, when it
// lists more sensors than a device has, or when a sensor carries a value
// that is not a number, a time years ahead or a text no sensor has.
class SensorStatesBatch : public ObjectBatch<PBDevStateSensors>
{
public:
    static constexpr int kMaxSensors = 1024;
    static constexpr int kMaxText = 64 * 1024;

    // `now` (seconds since 1970) bounds the times a sensor may carry.
    explicit SensorStatesBatch(qint64 now);

    bool isPlausible(const PBDevStateSensors& entry) const override;

protected:
    qint64 markOf(const PBDevStateSensors& entry) const override { return entry.idupdate(); }

private:
    qint64 m_latestTime;
};

// The information rows of one cache write: an object's rows are replaced
// whole, the last entry of an object stays. An entry is dropped whole when
// its object id or mark cannot be one, when it holds more rows than the
// field catalogue could have, or a row names no field or has a value past
// any card's size.
class InfoRowsBatch : public ObjectBatch<PBDeviceInfoRows>
{
public:
    static constexpr int kMaxRows = 4096;
    // The questionnaire is formatted text; pictures do not go into it.
    static constexpr int kMaxValue = 1024 * 1024;

    bool isPlausible(const PBDeviceInfoRows& entry) const override;

protected:
    qint64 markOf(const PBDeviceInfoRows& entry) const override { return entry.idupdate(); }
};

#endif
