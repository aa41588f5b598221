#ifndef KELMORA_COMMONDATA_H
#define KELMORA_COMMONDATA_H

#include <QAtomicInt>
#include <QDateTime>
#include <QObject>

// The main window's shared view state. The main window owns the one instance;
// everybody else keeps a non-owning pointer and reads the members directly.
// Object, group and type ids below 1 mean "no current object".
class CommonData : public QObject
{
    Q_OBJECT
public:
    CommonData();

    // Emit only when the value changes.
    void setIdDev(int id);
    void setIdDevType(int id);
    // No signal; 0 for an object outside any group.
    void setIdDevGroup(int id);
    // Always emit timeRangeChanged(); setting a whole range emits it twice.
    void setTimeFrom(const QDateTime& time);
    void setTimeTo(const QDateTime& time);

    QDateTime timeFrom;
    QDateTime timeTo;
    bool debug = false;
    bool guardMode = false;
    bool demo = false;
    int idDev = 0;
    int idDevGroup = 0;
    int idDevType = 0;
    float infoField39 = 0;
    // Bytes sent plus received since start; updated with an atomic add. 64
    // bits wide: a 32-bit count turns negative after 2 GiB of traffic.
    QAtomicInteger<qint64> trafficBytes;
    bool closing = false;

signals:
    void idDevChanged();
    void idDevTypeChanged();
    void timeRangeChanged();
};

#endif
