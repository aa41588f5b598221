/*
 * Exercises QmlTreeProxyModel, which shows a QmlTreeModel tree as one flat list of rows. The list
 * holds only items whose ancestors are expanded and which are not filtered out. Each test builds
 * its own source model and proxy, usually through ProxyFixture, adds named items with TreeFixture
 * and reads the proxy back as names with TreeFixture::proxyNames. Clicks, the expand button and
 * keyboard collapse go through the proxy, and the tests check what they change in the model and
 * that the proxy's rowIndex follows the model's current item through expansion, filtering, refresh
 * and reset. Further tests cover the signals of a scattered filter change, the contentY property,
 * the source model the proxy makes for itself and a real QML ListView fed by the proxy.
 */
#include "qmltreemodel.h"
#include "qmltreeproxymodel.h"
#include "treefixture.h"

#include <QAbstractItemModelTester>
#include <QPointer>
#include <QQmlContext>
#include <QQuickItem>
#include <QQuickView>
#include <QtTest>

// A tree of a top item T (expanded) with a group G and an object O in G, and
// a top-level object X; the proxy shows T, G and X at first.
class ProxyFixture
{
public:
    // The proxy is given its source before any item exists, so it is already attached when each
    // TreeFixture::add inserts a row.
    ProxyFixture()
        : tree(&model)
    {
        proxy.setSourceModel(&model);
        tree.add("T");
        tree.add("G", "T");
        tree.add("O", "G");
        // G holds two objects, O and P; while G is collapsed neither is shown.
        tree.add("P", "G");
        tree.add("X");
        // expandRow takes a source-model index from TreeFixture::indexOf, never a proxy row; G is
        // left collapsed.
        model.expandRow(tree.indexOf("T"));
    }
    // Position of name among the proxy's current rows, or -1 when it is not shown: proxyRow("X")
    // is 2 at start, and proxyRow("O") is -1 until G is expanded.
    int proxyRow(const QString& name) const { return TreeFixture::proxyNames(proxy).indexOf(name); }
    QmlTreeModel model;
    QmlTreeProxyModel proxy;
    TreeFixture tree;
};

class TestQmlTreeProxyModel : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // For QSignalSpy on layoutChanged.
        qRegisterMetaType<QList<QPersistentModelIndex>>();
        qRegisterMetaType<QAbstractItemModel::LayoutChangeHint>();
    }

    // Filters take effect through applyFilters, and a filtered item stays hidden when its parent
    // is collapsed and opened again.
    void showsOnlyShownAndUnfilteredRows()
    {
        ProxyFixture f;
        QCOMPARE(TreeFixture::proxyNames(f.proxy), QStringList({ "T", "G", "X" }));
        f.model.expandRow(f.tree.indexOf("G"));
        QCOMPARE(TreeFixture::proxyNames(f.proxy), QStringList({ "T", "G", "O", "P", "X" }));
        // A filter keeps the items for which it returns true; this one rejects only O.
        f.model.addFilter([](const QmlTreeModelItem* item) { return item->name() != "O"; });
        f.model.applyFilters();
        QCOMPARE(TreeFixture::proxyNames(f.proxy), QStringList({ "T", "G", "P", "X" }));
        // After G is closed and opened again O must still be missing, so opening a group does not
        // bring back a filtered child.
        f.model.collapseRow(f.tree.indexOf("G"));
        f.model.expandRow(f.tree.indexOf("G"));
        QCOMPARE(TreeFixture::proxyNames(f.proxy), QStringList({ "T", "G", "P", "X" }));
    }

    // Ctrl toggles an item in or out of the multiselection and makes it current, Ctrl+Shift adds
    // to it, and a plain click empties it. The third argument of onRowClicked comes back unchanged
    // through qmlLeftClicked.
    void leftClicks()
    {
        ProxyFixture f;
        // QOverload picks the one-argument qmlLeftClicked; the (int, QVariant) overload is the one
        // leftClick emits.
        QSignalSpy clicked(&f.proxy, QOverload<QVariant>::of(&QmlTreeProxyModel::qmlLeftClicked));
        QSignalSpy qmlCurrent(&f.model, &QmlTreeModel::currentItemChangedQML);
        QSignalSpy index(&f.proxy, &QmlTreeProxyModel::rowIndexChanged);

        f.proxy.onRowClicked(f.proxyRow("G"), Qt::ControlModifier, QString("G"));
        QVERIFY(f.tree["G"]->multiselected);
        QCOMPARE(f.model.currentItem(), f.tree["G"]);
        // Rows at start are T 0, G 1, X 2, so the current G sits at row 1.
        QCOMPARE(f.proxy.rowIndex(), 1);
        f.proxy.onRowClicked(f.proxyRow("X"), Qt::ControlModifier | Qt::ShiftModifier, 7);
        QCOMPARE(f.model.multiselectedItems().size(), 2);
        // A second Ctrl-click on G takes it out again, leaving only X multiselected.
        f.proxy.onRowClicked(f.proxyRow("G"), Qt::ControlModifier, QString("G"));
        QVERIFY(!f.tree["G"]->multiselected);
        QCOMPARE(f.model.multiselectedItems(), QList<QmlTreeModelItem*>({ f.tree["X"] }));

        // No payload is passed here, so the fourth qmlLeftClicked carries an invalid QVariant.
        f.proxy.onRowClicked(f.proxyRow("T"), Qt::NoModifier);
        QVERIFY(f.model.multiselectedItems().isEmpty());
        QCOMPARE(f.model.currentItem(), f.tree["T"]);
        QCOMPARE(f.proxy.rowIndex(), 0);

        // Four clicks give four of each of the two signals.
        QCOMPARE(clicked.count(), 4);
        QCOMPARE(clicked.at(0).at(0), QVariant(QString("G")));
        QCOMPARE(clicked.at(1).at(0), QVariant(7));
        QVERIFY(!clicked.at(3).at(0).isValid());
        QCOMPARE(qmlCurrent.count(), 4);
        QCOMPARE(index.count(), 0); // a click sets the index without telling the view back
    }

    // Only rows 0 to 2 exist, so rows 3 and -1 fall outside the list: no click signal is sent,
    // nothing becomes current and rowIndex keeps its starting -1.
    void clickPastTheLastRowDoesNothing()
    {
        ProxyFixture f;
        QSignalSpy clicked(&f.proxy, QOverload<QVariant>::of(&QmlTreeProxyModel::qmlLeftClicked));
        QSignalSpy right(&f.proxy, &QmlTreeProxyModel::qmlRightClicked);
        f.proxy.onRowClicked(3, Qt::NoModifier, 1);
        f.proxy.onRowClicked(-1, Qt::NoModifier, 1);
        f.proxy.onRowRightClicked(3, Qt::NoModifier);
        QCOMPARE(clicked.count(), 0);
        QCOMPARE(right.count(), 0);
        QCOMPARE(f.proxy.rowIndex(), -1);
        QVERIFY(!f.model.currentItem());
    }

    // A right click makes its row current and moves rowIndex there. Even with Ctrl held, it leaves
    // the multiselection as it was.
    void rightClickLeavesMultiselection()
    {
        ProxyFixture f;
        // X is multiselected through the model before the spies exist, so only the right click's
        // signals are counted.
        f.model.toggleMultiselected(f.tree["X"]);
        QSignalSpy right(&f.proxy, &QmlTreeProxyModel::qmlRightClicked);
        QSignalSpy qmlCurrent(&f.model, &QmlTreeModel::currentItemChangedQML);
        f.proxy.onRowRightClicked(f.proxyRow("G"), Qt::ControlModifier);
        QCOMPARE(right.count(), 1);
        QCOMPARE(qmlCurrent.count(), 1);
        QCOMPARE(f.model.currentItem(), f.tree["G"]);
        QCOMPARE(f.proxy.rowIndex(), f.proxyRow("G"));
        QCOMPARE(f.model.multiselectedItems(), QList<QmlTreeModelItem*>({ f.tree["X"] }));
    }

    // The double-click and leftClick entry points only emit. onRowDoubleClicked emits even for row
    // 99, far past the three rows, and neither call makes anything current.
    void doubleClickAndLeftClickOnlySignal()
    {
        ProxyFixture f;
        QSignalSpy doubled(&f.proxy, &QmlTreeProxyModel::qmlDoubleClicked);
        QSignalSpy left(&f.proxy, QOverload<int, QVariant>::of(&QmlTreeProxyModel::qmlLeftClicked));
        f.proxy.onRowDoubleClicked(99, 0);
        // leftClick emits the two-argument qmlLeftClicked with the row and payload as given;
        // leftClick(5) has no payload, so its second argument is an invalid QVariant.
        f.proxy.leftClick(2, QString("payload"));
        f.proxy.leftClick(5);
        QCOMPARE(doubled.count(), 1);
        QCOMPARE(left.count(), 2);
        QCOMPARE(left.at(0).at(0).toInt(), 2);
        QCOMPARE(left.at(0).at(1), QVariant(QString("payload")));
        QVERIFY(!left.at(1).at(1).isValid());
        QVERIFY(!f.model.currentItem());
    }

    // The expand button toggles the current item, while expand() only opens it and leaves an open
    // item open. collapseItem and expandItem act on a proxy index instead of on the current item.
    void expandButtonAndKeyboard()
    {
        ProxyFixture f;
        // A plain click (modifiers 0) makes G current; the button and expand() below act on that
        // current item.
        f.proxy.onRowClicked(f.proxyRow("G"), 0);
        f.proxy.onExpandButtonClicked();
        QVERIFY(!f.tree["G"]->collapsed);
        f.proxy.onExpandButtonClicked();
        QVERIFY(f.tree["G"]->collapsed);
        f.proxy.expand();
        QVERIFY(!f.tree["G"]->collapsed);
        f.proxy.expand(); // already open: stays open
        QVERIFY(!f.tree["G"]->collapsed);

        // collapseItem and expandItem take a proxy index, so G's proxy row is looked up first.
        f.proxy.collapseItem(f.proxy.index(f.proxyRow("G"), 0));
        QVERIFY(f.tree["G"]->collapsed);
        f.proxy.expandItem(f.proxy.index(f.proxyRow("G"), 0));
        QVERIFY(!f.tree["G"]->collapsed);
        f.proxy.expandItem(QModelIndex()); // nothing to do
    }

    // Each collapse() closes the current item when it is an open group. Otherwise it closes the
    // current item's parent and moves the current item there. At the top level, with nothing to
    // close, it does nothing.
    void keyboardCollapse()
    {
        ProxyFixture f;
        // With G open the rows are T 0, G 1, O 2, P 3, X 4.
        f.model.expandRow(f.tree.indexOf("G"));
        // On an object: its group closes and becomes current.
        f.proxy.onRowClicked(f.proxyRow("O"), 0);
        f.proxy.collapse();
        QVERIFY(f.tree["G"]->collapsed);
        QCOMPARE(f.model.currentItem(), f.tree["G"]);
        QCOMPARE(f.proxy.rowIndex(), f.proxyRow("G"));
        // On a closed group: its parent closes and becomes current.
        f.proxy.collapse();
        QVERIFY(f.tree["T"]->collapsed);
        QCOMPARE(f.model.currentItem(), f.tree["T"]);
        // T is the first row, so rowIndex lands on 0 once T is current.
        QCOMPARE(f.proxy.rowIndex(), 0);
        // On an open group: the group closes.
        f.model.expandRow(f.tree.indexOf("T"));
        f.proxy.collapse();
        QVERIFY(f.tree["T"]->collapsed);
        QCOMPARE(f.model.currentItem(), f.tree["T"]);
        // On a closed top-level group or a top-level object: nothing.
        f.proxy.collapse();
        QVERIFY(f.tree["T"]->collapsed);
        // X is top-level and holds nothing, so collapse() changes neither the tree nor the current
        // item.
        f.proxy.onRowClicked(f.proxyRow("X"), 0);
        f.proxy.collapse();
        QCOMPARE(f.model.currentItem(), f.tree["X"]);
    }

    // Selecting by tag opens the collapsed G so that O can be shown. rowIndex then moves to O's
    // row with exactly one rowIndexChanged: the rows become T, G, O, P, X, putting O at 2.
    void indexFollowsCurrentItemByTag()
    {
        ProxyFixture f;
        QSignalSpy index(&f.proxy, &QmlTreeProxyModel::rowIndexChanged);
        f.model.setCurrentItemByTag(QString("O"));
        QVERIFY(!f.tree["G"]->collapsed);
        QCOMPARE(f.proxy.rowIndex(), 2);
        QCOMPARE(f.proxyRow("O"), 2);
        QCOMPARE(index.count(), 1);
    }

    // With G itself top-level the view must still land on O: the way to it
    // is opened before the proxy looks for its row.
    void indexFollowsCurrentItemByTagUnderTopLevelGroup()
    {
        QmlTreeModel model;
        QmlTreeProxyModel proxy;
        proxy.setSourceModel(&model);
        TreeFixture t(&model);
        t.add("G");
        t.add("O", "G");
        t.add("X");
        // G starts collapsed at the top level here; compare
        // programSetCurrentItemDoesNotExamineTopLevelAncestor, where setCurrentItem leaves the
        // same G closed.
        model.setCurrentItemByTag(QString("O"));
        QCOMPARE(TreeFixture::proxyNames(proxy), QStringList({ "G", "O", "X" }));
        QCOMPARE(proxy.rowIndex(), 1);
    }

    // setCurrentItem(item, false) moves rowIndex to the item's proxy row, and a null item sets it
    // to -1.
    void indexFollowsProgramSetCurrentItem()
    {
        ProxyFixture f;
        // Visible collapsed groups on the way up are opened by the proxy.
        f.model.setCurrentItem(f.tree["O"], false);
        QVERIFY(!f.tree["G"]->collapsed);
        QCOMPARE(f.proxy.rowIndex(), f.proxyRow("O"));
        f.model.setCurrentItem(f.tree["X"], false);
        QCOMPARE(f.proxy.rowIndex(), f.proxyRow("X"));
        f.model.setCurrentItem(nullptr, false);
        QCOMPARE(f.proxy.rowIndex(), -1);
    }

    // Unlike setCurrentItemByTag, setCurrentItem leaves a collapsed top-level ancestor closed, so
    // O has no proxy row and rowIndex stays -1.
    void programSetCurrentItemDoesNotExamineTopLevelAncestor()
    {
        QmlTreeModel model;
        QmlTreeProxyModel proxy;
        proxy.setSourceModel(&model);
        TreeFixture t(&model);
        t.add("G");
        t.add("O", "G");
        model.setCurrentItem(t["O"], false);
        QVERIFY(t["G"]->collapsed);
        QCOMPARE(proxy.rowIndex(), -1);
    }

    // clear() empties the model, and the proxy drops its current row and reports the change; the
    // check allows more than one emission.
    void resetClearsIndex()
    {
        ProxyFixture f;
        f.model.setCurrentItem(f.tree["X"], false);
        QVERIFY(f.proxy.rowIndex() >= 0);
        QSignalSpy index(&f.proxy, &QmlTreeProxyModel::rowIndexChanged);
        f.model.clear();
        QCOMPARE(f.proxy.rowIndex(), -1);
        QVERIFY(index.count() >= 1);
    }

    // refresh() re-reads each item's filteredOut flag, which the proxy does not pick up by itself.
    void refreshReevaluatesTheFilter()
    {
        ProxyFixture f;
        f.tree["X"]->filteredOut = true; // changed behind the proxy's back
        // The flag was set directly on the item, so the proxy still lists T, G and X.
        QCOMPARE(f.proxy.rowCount(), 3);
        QSignalSpy changed(&f.proxy, &QAbstractItemModel::dataChanged);
        f.proxy.refresh();
        QCOMPARE(TreeFixture::proxyNames(f.proxy), QStringList({ "T", "G" }));
        // One dataChanged follows. Its second argument, the bottom-right index, is row 1, the last
        // row once X is gone.
        QCOMPARE(changed.count(), 1);
        QCOMPARE(changed.at(0).at(1).toModelIndex().row(), 1);
    }

    // A filter that hides rows all over a long list is taken in one rebuild
    // of the proxy (a layout change), not a removal per interval.
    void scatteredFilterChangeRebuildsOnce_data()
    {
        // period is the gap between hidden tags; rebuilt says whether the proxy should answer with
        // a single layout change.
        QTest::addColumn<int>("period");
        QTest::addColumn<bool>("rebuilt");
        // Period 2 hides 100 of the 200 rows, spread over the whole list, and is taken as one
        // rebuild.
        QTest::newRow("every other row") << 2 << true;
        // Period 50 hides only 4 rows (tags 0, 50, 100, 150), each sent as its own rowsRemoved.
        QTest::newRow("a few rows") << 50 << false;
    }
    void scatteredFilterChangeRebuildsOnce()
    {
        QFETCH(int, period);
        QFETCH(bool, rebuilt);
        QmlTreeModel model;
        QmlTreeProxyModel proxy;
        proxy.setSourceModel(&model);
        // The tester is attached before any item arrives, so every insertion, removal and layout
        // change below is checked against the proxy's rows and fails the test on a mismatch.
        QAbstractItemModelTester tester(
            &proxy, QAbstractItemModelTester::FailureReportingMode::QtTest);
        for (int i = 0; i < 200; ++i)
            model.appendItem(new QmlTreeModelItem(i, QString::number(i)));
        model.setCurrentItem(model.itemAt(199), false);
        // Item 199 is current and, with no filter, sits at row 199.
        QCOMPARE(proxy.rowIndex(), 199);

        model.addFilter(
            [period](const QmlTreeModelItem* item) { return item->tag().toInt() % period != 0; });
        QSignalSpy layout(&proxy, &QAbstractItemModel::layoutChanged);
        QSignalSpy removed(&proxy, &QAbstractItemModel::rowsRemoved);
        QSignalSpy index(&proxy, &QmlTreeProxyModel::rowIndexChanged);
        model.applyFilters();
        // 200 - 200 / period gives 100 rows for period 2 and 196 for period 50. Tag 199 divides by
        // neither, so the current item ends at row 99 or 195.
        const int expectedRows = 200 - 200 / period;
        QCOMPARE(proxy.rowCount(), expectedRows);
        QCOMPARE(layout.count(), rebuilt ? 1 : 0);
        QCOMPARE(removed.count(), rebuilt ? 0 : 200 / period);
        QCOMPARE(proxy.index(0, 0).data().toString(), QString("1"));
        // The current row follows the current item to its new place.
        QCOMPARE(proxy.rowIndex(), expectedRows - 1);
        QVERIFY(index.count() >= 1);

        // Dropping the filters and applying again brings all 200 rows back, with item 199 at row
        // 199 again.
        model.clearFilters();
        model.applyFilters();
        QCOMPARE(proxy.rowCount(), 200);
        QCOMPARE(proxy.rowIndex(), 199);
    }

    // Setting filteredOut on tags 0, 3, ..., 99 hides 34 of 100 items without a signal. Only
    // refresh() makes the proxy drop them, leaving 66 rows that start at 1 and end at 98, since 99
    // is a multiple of 3.
    void refreshAfterScatteredChanges()
    {
        QmlTreeModel model;
        QmlTreeProxyModel proxy;
        proxy.setSourceModel(&model);
        for (int i = 0; i < 100; ++i)
            model.appendItem(new QmlTreeModelItem(i, QString::number(i)));
        for (int i = 0; i < 100; i += 3)
            model.itemAt(i)->filteredOut = true;
        QCOMPARE(proxy.rowCount(), 100);
        proxy.refresh();
        QCOMPARE(proxy.rowCount(), 66);
        QCOMPARE(proxy.index(0, 0).data().toString(), QString("1"));
        QCOMPARE(proxy.index(65, 0).data().toString(), QString("98"));
    }

    // contentY set through the Qt property system or with setContentY(value, true) changes
    // silently; setContentY(value, false) also emits contentYChanged. This proxy has no source,
    // and its index property reads -1.
    void contentY()
    {
        QmlTreeProxyModel proxy;
        QSignalSpy changed(&proxy, &QmlTreeProxyModel::contentYChanged);
        QVERIFY(proxy.setProperty("contentY", 12.5));
        QCOMPARE(proxy.contentY(), 12.5);
        QCOMPARE(changed.count(), 0);
        proxy.setContentY(3.0, true);
        QCOMPARE(changed.count(), 0);
        proxy.setContentY(40.0, false);
        QCOMPARE(changed.count(), 1);
        QCOMPARE(proxy.property("contentY").toDouble(), 40.0);
        QCOMPARE(proxy.property("index").toInt(), -1);
    }

    // setSourceModel(nullptr) makes the proxy create a QmlTreeModel of its own. That model is
    // deleted with the proxy, or when another source replaces it; the QPointer shows which.
    void ownSourceModelLifetime()
    {
        QPointer<QmlTreeModel> own;
        {
            QmlTreeProxyModel proxy;
            proxy.setSourceModel(nullptr);
            own = qobject_cast<QmlTreeModel*>(proxy.sourceModel());
            QVERIFY(own);
            own->appendItem(new QmlTreeModelItem(1, "a"));
            QCOMPARE(proxy.rowCount(), 1);
        }
        QVERIFY(own.isNull());

        QmlTreeModel external;
        QmlTreeProxyModel proxy;
        proxy.setSourceModel(nullptr);
        own = qobject_cast<QmlTreeModel*>(proxy.sourceModel());
        // Replacing the proxy's own model with an external one deletes the own model at once.
        proxy.setSourceModel(&external);
        QVERIFY(own.isNull());
        QCOMPARE(proxy.sourceModel(), &external);
        // The proxy follows the new source only.
        external.appendItem(new QmlTreeModelItem(1, "a"));
        external.setCurrentItem(external.itemAt(0), false);
        QCOMPARE(proxy.rowIndex(), 0);
    }

    // The program's QML lists show this proxy; the software backend runs the
    // real ListView offscreen.
    void qmlListViewShowsTheRightRows()
    {
        // The fixture's proxy is exposed to QML as treeModel and shown by treelist.qml from the
        // resources. shownTexts is a function of that QML file that returns the shown rows as one
        // comma-joined string.
        ProxyFixture f;
        QAbstractItemModelTester tester(
            &f.proxy, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QQuickView view;
        view.rootContext()->setContextProperty("treeModel", &f.proxy);
        view.setSource(QUrl("qrc:/models/treelist.qml"));
        QCOMPARE(view.status(), QQuickView::Ready);
        view.show();
        QQuickItem* list = view.rootObject();
        QVERIFY(list);
        // invokeMethod calls the QML function on the root item and returns its QVariant result as
        // text.
        auto shown = [list]() {
            QVariant texts;
            QMetaObject::invokeMethod(list, "shownTexts", Q_RETURN_ARG(QVariant, texts));
            return texts.toString();
        };
        // QTRY_COMPARE polls while events run, because the view updates from the event loop. In
        // the text, - follows an open group, + a closed one, and objects carry no mark.
        QTRY_COMPARE(shown(), QString("T-,G+,X"));

        // Row 1 is G; clicking it makes it current, so the expand button opens it.
        f.proxy.onRowClicked(1, 0, QString("G"));
        f.proxy.onExpandButtonClicked();
        QTRY_COMPARE(shown(), QString("T-,G-,O,P,X"));

        f.model.addFilter([](const QmlTreeModelItem* item) { return item->name() != "P"; });
        f.model.applyFilters();
        QTRY_COMPARE(shown(), QString("T-,G-,O,X"));

        f.model.setCurrentItemByTag(QString("X"));
        // The rows are T, G, O, X, so X is currentIndex 3 in the view.
        QTRY_COMPARE(list->property("currentIndex").toInt(), 3);

        f.model.clear();
        QTRY_COMPARE(shown(), QString());
        // A second TreeFixture over the same model adds A and B with false as the third argument;
        // notifyRowsInserted(0, -1) then announces them to the proxy.
        TreeFixture again(&f.model);
        again.add("A", QString(), false);
        again.add("B", QString(), false);
        f.model.notifyRowsInserted(0, -1);
        QTRY_COMPARE(shown(), QString("A,B"));

        // A long list filtered all over: the proxy rebuilds in one go and the
        // view follows.
        f.model.clear();
        f.model.clearFilters();
        // Forty items are appended with false as the last argument and announced together by one
        // notifyRowsInserted.
        for (int i = 0; i < 40; ++i)
            f.model.appendItem(new QmlTreeModelItem(i, QString::number(i)), nullptr, false);
        f.model.notifyRowsInserted(0, -1);
        QTRY_COMPARE(list->property("count").toInt(), 40);
        // Odd tags pass, leaving 20 rows that start 1, 3, 5, 7.
        f.model.addFilter([](const QmlTreeModelItem* item) { return item->tag().toInt() % 2; });
        f.model.applyFilters();
        QTRY_COMPARE(list->property("count").toInt(), 20);
        QTRY_VERIFY(shown().startsWith("1,3,5,7"));
    }
};

// QTEST_MAIN supplies main(). The .moc include after it is needed because the Q_OBJECT class is
// declared in this .cpp.
QTEST_MAIN(TestQmlTreeProxyModel)
#include "tst_qmltreeproxymodel.moc"
