// The advanced search over a real cache: the form turned into a clause and
// its SQL (which must run and find the right objects), the one search per
// pause in the editing, loading and clearing the form, saving conditions
// and results, and forms or clauses that hold nonsense.
#include "objects/advancedsearchdialog.h"
#include "objects/searchclause.h"
#include "objectviewsseed.h"

#include "boxanswers.h"
#include "devices/iconviewerbutton.h"
#include "devices/infotableview.h"

#include <QApplication>
#include <QInputDialog>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

// JSON written with backquotes for its double quotes, for readable tables.
static QString j(const char* json)
{
    // Only backquotes are replaced, so a row cannot hold a literal backquote. Backslashes pass
    // through unchanged: "\\\\" in the C++ source becomes two backslashes in the JSON text, which
    // JSON reads as the single backslash the SQL escape clause uses.
    return QString::fromUtf8(json).replace(QLatin1Char('`'), QLatin1Char('"'));
}

// Each test function, and each data row, gets a freshly seeded cache and a new dialog from init().
// The helpers reach the dialog's widgets by object name, type or caption.
class TestAdvancedSearch : public QObject
{
    Q_OBJECT

    std::unique_ptr<TemporaryCache> cache;
    // A QPointer, so it clears when the dialog deletes itself; deletesItselfWhenFinished depends
    // on this, and cleanup then deletes a null pointer, which does nothing.
    QPointer<DialogAdvancedSearch> dialog;

    template <typename T> T* child(const char* name) const
    {
        // Returns null when no child has that name; callers use the result unchecked, so the names
        // here must match the dialog's widgets.
        return dialog->findChild<T*>(QString::fromLatin1(name));
    }
    // Takes the one SimpleDevicesListWidget that findChild returns; the tests use a single object
    // tree.
    SimpleDevicesListWidget* tree() const { return dialog->findChild<SimpleDevicesListWidget*>(); }
    // Found by its caption rather than an object name, so changing the button's text makes this
    // return null; formAndTexts checks it is found.
    QPushButton* groupButton() const
    {
        for (QPushButton* b : dialog->findChildren<QPushButton*>())
            if (b->text() == QStringLiteral("Группировать"))
                return b;
        return nullptr;
    }
    IconViewerButton* iconButton() const { return dialog->findChild<IconViewerButton*>(); }
    QStandardItemModel* infoModel() const
    {
        return dialog->findChild<InfoTableView*>()->infoModel();
    }

    // The operator presses the row of `id` in the object tree.
    void pressObject(int id)
    {
        // Role 256 is Qt::UserRole. As the clause table shows, objects are keyed by their id,
        // groups by the negated group id (-6 for group 6), and the no-group row by 0.
        const QModelIndexList found = tree()->treeModel()->indexesByData(id, 256);
        // On failure QVERIFY2 returns from this helper only, and the message carries the id that
        // was not found.
        QVERIFY2(!found.isEmpty(), qPrintable(QString::number(id)));
        // Emitting pressed runs whatever is connected to it, as a click would, without showing the
        // widget.
        emit tree()->pressed(found.first());
    }
    void pressType(const QString& name)
    {
        auto* list = child<QListWidget>("listDeviceTypes");
        // Exactly one row must carry this text. Its QListWidgetItem is turned into a model index
        // because pressed takes an index.
        const QList<QListWidgetItem*> rows = list->findItems(name, Qt::MatchExactly);
        QCOMPARE(rows.size(), 1);
        emit list->pressed(list->model()->index(list->row(rows.first()), 0));
    }
    // Runs the pending search now and returns what it emitted (empty if nothing).
    QJsonObject searchNow()
    {
        // The spy must exist before doSearch, which the tests expect to emit synchronously. An
        // empty object means nothing was emitted, and the tests use that for "the form did not
        // change".
        QSignalSpy changed(dialog.data(), &DialogAdvancedSearch::clauseChanged);
        dialog->doSearch();
        return changed.isEmpty() ? QJsonObject() : changed.first().first().toJsonObject();
    }
    QList<int> found(const QJsonObject& clause)
    {
        QList<int> ids;
        // The ids come back in the order findDevices returns them, and the tests compare ordered
        // lists such as {10, 11}.
        for (const QJsonValue& v : dialog->findDevices(clause.value("SQL").toString()))
            ids << v.toInt();
        return ids;
    }
    static QString compact(const QJsonObject& o)
    {
        // QJsonObject keeps its keys sorted, so the expected strings list them in that order:
        // "SQL", then devName, idDevGroups, idDevs, showGroups, sim.
        return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
    }
    // Answers the next name box with `name` (cancels it when null).
    void answerName(const QString& name, QString* title = nullptr)
    {
        // The zero-delay timer queues the lambda, which then runs inside the input box's own event
        // loop once onMenuSaveClicked opens it. It must therefore be set up before that call.
        QTimer::singleShot(0, this, [name, title] {
            auto* input = qobject_cast<QInputDialog*>(QApplication::activeModalWidget());
            QVERIFY(input);
            // The title pointer is captured as is, so the caller's string must outlive the lambda;
            // it is filled before onMenuSaveClicked returns.
            if (title)
                *title = input->windowTitle();
            QCOMPARE(input->labelText(), QStringLiteral("Введите название"));
            // A null QString cancels the box. An empty but non-null "" is accepted with empty
            // text; saveConditions shows that neither case emits clauseSave.
            if (name.isNull()) {
                input->reject();
            } else {
                input->setTextValue(name);
                input->accept();
            }
        });
    }
    QAction* saveEntry(int kind) const
    {
        // Menu entries are told apart by their data value (SaveConditions or SaveResult), not by
        // their text; the result is null if no entry matches.
        for (QAction* a : dialog->saveMenu()->actions())
            if (a->data().toInt() == kind)
                return a;
        return nullptr;
    }

private slots:
    void init()
    {
        cache = std::make_unique<TemporaryCache>();
        QVERIFY(cache->isValid());
        QVERIFY(seedObjectViewsCache(*cache));
        dialog = new DialogAdvancedSearch;
        // The database is set before reset(), which fills the type list and the tree from it.
        // emptyCacheAndNoDatabase shows that reset without a database leaves both empty.
        dialog->setDatabase(cache->database());
        dialog->reset();
    }
    void cleanup()
    {
        // The dialog goes first because it reads the cache's database.
        delete dialog.data();
        cache.reset();
    }

    void formAndTexts()
    {
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Расширенный поиск"));
        QVERIFY(dialog->windowFlags() & Qt::Tool);
        QCOMPARE(
            child<QLineEdit>("edDevName")->placeholderText(), QStringLiteral("Поиск по названию"));
        QCOMPARE(child<QLineEdit>("edDevSim")->placeholderText(),
            QStringLiteral("Поиск по номеру сим-карты"));
        QVERIFY(tree()->isHeaderHidden());
        QVERIFY(groupButton() && groupButton()->isChecked());
        auto* types = child<QListWidget>("listDeviceTypes");
        // Sorted by name: the Latin "Teltonika FMB" comes before the Cyrillic "Галилео", whose row
        // holds type id 2 under role 256.
        QCOMPARE(types->count(), 2); // by name
        QCOMPARE(types->item(0)->text(), QStringLiteral("Teltonika FMB"));
        QCOMPARE(types->item(1)->data(256).toInt(), 2);
        QCOMPARE(types->item(1)->checkState(), Qt::Unchecked);
        QVERIFY(!types->item(0)->icon().isNull());
        QVERIFY(!child<QPushButton>("btnSave")->icon().isNull());
        QVERIFY(!child<QPushButton>("btnClear")->icon().isNull());
        const QList<QAction*> entries = dialog->saveMenu()->actions();
        QCOMPARE(entries.size(), 2);
        QCOMPARE(entries.at(0)->text(), QStringLiteral("условия поиска"));
        QCOMPARE(entries.at(1)->text(), QStringLiteral("результат поиска"));
        QVERIFY(!entries.at(0)->icon().isNull() && !entries.at(1)->icon().isNull());
        // The tree holds the two same-named groups apart, and the unknown group.
        QCOMPARE(tree()->treeModel()->indexesByData(QStringLiteral("group"), 257).size(), 4);
    }

    // What the operator does -> the clause emitted and what its SQL finds.
    void clauseFromForm_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("serial");
        QTest::addColumn<QString>("sim");
        QTest::addColumn<QList<int>>("pressed"); // tree rows by role 256
        QTest::addColumn<QStringList>("types");
        QTest::addColumn<bool>("grouped");
        QTest::addColumn<QString>("clause");
        QTest::addColumn<QList<int>>("found");

        // With no criterion the SQL is empty, yet showGroups is still written. An empty SQL finds
        // nothing.
        QTest::newRow("nothing") << ""
                                 << ""
                                 << "" << QList<int> {} << QStringList {} << true
                                 << j("{`SQL`:``,`showGroups`:true}") << QList<int> {};
        // The text is upper-cased into the pattern and compared with qupper(name), so "камаз"
        // matches "КАМАЗ 1" (10) and "камаз 2" (11). devName keeps the text as typed.
        QTest::newRow("lower-case Cyrillic name")
            << "камаз"
            << ""
            << "" << QList<int> {} << QStringList {} << true
            << j("{`SQL`:`qupper(name) like '%КАМАЗ%' escape "
                 "'\\\\'`,`devName`:`камаз`,`showGroups`:true}")
            << QList<int> { 10, 11 };
        QTest::newRow("no group")
            << ""
            << ""
            << "" << QList<int> { 0 } << QStringList {} << true
            << j("{`SQL`:`id_dev_group in (0)`,`idDevGroups`:[0],`showGroups`:true}")
            << QList<int> { 13 };
        // Pressing -99 stores group 99, which only object 14 references.
        QTest::newRow("unknown group by its id")
            << ""
            << ""
            << "" << QList<int> { -99 } << QStringList {} << true
            << j("{`SQL`:`id_dev_group in (99)`,`idDevGroups`:[99],`showGroups`:true}")
            << QList<int> { 14 };
        // Groups and objects are joined by "or": group 6 gives 12 and object 10 adds 10. The
        // unchecked button writes showGroups false.
        QTest::newRow("a group and an object of another")
            << ""
            << ""
            << "" << QList<int> { -6, 10 } << QStringList {} << false
            << j("{`SQL`:`(id_dev_group in (6) or id_dev in "
                 "(10))`,`idDevGroups`:[6],`idDevs`:[10],`showGroups`:false}")
            << QList<int> { 10, 12 };
        // The type condition is joined by "and" to a search in either SIM column. 5556677 occurs
        // only in sim2 of object 12, which is type 1, "Teltonika FMB".
        QTest::newRow("second SIM with a type")
            << ""
            << ""
            << "5556677" << QList<int> {} << QStringList { "Teltonika FMB" } << true
            << j("{`SQL`:`id_dev_type in (1) and (qupper(sim1) like '%5556677%' escape '\\\\' or "
                 "qupper(sim2) like '%5556677%' escape "
                 "'\\\\')`,`devTypes`:[1],`showGroups`:true,`sim`:`5556677`}")
            << QList<int> { 12 };
        // "b_1%" becomes "B_1%", and its _ and % are escaped with a backslash so they match
        // literally. Object 13's serial "ab_1%" upper-cased is "AB_1%", which contains it.
        QTest::newRow("identifier with wildcards is literal")
            << ""
            << "b_1%"
            << "" << QList<int> {} << QStringList {} << true
            << j("{`SQL`:`qupper(serial) like '%B\\\\_1\\\\%%' escape "
                 "'\\\\'`,`serial`:`b_1%`,`showGroups`:true}")
            << QList<int> { 13 };
        // Spaces are not trimmed: the name pattern is three spaces, and no seeded name contains
        // them.
        QTest::newRow("only spaces") << "   "
                                     << ""
                                     << "" << QList<int> {} << QStringList {} << true
                                     << j("{`SQL`:`qupper(name) like '%   %' escape "
                                          "'\\\\'`,`devName`:`   `,`showGroups`:true}")
                                     << QList<int> {};
        // Single quotes are doubled in the SQL ("''" becomes "''''"). Nothing matches, but found()
        // still runs the SQL, so the quoting must be valid.
        QTest::newRow("quotes")
            << "'\""
            << "''"
            << "" << QList<int> {} << QStringList {} << true
            << j("{`SQL`:`qupper(name) like '%''\\\"%' escape '\\\\' and qupper(serial) like "
                 "'%''''%' escape '\\\\'`,`devName`:`'\\\"`,`serial`:`''`,`showGroups`:true}")
            << QList<int> {};
    }
    void clauseFromForm()
    {
        QFETCH(QString, name);
        QFETCH(QString, serial);
        QFETCH(QString, sim);
        QFETCH(QList<int>, pressed);
        QFETCH(QStringList, types);
        QFETCH(bool, grouped);
        QFETCH(QString, clause);
        QFETCH(QList<int>, found);

        child<QLineEdit>("edDevName")->setText(name);
        child<QLineEdit>("edDevSerial")->setText(serial);
        child<QLineEdit>("edDevSim")->setText(sim);
        for (int id : pressed)
            pressObject(id);
        for (const QString& type : types)
            pressType(type);
        // If the button already has this state, setChecked emits nothing; searchNow builds the
        // clause anyway.
        groupButton()->setChecked(grouped);

        // Runs the search at once instead of waiting for the delay.
        const QJsonObject emitted = searchNow();
        QCOMPARE(compact(emitted), clause);
        // The clause the dialog now holds is the one it emitted, and a later search compares
        // against it.
        QCOMPARE(dialog->clause(), emitted);
        QCOMPARE(this->found(emitted), found);
        // The same form again emits nothing.
        QVERIFY(searchNow().isEmpty());
    }

    // Edits are coalesced: one clause, emitted after the pause that follows
    // the last edit, never while the dialog fills its own form.
    void oneSearchAfterTheLastEdit()
    {
        // The default pause is 1000 ms. It is shortened so QTRY_COMPARE, which polls within its
        // timeout, sees the emission quickly.
        QCOMPARE(dialog->searchDelay(), 1000);
        dialog->setSearchDelay(30);
        QSignalSpy changed(dialog.data(), &DialogAdvancedSearch::clauseChanged);
        auto* edit = child<QLineEdit>("edDevName");
        // All five edits fall within one pause, so they must produce a single clause with the last
        // text.
        for (const char* text : { "к", "ка", "кам", "кама", "камаз" })
            edit->setText(QString::fromUtf8(text));
        QVERIFY(dialog->isSearchPending());
        QCOMPARE(changed.count(), 0);
        QTRY_COMPARE(changed.count(), 1);
        // Nothing else is pending to emit a second clause.
        QVERIFY(!dialog->isSearchPending());
        QCOMPARE(changed.count(), 1);
        QCOMPARE(changed.first().first().toJsonObject().value("devName").toString(),
            QStringLiteral("камаз"));

        // Each kind of edit starts the search.
        const QList<std::function<void()>> edits = {
            [&] { child<QLineEdit>("edDevSerial")->setText("35"); },
            [&] { child<QLineEdit>("edDevSim")->setText("79"); },
            [&] { pressObject(12); },
            [&] { pressType("Галилео"); },
            [&] { groupButton()->toggle(); },
            [&] { iconButton()->setIconIds({ 4 }); },
        };
        for (int i = 0; i < edits.size(); ++i) {
            edits.at(i)();
            QVERIFY2(dialog->isSearchPending(), qPrintable(QString::number(i)));
            // i + 2 because the name search above already counted one emission; each edit must add
            // exactly one.
            QTRY_COMPARE(changed.count(), i + 2);
        }
        const QJsonObject last = changed.last().first().toJsonObject();
        QCOMPARE(last.value("idIcons").toArray(), QJsonArray { 4 });
        QCOMPARE(last.value("showGroups").toBool(), false);
        // Object 12 is the only pressed object and is of type 1, while only "Галилео" (type 2) is
        // checked, so the combined conditions find nothing.
        QCOMPARE(found(last), QList<int> {});

        // Filling the form from a clause starts nothing.
        changed.clear();
        // Loading a clause fills the form but must neither emit nor leave a search pending.
        dialog->loadClause(QJsonObject { { "devName", "МАЗ" }, { "idDevs", QJsonArray { 12 } } });
        QVERIFY(!dialog->isSearchPending());
        QCOMPARE(changed.count(), 0);
    }

    void typeRowToggles()
    {
        dialog->setSearchDelay(20);
        QSignalSpy changed(dialog.data(), &DialogAdvancedSearch::clauseChanged);
        pressType("Галилео");
        QCOMPARE(child<QListWidget>("listDeviceTypes")->item(1)->checkState(), Qt::Checked);
        QTRY_COMPARE(changed.count(), 1);
        QCOMPARE(
            changed.last().first().toJsonObject().value("devTypes").toArray(), QJsonArray { 2 });
        // A second press unchecks the row, and the emitted clause then drops devTypes altogether
        // rather than holding an empty array.
        pressType("Галилео");
        QCOMPARE(child<QListWidget>("listDeviceTypes")->item(1)->checkState(), Qt::Unchecked);
        QTRY_COMPARE(changed.count(), 2);
        QVERIFY(!changed.last().first().toJsonObject().contains("devTypes"));
    }

    // Information conditions: the rows are alternatives, values literal.
    void informationConditions()
    {
        dialog->loadClause(QJsonObject { { "infoRows",
            QJsonArray { QJsonObject { { "idField", 2 }, { "value", "А123" } },
                QJsonObject { { "idField", 1 }, { "value", "Петров" } } } } });
        QCOMPARE(infoModel()->item(0, InfoTableView::ValueColumn)->text(), QStringLiteral("А123"));
        const QJsonObject clause = searchNow();
        QCOMPARE(clause.value("infoRows").toArray().size(), 2);
        // The values are matched as written, without qupper. Field 2 "А123" matches object 10's
        // "А123ВС 77", and field 1 "Петров" matches object 11.
        QCOMPARE(clause.value("SQL").toString(),
            QStringLiteral("id_dev in (select distinct(id_dev) id_dev from object_info where "
                           "(id_field = 2 and value like '%А123%' escape '\\') or"
                           "(id_field = 1 and value like '%Петров%' escape '\\'))"));
        QCOMPARE(found(clause), (QList<int> { 10, 11 }));

        // Editing a value in the table searches again; a blank value is no condition.
        dialog->setSearchDelay(20);
        QSignalSpy changed(dialog.data(), &DialogAdvancedSearch::clauseChanged);
        // The quote, % and _ are literal here: only object 12's field 2 holds "O'Neil %_", and row
        // 1 still finds 11.
        infoModel()->item(0, InfoTableView::ValueColumn)->setText("O'Neil %_");
        QTRY_COMPARE(changed.count(), 1);
        QCOMPARE(found(changed.last().first().toJsonObject()), (QList<int> { 11, 12 }));
        // An information value of only spaces is dropped, unlike a name of spaces, so only row 0
        // remains and finds 12.
        infoModel()->item(1, InfoTableView::ValueColumn)->setText("   ");
        QTRY_COMPARE(changed.count(), 2);
        const QJsonObject blank = changed.last().first().toJsonObject();
        QCOMPARE(blank.value("infoRows").toArray().size(), 1);
        QCOMPARE(found(blank), QList<int> { 12 });
    }

    // A clause put into the form comes back out the same.
    void loadClauseRoundTrip()
    {
        const QJsonObject clause { { "idDevGroups", QJsonArray { 6 } },
            { "idDevs", QJsonArray { 10 } }, { "devName", "а" }, { "serial", "35" },
            { "sim", "79" },
            { "infoRows", QJsonArray { QJsonObject { { "idField", 2 }, { "value", "А1" } } } },
            { "devTypes", QJsonArray { 1 } }, { "idIcons", QJsonArray { 4, 5 } },
            { "showGroups", false } };
        QJsonObject full = clause;
        // clauseToSql gives the same SQL the dialog would build, so the loaded clause can equal
        // clause() exactly.
        full.insert("SQL", clauseToSql(clause));
        QSignalSpy changed(dialog.data(), &DialogAdvancedSearch::clauseChanged);
        dialog->loadClause(full);
        QCOMPARE(changed.count(), 0);
        QCOMPARE(dialog->clause(), full);
        QCOMPARE(iconButton()->iconIds(), (QList<int> { 4, 5 }));
        QCOMPARE(iconButton()->text(), QStringLiteral("Выбрано: 2"));
        QVERIFY(!groupButton()->isChecked());
        // Objects are listed as their ids and groups as negated ids, object 10 before group 6.
        QCOMPARE(tree()->checkedDevices(false), (QList<int> { 10, -6 }));
        // Nothing differs, so the search emits nothing.
        QVERIFY(searchNow().isEmpty());

        // The clause already held: the form is left as it is.
        child<QLineEdit>("edDevName")->setText("changed by hand");
        // The dialog already holds this clause, so loading it again leaves the hand-made edit in
        // place.
        dialog->loadClause(full);
        QCOMPARE(child<QLineEdit>("edDevName")->text(), QStringLiteral("changed by hand"));
    }

    // Clauses with wrong types read as empty values, never as other ids.
    void clauseWithNonsense()
    {
        // Each key holds a wrong type: a string instead of an array, mixed array members, a number
        // for a name, and a string for a bool.
        const QJsonObject nonsense { { "idDevs", "10" },
            { "idDevGroups", QJsonArray { "a", 6, true } }, { "devName", 5 }, { "infoRows", 3 },
            { "devTypes", QJsonArray { QJsonObject {} } }, { "idIcons", QJsonArray { "x" } },
            { "showGroups", "no" } };
        dialog->loadClause(nonsense);
        // From the group array only the integer 6 survives; "a" and true are dropped, not read as
        // other ids.
        QCOMPARE(tree()->checkedDevices(false), QList<int> { -6 });
        QVERIFY(child<QLineEdit>("edDevName")->text().isEmpty());
        QVERIFY(iconButton()->iconIds().isEmpty());
        // The string "no" is not a bool, so the button keeps its default, checked.
        QVERIFY(groupButton()->isChecked());
        const QJsonObject clause = searchNow();
        QCOMPARE(compact(clause),
            (j("{`SQL`:`id_dev_group in (6)`,`idDevGroups`:[6],`showGroups`:true}")));
    }

    void clearEmptiesEverything()
    {
        dialog->loadClause(QJsonObject { { "sim", "79" }, { "devName", "x" },
            { "idDevs", QJsonArray { 10 } }, { "devTypes", QJsonArray { 2 } },
            { "idIcons", QJsonArray { 3 } }, { "showGroups", false },
            { "infoRows", QJsonArray { QJsonObject { { "idField", 2 }, { "value", "А1" } } } } });
        dialog->setSearchDelay(20);
        QSignalSpy changed(dialog.data(), &DialogAdvancedSearch::clauseChanged);
        for (int press = 0; press < 3; ++press) {
            // Each click emits an empty object at once, without waiting for the delay, even when
            // the form is already clear.
            child<QPushButton>("btnClear")->click();
            QCOMPARE(changed.count(), press + 1);
            QCOMPARE(changed.last().first().toJsonObject(), QJsonObject());
        }
        QVERIFY(child<QLineEdit>("edDevSim")->text().isEmpty());
        QVERIFY(child<QLineEdit>("edDevName")->text().isEmpty());
        QVERIFY(tree()->checkedDevices(false).isEmpty());
        QVERIFY(iconButton()->iconIds().isEmpty());
        QVERIFY(groupButton()->isChecked());
        auto* types = child<QListWidget>("listDeviceTypes");
        QCOMPARE(types->count(), 2);
        QCOMPARE(types->item(1)->checkState(), Qt::Unchecked);
        QCOMPARE(dialog->clause(), QJsonObject());
        QVERIFY(!dialog->isSearchPending());
        QCOMPARE(changed.count(), 3);
        // The held clause is now empty, so a search differs from it and emits the empty form's
        // clause.
        QCOMPARE(compact(searchNow()), (j("{`SQL`:``,`showGroups`:true}")));
    }

    void saveConditions()
    {
        QSignalSpy saved(dialog.data(), &DialogAdvancedSearch::clauseSave);
        {
            BoxAnswers boxes;
            // Before any search there is no clause to save, and an error box is shown instead of
            // the name box.
            dialog->onMenuSaveClicked(saveEntry(DialogAdvancedSearch::SaveConditions));
            QCOMPARE(boxes.titles(), QStringList { "Ошибка" });
            QCOMPARE(boxes.texts(), QStringList { "Ничего не выбрано" });
        }
        searchNow(); // no criterion: the clause's SQL is empty
        {
            BoxAnswers boxes;
            // After an empty search the clause exists but its SQL is empty, so there is no result
            // to save either.
            dialog->onMenuSaveClicked(saveEntry(DialogAdvancedSearch::SaveResult));
            QCOMPARE(boxes.texts(), QStringList { "Ничего не выбрано" });
        }
        child<QLineEdit>("edDevName")->setText("маз");
        searchNow();
        QString title;
        answerName("Грузовики", &title);
        // With a real criterion ("маз"), the name box titled "Сохранить поиск" opens, and the
        // given name is emitted through clauseSave.
        dialog->onMenuSaveClicked(saveEntry(DialogAdvancedSearch::SaveConditions));
        QCOMPARE(title, QStringLiteral("Сохранить поиск"));
        QCOMPARE(saved.count(), 1);
        QCOMPARE(saved.first().first().toString(), QStringLiteral("Грузовики"));
        answerName(QString());
        dialog->onMenuSaveClicked(saveEntry(DialogAdvancedSearch::SaveConditions));
        answerName("");
        dialog->onMenuSaveClicked(saveEntry(DialogAdvancedSearch::SaveConditions));
        // Both the cancelled and the empty name left the count at one.
        QCOMPARE(saved.count(), 1);
    }

    // Saving the result: the found ids become the clause, emitted before the
    // name so the list tabs save exactly those objects.
    void saveResultEmitsTheFoundIdsFirst()
    {
        QStringList events;
        connect(dialog.data(), &DialogAdvancedSearch::clauseChanged, this,
            [&](const QJsonObject& o) { events << "clause " + compact(o); });
        connect(dialog.data(), &DialogAdvancedSearch::clauseSave, this,
            [&](const QString& name) { events << "save " + name; });
        child<QLineEdit>("edDevName")->setText("камаз");
        searchNow();
        events.clear();
        QString title;
        answerName("Камазы", &title);
        // "камаз" found 10 and 11 earlier. Saving the result replaces the clause with those ids,
        // emitted before the name.
        dialog->onMenuSaveClicked(saveEntry(DialogAdvancedSearch::SaveResult));
        QCOMPARE(title, QStringLiteral("Сохранить список"));
        QCOMPARE(events,
            (QStringList {
                j("clause {`SQL`:`id_dev in (10,11)`,`idDevs`:[10,11],`showGroups`:true}"),
                "save Камазы" }));
        QCOMPARE(compact(dialog->clause()),
            (j("{`SQL`:`id_dev in (10,11)`,`idDevs`:[10,11],`showGroups`:true}")));
        // The form now reflects the id clause: the name is emptied and the tree checks the found
        // objects.
        QVERIFY(child<QLineEdit>("edDevName")->text().isEmpty());
        QCOMPARE(tree()->checkedDevices(true), (QList<int> { 10, 11 }));

        // A search that finds nothing is not saved as a list of nothing.
        child<QLineEdit>("edDevName")->setText("нет такого");
        searchNow();
        events.clear();
        BoxAnswers boxes;
        answerName("Пусто");
        dialog->onMenuSaveClicked(saveEntry(DialogAdvancedSearch::SaveResult));
        // No object matches, so an error box stops the save, and neither a clause nor a name is
        // emitted.
        QCOMPARE(boxes.texts(), QStringList { "Ничего не найдено" });
        QVERIFY(events.isEmpty());
    }

    void saveButtonOpensTheMenu()
    {
        // The dialog must be shown and exposed for a real mouse click to reach the button.
        dialog->show();
        QVERIFY(QTest::qWaitForWindowExposed(dialog.data()));
        auto* save = child<QPushButton>("btnSave");
        QTest::mouseClick(save, Qt::LeftButton);
        // Polled, because the menu may appear only after the event loop runs.
        QTRY_VERIFY(dialog->saveMenu()->isVisible());
        dialog->saveMenu()->hide();
    }

    void emptyCacheAndNoDatabase()
    {
        // A cache built with this name has no seeded rows, so the type list and the tree stay
        // empty.
        TemporaryCache empty(QStringLiteral("empty_cache"));
        auto* other = new DialogAdvancedSearch;
        other->setDatabase(empty.database());
        other->reset();
        QCOMPARE(other->findChild<QListWidget*>("listDeviceTypes")->count(), 0);
        QCOMPARE(other->findChild<SimpleDevicesListWidget*>()->model()->rowCount(), 0);
        QSignalSpy changed(other, &DialogAdvancedSearch::clauseChanged);
        other->findChild<QLineEdit*>("edDevName")->setText("камаз");
        // The search still emits a clause; its SQL runs against the empty tables and finds
        // nothing.
        other->doSearch();
        QCOMPARE(changed.count(), 1);
        QVERIFY(other->findDevices(changed.first().first().toJsonObject().value("SQL").toString())
                    .isEmpty());
        delete other;

        auto* bare = new DialogAdvancedSearch;
        // Without setDatabase, reset still works and leaves the lists empty, and findDevices
        // returns nothing even for a SQL that would match.
        bare->reset();
        QCOMPARE(bare->findChild<QListWidget*>("listDeviceTypes")->count(), 0);
        QVERIFY(bare->findDevices("id_dev > 0").isEmpty());
        QVERIFY(dialog->findDevices(QString()).isEmpty());
        delete bare;
    }

    // Finishing the dialog deletes it.
    void deletesItselfWhenFinished()
    {
        dialog->show();
        // QTRY_VERIFY spins the event loop until the QPointer clears, so the deletion may happen
        // after reject returns.
        dialog->reject();
        QTRY_VERIFY(dialog.isNull());
    }
};

// Runs the private slots in order, with init and cleanup around each, under a QApplication.
QTEST_MAIN(TestAdvancedSearch)
#include "tst_advancedsearch.moc"
