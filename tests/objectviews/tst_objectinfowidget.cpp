// The information dock over a real cache: its rows, the questionnaire page
// coming and going, the title, and ids or caches that hold nothing.
#include "objects/objectinfowidget.h"
#include "objectviewsseed.h"

#include <QAbstractItemModelTester>
#include <QHeaderView>
#include <QPointer>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTableView>
#include <QTextEdit>
#include <QtTest>

// Each test gets a cache that init() creates and seeds and cleanup() releases, so no test sees
// data or a closed connection left behind by another test.
class TestObjectInfoWidget : public QObject
{
    Q_OBJECT

    std::unique_ptr<TemporaryCache> cache;

    // Returns name=value pairs from columns 0 and 1 in row order; with no model attached it
    // returns an empty list instead of dereferencing null.
    static QStringList rows(ObjectInfoWidget& dock)
    {
        QStringList lines;
        const QAbstractItemModel* model = dock.findChild<QTableView*>("tableView")->model();
        if (!model)
            return lines;
        for (int row = 0; row < model->rowCount(); ++row)
            lines << model->index(row, 0).data().toString() + "="
                    + model->index(row, 1).data().toString();
        return lines;
    }
    // count() includes hidden tabs, so a shorter list means the page was removed, not just hidden.
    static QStringList pages(ObjectInfoWidget& dock)
    {
        QStringList titles;
        const auto* tabs = dock.findChild<QTabWidget*>("tabWidget");
        for (int i = 0; i < tabs->count(); ++i)
            titles << tabs->tabText(i);
        return titles;
    }

private slots:
    void init()
    {
        cache = std::make_unique<TemporaryCache>();
        QVERIFY(cache->isValid());
        QVERIFY(seedObjectViewsCache(*cache));
    }
    void cleanup() { cache.reset(); }

    void rowsTitleAndQuestionnaire()
    {
        ObjectInfoWidget dock;
        dock.setDatabase(cache->database());
        // Until a cached device is found, the dock keeps its default title.
        QCOMPARE(dock.windowTitle(), QStringLiteral("Информация"));
        dock.showDevice(10);
        // The tester checks the model as loaded for device 10 and reports any broken model rule as
        // a test failure.
        QAbstractItemModelTester tester(dock.findChild<QTableView*>("tableView")->model(),
            QAbstractItemModelTester::FailureReportingMode::QtTest);
        // Sorted by field name; the bookkeeping fields and the questionnaire
        // stay out of the table, a field of an unknown type is shown.
        QCOMPARE(
            rows(dock), (QStringList { "Водитель=Иванов", "Гос. номер=А123ВС 77", "Цвет=синий" }));
        QCOMPARE(dock.windowTitle(), QStringLiteral("[10] КАМАЗ 1"));
        QCOMPARE(pages(dock), (QStringList { "Информация", "Анкета" }));
        const auto* text = dock.findChild<QTextEdit*>("textView");
        QVERIFY(text->isReadOnly());
        // The questionnaire keeps its rich formatting: the HTML carries a bold weight.
        QCOMPARE(text->toPlainText(), QStringLiteral("Стаж 10 лет"));
        QVERIFY(text->toHtml().contains("font-weight:600"));
    }

    void questionnairePageComesAndGoes()
    {
        ObjectInfoWidget dock;
        dock.setDatabase(cache->database());
        dock.showDevice(10);
        // Device 11 has no questionnaire, so moving to it removes the second tab and empties the
        // text.
        dock.showDevice(11);
        QCOMPARE(pages(dock), QStringList { "Информация" });
        QCOMPARE(rows(dock), QStringList { "Водитель=Петров" });
        QVERIFY(dock.findChild<QTextEdit*>("textView")->toPlainText().isEmpty());
        dock.showDevice(11);
        QCOMPARE(pages(dock), QStringList { "Информация" });
        dock.showDevice(10);
        QCOMPARE(pages(dock), (QStringList { "Информация", "Анкета" }));
        // Returning to device 10 puts the page named tabDescription back at index 1.
        QCOMPARE(dock.findChild<QTabWidget*>("tabWidget")->widget(1)->objectName(),
            QStringLiteral("tabDescription"));
    }

    // Values are shown as stored, quotes and wildcards included; rows of a
    // field missing from the catalogue are left out.
    void valuesAsStored()
    {
        ObjectInfoWidget dock;
        dock.setDatabase(cache->database());
        dock.showDevice(12);
        QCOMPARE(rows(dock), QStringList { "Гос. номер=O'Neil %_" });
        QCOMPARE(dock.windowTitle(), QStringLiteral("[12] МАЗ"));
    }

    // Zero, a negative id and an id that is not cached must all take the same empty path.
    void nothingToShow_data()
    {
        QTest::addColumn<int>("id");
        QTest::newRow("zero") << 0;
        QTest::newRow("negative") << -5;
        QTest::newRow("not cached") << 999;
    }
    void nothingToShow()
    {
        QFETCH(int, id);
        ObjectInfoWidget dock;
        dock.setDatabase(cache->database());
        // Device 10 is loaded first, so the checks prove that its rows, title and tab are cleared,
        // not merely never filled.
        dock.showDevice(10);
        dock.showDevice(id);
        QVERIFY(rows(dock).isEmpty());
        QCOMPARE(dock.windowTitle(), QStringLiteral("Информация"));
        QCOMPARE(pages(dock), QStringList { "Информация" });
        QCOMPARE(dock.objectId(), id);
    }

    void noDatabaseOrClosedCache()
    {
        ObjectInfoWidget dock;
        dock.showDevice(10);
        QVERIFY(rows(dock).isEmpty());
        QCOMPARE(dock.windowTitle(), QStringLiteral("Информация"));

        dock.setDatabase(cache->database());
        // The handle is closed after it is set, so the failure comes at query time; the dock must
        // still come out empty.
        cache->database()->close();
        dock.showDevice(10);
        QVERIFY(rows(dock).isEmpty());
        QCOMPARE(dock.windowTitle(), QStringLiteral("Информация"));
    }

    void emptyCache()
    {
        TemporaryCache empty(QStringLiteral("empty_cache"));
        ObjectInfoWidget dock;
        dock.setDatabase(empty.database());
        dock.showDevice(10);
        QVERIFY(rows(dock).isEmpty());
        QCOMPARE(pages(dock), QStringList { "Информация" });
    }

    // Closing deletes the dock and says so; a new one has the same layout.
    void closeDeletesAndANewOneStartsClean()
    {
        // The QPointer turns null once the widget is deleted, which is how the deletion is
        // observed.
        QPointer<ObjectInfoWidget> dock = new ObjectInfoWidget;
        dock->setDatabase(cache->database());
        dock->showDevice(11);
        dock->show();
        QSignalSpy finished(dock.data(), &ObjectInfoWidget::finished);
        QVERIFY(dock->close());
        QCOMPARE(finished.count(), 1);
        // QTRY_VERIFY keeps processing events until its timeout, so a deletion deferred to the
        // event loop is also caught.
        QTRY_VERIFY(dock.isNull());

        ObjectInfoWidget fresh;
        // An unused dock starts with both tabs; the questionnaire page leaves only when a device
        // without one is shown.
        QCOMPARE(pages(fresh), (QStringList { "Информация", "Анкета" }));
        QCOMPARE(fresh.windowTitle(), QStringLiteral("Информация"));
        QCOMPARE(fresh.minimumHeight(), 200);
        QCOMPARE(
            fresh.findChild<QTableView*>("tableView")->verticalHeader()->defaultSectionSize(), 19);
        fresh.setDatabase(cache->database());
        fresh.showDevice(10);
        // After the earlier dock is deleted, a new one still reads device 10's three rows from the
        // same cache.
        QCOMPARE(rows(fresh).size(), 3);
    }
};

QTEST_MAIN(TestObjectInfoWidget)
#include "tst_objectinfowidget.moc"
