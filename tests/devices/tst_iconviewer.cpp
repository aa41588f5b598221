/*
 * Tests the icon picker: a viewer widget that lists icon groups and lays the icons out in a grid
 * whose column count follows the table width, and a button that opens that viewer in a dialog and
 * keeps the chosen icon id or, in multi-select mode, a list of ids. Each test gets a fresh
 * temporary cache seeded in init with thirty icons and their PNG files, and cleanup drops it, so
 * no test sees another's changes. The tests cover grid reflow, single and multiple choice,
 * selections kept across group switches and resizes, delegate painting, and empty or missing data.
 */
#include "devices/deviceresources.h"
#include "devices/iconviewerbutton.h"
#include "devices/iconviewertablewidget.h"
#include "devices/iconviewerwidget.h"
#include "temporarycache.h"
#include "testfiles.h"

#include <QDialog>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

namespace {

// Encodes a square image of one solid colour as PNG bytes in memory through a QBuffer, so tests
// can write distinct image files without fixtures; the default size of 24 pixels is what the
// delegate test relies on when it checks centring.
QByteArray pngOf(const QColor& color, int size = 24)
{
    QImage image(size, size, QImage::Format_ARGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

} // namespace

// The icon picker over a seeded icons table, with image files named by icon
// id in the data directory.
class TestIconViewer : public QObject
{
    Q_OBJECT

    std::unique_ptr<TemporaryCache> cache;

private slots:
    // Test mode points QStandardPaths at Qt's test locations, so files the tests write do not land
    // in the user's own folders.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void init()
    {
        // A new cache for every test, so the delete in emptyTableGivesEmptyViewer cannot affect
        // the other tests.
        cache = std::make_unique<TemporaryCache>();
        QVERIFY(cache->isValid());
        // 25 icons in group "Авто", 3 in "Спец", 2 without a group; the image
        // of icon 30 is missing.
        for (int id = 1; id <= 30; ++id) {
            // Ids 1 to 25 get "Авто", 26 to 28 get "Спец", and 29 and 30 get an empty group name.
            const QString group = id <= 25 ? "Авто" : id <= 28 ? "Спец" : "";
            QVERIFY(
                cache->exec("insert into icons (id, name, source, group_name) values (?, ?, ?, ?)",
                    { id, QStringLiteral("icon %1").arg(id, 2, 10, QLatin1Char('0')),
                        QStringLiteral("/server/path/%1.png").arg(id), group }));
            // Leaving out the file for id 30 gives the delegate test one icon without an image;
            // the hue id * 10 gives every other icon its own colour.
            if (id != 30)
                QVERIFY(writeFile(deviceIconFile(id), pngOf(QColor::fromHsv(id * 10, 200, 200))));
        }
    }

    void cleanup() { cache.reset(); }

    void reflowFillsRowsByWidth()
    {
        IconViewerWidget viewer(cache->database(), nullptr, false);
        // loadIcons reads the icons and groups from the database; it must run before the group
        // list or the grid are used.
        viewer.loadIcons();
        IconViewerTableWidget* table = viewer.table();
        // Only two groups are listed: the empty group name of icons 29 and 30 does not become an
        // entry.
        QCOMPARE(viewer.groupList()->count(), 2);
        QCOMPARE(viewer.groupList()->item(0)->text(), QStringLiteral("Авто"));
        // The filter is set again after each resize because that call is what rebuilds the grid
        // for the current width: 420 pixels gives 10 columns, so the 25 icons fill rows of 10, 10
        // and 5.
        table->resize(420, 300);
        table->setGroupFilter(QStringLiteral("Авто"));
        QCOMPARE(table->columnCount(), 10);
        QCOMPARE(table->rowCount(), 3);
        QCOMPARE(table->idAt(0, 0), 1);
        // Ids fill the grid row by row: row 1, column 9 is position 19, i.e. id 20; row 2, column
        // 4 is position 24, i.e. id 25; row 2, column 5 is past the last icon and reads as 0.
        QCOMPARE(table->idAt(1, 9), 20);
        QCOMPARE(table->idAt(2, 4), 25);
        QCOMPARE(table->idAt(2, 5), 0);
        QCOMPARE(table->item(2, 4)->toolTip(), QStringLiteral("icon 25"));
        table->resize(200, 300);
        table->setGroupFilter(QStringLiteral("Авто"));
        // At 200 pixels there are 5 columns, so the same 25 icons take 5 full rows.
        QCOMPARE(table->columnCount(), 5);
        QCOMPARE(table->rowCount(), 5);
    }

    void singleClickChoosesOneIcon()
    {
        IconViewerButton button(nullptr, false);
        button.db = cache->database();
        // The button has a fixed 40×40 size and starts with id 0, meaning no icon.
        QCOMPARE(button.size(), QSize(40, 40));
        QCOMPARE(button.idIcon(), 0);
        button.click();
        // The dialog is created by the click; a QPointer is kept so the test can later see that it
        // has been deleted.
        QPointer<QDialog> dialog = button.viewerDialog();
        QVERIFY(dialog);
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Пиктограммы объектов"));
        auto* viewer = dialog->findChild<IconViewerWidget*>();
        // Waits until the grid has been laid out for the shown dialog; a column count above 1
        // shows that reflow has happened.
        QTRY_VERIFY(viewer->table()->columnCount() > 1);
        // Icon 0 does not exist: nothing is current.
        QVERIFY(viewer->table()->selectedItems().isEmpty());
        QSignalSpy changed(&button, &IconViewerButton::idIconChanged);
        // Emitting cellClicked stands in for a mouse click; with no group filter, cell (0, 2)
        // holds the third icon, id 3.
        emit viewer->table()->cellClicked(0, 2);
        QCOMPARE(button.idIcon(), 3);
        // In single-choice mode one click commits everything: the id, the iconSource property
        // pointing at the devices image file, one change signal, and then the dialog closes, which
        // happens asynchronously and so is awaited with QTRY.
        QVERIFY(button.property("iconSource").toString().endsWith("/images/devices/3.png"));
        QCOMPARE(changed.count(), 1);
        QTRY_VERIFY(dialog.isNull());
    }

    void reopeningShowsTheCurrentIcon()
    {
        IconViewerButton button(nullptr, false);
        button.db = cache->database();
        // Presets icon 27, which is in group "Спец", with an empty source; on opening, the viewer
        // must select that group and make the icon's cell current.
        button.setIcon(27, QString());
        button.click();
        auto* viewer = button.viewerDialog()->findChild<IconViewerWidget*>();
        QCOMPARE(viewer->groupList()->currentItem()->text(), QStringLiteral("Спец"));
        QTRY_VERIFY(viewer->table()->columnCount() > 1);
        const QModelIndex current = viewer->table()->currentIndex();
        QCOMPARE(viewer->table()->idAt(current.row(), current.column()), 27);
        // Only the preset icon is selected, not the whole row or any other cell.
        QCOMPARE(viewer->table()->selectedItems().size(), 1);
        button.viewerDialog()->close();
    }

    // Setting idIcon through the property system changes the id and emits the signal exactly once,
    // but leaves the picture alone: the icon's cache key is unchanged.
    void idIconPropertyKeepsThePicture()
    {
        IconViewerButton button(nullptr, false);
        button.setIcon(5, QString());
        const qint64 picture = button.icon().cacheKey();
        QSignalSpy changed(&button, &IconViewerButton::idIconChanged);
        button.setProperty("idIcon", 9);
        QCOMPARE(button.idIcon(), 9);
        QCOMPARE(changed.count(), 1);
        QCOMPARE(button.icon().cacheKey(), picture);
    }

    // Selections made in two groups are both applied.
    void multiSelectAcrossGroups()
    {
        // With the second argument true the button works in multi-select mode: it shows the
        // "Выбрать.." caption and the dialog shows the OK and Clear buttons.
        IconViewerButton button(nullptr, true);
        button.db = cache->database();
        QCOMPARE(button.text(), QStringLiteral("Выбрать.."));
        button.click();
        QPointer<QDialog> dialog = button.viewerDialog();
        auto* viewer = dialog->findChild<IconViewerWidget*>();
        IconViewerTableWidget* table = viewer->table();
        QVERIFY(dialog->findChild<QWidget*>(QStringLiteral("boxButtons"))->isVisible());
        QTRY_VERIFY(table->columnCount() > 1);
        viewer->groupList()->setCurrentRow(0); // Авто
        table->item(0, 1)->setSelected(true); // icon 2
        table->item(0, 3)->setSelected(true); // icon 4
        // Switching to "Спец" replaces the grid with ids 26 to 28, so cell (0, 2) is id 28; the
        // picks made in "Авто" must be remembered while they are not shown.
        viewer->groupList()->setCurrentRow(1); // Спец
        QCOMPARE(table->idAt(0, 0), 26);
        table->item(0, 2)->setSelected(true); // icon 28
        QSignalSpy selected(viewer, &IconViewerWidget::selected);
        dialog->findChild<QPushButton*>(QStringLiteral("btnOk"))->click();
        QCOMPARE(selected.count(), 1);
        // The applied list comes out in ascending id order, and the button caption shows its
        // length.
        QCOMPARE(selected.first().first().value<QList<int>>(), QList<int>({ 2, 4, 28 }));
        QCOMPARE(button.iconIds(), QList<int>({ 2, 4, 28 }));
        QCOMPARE(button.text(), QStringLiteral("Выбрано: 3"));
        QTRY_VERIFY(dialog.isNull());

        // Reopened, the choice is still selected; clearing and applying empties it.
        button.click();
        viewer = button.viewerDialog()->findChild<IconViewerWidget*>();
        QTRY_VERIFY(viewer->table()->columnCount() > 1);
        // Reopened with no group chosen, the grid shows all 30 icons, so all three picks are
        // visible and selected; Clear deselects them and OK then applies an empty list, which
        // restores the original caption.
        QCOMPARE(viewer->table()->selectedItems().size(), 3); // no group chosen: all shown
        button.viewerDialog()->findChild<QPushButton*>(QStringLiteral("btnClear"))->click();
        button.viewerDialog()->findChild<QPushButton*>(QStringLiteral("btnOk"))->click();
        QCOMPARE(button.iconIds(), QList<int>());
        QCOMPARE(button.text(), QStringLiteral("Выбрать.."));
    }

    // Icons picked with the mouse stay picked when the dialog is resized in
    // between (the grid is rebuilt for the new width), in both directions.
    void picksSurviveAResize()
    {
        IconViewerButton button(nullptr, true);
        button.db = cache->database();
        button.click();
        QPointer<QDialog> dialog = button.viewerDialog();
        auto* viewer = dialog->findChild<IconViewerWidget*>();
        IconViewerTableWidget* table = viewer->table();
        QTRY_VERIFY(table->columnCount() > 1);
        // Finds the cell showing the given id, Ctrl-clicks its centre with a real mouse event so
        // the view adds it to the selection, and reports whether it ended up selected; an id not
        // in the grid gives false.
        const auto pick = [table](int id) {
            for (int r = 0; r < table->rowCount(); ++r) {
                for (int c = 0; c < table->columnCount(); ++c) {
                    if (table->idAt(r, c) != id)
                        continue;
                    const QRect cell = table->visualRect(table->model()->index(r, c));
                    QTest::mouseClick(
                        table->viewport(), Qt::LeftButton, Qt::ControlModifier, cell.center());
                    return table->item(r, c)->isSelected();
                }
            }
            return false;
        };
        QVERIFY(pick(2));
        QVERIFY(pick(7));
        const int narrow = table->columnCount();
        // Widening the dialog rebuilds the grid with more columns; the picks 2 and 7 must be
        // carried into the new layout.
        dialog->resize(dialog->width() + 200, dialog->height() + 40);
        QTRY_VERIFY(table->columnCount() > narrow);
        QVERIFY(pick(12));
        // Narrowing rebuilds the grid again; id 29, which has no group, is reachable because no
        // filter is set, and the final list must be 2, 7, 12, 29.
        dialog->resize(dialog->width() - 120, dialog->height());
        QTRY_VERIFY(table->columnCount() < narrow + 5);
        QVERIFY(pick(29));
        QSignalSpy selected(viewer, &IconViewerWidget::selected);
        dialog->findChild<QPushButton*>(QStringLiteral("btnOk"))->click();
        QCOMPARE(selected.count(), 1);
        QCOMPARE(selected.first().first().value<QList<int>>(), QList<int>({ 2, 7, 12, 29 }));
        QCOMPARE(button.text(), QStringLiteral("Выбрано: 4"));
    }

    // Images are drawn centred at their own size; a missing image leaves an
    // empty cell that keeps its tool tip.
    void delegatePaintsCentredImages()
    {
        // A 24-pixel image in a 40-pixel cell is drawn at offset (40 - 24) / 2 = 8, so pixels 8 to
        // 31 take the icon's colour while pixels 7 and 32 stay white.
        IconViewerWidget viewer(cache->database(), nullptr, false);
        viewer.loadIcons();
        IconViewerTableWidget* table = viewer.table();
        table->resize(400, 400);
        table->setGroupFilter(QString());
        // Paints one cell through the table's item delegate onto a white 40×40 image, without
        // showing the table.
        auto paintCell = [&](int row, int column) {
            QImage image(40, 40, QImage::Format_ARGB32);
            image.fill(Qt::white);
            QPainter painter(&image);
            QStyleOptionViewItem option;
            option.rect = QRect(0, 0, 40, 40);
            table->itemDelegate()->paint(&painter, option, table->model()->index(row, column));
            return image;
        };
        // The cell of id 30 is found by scanning, since its position depends on the column count
        // for the current width.
        int row30 = -1, column30 = -1;
        for (int r = 0; r < table->rowCount(); ++r)
            for (int c = 0; c < table->columnCount(); ++c)
                if (table->idAt(r, c) == 30) {
                    row30 = r;
                    column30 = c;
                }
        QVERIFY(row30 >= 0);
        QImage missing(40, 40, QImage::Format_ARGB32);
        missing.fill(Qt::white);
        // The missing image leaves the painted cell exactly equal to a blank white image, while
        // the item still carries its tool tip.
        QCOMPARE(paintCell(row30, column30), missing);
        QCOMPARE(table->item(row30, column30)->toolTip(), QStringLiteral("icon 30"));
        const QImage first = paintCell(0, 0);
        QVERIFY(first.pixel(8, 8) != qRgb(255, 255, 255));
        QCOMPARE(first.pixel(7, 7), qRgb(255, 255, 255));
        QVERIFY(first.pixel(31, 31) != qRgb(255, 255, 255));
        QCOMPARE(first.pixel(32, 32), qRgb(255, 255, 255));
    }

    void emptyTableGivesEmptyViewer()
    {
        // With the icons table emptied there are no groups, and idAt on an empty grid returns 0.
        QVERIFY(cache->exec("delete from icons"));
        IconViewerWidget viewer(cache->database(), nullptr, false);
        viewer.loadIcons();
        QCOMPARE(viewer.groupList()->count(), 0);
        viewer.table()->setGroupFilter(QString());
        QCOMPARE(viewer.table()->idAt(0, 0), 0);
        // Built with no database at all, the viewer loads and still shows no groups.
        IconViewerWidget noCache(nullptr, nullptr, true);
        noCache.loadIcons();
        QCOMPARE(noCache.groupList()->count(), 0);
    }
};

// QTEST_MAIN provides main(), which creates the application object and runs every private slot as
// a test.
QTEST_MAIN(TestIconViewer)
#include "tst_iconviewer.moc"
