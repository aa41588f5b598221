/*
 * Exercises SimpleDevicesListWidget against a temporary cache database that init fills with three
 * groups and six devices. Two of the groups share a name, one device has group 0, and one names a
 * group that is not cached. The helpers insert rows through the cache, flatten the model to text
 * lines of group names with their role-256 values and indented device labels, and find an item by
 * its role-256 value through the widget's tree model. The tests cover the tree built by
 * loadDevices, the round trip of setCheckedDevices and checkedDevices, toggling by onPressed, and
 * loading with no database, no devices or a closed connection.
 */
#include "objects/simpledeviceslist.h"
#include "temporarycache.h"

#include <QAbstractItemModelTester>
#include <QDir>
#include <QImage>
#include <QStandardPaths>
#include <QtTest>

// The checkable objects list read straight from a real cache file.
class TestSimpleDevicesList : public QObject
{
    Q_OBJECT

    std::unique_ptr<TemporaryCache> cache;

    // A failing insert fails the QVERIFY here; it returns from this helper only, not from init.
    void addGroup(int id, const QString& name)
    {
        QVERIFY(
            cache->exec("insert into dev_groups (id_dev_group, name) values (?, ?)", { id, name }));
    }
    void addDevice(int id, const QString& name, int group, const QVariant& icon = QVariant())
    {
        QVERIFY(cache->exec(
            "insert into device (id_dev, name, id_dev_group, id_icon) values (?, ?, ?, ?)",
            { id, name, group, icon }));
    }
    // For group 5 this yields "Грузовые (-5)", then lines such as "  [10] КАМАЗ 1". Groups carry
    // the negated group id in role 256, while devices carry their own id there.
    static QStringList tree(const SimpleDevicesListWidget& view)
    {
        QStringList lines;
        const QAbstractItemModel* m = view.model();
        for (int g = 0; g < m->rowCount(); ++g) {
            const QModelIndex group = m->index(g, 0);
            lines << QStringLiteral("%1 (%2)")
                         .arg(group.data().toString())
                         .arg(group.data(256).toInt());
            for (int d = 0; d < m->rowCount(group); ++d)
                lines << QStringLiteral("  ") + m->index(d, 0, group).data().toString();
        }
        return lines;
    }
    QModelIndex find(const SimpleDevicesListWidget& view, int id)
    {
        // treeModel() is not const, so the cast lets the helper keep a const view parameter. With
        // several matches the first is returned, and an invalid index when there is none.
        const QModelIndexList found
            = const_cast<SimpleDevicesListWidget&>(view).treeModel()->indexesByData(id, 256);
        return found.isEmpty() ? QModelIndex() : found.first();
    }

private slots:
    void init()
    {
        // The cache is rebuilt before each test and dropped in cleanup, so every test starts from
        // the same rows.
        cache = std::make_unique<TemporaryCache>();
        QVERIFY(cache->isValid());
        addGroup(5, "Грузовые");
        // Same name as group 5; only the ids keep the two groups apart in the tree and in
        // checkedDevices.
        addGroup(6, "Грузовые"); // the same name, another group
        addGroup(7, "Автобусы");
        addDevice(11, "КАМАЗ 2", 5);
        // Inserted after device 11 on purpose; the expected tree still lists it first, by name.
        addDevice(10, "КАМАЗ 1", 5);
        addDevice(12, "МАЗ", 6);
        // The only device with an icon id; treeFromCache saves an image named 3.png for it.
        addDevice(13, "ПАЗ", 7, 3);
        addDevice(14, "Без группы", 0);
        // Group 99 has no row in dev_groups; the tree puts the device under its own root with the
        // no-group name and the value -99.
        addDevice(15, "Потерянный", 99); // a group that is not cached
    }
    void cleanup() { cache.reset(); }

    void treeFromCache()
    {
        const QString icons
            = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + "/images/devices";
        QVERIFY(QDir().mkpath(icons));
        QImage icon(8, 8, QImage::Format_ARGB32);
        icon.fill(Qt::red);
        QVERIFY(icon.save(icons + "/3.png"));

        SimpleDevicesListWidget view;
        // The tester checks the model's consistency on every change made during this test and
        // reports through QtTest.
        QAbstractItemModelTester tester(
            view.model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        view.setDatabase(cache->database());
        view.loadDevices(true);
        QCOMPARE(
            view.model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Все объекты"));
        // The two ungrouped roots (0, then -99) come first, then groups by name, with equal names
        // ordered by id. Devices follow their names, not their insertion order.
        QCOMPARE(tree(view),
            (QStringList { "Без группы (0)", "  [14] Без группы", "Без группы (-99)",
                "  [15] Потерянный", "Автобусы (-7)", "  [13] ПАЗ", "Грузовые (-5)",
                "  [10] КАМАЗ 1", "  [11] КАМАЗ 2", "Грузовые (-6)", "  [12] МАЗ" }));
        // Row 2 is "Автобусы", a real group rather than an ungrouped root.
        const QModelIndex group = view.model()->index(2, 0);
        QCOMPARE(group.data(257).toString(), QStringLiteral("group"));
        QVERIFY(group.data(Qt::FontRole).value<QFont>().bold());
        QCOMPARE(group.data(Qt::ForegroundRole).value<QColor>(), QColor("#0C457D"));
        // 0 is Qt::Unchecked.
        QCOMPARE(group.data(Qt::CheckStateRole).toInt(), 0);
        QVERIFY(view.model()->flags(group) & Qt::ItemIsUserCheckable);
        const QModelIndex paz = find(view, 13);
        QCOMPARE(paz.data(257).toString(), QStringLiteral("dev"));
        QVERIFY(!paz.data(Qt::DecorationRole).value<QIcon>().isNull());
        // Device 10 has no icon id, so it gets no decoration.
        QVERIFY(find(view, 10).data(Qt::DecorationRole).value<QIcon>().isNull());
    }

    void checkedRoundTrip_data()
    {
        QTest::addColumn<QList<int>>("set");
        QTest::addColumn<QList<int>>("all");
        QTest::addColumn<QList<int>>("devices");
        // checkedDevices(false) reports a fully checked group by its negative id in place of its
        // devices, while checkedDevices(true) always lists device ids.
        QTest::newRow("one object of a group")
            << QList<int> { 10 } << QList<int> { 10 } << QList<int> { 10 };
        QTest::newRow("whole group by id")
            << QList<int> { -5 } << QList<int> { -5 } << QList<int> { 10, 11 };
        // Checking both 10 and 11 completes group 5, so the collapsed list shows -5.
        QTest::newRow("both objects make the group")
            << QList<int> { 11, 10 } << QList<int> { -5 } << QList<int> { 10, 11 };
        QTest::newRow("same-named groups stay apart")
            << QList<int> { -6 } << QList<int> { -6 } << QList<int> { 12 };
        // 0 checks only the root with value 0, not the -99 root; together with 13 it gives two
        // whole groups, and the devices come in tree order, 14 then 13.
        QTest::newRow("no group") << QList<int> { 0, 13 } << QList<int> { 0, -7 }
                                  << QList<int> { 14, 13 };
        QTest::newRow("unknown ids ignored")
            << QList<int> { 999, -42 } << QList<int> {} << QList<int> {};
    }
    void checkedRoundTrip()
    {
        QFETCH(QList<int>, set);
        QFETCH(QList<int>, all);
        QFETCH(QList<int>, devices);
        SimpleDevicesListWidget view;
        view.setDatabase(cache->database());
        view.loadDevices(true);
        view.setCheckedDevices(set);
        QCOMPARE(view.checkedDevices(false), all);
        QCOMPARE(view.checkedDevices(true), devices);
    }

    void pressToggles()
    {
        SimpleDevicesListWidget view;
        view.setDatabase(cache->database());
        view.loadDevices(true);
        const QModelIndex kamaz = find(view, 10);
        view.onPressed(kamaz);
        // Device 10 is now 2 (Qt::Checked); its sibling 11 is still unchecked.
        QCOMPARE(kamaz.data(Qt::CheckStateRole).toInt(), 2);
        QCOMPARE(kamaz.parent().data(Qt::CheckStateRole).toInt(), 1); // partially checked
        QCOMPARE(view.checkedDevices(false), QList<int> { 10 });
        view.onPressed(kamaz);
        QCOMPARE(kamaz.data(Qt::CheckStateRole).toInt(), 0);

        // Loading again rebuilds the tree and loses the marks.
        view.onPressed(find(view, 12));
        // The mark on device 12 is lost because loadDevices builds new items.
        view.loadDevices(true);
        QVERIFY(view.checkedDevices(false).isEmpty());

        // Without check boxes a press changes nothing.
        view.loadDevices(false);
        view.onPressed(find(view, 10));
        // With check boxes off, items hold no check state at all, not even unchecked.
        QVERIFY(find(view, 10).data(Qt::CheckStateRole).isNull());
        QVERIFY(view.checkedDevices(true).isEmpty());
    }

    void emptyAndBrokenCache()
    {
        SimpleDevicesListWidget view;
        // No database has been set, yet the model stays empty and the header text is still set.
        view.loadDevices(true); // no database
        QCOMPARE(view.model()->rowCount(), 0);
        QCOMPARE(
            view.model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Все объекты"));
        QVERIFY(cache->exec("delete from device"));
        view.setDatabase(cache->database());
        view.loadDevices(true);
        QCOMPARE(view.model()->rowCount(), 0);
        QCOMPARE(
            view.model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Все объекты"));
        // The connection is closed underneath the widget; a reload must give an empty model rather
        // than stale rows.
        cache->database()->close();
        view.loadDevices(true);
        QCOMPARE(view.model()->rowCount(), 0);
    }
};

QTEST_MAIN(TestSimpleDevicesList)
#include "tst_simpledeviceslist.moc"
