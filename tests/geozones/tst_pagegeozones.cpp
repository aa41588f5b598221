// The geozone page on our own map page with the real geozones client and a
// scripted server: drawing, naming and saving a geozone, the questions about
// unsaved edits, discarding, deleting, and the map work's panels.
#include "boxanswers.h"
#include "geozones/geozoneproperties.h"
#include "geozones/geozonesclient.h"
#include "geozones/geozoneslayer.h"
#include "geozones/pagegeozones.h"
#include "hintlayout.h"
#include "geozonejson.h"
#include "geozonessession.h"
#include "mappagefixture.h"
#include "modalanswerer.h"
#include "titlebar.h"

#include "configs.pb.h"

#include <QAction>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

namespace {
// Owner id put on every scripted geozone and given to the session.
constexpr int User = 5;

// Builds a GeoJSON polygon whose ring runs from (x, y) to (x + 0.01, y), then (x + 0.01, y +
// 0.01), and back to (x, y). x is longitude, since GeoJSON puts it first, so square(37.9, 55.9)
// starts at [37.9, 55.9].
QString square(double x, double y)
{
    return QStringLiteral(
        "{\"type\":\"Polygon\",\"coordinates\":[[[%1,%2],[%3,%2],[%3,%4],[%1,%2]]]}")
        .arg(x)
        .arg(y)
        .arg(x + 0.01)
        .arg(y + 0.01);
}

// Builds an active address geozone for User whose square is shifted by id: id 10 starts at
// longitude 37.7, 11 at 37.72 and 12 at 37.74. A group of 0 leaves idgroup unset, which puts the
// geozone at the top of the tree.
PBGeozone zone(int id, const char* name, int group)
{
    PBGeozone g;
    g.set_id(id);
    g.set_iduser(User);
    g.set_name(name);
    g.set_geojson(square(37.5 + id * 0.02, 55.7).toStdString());
    g.set_isactive(true);
    g.set_isaddress(true);
    if (group)
        g.set_idgroup(group);
    return g;
}

} // namespace

// The map page is made once for the whole run. A new session, layer and page are made for each
// test in init and dropped in cleanup, so each test starts from the three scripted geozones.
class TestPageGeozones : public QObject
{
    Q_OBJECT

    std::unique_ptr<MapPageFixture> m_map;
    std::unique_ptr<GeoZonesSession> m_session;
    // Not owned: it belongs to the session and is cleared in cleanup before the session is
    // destroyed.
    GeoZonesClient* m_geo = nullptr;
    std::unique_ptr<GeoZonesLayer> m_layer;
    std::unique_ptr<QWidget> m_host;
    HintLayout* m_hints = nullptr;
    std::unique_ptr<PageGeozones> m_page;
    // The geozones the scripted server returns. A test that adds one calls answerLists again so
    // that later reloads include it.
    PBGeozoneList m_zones;

    PacketTestServer& server() { return m_session->server(); }
    int zonesShown() { return m_map->count(QStringLiteral(".gz-label")); }
    template <typename T> T* child(const char* name)
    {
        T* w = m_page->findChild<T*>(QLatin1String(name));
        [&] { QVERIFY2(w, name); }();
        return w;
    }
    // Scripts the group and geozone lists: groups 1 "Склады" and 3 "Пустая" sit at the top, and 2
    // "Север" sits under 1. With init's geozones, 10 falls under "Север", 12 under "Склады" and 11
    // at the top, so group 3 is the only empty group.
    void answerLists()
    {
        PBGeoGroupsList groups;
        groups.set_idupdate(5);
        addGroup(&groups, 1, "Склады");
        addGroup(&groups, 2, "Север", 1);
        addGroup(&groups, 3, "Пустая");
        server().answer(PTGetGeoGroupsList, PTGetGeoGroupsList, groups);
        server().answer(PTGetGeozoneList, PTGetGeozoneList, m_zones);
    }
    // The spy is made before the request; returns false if no list arrives within five seconds.
    bool refresh()
    {
        QSignalSpy loaded(m_geo, &GeoZonesClient::geozonesLoaded);
        m_geo->getGeoZonesGroups(true);
        return loaded.wait(5000);
    }
    // Tree rows carry a geozone's id under IdRole, and a group shows as its id negated (-3 for
    // group 3). No match gives an invalid index.
    QModelIndex item(int id) const
    {
        const auto& model = m_page->tree()->view->model;
        const QModelIndexList hits = model.match(model.index(0, 0), SimpleGeozonesTreeModel::IdRole,
            id, 1, Qt::MatchExactly | Qt::MatchRecursive);
        return hits.value(0);
    }
    void select(int id) { m_page->tree()->view->setCurrentIndex(item(id)); }
    // The add menu's action whose data equals kind: 0 for a circle, 1 for a polygon and 2 for a
    // group in these tests. Returns null if there is none.
    QAction* addAction(int kind)
    {
        for (QAction* a : m_page->addMenu()->actions())
            if (a->data().toInt() == kind)
                return a;
        return nullptr;
    }
    // Draws a triangle through the page's own drawing tools.
    void drawTriangle()
    {
        // fire takes latitude then longitude; the double click on the last corner ends the
        // polygon.
        m_map->fire(QStringLiteral("click"), 55.70, 37.60);
        m_map->fire(QStringLiteral("click"), 55.70, 37.62);
        m_map->fire(QStringLiteral("click"), 55.72, 37.61);
        m_map->fire(QStringLiteral("dblclick"), 55.72, 37.61);
    }
    // A panel counts as shown while it sits in the hint layout; null is never shown.
    bool panelShown(QWidget* panel) const { return panel && m_hints->indexOf(panel) >= 0; }

private slots:
    void initTestCase()
    {
        m_map = std::make_unique<MapPageFixture>();
        QVERIFY(m_map->waitReady());
    }
    // The layer redraws whenever the client loads the lists. The page gets the client, layer and
    // hint layout before init(), and refresh then loads the three geozones onto the map.
    void init()
    {
        m_session = std::make_unique<GeoZonesSession>(User);
        QVERIFY(m_session->ready);
        m_geo = m_session->geo.get();
        m_zones = PBGeozoneList();
        m_zones.set_idupdate(50);
        *m_zones.add_geozones() = zone(10, "Склад", 2);
        *m_zones.add_geozones() = zone(11, "Пост", 0);
        *m_zones.add_geozones() = zone(12, "Ворота", 1);
        answerLists();
        m_layer = std::make_unique<GeoZonesLayer>(m_map->runner());
        // m_layer is the context object, so the connection ends when the layer is destroyed.
        connect(m_geo, &GeoZonesClient::geozonesLoaded, m_layer.get(), [this] {
            m_layer->setGeoZones(m_geo->geozones());
            m_layer->reload();
        });
        m_host = std::make_unique<QWidget>();
        m_host->resize(800, 600);
        m_hints = new HintLayout(m_host.get());
        m_page = std::make_unique<PageGeozones>();
        m_page->setGeoClient(m_geo);
        m_page->setGeoLayer(m_layer.get());
        m_page->setHintLayout(m_hints);
        m_page->init();
        m_page->show();
        QVERIFY(refresh());
        QCOMPARE(zonesShown(), 3);
    }
    // The page goes first because it refers to the layer and the client; the session goes last.
    void cleanup()
    {
        m_page.reset();
        m_host.reset();
        m_layer.reset();
        m_geo = nullptr;
        m_session.reset();
    }

    void drawnPolygonIsNamedAndSaved()
    {
        select(10); // inside "Север"
        QCOMPARE(m_page->currentId(), 10);
        QAction* polygon = addAction(1);
        QVERIFY(polygon);
        polygon->trigger();
        QCOMPARE(m_layer->mode(), int(GeoZonesLayer::Drawing));
        QVERIFY(!m_page->isEnabled());
        // Drawing disables the page and puts the drawing panel in the hint layout.
        QVERIFY(panelShown(m_page->drawPanel()));
        // The add menu does nothing while the map is busy.
        const int scripts = m_map->runner()->lastScriptId();
        addAction(0)->trigger();
        QCOMPARE(m_map->runner()->lastScriptId(), scripts);

        ModalAnswerer answerer;
        QString title;
        int width = 0;
        // The answerer records the input box's title and width.
        answerer.answerInputs([] { return QStringLiteral("Стоянка"); }, &title, &width);
        QSignalSpy edited(m_layer.get(), &GeoZonesLayer::edited);
        drawTriangle();
        QTRY_COMPARE(edited.size(), 1);
        QCOMPARE(title, QStringLiteral("Создание геозоны"));
        // The box shows its title whole.
        QVERIFY2(width >= titleBarWidth(title), qPrintable(QString::number(width)));
        QCOMPARE(m_page->currentId(), 0);
        QVERIFY(m_page->isEnabled());
        QVERIFY(!panelShown(m_page->drawPanel()));
        // The tree stays disabled while an unsaved geozone is on the form.
        QVERIFY(!child<QWidget>("wgtTree")->isEnabled());
        QCOMPARE(child<QLineEdit>("edName")->text(), QStringLiteral("Стоянка"));
        const PBGeozone* drawn = m_page->properties()->geozone();
        // Taken from geozone 10, which was current when drawing started and is in group 2.
        QCOMPARE(drawn->idgroup(), 2);
        // The page reports a polygon as one ring: it is stored as a list of rings.
        const QJsonObject geometry
            = QJsonDocument::fromJson(QByteArray::fromStdString(drawn->geojson())).object();
        QCOMPARE(geometry.value("type").toString(), QStringLiteral("Polygon"));
        const QJsonArray rings = geometry.value("coordinates").toArray();
        QCOMPARE(rings.size(), 1);
        QCOMPARE(rings.at(0).toArray().size(), 4);
        QVERIFY(!drawn->has_radius());
        QVERIFY(child<QPushButton>("btnSave")->isEnabled());

        // Saved: the server's id becomes current after the reload, even
        // though the answer only comes later.
        PBGeozoneList saved;
        // The server answers the save with id 33, and the stored copy is added to the lists so the
        // reload shows four geozones.
        saved.add_geozones()->set_id(33);
        server().answer(PTSetGeozone, PTSetGeozone, saved);
        PBGeozone stored = *drawn;
        stored.set_id(33);
        *m_zones.add_geozones() = stored;
        answerLists();
        // One spinner start is expected for each save click.
        QSignalSpy spinner(m_page.get(), &PageGeozones::startSpinner);
        QSignalSpy loaded(m_geo, &GeoZonesClient::geozonesLoaded);
        server().clearReceived();
        BoxAnswers boxes(QMessageBox::No);
        child<QPushButton>("btnSave")->click();
        QCOMPARE(spinner.size(), 1);
        QVERIFY(server().waitForType(PTSetGeozone));
        const PBGeozone sent = payloadOf<PBGeozone>(server().receivedOfType(PTSetGeozone).first());
        // A new geozone is sent with id 0.
        QCOMPARE(sent.id(), 0);
        QCOMPARE(QString::fromStdString(sent.name()), QStringLiteral("Стоянка"));
        QCOMPARE(sent.idgroup(), 2);
        QCOMPARE(sent.geojson(), drawn->geojson());
        // The lists may already be back while the request was awaited.
        QTRY_VERIFY_WITH_TIMEOUT(loaded.size() > 0, 5000);
        QCOMPARE(m_page->currentId(), 33);
        QCOMPARE(boxes.count(), 0); // nothing is asked about what was just saved
        QCOMPARE(zonesShown(), 4);
    }

    void drawnCircleAtTheTopHasNoGroup()
    {
        // The top of the tree, so there is no group to take.
        select(0);
        addAction(0)->trigger();
        ModalAnswerer answerer;
        QString title;
        // An empty string, not a null one.
        answerer.answerInputs([] { return QString(""); }, &title);
        QSignalSpy edited(m_layer.get(), &GeoZonesLayer::edited);
        m_map->fire(QStringLiteral("click"), 55.70, 37.60);
        m_map->fire(QStringLiteral("click"), 55.70, 37.61);
        QTRY_COMPARE(edited.size(), 1);
        const PBGeozone* drawn = m_page->properties()->geozone();
        // An empty answer takes the default name.
        QCOMPARE(QString::fromStdString(drawn->name()), QStringLiteral("Новая геозона"));
        QVERIFY(!drawn->has_idgroup());
        // The second click lies 0.01° of longitude east of the centre: 0.01 × 111320 m × cos 55.7°
        // ≈ 627 m.
        QVERIFY(drawn->radius() > 500);
        QCOMPARE(QJsonDocument::fromJson(QByteArray::fromStdString(drawn->geojson()))
                     .object()
                     .value("type")
                     .toString(),
            QStringLiteral("Point"));
    }

    void cancelledNamingTakesTheDrawingAway()
    {
        select(11);
        addAction(1)->trigger();
        ModalAnswerer answerer;
        QString title;
        // A null string, unlike the empty one in the circle test, ends with no geozone made, as
        // checked below.
        answerer.answerInputs([] { return QString(); }, &title);
        // Were the page to ask about the drawing given up, Yes would send it.
        BoxAnswers boxes(QMessageBox::Yes);
        server().clearReceived();
        QSignalSpy edited(m_layer.get(), &GeoZonesLayer::edited);
        drawTriangle();
        QTRY_COMPARE(edited.size(), 1);
        // No request of this type arrives within 300 ms.
        QVERIFY(!server().waitForType(PTSetGeozone, 1, 300));
        QCOMPARE(boxes.texts(), QStringList());
        QCOMPARE(zonesShown(), 3);
        // Three interactive paths means only the stored geozones are drawn; the triangle is off
        // the map.
        QCOMPARE(m_map
                     ->eval(QStringLiteral(
                         "document.querySelectorAll('path.leaflet-interactive').length"))
                     .toInt(),
            3);
        QVERIFY(m_page->isEnabled());
        QCOMPARE(m_layer->mode(), int(GeoZonesLayer::Idle));
        // The page still shows the geozone that was current.
        QCOMPARE(m_page->currentId(), 11);
        QCOMPARE(child<QLineEdit>("edName")->text(), QStringLiteral("Пост"));
        // checkModified is false because the form matches geozone 11 as stored.
        QVERIFY(!m_page->properties()->checkModified());
    }

    // Columns: the name typed into geozone 10, the answer to the save question, whether a save
    // request goes out, and the id that is current afterwards.
    void unsavedEditsAreAskedAbout_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("sent");
        QTest::addColumn<int>("current");
        QTest::newRow("yes, named: saved, next loaded")
            << "Склад-2" << int(QMessageBox::Yes) << true << 11;
        QTest::newRow("yes, no name: kept on the form")
            << "" << int(QMessageBox::Yes) << false << 10;
        QTest::newRow("no: dropped, next loaded")
            << "Склад-2" << int(QMessageBox::No) << false << 11;
    }
    // Geozone 10's name is changed and then 11 is selected. Yes with a name saves and moves on.
    // Yes with no name adds a second box and keeps 10 with the typed text. No drops the edit and
    // moves on.
    void unsavedEditsAreAskedAbout()
    {
        QFETCH(QString, name);
        QFETCH(int, answer);
        QFETCH(bool, sent);
        QFETCH(int, current);
        select(10);
        child<QLineEdit>("edName")->setText(name);
        QVERIFY(child<QPushButton>("btnSave")->isEnabled());
        server().clearReceived();
        BoxAnswers boxes { QMessageBox::StandardButton(answer) };
        select(11);
        QCOMPARE(boxes.texts().value(0), QStringLiteral("Сохранить изменения?"));
        if (name.isEmpty())
            QCOMPARE(boxes.texts().value(1), QStringLiteral("Укажите название геозоны"));
        QCOMPARE(m_page->currentId(), current);
        QCOMPARE(m_page->tree()->view->currentIndex().data(SimpleGeozonesTreeModel::IdRole).toInt(),
            current);
        QCOMPARE(child<QLineEdit>("edName")->text(), current == 10 ? name : QStringLiteral("Пост"));
        // The longer wait is spent only when a request is expected.
        QCOMPARE(server().waitForType(PTSetGeozone, 1, sent ? 5000 : 300), sent);
        // In every row, nothing is added to or removed from the map.
        QCOMPARE(zonesShown(), 3);
    }

    // "Отменить" leaves only the current geozone, as stored, on the map, and
    // shows it on the form again: the reload that follows asks nothing.
    void cancelRestoresTheFormAndLeavesOnlyThatGeozone()
    {
        select(10);
        QSignalSpy edited(m_layer.get(), &GeoZonesLayer::edited);
        child<QPushButton>("btnEdit")->click();
        QCOMPARE(m_layer->mode(), int(GeoZonesLayer::Editing));
        QVERIFY(panelShown(m_page->editPanel()));
        // The geometry is changed on the map and applied.
        m_page->onGeozoneEdit(10, QString(), square(37.9, 55.9), 0);
        // Applying ends the map editing and takes the edit panel away.
        m_page->onBtnApplyClicked();
        QVERIFY(!panelShown(m_page->editPanel()));
        child<QLineEdit>("edName")->setText(QStringLiteral("Черновик"));
        QVERIFY(m_page->properties()->checkModified());
        // No answers are set; the count below shows nothing was asked.
        BoxAnswers boxes;
        child<QPushButton>("btnCancel")->click();
        QCOMPARE(boxes.count(), 0);
        QCOMPARE(child<QLineEdit>("edName")->text(), QStringLiteral("Склад"));
        QVERIFY(!m_page->properties()->checkModified());
        QCOMPARE(m_page->currentId(), 10);
        // One label: only geozone 10 is drawn, back in its stored form.
        QCOMPARE(zonesShown(), 1);
        QVERIFY(m_layer->drawnIds() == QList<int> { 10 });
    }

    // Columns: the tree id to select, the answer, the expected question, and the expected request
    // or 0. Group 1 (-1) holds geozone 12 and group 2, so its delete is refused; group 3 (-3) is
    // empty.
    void deleting_data()
    {
        QTest::addColumn<int>("item");
        QTest::addColumn<int>("answer");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("request");
        QTest::newRow("group with children")
            << -1 << int(QMessageBox::Yes) << "Удаление не пустых групп запрещено." << 0;
        QTest::newRow("empty group") << -3 << int(QMessageBox::Yes)
                                     << "Удалить группу<br><b>'Пустая'</b>?" << int(PTDelGeoGroup);
        QTest::newRow("empty group, no")
            << -3 << int(QMessageBox::No) << "Удалить группу<br><b>'Пустая'</b>?" << 0;
        QTest::newRow("geozone") << 12 << int(QMessageBox::Yes)
                                 << "Удалить геозону<br><b>'Ворота'</b>?" << int(PTDelGeozoneList);
    }
    void deleting()
    {
        QFETCH(int, item);
        QFETCH(int, answer);
        QFETCH(QString, text);
        QFETCH(int, request);
        select(item);
        server().clearReceived();
        BoxAnswers boxes { QMessageBox::StandardButton(answer) };
        child<QPushButton>("btnDelete")->click();
        QCOMPARE(boxes.texts(), QStringList { text });
        // A Yes that leads to a request must carry group id 3 or geozone 12. In the other rows, no
        // group delete may be sent.
        if (request) {
            QVERIFY(server().waitForType(PacketTypes(request)));
            const PBPacket packet = server().receivedOfType(PacketTypes(request)).first();
            // The group delete carries its id in PBReqParams as an unsigned value.
            if (request == PTDelGeoGroup)
                QCOMPARE(payloadOf<PBReqParams>(packet).id(), 3u);
            else
                QCOMPARE(payloadOf<PBGeozoneList>(packet).geozones(0).id(), 12);
        } else {
            QVERIFY(!server().waitForType(PTDelGeoGroup, 1, 300));
        }
    }

    // Geozone 0 exists only on the form, so deleting it asks the question but sends nothing.
    void deletingTheUnsavedGeozoneSendsNothing()
    {
        select(11);
        addAction(0)->trigger();
        ModalAnswerer answerer;
        QString title;
        answerer.answerInputs([] { return QStringLiteral("Круг"); }, &title);
        QSignalSpy edited(m_layer.get(), &GeoZonesLayer::edited);
        m_map->fire(QStringLiteral("click"), 55.70, 37.60);
        m_map->fire(QStringLiteral("click"), 55.70, 37.61);
        QTRY_COMPARE(edited.size(), 1);
        QCOMPARE(m_page->currentId(), 0);
        server().clearReceived();
        BoxAnswers boxes(QMessageBox::Yes);
        m_page->onBtnDeleteGeoZoneClicked();
        // The question names the geozone as it was drawn.
        QCOMPARE(boxes.texts(), QStringList { "Удалить геозону<br><b>'Круг'</b>?" });
        QVERIFY(!server().waitForType(PTDelGeozoneList, 1, 300));
    }

    void newGroupGoesUnderTheCurrentGroup()
    {
        select(10); // a geozone of "Север": the group goes under "Север"
        ModalAnswerer answerer;
        QString title;
        answerer.answerInputs([] { return QStringLiteral("Юг"); }, &title);
        server().clearReceived();
        // Kind 2 asks for a group name in a box titled "Новая группа".
        addAction(2)->trigger();
        QCOMPARE(title, QStringLiteral("Новая группа"));
        QVERIFY(server().waitForType(PTSetGeoGroup));
        const PBGeoGroup group
            = payloadOf<PBGeoGroup>(server().receivedOfType(PTSetGeoGroup).first());
        QCOMPARE(QString::fromStdString(group.name()), QStringLiteral("Юг"));
        // Parent 2 is the group of the current geozone, 10.
        QCOMPARE(group.idparent(), 2);
    }

    void clickOnTheMapSelectsTheGeozone()
    {
        select(11);
        QSignalSpy selected(m_page.get(), &PageGeozones::geoZoneSelected);
        // Stands in for a click on geozone 12 on the map: the page makes it current and emits
        // geoZoneSelected with its id once.
        m_layer->clicked(12);
        QCOMPARE(m_page->currentId(), 12);
        QCOMPARE(selected.size(), 1);
        QCOMPARE(selected.first().first().toInt(), 12);
        QVERIFY(child<QScrollArea>("wgtOptions")->isEnabled());
        // A group row: no geozone is current, so the options are disabled.
        select(-1);
        QCOMPARE(m_page->currentId(), -1);
        QVERIFY(!child<QScrollArea>("wgtOptions")->isEnabled());
    }

    void hiddenDevicesButton()
    {
        select(10);
        child<QPushButton>("btnEdit")->click();
        // The edit panel's first button toggles between hiding and showing the objects, and its
        // last button is "Отменить".
        QPushButton* devices = m_page->editPanel()->findChildren<QPushButton*>().value(0);
        QVERIFY(devices);
        devices->click();
        QCOMPARE(devices->text(), QStringLiteral("Показать объекты"));
        devices->click();
        QCOMPARE(devices->text(), QStringLiteral("Скрыть объекты"));
        // "Отменить" ends the editing and takes the panel away.
        m_page->editPanel()->findChildren<QPushButton*>().last()->click();
        QCOMPARE(m_layer->mode(), int(GeoZonesLayer::Idle));
        QVERIFY(!panelShown(m_page->editPanel()));
        QVERIFY(m_page->isEnabled());
    }
};

QTEST_MAIN(TestPageGeozones)
#include "tst_pagegeozones.moc"
