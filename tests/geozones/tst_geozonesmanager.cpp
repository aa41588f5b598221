// The geozone and route manager end to end: the component opens the dock
// over our own map page, and a dispatcher's work (drawing, naming, saving,
// editing and deleting geozones, building a route) reaches the demonstration
// server, whose refreshed lists come back to the page and the map.
#include "app/mainwindowhost.h"
#include "boxanswers.h"
#include "demo_geozones.h"
#include "geozones/dialogrouteeditor.h"
#include "geozones/geozoneproperties.h"
#include "geozones/geozones.h"
#include "geozones/geozonesclient.h"
#include "geozones/geozonesdock.h"
#include "geozones/geozoneslayer.h"
#include "geozones/pagegeozones.h"
#include "geozones/pageroutes.h"
#include "hintlayout.h"
#include "geozonessession.h"
#include "mappagefixture.h"
#include "modalanswerer.h"

#include "configs.pb.h"
#include "geozones.pb.h"

#include <QAction>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QListView>
#include <QMainWindow>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTimeEdit>
#include <QtTest>

#include <memory>

namespace {
// The same user id is given to the demo store and to the session, so the store's geozones belong
// to the session's account.
constexpr int User = 1;
// How many geozones the demo store starts with. Label counts on the map are checked against it,
// and an id handed out for a new geozone is expected to be larger.
constexpr int DemoZones = 9;
} // namespace

// All test functions share one set of objects built in initTestCase, so they run as one story in
// declaration order. The edit test finds the polygon the first drawing test saved. The last test
// expects DemoZones + 1 labels because the circle stays while the polygon was deleted.
class TestGeoZonesManager : public QObject
{
    Q_OBJECT

    std::unique_ptr<MapPageFixture> m_map;
    // Holds the demo store's state files; QTemporaryDir removes the directory when the test object
    // is destroyed.
    QTemporaryDir m_stateDir;
    std::unique_ptr<DemoGeozones> m_store;
    std::unique_ptr<GeoZonesSession> m_session;
    std::unique_ptr<QMainWindow> m_window;
    std::unique_ptr<MainWindowHost> m_host;
    std::unique_ptr<GeoZones> m_geozones;
    // Parented to the test object, so Qt deletes it along with that object.
    ModalAnswerer* m_answerer = nullptr;
    // The answerer reads this each time an input box opens, so it must be set before the drawing
    // that asks for a name ends.
    QString m_nextName;

    PacketTestServer& server() { return m_session->server(); }
    // One element with the gz-label class is counted for each geozone drawn on the map page.
    int zonesShown() { return m_map->count(QStringLiteral(".gz-label")); }
    PageGeozones* page() { return m_geozones->dock()->geozonesPage(); }
    PageRoutes* routes() { return m_geozones->dock()->routesPage(); }
    // The check runs inside a lambda because QVERIFY2 returns from the function it is in, which
    // must return void. On failure the test is marked failed and the null pointer is still
    // returned.
    template <typename T> T* child(QWidget* parent, const char* name)
    {
        T* w = parent->findChild<T*>(QLatin1String(name));
        [&] { QVERIFY2(w, name); }();
        return w;
    }
    // Returns the add menu's action whose data equals kind, or null when there is none. Here 0
    // starts a circle and 1 a polygon.
    QAction* addAction(int kind)
    {
        for (QAction* a : page()->addMenu()->actions())
            if (a->data().toInt() == kind)
                return a;
        return nullptr;
    }
    // Searches the tree recursively for the row whose IdRole equals id and makes it current. For
    // an id of 0 or below, the page is expected to report -1, since no geozone is current then.
    void select(int id)
    {
        SimpleGeozonesTreeView* view = page()->tree()->view;
        const QModelIndexList hits = view->model.match(view->model.index(0, 0),
            SimpleGeozonesTreeModel::IdRole, id, 1, Qt::MatchExactly | Qt::MatchRecursive);
        QVERIFY(!hits.isEmpty());
        view->setCurrentIndex(hits.first());
        QCOMPARE(page()->currentId(), id > 0 ? id : -1);
    }
    // Saves what the page shows and waits for the server's refreshed lists.
    PBGeozone saveAndWait()
    {
        // The spy is made before the click, so a reload that finishes while the request is awaited
        // is still counted.
        QSignalSpy loaded(m_geozones->client(), &GeoZonesClient::geozonesLoaded);
        // Emptied so that receivedOfType below sees only this save's request.
        server().clearReceived();
        child<QPushButton>(page(), "btnSave")->click();
        [&] { QVERIFY(server().waitForType(PTSetGeozone)); }();
        // The lists may already be back while the request was awaited.
        [&] { QTRY_VERIFY_WITH_TIMEOUT(loaded.size() > 0, 5000); }();
        // value(0) yields a default packet if none was recorded, so a missing request gives an
        // empty geozone rather than a crash.
        return payloadOf<PBGeozone>(server().receivedOfType(PTSetGeozone).value(0));
    }
    // Looks in the demo store, that is, in what the server holds. The pointer points into the
    // store's list and is only good until that list changes.
    const PBGeozone* storedZone(int id) const
    {
        for (const PBGeozone& z : m_store->geozones().geozones())
            if (z.id() == id)
                return &z;
        return nullptr;
    }
    // Reads the store's route table by column: the row whose column 2 equals name yields columns
    // 0, 3, 4, 5 and 6 in that order. After the first route save this is { id, "3,9", 9000, 45.0,
    // 0 }; an unknown name gives an empty list.
    QList<QVariant> routeCells(const QString& name) const
    {
        for (const PBTableRow& row : m_store->routes().rows()) {
            if (QString::fromStdString(row.values(2).vstring()) == name)
                return { row.values(0).vint(), QString::fromStdString(row.values(3).vstring()),
                    row.values(4).vint(), row.values(5).vdouble(), row.values(6).vint() };
        }
        return {};
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_stateDir.isValid());
        m_map = std::make_unique<MapPageFixture>();
        // The map page must have loaded before the layer runs scripts on it.
        QVERIFY(m_map->waitReady());
        m_store = std::make_unique<DemoGeozones>(m_stateDir.path(), User);
        m_session = std::make_unique<GeoZonesSession>(User);
        QVERIFY(m_session->ready);
        // Installed on the session's server, so the client's requests are answered from the
        // store's state.
        m_store->install(server());

        m_window = std::make_unique<QMainWindow>();
        auto* central = new QWidget;
        FeatureContext context;
        // Parented to the central widget, so the window owns it; GeoZones reaches it through the
        // context.
        context.hints = new HintLayout(central);
        m_window->setCentralWidget(central);
        m_window->resize(1000, 700);
        m_window->show();
        m_host = std::make_unique<MainWindowHost>(m_window.get());
        context.client = &m_session->net.client();
        context.database = m_session->cache.database();
        context.account = &m_session->account;
        m_geozones = std::make_unique<GeoZones>(context, m_map->runner(), m_host.get());
        // Visible from the start, so opening the manager draws all DemoZones geozones.
        m_geozones->setGeozonesVisible(true);

        // Every input box the page opens is answered with the next name.
        m_answerer = new ModalAnswerer(this);
        // The lambda reads m_nextName when a box opens, not when the answerer is installed.
        m_answerer->answerInputs([this] { return m_nextName; });
    }
    void cleanupTestCase()
    {
        // GeoZones goes first, and the deferred deletions it posted are run at once. Objects
        // queued with deleteLater are then destroyed while the window and session they use still
        // exist.
        m_geozones.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        m_window.reset();
        m_session.reset();
        m_store.reset();
    }

    void openingTheManagerLoadsTheLists()
    {
        // Both spies are made before the dock opens, so lists loaded during the opening are
        // caught.
        QSignalSpy loaded(m_geozones->client(), &GeoZonesClient::geozonesLoaded);
        QSignalSpy routesLoaded(m_geozones->client(), &GeoZonesClient::routesLoaded);
        m_geozones->showWidget(true);
        QVERIFY(m_geozones->dock());
        QVERIFY(loaded.wait(5000));
        // QTRY_VERIFY is used because the routes list may arrive after the geozones.
        QTRY_VERIFY(routesLoaded.size() > 0);
        QCOMPARE(zonesShown(), DemoZones);
        QVERIFY(child<QListView>(routes(), "listRoutes")->model()->rowCount() > 0);
    }

    void aDrawnPolygonIsSavedToTheServer()
    {
        select(1); // a geozone in "Склады"
        // Kind 1 puts the layer into drawing a polygon.
        addAction(1)->trigger();
        QCOMPARE(m_geozones->layer()->mode(), int(GeoZonesLayer::Drawing));
        m_nextName = QStringLiteral("Стоянка у моста");
        QSignalSpy edited(m_geozones->layer(), &GeoZonesLayer::edited);
        // fire takes latitude then longitude. Three clicks place the corners and the double click
        // on the last one ends the polygon; then the name box is answered and edited fires once
        // with id 0, the id of an unsaved geozone.
        m_map->fire(QStringLiteral("click"), 55.760, 37.600);
        m_map->fire(QStringLiteral("click"), 55.760, 37.610);
        m_map->fire(QStringLiteral("click"), 55.765, 37.605);
        m_map->fire(QStringLiteral("dblclick"), 55.765, 37.605);
        QTRY_COMPARE(edited.size(), 1);
        QCOMPARE(edited.first().at(0).toInt(), 0);
        QCOMPARE(page()->currentId(), 0);

        const PBGeozone sent = saveAndWait();
        QVERIFY(!sent.has_id() || sent.id() == 0);
        QCOMPARE(QString::fromStdString(sent.name()), m_nextName);
        // The new geozone takes the group of the geozone that was current when drawing started, 2
        // here.
        QCOMPARE(sent.idgroup(), 2);
        const QJsonObject geometry
            = QJsonDocument::fromJson(QByteArray::fromStdString(sent.geojson())).object();
        QCOMPARE(geometry.value("type").toString(), QStringLiteral("Polygon"));
        const QJsonArray ring = geometry.value("coordinates").toArray().at(0).toArray();
        // Four points: the three clicks plus the first one repeated to close the ring. GeoJSON
        // puts longitude first, so the first point is [37.6, 55.76].
        QCOMPARE(ring.size(), 4);
        QCOMPARE(ring.at(0).toArray().at(0).toDouble(), 37.6);
        QCOMPARE(ring.at(0).toArray().at(1).toDouble(), 55.76);

        // The server's id becomes current and the new geozone is on the map.
        const int id = page()->currentId();
        QVERIFY(id > DemoZones);
        QVERIFY(storedZone(id));
        QCOMPARE(zonesShown(), DemoZones + 1);
        QCOMPARE(child<QLineEdit>(page(), "edName")->text(), m_nextName);
    }

    void aDrawnCircleIsSaved()
    {
        // The top of the tree, so the circle gets no group, as checked below.
        select(0);
        addAction(0)->trigger();
        m_nextName = QStringLiteral("Круг у вокзала");
        QSignalSpy edited(m_geozones->layer(), &GeoZonesLayer::edited);
        // The first click sets the centre and the second, 0.005° of longitude east, sets the
        // radius: 0.005 × 111320 m × cos 55.776° ≈ 313 m.
        m_map->fire(QStringLiteral("click"), 55.776, 37.655);
        m_map->fire(QStringLiteral("click"), 55.776, 37.660);
        QTRY_COMPARE(edited.size(), 1);
        const PBGeozone sent = saveAndWait();
        QCOMPARE(QString::fromStdString(sent.name()), m_nextName);
        QVERIFY(!sent.has_idgroup());
        QVERIFY(qAbs(sent.radius() - 314) < 5); // 0.005 degrees of longitude at 55.8°
        QCOMPARE(QJsonDocument::fromJson(QByteArray::fromStdString(sent.geojson()))
                     .object()
                     .value("type")
                     .toString(),
            QStringLiteral("Point"));
        // Both new geozones are now drawn alongside the demo ones.
        QCOMPARE(zonesShown(), DemoZones + 2);
    }

    void anEditAndADelete()
    {
        // Found by name in the store, since its id was given by the server.
        const int id = storedZoneByName(QStringLiteral("Стоянка у моста"));
        QVERIFY(id > 0);
        select(id);
        child<QLineEdit>(page(), "edName")->setText(QStringLiteral("Стоянка у моста (ночь)"));
        child<QSpinBox>(page(), "spBoxZ")->setValue(7);
        const PBGeozone sent = saveAndWait();
        QCOMPARE(sent.id(), id);
        QCOMPARE(QString::fromStdString(storedZone(id)->name()),
            QStringLiteral("Стоянка у моста (ночь)"));
        QCOMPARE(storedZone(id)->z(), 7);
        QCOMPARE(page()->currentId(), id);

        // Answers Yes to the delete question and keeps its text.
        BoxAnswers boxes(QMessageBox::Yes);
        QSignalSpy loaded(m_geozones->client(), &GeoZonesClient::geozonesLoaded);
        child<QPushButton>(page(), "btnDelete")->click();
        QCOMPARE(
            boxes.texts(), QStringList { "Удалить геозону<br><b>'Стоянка у моста (ночь)'</b>?" });
        // The delete is followed by a reload of the lists.
        QVERIFY(loaded.wait(5000));
        QVERIFY(!storedZone(id));
        // The circle from the previous test is still there.
        QCOMPARE(zonesShown(), DemoZones + 1);
    }

    void aRouteIsCreatedEditedAndSaved()
    {
        m_geozones->dock()->tabs()->setCurrentWidget(routes());
        m_nextName = QStringLiteral("Ночной развоз");
        // A new route has id 0 until the server stores it.
        routes()->onBtnAddClicked();
        QCOMPARE(routes()->currentRouteId(), 0);
        child<QPushButton>(routes(), "btnEdit")->click();
        QPointer<DialogRouteEditor> editor = routes()->findChild<DialogRouteEditor*>();
        QVERIFY(editor);
        const QAbstractItemModel& tree = editor->tree()->model;
        // Points 3 and 9 are found in the editor's tree by role 256, Qt::UserRole, and added one
        // after the other. They are stored as "3,9".
        for (int point : { 3, 9 }) {
            const QModelIndexList hits = tree.match(
                tree.index(0, 0), 256, point, 1, Qt::MatchExactly | Qt::MatchRecursive);
            QVERIFY(!hits.isEmpty());
            editor->tree()->setCurrentIndex(hits.first());
            child<QPushButton>(editor, "btnRouteAddGeozone")->click();
        }
        editor->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
        QTRY_VERIFY(editor.isNull());
        // 2 h 30 min is stored as 2×3600 + 30×60 = 9000 seconds, and 45 becomes 45.0 in the route
        // row.
        child<QTimeEdit>(routes(), "teMaxDuration")->setTime(QTime(2, 30));
        child<QSpinBox>(routes(), "spBoxMaxLength")->setValue(45);
        QSignalSpy routesLoaded(m_geozones->client(), &GeoZonesClient::routesLoaded);
        child<QPushButton>(routes(), "btnSave")->click();
        QVERIFY(routesLoaded.wait(5000));
        QList<QVariant> cells = routeCells(m_nextName);
        // mid(1) skips the id, which the server assigns.
        QCOMPARE(cells.mid(1), (QList<QVariant> { "3,9", 9000, 45.0, 0 }));

        // Edited: the list shows it by its id, and the save keeps the id.
        const int id = cells.value(0).toInt();
        QListView* list = child<QListView>(routes(), "listRoutes");
        // The list's rows carry the route id under Qt::UserRole.
        const QModelIndexList hits = list->model()->match(list->model()->index(0, 0), 256, id);
        QVERIFY(!hits.isEmpty());
        list->setCurrentIndex(hits.first());
        QCOMPARE(routes()->currentRouteId(), id);
        child<QSpinBox>(routes(), "spBoxMaxLength")->setValue(60);
        // Cleared so that the wait below is for the reload after this save.
        routesLoaded.clear();
        child<QPushButton>(routes(), "btnSave")->click();
        QVERIFY(routesLoaded.wait(5000));
        cells = routeCells(m_nextName);
        QCOMPARE(cells, (QList<QVariant> { id, "3,9", 9000, 60.0, 0 }));
        QCOMPARE(routes()->currentRouteId(), id);
    }

    void hidingTheGeozonesWithTheManagerOpenThenClosingIt()
    {
        QPointer<GeoZonesLayer> layer = m_geozones->layer();
        // Hiding and reloading takes every label off the map, while the layer object itself stays
        // as long as the dock is open.
        m_geozones->setGeozonesVisible(false);
        m_geozones->reload();
        QTRY_VERIFY(zonesShown() == 0);
        QVERIFY(layer);
        // The manager still works on the map.
        m_geozones->dock()->tabs()->setCurrentWidget(page());
        addAction(1)->trigger();
        QCOMPARE(layer->mode(), int(GeoZonesLayer::Drawing));
        // Passing true ends the drawing that was just started and returns the layer to idle.
        page()->finishMapEditing(true);
        QCOMPARE(layer->mode(), int(GeoZonesLayer::Idle));

        QSignalSpy closed(m_geozones.get(), &GeoZones::widgetClosed);
        QPointer<GeoZonesDock> dock = m_geozones->dock();
        // Closing the dock destroys it together with the layer, and GeoZones emits widgetClosed
        // once.
        dock->close();
        QTRY_VERIFY(dock.isNull());
        QVERIFY(layer.isNull());
        QCOMPARE(closed.size(), 1);
        QCOMPARE(zonesShown(), 0);
        // Shown again: the saved work is on the map.
        m_geozones->setGeozonesVisible(true);
        // DemoZones + 1, because the circle saved earlier is still in the store while the polygon
        // was deleted.
        QCOMPARE(zonesShown(), DemoZones + 1);
    }

private:
    // Returns the id of the first stored geozone with that name, or 0 if there is none.
    int storedZoneByName(const QString& name) const
    {
        for (const PBGeozone& z : m_store->geozones().geozones())
            if (QString::fromStdString(z.name()) == name)
                return z.id();
        return 0;
    }
};

QTEST_MAIN(TestGeoZonesManager)
#include "tst_geozonesmanager.moc"
