// The saved object lists and the search tab over a real cache: what reaches
// dev_lists, what comes back at the next log-in, and what the list shows.
#include "objects/deviceslisttabs.h"

#include "../objectviews/objectviewsseed.h"
#include "boxanswers.h"
#include "objects/deviceslist.h"
#include "temporarycache.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QtTest>

namespace {
// A clause as the advanced search sends it: the found objects by id.
QJsonObject clauseFor(const QList<int>& ids)
{
    QStringList texts;
    QJsonArray array;
    for (int id : ids) {
        texts << QString::number(id);
        array.append(id);
    }
    return { { "idDevs", array },
        { "SQL", QStringLiteral("d.id_dev in (%1)").arg(texts.join(',')) },
        { "showGroups", true } };
}
} // namespace

class TestDevicesListTabs : public QObject
{
    Q_OBJECT

    std::unique_ptr<TemporaryCache> cache;
    std::unique_ptr<DevicesList> list;
    std::unique_ptr<QWidget> parent;

    QStringList tabs(DevicesListsTabWidget& bar)
    {
        QStringList texts;
        for (int i = 0; i < bar.count(); ++i)
            texts << DevicesListsTabWidget::pageType(bar.widget(i)) + ":" + bar.tabText(i);
        return texts;
    }

    // The rows of dev_lists as "id/z name sql".
    QStringList stored()
    {
        QStringList rows;
        for (const QString& row :
            cache->rows("select id, z, name, state from dev_lists order by z")) {
            const QStringList cols = row.split('|');
            const QJsonObject state
                = QJsonDocument::fromJson(cols.mid(3).join('|').toUtf8()).object();
            rows << QStringLiteral("%1/%2 %3 %4")
                        .arg(cols.at(0), cols.at(1), cols.at(2),
                            state.value("Clause").toObject().value("SQL").toString());
        }
        return rows;
    }

    bool shows(int id)
    {
        return list->proxyModel()
                   ->match(list->proxyModel()->index(0, 0), QmlTreeModel::TagRole,
                       QString::number(id), 1, Qt::MatchExactly)
                   .size()
            == 1;
    }
    int shownObjects()
    {
        int n = 0;
        for (int i = 0; i < list->proxyModel()->rowCount(); ++i)
            if (list->proxyModel()->index(i, 0).data(QmlTreeModel::TagRole).toInt() > 0)
                ++n;
        return n;
    }

    // The saved list "Мой" at index 1, showing object 10.
    bool seedMyList()
    {
        return cache->exec("insert into dev_lists (id, name, state, z) values (1, 'Мой', ?, 1)",
            { QJsonDocument(QJsonObject { { "Clause", clauseFor({ 10 }) } })
                    .toJson(QJsonDocument::Compact) });
    }

private slots:
    void init()
    {
        cache = std::make_unique<TemporaryCache>();
        QVERIFY(seedObjectViewsCache(*cache));
        list = std::make_unique<DevicesList>();
        list->setDatabase(cache->database());
        parent = std::make_unique<QWidget>();
    }
    void cleanup()
    {
        parent.reset();
        list.reset();
        cache.reset();
    }

    // Search, save under a name, and the next log-in brings it back.
    void saveAndRestore()
    {
        {
            DevicesListsTabWidget bar(parent.get(), list.get());
            bar.setDatabase(cache->database());
            bar.loadLists();
            QCOMPARE(tabs(bar), QStringList { "Main:Все" });
            QVERIFY(bar.isHidden());
            list->reload(false);
            const int all = shownObjects();

            bar.onClauseChanged(clauseFor({ 10, 12 }));
            QCOMPARE(tabs(bar), (QStringList { "Main:Все", "Search:Поиск" }));
            QCOMPARE(bar.currentIndex(), 1);
            QVERIFY(!bar.isHidden());
            list->proxyModel()->expand();
            bar.onClauseChanged(clauseFor({ 10, 11 }));
            QCOMPARE(bar.count(), 2);

            bar.saveTab("Камазы \"<b>\" '\\");
            QCOMPARE(tabs(bar),
                (QStringList { "Main:Все", "Saved:Камазы \"<b>\" '\\", "Search:Поиск" }));
            QCOMPARE(stored(), QStringList { "1/1 Камазы \"<b>\" '\\ d.id_dev in (10,11)" });

            bar.setCurrentIndex(0);
            QCOMPARE(shownObjects(), all);
        }
        // A new log-in: the saved list is back and shows its objects.
        DevicesListsTabWidget bar(parent.get(), list.get());
        bar.setDatabase(cache->database());
        bar.loadLists();
        QCOMPARE(tabs(bar), (QStringList { "Main:Все", "Saved:Камазы \"<b>\" '\\" }));
        QVERIFY(!bar.isHidden());
        bar.setCurrentIndex(1);
        QVERIFY(shows(10));
        QVERIFY(shows(11));
        QVERIFY(!shows(12));
    }

    // Reserved names are refused and nothing changes.
    void reservedNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("main") << "Все";
        QTest::newRow("search") << "Поиск";
    }
    void reservedNames()
    {
        QFETCH(QString, name);
        DevicesListsTabWidget bar(parent.get(), list.get());
        bar.setDatabase(cache->database());
        bar.onClauseChanged(clauseFor({ 10 }));
        BoxAnswers answers;
        bar.saveTab(name);
        QCOMPARE(answers.texts(), QStringList { "Такое название не допустимо, выберите другое." });
        QCOMPARE(tabs(bar), (QStringList { "Main:Все", "Search:Поиск" }));
        QCOMPARE(stored(), QStringList());
    }

    // A changed saved list: marked with "*", never stored with unconfirmed
    // changes or with the mark in its name; confirming keeps the newest
    // clause, declining goes back.
    void changedSavedList_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<QString>("kept");
        QTest::newRow("yes keeps the newest clause") << int(QMessageBox::Yes) << "d.id_dev in (13)";
        QTest::newRow("no goes back") << int(QMessageBox::No) << "d.id_dev in (10)";
    }
    void changedSavedList()
    {
        QFETCH(int, answer);
        QFETCH(QString, kept);
        QVERIFY(seedMyList());
        DevicesListsTabWidget bar(parent.get(), list.get());
        bar.setDatabase(cache->database());
        bar.loadLists();
        bar.setCurrentIndex(1);
        bar.onClauseChanged(clauseFor({ 12 }));
        bar.onClauseChanged(clauseFor({ 13 }));
        QCOMPARE(bar.tabText(1), QStringLiteral("Мой*"));
        QVERIFY(shows(13));
        QVERIFY(!shows(12));
        bar.saveLists();
        QCOMPARE(stored(), QStringList { "1/1 Мой d.id_dev in (10)" });

        BoxAnswers answers(static_cast<QMessageBox::StandardButton>(answer));
        bar.setCurrentIndex(0);
        QCOMPARE(answers.texts(), QStringList { "Сохранить изменения?" });
        QCOMPARE(bar.tabText(1), QStringLiteral("Мой"));
        bar.saveLists();
        QCOMPARE(stored(), QStringList { "1/1 Мой " + kept });
        bar.setCurrentIndex(1);
        QVERIFY(shows(kept == "d.id_dev in (13)" ? 13 : 10));
    }

    // A search saved under the name of the list just left of the search tab:
    // taking the search tab away makes that list current, and it must show
    // and keep the clause just saved, not its old one.
    void searchSavedUnderTheNeighbouringList()
    {
        QVERIFY(seedMyList());
        {
            DevicesListsTabWidget bar(parent.get(), list.get());
            bar.setDatabase(cache->database());
            bar.loadLists();
            bar.onClauseChanged(clauseFor({ 12 }));
            QCOMPARE(tabs(bar), (QStringList { "Main:Все", "Saved:Мой", "Search:Поиск" }));
            QSignalSpy clauses(&bar, &DevicesListsTabWidget::clauseChanged);
            bar.saveTab("Мой");
            QCOMPARE(tabs(bar), (QStringList { "Main:Все", "Saved:Мой" }));
            QCOMPARE(bar.currentIndex(), 1);
            QVERIFY(shows(12));
            QVERIFY(!shows(10));
            QCOMPARE(clauses.last().first().toJsonObject().value("SQL").toString(),
                QStringLiteral("d.id_dev in (12)"));
            QCOMPARE(stored(), QStringList { "1/1 Мой d.id_dev in (12)" });
            // Leaving the list and closing the program write it back unchanged.
            bar.setCurrentIndex(0);
            bar.setCurrentIndex(1);
            QVERIFY(shows(12));
            bar.setCurrentIndex(0);
        }
        QCOMPARE(stored(), QStringList { "1/1 Мой d.id_dev in (12)" });
    }

    // What the operator confirmed is written at once: a lost connection
    // resets the bar (and writes nothing), and the next log-in loads it.
    void confirmedChangesSurviveALostConnection_data()
    {
        QTest::addColumn<bool>("question");
        QTest::newRow("yes to the question") << true;
        QTest::newRow("saved under the list's name") << false;
    }
    void confirmedChangesSurviveALostConnection()
    {
        QFETCH(bool, question);
        QVERIFY(seedMyList());
        DevicesListsTabWidget bar(parent.get(), list.get());
        bar.setDatabase(cache->database());
        bar.loadLists();
        BoxAnswers answers(QMessageBox::Yes);
        if (question) {
            bar.setCurrentIndex(1);
            bar.onClauseChanged(clauseFor({ 12 }));
            bar.setCurrentIndex(0);
            QCOMPARE(answers.texts(), QStringList { "Сохранить изменения?" });
        } else {
            bar.onClauseChanged(clauseFor({ 12 }));
            bar.saveTab("Мой");
        }
        bar.reset();
        bar.loadLists();
        QCOMPARE(stored(), QStringList { "1/1 Мой d.id_dev in (12)" });
        bar.setCurrentIndex(1);
        QVERIFY(shows(12));
        QVERIFY(!shows(10));
    }

    // A saved list whose state no longer parses opens without conditions,
    // silently, and nothing breaks.
    void unreadableState()
    {
        QVERIFY(cache->exec(
            "insert into dev_lists (id, name, state, z) values (1, 'Битый', '{\"Clause\": {', 1)"));
        DevicesListsTabWidget bar(parent.get(), list.get());
        bar.setDatabase(cache->database());
        bar.loadLists();
        list->reload(false);
        const int all = shownObjects();
        BoxAnswers answers;
        QSignalSpy clauses(&bar, &DevicesListsTabWidget::clauseChanged);
        bar.setCurrentIndex(1);
        QCOMPARE(answers.count(), 0);
        QCOMPARE(clauses.count(), 1);
        QCOMPARE(clauses.first().first().toJsonObject(), QJsonObject());
        QCOMPARE(shownObjects(), all);
    }

    // Closing: the main tab stays, a saved list goes after a question, the
    // search tab tells the dialog; one tab left hides the bar.
    void closing()
    {
        QVERIFY(cache->exec("insert into dev_lists (id, name, state, z) values (1, 'A', '{}', 1), "
                            "(2, 'B', '{}', 2)"));
        DevicesListsTabWidget bar(parent.get(), list.get());
        bar.setDatabase(cache->database());
        bar.loadLists();
        bar.addSearchTab();
        QSignalSpy closeDialog(&bar, &DevicesListsTabWidget::closeDialogSearch);
        BoxAnswers answers(QMessageBox::Yes);
        bar.onTabCloseRequested(0);
        QCOMPARE(bar.count(), 4);
        bar.onTabCloseRequested(3);
        QCOMPARE(closeDialog.count(), 1);
        bar.onTabCloseRequested(1);
        QCOMPARE(answers.texts(), QStringList { "Закрыть список <b>A</b>?" });
        QCOMPARE(stored(), QStringList { "1/1 B " });
        bar.onTabCloseRequested(1);
        QCOMPARE(tabs(bar), QStringList { "Main:Все" });
        QVERIFY(bar.isHidden());
        QCOMPARE(stored(), QStringList());
    }
};

QTEST_MAIN(TestDevicesListTabs)
#include "tst_deviceslisttabs.moc"
