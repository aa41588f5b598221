// The simple geozones tree: its shape from the cache and from the client's
// lists, checks, the filter and the only-checked switch.
#include "geozones/simplegeozoneswidget.h"
#include "temporarycache.h"

#include <QAbstractItemModelTester>
#include <QCheckBox>
#include <QLineEdit>
#include "geozonejson.h"

#include <QJsonObject>
#include <QtTest>

namespace {
// The tree as the proxy shows it: "name(id)[children]" joined by ",", with
// "+" before a checked and "~" before a partially checked item.
QString dump(const QAbstractItemModel& model, const QModelIndex& parent = QModelIndex())
{
    // Recurses depth-first, so each item is written before its children and the proxy's row order
    // is kept; the expected strings below depend on that order.
    QStringList items;
    for (int row = 0; row < model.rowCount(parent); ++row) {
        const QModelIndex index = model.index(row, 0, parent);
        const QVariant check = index.data(Qt::CheckStateRole);
        // Check states 2 and 1 are Qt::Checked and Qt::PartiallyChecked. An invalid variant, as
        // from a model that is not checkable, reads as 0 and adds no mark.
        QString text = check.toInt() == 2 ? QStringLiteral("+")
            : check.toInt() == 1          ? QStringLiteral("~")
                                          : QString();
        // Role 256 is Qt::UserRole and carries the id. As the expected strings show, geozones
        // carry their own id, groups their id negated, and the root 0.
        text += index.data().toString() + QLatin1Char('(') + index.data(256).toString()
            + QLatin1Char(')');
        // Brackets appear only for items that have rows, so an empty group prints as a bare name.
        if (model.rowCount(index) > 0)
            text += QLatin1Char('[') + dump(model, index) + QLatin1Char(']');
        items << text;
    }
    return items.join(QLatin1Char(','));
}

} // namespace

// Each slot builds its own model, view or widget over the two lists below, so no tree passes from
// one test to the next.
class TestSimpleGeozones : public QObject
{
    Q_OBJECT

    QList<QJsonObject> m_groups { groupJson(1, "A", 0), groupJson(2, "A1", 1),
        groupJson(3, "A1a", 2), groupJson(4, "A2", 1), groupJson(5, "B", 0) };
    // Geozone 13 names group 99, which is absent, and 12 has group 0, so both end at the top
    // level. Ids 14 and 15 share the name z14 in different groups, so only the id tells them
    // apart.
    QList<QJsonObject> m_geozones { geozoneJson(10, "z10", 3), geozoneJson(11, "z11", 4),
        geozoneJson(12, "z12", 0), geozoneJson(13, "z13", 99), geozoneJson(14, "z14", 5),
        geozoneJson(15, "z14", 1) };

    // Groups must load before geozones. treeFromTheCache shows that loadGroups rebuilds the tree
    // from groups alone, so calling it second would drop the geozones.
    void fillFromLists(SimpleGeozonesTreeModel& model, bool checkable)
    {
        model.setCheckable(checkable);
        model.setGroupsJson(&m_groups);
        model.setGeozonesJson(&m_geozones);
        model.loadGroups();
        model.loadGeozones();
    }

private slots:
    // Inside a group, its subgroups come before its geozones: A lists A1 and A2 before z14(15). At
    // the top, geozones with no known group follow the groups.
    void treeFromLists()
    {
        SimpleGeozonesTreeView view;
        // The tester watches every signal while the tree is filled and reports any broken model
        // rule as a test failure.
        QAbstractItemModelTester tester(
            &view.model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        fillFromLists(view.model, false);
        QCOMPARE(dump(view.model),
            QStringLiteral("Все геозоны(0)[A(-1)[A1(-2)[A1a(-3)[z10(10)]],A2(-4)[z11(11)],z14(15)],"
                           "B(-5)[z14(14)],z12(12),z13(13)]"));
        // Role 257 tells the kinds of item apart, and the root counts as a group.
        QCOMPARE(view.model.data(view.model.index(0, 0), 257).toString(), QStringLiteral("group"));
        // A model left uncheckable gives no check state at all, not Qt::Unchecked.
        QVERIFY(!view.model.data(view.model.index(0, 0), Qt::CheckStateRole).isValid());
    }

    void treeFromTheCache()
    {
        TemporaryCache cache;
        QVERIFY(cache.isValid());
        // Group 3 names parent 77, which is absent. It does not appear in the tree, and its
        // geozone В lands at the top beside А, whose group is NULL.
        QVERIFY(
            cache.exec(QStringLiteral("insert into geozones_groups (id, name, id_parent) values "
                                      "(1, 'Склады', NULL), (2, 'Север', 1), (3, 'Сирота', 77)")));
        QVERIFY(cache.exec(
            QStringLiteral("insert into geozones (id, name, id_group) values "
                           "(10, 'Б', 2), (11, 'А', NULL), (12, 'В', 3), (13, 'Г', 1)")));
        SimpleGeozonesTreeModel model(cache.database());
        QAbstractItemModelTester tester(
            &model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.loadGroups();
        model.loadGeozones();
        QCOMPARE(dump(model),
            QStringLiteral("Все геозоны(0)[Склады(-1)[Север(-2)[Б(10)],Г(13)],А(11),В(12)]"));
        // Groups alone, as the group chooser loads them.
        model.loadGroups();
        // After this reload Север has no rows, so it prints without brackets, and the orphan group
        // 3 stays out here too.
        QCOMPARE(dump(model), QStringLiteral("Все геозоны(0)[Склады(-1)[Север(-2)]]"));
    }

    void groupGeozonesSplitByOthersStayInTheirGroup()
    {
        // Sorted by name, a group's geozones may come apart, with geozones
        // of no group or of a missing group between them.
        const QList<QJsonObject> groups { groupJson(1, "Склады", 0) };
        const QList<QJsonObject> geozones { geozoneJson(8, "Ворота", 1), geozoneJson(7, "Выезд", 0),
            geozoneJson(6, "Двор", 99), geozoneJson(3, "Склад", 1) };
        SimpleGeozonesTreeModel model;
        model.setGroupsJson(&groups);
        model.setGeozonesJson(&geozones);
        model.loadGroups();
        model.loadGeozones();
        // Двор names group 99, which is absent, so it joins Выезд at the top. Ворота and Склад
        // still meet under Склады.
        QCOMPARE(dump(model),
            QStringLiteral("Все геозоны(0)[Склады(-1)[Ворота(8),Склад(3)],Выезд(7),Двор(6)]"));
    }

    // A model with neither a database nor lists loads nothing, not even the root row.
    void withoutSourceNothingChanges()
    {
        SimpleGeozonesTreeModel model;
        model.loadGroups();
        model.loadGeozones();
        QCOMPARE(model.rowCount(), 0);
        fillFromLists(model, false);
        // With the database cleared, loadGroups still yields the one root row built from the
        // lists.
        model.setDatabase(nullptr);
        model.loadGroups();
        QCOMPARE(model.rowCount(), 1);
    }

    // The set column goes to setCheckedIds. The geozones column is what checkedIds(true) then
    // returns, and the all column is what checkedIds(false) returns.
    void checks_data()
    {
        QTest::addColumn<QList<int>>("set");
        QTest::addColumn<QList<int>>("geozones");
        QTest::addColumn<QList<int>>("all");
        QTest::newRow("nothing") << QList<int>() << QList<int>() << QList<int>();
        // The only geozone of A2 checks A2, which stands for it.
        QTest::newRow("one geozone") << QList<int> { 11 } << QList<int> { 11 } << QList<int> { -4 };
        QTest::newRow("a group") << QList<int> { -5 } << QList<int> { 14 } << QList<int> { -5 };
        // Checking the root gives every geozone in tree order, with z15 under A before z14 under
        // B, not in id order.
        QTest::newRow("everything") << QList<int> { 0 } << QList<int> { 10, 11, 15, 14, 12, 13 }
                                    << QList<int> { 0, -2, 10, -4, 15, -5, 12, 13 };
        // Id 777 matches no item and is skipped, without affecting 12.
        QTest::newRow("unknown id")
            << QList<int> { 777, 12 } << QList<int> { 12 } << QList<int> { 12 };
    }
    void checks()
    {
        QFETCH(QList<int>, set);
        QFETCH(QList<int>, geozones);
        QFETCH(QList<int>, all);
        SimpleGeozonesTreeModel model;
        QAbstractItemModelTester tester(
            &model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        fillFromLists(model, true);
        model.setCheckedIds(set);
        QCOMPARE(model.checkedIds(true), geozones);
        QCOMPARE(model.checkedIds(false), all);
        // What the reports store gives the same checks back.
        model.setCheckedIds({});
        model.setCheckedIds(all);
        QCOMPARE(model.checkedIds(true), geozones);
    }

    void notCheckableIgnoresChecks()
    {
        SimpleGeozonesTreeModel model;
        fillFromLists(model, false);
        // Even the root id 0 checks nothing in a model that was not made checkable.
        model.setCheckedIds({ 0 });
        QVERIFY(model.checkedIds(false).isEmpty());
    }

    void uncheckingOneMakesTheGroupPartial()
    {
        SimpleGeozonesTreeModel model;
        fillFromLists(model, true);
        // A2 and z15 are checked but A1 is not, so A is only partly checked.
        model.setCheckedIds({ -4, 15 });
        QVERIFY(dump(model).contains(QStringLiteral("~A(-1)")));
        model.setCheckedIds({ -1 });
        QVERIFY(dump(model).contains(QStringLiteral("+A(-1)")));
        // The edit is made on the source tree, with z15 found by its id in role 256, to show that
        // the proxy's parent state follows changes made below it.
        const QModelIndex z15 = model.sourceTree()->indexesByData(15, 256).first();
        model.sourceTree()->setData(z15, 0, Qt::CheckStateRole);
        QVERIFY(dump(model).contains(QStringLiteral("~A(-1)")));
    }

    void search_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("tree");
        // An empty expected tree means the dump must equal the unfiltered one.
        QTest::newRow("empty") << ""
                               << "";
        QTest::newRow("one name") << "z11"
                                  << "Все геозоны(0)[A(-1)[A2(-4)[z11(11)]]]";
        // The text is matched as a case-insensitive regular expression. Z1[02] matches z10 and
        // z12, and the groups holding z10 stay shown above it.
        QTest::newRow("case-insensitive groups stay above")
            << "Z1[02]"
            << "Все геозоны(0)[A(-1)[A1(-2)[A1a(-3)[z10(10)]]],z12(12)]";
        // z1( is not a valid expression, and the whole tree stays shown.
        QTest::newRow("not a valid expression") << "z1("
                                                << "";
    }
    void search()
    {
        QFETCH(QString, text);
        QFETCH(QString, tree);
        SimpleGeozonesWidget widget;
        fillFromLists(widget.view->model, false);
        const QString full = dump(widget.view->model);
        // The dump is taken right after setText, so the filter applies without waiting for the
        // event loop.
        widget.findChild<QLineEdit*>(QStringLiteral("edSearch"))->setText(text);
        QCOMPARE(dump(widget.view->model), tree.isEmpty() ? full : tree);
    }

    void onlyCheckedSurvivesReloads()
    {
        SimpleGeozonesWidget widget;
        widget.setCheckable(true);
        // Making the widget checkable shows the checked-only box.
        QVERIFY(!widget.findChild<QCheckBox*>(QStringLiteral("chBoxCheckedOnly"))->isHidden());
        widget.view->model.setGroupsJson(&m_groups);
        widget.view->model.setGeozonesJson(&m_geozones);
        widget.reload(true);
        // 11 is the only geozone of A2 and 14 the only one of B. Both groups therefore read as
        // fully checked, while A and the root read as partly checked.
        widget.view->model.setCheckedIds({ 11, 14 });
        widget.findChild<QCheckBox*>(QStringLiteral("chBoxCheckedOnly"))->setChecked(true);
        const QString shown
            = QStringLiteral("~Все геозоны(0)[~A(-1)[+A2(-4)[+z11(11)]],+B(-5)[+z14(14)]]");
        QCOMPARE(dump(widget.view->model), shown);
        // Reloading keeps both the box state and the checks.
        widget.reload(true);
        QVERIFY(widget.findChild<QCheckBox*>(QStringLiteral("chBoxCheckedOnly"))->isChecked());
        QCOMPARE(dump(widget.view->model), shown);
        // Here reload(false) leaves the view empty, unlike reload(true).
        widget.reload(false);
        QCOMPARE(dump(widget.view->model), QString());
    }

    void currentItem()
    {
        SimpleGeozonesTreeView view;
        // Before any data is loaded, setCurrentId finds nothing and leaves no current index.
        view.setCurrentId(5);
        QVERIFY(!view.currentIndex().isValid());
        fillFromLists(view.model, false);
        view.setCurrentId(-4);
        QCOMPARE(view.currentIndex().data(256).toInt(), -4);
        // An id that matches nothing falls back to the root, id 0.
        view.setCurrentId(12345);
        QCOMPARE(view.currentIndex().data(256).toInt(), 0);
        // Reloading keeps the current item and the expanded ones.
        view.setCurrentId(11);
        view.expand(view.model.index(0, 0));
        // expandedIds returns the ids of the opened items, here at least the root's 0.
        const QList<QVariant> expanded = view.expandedIds();
        QVERIFY(expanded.contains(0));
        view.reload(true);
        QCOMPARE(view.currentIndex().data(256).toInt(), 11);
        // (making the current item visible may open more of the tree)
        for (const QVariant& id : expanded)
            QVERIFY(view.expandedIds().contains(id));
    }

    void clearKeepsTheTree()
    {
        SimpleGeozonesTreeView view;
        view.model.setCheckable(true);
        view.model.setGroupsJson(&m_groups);
        view.model.setGeozonesJson(&m_geozones);
        view.reload(true);
        view.model.setCheckedIds({ 12 });
        const QString before = dump(view.model);
        // clear leaves the rows and the check on 12 as they were.
        view.clear();
        QCOMPARE(dump(view.model), before);
    }
};

QTEST_MAIN(TestSimpleGeozones)
#include "tst_simplegeozones.moc"
