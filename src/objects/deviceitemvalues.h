#ifndef TRASVIO_DEVICEITEMVALUES_H
#define TRASVIO_DEVICEITEMVALUES_H

#include "qmltreemodelitem.h"

#include <QVariant>
#include <QVector>

// The keys of an object's item in the objects list, kept as the values the
// cache handed over (a text shares its storage, a number is stored in
// place) instead of a JSON object per object: rebuilding a list of 10,000
// objects makes no JSON at all, and an object's JSON, "sensors" included, is
// made only when a view or a reader asks for it. What a reader gets is the
// same JSON value the item's setJsonValue() would have stored.
class DeviceItemValues : public QmlTreeModelItemValues
{
public:
    // The keys kept, in the order of keyName().
    enum Key {
        DevTypeName,
        Offline,
        IdDevGroup,
        GrName,
        IdIcon,
        FBlock,
        IdDevType,
        Sim1,
        Sim2,
        FRepair,
        FDowntime,
        FFavorite,
        TmEvent,
        Lon,
        Lat,
        Speed,
        AInputs,
        AInputsRaw,
        DInputs,
        DOutputs,
        Sat,
        Power,
        Battery,
        Gsm,
        Curs,
        Status,
        FIgnition,
        FGuard,
        FAlarm,
        FEngineLock,
        TmMove,
        IsMoving,
        Odometer,
        Motometer,
        IdUpdate,
        KeyCount
    };
    struct Sensor
    {
        QVariant value; // NULL: the sensor's JSON has no "value"
        int type = 0;
        int color = 0;
        int idEvent = 0;
        QString name;
        QString message;
    };

    static QString keyName(int key);
    // The key of a name; -1 for a name not kept here ("sensors" included).
    static int keyOf(const QString& name);

    QmlTreeModelItemValues* clone() const override { return new DeviceItemValues(*this); }
    QJsonValue value(const QString& key) const override;
    bool setValue(const QString& key, const QJsonValue& value) override;
    void writeTo(QJsonObject& object) const override;

    // A key's value as setJsonValue() would take it; an invalid QVariant
    // removes the key.
    void set(int key, QVariant value) { m_values[key] = std::move(value); }
    QJsonValue at(int key) const;
    void setSensors(QVector<Sensor> sensors);
    bool hasCompactSensors() const { return m_sensorsKind == SensorsCompact; }
    const QVector<Sensor>& sensors() const { return m_sensors; }

    // The values of an item of the objects list; null for any other item.
    static const DeviceItemValues* of(const QmlTreeModelItem& item);
    static DeviceItemValues* of(QmlTreeModelItem& item);
    // The "sensors" array of these sensors.
    static QJsonArray sensorsArray(const QVector<Sensor>& sensors);

private:
    enum SensorsKind { NoSensors, SensorsCompact, SensorsJson };

    QVariant m_values[KeyCount];
    SensorsKind m_sensorsKind = NoSensors;
    QVector<Sensor> m_sensors;
    QJsonValue m_sensorsJson;
};

#endif
