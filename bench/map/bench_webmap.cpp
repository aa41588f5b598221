// The objects layer on our page with a large fleet: the full marker rebuild
// (10,000 objects, "Все объекты" selected, clustered and not), dragging the
// map without clustering, live pushes of the whole fleet (with the resident
// memory after each), and live updates of one marker each, in the real
// page of a real map view. The page takes up a large rebuild a slice at a
// time, as the program composes it, letting the program's events run between
// the slices: a rebuild is timed until the page has taken up all of it, the
// paint included, with the longest slice of the main thread's work beside it.
// Arguments: [objects] [WIDTHxHEIGHT of the map].
#include "../benchprobe.h"
#include "mappagefixture.h"
#include "map/webmap.h"
#include "qmltreemodel.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QWebPage>
#include <cstdio>

#include "../benchsupport.h"

int main(int argc, char** argv)
{
    QTemporaryDir home;
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_DATA_HOME", (home.path() + "/data").toUtf8());
    qputenv("XDG_CONFIG_HOME", (home.path() + "/config").toUtf8());
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("TRASVIO_BIN_DIR"))
        qputenv("TRASVIO_BIN_DIR", TRASVIO_BIN_DIR_PATH);
    benchsupport::ProbedApplication app(argc, argv);
    const int objects = argc > 1 ? QString::fromLatin1(argv[1]).toInt() : 10000;
    // The map's size in pixels, WIDTHxHEIGHT (the page's own when not given).
    const QStringList viewSize
        = argc > 2 ? QString::fromLatin1(argv[2]).split(QLatin1Char('x')) : QStringList();
    const int updates = 1000;

    MapPageFixture page;
    if (!page.waitReady())
        return 1;
    if (viewSize.size() == 2)
        page.view()->page()->setViewportSize(QSize(viewSize.at(0).toInt(), viewSize.at(1).toInt()));
    page.eval(QStringLiteral("trasvioMap.invalidateSize(false); setAnimation(false);"));
    std::printf("the map: %s pixels, the page's home view\n",
        qPrintable(
            page.eval(QStringLiteral("trasvioMap.getSize().x + 'x' + trasvioMap.getSize().y"))
                .toString()));

    QmlTreeModel model;
    auto* all = new QmlTreeModelItem(-1234567890, QStringLiteral("Все объекты"));
    model.appendItem(all, nullptr, false);
    QList<QmlTreeModelItem*> items;
    for (int g = 0; g < 100; ++g) {
        auto* group = new QmlTreeModelItem(-(g + 1), QStringLiteral("Группа %1").arg(g));
        model.appendItem(group, all, false);
        for (int i = 0; i < objects / 100; ++i) {
            const int id = g * 1000 + i + 1;
            auto* item = new QmlTreeModelItem(id, QStringLiteral("Объект %1").arg(id));
            item->setJsonValue(QStringLiteral("name"), QStringLiteral("Объект %1").arg(id));
            item->setJsonValue(QStringLiteral("lon"), 37.0 + (id % 97) * 0.01);
            item->setJsonValue(QStringLiteral("lat"), 55.5 + (id % 89) * 0.01);
            item->setJsonValue(QStringLiteral("speed"), id % 3 ? 40 : 0);
            item->setJsonValue(QStringLiteral("curs"), id % 360);
            item->setJsonValue(QStringLiteral("tm_event"), 1773000000);
            item->setJsonValue(QStringLiteral("f_favorite"), id % 500 == 0 ? 1 : 0);
            model.appendItem(item, group, false);
            items << item;
        }
    }
    model.notifyRowsInserted(0, -1);
    model.setCurrentItem(all, false);

    WebMap map(page.runner());
    map.setObjectsModel(&model);
    QElapsedTimer timer;
    const auto rebuild = [&](const char* what) {
        app.startProbe(1);
        timer.start();
        map.reloadDeviceLabelsEx();
        const double call = timer.nsecsElapsed() / 1e6;
        // The program composes the markers a slice at a time, then the page
        // takes them up a slice at a time.
        do
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        while (map.markers().size() < items.size()
            || page.eval(QStringLiteral("devMarkersState().pending")).toInt() > 0);
        QCoreApplication::processEvents();
        const qint64 ms = timer.elapsed();
        std::printf("full rebuild of %d markers, %s: %lld ms, the longest slice %.0f ms (%d "
                    "clusters and %d markers on the page)\n",
            map.markers().size(), what, static_cast<long long>(ms), qMax(call, app.longestMs()),
            page.count(QStringLiteral(".marker-cluster")),
            page.count(QStringLiteral(".dev-marker")));
    };
    // From an empty page: every marker made and clustered.
    rebuild("the first");
    for (int run = 0; run < 2; ++run) {
        // A clearing that no rebuild takes up drops the markers for good.
        page.eval(QStringLiteral("clearDevMarkers(); setLayersVisible(true);"));
        rebuild("every marker anew");
    }
    // The same fleet again: the page takes up the markers it already has.
    for (int run = 0; run < 2; ++run)
        rebuild("the same fleet again");
    // Where the time goes: the program's share (markers and their JSON).
    timer.start();
    QJsonArray composed;
    for (const QmlTreeModelItem* item : items)
        composed.append(WebMap::deviceMarker(*item));
    const QByteArray text = QJsonDocument(composed).toJson(QJsonDocument::Compact);
    std::printf("of which composing %d markers and their JSON (%d KB): %lld ms\n", composed.size(),
        text.size() / 1024, static_cast<long long>(timer.elapsed()));
    // Grouping switched off: the switch's own (debounced) rebuild first,
    // then rebuilds that draw the markers in and near the view.
    map.enableGroupsCluster(false);
    QTest::qWait(1000);
    for (int run = 0; run < 2; ++run) {
        page.eval(QStringLiteral("clearDevMarkers(); setLayersVisible(true);"));
        rebuild("without clustering, every marker anew");
    }
    // Without clustering only the markers in and near the view are in the
    // page: a drag far enough brings some in and takes others away in one
    // pass over the fleet when it ends; a short one needs nothing. The map
    // is moved as its dragging moves it (the pane shifted, "move", then
    // "moveend" on release), so what is timed is the release and the paint.
    const auto drag = [&](double share, const char* what) {
        const int drags = 20;
        timer.start();
        for (int i = 0; i < drags; ++i) {
            page.eval(QStringLiteral("var s = trasvioMap.getSize();"
                                     "trasvioMap._rawPanBy(L.point(%1 * s.x, %2 * s.y).round());"
                                     "trasvioMap.fire('move'); trasvioMap.fire('moveend'); void 0;")
                          .arg(i % 4 < 2 ? share : -share)
                          .arg(i % 2 ? share / 2 : -share / 2));
            QCoreApplication::processEvents();
        }
        std::printf("dragging the map %s at a time without clustering: %.1f ms per drag, paint "
                    "included (%d markers on the page)\n",
            what, timer.nsecsElapsed() / 1e6 / drags, page.count(QStringLiteral(".dev-marker")));
    };
    drag(1.0, "a screen");
    drag(0.2, "a fifth of a screen");
    // A live push that moves every object, as a fleet of moving objects
    // sends it: the map sends the changes in batches, one call at a time,
    // until the page shows every object's new place. Timed from the first
    // change to the last call's end, with the page's own share (the calls
    // themselves) beside it.
    page.eval(QStringLiteral(
        "window.__pageMs = 0; window.__calls = 0; (function () { var f = window.updateMarkers;"
        " window.updateMarkers = function () { var t = Date.now();"
        " try { return f.apply(this, arguments); } finally { __pageMs += Date.now() - t; "
        "__calls++; } };"
        " })();"));
    const auto livePush = [&](bool cluster) {
        // The switch's own rebuild first.
        map.enableGroupsCluster(cluster);
        QTest::qWait(600);
        while (page.eval(QStringLiteral("devMarkersState().clustered")).toBool() != cluster
            || page.eval(QStringLiteral("devMarkersState().pending")).toInt() > 0
            || page.runner()->runningCount() > 0)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        page.eval(QStringLiteral("__pageMs = 0; __calls = 0;"));
        timer.start();
        for (QmlTreeModelItem* item : items) {
            item->setJsonValue(
                QStringLiteral("lon"), item->jsonValue(QStringLiteral("lon")).toDouble() + 0.0005);
            item->notifyChanged();
        }
        while (map.waitingUpdates() > 0 || page.runner()->runningCount() > 0
            || page.runner()->queuedCount() > 0)
            QCoreApplication::processEvents();
        const double ms = timer.nsecsElapsed() / 1e6;
        const int calls = page.eval(QStringLiteral("__calls")).toInt();
        std::printf("a live push moving all %d objects, %s: on the page after %.0f ms, %d calls, "
                    "%.1f ms per call of which the page %.1f ms; resident memory %.0f MiB, the "
                    "page's memory collected %d times so far\n",
            static_cast<int>(items.size()), cluster ? "clustered" : "without clustering", ms, calls,
            calls ? ms / calls : 0.0,
            calls ? page.eval(QStringLiteral("__pageMs")).toDouble() / calls : 0.0,
            benchsupport::residentMiB(), page.runner()->collections());
    };
    // Repeated pushes show the page's memory levelling off.
    for (int run = 0; run < 4; ++run)
        livePush(true);
    for (int run = 0; run < 2; ++run)
        livePush(false);
    timer.start();
    for (int i = 0; i < updates; ++i) {
        QmlTreeModelItem* item = items.at((i * 7919) % items.size());
        item->setJsonValue(
            QStringLiteral("lon"), item->jsonValue(QStringLiteral("lon")).toDouble() + 0.001);
        item->notifyChanged();
    }
    QCoreApplication::processEvents();
    const qint64 total = timer.nsecsElapsed();
    std::printf("%d live marker updates: %.3f ms per update\n", updates, total / 1e6 / updates);
    return 0;
}
