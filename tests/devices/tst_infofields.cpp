/*
 * Tests the device info fields editor: a widget around a table view whose standard item model
 * holds one row per info field, with key and value columns, a delete column when editable, and an
 * add row at the bottom. The helpers build a field catalogue and info rows, drive the key combo's
 * delegate as the view would, and render change lists as short strings, so expected results read
 * compactly. Central is compareInfoRowsChanges, which compares the table with the rows originally
 * loaded and fills a change list of updates, additions and removals. BoxAnswers answers the
 * confirmation message boxes and records their titles and texts.
 */
#include "boxanswers.h"
#include "devices/infofieldswidget.h"
#include "devices/infotableview.h"

#include <QAbstractItemModelTester>
#include <QComboBox>
#include <QLineEdit>
#include <QPainter>
#include <QStandardItemModel>
#include <QtTest>

namespace {

// Takes the first `count` entries of a four-field catalogue, so a count of 3 leaves out field 7;
// every field gets type 1.
PBInfoFields catalogue(int count = 4)
{
    // Field 9 is deliberately not in the catalogue (an unknown field).
    const QList<QPair<int, QString>> all { { 24, "Гос. номер" }, { 1, "Марка" },
        { 5, "Цвет" }, { 7, "VIN" } };
    PBInfoFields fields;
    for (int i = 0; i < count && i < all.size(); ++i) {
        PBInfoField* field = fields.add_fields();
        field->set_id(all[i].first);
        field->set_name(all[i].second.toStdString());
        field->set_type(1);
    }
    return fields;
}

PBDeviceInfoRow row(int id, int idField, const QString& value)
{
    PBDeviceInfoRow r;
    r.set_id(id);
    r.set_idfield(idField);
    r.set_value(value.toStdString());
    return r;
}

// One row of a change list as "id:field=value", "field=value" (added) or
// "-field" (removed).
QString describe(const PBDeviceInfoRow& r)
{
    // A row without a value marks a removal, e.g. deleting field 1 gives "-1"; an update carries
    // its row id, as "501:24=В777ОР", while an addition has none, as "5=белый".
    if (!r.has_value())
        return QStringLiteral("-%1").arg(r.idfield());
    const QString body = QStringLiteral("%1=%2").arg(r.idfield()).arg(QString::fromStdString(r.value()));
    return r.has_id() ? QStringLiteral("%1:%2").arg(r.id()).arg(body) : body;
}

QStringList describe(const PBDeviceInfoRows& rows)
{
    QStringList out;
    for (const PBDeviceInfoRow& r : rows.rows())
        out << describe(r);
    return out;
}

// Row positions are not fixed, so rows are looked up by the field id in their key; -1 means no row
// holds that field.
int rowOfField(InfoTableView* table, int idField)
{
    for (int r = 0; r < table->infoModel()->rowCount(); ++r)
        if (table->keyId(r) == idField)
            return r;
    return -1;
}

// Chooses `idField` in the key combo of `row`, as the operator does.
void chooseField(InfoTableView* table, int row, int idField)
{
    // Goes through createEditor, setEditorData and setModelData just as the view does when editing
    // a key, so the delegate's own handling of a chosen field runs; the editor is never given to
    // the view and is freed by the unique_ptr.
    const QModelIndex key = table->infoModel()->index(row, InfoTableView::KeyColumn);
    QAbstractItemDelegate* delegate = table->itemDelegateForColumn(InfoTableView::KeyColumn);
    QStyleOptionViewItem option;
    std::unique_ptr<QWidget> editor(delegate->createEditor(table->viewport(), option, key));
    auto* combo = qobject_cast<QComboBox*>(editor.get());
    // QVERIFY here only leaves this helper, not the calling test.
    QVERIFY(combo);
    delegate->setEditorData(combo, key);
    combo->setCurrentIndex(combo->findData(idField));
    delegate->setModelData(combo, table->infoModel(), key);
}

void clickDelete(InfoTableView* table, int row)
{
    // Clicks the centre of the delete cell with a real mouse event; outside search mode the view
    // then asks for confirmation.
    const QRect cell = table->visualRect(table->infoModel()->index(row, InfoTableView::DeleteColumn));
    QTest::mouseClick(table->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
}

} // namespace

class TestInfoFields : public QObject
{
    Q_OBJECT

private:
    // Builds the widget the way the editor does: catalogue first, then the rows, then the empty
    // add row, then the read-only state; it is shown so that cells have geometry for mouse clicks.
    std::unique_ptr<InfoFieldsWidget> loaded(const PBDeviceInfoRows& rows, bool editable,
        int fields = 4)
    {
        auto widget = std::make_unique<InfoFieldsWidget>();
        widget->resize(400, 300);
        widget->setInfoFields(catalogue(fields));
        for (const PBDeviceInfoRow& r : rows.rows())
            widget->addInfoRow(r);
        widget->addEmptyRow();
        widget->setReadOnly(!editable);
        widget->show();
        // The model tester is parented to the widget, so it checks the model's consistency after
        // every change for the widget's whole lifetime.
        new QAbstractItemModelTester(widget->table()->infoModel(), widget.get());
        return widget;
    }

    // Device 77 with two rows: row 501 holds the plate in field 24, and row 502 holds the make in
    // field 1.
    static PBDeviceInfoRows baseline()
    {
        PBDeviceInfoRows rows;
        rows.set_iddev(77);
        *rows.add_rows() = row(501, 24, "А123ВС");
        *rows.add_rows() = row(502, 1, "КамАЗ");
        return rows;
    }

private slots:
    // The change list sent to the server after typical edits.
    void changeList_data()
    {
        QTest::addColumn<QString>("edit");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("nothing") << "none" << QStringList();
        QTest::newRow("value changed") << "change" << QStringList { "501:24=В777ОР" };
        // The value is compared after trimming, so "  А123ВС " equals the stored value and nothing
        // is reported.
        QTest::newRow("same value with blanks") << "blanks" << QStringList();
        QTest::newRow("field added") << "add" << QStringList { "5=белый" };
        QTest::newRow("row deleted") << "delete" << QStringList { "-1" };
        // Emptying a value, or setting it to spaces, reports no change at all: the row is not
        // turned into a removal.
        QTest::newRow("value emptied keeps the row") << "empty" << QStringList();
        QTest::newRow("value of spaces keeps the row") << "spaces" << QStringList();
        QTest::newRow("several") << "several" << QStringList { "501:24=В777ОР", "5=белый", "-1" };
    }

    void changeList()
    {
        QFETCH(QString, edit);
        QFETCH(QStringList, expected);
        BoxAnswers answerer(QMessageBox::Yes);
        auto widget = loaded(baseline(), true);
        InfoTableView* table = widget->table();
        QStandardItemModel* model = table->infoModel();
        auto setValue = [&](int field, const QString& value) {
            model->item(rowOfField(table, field), InfoTableView::ValueColumn)->setText(value);
        };
        if (edit == "change" || edit == "several")
            setValue(24, QStringLiteral("В777ОР"));
        if (edit == "blanks")
            setValue(24, QStringLiteral("  А123ВС "));
        if (edit == "empty")
            setValue(1, QString());
        if (edit == "spaces")
            setValue(1, QStringLiteral("   "));
        if (edit == "add" || edit == "several") {
            // The add row is always the last row of the model.
            const int addRow = model->rowCount() - 1;
            chooseField(table, addRow, 5);
            model->item(addRow, InfoTableView::ValueColumn)->setText(QStringLiteral("белый"));
        }
        if (edit == "delete" || edit == "several") {
            clickDelete(table, rowOfField(table, 1));
            // The delete asks exactly one question before removing the row.
            QCOMPARE(answerer.texts(), QStringList { "Удалить запись?" });
        }
        PBDeviceInfoRows changes;
        // The result is true only when the change list is not empty, and the list always takes the
        // device id 77 from the baseline.
        const bool changed = widget->compareInfoRowsChanges(baseline(), changes);
        QCOMPARE(describe(changes), expected);
        QCOMPARE(changed, !expected.isEmpty());
        QCOMPARE(changes.iddev(), 77);
    }

    void deleteAnsweredNoKeepsTheRow()
    {
        BoxAnswers answerer(QMessageBox::No);
        auto widget = loaded(baseline(), true);
        // Answering No keeps the row; infoRows counts only real rows, so the add row is not among
        // the 2.
        clickDelete(widget->table(), 0);
        QCOMPARE(answerer.count(), 1);
        QCOMPARE(answerer.titles(), QStringList { "Удаление" });
        QCOMPARE(widget->infoRows().rows_size(), 2);
    }

    void infoRowsLeavesOutIncompleteRows()
    {
        auto widget = loaded(baseline(), true);
        InfoTableView* table = widget->table();
        // A value of only spaces makes infoRows leave that row out; unlike the change list, this
        // result carries no device id.
        table->infoModel()->item(1, InfoTableView::ValueColumn)->setText(QStringLiteral("  "));
        const PBDeviceInfoRows rows = widget->infoRows();
        QVERIFY(!rows.has_iddev());
        QCOMPARE(describe(rows), QStringList { "24=А123ВС" });
    }

    void addRowFollowsTheCatalogueSize()
    {
        BoxAnswers answerer(QMessageBox::Yes);
        PBDeviceInfoRows rows = baseline();
        *rows.add_rows() = row(503, 5, "синий");
        // With a three-field catalogue and all three fields in use there is no add row; deleting
        // one frees a field, so the add row comes back with an empty key.
        auto widget = loaded(rows, true, 3);
        InfoTableView* table = widget->table();
        QCOMPARE(table->infoModel()->rowCount(), 3); // full: no add row
        clickDelete(table, 2);
        QCOMPARE(table->infoModel()->rowCount(), 3); // two rows and the add row again
        QCOMPARE(table->keyId(2), 0);
        QVERIFY(table->keyText(2).isEmpty());
    }

    void fieldComboOffersUnusedFieldsOwnFirst()
    {
        auto widget = loaded(baseline(), true);
        InfoTableView* table = widget->table();
        QAbstractItemDelegate* delegate = table->itemDelegateForColumn(InfoTableView::KeyColumn);
        QComboBox combo;
        // For the row of field 1 the combo offers that row's own field first, then the unused
        // fields in catalogue order (5, then 7); field 24, used by another row, is left out, and
        // nothing is preselected.
        delegate->setEditorData(&combo, table->infoModel()->index(1, 0)); // the row of field 1
        QStringList offered;
        for (int i = 0; i < combo.count(); ++i)
            offered << QString::number(combo.itemData(i).toInt());
        QCOMPARE(offered, QStringList({ "1", "5", "7" }));
        QCOMPARE(combo.currentIndex(), -1);
    }

    void choosingAFieldStartsTheValueEdit()
    {
        // With no rows, only the add row exists; choosing field 7 turns it into a real row with an
        // editable value and a delete mark, appends a new add row, and then moves the focus into
        // the value cell and opens its line edit, which happens later and so is awaited.
        auto widget = loaded(PBDeviceInfoRows(), true);
        InfoTableView* table = widget->table();
        QCOMPARE(table->infoModel()->rowCount(), 1);
        chooseField(table, 0, 7);
        QCOMPARE(table->infoModel()->rowCount(), 2); // a new add row below
        QVERIFY(table->infoModel()->item(0, InfoTableView::ValueColumn)->isEditable());
        QVERIFY(table->infoModel()->item(0, InfoTableView::DeleteColumn)->data(Qt::UserRole).toBool());
        QTRY_COMPARE(table->currentIndex(), table->infoModel()->index(0, InfoTableView::ValueColumn));
        QTRY_VERIFY(table->viewport()->findChild<QLineEdit*>());
    }

    void clearingAKeyRemovesThatRow()
    {
        auto widget = loaded(baseline(), true);
        InfoTableView* table = widget->table();
        QStandardItemModel* model = table->infoModel();
        // Clearing every role of a key removes that row; the removal happens later, so it is
        // awaited, after which the field-1 row has moved up to row 0.
        QMap<int, QVariant> cleared { { Qt::DisplayRole, QString() }, { Qt::EditRole, QString() },
            { Qt::UserRole, QVariant() } };
        model->setItemData(model->index(0, 0), cleared);
        QTRY_COMPARE(model->rowCount(), 2);
        QCOMPARE(table->keyId(0), 1);
    }

    // A row whose field the catalogue lacks must survive leaving edit mode:
    // otherwise the next save would remove it from the server.
    void unknownFieldSurvivesReadOnly()
    {
        PBDeviceInfoRows rows = baseline();
        *rows.add_rows() = row(509, 9, "secret");
        auto widget = loaded(rows, true);
        // Toggling read-only rebuilds the rows, and the row of field 9 must come through every
        // toggle even though the catalogue lacks it.
        widget->setReadOnly(true);
        widget->setReadOnly(false);
        widget->setReadOnly(true);
        PBDeviceInfoRows changes;
        QVERIFY(!widget->compareInfoRowsChanges(rows, changes));
        QCOMPARE(describe(widget->infoRows()), QStringList({ "24=А123ВС", "1=КамАЗ", "9=secret" }));
        QCOMPARE(widget->table()->infoModel()->rowCount(), 3);
    }

    void readOnlyThenEditable()
    {
        // Read-only shows two columns and no add row, and values cannot be edited.
        auto widget = loaded(baseline(), false);
        InfoTableView* table = widget->table();
        QStandardItemModel* model = table->infoModel();
        QCOMPARE(model->columnCount(), 2);
        QCOMPARE(model->rowCount(), 2);
        QVERIFY(!model->item(0, 1)->isEditable());
        // Going editable adds the delete column and the add row; real rows have the delete mark in
        // UserRole set, while the add row has it unset and its value cannot be edited until a key
        // is chosen.
        widget->setReadOnly(false);
        QCOMPARE(model->columnCount(), 3);
        QCOMPARE(model->rowCount(), 3);
        QVERIFY(model->item(0, 1)->isEditable());
        QCOMPARE(model->item(0, 2)->toolTip(), QStringLiteral("Удалить запись"));
        QVERIFY(model->item(0, 2)->data(Qt::UserRole).toBool());
        QVERIFY(!model->item(2, 2)->data(Qt::UserRole).toBool());
        QVERIFY(!model->item(2, 1)->isEditable());
        // Back in read-only mode the add row is removed and whole rows are selected.
        widget->setReadOnly(true);
        QCOMPARE(model->rowCount(), 2);
        QCOMPARE(table->selectionBehavior(), QAbstractItemView::SelectRows);
    }

    void searchModeDeletesWithoutQuestion()
    {
        // Built with no preset answer, so any message box shown would be counted.
        BoxAnswers answerer;
        auto widget = std::make_unique<InfoFieldsWidget>();
        widget->resize(400, 300);
        widget->setSearchMode(true);
        widget->setInfoFields(catalogue());
        widget->setReadOnly(false);
        widget->addInfoRow(row(0, 5, "синий"));
        widget->show();
        InfoTableView* table = widget->table();
        // The one row plus the add row; in search mode it is deleted without a question.
        QCOMPARE(table->infoModel()->rowCount(), 2);
        clickDelete(table, 1);
        QCOMPARE(answerer.count(), 0);
        QCOMPARE(widget->infoRows().rows_size(), 0);
    }

    void placeholderPainted_data()
    {
        QTest::addColumn<bool>("search");
        QTest::addColumn<QString>("text");
        QTest::newRow("edit") << false << " Добавить..";
        QTest::newRow("search") << true << " Поиск значения..";
    }

    void placeholderPainted()
    {
        QFETCH(bool, search);
        QFETCH(QString, text);
        InfoTableKeyDelegate delegate;
        delegate.setSearchMode(search);
        // The placeholder text starts with a space and depends on search mode.
        QCOMPARE(delegate.placeholder(), text);
        // An empty item, so the delegate has no key to draw and paints the placeholder instead.
        QStandardItemModel model(1, 1);
        QImage image(140, 20, QImage::Format_ARGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        QStyleOptionViewItem option;
        option.rect = image.rect();
        delegate.paint(&painter, option, model.index(0, 0));
        painter.end();
        bool orange = false;
        // Looks for any strongly red, weakly blue pixel as the trace of the placeholder's colour;
        // the loops stop at the first one found.
        for (int y = 0; y < image.height() && !orange; ++y)
            for (int x = 0; x < image.width() && !orange; ++x)
                orange = qRed(image.pixel(x, y)) > 200 && qBlue(image.pixel(x, y)) < 120;
        QVERIFY(orange);
    }
};

QTEST_MAIN(TestInfoFields)
#include "tst_infofields.moc"
