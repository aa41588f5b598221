/*
 * Qt Test cases that pin down how QmlTreeModelItem keeps its tag and name in three places at once:
 * its JSON object (as strings), its role map (tag under role 257, name under DisplayRole) and its
 * accessors. Further cases fix which JSON form setJsonValue picks for each variant type, how
 * setJsonData replaces the object and then restores tag and name, how the child list refuses
 * duplicates, and how notifyChanged reaches a QmlTreeModel as a one-row dataChanged. Each slot
 * builds its own items, so no state carries between cases.
 */
#include "qmltreemodel.h"
#include "qmltreemodelitem.h"

#include <QJsonDocument>
#include <QtTest>

class TestQmlTreeModelItem : public QObject
{
    Q_OBJECT
private slots:
    void constructionFillsJsonAndRoles()
    {
        // Tag 42 becomes the string "42" in JSON but stays an int under role 257; the userType
        // check catches the role value turning into a string.
        QmlTreeModelItem item(42, "A");
        QCOMPARE(item.jsonObject().value("tag"), QJsonValue(QString("42")));
        QCOMPARE(item.jsonObject().value("name"), QJsonValue(QString("A")));
        QCOMPARE(item.jsonObject().size(), 2);
        QCOMPARE(item.roleValues().value(257), QVariant(42));
        QCOMPARE(item.roleValues().value(257).userType(), int(QMetaType::Int));
        QCOMPARE(item.roleValues().value(Qt::DisplayRole), QVariant(QString("A")));
        QCOMPARE(item.tag(), QVariant(42));
        QCOMPARE(item.name(), QString("A"));
        // A fresh item starts collapsed and shown, not filtered or multiselected, and has no
        // model, self pointer or parent.
        QVERIFY(item.collapsed);
        QVERIFY(item.shown);
        QVERIFY(!item.filteredOut);
        QVERIFY(!item.multiselected);
        QVERIFY(!item.model && !item.selfPointer && !item.parent);
    }

    void setNameUpdatesEveryCopyOfTheName()
    {
        QmlTreeModelItem item(1, "old");
        item.setName("new");
        QCOMPARE(item.name(), QString("new"));
        QCOMPARE(item.roleValues().value(Qt::DisplayRole), QVariant(QString("new")));
        QCOMPARE(item.jsonValue("name"), QVariant(QString("new")));
    }

    // Rows fix the rule: int, qlonglong and double stay JSON numbers, while bool, qulonglong, uint
    // and dates are stored as strings, so 18446744073709551615 keeps every digit.
    void setJsonValueChoosesForm_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QJsonValue>("stored");
        QTest::newRow("int") << QVariant(7) << QJsonValue(7);
        // 1 << 40 is 1099511627776, past 32-bit range, yet it must still be stored as a number.
        QTest::newRow("qlonglong") << QVariant(qlonglong(1) << 40) << QJsonValue(qint64(1) << 40);
        QTest::newRow("double") << QVariant(2.5) << QJsonValue(2.5);
        QTest::newRow("bool true") << QVariant(true) << QJsonValue(QString("true"));
        QTest::newRow("bool false") << QVariant(false) << QJsonValue(QString("false"));
        QTest::newRow("qulonglong") << QVariant(qulonglong(18446744073709551615ULL))
                                    << QJsonValue(QString("18446744073709551615"));
        QTest::newRow("uint") << QVariant(uint(5)) << QJsonValue(QString("5"));
        QTest::newRow("string") << QVariant(QString("x")) << QJsonValue(QString("x"));
        QTest::newRow("date") << QVariant(QDate(2020, 1, 2)) << QJsonValue(QString("2020-01-02"));
    }
    void setJsonValueChoosesForm()
    {
        QFETCH(QVariant, value);
        QFETCH(QJsonValue, stored);
        QmlTreeModelItem item(1, "n");
        item.setJsonValue("k", value);
        QCOMPARE(item.jsonObject().value("k"), stored);
        QCOMPARE(item.jsonObject().value("k").type(), stored.type());
    }

    void jsonValueOfAbsentKeyIsInvalid()
    {
        QmlTreeModelItem item(1, "n");
        QVERIFY(!item.jsonValue("absent").isValid());
        // Values set with setJsonArray come back from jsonValue as a variant list, here of two
        // entries.
        item.setJsonArray("list", QJsonArray { 1, 2 });
        QCOMPARE(item.jsonValue("list").toList().size(), 2);
    }

    void setJsonData_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QByteArray>("expected");
        // Unparsable or non-object input still drops the earlier "old" key, leaving only tag and
        // name.
        QTest::newRow("not json") << QByteArray("garbage{")
                                  << QByteArray(R"({"name":"A","tag":"42"})");
        QTest::newRow("array") << QByteArray("[1,2]") << QByteArray(R"({"name":"A","tag":"42"})");
        // Incoming tag and name lose to the item's own values, while other keys such as speed are
        // kept.
        QTest::newRow("own tag and name are overwritten")
            << QByteArray(R"({"tag":"x","name":"y","speed":5})")
            << QByteArray(R"({"name":"A","speed":5,"tag":"42"})");
    }
    void setJsonData()
    {
        QFETCH(QByteArray, json);
        QFETCH(QByteArray, expected);
        QmlTreeModelItem item(42, "A");
        item.setJsonValue("old", 1);
        item.setJsonData(json);
        QCOMPARE(item.jsonObject(), QJsonDocument::fromJson(expected).object());
    }

    void appendChildTwiceKeepsOneEntry()
    {
        QmlTreeModelItem parent(1, "p");
        QmlTreeModelItem child(2, "c");
        parent.appendChild(&child);
        // The second append is ignored, and the child's parent pointer is set to the parent.
        parent.appendChild(&child);
        QCOMPARE(parent.children().size(), 1);
        QCOMPARE(child.parent, &parent);
    }

    void removeChildOfStrangerChangesNothing()
    {
        QmlTreeModelItem parent(1, "p");
        QmlTreeModelItem child(2, "c");
        QmlTreeModelItem stranger(3, "s");
        parent.appendChild(&child);
        QVERIFY(!parent.removeChild(&stranger));
        QCOMPARE(parent.children().size(), 1);
        QVERIFY(parent.removeChild(&child));
        QVERIFY(parent.children().isEmpty());
        // removeChild returns false for a non-child and does not clear the removed child's parent
        // pointer.
        QCOMPARE(child.parent, &parent); // left as it was
    }

    void notifyChangedWithoutModelDoesNothing()
    {
        QmlTreeModelItem item(1, "n");
        // With no model attached nothing is emitted and nothing crashes.
        item.notifyChanged(); // must simply return
    }

    void notifyChangedAnnouncesRowInModel()
    {
        QmlTreeModel model;
        // The first item fills row 0, so the second item lands at row 1 and both signal indexes
        // must point there.
        model.appendItem(new QmlTreeModelItem(1, "a"));
        auto* item = new QmlTreeModelItem(2, "b");
        model.appendItem(item);
        QSignalSpy spy(&model, &QAbstractItemModel::dataChanged);
        item->notifyChanged();
        QCOMPARE(spy.count(), 1);
        QCOMPARE(spy.at(0).at(0).toModelIndex().row(), 1);
        QCOMPARE(spy.at(0).at(1).toModelIndex().row(), 1);
    }

    void copyKeepsOriginalsSelfPointer()
    {
        QmlTreeModel model;
        auto* item = new QmlTreeModelItem(5, "x");
        model.appendItem(item);
        // The copy keeps the original's selfPointer and model, so it still names the item that
        // lives in the model.
        const QmlTreeModelItem copy(*item);
        QCOMPARE(copy.selfPointer, item);
        QVERIFY(copy.selfPointer != &copy);
        QCOMPARE(copy.model, &model);
        QCOMPARE(copy.tag(), QVariant(5));
    }
};

QTEST_GUILESS_MAIN(TestQmlTreeModelItem)
#include "tst_qmltreemodelitem.moc"
