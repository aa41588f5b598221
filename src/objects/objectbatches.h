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

// Device and group lists name the objects and their groups, and remove
// them: a device without a name is one the server took away, and a full
// list takes away every object it does not name. So a list is taken whole
// or not at all: one entry that cannot be real makes the whole push a
// damaged one (or a push of another kind that reached the list's
// subscription: the state, sensor and information lists share the wire
// layout of these, and parse as lists whose names are the bytes of their
// nested messages). An entry cannot be real when an id, group or mark is
// below the range the list gives it, or a name, serial or SIM number is not
// text.
namespace pushcheck {
constexpr size_t kMaxListText = 64 * 1024;
bool isPlausibleList(const PBDeviceList& list);
bool isPlausibleGroups(const PBDevGroups& groups);
} // namespace pushcheck

#endif
