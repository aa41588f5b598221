// The route points dialog: filling from ids, the add/remove buttons on the
// tree's current item, reordering by a drop between rows, Ok and Cancel.
#include "geozones/dialogrouteeditor.h"
#include "geozones/simplegeozonestreeview.h"

#include <QAbstractItemModelTester>
#include "geozonejson.h"

#include <QJsonObject>
#include <QListView>
#include <QMimeData>
#include <QPointer>
#include <QPushButton>
#include <QDialogButtonBox>
#include <QtTest>

// Each test builds its own dialog over the same group list and geozone list; geozone ids 3, 8 and
// 5 exist, so ids 99 and 98 match nothing.
class TestDialogRouteEditor : public QObject
{
    Q_OBJECT

    QList<QJsonObject> m_groups { groupJson(1, "Склады", 0) };
    QList<QJsonObject> m_geozones { geozoneJson(3, "Склад 3", 1), geozoneJson(8, "Ворота 8", 1),
        geozoneJson(5, "Пост 5", 0) };

    // The dialog gets pointers to the fixture's member lists, so the fixture must outlive it; the
    // caller owns the returned dialog and deletes it.
    DialogRouteEditor* makeDialog(const QList<int>& points)
    {
        auto* dialog = new DialogRouteEditor;
        dialog->setGeozoneLists(&m_groups, &m_geozones);
        dialog->setRoutePoints(points);
        dialog->connectButtons();
        return dialog;
    }
    static QListView* list(DialogRouteEditor* dialog)
    {
        return dialog->findChild<QListView*>(QStringLiteral("listRoutePoints"));
    }
    // Renders each row as display text, '=', the role-257 value, then '!' plus the foreground
    // colour name if one is set, and '+icon' if a decoration icon exists; for example, the point
    // -8 reads 'Ворота 8=-8!#ff0000+icon'.
    static QStringList rows(DialogRouteEditor* dialog)
    {
        QStringList texts;
        const QAbstractItemModel* model = list(dialog)->model();
        for (int row = 0; row < model->rowCount(); ++row) {
            const QModelIndex index = model->index(row, 0);
            QString text = index.data().toString() + QLatin1Char('=') + index.data(257).toString();
            if (index.data(Qt::ForegroundRole).isValid())
                text += QLatin1Char('!')
                    + index.data(Qt::ForegroundRole).value<QBrush>().color().name();
            if (!index.data(Qt::DecorationRole).value<QIcon>().isNull())
                text += QStringLiteral("+icon");
            texts << text;
        }
        return texts;
    }
    static void click(DialogRouteEditor* dialog, const char* name)
    {
        dialog->findChild<QPushButton*>(QLatin1String(name))->click();
    }
    // Makes current the first tree item, searched recursively from the top row, whose role-256
    // value equals id; a failed QVERIFY returns only from this helper, so the calling test goes on
    // with the failure recorded.
    static void setCurrent(DialogRouteEditor* dialog, int id)
    {
        const QAbstractItemModel& model = dialog->tree()->model;
        const QModelIndexList hits
            = model.match(model.index(0, 0), 256, id, 1, Qt::MatchExactly | Qt::MatchRecursive);
        QVERIFY(!hits.isEmpty());
        dialog->tree()->setCurrentIndex(hits.first());
    }
    // Reads routePoints() inside the accepted handler, while the dialog still exists. The
    // immediately called lambda lets QVERIFY return from itself rather than from this
    // value-returning function.
    static QList<int> pressOk(DialogRouteEditor* dialog)
    {
        QList<int> taken;
        bool accepted = false;
        connect(dialog, &QDialog::accepted, dialog, [&] {
            accepted = true;
            taken = dialog->routePoints();
        });
        dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
        [&] { QVERIFY(accepted); }();
        return taken;
    }

private slots:
    void formAndTitle()
    {
        // QPointer lets the test watch for the deferred self-deletion after reject.
        QPointer<DialogRouteEditor> dialog = makeDialog({});
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Точки маршрута"));
        QVERIFY(dialog->isModal());
        QVERIFY(dialog->isAncestorOf(dialog->tree()));
        for (const char* name :
            { "btnRouteAddGeozone", "btnRouteAddExcludeGeozone", "btnRouteRemoveGeozone" })
            QVERIFY2(!dialog->findChild<QPushButton*>(QLatin1String(name))->icon().isNull(), name);
        dialog->reject();
        QTRY_VERIFY(dialog.isNull()); // finished -> deleted later
    }

    // A positive id shows its geozone, a negative id shows the same geozone in red with an icon,
    // an unknown id gets a placeholder that keeps the id, and 0 shows all geozones; routePoints
    // returns the ids unchanged and in order.
    void fillingFromIds()
    {
        QPointer<DialogRouteEditor> dialog = makeDialog({ 3, -8, 99, -98, 0 });
        // The tester checks the list model's consistency for as long as it stays in scope.
        QAbstractItemModelTester tester(
            list(dialog)->model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        QCOMPARE(rows(dialog),
            QStringList({ "Склад 3=3", "Ворота 8=-8!#ff0000+icon", "Нет данных: ID 99=99",
                "Нет данных: ID -98=-98", "Все геозоны=0" }));
        QCOMPARE(dialog->routePoints(), QList<int>({ 3, -8, 99, -98, 0 }));
        delete dialog;
    }

    // Each row clicks add, add-exclude and add again. Only a geozone as the current item appends
    // anything, giving +5, -5 and +5 after the starting 3.
    void addButtons_data()
    {
        QTest::addColumn<int>("current"); // -1: no current item
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("no current item") << -1 << QStringList({ "Склад 3=3" });
        QTest::newRow("all geozones") << 0 << QStringList({ "Склад 3=3" });
        QTest::newRow("a group") << -2 << QStringList({ "Склад 3=3" });
        QTest::newRow("a geozone")
            << 5 << QStringList({ "Склад 3=3", "Пост 5=5", "Пост 5=-5!#ff0000+icon", "Пост 5=5" });
    }
    void addButtons()
    {
        QFETCH(int, current);
        QFETCH(QStringList, expected);
        DialogRouteEditor* dialog = makeDialog({ 3 });
        // -2 is this table's code for the group, which is looked up by the role value -1.
        if (current == -2)
            setCurrent(dialog, -1); // the group "Склады" carries minus its id
        else if (current >= 0)
            setCurrent(dialog, current);
        click(dialog, "btnRouteAddGeozone");
        click(dialog, "btnRouteAddExcludeGeozone");
        click(dialog, "btnRouteAddGeozone");
        QCOMPARE(rows(dialog), expected);
        delete dialog;
    }

    // Ok returns the rows in order, duplicates included. Cancel emits no accepted signal and
    // leaves the points as given, even with every row selected.
    void okReturnsListOrderAndCancelKeeps()
    {
        DialogRouteEditor* dialog = makeDialog({ 3 });
        setCurrent(dialog, 8);
        click(dialog, "btnRouteAddGeozone");
        click(dialog, "btnRouteAddGeozone");
        QCOMPARE(pressOk(dialog), QList<int>({ 3, 8, 8 }));
        delete dialog;

        dialog = makeDialog({ 3, -8 });
        click(dialog, "btnRouteRemoveGeozone"); // nothing selected: nothing goes
        list(dialog)->selectAll();
        bool accepted = false;
        connect(dialog, &QDialog::accepted, [&] { accepted = true; });
        dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Cancel)->click();
        QVERIFY(!accepted);
        QCOMPARE(dialog->routePoints(), QList<int>({ 3, -8 }));
        delete dialog;
    }

    // One click removes every selected row: rows 0, 2 and 3 go together and leave only -8. With
    // nothing selected, the first click removes nothing.
    void removeSelected()
    {
        DialogRouteEditor* dialog = makeDialog({ 3, -8, 5, 99 });
        QListView* view = list(dialog);
        click(dialog, "btnRouteRemoveGeozone");
        QCOMPARE(rows(dialog).size(), 4);
        view->selectionModel()->select(view->model()->index(0, 0), QItemSelectionModel::Select);
        view->selectionModel()->select(view->model()->index(2, 0), QItemSelectionModel::Select);
        view->selectionModel()->select(view->model()->index(3, 0), QItemSelectionModel::Select);
        click(dialog, "btnRouteRemoveGeozone");
        QCOMPARE(rows(dialog), QStringList({ "Ворота 8=-8!#ff0000+icon" }));
        view->selectAll();
        click(dialog, "btnRouteRemoveGeozone");
        // Removing the last row leaves an empty route, and Ok returns it as an empty list.
        QCOMPARE(pressOk(dialog), QList<int>());
        delete dialog;
    }

    // Rows can be dragged but not dropped on or edited, and the root accepts drops only, so a drop
    // can land only between rows.
    void dropBetweenRowsOnly()
    {
        DialogRouteEditor* dialog = makeDialog({ 3, -8, 5 });
        QAbstractItemModel* model = list(dialog)->model();
        const QModelIndex last = model->index(2, 0);
        QVERIFY(!(model->flags(last) & Qt::ItemIsEditable));
        QVERIFY(!(model->flags(last) & Qt::ItemIsDropEnabled));
        QVERIFY(model->flags(last) & Qt::ItemIsDragEnabled);
        QCOMPARE(model->flags(QModelIndex()), Qt::ItemFlags(Qt::ItemIsDropEnabled));

        // The view drops only where the flags allow (the root, between rows); this is
        // what it does for an internal move of the last row to the top.
        QScopedPointer<QMimeData> data(model->mimeData({ last }));
        // A drop at row 0 of the root inserts a copy of row 2 at the top, which shifts the
        // original down to row 3.
        QVERIFY(model->dropMimeData(data.data(), Qt::MoveAction, 0, 0, QModelIndex()));
        // After a MoveAction drop the view removes the source row itself; this removal does it by
        // hand and leaves 5, 3, -8.
        model->removeRow(3);
        QCOMPARE(pressOk(dialog), QList<int>({ 5, 3, -8 }));
        delete dialog;
    }
};

QTEST_MAIN(TestDialogRouteEditor)
#include "tst_dialogrouteeditor.moc"
