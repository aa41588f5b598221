#ifndef TRASVIO_MYWEBVIEW_H
#define TRASVIO_MYWEBVIEW_H

#include "webscriptsmanager.h"

#include <QPoint>
#include <QUrl>
#include <QWebView>

class QSettings;

// The map in the centre of the window: a web view whose page is the script
// runner. The page address comes from the settings at every load.
class MyWebView : public QWebView
{
    Q_OBJECT
public:
    // The page address is read from `settings` (the window's) at every
    // load; the built-in map server when null.
    explicit MyWebView(QSettings* settings = nullptr);
    ~MyWebView() override;

    WebScriptsManager* scriptsManager() { return &m_scripts; }

    // The page address: "Map/Url" (the built-in map server when unset) with
    // the provider switches as its query.
    static QUrl mapUrl(const QSettings& settings);
    static QUrl mapUrl(const QSettings* settings);

    // The page keeps its layer switcher in its top-right corner, 10 px in
    // from the edges and 48 px square while folded. A panel opened over that
    // corner stands this far in (right, down) to leave the switcher in reach.
    static QPoint topRightPanelInset() { return QPoint(10, 10 + 48 + 6); }

public slots:
    void loadMapUrl();
    // Loads the page only when its address is not the one last loaded.
    void loadMapUrlIfChanged();

private:
    QUrl currentMapUrl() const;

    QSettings* m_settings;
    WebScriptsManager m_scripts;
    QUrl m_loadedUrl;
};

#endif
