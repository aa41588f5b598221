/*
 * Sets up the central web view for the map page, with the script runner as its page. The page
 * address is rebuilt from the settings each time it is needed, and the last one loaded is
 * remembered. This lets loadMapUrlIfChanged reload only after a settings change has altered the
 * address.
 */
#include "mywebview.h"
#include "applogging.h"

#include "app/deployment.h"
#include "settingskeys.h"

#include <QDebug>
#include <QDir>
#include <QSettings>
#include <QUrlQuery>
#include <QWebSettings>

MyWebView::MyWebView(QSettings* settings)
    : m_settings(settings)
    , m_scripts(settings)
{
    qCDebug(lcMap) << Q_FUNC_INFO << "start";
    QWebView::settings()->setAttribute(QWebSettings::JavascriptEnabled, true);
    QWebView::settings()->setAttribute(QWebSettings::LocalStorageEnabled, true);
    // The page's local storage persists in the home folder between runs.
    QWebSettings::enablePersistentStorage(QDir::homePath());
    // The runner must be the page before the first load, so it is the page that receives the map.
    setPage(&m_scripts);
    loadMapUrl();
    qCDebug(lcMap) << Q_FUNC_INFO << "complited";
}

MyWebView::~MyWebView()
{
    qCDebug(lcMap) << Q_FUNC_INFO;
    // The runner is a member: take it out of the view before the base class
    // would delete it as its own page.
    setPage(nullptr);
}

QUrl MyWebView::mapUrl(const QSettings& settings)
{
    return mapUrl(&settings);
}

QUrl MyWebView::mapUrl(const QSettings* settings)
{
    // A null settings pointer makes every key fall back to its default.
    const auto value = [settings](const QString& key, const QVariant& byDefault) {
        return settings ? readSetting(*settings, key, byDefault) : byDefault;
    };
    QUrl url(value(QString::fromLatin1(SettingsKeys::MapUrl),
                 QString::fromLatin1(Deployment::MapServerUrl))
                 .toString(),
        QUrl::TolerantMode);
    // The settings hold "no provider" switches, while the query takes "show" switches, so each
    // value is inverted. An unset MapNoYandex (default true) gives yandex=0; an unset MapNoBing
    // (default false) gives bing=1.
    const auto flag = [&](const char* key, bool def) {
        return value(QString::fromLatin1(key), def).toBool() ? QStringLiteral("0")
                                                             : QStringLiteral("1");
    };
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("yandex"), flag(SettingsKeys::MapNoYandex, true));
    query.addQueryItem(QStringLiteral("google"), flag(SettingsKeys::MapNoGoogle, true));
    query.addQueryItem(QStringLiteral("2gis"), flag(SettingsKeys::MapNo2GIS, true));
    query.addQueryItem(QStringLiteral("bing"), flag(SettingsKeys::MapNoBing, false));
    url.setQuery(query);
    return url;
}

QUrl MyWebView::currentMapUrl() const
{
    return mapUrl(m_settings);
}

void MyWebView::loadMapUrl()
{
    // The runner is marked not ready before the new load. Code that checks pageReady, such as
    // WebMap's rebuild, then treats the page as absent.
    m_scripts.setPageReady(false);
    // Remembered for loadMapUrlIfChanged's comparison.
    m_loadedUrl = currentMapUrl();
    qCDebug(lcMap) << "Maps url:" << m_loadedUrl.toString();
    load(m_loadedUrl);
}

void MyWebView::loadMapUrlIfChanged()
{
    if (currentMapUrl() != m_loadedUrl)
        loadMapUrl();
}
