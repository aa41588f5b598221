// The geozones layer on our own map page: what it draws and removes, in how
// many scripts, and what the page's answers turn into.
#include "geozones/geozones.h"
#include "geozones/geozonesclient.h"
#include "geozones/geozoneslayer.h"
#include "temporarycache.h"
#include "useraccount.h"
#include "mappagefixture.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

namespace {
// Places squares on a grid of 0.01 degrees by id: id 27 sits at x 37.57, y 55.72. Each side is
// 0.005, so no two squares overlap. The ring repeats its first point, leaving three distinct
// corners.
QJsonObject square(int id, const QString& name)
{
    const double x = 37.5 + (id % 10) * 0.01;
    const double y = 55.7 + (id / 10) * 0.01;
    return QJsonObject { { "id", id }, { "name", name }, { "radius", 0.0 }, { "isBorder", false },
        { "idGroup", 0 },
        { "geozone",
            QJsonObject { { "type", "Polygon" },
                { "coordinates",
                    QJsonArray { QJsonArray { QJsonArray { x, y }, QJsonArray { x + 0.005, y },
                        QJsonArray { x + 0.005, y + 0.005 }, QJsonArray { x, y } } } } } } };
}

// Ids run from 1 to count with names Зона 1, Зона 2 and so on; a count of 0 gives an empty list.
QList<QJsonObject> squares(int count)
{
    QList<QJsonObject> list;
    for (int id = 1; id <= count; ++id)
        list << square(id, QStringLiteral("Зона %1").arg(id));
    return list;
}
} // namespace

// The map page is shared by every test and loaded once, while each test gets a new layer. Each
// test must therefore leave no labels behind, and the layer's destruction clears them.
class TestGeoZonesLayer : public QObject
{
    Q_OBJECT

    std::unique_ptr<MapPageFixture> m_page;
    std::unique_ptr<GeoZonesLayer> m_layer;

    // One label per geozone on the page, so this counts what is visible, not what the layer
    // believes it drew.
    int zonesShown() { return m_page->count(QStringLiteral(".gz-label")); }
    // Scripts queued by `action`, counted by the ids the runner gave out.
    template <typename F> int scriptsFor(F action)
    {
        // Counts one script per id given out between the two reads, so the action must not wait on
        // anything that queues scripts unrelated to the layer.
        const int before = m_page->runner()->lastScriptId();
        action();
        return m_page->runner()->lastScriptId() - before;
    }

private slots:
    void initTestCase()
    {
        m_page = std::make_unique<MapPageFixture>();
        QVERIFY(m_page->waitReady());
    }
    // Each test builds the layer on the shared runner, with no list set yet.
    void init() { m_layer = std::make_unique<GeoZonesLayer>(m_page->runner()); }
    void cleanup() { m_layer.reset(); }
    void cleanupTestCase() { m_page.reset(); }

    void batchesOfTwentySix_data()
    {
        QTest::addColumn<int>("geozones");
        QTest::addColumn<int>("scripts");
        QTest::newRow("none") << 0 << 1;
        QTest::newRow("26") << 26 << 2;
        QTest::newRow("27") << 27 << 3;
        QTest::newRow("53") << 53 << 4;
    }
    // A reload costs one script more than its batches of at most 26: 27 geozones make batches of
    // 26 and 1, giving 3 scripts, and 0 geozones still give 1.
    void batchesOfTwentySix()
    {
        QFETCH(int, geozones);
        QFETCH(int, scripts);
        m_layer->setGeoZones(squares(geozones));
        QCOMPARE(scriptsFor([&] { m_layer->reload(); }), scripts);
        QCOMPARE(zonesShown(), geozones);
        QCOMPARE(m_layer->drawnIds().size(), geozones);
    }

    void singleGeozoneRemovesTheOthers()
    {
        m_layer->setGeoZones(squares(6));
        m_layer->reload();
        QCOMPARE(zonesShown(), 6);
        // removal of 0, one drawing script, five removals
        QCOMPARE(scriptsFor([&] { m_layer->showGeoZone(5, true); }), 7);
        QCOMPARE(zonesShown(), 1);
        QCOMPARE(m_layer->drawnIds(), QList<int> { 5 });
        // An id that is not in the list: the removal of 0 and of what was drawn.
        QCOMPARE(scriptsFor([&] { m_layer->showGeoZone(99, true); }), 2);
        QCOMPARE(zonesShown(), 0);
        QVERIFY(m_layer->drawnIds().isEmpty());
        // Without clear the others stay on the map.
        m_layer->reload();
        m_layer->showGeoZone(3, false);
        QCOMPARE(zonesShown(), 6);
        // Showing without clearing appends the id, so 3 moves to the end of the drawn list.
        QCOMPARE(m_layer->drawnIds(), (QList<int> { 1, 2, 4, 5, 6, 3 }));
        // ... and stay known: a geozone deleted meanwhile leaves the map at
        // the next full redraw, and a later clearing takes them all away.
        m_layer->setGeoZones(squares(5));
        m_layer->reload();
        // Zone 6 is no longer in the list, so the full redraw removes it even though it was drawn.
        QCOMPARE(zonesShown(), 5);
        m_layer->showGeoZone(99, true);
        QCOMPARE(zonesShown(), 0);
    }

    void hiddenZonesAreNotDrawn()
    {
        m_layer->setGeoZones(squares(4));
        m_layer->reload();
        // While hidden, the layer keeps its list but draws nothing and tracks no drawn ids.
        m_layer->setZonesShown(false);
        QCOMPARE(zonesShown(), 0);
        QVERIFY(m_layer->drawnIds().isEmpty());
        // Redrawing one geozone (the manager discarding an edit) takes away
        // what the page shows of it and draws nothing.
        m_page->eval(
            QStringLiteral("drawGeoZone('%1')")
                .arg(jsEscape(QString::fromUtf8(
                    QJsonDocument(square(2, "Черновик")).toJson(QJsonDocument::Compact)))));
        // The page's own drawGeoZone call bypasses the layer, so one label appears despite the
        // hidden state.
        QCOMPARE(zonesShown(), 1);
        m_layer->showGeoZone(2, false);
        QCOMPARE(zonesShown(), 0);
        m_layer->reload();
        QCOMPARE(zonesShown(), 0);
        m_layer->setZonesShown(true);
        // Showing again draws the whole list of four, not only what was drawn before hiding.
        QCOMPARE(zonesShown(), 4);
    }

    void emptyListRemovesWhatWasDrawn()
    {
        m_layer->setGeoZones(squares(3));
        m_layer->reload();
        m_layer->setGeoZones({});
        // Four scripts: the one every reload sends plus one removal for each of the three drawn
        // geozones.
        QCOMPARE(scriptsFor([&] { m_layer->reload(); }), 4);
        QCOMPARE(zonesShown(), 0);
    }

    void namesWithQuotesReachThePage()
    {
        // A backslash, an apostrophe and double quotes must all reach the label unchanged through
        // the script text.
        const QString name = QStringLiteral("Склад \\ d'Or \"Юг\"");
        m_layer->setGeoZones({ square(1, name), square(2, QStringLiteral("B")) });
        m_layer->reload();
        QCOMPARE(zonesShown(), 2);
        QCOMPARE(m_page->eval(QStringLiteral("document.querySelector('.gz-label').textContent"))
                     .toString(),
            name);
    }

    void pageAnswersBecomeSignals()
    {
        QSignalSpy clicked(m_layer.get(), &GeoZonesLayer::clicked);
        QSignalSpy canceled(m_layer.get(), &GeoZonesLayer::drawCanceled);
        QSignalSpy cleared(m_layer.get(), &GeoZonesLayer::cleared);
        WebBridge* bridge = m_page->runner()->bridge();
        bridge->geoLayerReturn(QStringLiteral("clicked"), QStringLiteral("17"));
        // A value that is not a number is still reported, as id 0.
        bridge->geoLayerReturn(QStringLiteral("clicked"), QStringLiteral("x"));
        // An unknown kind emits none of the three signals.
        bridge->geoLayerReturn(QStringLiteral("other"), QStringLiteral("1"));
        QCOMPARE(clicked.size(), 2);
        QCOMPARE(clicked.at(0).first().toInt(), 17);
        QCOMPARE(clicked.at(1).first().toInt(), 0);
        QCOMPARE(canceled.size(), 0);
        QCOMPARE(cleared.size(), 0);
        // A click on a drawn geozone in the page.
        m_layer->setGeoZones(squares(1));
        m_layer->reload();
        m_page->eval(QStringLiteral(
            "var ev = document.createEvent('MouseEvents');"
            "ev.initMouseEvent('click', true, true, window, 1, 0, 0, 0, 0, false, false, false, "
            "false, 0, null);"
            "document.querySelector('path.leaflet-interactive').dispatchEvent(ev);"));
        // The page's own click arrives through the same path as geoLayerReturn, with the geozone's
        // id 1.
        QCOMPARE(clicked.size(), 3);
        QCOMPARE(clicked.at(2).first().toInt(), 1);
    }

    void drawingOnThePageComesBackAsEdited()
    {
        QSignalSpy edited(m_layer.get(), &GeoZonesLayer::edited);
        QSignalSpy canceled(m_layer.get(), &GeoZonesLayer::drawCanceled);
        m_layer->draw(QStringLiteral("Point"));
        QCOMPARE(m_layer->mode(), int(GeoZonesLayer::Drawing));
        m_page->fire(QStringLiteral("click"), 55.75, 37.60);
        m_page->fire(QStringLiteral("click"), 55.75, 37.61);
        // Two clicks in Point mode give one edited signal, with id 0 for a new geometry.
        QCOMPARE(edited.size(), 1);
        QCOMPARE(edited.first().at(0).toInt(), 0);
        QVERIFY(edited.first().at(2).toString().contains(QStringLiteral("\"Point\"")));
        QVERIFY(edited.first().at(3).toFloat() > 0);
        m_layer->draw(QStringLiteral("Polygon"));
        // A right click while drawing cancels it with drawCanceled; cancelDraw then returns the
        // layer to Idle.
        m_page->fire(QStringLiteral("contextmenu"), 55.75, 37.60);
        QCOMPARE(canceled.size(), 1);
        m_layer->cancelDraw();
        QCOMPARE(m_layer->mode(), int(GeoZonesLayer::Idle));
    }

    void aMouseDoubleClickEndsThePolygon()
    {
        QSignalSpy edited(m_layer.get(), &GeoZonesLayer::edited);
        QWidget* view = m_page->view();
        view->show();
        QVERIFY(QTest::qWaitForWindowExposed(view));
        m_layer->draw(QStringLiteral("Polygon"));
        for (const QPoint& p : { QPoint(300, 200), QPoint(400, 200), QPoint(350, 300) })
            QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier, p);
        // Each of the three clicks leaves one handle, and no edit is reported until the polygon is
        // finished.
        QCOMPARE(m_page->count(QStringLiteral(".gz-handle")), 3);
        QVERIFY(edited.isEmpty());
        // A double click as the window system delivers it: press, release,
        // press, double click, release.
        const QPoint at(330, 320);
        QTest::mousePress(view, Qt::LeftButton, Qt::NoModifier, at);
        QTest::mouseRelease(view, Qt::LeftButton, Qt::NoModifier, at);
        QTest::mousePress(view, Qt::LeftButton, Qt::NoModifier, at);
        QMouseEvent twice(QEvent::MouseButtonDblClick, QPointF(at), QPointF(view->mapToGlobal(at)),
            Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(view, &twice);
        QTest::mouseRelease(view, Qt::LeftButton, Qt::NoModifier, at);
        // The two presses at one spot add a single corner and the double click finishes, so one
        // edit is reported.
        QCOMPARE(edited.size(), 1);
        const QJsonObject geometry
            = QJsonDocument::fromJson(edited.first().at(2).toString().toUtf8()).object();
        QCOMPARE(geometry.value("type").toString(), QStringLiteral("Polygon"));
        QCOMPARE(geometry.value("coordinates").toArray().size(), 5); // four corners, closed
        m_layer->cancelDraw();
        view->hide();
    }

    void editModes_data()
    {
        QTest::addColumn<bool>("revert");
        QTest::newRow("revert") << true;
        QTest::newRow("accept") << false;
    }
    void editModes()
    {
        QFETCH(bool, revert);
        m_layer->setGeoZones(squares(2));
        m_layer->reload();
        m_layer->beginEdit(2);
        QCOMPARE(m_layer->mode(), int(GeoZonesLayer::Editing));
        // Three handles for the square: its four ring points repeat the first, leaving three
        // corners.
        QCOMPARE(m_page->count(QStringLiteral(".gz-handle")), 3);
        m_layer->endEdit(revert);
        QCOMPARE(m_layer->mode(), int(GeoZonesLayer::Idle));
        // Reverting and accepting both remove every handle and return the layer to Idle.
        QCOMPARE(m_page->count(QStringLiteral(".gz-handle")), 0);
    }

    void destructionClearsThePageOnce()
    {
        m_layer->setGeoZones(squares(4));
        m_layer->reload();
        QSignalSpy cleared(m_layer.get(), &GeoZonesLayer::cleared);
        m_layer.reset();
        // Destroying the layer emits cleared exactly once and removes every label it drew.
        QCOMPARE(cleared.size(), 1);
        QCOMPARE(zonesShown(), 0);
    }

    void componentDrawsTheCachedGeozones()
    {
        m_layer.reset();
        TemporaryCache cache;
        QVERIFY(cache.isValid());
        UserAccount account;
        account.idUser = 1;
        account.idOrg = 20;
        const QString geometry = QString::fromUtf8(
            QJsonDocument(square(1, "x")["geozone"].toObject()).toJson(QJsonDocument::Compact));
        // Zone 3 belongs to organisation 21, so only the two rows of the account's organisation 20
        // are drawn.
        QVERIFY(
            cache.exec(QStringLiteral("insert into geozones (id, name, geozone, id_org) values "
                                      "(1, 'Один', ?, 20), (2, 'Два', ?, 20), (3, 'Чужая', ?, 21)"),
                { geometry, geometry, geometry }));
        FeatureContext context;
        context.database = cache.database();
        context.account = &account;
        GeoZones component(context, m_page->runner(), nullptr);
        component.setGeozonesVisible(true);
        GeoZonesLayer* layer = component.layer();
        QVERIFY(layer);
        // Making it visible again keeps the same layer instead of building a new one.
        component.setGeozonesVisible(true);
        QCOMPARE(component.layer(), layer);
        // Every load of the list refills and redraws the layer.
        component.reload();
        QCOMPARE(zonesShown(), 2);
        // Drawn in name order: Два before Один gives ids 2, 1.
        QCOMPARE(layer->drawnIds(), (QList<int> { 2, 1 }));
        component.setGeozonesVisible(false);
        // Hiding with no manager open deletes the layer and its labels.
        QVERIFY(!component.layer());
        QCOMPARE(zonesShown(), 0);
    }

    void pageReloadRedrawsEverything()
    {
        // The list is set but not drawn; the page's ready signal after reloading must draw all
        // five by itself.
        m_layer->setGeoZones(squares(5));
        QSignalSpy ready(m_page->runner(), &WebScriptsManager::ready);
        m_page->view()->loadMapUrl();
        QVERIFY(ready.wait(15000));
        QCOMPARE(zonesShown(), 5);
    }
};

QTEST_MAIN(TestGeoZonesLayer)
#include "tst_geozoneslayer.moc"
