#ifndef TRASVIO_GEOCODERCALLBACK_H
#define TRASVIO_GEOCODERCALLBACK_H

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

// A caller's address callback bound to the caller's context object: once the
// context is destroyed the callback is never called, so an answer that
// arrives late cannot reach a dead widget.
class GeocoderCallback
{
public:
    using Function = std::function<void(const QString&)>;

    GeocoderCallback() = default;
    GeocoderCallback(QObject* context, Function function)
        : m_context(context)
        , m_bound(context != nullptr)
        , m_function(std::move(function))
    {
    }

    void operator()(const QString& address) const
    {
        if (m_bound && m_context.isNull())
            return;
        if (m_function)
            m_function(address);
    }

private:
    QPointer<QObject> m_context;
    bool m_bound = false;
    Function m_function;
};

// A back end the geocoder owns but cannot build itself: the map page's, which
// needs WebKit and so stays outside the widget-free core library with the map
// view. The geocoder only asks it through this.
class GeocoderBackEnd
{
public:
    virtual ~GeocoderBackEnd() = default;
    virtual void resolve(const double& lon, const double& lat, const GeocoderCallback& callback)
        = 0;
};

#endif
