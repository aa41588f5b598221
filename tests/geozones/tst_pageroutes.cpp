// The routes page against the real geozones client, a real cache and the
// scriptable server, which keeps its own route store and answers the three
// route procedures from it: what the page shows of each route, what a save
// sends, the unsaved-changes question for every field, adding while another
// route has unsaved edits, deleting, the control geozone chooser, and limits
// the widgets cannot show whole travelling back unchanged.
#include "boxanswers.h"
#include "geozones/dialogrouteeditor.h"
#include "geozones/geozonesclient.h"
#include "geozones/pageroutes.h"
#include "geozones/simplegeozonestreeview.h"
#include "geozonessession.h"
#include "tablerow.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QInputDialog>
#include <QLineEdit>
#include <QListView>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTextBlock>
#include <QTextEdit>
#include <QTimeEdit>
#include <QtTest>

#include <memory>

namespace {
// The user id the session is opened with. Every route row the fake server sends carries it as its
// second cell.
constexpr int User = 5;
// Every geozone inserted into the cache in init carries this organisation, taken from the session.
constexpr int Org = GeoZonesSession::Org;

// One route as the fake server keeps it, keyed by id in m_store. Points stay the comma-separated
// text exactly as stored, so empty parts and negative or unknown ids reach the page as they are.
struct StoredRoute
{
    int id;
    QString name;
    QString points;
    int maxDuration;
    // A double because the list reply sends it with addDouble. A save carries it as an integer
    // cell and is widened when stored.
    double maxLength;
    int control;
};

// One save as the server received it.
struct SaveCall
{
    int id = -1;
    QString name;
    QString points;
    int maxDuration = -1;
    int maxLength = -1;
    int control = 0;
    // Number of cells in the save call. A save with a control geozone has 7 and one without has 6,
    // as the saving tests' data rows expect.
    int cells = 0;
};

// Reads cells 1 to 5 by position, and cell 6 only when the call is long enough, so a 6-cell save
// reads as control 0. Cell 0 is not read.
SaveCall readSave(const PBGetTable& call)
{
    SaveCall save;
    save.cells = call.values_size();
    save.id = call.values(1).vint();
    save.name = QString::fromStdString(call.values(2).vstring());
    save.points = QString::fromStdString(call.values(3).vstring());
    save.maxDuration = call.values(4).vint();
    save.maxLength = call.values(5).vint();
    save.control = save.cells > 6 ? call.values(6).vint() : 0;
    return save;
}
} // namespace

class TestPageRoutes : public QObject
{
    Q_OBJECT

    std::unique_ptr<GeoZonesSession> m_session;
    GeoZonesClient* m_geo = nullptr;
    std::unique_ptr<PageRoutes> m_page;
    QMap<int, StoredRoute> m_store;
    int m_nextId = 100;
    int m_stamp = 1;

    // The server's side of the route procedures, kept in m_store.
    void serveRoutes()
    {
        // The list reply has one row per stored route, in ascending id order because m_store is a
        // QMap. So the page lists Альфа, Бета, Гамма, and a route stored as 14 comes fourth.
        server().onProcedure(QStringLiteral("geozones.cl_routes_get"),
            [this](QWebSocket* peer, const PBPacket& request, const PBGetTable&) {
                PBTable table;
                for (const StoredRoute& r : qAsConst(m_store)) {
                    // Cells in order are id, user, name, points, duration, length and control,
                    // then a stamp from m_stamp. The stamp grows with every row of every reply, so
                    // no two rows ever sent share one.
                    TableRow(table)
                        .addInt(r.id)
                        .addInt(User)
                        .addString(r.name)
                        .addString(r.points)
                        .addInt(r.maxDuration)
                        .addDouble(r.maxLength)
                        .addInt(r.control)
                        .addInt(++m_stamp);
                }
                // A single 0 cell ends the list, so an empty store still answers with a one-row
                // table.
                TableRow(table).addInt(0); // closes the list
                server().reply(peer, request, PTTable, &table);
            });
        server().onProcedure(QStringLiteral("geozones.cl_routes_save"),
            [this](QWebSocket* peer, const PBPacket& request, const PBGetTable& call) {
                const SaveCall save = readSave(call);
                // Id 0 marks a new route and takes the next id from 100 upward. Any other id
                // overwrites that entry, so saving route 11 again keeps the store at its size.
                const int id = save.id == 0 ? m_nextId++ : save.id;
                m_store.insert(id,
                    { id, save.name, save.points, save.maxDuration, double(save.maxLength),
                        save.control });
                // Save and delete answer with an empty table. A fresh list after them must come
                // from a new get call, which waitForReload waits for.
                const PBTable empty;
                server().reply(peer, request, PTTable, &empty);
            });
        server().onProcedure(QStringLiteral("geozones.cl_routes_delete"),
            [this](QWebSocket* peer, const PBPacket& request, const PBGetTable& call) {
                // Cell 1 holds the route id. An id not in the store leaves the map unchanged.
                m_store.remove(call.values(1).vint());
                const PBTable empty;
                server().reply(peer, request, PTTable, &empty);
            });
    }

    // Asks the client for the routes and waits until the page has them.
    bool refresh()
    {
        // The spy is made before the request so that a fast reply is still counted. wait gives
        // false after five seconds without a list.
        QSignalSpy loaded(m_geo, &GeoZonesClient::routesLoaded);
        m_geo->getRoutes(true);
        return loaded.wait(5000);
    }
    // Only waits, for use after clicks that make the page reload by itself, where another
    // getRoutes would send a second request.
    bool waitForReload()
    {
        QSignalSpy loaded(m_geo, &GeoZonesClient::routesLoaded);
        return loaded.wait(5000);
    }

    // Looks the widget up by object name under the page. QVERIFY returns from the function it is
    // written in, which must return void, so it sits in a lambda. A missing widget is reported as
    // a failure naming it, and null is still returned.
    template <typename T> T* child(const char* name) const
    {
        T* widget = m_page->findChild<T*>(QLatin1String(name));
        [&] { QVERIFY2(widget, name); }();
        return widget;
    }
    QListView* list() const { return child<QListView>("listRoutes"); }
    // The first-column text of each list row, from top to bottom.
    QStringList rowNames() const
    {
        QStringList names;
        const QAbstractItemModel* model = list()->model();
        for (int row = 0; row < model->rowCount(); ++row)
            names << model->index(row, 0).data().toString();
        return names;
    }
    // Sets the current index directly. This is what makes the page switch route and, when points
    // were edited, ask first.
    void select(int row) { list()->setCurrentIndex(list()->model()->index(row, 0)); }
    int currentRow() const { return list()->currentIndex().row(); }
    void click(const char* name) { child<QPushButton>(name)->click(); }

    // Each coloured point of the shown list as "text|colour".
    QStringList shownPoints() const
    {
        QStringList points;
        const QTextDocument* document = child<QTextEdit>("tEdGeozones")->document();
        // Walks every fragment of every block. Only fragments with a foreground brush count, so
        // the numbering, such as the "1. " that showingARoute checks for, is left out. Each colour
        // is read with QColor::name as "#rrggbb".
        for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
            for (auto it = block.begin(); !it.atEnd(); ++it) {
                const QTextFragment fragment = it.fragment();
                if (fragment.charFormat().foreground().style() != Qt::NoBrush)
                    points << fragment.text() + QLatin1Char('|')
                            + fragment.charFormat().foreground().color().name();
            }
        }
        return points;
    }

    // Rebuilds the list from every save call the server has logged since init, in arrival order.
    // So first() is the oldest save and last() is the newest.
    QList<SaveCall> saves() const
    {
        QList<SaveCall> calls;
        for (const PBGetTable& call :
            server().procedureCalls(QStringLiteral("geozones.cl_routes_save")))
            calls << readSave(call);
        return calls;
    }
    PacketTestServer& server() const { return m_session->server(); }

    // Answers the next name box with `name`, or cancels it when `name` is null.
    void answerName(const QString& name)
    {
        // A zero-delay timer queued before the click fires inside the name box's nested event
        // loop, where the box is the active modal widget. A failed check here only leaves the
        // lambda.
        QTimer::singleShot(0, this, [name] {
            auto* input = qobject_cast<QInputDialog*>(QApplication::activeModalWidget());
            QVERIFY(input);
            QCOMPARE(input->windowTitle(), QStringLiteral("Создание маршрута"));
            QCOMPARE(input->labelText(), QStringLiteral("Название маршрута"));
            QCOMPARE(input->textValue(), QStringLiteral("Новый маршрут"));
            // QString() is null and cancels. An empty but non-null string is typed in and
            // accepted, which gives addingWithoutAName its two rows.
            if (name.isNull()) {
                input->reject();
            } else {
                input->setTextValue(name);
                input->accept();
            }
        });
    }
    // The answer must be scheduled before btnAdd, because the click does not return until the name
    // box closes.
    void addRoute(const QString& name)
    {
        answerName(name);
        click("btnAdd");
    }

    // Picks the tree item with `id` in the route editor and adds it as a
    // point, then presses Ok.
    void addPointInEditor(int id)
    {
        // The click returns with the editor still open, so it can be found among the page's
        // children. A QPointer is kept because the editor is deleted after Ok.
        click("btnEdit");
        QPointer<DialogRouteEditor> editor = m_page->findChild<DialogRouteEditor*>();
        QVERIFY(editor);
        const QAbstractItemModel& tree = editor->tree()->model;
        // Searches the whole tree for the single item whose data in role 256 equals id.
        const QModelIndexList hits
            = tree.match(tree.index(0, 0), 256, id, 1, Qt::MatchExactly | Qt::MatchRecursive);
        QVERIFY(!hits.isEmpty());
        editor->tree()->setCurrentIndex(hits.first());
        editor->findChild<QPushButton*>(QStringLiteral("btnRouteAddGeozone"))->click();
        editor->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
        // The editor is deleted later, so this waits in the event loop until the pointer goes null
        // and the page holds the new points.
        QTRY_VERIFY(editor.isNull());
    }

    QDialog* controlDialog() const
    {
        // Null when no chooser is open. After an accepted pick the dialog is deleted, which
        // controlGeozoneChooser checks through a QPointer.
        return m_page->findChild<QDialog*>(QStringLiteral("dialogControlGeozone"));
    }
    // Opens the control geozone chooser, makes `id` current (none when
    // `id` is null) and presses `button`.
    void chooseControl(const QVariant& id, QDialogButtonBox::StandardButton button)
    {
        click("btnContolGeoZone");
        QDialog* dialog = controlDialog();
        QVERIFY(dialog);
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Контрольная геозона"));
        auto* tree = dialog->findChild<SimpleGeozonesTreeView*>();
        // A null id clears the current index, so the button is pressed with nothing picked.
        if (id.isNull()) {
            tree->setCurrentIndex(QModelIndex());
        } else {
            const QModelIndexList hits = tree->model.match(
                tree->model.index(0, 0), 256, id, 1, Qt::MatchExactly | Qt::MatchRecursive);
            QVERIFY(!hits.isEmpty());
            tree->setCurrentIndex(hits.first());
        }
        // The pressed button decides the result: Ok takes the pick and Reset clears the control
        // geozone, as controlGeozoneChooser's rows expect.
        dialog->findChild<QDialogButtonBox*>()->button(button)->click();
    }

private slots:
    void init()
    {
        // Each test gets a fresh session, cache and server, so no test sees another's saves,
        // deletes or store changes.
        m_session = std::make_unique<GeoZonesSession>(User);
        QVERIFY(m_session->ready);
        TemporaryCache& cache = m_session->cache;
        // Geozones 3 and 8 sit in group 1, while 5 and 7 have no group. Ids 99 and 0, used by the
        // routes, exist in neither table, so they show as "Нет данных".
        QVERIFY(
            cache.exec(QStringLiteral("insert into geozones_groups (id, name, id_parent) values "
                                      "(1, 'Склады', NULL)")));
        // The name with angle brackets and an ampersand must reach the text view and the button as
        // literal text, as the expected strings show.
        QVERIFY(cache.exec(
            QStringLiteral("insert into geozones (id, geozone, name, id_group, id_org) values "
                           "(3, '{}', 'Склад', 1, ?), (8, '{}', 'Ворота', 1, ?), "
                           "(5, '{}', 'Пост <А&Б>', NULL, ?), (7, '{}', 'Выезд', NULL, ?)"),
            { Org, Org, Org, Org }));
        m_geo = m_session->geo.get();
        m_geo->loadAll();

        // Route 11 has a duration over a day, a length above the spin box maximum, a negative
        // point and control 8. Route 12 has an empty part between commas and no control. Route 13
        // has zero limits, point 99 and control 99, neither of which is a known geozone.
        m_store.clear();
        m_store.insert(
            11, { 11, QStringLiteral("Альфа"), QStringLiteral("3,-8,5"), 90000, 1500, 8 });
        m_store.insert(12, { 12, QStringLiteral("Бета"), QStringLiteral("5,,7"), 5400, 20, 0 });
        m_store.insert(13, { 13, QStringLiteral("Гамма"), QStringLiteral("3,-99"), 0, 0, 99 });
        // Reset so that the first new route in each test gets id 100 again.
        m_nextId = 100;
        // The handlers are registered on the fresh server before the page asks for anything.
        serveRoutes();

        // The page gets the client before init, and the first list must arrive before any test
        // body runs. After it, route 11 on row 0 is current.
        m_page = std::make_unique<PageRoutes>();
        m_page->setGeoClient(m_geo);
        m_page->init();
        QVERIFY(refresh());
    }
    void cleanup()
    {
        // The page was handed the client that the session owns, so the page is destroyed first and
        // m_geo cleared before the session goes.
        m_page.reset();
        m_geo = nullptr;
        m_session.reset();
    }

    void formBeforeTheFirstList()
    {
        // A page with no client and no list: nothing is selected, the id is -1, the options are
        // disabled and the list is empty.
        PageRoutes page;
        page.init();
        QCOMPARE(page.objectName(), QStringLiteral("PageRoutes"));
        QCOMPARE(page.currentRouteId(), -1);
        QVERIFY(!page.isChanged());
        QVERIFY(!page.findChild<QWidget*>(QStringLiteral("wgtOptions"))->isEnabled());
        QCOMPARE(page.findChild<QListView*>(QStringLiteral("listRoutes"))->model()->rowCount(), 0);
        for (const char* name :
            { "btnAdd", "btnDel", "btnEdit", "btnContolGeoZone", "btnSave", "btnCancel" })
            QVERIFY2(!page.findChild<QPushButton*>(QLatin1String(name))->icon().isNull(), name);
        QCOMPARE(page.findChild<QPushButton*>(QStringLiteral("btnContolGeoZone"))->text(),
            QStringLiteral(" Выбрать"));
        // The spin box tops out at 1000, which is why route 11's length of 1500 shows whether the
        // range widens when the route is shown.
        QCOMPARE(page.findChild<QSpinBox*>(QStringLiteral("spBoxMaxLength"))->maximum(), 1000);
        QCOMPARE(page.findChild<QTimeEdit*>(QStringLiteral("teMaxDuration"))->displayFormat(),
            QStringLiteral("HH:mm:ss"));
    }

    void showingARoute_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("id");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QTime>("shownTime");
        QTest::addColumn<int>("length");
        QTest::addColumn<QStringList>("points");
        QTest::addColumn<QString>("control");
        QTest::addColumn<QVariant>("idGeo");
        // A day and an hour shows its hour; a length above the usual range widens it.
        QTest::newRow("long limits, excluding point, control geozone")
            << 0 << 11 << "Альфа" << QTime(1, 0) << 1500
            << QStringList({ "Склад|#006400", "Ворота|#b22222", "Пост <А&Б>|#006400" }) << " Ворота"
            << QVariant(8);
        // The empty part reads as id 0 and shows as a placeholder between two named points. Бета's
        // 5400 seconds show as 1:30.
        QTest::newRow("empty part between commas")
            << 1 << 12 << "Бета" << QTime(1, 30) << 20
            << QStringList({ "Пост <А&Б>|#006400", "Нет данных: ID 0|#808080", "Выезд|#006400" })
            << " Выбрать" << QVariant();
        // Point 99 and control 99 match no geozone. The point shows as a placeholder with its id,
        // and the button keeps its default text with no idGeo.
        QTest::newRow("missing point and missing control geozone")
            << 2 << 13 << "Гамма" << QTime(0, 0) << 0
            << QStringList({ "Склад|#006400", "Нет данных: ID 99|#808080" }) << " Выбрать"
            << QVariant();
    }
    void showingARoute()
    {
        QFETCH(int, row);
        QFETCH(int, id);
        QFETCH(QString, name);
        QFETCH(QTime, shownTime);
        QFETCH(int, length);
        QFETCH(QStringList, points);
        QFETCH(QString, control);
        QFETCH(QVariant, idGeo);
        QCOMPARE(rowNames(), QStringList({ "Альфа", "Бета", "Гамма" }));
        QCOMPARE(currentRow(), 0);
        // BoxAnswers counts every message box shown while it lives, so zero here means switching
        // between untouched routes asks nothing.
        BoxAnswers boxes;
        select(row);
        QCOMPARE(boxes.count(), 0);
        QCOMPARE(m_page->currentRouteId(), id);
        QVERIFY(child<QWidget>("wgtOptions")->isEnabled());
        QVERIFY(child<QWidget>("wgtRoutes")->isEnabled());
        QCOMPARE(child<QLineEdit>("edName")->text(), name);
        QCOMPARE(child<QTimeEdit>("teMaxDuration")->time(), shownTime);
        QCOMPARE(child<QSpinBox>("spBoxMaxLength")->value(), length);
        QCOMPARE(shownPoints(), points);
        const QString text = child<QTextEdit>("tEdGeozones")->toPlainText();
        // The numbering has no foreground colour, so shownPoints skips it and it is checked here
        // on the plain text.
        QVERIFY2(text.startsWith(QStringLiteral("1. ")), qPrintable(text));
        QCOMPARE(child<QPushButton>("btnContolGeoZone")->text(), control);
        // idGeo holds the control id only when it names a known geozone. Otherwise the property is
        // an invalid QVariant.
        QCOMPARE(child<QPushButton>("btnContolGeoZone")->property("idGeo"), idGeo);
        // Showing a route is not an edit of it.
        QVERIFY(!m_page->isChanged());
    }

    void savingSendsTheStoredValuesBack_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("points");
        QTest::addColumn<int>("duration");
        QTest::addColumn<int>("length");
        QTest::addColumn<int>("control");
        QTest::addColumn<int>("cells");
        // Route 11 goes back with 90000 seconds and length 1500, though the widgets show 01:00 and
        // stop at 1000. Its control makes the save 7 cells long.
        QTest::newRow("a day and more, beyond the range, control geozone")
            << 0 << "3,-8,5" << 90000 << 1500 << 8 << 7;
        // Route 12's empty point part goes back as 0, and with no control the save is 6 cells
        // long.
        QTest::newRow("an hour and a half, no control geozone")
            << 1 << "5,0,7" << 5400 << 20 << 0 << 6;
    }
    void savingSendsTheStoredValuesBack()
    {
        QFETCH(int, row);
        QFETCH(QString, points);
        QFETCH(int, duration);
        QFETCH(int, length);
        QFETCH(int, control);
        QFETCH(int, cells);
        select(row);
        const int id = m_page->currentRouteId();
        // The spinner signal carries the page as its widget argument and is expected once per
        // save.
        QSignalSpy spinner(m_page.get(), &PageRoutes::startSpinner);
        click("btnSave");
        QVERIFY(waitForReload());
        QCOMPARE(spinner.count(), 1);
        QCOMPARE(spinner.first().first().value<QWidget*>(), m_page.get());
        QCOMPARE(saves().size(), 1);
        const SaveCall save = saves().first();
        QCOMPARE(save.id, id);
        QCOMPARE(save.name, rowNames().at(row));
        QCOMPARE(save.points, points);
        QCOMPARE(save.maxDuration, duration);
        QCOMPARE(save.maxLength, length);
        QCOMPARE(save.control, control);
        QCOMPARE(save.cells, cells);
        // The reload shows the saved route again.
        QCOMPARE(m_page->currentRouteId(), id);
        QCOMPARE(currentRow(), row);
        QVERIFY(!m_page->isChanged());
    }

    void editingTheShownTimeKeepsWholeDays()
    {
        // Route 11 stores 90000 s, shown as 01:00. Setting 02:00:05 (7205 s) keeps the hidden
        // whole day, so 86400 + 7205 = 93605 goes out rather than 7205.
        child<QTimeEdit>("teMaxDuration")->setTime(QTime(2, 0, 5));
        // 900 lies inside the spin box range, so it is sent as typed.
        child<QSpinBox>("spBoxMaxLength")->setValue(900);
        click("btnSave");
        QVERIFY(waitForReload());
        QCOMPARE(saves().last().maxDuration, 86400 + 7205);
        QCOMPARE(saves().last().maxLength, 900);
        // The fake server stored exactly what was sent.
        QCOMPARE(m_store.value(11).maxDuration, 86400 + 7205);
    }

    // Only edited points make leaving the route ask: No drops them; Yes
    // saves the shown route while the list has moved on, and the reload
    // selects it again. Edits of the other fields alone are dropped without
    // a question.
    void leavingTheRoute_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<int>("answer"); // 0: no question expected
        QTest::newRow("name") << "name" << 0;
        QTest::newRow("duration") << "duration" << 0;
        QTest::newRow("length") << "length" << 0;
        QTest::newRow("control") << "control" << 0;
        QTest::newRow("points No") << "points" << int(QMessageBox::No);
        QTest::newRow("points Yes") << "points" << int(QMessageBox::Yes);
    }
    void leavingTheRoute()
    {
        QFETCH(QString, field);
        QFETCH(int, answer);
        QCOMPARE(m_page->currentRouteId(), 11);
        // Each row changes one field of route 11. Control picks geozone 3, and points appends
        // geozone 7 through the editor.
        if (field == QLatin1String("name"))
            child<QLineEdit>("edName")->setText(QStringLiteral("Альфа 2"));
        else if (field == QLatin1String("duration"))
            child<QTimeEdit>("teMaxDuration")->setTime(QTime(2, 0, 5));
        else if (field == QLatin1String("length"))
            child<QSpinBox>("spBoxMaxLength")->setValue(900);
        else if (field == QLatin1String("control"))
            chooseControl(3, QDialogButtonBox::Ok);
        else
            addPointInEditor(7);
        // Only the points edit turns isChanged on. The other fields leave it off though their
        // widgets differ from the stored route.
        QCOMPARE(m_page->isChanged(), answer != 0);

        // Rows that expect no question still get No as a fallback, and their box count is checked
        // to stay zero.
        BoxAnswers boxes(answer == QMessageBox::Yes ? QMessageBox::Yes : QMessageBox::No);
        select(1);
        // With Yes the save is asynchronous. The id stays 11 while row 1 is shown, until the
        // reload selects row 0 again.
        if (answer == QMessageBox::Yes) {
            QCOMPARE(boxes.texts(), QStringList({ "Сохранить изменения маршрута?" }));
            // The edited route goes out while the list shows the clicked row.
            QCOMPARE(m_page->currentRouteId(), 11);
            QCOMPARE(currentRow(), 1);
            QVERIFY(waitForReload());
            QCOMPARE(saves().size(), 1);
            const SaveCall sent = saves().first();
            QCOMPARE(sent.id, 11);
            // Name and limits are the stored ones, since only points changed. The new point 7 is
            // appended after the existing three.
            QCOMPARE(sent.name, QStringLiteral("Альфа"));
            QCOMPARE(sent.points, QStringLiteral("3,-8,5,7"));
            QCOMPARE(sent.maxDuration, 90000);
            QCOMPARE(sent.maxLength, 1500);
            QCOMPARE(sent.control, 8);
            QCOMPARE(m_page->currentRouteId(), 11);
            QCOMPARE(currentRow(), 0);
            QVERIFY(!m_page->isChanged());
            return;
        }
        if (answer == 0) {
            QCOMPARE(boxes.count(), 0);
        } else {
            QCOMPARE(boxes.titles(), QStringList({ "Предупреждение" }));
            QCOMPARE(boxes.texts(), QStringList({ "Сохранить изменения маршрута?" }));
        }
        // After No, or with no question at all, route 12 is shown with its own fields.
        QCOMPARE(m_page->currentRouteId(), 12);
        QCOMPARE(child<QLineEdit>("edName")->text(), QStringLiteral("Бета"));
        QVERIFY(!m_page->isChanged());
        select(0); // the dropped edit is gone, and nothing more is asked
        // The one box counted in the No row is still the question from the first switch.
        QCOMPARE(boxes.count(), answer == 0 ? 0 : 1);
        QCOMPARE(child<QLineEdit>("edName")->text(), QStringLiteral("Альфа"));
        QCOMPARE(child<QTimeEdit>("teMaxDuration")->time(), QTime(1, 0));
        QCOMPARE(child<QSpinBox>("spBoxMaxLength")->value(), 1500);
        QCOMPARE(child<QPushButton>("btnContolGeoZone")->property("idGeo"), QVariant(8));
        // points() gives the ids as in the stored text, with the negative sign kept.
        QCOMPARE(m_page->points(), QList<int>({ 3, -8, 5 }));
        QVERIFY(saves().isEmpty());
    }

    void cancelDropsTheEdits()
    {
        // The point edit is what makes isChanged true. Cancel must clear both it and the name edit
        // without sending anything.
        child<QLineEdit>("edName")->setText(QStringLiteral("Другое"));
        addPointInEditor(7);
        click("btnCancel");
        QVERIFY(!m_page->isChanged());
        QCOMPARE(m_page->currentRouteId(), 11);
        QCOMPARE(child<QLineEdit>("edName")->text(), QStringLiteral("Альфа"));
        QCOMPARE(m_page->points(), QList<int>({ 3, -8, 5 }));
        QVERIFY(saves().isEmpty());
    }

    void addingANewRoute()
    {
        BoxAnswers boxes;
        addRoute(QStringLiteral("Новый"));
        QCOMPARE(boxes.count(), 0);
        QCOMPARE(rowNames(), QStringList({ "Альфа", "Бета", "Гамма", "Новый" }));
        // The new route is appended as the last row with id 0, the id the server treats as new.
        QCOMPARE(currentRow(), 3);
        QCOMPARE(m_page->currentRouteId(), 0);
        QVERIFY(m_page->isChanged());
        // The list is disabled while the new route is unsaved, so no other row can be picked until
        // it is saved or cancelled.
        QVERIFY(!child<QWidget>("wgtRoutes")->isEnabled());
        QVERIFY(child<QWidget>("wgtOptions")->isEnabled());
        QCOMPARE(child<QLineEdit>("edName")->text(), QStringLiteral("Новый"));
        QVERIFY(m_page->points().isEmpty());
        QCOMPARE(child<QTextEdit>("tEdGeozones")->toPlainText(), QString());

        // No points: refused, nothing sent.
        click("btnSave");
        // With no points the save is refused before any call: one error box and no save in the
        // log.
        QCOMPARE(boxes.titles(), QStringList({ "Ошибка" }));
        QCOMPARE(boxes.texts(), QStringList({ "Маршрут не содержит точек." }));
        QVERIFY(saves().isEmpty());

        addPointInEditor(5);
        // Points are sent in the order added, giving "5,3".
        addPointInEditor(3);
        click("btnSave");
        QVERIFY(waitForReload());
        QCOMPARE(saves().size(), 1);
        QCOMPARE(saves().first().id, 0);
        QCOMPARE(saves().first().name, QStringLiteral("Новый"));
        QCOMPARE(saves().first().points, QStringLiteral("5,3"));
        // The server gave the new route id 100, so the store now holds four routes.
        QCOMPARE(m_store.size(), 4);
        QCOMPARE(rowNames(), QStringList({ "Альфа", "Бета", "Гамма", "Новый" }));
        // After the reload the first row is current, not the new route.
        QCOMPARE(currentRow(), 0);
        QVERIFY(child<QWidget>("wgtRoutes")->isEnabled());
        QVERIFY(!m_page->isChanged());
    }

    void addingWithoutAName_data()
    {
        QTest::addColumn<QString>("name");
        // The null string cancels the name box and the empty one is accepted. Both add nothing.
        QTest::newRow("cancelled") << QString();
        QTest::newRow("empty") << QStringLiteral("");
    }
    void addingWithoutAName()
    {
        QFETCH(QString, name);
        // A name edit alone asks nothing, so no box shows and the edit survives both rows.
        child<QLineEdit>("edName")->setText(QStringLiteral("Альфа 2"));
        BoxAnswers boxes;
        addRoute(name);
        QCOMPARE(boxes.count(), 0);
        QCOMPARE(rowNames(), QStringList({ "Альфа", "Бета", "Гамма" }));
        QCOMPARE(m_page->currentRouteId(), 11);
        QCOMPARE(child<QLineEdit>("edName")->text(), QStringLiteral("Альфа 2"));
    }

    // Adding while the shown route has unsaved edits settles them first:
    // Yes saves them as that route, No drops them; the new route is never
    // sent with the other route's fields.
    void addingWhileAnotherRouteIsEdited_data()
    {
        QTest::addColumn<bool>("save");
        QTest::newRow("Yes") << true;
        QTest::newRow("No") << false;
    }
    void addingWhileAnotherRouteIsEdited()
    {
        QFETCH(bool, save);
        // Name, time and a point are all edited. The point is what makes adding ask.
        child<QLineEdit>("edName")->setText(QStringLiteral("Альфа 2"));
        child<QTimeEdit>("teMaxDuration")->setTime(QTime(3, 0));
        addPointInEditor(7);
        BoxAnswers boxes(save ? QMessageBox::Yes : QMessageBox::No);
        addRoute(QStringLiteral("Новый"));
        QCOMPARE(boxes.texts(), QStringList({ "Сохранить изменения маршрута?" }));
        // Yes sends the shown fields as route 11. The duration keeps route 11's whole day: 86400 +
        // 3 × 3600 = 97200.
        if (save) {
            QVERIFY(waitForReload());
            QCOMPARE(saves().size(), 1);
            QCOMPARE(saves().first().id, 11);
            QCOMPARE(saves().first().name, QStringLiteral("Альфа 2"));
            QCOMPARE(saves().first().points, QStringLiteral("3,-8,5,7"));
            QCOMPARE(saves().first().maxDuration, 86400 + 3 * 3600);
        }
        // With Yes the reload renames row 0, yet the unsaved new row stays last and current.
        QCOMPARE(rowNames(), QStringList({ save ? "Альфа 2" : "Альфа", "Бета", "Гамма", "Новый" }));
        QCOMPARE(currentRow(), 3);
        QCOMPARE(m_page->currentRouteId(), 0);
        QVERIFY(m_page->isChanged());
        QCOMPARE(child<QLineEdit>("edName")->text(), QStringLiteral("Новый"));
        QVERIFY(m_page->points().isEmpty());
        if (!save)
            QCOMPARE(child<QTimeEdit>("teMaxDuration")->time(),
                QTime(1, 0)); // the stored value, not the edit

        // Saving the new route creates exactly one more route.
        addPointInEditor(3);
        click("btnSave");
        QVERIFY(waitForReload());
        QCOMPARE(saves().last().id, 0);
        QCOMPARE(saves().last().name, QStringLiteral("Новый"));
        QCOMPARE(saves().last().points, QStringLiteral("3"));
        // The Yes row also holds route 11's save from before, so there are two saves in total.
        QCOMPARE(saves().size(), save ? 2 : 1);
        QCOMPARE(m_store.size(), 4);
        QCOMPARE(
            m_store.value(11).name, save ? QStringLiteral("Альфа 2") : QStringLiteral("Альфа"));
        // The question is the only box in the test. Saving the new route asks nothing.
        QCOMPARE(boxes.count(), 1);
    }

    void addingWhileARefusedSaveKeepsTheEdit()
    {
        // A cleared name plus a point edit makes Yes run into the empty-name error, and adding
        // stops there.
        child<QLineEdit>("edName")->clear();
        addPointInEditor(7);
        BoxAnswers boxes(QMessageBox::Yes);
        addRoute(QStringLiteral("Новый"));
        QCOMPARE(boxes.texts(),
            QStringList(
                { "Сохранить изменения маршрута?", "Название маршрута не может быть пустым." }));
        QVERIFY(saves().isEmpty());
        // No new row is added, and route 11 stays current with its edit kept.
        QCOMPARE(rowNames(), QStringList({ "Альфа", "Бета", "Гамма" }));
        QCOMPARE(m_page->currentRouteId(), 11);
        QVERIFY(m_page->isChanged());
    }

    void aRouteWithoutPointsIsNotSavedWithPointZero()
    {
        // Route 14 has an empty points text. Unlike Бета's empty part between commas, it must read
        // as no points at all rather than as point 0.
        m_store.insert(14, { 14, QStringLiteral("Дельта"), QString(), 60, 1, 0 });
        QVERIFY(refresh());
        // QMap order puts id 14 after 13, on row 3.
        select(3);
        QCOMPARE(m_page->currentRouteId(), 14);
        QVERIFY(m_page->points().isEmpty());
        QCOMPARE(child<QTextEdit>("tEdGeozones")->toPlainText(), QString());
        BoxAnswers boxes;
        click("btnSave");
        QCOMPARE(boxes.texts(), QStringList({ "Маршрут не содержит точек." }));
        QVERIFY(saves().isEmpty());
    }

    void savingWithoutAName()
    {
        // The page is shown and made active so that focus can move into the name field.
        m_page->show();
        QVERIFY(QTest::qWaitForWindowActive(m_page.get()));
        child<QLineEdit>("edName")->clear();
        BoxAnswers boxes;
        QSignalSpy spinner(m_page.get(), &PageRoutes::startSpinner);
        click("btnSave");
        QCOMPARE(boxes.titles(), QStringList({ "Ошибка" }));
        QCOMPARE(boxes.texts(), QStringList({ "Название маршрута не может быть пустым." }));
        // QTRY polls until the name field has focus after the error box.
        QTRY_VERIFY(child<QLineEdit>("edName")->hasFocus());
        QVERIFY(saves().isEmpty());
        // A refused save starts no spinner.
        QCOMPARE(spinner.count(), 0);
    }

    void deletingARoute_data()
    {
        QTest::addColumn<bool>("confirm");
        QTest::newRow("No") << false;
        QTest::newRow("Yes") << true;
    }
    void deletingARoute()
    {
        QFETCH(bool, confirm);
        // Row 1 is Бета, id 12, whose name appears in the question.
        select(1);
        BoxAnswers boxes(confirm ? QMessageBox::Yes : QMessageBox::No);
        click("btnDel");
        QCOMPARE(boxes.titles(), QStringList({ "Удаление маршрута" }));
        QCOMPARE(boxes.texts(), QStringList({ "Вы действительно хотите удалить Бета" }));
        if (!confirm) {
            QCOMPARE(
                server().procedureCalls(QStringLiteral("geozones.cl_routes_delete")).size(), 0);
            QCOMPARE(rowNames(), QStringList({ "Альфа", "Бета", "Гамма" }));
            return;
        }
        QVERIFY(waitForReload());
        const QList<PBGetTable> calls
            = server().procedureCalls(QStringLiteral("geozones.cl_routes_delete"));
        QCOMPARE(calls.size(), 1);
        // Cell 1 of the delete call carries the route id, the cell the fake server reads.
        QCOMPARE(calls.first().values(1).vint(), 12);
        QCOMPARE(rowNames(), QStringList({ "Альфа", "Гамма" }));
        // After the deletion the first row, route 11, becomes current.
        QCOMPARE(currentRow(), 0);
        QCOMPARE(m_page->currentRouteId(), 11);
    }

    void noRoutesAtAll()
    {
        // With an empty store the reply holds only the closing row.
        m_store.clear();
        QVERIFY(refresh());
        QCOMPARE(rowNames(), QStringList());
        QCOMPARE(m_page->currentRouteId(), -1);
        QVERIFY(!child<QWidget>("wgtOptions")->isEnabled());
        QCOMPARE(child<QLineEdit>("edName")->text(), QString());
        QCOMPARE(child<QSpinBox>("spBoxMaxLength")->value(), 0);
        QCOMPARE(child<QTextEdit>("tEdGeozones")->toPlainText(), QString());

        // Adding still works on an empty list. Cancel removes the unsaved row, returns to id -1
        // and enables the list and the add button again.
        addRoute(QStringLiteral("Новый"));
        QCOMPARE(m_page->currentRouteId(), 0);
        QVERIFY(!child<QWidget>("wgtRoutes")->isEnabled());
        click("btnCancel");
        QCOMPARE(rowNames(), QStringList());
        QCOMPARE(m_page->currentRouteId(), -1);
        QVERIFY(!child<QWidget>("wgtOptions")->isEnabled());
        QVERIFY(child<QWidget>("wgtRoutes")->isEnabled());
        QVERIFY(child<QPushButton>("btnAdd")->isEnabled());
        QCOMPARE(child<QLineEdit>("edName")->text(), QString());
    }

    void controlGeozoneChooser_data()
    {
        QTest::addColumn<QVariant>("pick"); // null: no current item
        QTest::addColumn<int>("button");
        QTest::addColumn<QString>("warning");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QVariant>("idGeo");
        // Ok with no current item is refused with a warning, and route 11's control 8 stays.
        QTest::newRow("nothing picked")
            << QVariant() << int(QDialogButtonBox::Ok) << "Геозона не выбрана."
            << " Ворота" << QVariant(8);
        // Tree items whose id role holds 0 or -1 are refused in the same way as no pick.
        QTest::newRow("all geozones")
            << QVariant(0) << int(QDialogButtonBox::Ok) << "Геозона не выбрана."
            << " Ворота" << QVariant(8);
        QTest::newRow("a group") << QVariant(-1) << int(QDialogButtonBox::Ok)
                                 << "Геозона не выбрана."
                                 << " Ворота" << QVariant(8);
        // The button text keeps the leading space it shows by default, followed by the geozone's
        // name as literal text.
        QTest::newRow("a geozone") << QVariant(5) << int(QDialogButtonBox::Ok) << QString()
                                   << " Пост <А&Б>" << QVariant(5);
        // Reset clears the control whatever is current: default text on the button and an invalid
        // idGeo.
        QTest::newRow("reset") << QVariant(5) << int(QDialogButtonBox::Reset) << QString()
                               << " Выбрать" << QVariant();
    }
    void controlGeozoneChooser()
    {
        QFETCH(QVariant, pick);
        QFETCH(int, button);
        QFETCH(QString, warning);
        QFETCH(QString, text);
        QFETCH(QVariant, idGeo);
        // The chooser opens on the chosen geozone.
        click("btnContolGeoZone");
        QPointer<QDialog> dialog = controlDialog();
        QVERIFY(dialog);
        // Route 11's control 8 is current when the chooser opens. Rejecting closes it unchanged,
        // and the QPointer goes null once it is deleted.
        QCOMPARE(
            dialog->findChild<SimpleGeozonesTreeView*>()->currentIndex().data(256), QVariant(8));
        dialog->reject();
        QTRY_VERIFY(dialog.isNull());

        BoxAnswers boxes;
        chooseControl(pick, QDialogButtonBox::StandardButton(button));
        QCOMPARE(child<QPushButton>("btnContolGeoZone")->text(), text);
        QCOMPARE(child<QPushButton>("btnContolGeoZone")->property("idGeo"), idGeo);
        // Looked up again: the dialog is still there only when the pick was refused.
        dialog = controlDialog();
        if (!warning.isEmpty()) {
            QCOMPARE(boxes.titles(), QStringList({ "Ошибка" }));
            QCOMPARE(boxes.texts(), QStringList({ warning }));
            QVERIFY(dialog && dialog->isVisible()); // stays open for another pick
            QVERIFY(!m_page->isChanged());
            return;
        }
        QCOMPARE(boxes.count(), 0);
        QTRY_VERIFY(dialog.isNull());
        // A control geozone goes with the next save; choosing it is not an
        // edit that leaving the route asks about.
        QVERIFY(!m_page->isChanged());
        click("btnSave");
        QVERIFY(waitForReload());
        // After Reset idGeo is invalid and toInt gives 0, which matches readSave's default for a
        // 6-cell save.
        QCOMPARE(saves().last().control, idGeo.toInt());
        QCOMPARE(saves().last().cells, idGeo.isValid() ? 7 : 6);
    }

    void editorCancelKeepsThePoints()
    {
        click("btnEdit");
        QPointer<DialogRouteEditor> editor = m_page->findChild<DialogRouteEditor*>();
        QVERIFY(editor);
        // The editor starts from the page's points, with the negative id included.
        QCOMPARE(editor->routePoints(), QList<int>({ 3, -8, 5 }));
        editor->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Cancel)->click();
        QTRY_VERIFY(editor.isNull());
        // Cancel leaves the points and the changed flag as they were.
        QCOMPARE(m_page->points(), QList<int>({ 3, -8, 5 }));
        QVERIFY(!m_page->isChanged());
    }
};

// Runs each private slot in turn with init before and cleanup after it, and runs each _data row as
// a separate pass.
QTEST_MAIN(TestPageRoutes)
#include "tst_pageroutes.moc"
