/*
 * Checks QmlTreeModel, which holds a tree as a flat list in depth-first row order, and
 * QmlTreeProxyModel over it. The cases cover where appends and inserts place rows, how expand and
 * collapse set the shown and collapsed flags, and filters with a bottom-up pass over parents. They
 * also cover the current item and multiselection, tag lookups compared against a linear scan, and
 * silent builds that notifyRowsInserted announces later. Most cases build trees through
 * TreeFixture, whose names double as tags, so expected results read as lists of names. Two cases
 * run QAbstractItemModelTester over the model and proxy.
 */
#include "qmltreemodel.h"
#include "qmltreeproxymodel.h"
#include "treefixture.h"

#include <QAbstractItemModelTester>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QtTest>

namespace {
// A filter keeps an item when it returns true, so this one keeps every item whose name is not in
// names; the list is captured by value, so a braced temporary such as rejectNames({ "A" }) stays
// valid inside it.
QmlTreeModel::Filter rejectNames(const QStringList& names)
{
    return [names](const QmlTreeModelItem* item) { return !names.contains(item->name()); };
}
} // namespace

class TestQmlTreeModel : public QObject
{
    Q_OBJECT
private slots:
    // C is added after H yet lands before it, because a child goes after the last descendant of
    // its parent rather than at the end of the list; new children start hidden under a collapsed
    // parent, while top rows are shown.
    void appendKeepsSubtreesTogether()
    {
        QmlTreeModel model;
        TreeFixture t(&model);
        t.add("G");
        t.add("A", "G");
        t.add("B", "G");
        t.add("H");
        t.add("C", "G");
        QCOMPARE(t.rowNames(), QStringList({ "G", "A", "B", "C", "H" }));
        // The fixture makes each tag equal to the name, so TagRole at each row must give the same
        // text as rowNames at that row.
        for (int row = 0; row < model.rowCount(); ++row)
            QCOMPARE(
                model.index(row, 0).data(QmlTreeModel::TagRole).toString(), t.rowNames().at(row));
        QCOMPARE(t["G"]->children(), QList<QmlTreeModelItem*>({ t["A"], t["B"], t["C"] }));
        for (const char* name : { "A", "B", "C" })
            QVERIFY2(!t[name]->shown, name);
        QVERIFY(t["G"]->shown && t["H"]->shown);

        // Opening G clears its collapsed flag and shows all three of its direct children.
        model.expandRow(t.indexOf("G"));
        for (const char* name : { "A", "B", "C" })
            QVERIFY2(t[name]->shown, name);
        QVERIFY(!t["G"]->collapsed);
    }

    // Each append searches the parent's descendants for their end: y goes under G1 after S and x,
    // and z under S after x, giving T, G1, S, x, z, y, G2.
    void appendUnderNestedGroupGoesAfterWholeSubtree()
    {
        QmlTreeModel model;
        TreeFixture t(&model);
        t.add("T");
        t.add("G1", "T");
        t.add("S", "G1");
        t.add("x", "S");
        t.add("G2", "T");
        t.add("y", "G1"); // after S's subtree, before G2
        t.add("z", "S"); // after x, before y
        QCOMPARE(t.rowNames(), QStringList({ "T", "G1", "S", "x", "z", "y", "G2" }));
    }

    void expandShowsOneLevelAndCollapseClosesSubgroups()
    {
        QmlTreeModel model;
        TreeFixture t(&model);
        t.add("G");
        t.add("A", "G");
        t.add("S", "G");
        t.add("X", "S");
        t.add("B", "G");

        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        // One dataChanged spans rows 0 to 4, from G through B, rather than one signal per child.
        model.expandRow(t.indexOf("G"));
        QCOMPARE(changed.count(), 1);
        QCOMPARE(changed.at(0).at(0).toModelIndex().row(), 0);
        QCOMPARE(changed.at(0).at(1).toModelIndex().row(), 4);
        QVERIFY(t["A"]->shown && t["S"]->shown && t["B"]->shown);
        // Expanding shows a single level only, so X stays hidden under S, which is still closed.
        QVERIFY(!t["X"]->shown);

        model.expandRow(t.indexOf("G")); // already open: nothing
        QCOMPARE(changed.count(), 1);

        model.expandRow(t.indexOf("S"));
        QVERIFY(t["X"]->shown);

        changed.clear();
        // Closing G also sets S collapsed and hides X, although S had been opened.
        model.collapseRow(t.indexOf("G"));
        QVERIFY(t["G"]->collapsed && t["S"]->collapsed);
        for (const char* name : { "A", "S", "X", "B" })
            QVERIFY2(!t[name]->shown, name);
        QCOMPARE(changed.count(), 2); // the subgroup announces its own collapse

        model.expandRow(t.indexOf("G"));
        QVERIFY(t["S"]->shown);
        QVERIFY(!t["X"]->shown); // the subgroup came back closed
        // CollapsedRole reads the same flag through data(), here true for S after its parent
        // closed.
        QCOMPARE(
            model.index(t.indexOf("S").row(), 0).data(QmlTreeModel::CollapsedRole), QVariant(true));
    }

    // Invalid indexes are ignored; a leaf has no children to show, yet opening it still sends one
    // dataChanged.
    void expandAndCollapseIgnoreBadIndexes()
    {
        QmlTreeModel model;
        model.expandRow(QModelIndex());
        model.collapseRow(QModelIndex());
        model.appendItem(new QmlTreeModelItem(1, "a"));
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        model.expandRow(model.index(0, 0)); // a leaf opens without harm
        QCOMPARE(changed.count(), 1);
    }

    // The tree is T > G > {A, B}; each row gives the names rejected, whether the parent pass runs
    // and the names expected to end up filtered out.
    void filtersAndParentPass_data()
    {
        QTest::addColumn<QStringList>("rejected");
        QTest::addColumn<bool>("filterEmptyParents");
        QTest::addColumn<QStringList>("filteredOut");
        QTest::newRow("one leaf") << QStringList { "A" } << true << QStringList { "A" };
        // With both leaves rejected, G has nothing visible and the parent pass marks it too; T is
        // left alone, as every top row is.
        QTest::newRow("all leaves, parent pass")
            << QStringList { "A", "B" } << true << QStringList { "A", "B", "G" };
        QTest::newRow("all leaves, no parent pass")
            << QStringList { "A", "B" } << false << QStringList { "A", "B" };
        QTest::newRow("none") << QStringList {} << true << QStringList {};
        // A filter never judges a group itself.
        QTest::newRow("group name") << QStringList { "G" } << true << QStringList {};
    }
    void filtersAndParentPass()
    {
        QFETCH(QStringList, rejected);
        QFETCH(bool, filterEmptyParents);
        QFETCH(QStringList, filteredOut);
        QmlTreeModel model;
        TreeFixture t(&model);
        t.add("T");
        t.add("G", "T");
        t.add("A", "G");
        t.add("B", "G");
        // filterEmptyParents is a public field, set directly before the filters run.
        model.filterEmptyParents = filterEmptyParents;
        model.addFilter(rejectNames(rejected));
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        model.applyFilters();
        for (const char* name : { "T", "G", "A", "B" })
            QCOMPARE(t[name]->filteredOut, filteredOut.contains(name));
        // Whatever the data row, applyFilters sends one dataChanged, ending at row 3, the last of
        // the four rows.
        QCOMPARE(changed.count(), 1);
        QCOMPARE(changed.at(0).at(1).toModelIndex().row(), 3);
        // Row 0 is T, which is kept in every data row; FilteredOutRole gives the flag through
        // data().
        QVERIFY(!model.index(0, 0).data(QmlTreeModel::FilteredOutRole).toBool());
    }

    // G2 loses its only leaf, which leaves G1 with nothing visible, so groups must be settled from
    // the deepest up for G1 to be marked; G3 keeps one leaf and stays.
    void parentPassSettlesNestedGroupsBottomUp()
    {
        QmlTreeModel model;
        TreeFixture t(&model);
        t.add("T");
        t.add("G1", "T");
        t.add("G2", "G1");
        t.add("leaf", "G2");
        t.add("G3", "T");
        t.add("kept", "G3");
        model.addFilter(rejectNames({ "leaf" }));
        model.applyFilters();
        QVERIFY(t["G2"]->filteredOut);
        QVERIFY(t["G1"]->filteredOut);
        QVERIFY(!t["G3"]->filteredOut);

        // Filters are re-run from scratch: clearing them brings all back.
        model.clearFilters();
        model.applyFilters();
        for (const char* name : { "G1", "G2", "leaf" })
            QVERIFY2(!t[name]->filteredOut, name);
    }

    // A is rejected, so T has no visible child, yet T keeps filteredOut false.
    void topRowIsNeverJudgedByParentPass()
    {
        QmlTreeModel model;
        TreeFixture t(&model);
        t.add("T");
        t.add("A", "T");
        model.addFilter(rejectNames({ "A" }));
        model.applyFilters();
        QVERIFY(t["A"]->filteredOut);
        QVERIFY(!t["T"]->filteredOut);
    }

    // Filters run in the order added and stop at the first one that rejects, so the second filter
    // is called for B only.
    void leafRejectedByFirstFilterNeverReachesSecond()
    {
        QmlTreeModel model;
        TreeFixture t(&model);
        t.add("A");
        t.add("B");
        QStringList seenBySecond;
        model.addFilter(rejectNames({ "A" }));
        model.addFilter([&seenBySecond](const QmlTreeModelItem* item) {
            seenBySecond << item->name();
            return true;
        });
        model.applyFilters();
        QCOMPARE(seenBySecond, QStringList({ "B" }));
        QVERIFY(t["A"]->filteredOut);
    }

    // Rows are G, A, C, F, so C is row 2; choosing it opens G, shows C and sends one
    // currentItemChanged.
    void setCurrentItemByTagExpandsTheWay()
    {
        QmlTreeModel model;
        TreeFixture t(&model);
        t.add("G");
        t.add("A", "G");
        t.add("C", "G");
        t.add("F");
        model.addFilter(rejectNames({ "F" }));
        model.applyFilters();
        QSignalSpy current(&model, &QmlTreeModel::currentItemChanged);

        // QString keeps the query a string, matching the fixture's string tags.
        model.setCurrentItemByTag(QString("C"));
        QCOMPARE(model.currentItem(), t["C"]);
        QCOMPARE(model.currentIndex().row(), 2);
        QVERIFY(!t["G"]->collapsed);
        QVERIFY(t["C"]->shown);
        QCOMPARE(current.count(), 1);

        // A filtered-out tag and an unknown tag both leave C as the current item and emit nothing.
        model.setCurrentItemByTag(QString("F")); // filtered out
        model.setCurrentItemByTag(QString("nope"));
        QCOMPARE(model.currentItem(), t["C"]);
        QCOMPARE(current.count(), 1);
    }

    // O lies two levels down, so both T and G must be opened for O to be shown.
    void setCurrentItemByTagOpensEveryHiddenLevel()
    {
        QmlTreeModel model;
        TreeFixture t(&model);
        t.add("T");
        t.add("G", "T");
        t.add("O", "G");
        model.setCurrentItemByTag(QString("O"));
        QVERIFY(!t["T"]->collapsed && !t["G"]->collapsed);
        QVERIFY(t["G"]->shown && t["O"]->shown);
    }

    void setCurrentItemSignals()
    {
        QmlTreeModel model;
        TreeFixture t(&model);
        t.add("A");
        QSignalSpy program(&model, &QmlTreeModel::currentItemChanged);
        QSignalSpy qml(&model, &QmlTreeModel::currentItemChangedQML);
        // Choosing the same item twice with false sends currentItemChanged only once.
        model.setCurrentItem(t["A"], false);
        model.setCurrentItem(t["A"], false);
        QCOMPARE(program.count(), 1);
        // With true, currentItemChangedQML fires on each of the two calls and currentItemChanged
        // gets nothing more.
        model.setCurrentItem(t["A"], true);
        model.setCurrentItem(t["A"], true);
        QCOMPARE(qml.count(), 2);
        QCOMPARE(program.count(), 1);
        // The copy's selfPointer leads back to the live row.
        QCOMPARE(model.currentItemCopy().selfPointer, t["A"]);
    }

    // An item that is not a row logs a warning with its tag 99, clears the current item and index,
    // and sends currentItemChanged once.
    void setCurrentItemOutsideTheRowsWarnsAndClears()
    {
        QmlTreeModel model;
        TreeFixture t(&model);
        t.add("A");
        model.setCurrentItem(t["A"], false);
        QmlTreeModelItem stranger(99, "s");
        QSignalSpy program(&model, &QmlTreeModel::currentItemChanged);
        // Registered before the call, so the expected warning is consumed rather than printed.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Item not found.*99"));
        model.setCurrentItem(&stranger, false);
        QVERIFY(!model.currentItem());
        QVERIFY(!model.currentIndex().isValid());
        QCOMPARE(program.count(), 1);
        // No current item: the copy stands for "none" with an invalid tag.
        QVERIFY(!model.currentItemCopy().tag().isValid());
    }

    // Removing the current, multiselected child clears both without a currentItemChanged, drops it
    // from its parent's children and from tag lookups, and sends one rowsRemoved.
    void removingCurrentItemLeavesNoneSilently()
    {
        QmlTreeModel model;
        TreeFixture t(&model);
        t.add("G");
        t.add("A", "G");
        model.setCurrentItem(t["A"], false);
        model.toggleMultiselected(t["A"]);
        QSignalSpy program(&model, &QmlTreeModel::currentItemChanged);
        QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
        QVERIFY(model.removeItem(t["A"]));
        // Drops the fixture's pointer, so t["A"] cannot hand back the removed item.
        t.forget("A");
        QVERIFY(!model.currentItem());
        QCOMPARE(program.count(), 0);
        QCOMPARE(removed.count(), 1);
        QVERIFY(model.multiselectedItems().isEmpty());
        QVERIFY(t["G"]->children().isEmpty());
        QVERIFY(!model.itemByTag(QString("A")));
        QCOMPARE(model.rowCount(), 1);
    }

    // Removal goes by pointer: a separate item with the same tag and name is not the row, so
    // removing it fails, as does removing nullptr, and the row stays.
    void removeItemOfStrangerReturnsFalse()
    {
        QmlTreeModel model;
        model.appendItem(new QmlTreeModelItem(1, "a"));
        QmlTreeModelItem stranger(1, "a");
        QVERIFY(!model.removeItem(&stranger));
        QVERIFY(!model.removeItem(nullptr));
        QCOMPARE(model.rowCount(), 1);
    }

    // State is i % 3 and kind is bus only at i == 4.
    void matchOnJsonRoleReturnsEveryRowWithAnyKey()
    {
        QmlTreeModel model;
        for (int i = 0; i < 6; ++i) {
            auto* item = new QmlTreeModelItem(i, QString("n%1").arg(i));
            item->setJsonValue("state", i % 3);
            item->setJsonValue("kind", i == 4 ? QString("bus") : QString("car"));
            model.appendItem(item);
        }
        QVariantMap wanted { { "state", 1 }, { "kind", "bus" } };
        // A map on JsonObjectRole matches rows whose JSON has any one of the pairs: state 1 gives
        // rows 1 and 4, kind bus gives row 4 again, so rows 1 and 4 come back although hits is 1.
        const QModelIndexList found
            = model.match(model.index(0, 0), QmlTreeModel::JsonObjectRole, wanted, 1);
        QList<int> rows;
        for (const QModelIndex& index : found)
            rows << index.row();
        QCOMPARE(rows, QList<int>({ 1, 4 }));

        // Other roles keep the ordinary behaviour, hit count included.
        QCOMPARE(model.match(model.index(0, 0), Qt::DisplayRole, "n", 2).size(), 2);
    }

    // Silent appends fill the item list but keep rowCount at 0; notifyRowsInserted(0, -1) then
    // announces rows 0 to 9 in a single rowsInserted.
    void silentBuildIsAnnouncedOnce()
    {
        QmlTreeModel model;
        for (int i = 0; i < 10; ++i)
            model.appendItem(new QmlTreeModelItem(i, QString::number(i)), nullptr, false);
        QCOMPARE(model.itemCount(), 10);
        QCOMPARE(model.rowCount(), 0); // views have not been told yet
        QVERIFY(model.itemByTag(7)); // lookups see every row at once
        QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
        model.notifyRowsInserted(0, -1);
        QCOMPARE(inserted.count(), 1);
        QCOMPARE(inserted.at(0).at(1).toInt(), 0);
        QCOMPARE(inserted.at(0).at(2).toInt(), 9);
        QCOMPARE(model.rowCount(), 10);
        model.notifyRowsInserted(0, -1); // nothing left to announce
        QCOMPARE(inserted.count(), 1);
    }

    void dataServesTheRoleTable()
    {
        QmlTreeModel model;
        TreeFixture t(&model);
        // Raw items rather than the fixture, to get the integer tags 7 and 8.
        auto* group = new QmlTreeModelItem(7, "G");
        model.appendItem(group);
        auto* child = new QmlTreeModelItem(8, "A");
        model.appendItem(child, group);
        model.toggleMultiselected(child);
        const QModelIndex g = model.index(0, 0);
        const QModelIndex a = model.index(1, 0);
        QCOMPARE(a.data(Qt::DisplayRole), QVariant(QString("A")));
        // TagRole gives the tag as text, so the integer 8 reads as "8".
        QCOMPARE(a.data(QmlTreeModel::TagRole), QVariant(QString("8")));
        // ParentRole and ItemRole give pointers as integers, with 0 for a top row that has no
        // parent.
        QCOMPARE(a.data(QmlTreeModel::ParentRole).toLongLong(),
            qlonglong(reinterpret_cast<quintptr>(group)));
        QCOMPARE(g.data(QmlTreeModel::ParentRole).toLongLong(), 0);
        QCOMPARE(a.data(QmlTreeModel::ItemRole).toLongLong(),
            qlonglong(reinterpret_cast<quintptr>(child)));
        QCOMPARE(g.data(QmlTreeModel::HasChildrenRole), QVariant(true));
        QCOMPARE(a.data(QmlTreeModel::HasChildrenRole), QVariant(false));
        // A group starts collapsed and its child hidden.
        QCOMPARE(g.data(QmlTreeModel::CollapsedRole), QVariant(true));
        QCOMPARE(a.data(QmlTreeModel::ShownRole), QVariant(false));
        QCOMPARE(a.data(QmlTreeModel::FilteredOutRole), QVariant(false));
        QCOMPARE(a.data(QmlTreeModel::MultiselectedRole), QVariant(true));
        QCOMPARE(a.data(QmlTreeModel::JsonObjectRole).toJsonObject().value("name"),
            QJsonValue(QString("A")));
        // An unknown role and an invalid index both give an invalid QVariant.
        QVERIFY(!a.data(Qt::UserRole + 77).isValid());
        QVERIFY(!model.data(QModelIndex(), Qt::DisplayRole).isValid());

        // setData reports success but leaves the name as it was.
        QVERIFY(model.setData(a, "ignored", Qt::DisplayRole));
        QCOMPARE(a.data(Qt::DisplayRole), QVariant(QString("A")));

        // Qt::UserRole is 256, so 257 is the first role of the model's own; exactly these six
        // roles have QML names, and the numbers between them are not in the table.
        const QHash<int, QByteArray> names = model.roleNames();
        QCOMPARE(names.size(), 6);
        QCOMPARE(names.value(257), QByteArray("tag"));
        QCOMPARE(names.value(258), QByteArray("parent"));
        QCOMPARE(names.value(260), QByteArray("hasChildren"));
        QCOMPARE(names.value(261), QByteArray("collapsed"));
        QCOMPARE(names.value(264), QByteArray("multiselected"));
        QCOMPARE(names.value(265), QByteArray("jsonObject"));
    }

    // The hash lookups must give exactly what a scan with QVariant equality
    // gives, whatever mix of tag types the rows hold.
    void tagLookupMatchesScan_data()
    {
        QTest::addColumn<QVariantList>("tags");
        QTest::addColumn<QVariantList>("queries");
        // Every data row uses the same mixed queries: ints, a qlonglong, strings that do and don't
        // spell 5, a double, a bool, a value past 32 bits, an invalid variant and an unsigned int.
        const QVariantList queries { 5, qlonglong(5), QString("5"), QString("05"), 5.0, true, 1,
            qlonglong(1) << 40, QString("x"), QVariant(), uint(5) };
        QTest::newRow("ints") << QVariantList { 1, 5, qlonglong(1) << 40, 5, -3 } << queries;
        QTest::newRow("strings") << QVariantList { "x", "5", "05", "x" } << queries;
        QTest::newRow("ints and strings") << QVariantList { "05", 5, "x", 1 } << queries;
        QTest::newRow("with a double") << QVariantList { 5.0, 1, 5 } << queries;
        QTest::newRow("with a bool") << QVariantList { true, 5 } << queries;
        QTest::newRow("with invalid") << QVariantList { QVariant(), 5, "x" } << queries;
        QTest::newRow("empty") << QVariantList {} << queries;
    }
    void tagLookupMatchesScan()
    {
        QFETCH(QVariantList, tags);
        QFETCH(QVariantList, queries);
        QmlTreeModel model;
        for (const QVariant& tag : tags)
            model.appendItem(new QmlTreeModelItem(tag, tag.toString()));
        // The reference result: the first row whose tag is equal under QVariant ==, or null if
        // none is.
        auto scan = [&model](const QVariant& query) -> QmlTreeModelItem* {
            for (int row = 0; row < model.itemCount(); ++row) {
                if (model.itemAt(row)->tag() == query)
                    return model.itemAt(row);
            }
            return nullptr;
        };
        auto check = [&]() {
            for (const QVariant& query : queries)
                QVERIFY2(model.itemByTag(query) == scan(query), qPrintable(query.toString()));
        };
        check();
        // Shift every row: an insert at the top and a removal in the middle.
        model.insertItem(new QmlTreeModelItem(5, "front"), 0, true);
        check();
        // Guards the empty data row, which has a single row after the insert and so no row 2.
        if (model.itemCount() > 2)
            model.removeItemAt(2);
        check();
        // Row 0 is the item inserted at the front, so its removal shifts every remaining row back
        // by one.
        model.removeItemAt(0);
        check();
    }

    // Thousands of rows with repeated tags, changed by appends, inserts and
    // removals in random places: every lookup must still agree with a scan.
    void lookupsMatchScanThroughManyChanges()
    {
        QmlTreeModel model;
        // A fixed seed makes every run take the same changes.
        QRandomGenerator random(20240601);
        auto check = [&model, &random]() {
            for (int i = 0; i < 200; ++i) {
                // About 3000 rows share 600 tag values, so most tags repeat and the lookup must
                // find the first of several rows.
                const int tag = int(random.bounded(600));
                int expected = -1;
                for (int row = 0; row < model.itemCount() && expected < 0; ++row) {
                    if (model.itemAt(row)->tag() == QVariant(tag))
                        expected = row;
                }
                // expected stays -1 when no row has the tag, and itemAt(-1) is null, so a miss
                // must give null as well.
                QCOMPARE(model.itemByTag(tag), model.itemAt(expected));
                // The same number as a qlonglong must find the same row.
                QCOMPARE(model.itemByTag(qlonglong(tag)), model.itemAt(expected));
            }
            // Every 37th row checks that indexOfItem still gives its true row after the shifts.
            for (int row = 0; row < model.itemCount(); row += 37)
                QCOMPARE(model.indexOfItem(model.itemAt(row)).row(), row);
        };
        // Built silently; lookups already see these rows, as in the silent-build case.
        for (int i = 0; i < 3000; ++i)
            model.appendItem(new QmlTreeModelItem(int(random.bounded(600)), "n"), nullptr, false);
        check();
        for (int round = 0; round < 20; ++round) {
            for (int i = 0; i < 30; ++i) {
                const int row = int(random.bounded(model.itemCount()));
                if (model.itemAt(row)->children().isEmpty())
                    model.removeItemAt(row);
            }
            for (int i = 0; i < 30; ++i) {
                auto* item = new QmlTreeModelItem(int(random.bounded(600)), "n");
                // Each round, a third of the new items go under a random existing row, a third are
                // inserted at a random row and a third are appended at the end.
                if (i % 3 == 0)
                    model.appendItem(item, model.itemAt(int(random.bounded(model.itemCount()))));
                else if (i % 3 == 1)
                    model.insertItem(item, int(random.bounded(model.itemCount())));
                else
                    model.appendItem(item);
            }
            check();
        }
    }

    // Equal tags find the first row: a qlonglong 5 inserted at row 0 wins for an int query, and
    // once it and first are removed, second is found.
    void duplicateTagsFindTheFirstRow()
    {
        QmlTreeModel model;
        auto* first = new QmlTreeModelItem(5, "first");
        auto* second = new QmlTreeModelItem(5, "second");
        model.appendItem(first);
        model.appendItem(second);
        QCOMPARE(model.itemByTag(5), first);
        auto* front = new QmlTreeModelItem(qlonglong(5), "front");
        model.insertItem(front, 0, true);
        QCOMPARE(model.itemByTag(5), front);
        model.removeItem(front);
        model.removeItem(first);
        QCOMPARE(model.itemByTag(5), second);
        QCOMPARE(model.itemCopyByTag(5).name(), QString("second"));
        // A copy for a tag that no row holds has an invalid tag.
        QVERIFY(!model.itemCopyByTag(6).tag().isValid());
    }

    // setItemJsonValue finds the row by tag, here row 2, and sends dataChanged for that row alone;
    // tag 9 matches nothing and sends nothing.
    void setItemJsonValueByTag()
    {
        QmlTreeModel model;
        for (int i = 0; i < 3; ++i)
            model.appendItem(new QmlTreeModelItem(i, QString::number(i)));
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        model.setItemJsonValue(2, "speed", 60);
        QCOMPARE(model.itemAt(2)->jsonValue("speed").toInt(), 60);
        QCOMPARE(changed.count(), 1);
        QCOMPARE(changed.at(0).at(0).toModelIndex().row(), 2);
        QCOMPARE(changed.at(0).at(1).toModelIndex().row(), 2);
        model.setItemJsonValue(9, "speed", 60);
        QCOMPARE(changed.count(), 1);
    }

    void multiselection()
    {
        QmlTreeModel model;
        TreeFixture t(&model);
        t.add("A");
        t.add("B");
        t.add("C");
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        model.toggleMultiselected(t["A"]);
        model.toggleMultiselected(t["C"]);
        // Multiselected items come back in the order they were toggled, A then C.
        QCOMPARE(model.multiselectedItems(), QList<QmlTreeModelItem*>({ t["A"], t["C"] }));
        model.toggleMultiselected(t["A"]);
        QVERIFY(!t["A"]->multiselected);
        QCOMPARE(model.multiselectedItems(), QList<QmlTreeModelItem*>({ t["C"] }));
        model.toggleMultiselected(t["B"]);
        changed.clear();
        // One dataChanged per selected item, here two, for B and C.
        model.clearMultiselection();
        QVERIFY(model.multiselectedItems().isEmpty());
        QVERIFY(!t["B"]->multiselected && !t["C"]->multiselected);
        QCOMPARE(changed.count(), 2);
    }

    // With a and b rejected, G is filtered out by the parent pass, yet collectSubtree keeps G and
    // leaves out only the filtered leaves, giving T, G, c; nullptr gives an empty list.
    void collectSubtreeSkipsFilteredLeaves()
    {
        QmlTreeModel model;
        TreeFixture t(&model);
        t.add("T");
        t.add("G", "T");
        t.add("a", "G");
        t.add("b", "G");
        t.add("c", "T");
        model.addFilter(rejectNames({ "a", "b" }));
        model.applyFilters();
        QList<QmlTreeModelItem*> subtree = QmlTreeModel::collectSubtree(t["T"]);
        QCOMPARE(subtree, QList<QmlTreeModelItem*>({ t["T"], t["G"], t["c"] }));
        QVERIFY(QmlTreeModel::collectSubtree(nullptr).isEmpty());
    }

    void insertItemPlacesFlatRows()
    {
        QmlTreeModel model;
        model.insertItem(new QmlTreeModelItem(1, "one"), 0, true);
        QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
        model.insertItem(new QmlTreeModelItem(2, "two"), 0, true);
        // A row past the end is appended, and rowsInserted reports its real row, 2.
        model.insertItem(new QmlTreeModelItem(3, "three"), 99, true); // past the end: appended
        QCOMPARE(model.itemAt(0)->name(), QString("two"));
        QCOMPARE(model.lastItem()->name(), QString("three"));
        QCOMPARE(inserted.at(0).at(1).toInt(), 0);
        QCOMPARE(inserted.at(1).at(1).toInt(), 2);
        // Rows out of range, past the end or negative, give null.
        QVERIFY(!model.itemAt(3) && !model.itemAt(-1));
        // Insertion sets selfPointer to the item itself.
        QCOMPARE(model.itemAt(0)->selfPointer, model.itemAt(0));
    }

    // The same pointer cannot become a second row: append and insert both return false once it is
    // in the model.
    void anItemIsNeverTwoRows()
    {
        QmlTreeModel model;
        auto* item = new QmlTreeModelItem(1, "a");
        QVERIFY(model.appendItem(item));
        QVERIFY(!model.appendItem(item));
        QVERIFY(!model.insertItem(item, 0));
        QCOMPARE(model.itemCount(), 1);
    }

    // Removing G leaves A as a row whose parent is null, so walking up from A stops there.
    void removingAGroupFirstLeavesChildrenWithoutDanglingParent()
    {
        QmlTreeModel model;
        TreeFixture t(&model);
        t.add("G");
        t.add("A", "G");
        model.removeItem(t["G"]);
        t.forget("G");
        QVERIFY(!t["A"]->parent);
        model.setCurrentItemByTag(QString("A")); // walks parents: must not crash
        QCOMPARE(model.currentItem(), t["A"]);
    }

    // The items leave the model as with clear(), in row order, and are the
    // caller's to delete.
    void takeItemsHandsTheRowsOver()
    {
        QmlTreeModel model;
        // The tester checks every signal that takeItems sends against the model's state.
        QAbstractItemModelTester tester(
            &model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        TreeFixture t(&model);
        t.add("G");
        t.add("A", "G");
        t.add("B");
        model.setCurrentItem(t["A"], false);
        QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
        // One modelReset empties the model; the items keep their parent links, so A still points
        // at G, and the caller must delete them.
        const QList<QmlTreeModelItem*> items = model.takeItems();
        QCOMPARE(reset.count(), 1);
        QCOMPARE(model.rowCount(), 0);
        QCOMPARE(model.itemCount(), 0);
        QVERIFY(!model.currentItem());
        QVERIFY(!model.itemByTag(QString("A")));
        QCOMPARE(items, (QList<QmlTreeModelItem*> { t["G"], t["A"], t["B"] }));
        QCOMPARE(items.at(1)->parent, items.at(0));
        QCOMPARE(items.at(1)->name(), QStringLiteral("A"));
        qDeleteAll(items);
    }

    // clear drops rows, the current item (sending currentItemChanged), multiselection and lookups
    // in one reset, but the filter added before still rejects B in a rebuilt tree.
    void clearResetsButKeepsFilters()
    {
        QmlTreeModel model;
        TreeFixture t(&model);
        t.add("A");
        t.add("B");
        model.addFilter(rejectNames({ "B" }));
        model.setCurrentItem(t["A"], false);
        model.toggleMultiselected(t["A"]);
        QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
        QSignalSpy program(&model, &QmlTreeModel::currentItemChanged);
        model.clear();
        QCOMPARE(reset.count(), 1);
        QCOMPARE(program.count(), 1);
        QCOMPARE(model.rowCount(), 0);
        QVERIFY(!model.currentItem());
        QVERIFY(model.multiselectedItems().isEmpty());
        QVERIFY(!model.itemByTag(QString("A")));
        QVERIFY(!model.lastItem());

        // A new fixture, since the old one holds pointers to cleared items.
        TreeFixture again(&model);
        again.add("A");
        again.add("B");
        model.applyFilters();
        QVERIFY(again["B"]->filteredOut);
    }

    // Every model and proxy under the model tester through one scripted run
    // of silent and announced appends, removals, filters and resets.
    void modelTesterStaysSilent()
    {
        QmlTreeModel model;
        QmlTreeProxyModel proxy;
        // The proxy is given its source before the testers start, so both testers watch it from
        // the first row on.
        proxy.setSourceModel(&model);
        QAbstractItemModelTester modelTester(
            &model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QAbstractItemModelTester proxyTester(
            &proxy, QAbstractItemModelTester::FailureReportingMode::QtTest);
        TreeFixture t(&model);

        t.add("T");
        t.add("G1", "T");
        t.add("a", "G1");
        t.add("G2", "T");
        t.add("b", "G2");
        t.add("c", "G1");
        model.expandRow(t.indexOf("T"));
        model.expandRow(t.indexOf("G1"));
        // The proxy lists only shown rows: with T and G1 open, b stays out under the closed G2.
        QCOMPARE(TreeFixture::proxyNames(proxy), QStringList({ "T", "G1", "a", "c", "G2" }));

        model.addFilter(rejectNames({ "a", "c" }));
        model.applyFilters();
        // Rejecting a and c leaves G1 with nothing visible, so the parent pass hides it as well.
        QCOMPARE(TreeFixture::proxyNames(proxy), QStringList({ "T", "G2" }));
        model.clearFilters();
        model.applyFilters();
        // Choosing b opens G2, so b joins the proxy.
        model.setCurrentItemByTag(QString("b"));
        QCOMPARE(TreeFixture::proxyNames(proxy), QStringList({ "T", "G1", "a", "c", "G2", "b" }));

        model.setItemJsonValue(QString("b"), "speed", 5);
        model.removeItem(t["c"]);
        t.forget("c");
        model.insertItem(new QmlTreeModelItem("flat", "flat"), 0, true);
        // Closing T hides everything beneath it, while the flat row inserted at 0 stays.
        model.collapseRow(t.indexOf("T"));
        QCOMPARE(TreeFixture::proxyNames(proxy), QStringList({ "flat", "T" }));
        proxy.refresh();

        // A rebuild the way large lists do it; the view is not told about
        // the rows until they are announced, filters applied before that.
        model.clear();
        TreeFixture big(&model);
        big.add("T", QString(), false);
        // 26 rows in all: T, five groups and four leaves under each group.
        for (int g = 0; g < 5; ++g) {
            const QString group = QString("G%1").arg(g);
            big.add(group, "T", false);
            for (int o = 0; o < 4; ++o)
                big.add(QString("%1-%2").arg(group).arg(o), group, false);
        }
        // All four of G0's leaves are rejected, so G0 is filtered out too and never reaches the
        // proxy.
        model.addFilter(rejectNames({ "G0-0", "G0-1", "G0-2", "G0-3" }));
        model.applyFilters();
        // Choosing G1-2 opens T and G1, so G1's leaves show and G2 to G4 show as T's children;
        // counting T, G1, G1-0, G1-1, G1-2 puts the current row at 4.
        model.setCurrentItemByTag(QString("G1-2"));
        model.notifyRowsInserted(0, -1);
        QCOMPARE(TreeFixture::proxyNames(proxy),
            QStringList({ "T", "G1", "G1-0", "G1-1", "G1-2", "G1-3", "G2", "G3", "G4" }));
        // Chosen before its row was announced: the proxy finds it on arrival.
        QCOMPARE(proxy.rowIndex(), 4);
        model.setItemJsonValue(QString("G3-1"), "speed", 1);
        model.removeItemAt(model.itemCount() - 1);
        model.clear();
        QCOMPARE(proxy.rowCount(), 0);
    }

    // Without any view reading the proxy between the reset and the announce,
    // the proxy builds its mapping on the announce itself; the rows must
    // still appear once each.
    void silentRebuildWithUnreadProxyShowsEachRowOnce()
    {
        // The clear resets an empty model; five silent appends then one announce must give five
        // proxy rows, not ten.
        QmlTreeModel model;
        QmlTreeProxyModel proxy;
        proxy.setSourceModel(&model);
        model.clear();
        for (int i = 0; i < 5; ++i)
            model.appendItem(new QmlTreeModelItem(i, QString::number(i)), nullptr, false);
        model.notifyRowsInserted(0, -1);
        QCOMPARE(proxy.rowCount(), 5);
        QCOMPARE(TreeFixture::proxyNames(proxy), QStringList({ "0", "1", "2", "3", "4" }));
    }
};

QTEST_MAIN(TestQmlTreeModel)
#include "tst_qmltreemodel.moc"
