// The objects list's tables in the cache template: every column its writers
// and readers name, the keys that keep one row per object, and the indexes
// the per-object replacements rely on.
#include "temporarycache.h"

#include <QtTest>

class TestObjectsSchema : public QObject
{
    Q_OBJECT
private slots:
    // One row per table of the cache template, each with the column names that table must have;
    // only presence is checked, so extra columns in the template still pass.
    void tableHasColumns_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QStringList>("columns");
        // The device row also carries the live-state columns (position, speed, inputs, the update
        // marks) and f_favorite, next to the object's own fields.
        QTest::newRow("device") << "device"
                                << QStringList { "id_dev", "id_update_base", "name", "id_dev_group",
                                       "id_icon", "serial", "sim1", "sim2", "id_dev_type",
                                       "id_profile", "tm_install", "f_repair", "f_downtime",
                                       "id_profile_parking", "f_block", "tm_gps", "lon", "lat",
                                       "speed", "sat", "curs", "alt", "odometer", "tm_move",
                                       "is_moving", "tm_event", "tm_misc", "battery", "power",
                                       "gsm", "temp", "status", "d_inputs", "d_outputs", "a_inputs",
                                       "a_inputs_raw", "motometer", "id_update",
                                       "id_update_sensors", "id_update_info", "f_favorite" };
        QTest::newRow("dev_groups")
            << "dev_groups"
            << QStringList { "id_dev_group", "name", "id_update", "id_user", "tm_upd" };
        QTest::newRow("sensor_events")
            << "sensor_events"
            << QStringList { "id_dev", "id_sensor", "name", "type", "f_hidden", "value", "id_event",
                   "color", "message", "order_num" };
        QTest::newRow("object_info")
            << "object_info" << QStringList { "id", "id_dev", "id_field", "value" };
        QTest::newRow("object_info_fields")
            << "object_info_fields" << QStringList { "id_field", "name", "field_type" };
        QTest::newRow("dev_types") << "dev_types" << QStringList { "id_dev_type", "name" };
        QTest::newRow("profile_parking")
            << "profile_parking"
            << QStringList { "id", "name", "max_speed", "max_radius", "min_satellites",
                   "move_interval", "park_interval", "min_distance" };
        QTest::newRow("tm_updates") << "tm_updates" << QStringList { "id", "tm_upd" };
        QTest::newRow("gprs_commands")
            << "gprs_commands" << QStringList { "id", "name", "tag", "data", "payload_mode" };
        QTest::newRow("gprs_devtypes")
            << "gprs_devtypes" << QStringList { "id", "id_gprs", "id_dev_type" };
        QTest::newRow("icons") << "icons" << QStringList { "id", "name", "source", "group_name" };
    }
    void tableHasColumns()
    {
        QFETCH(QString, table);
        QFETCH(QStringList, columns);
        // Each row gets a fresh cache made from the template, so no row sees what another one
        // wrote.
        TemporaryCache cache;
        QVERIFY(cache.isValid());
        QStringList actual;
        for (const QVariant& v :
            cache.column(QStringLiteral("select name from pragma_table_info(?)"), { table }))
            actual << v.toString();
        // The failure message names the first missing column as table.column.
        for (const QString& column : columns)
            QVERIFY2(actual.contains(column), qPrintable(table + "." + column));
    }

    // One row per object: a second insert of one id fails instead of doubling it.
    void deviceIdIsThePrimaryKey()
    {
        TemporaryCache cache;
        QVERIFY(cache.exec(QStringLiteral("insert into device (id_dev) values (7)")));
        // The refused insert logs a warning matching "failed"; QTest fails the test if no such
        // warning arrives, so this line also checks that the refusal is reported.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("failed")));
        QVERIFY(!cache.exec(QStringLiteral("insert into device (id_dev) values (7)")));
        // A count of 1 shows the second insert neither added a row nor left two rows for id 7.
        QCOMPARE(cache.value(QStringLiteral("select count(*) from device")).toInt(), 1);
    }

    void favoriteDefaultsToZero()
    {
        TemporaryCache cache;
        // Only id_dev is given, so f_favorite takes the column's default.
        QVERIFY(cache.exec(QStringLiteral("insert into device (id_dev) values (7)")));
        // Compared as an integer QVariant, so a NULL or a text default would fail.
        QCOMPARE(cache.value(QStringLiteral("select f_favorite from device")), QVariant(0));
    }

    void perObjectIndexesExist()
    {
        TemporaryCache cache;
        const QVariantList indexed = cache.column(
            QStringLiteral("select tbl_name || '.' || (select name from pragma_index_info(m.name)) "
                           "from sqlite_master m where type = 'index' and sql is not null"));
        QVERIFY(indexed.contains(QStringLiteral("sensor_events.id_dev")));
        QVERIFY(indexed.contains(QStringLiteral("object_info.id_dev")));
    }
};

// A QCoreApplication is enough here, since the test builds no widgets.
QTEST_GUILESS_MAIN(TestObjectsSchema)
#include "tst_objectsschema.moc"
