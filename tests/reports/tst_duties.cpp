/*
 * Drives the shift list (DutyTableView), its editor dialog (DutyEditorWidget) and the cell-button
 * delegate through real widgets with synthetic mouse, key and drop events. A shift is a DutyItem
 * holding a start and a duration in seconds. The table shows one text row per shift plus a
 * trailing add row, and a press on a row opens an editor dialog. The helpers find that dialog by
 * its title, inspect its editor and confirm it. Deletion questions are answered by a ModalAnswerer
 * that records their texts, and data-driven cases check row text, what the editor keeps, and how
 * drops reorder dutyItems.
 */
#include "modalanswerer.h"
#include "reports/dutyeditorwidget.h"
#include "reports/dutytableview.h"
#include "widgets/mytablebuttondelegate.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QPainter>
#include <QPushButton>
#include <QSpinBox>
#include <QTimeEdit>
#include <QStandardItemModel>
#include <QtTest>

// Drops are handed to the table as the view's drag machinery does.
class DroppingTable : public DutyTableView
{
public:
    using DutyTableView::dropEvent;
};

// Shift list, shift editor and the button delegate of the list.
class TestDuties : public QObject
{
    Q_OBJECT

    static QDialog* openDialog()
    {
        // Searches the top-level widgets for a visible dialog with the editor's title and returns
        // nullptr when there is none.
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* dialog = qobject_cast<QDialog*>(w);
            if (dialog && dialog->isVisible()
                && dialog->windowTitle() == QStringLiteral("Редактор смены"))
                return dialog;
        }
        return nullptr;
    }
    static DutyEditorWidget* editorOf(QDialog* dialog)
    {
        return dialog ? dialog->findChild<DutyEditorWidget*>() : nullptr;
    }
    static void confirm(QDialog* dialog)
    {
        dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
        // Handles pending deferred deletions at once, so a dialog deleted later on closing is gone
        // before the table is checked or the next dialog is searched for.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    static QStringList texts(const DutyTableView& table)
    {
        QStringList result;
        // Reads the column 0 text of every model row, the trailing add row included.
        for (int r = 0; r < table.model()->rowCount(); ++r)
            result << table.model()->index(r, 0).data().toString();
        return result;
    }
    static void pressCell(DutyTableView& table, int row, int column)
    {
        const QRect rect = table.visualRect(table.model()->index(row, column));
        // Clicks the centre of the cell's visual rectangle on the viewport, where a user's press
        // would land.
        QTest::mouseClick(table.viewport(), Qt::LeftButton, Qt::NoModifier, rect.center());
    }
    static DutyItem shift(int start, int duration)
    {
        DutyItem d;
        d.start = start;
        d.duration = duration;
        return d;
    }

private slots:
    void rowText_data()
    {
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("duration");
        QTest::addColumn<QString>("text");
        // Times are seconds from midnight: 28800 is 08:00, and adding 43200 (12 hours) gives
        // 20:00.
        QTest::newRow("day") << 28800 << 43200 << " 08:00 - 20:00 [12час]";
        // 72000 + 43200 = 115200, which is past 86400, so the shown end wraps to 08:00.
        QTest::newRow("across midnight") << 72000 << 43200 << " 20:00 - 08:00 [12час]";
        // A shift of exactly 86400 seconds is shown ending at 23:59, with its length in days.
        QTest::newRow("whole day") << 0 << 86400 << " 00:00 - 23:59 [1дн]";
        // 30600 seconds is 8 h 30 min, so the end is 16:30 and the minutes appear in the length.
        QTest::newRow("minutes") << 28800 << 30600 << " 08:00 - 16:30 [8час 30мин]";
    }
    void rowText()
    {
        QFETCH(int, start);
        QFETCH(int, duration);
        QFETCH(QString, text);
        QCOMPARE(dutyRowText(start, duration), text);
    }

    // What confirming the editor stores for a shift shown unchanged: the
    // shift itself, minutes included, also across midnight.
    void editorKeepsShift_data()
    {
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("duration");
        QTest::newRow("1.5 hours") << 28800 << 5400;
        QTest::newRow("8.5 hours") << 28800 << 30600;
        QTest::newRow("night shift") << 72000 << 43200;
        QTest::newRow("whole day from midnight") << 0 << 86400;
        QTest::newRow("whole day from 08:00") << 28800 << 86400;
        QTest::newRow("late minutes") << 81000 << 9000;
    }
    void editorKeepsShift()
    {
        QFETCH(int, start);
        QFETCH(int, duration);
        DutyEditorWidget editor;
        editor.setDuty(start, duration);
        QCOMPARE(editor.tmStart, start % 86400);
        QCOMPARE(editor.duration, duration);
        // The hours box shows whole hours only (5400 shows 1, 30600 shows 8), while duration keeps
        // the minutes.
        QCOMPARE(editor.findChild<QSpinBox*>("spBoxDuration")->value(), duration / 3600);
    }

    void editorHoursBox()
    {
        DutyEditorWidget editor;
        editor.setDuty(0, 3600);
        editor.findChild<QSpinBox*>("spBoxDuration")->setValue(24);
        // 24 hours from midnight shows the end as 23:59:59 but stores the full 86400 seconds.
        QCOMPARE(editor.findChild<QTimeEdit*>("tmEdEnd")->time(), QTime(23, 59, 59));
        QCOMPARE(editor.duration, 86400);

        // An end at 23:59 counts as midnight.
        editor.findChild<QTimeEdit*>("tmEdStart")->setTime(QTime(8, 0));
        editor.findChild<QTimeEdit*>("tmEdEnd")->setTime(QTime(23, 59));
        // From 08:00 to an end treated as midnight is 16 hours.
        QCOMPARE(editor.findChild<QSpinBox*>("spBoxDuration")->value(), 16);
        QCOMPARE(editor.duration, 16 * 3600);

        // Hours typed move the end from the start.
        editor.findChild<QSpinBox*>("spBoxDuration")->setValue(3);
        // 08:00 plus the 3 hours typed gives an end of 11:00.
        QCOMPARE(editor.findChild<QTimeEdit*>("tmEdEnd")->time(), QTime(11, 0));
        QCOMPARE(editor.duration, 3 * 3600);
    }

    void addFirstAndNextShift()
    {
        DutyTableView table;
        table.resize(300, 200);
        table.setDutyList({});
        table.show();
        QVERIFY(QTest::qWaitForWindowExposed(&table));
        // An empty list still shows the add row.
        QCOMPARE(texts(table), QStringList { " Добавить.." });

        pressCell(table, 0, 0);
        QDialog* dialog = openDialog();
        QVERIFY(dialog);
        // A first new shift is offered as 08:00 for 12 hours.
        QCOMPARE(editorOf(dialog)->tmStart, 28800);
        QCOMPARE(editorOf(dialog)->duration, 43200);
        confirm(dialog);
        QCOMPARE(texts(table), (QStringList { " 08:00 - 20:00 [12час]", " Добавить.." }));
        QCOMPARE(table.dutyItems.size(), 1);

        pressCell(table, 1, 0);
        dialog = openDialog();
        QVERIFY(dialog);
        // The next new shift is offered at 72000, which equals the end of the existing shift,
        // 28800 + 43200.
        QCOMPARE(editorOf(dialog)->tmStart, 72000);
        QCOMPARE(editorOf(dialog)->duration, 43200);
        // Zero hours on the add row adds nothing.
        editorOf(dialog)->findChild<QSpinBox*>("spBoxDuration")->setValue(0);
        confirm(dialog);
        // The list keeps only the first shift.
        QCOMPARE(table.dutyItems.size(), 1);
    }

    void editKeepsAndZeroRemoves()
    {
        DutyTableView table;
        table.resize(300, 200);
        // The list holds two shifts: 08:00 for 1.5 hours and 20:00 for 1 hour.
        table.setDutyList({ shift(28800, 5400), shift(72000, 3600) });
        table.show();
        QVERIFY(QTest::qWaitForWindowExposed(&table));

        pressCell(table, 0, 1);
        QDialog* dialog = openDialog();
        QVERIFY(dialog);
        // Confirming without changes keeps the 5400-second duration, so the row still shows 30
        // minutes.
        confirm(dialog);
        QCOMPARE(table.dutyItems.at(0).duration, 5400);
        QCOMPARE(texts(table).at(0), QStringLiteral(" 08:00 - 09:30 [1час 30мин]"));

        pressCell(table, 1, 1);
        dialog = openDialog();
        editorOf(dialog)->findChild<QSpinBox*>("spBoxDuration")->setValue(0);
        confirm(dialog);
        // The shift is removed, while the model keeps two rows: the remaining shift and the add
        // row.
        QCOMPARE(table.dutyItems.size(), 1);
        QCOMPARE(table.model()->rowCount(), 2);
    }

    void removeAsks()
    {
        DutyTableView table;
        table.resize(300, 200);
        table.setDutyList({ shift(0, 3600), shift(3600, 3600) });
        table.show();
        QVERIFY(QTest::qWaitForWindowExposed(&table));

        ModalAnswerer answerer;
        // The add row's cross and Delete without a current cell do nothing.
        pressCell(table, 2, 2);
        table.setCurrentIndex(QModelIndex());
        QTest::keyClick(&table, Qt::Key_Delete);
        QCOMPARE(answerer.count(), 0);
        QCOMPARE(table.dutyItems.size(), 2);

        // The answer to the next question is chosen by button text, and "&No" keeps the shift.
        answerer.setButtonText(QStringLiteral("&No"));
        pressCell(table, 0, 2);
        QCOMPARE(answerer.texts(), QStringList { "Удалить смену?" });
        QCOMPARE(table.dutyItems.size(), 2);

        answerer.setButtonText(QStringLiteral("&Yes"));
        table.setCurrentIndex(table.model()->index(1, 0));
        QTest::keyClick(&table, Qt::Key_Delete);
        // The count includes the earlier question, so Delete on row 1 asked once, and the answer
        // "&Yes" removed the shift starting at 3600.
        QCOMPARE(answerer.count(), 2);
        QCOMPARE(table.dutyItems.size(), 1);
        QCOMPARE(table.dutyItems.at(0).start, 0);
    }

    void dragReorders_data()
    {
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("to"); // -1: below the last row
        QTest::addColumn<QList<int>>("starts");
        // Dropping row 0 onto row 2 moves the shift that starts at 0 to the end.
        QTest::newRow("first onto third") << 0 << 2 << QList<int> { 3600, 7200, 0 };
        // Dropping onto the add row puts the shift last, the same as dropping on the last shift.
        QTest::newRow("onto the add row") << 0 << 3 << QList<int> { 3600, 7200, 0 };
        // A drop below all the rows moves the shift from row 1 to the end as well.
        QTest::newRow("below the rows") << 1 << -1 << QList<int> { 0, 7200, 3600 };
        // Dragging the add row leaves the order unchanged.
        QTest::newRow("from the add row") << 3 << 0 << QList<int> { 0, 3600, 7200 };
    }
    void dragReorders()
    {
        QFETCH(int, from);
        QFETCH(int, to);
        QFETCH(QList<int>, starts);
        DroppingTable table;
        table.resize(300, 300);
        table.setDutyList({ shift(0, 3600), shift(3600, 3600), shift(7200, 3600) });
        table.show();
        QVERIFY(QTest::qWaitForWindowExposed(&table));
        table.setCurrentIndex(table.model()->index(from, 0));
        // For -1, the point is 2 pixels above the bottom of the 300-pixel viewport, below the four
        // rows.
        const QPoint at = to < 0 ? QPoint(5, table.viewport()->height() - 2)
                                 : table.visualRect(table.model()->index(to, 0)).center();
        QMimeData mime;
        // The mime data is empty, so the row that moves is taken from the current index set above.
        QDropEvent drop(at, Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
        table.dropEvent(&drop);
        QList<int> actual;
        for (const DutyItem& d : qAsConst(table.dutyItems))
            actual << d.start;
        QCOMPARE(actual, starts);
        // There are still four rows: three shifts plus the add row.
        QCOMPARE(table.model()->rowCount(), 4);
    }

    void delegatePaintsOnlyMarkedRows()
    {
        QStandardItemModel model(2, 1);
        // Qt::UserRole true marks row 0 for the button picture, and false leaves row 1 blank.
        model.setData(model.index(0, 0), true, Qt::UserRole);
        model.setData(model.index(1, 0), false, Qt::UserRole);
        MyTableButtonDelegate delegate;
        QPixmap red(4, 4);
        red.fill(Qt::red);
        delegate.pixmap = red;
        const auto paintRow = [&](int row, const QRect& rect) {
            QImage image(20, 20, QImage::Format_ARGB32);
            image.fill(Qt::white);
            QPainter painter(&image);
            QStyleOptionViewItem option;
            option.rect = rect;
            option.state |= QStyle::State_Selected;
            delegate.paint(&painter, option, model.index(row, 0));
            return image;
        };
        const QImage marked = paintRow(0, QRect(0, 0, 10, 10));
        // The 4x4 pixmap centred in the 10x10 cell covers pixels 3 to 6, so (5,5) is red and (1,1)
        // stays white.
        QCOMPARE(marked.pixelColor(5, 5), QColor(Qt::red));
        QCOMPARE(marked.pixelColor(1, 1), QColor(Qt::white));
        const QImage unmarked = paintRow(1, QRect(0, 0, 10, 10));
        QCOMPARE(unmarked.pixelColor(5, 5), QColor(Qt::white));
        // A picture larger than the cell is centred on it.
        QPixmap big(16, 16);
        big.fill(Qt::red);
        delegate.pixmap = big;
        const QImage centred = paintRow(0, QRect(6, 6, 4, 4));
        // The 16x16 pixmap centred on the cell's centre (8,8) spans 0 to 15, so (16,16) stays
        // white.
        QCOMPARE(centred.pixelColor(0, 0), QColor(Qt::red));
        QCOMPARE(centred.pixelColor(15, 15), QColor(Qt::red));
        QCOMPARE(centred.pixelColor(16, 16), QColor(Qt::white));
    }
};

QTEST_MAIN(TestDuties)
#include "tst_duties.moc"
