#ifndef TRASVIO_WEBBRIDGE_H
#define TRASVIO_WEBBRIDGE_H

#include <QObject>
#include <QString>
#include <QVariant>

// The object the map page sees as "qtConnector". It keeps no state: every
// slot the page calls is passed on as a signal with the same arguments, and
// the program's parts listen to the signals they care about.
class WebBridge : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int version READ version NOTIFY versionChanged)
public:
    explicit WebBridge(QObject* parent = nullptr);

    int version() const { return 2; }

signals:
    void versionChanged();
    void firedWbResult(int id, QVariant res);
    void firedWbDevMarkerClicked(int idDev);
    void firedWbSaveGeoZone(int id, QString name, QString geoJson, float radius);
    void firedWbDeleteGeoZone(int id);
    void firedInitComplited();
    void firedGeoLayerReturn(QString name, QString payload);

public slots:
    void initComplited();
    void returnResult(const QVariant& id, const QVariant& res);
    void devMarkerClicked(int idDev);
    void saveGeoZone(int id, const QString& name, const QString& geoJson, float radius);
    void deleteGeoZone(int id);
    void wbResult(int id, const QVariant& res);
    void wbDevMarkerClicked(int idDev);
    void wbSaveGeoZone(int id, const QString& name, const QString& geoJson, float radius);
    void wbDeleteGeoZone(int id);
    void geoLayerReturn(const QString& name, const QString& payload);
};

#endif
