/*
 * Tests StandardTreeModel, a tree of StandardTreeItem nodes whose check states spread down to
 * children and up to ancestors as tri-state values. Also tests StandardTreeProxyModel, which
 * filters that tree by a function, a fixed string or a pattern while keeping the ancestors of
 * accepted rows. StandardFixture builds named checkable items by linking the items themselves, and
 * finds their model indexes by walking up the parents. visibleNames lists any model depth-first by
 * its column 0 text.
 */
#include "standardtreemodel.h"
#include "standardtreeproxymodel.h"

#include <QAbstractItemModelTester>
#include <QRegularExpression>
#include <QtTest>

namespace {
const int CheckRole = Qt::CheckStateRole;
}

// A checkable tree built by name; the header has two columns.
class StandardFixture
{
public:
    // The header texts are set on the model; they read back through headerData until clear().
    StandardFixture()
    {
        model.setHeaderData(0, Qt::Horizontal, "Имя");
        model.setHeaderData(1, Qt::Horizontal, "Тип");
    }
    // Items are built and linked through StandardTreeItem itself, not through a model call, and
    // start unchecked in column 0. An empty parentName means the root; any other must name an item
    // added before, since items.value gives null for an unknown name. Names must be unique,
    // because a repeated name replaces the hash entry.
    StandardTreeItem* add(const QString& name, const QString& parentName = QString(),
        const QString& kind = QString("obj"))
    {
        StandardTreeItem* parent
            = parentName.isEmpty() ? model.rootItem() : items.value(parentName);
        auto* item = new StandardTreeItem({ name, kind }, parent);
        item->setData(0, Qt::Unchecked, CheckRole);
        parent->appendChild(item);
        items.insert(name, item);
        return item;
    }
    // Builds the index from the top down by recursing through the parents' names first. For A
    // under G it takes G's index under the invalid root index, then A's row under that. items.key
    // searches the hash by value, so each level costs a scan.
    QModelIndex indexOf(const QString& name) const
    {
        StandardTreeItem* item = items.value(name);
        QModelIndex parent;
        if (item->parentItem() != model.rootItem()) {
            const QString parentName = items.key(item->parentItem());
            parent = indexOf(parentName);
        }
        return model.index(item->row(), 0, parent);
    }
    // Reads column 0's check state as an int, for comparison with Qt::CheckState values.
    int state(const QString& name) const { return items.value(name)->checkState(0); }

    StandardTreeModel model;
    QHash<QString, StandardTreeItem*> items;
};

// Pre-order walk: each row's name is followed by its children's names, so a group appears before
// what it holds.
QStringList visibleNames(const QAbstractItemModel& model, const QModelIndex& parent = QModelIndex())
{
    QStringList names;
    for (int row = 0; row < model.rowCount(parent); ++row) {
        const QModelIndex index = model.index(row, 0, parent);
        if (!index.isValid())
            continue;
        names << index.data().toString();
        names << visibleNames(model, index);
    }
    return names;
}

class TestStandardTreeModel : public QObject
{
    Q_OBJECT
private slots:
    // Checking one of two children makes the group partially checked and sends two dataChanged,
    // one for the child and one for the group. Checking both children makes the group checked, and
    // unchecking the group unchecks both, in the index data too.
    void checkingChildrenSetsGroupState()
    {
        StandardFixture f;
        f.add("G");
        f.add("A", "G");
        f.add("B", "G");
        QSignalSpy changed(&f.model, &QAbstractItemModel::dataChanged);
        QVERIFY(f.model.setData(f.indexOf("A"), Qt::Checked, CheckRole));
        QCOMPARE(f.state("G"), int(Qt::PartiallyChecked));
        QCOMPARE(changed.count(), 2);
        f.model.setData(f.indexOf("B"), Qt::Checked, CheckRole);
        QCOMPARE(f.state("G"), int(Qt::Checked));
        f.model.setData(f.indexOf("G"), Qt::Unchecked, CheckRole);
        QCOMPARE(f.state("A"), int(Qt::Unchecked));
        QCOMPARE(f.state("B"), int(Qt::Unchecked));
        QCOMPARE(f.indexOf("A").data(CheckRole).toInt(), int(Qt::Unchecked));
    }

    // Checking G reaches G and its child A only; the other top-level group H and its child keep
    // their state.
    void checkingTopLevelChangesOnlyItsSubtree()
    {
        StandardFixture f;
        f.add("G");
        f.add("A", "G");
        f.add("H");
        f.add("C", "H");
        f.model.setCheckState(f.indexOf("G"), Qt::Checked);
        QCOMPARE(f.state("G"), int(Qt::Checked));
        QCOMPARE(f.state("A"), int(Qt::Checked));
        QCOMPARE(f.state("H"), int(Qt::Unchecked));
        QCOMPARE(f.state("C"), int(Qt::Unchecked));
        f.model.setCheckState(QModelIndex(), Qt::Checked); // nothing
    }

    // Every ancestor reflects its own children, however deep the tree.
    void triStateInFourLevels()
    {
        StandardFixture f;
        f.add("T");
        f.add("G1", "T");
        f.add("S1", "G1");
        f.add("L1", "S1");
        f.add("L2", "S1");
        f.add("G2", "T");
        f.add("S2", "G2");
        f.add("L3", "S2");

        // T holds G1 and G2; G1 holds S1 with leaves L1 and L2, and G2 holds S2 with leaf L3. One
        // checked leaf out of two makes S1, G1 and T all partial.
        f.model.setCheckState(f.indexOf("L1"), Qt::Checked);
        QCOMPARE(f.state("S1"), int(Qt::PartiallyChecked));
        QCOMPARE(f.state("G1"), int(Qt::PartiallyChecked));
        QCOMPARE(f.state("T"), int(Qt::PartiallyChecked));

        f.model.setCheckState(f.indexOf("L2"), Qt::Checked);
        QCOMPARE(f.state("S1"), int(Qt::Checked));
        QCOMPARE(f.state("G1"), int(Qt::Checked));
        // G2 is still unchecked: the top is partial, not a copy of G1.
        QCOMPARE(f.state("T"), int(Qt::PartiallyChecked));
        QCOMPARE(f.state("G2"), int(Qt::Unchecked));

        f.model.setCheckState(f.indexOf("L3"), Qt::Checked);
        QCOMPARE(f.state("S2"), int(Qt::Checked));
        QCOMPARE(f.state("G2"), int(Qt::Checked));
        QCOMPARE(f.state("T"), int(Qt::Checked));

        // Unchecking L1 again makes S1, G1 and T partial, while G2, whose only leaf L3 is checked,
        // stays checked.
        f.model.setCheckState(f.indexOf("L1"), Qt::Unchecked);
        QCOMPARE(f.state("S1"), int(Qt::PartiallyChecked));
        QCOMPARE(f.state("G1"), int(Qt::PartiallyChecked));
        QCOMPARE(f.state("T"), int(Qt::PartiallyChecked));
        QCOMPARE(f.state("G2"), int(Qt::Checked));

        // Unchecking the top cascades to all eight items.
        f.model.setCheckState(f.indexOf("T"), Qt::Unchecked);
        for (const QString& name : f.items.keys())
            QCOMPARE(f.state(name), int(Qt::Unchecked));
    }

    // setData on a role other than the check role writes the value without dataChanged, and
    // refresh() then announces everything as one modelReset. Either role returns false on an
    // invalid index.
    void otherRolesChangeSilentlyUntilRefresh()
    {
        StandardFixture f;
        f.add("A");
        QSignalSpy changed(&f.model, &QAbstractItemModel::dataChanged);
        QSignalSpy reset(&f.model, &QAbstractItemModel::modelReset);
        QVERIFY(f.model.setData(f.indexOf("A"), "renamed", Qt::DisplayRole));
        QCOMPARE(f.indexOf("A").data().toString(), QString("renamed"));
        QCOMPARE(changed.count(), 0);
        f.model.refresh();
        QCOMPARE(reset.count(), 1);
        QVERIFY(!f.model.setData(QModelIndex(), 1, Qt::DisplayRole));
        QVERIFY(!f.model.setData(QModelIndex(), 1, CheckRole));
    }

    // setHeaderData stores the text for the column whatever the orientation, but headerData
    // answers only for Qt::Horizontal and the display role. clear() removes the headers together
    // with all rows and columns.
    void header()
    {
        StandardFixture f;
        QCOMPARE(f.model.headerData(0, Qt::Horizontal).toString(), QString("Имя"));
        QVERIFY(f.model.setHeaderData(1, Qt::Vertical, "Вид", Qt::EditRole));
        QCOMPARE(f.model.headerData(1, Qt::Horizontal).toString(), QString("Вид"));
        QVERIFY(!f.model.headerData(1, Qt::Vertical).isValid());
        QVERIFY(!f.model.headerData(0, Qt::Horizontal, Qt::ToolTipRole).isValid());
        f.add("A");
        f.model.clear();
        QVERIFY(!f.model.headerData(0, Qt::Horizontal).isValid());
        QCOMPARE(f.model.rowCount(), 0);
        QCOMPARE(f.model.columnCount(), 0);
    }

    // indexesByData searches every level of the tree in pre-order, so A under G comes before C
    // under H, and the match for C is row 1 under H. A value found nowhere gives an empty list.
    void indexesByData()
    {
        StandardFixture f;
        f.add("G", QString(), "grp");
        f.add("A", "G");
        f.add("H", QString(), "grp");
        f.add("B", "H");
        f.add("C", "H");
        QVERIFY(f.model.indexesByData("none", Qt::DisplayRole).isEmpty());
        // The UserRole values are put on the items directly, without a model call.
        f.items["C"]->setData(0, 5, Qt::UserRole);
        f.items["A"]->setData(0, 5, Qt::UserRole);
        const QModelIndexList found = f.model.indexesByData(5, Qt::UserRole);
        QCOMPARE(found.size(), 2);
        QCOMPARE(found.at(0).data().toString(), QString("A"));
        QCOMPARE(found.at(1).data().toString(), QString("C"));
        QCOMPARE(found.at(1).row(), 1);
        QCOMPARE(f.model.parent(found.at(1)), f.indexOf("H"));
        // The first header text is the root's value: the root is no row.
        QVERIFY(f.model.indexesByData("Имя", Qt::DisplayRole).isEmpty());
    }

    // A child given its parent in the constructor is not listed by it, so row() is -1 until
    // appendChild; an item without a parent reports row 0. Role 259 of column 0 reads true on the
    // item that has a child and false on the leaf.
    void itemBasics()
    {
        StandardTreeItem parent({ "p" });
        auto* child = new StandardTreeItem({ "c", 2 }, &parent);
        QCOMPARE(child->row(), -1); // the parent does not list it yet
        parent.appendChild(child);
        QCOMPARE(child->row(), 0);
        QCOMPARE(parent.row(), 0);
        QCOMPARE(child->columnCount(), 2);
        QCOMPARE(child->flags, Qt::ItemFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled));
        QVERIFY(!parent.child(1) && !parent.child(-1));
        QCOMPARE(parent.data(0, 259), QVariant(true));
        QCOMPARE(child->data(0, 259), QVariant(false));
        // Reading a column past the end gives an invalid QVariant. checkState gives 0 for both an
        // unset column and a missing one.
        QVERIFY(!child->data(5, Qt::DisplayRole).isValid());
        QCOMPARE(child->checkState(0), 0);
        QCOMPARE(child->checkState(9), 0);
        // Writing column 3 grows columnCount from 2 to 4.
        child->setData(3, "x", Qt::ToolTipRole);
        QCOMPARE(child->columnCount(), 4);
        // A plain value in the decoration role comes back as stored; setIcon puts a QIcon in
        // column 2's decoration role.
        child->setData(0, "plain", Qt::DecorationRole);
        QCOMPARE(child->data(0, Qt::DecorationRole), QVariant(QString("plain")));
        QPixmap pixmap(4, 4);
        pixmap.fill(Qt::red);
        child->setIcon(QIcon(pixmap));
        QCOMPARE(child->data(2, Qt::DecorationRole).userType(), int(QMetaType::QIcon));

        // removeChild refuses an item that is not its child and leaves the count at 1.
        StandardTreeItem stranger({ "s" });
        QVERIFY(!parent.removeChild(&stranger));
        QCOMPARE(parent.childCount(), 1);
        QVERIFY(parent.removeChild(child));
        QCOMPARE(parent.childCount(), 0);
    }

    void proxyWithoutExpressionOrFunction()
    {
        StandardFixture f;
        f.add("G");
        f.add("A", "G");
        // bare and bareParent are made with no columns at all; only bareParent gets a child, one
        // with a name.
        auto* bare = new StandardTreeItem({}, f.model.rootItem());
        f.model.rootItem()->appendChild(bare);
        auto* bareParent = new StandardTreeItem({}, f.model.rootItem());
        f.model.rootItem()->appendChild(bareParent);
        auto* leaf = new StandardTreeItem({ "leaf" }, bareParent);
        bareParent->appendChild(leaf);
        StandardTreeProxyModel proxy;
        proxy.setSourceModel(&f.model);
        // The column-less item without children is gone; the one with an
        // accepted child stays.
        QCOMPARE(proxy.rowCount(), 2);
        QCOMPARE(proxy.index(0, 0).data().toString(), QString("G"));
        // Proxy row 1 maps back to the source index whose internal pointer is bareParent itself.
        QCOMPARE(proxy.mapToSource(proxy.index(1, 0)).internalPointer(), bareParent);
        // G's child A is kept under G in the proxy.
        QCOMPARE(proxy.rowCount(proxy.index(0, 0)), 1);
    }

    // setFilterFunction replaces the acceptance test for every item, and nullptr goes back to
    // accepting all four.
    void proxyFilterFunction()
    {
        StandardFixture f;
        f.add("G");
        f.add("A", "G");
        f.add("B", "G");
        f.add("H");
        StandardTreeProxyModel proxy;
        proxy.setSourceModel(&f.model);
        // Having children keeps nothing by itself: a group stays only for an
        // accepted descendant or when it is accepted itself.
        proxy.setFilterFunction([](const StandardTreeItem*) { return false; });
        QCOMPARE(visibleNames(proxy), QStringList());
        proxy.setFilterFunction(
            [](const StandardTreeItem* item) { return item->childCount() > 0; });
        // Only G has children, while A, B and H do not, so G is the one row; A and B are rejected
        // themselves.
        QCOMPARE(visibleNames(proxy), QStringList({ "G" }));
        proxy.setFilterFunction(
            [](const StandardTreeItem* item) { return item->data(0, 0).toString() != "G"; });
        // G is rejected itself but stays as the parent of the accepted A and B.
        QCOMPARE(visibleNames(proxy), QStringList({ "G", "A", "B", "H" }));
        proxy.setFilterFunction(nullptr);
        QCOMPARE(visibleNames(proxy).size(), 4);
    }

    // The pattern is matched against both columns. regular chooses setFilterRegularExpression over
    // setFilterRegExp, and visible is the expected pre-order list.
    void proxyExpression_data()
    {
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<bool>("regular");
        QTest::addColumn<QStringList>("visible");
        // Only B's second column holds bus, so B shows along with its ancestor G.
        QTest::newRow("second column") << "bus" << false << QStringList({ "G", "B" });
        // ^H$ acts as an anchored pattern through setFilterRegExp too, matching H and none of G's
        // rows.
        QTest::newRow("parent name") << "^H$" << false << QStringList({ "H" });
        QTest::newRow("regular expression") << "^A|^B" << true << QStringList({ "G", "A", "B" });
        QTest::newRow("nothing") << "zzz" << false << QStringList();
        // An unbalanced ( is not a valid pattern, and the proxy then keeps every row.
        QTest::newRow("invalid keeps all") << "(" << false << QStringList({ "G", "A", "B", "H" });
    }
    void proxyExpression()
    {
        QFETCH(QString, pattern);
        QFETCH(bool, regular);
        QFETCH(QStringList, visible);
        StandardFixture f;
        f.add("G", QString(), "grp");
        f.add("A", "G", "car");
        f.add("B", "G", "bus");
        f.add("H", QString(), "grp");
        StandardTreeProxyModel proxy;
        proxy.setSourceModel(&f.model);
        if (regular)
            proxy.setFilterRegularExpression(pattern);
        else
            proxy.setFilterRegExp(pattern);
        QCOMPARE(visibleNames(proxy), visible);
    }

    // Testers watch both the model and the proxy and fail the test on any signal or index that
    // disagrees with their rows. The checks run through resets, check changes and filter changes.
    void modelTesterStaysSilent()
    {
        StandardFixture f;
        StandardTreeProxyModel proxy;
        proxy.setSourceModel(&f.model);
        QAbstractItemModelTester modelTester(
            &f.model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QAbstractItemModelTester proxyTester(
            &proxy, QAbstractItemModelTester::FailureReportingMode::QtTest);
        // refresh runs on an empty model, and again after items are linked in without model calls,
        // so the testers see them through a reset.
        f.model.refresh();
        f.add("T");
        f.add("G", "T", "grp");
        f.add("A", "G", "car");
        f.add("B", "G", "bus");
        f.model.refresh();
        f.model.setCheckState(f.indexOf("A"), Qt::Checked);
        proxy.setFilterFixedString("bus");
        // Only B matches bus; it is kept with its ancestors T and G.
        QCOMPARE(visibleNames(proxy), QStringList({ "T", "G", "B" }));
        f.model.setData(f.indexOf("B"), Qt::Checked, CheckRole);
        proxy.setFilterFunction([](const StandardTreeItem* item) {
            return item->data(0, Qt::DisplayRole).toString() != "B";
        });
        // The fixed string still applies, so B is the only candidate and the function rejects it:
        // a row must pass both filters.
        QCOMPARE(visibleNames(proxy), QStringList());
        proxy.setFilterFixedString(QString());
        proxy.setFilterFunction(nullptr);
        // With both filters cleared, clear() leaves the proxy with no rows.
        f.model.clear();
        QCOMPARE(proxy.rowCount(), 0);
    }
};

// QTEST_MAIN supplies main(). The .moc include after it is needed because the Q_OBJECT class is
// declared in this .cpp.
QTEST_MAIN(TestStandardTreeModel)
#include "tst_standardtreemodel.moc"
