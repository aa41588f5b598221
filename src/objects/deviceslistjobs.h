#ifndef TRASVIO_DEVICESLISTJOBS_H
#define TRASVIO_DEVICESLISTJOBS_H

#include <QMap>
#include <QMetaType>

// The kinds of work the objects list reports as finished.
enum DevicesListJobs {
    JobCommonData = 2, // a group, device-list or device-information job
    JobMonitoringConsts = 3, // the monitoring configuration answer was handled
    JobDevStates = 4, // a live-state job
};

// Object id -> what happened to it in the cache.
enum DeviceChange {
    DeviceRemoved = 0,
    DeviceAdded = 1, // inserted into a cache that already held objects
    DeviceUpdated = 2, // its row was (re)written
    DeviceInfoReplaced = 3,
};
using ChangedDevices = QMap<int, int>;

Q_DECLARE_METATYPE(DevicesListJobs)

#endif
