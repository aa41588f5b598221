// The geozone property form: what each widget writes into the geozone
// message, the notice bits, the unsaved-changes check against the snapshot,
// the group and links dialogs; stored values the widgets cannot show are
// kept as they are.
#include "boxanswers.h"
#include "geozones/geozoneproperties.h"
#include "geozones/geozonesclient.h"
#include "geozones/simplegeozonestreeview.h"
#include "objects/simpledeviceslist.h"
#include "protobufjson.h"
#include "temporarycache.h"
#include "useraccount.h"

#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTimeEdit>
#include <QtTest>

// init gives each test a fresh temporary cache, client and form, and cleanup deletes them in the
// reverse order of their creation.
class TestGeozoneProperties : public QObject
{
    Q_OBJECT

    TemporaryCache* m_cache = nullptr;
    // The client keeps a pointer to this account; init sets user 7 and org 20, which match the
    // seeded geozone rows.
    UserAccount m_account;
    GeoZonesClient* m_client = nullptr;
    GeozoneProperties* m_form = nullptr;

    // Finds a named widget in the form. The lambda lets QVERIFY2 fail the test and return from
    // itself, so a missing widget still yields null to the caller.
    template <typename T> T* child(const char* name) const
    {
        T* widget = m_form->findChild<T*>(QLatin1String(name));
        [&] { QVERIFY2(widget, name); }();
        return widget;
    }
    // Reads a geozone through the client, so each test starts from what the client loaded from the
    // seeded rows.
    PBGeozone cached(int id)
    {
        PBGeozone geozone;
        m_client->getGeoZone(id, &geozone);
        return geozone;
    }
    static QString json(const PBGeozone& geozone)
    {
        return QString::fromStdString(messageToJson(geozone));
    }

private slots:
    // Seeds two groups, with Север nested under Склады, then two geozones and three devices.
    // Geozone 3 has a stay of 90000 s, z 150, links 5 and 6, notice-in 5 and notice-out 2. Geozone
    // 4 has no group, no links and zero notice bits.
    void init()
    {
        m_cache = new TemporaryCache;
        QVERIFY(m_cache->isValid());
        m_account.idUser = 7;
        m_account.idOrg = 20;
        QVERIFY(
            m_cache->exec(QStringLiteral("insert into geozones_groups (id, name, id_parent) values "
                                         "(1, 'Склады', NULL), (2, 'Север', 1)")));
        QVERIFY(m_cache->exec(QStringLiteral(
            "insert into geozones (id, id_user, geozone, name, radius, min_duration, links, "
            "notice_in, "
            "notice_out, z, is_active, is_border, is_address, id_group, id_org) values "
            "(3, 7, '{}', 'Склад', 0, 90000, '5,6', 5, 2, 150, 1, 0, 1, 2, 20), "
            "(4, 7, '{}', 'Пост', 0, 600, '', 0, 0, 4, 0, 1, 0, NULL, 20)")));
        QVERIFY(m_cache->exec(
            QStringLiteral("insert into dev_groups (id_dev_group, name) values (1, 'Грузовые')")));
        QVERIFY(
            m_cache->exec(QStringLiteral("insert into device (id_dev, name, id_dev_group) values "
                                         "(5, 'КамАЗ', 1), (6, 'МАЗ', 1), (9, 'ГАЗ', 0)")));
        // The client loads everything from the cache database before the form is built on it.
        m_client = new GeoZonesClient(nullptr, m_cache->database(), &m_account);
        m_client->loadAll();
        m_form = new GeozoneProperties(m_client);
    }
    void cleanup()
    {
        delete m_form;
        delete m_client;
        delete m_cache;
    }

    void showingAGeozone()
    {
        const PBGeozone stored = cached(3);
        QCOMPARE(stored.minduration(), 90000u);
        m_form->fillForm(stored);
        QCOMPARE(child<QLabel>("lbGeozoneOptions")->text(), QStringLiteral("Свойства геозоны [3]"));
        QCOMPARE(child<QLineEdit>("edName")->text(), QStringLiteral("Склад"));
        QCOMPARE(child<QPushButton>("btnGroup")->text(), QStringLiteral("Север"));
        // The two linked devices 5 and 6 give '2 объекта'.
        QCOMPARE(child<QPushButton>("btnLinks")->text(), QStringLiteral("2 объекта"));
        // 90000 s minus one whole day of 86400 s leaves 3600 s, so the time edit shows 01:00.
        QCOMPARE(child<QTimeEdit>("teMinDuration")->time(), QTime(1, 0));
        QCOMPARE(child<QSpinBox>("spBoxZ")->value(), 150);
        // As these checks show, notice-in 5 sets Notice and Mail and notice-out 2 sets Alarm, so
        // Notice is bit 1, Alarm bit 2 and Mail bit 4.
        QVERIFY(child<QCheckBox>("chBoxNoticeInNotice")->isChecked());
        QVERIFY(!child<QCheckBox>("chBoxNoticeInAlarm")->isChecked());
        QVERIFY(child<QCheckBox>("chBoxNoticeInMail")->isChecked());
        QVERIFY(child<QCheckBox>("chBoxNoticeOutAlarm")->isChecked());
        QVERIFY(!child<QCheckBox>("chBoxNoticeOutNotice")->isChecked());
        QVERIFY(child<QCheckBox>("chBoxIsActive")->isChecked());
        QVERIFY(child<QCheckBox>("chBoxIsAddress")->isChecked());
        QVERIFY(!child<QCheckBox>("chBoxIsBorder")->isChecked());
        QVERIFY(!child<QPushButton>("btnEdit")->isEnabled());
        QVERIFY(!child<QPushButton>("btnEdit")->icon().isNull());
        // The mail field stays hidden even though the mail bit is set.
        QVERIFY(child<QLineEdit>("edMail")->isHidden());
        // A stay of more than a day and a priority above 99 are kept as stored.
        QCOMPARE(m_form->geozone()->minduration(), 90000u);
        QCOMPARE(m_form->geozone()->z(), 150);
        // Right after filling, the message equals its snapshot.
        QVERIFY(!m_form->checkModified());
    }

    void editsWriteTheMessage()
    {
        m_form->fillForm(cached(3));
        QSignalSpy checks(m_form, &GeozoneProperties::modifiedChecked);
        // Clearing Mail drops bit 4, so the value goes from 5 to 1. Each change emits
        // modifiedChecked with whether the message now differs from the snapshot.
        child<QCheckBox>("chBoxNoticeInMail")->setChecked(false);
        QCOMPARE(m_form->geozone()->noticein(), 1);
        QCOMPARE(checks.takeLast().first().toBool(), true);
        child<QCheckBox>("chBoxNoticeInMail")->setChecked(true);
        QCOMPARE(m_form->geozone()->noticein(), 5);
        QCOMPARE(checks.takeLast().first().toBool(), false);

        // Editing the shown time keeps the whole days of the stored stay.
        child<QTimeEdit>("teMinDuration")->setTime(QTime(2, 0, 5));
        // 02:00:05 is 7205 s. The stored 90000 s held one whole day of 86400 s, which is added
        // back, giving 93605.
        QCOMPARE(m_form->geozone()->minduration(), 86400u + 7205u);
        child<QSpinBox>("spBoxZ")->setValue(120);
        QCOMPARE(m_form->geozone()->z(), 120);
        child<QCheckBox>("chBoxIsBorder")->setChecked(true);
        QVERIFY(m_form->geozone()->isborder());
        // The name is stored with its spaces and is not trimmed.
        child<QLineEdit>("edName")->setText(QStringLiteral(" Склад 2 "));
        QCOMPARE(QString::fromStdString(m_form->geozone()->name()), QStringLiteral(" Склад 2 "));
        QVERIFY(m_form->checkModified());
    }

    // Typing the stored name back reports the form as unmodified, so the check compares values
    // rather than counting edits.
    void nameTypedAndDeletedIsUnmodified()
    {
        m_form->fillForm(cached(4));
        QSignalSpy checks(m_form, &GeozoneProperties::modifiedChecked);
        QLineEdit* name = child<QLineEdit>("edName");
        name->setText(QStringLiteral("Постх"));
        QCOMPARE(checks.takeLast().first().toBool(), true);
        name->setText(QStringLiteral("Пост"));
        QCOMPARE(checks.takeLast().first().toBool(), false);
        // Unticking and ticking a flag that was stored false and true.
        child<QCheckBox>("chBoxIsBorder")->setChecked(false);
        child<QCheckBox>("chBoxIsBorder")->setChecked(true);
        QVERIFY(!m_form->checkModified());
    }

    // Filling with geozone 4 after geozone 3 replaces the message, the notice boxes and the button
    // texts. The z spin box, which showed 150 for geozone 3, has a maximum of 99 for geozone 4.
    void switchingGeozonesKeepsTheirBits()
    {
        m_form->fillForm(cached(3));
        m_form->fillForm(cached(4));
        QVERIFY(!child<QCheckBox>("chBoxNoticeInNotice")->isChecked());
        QCOMPARE(m_form->geozone()->noticein(), 0);
        QCOMPARE(m_form->geozone()->id(), 4);
        QCOMPARE(child<QSpinBox>("spBoxZ")->maximum(), 99);
        QCOMPARE(child<QPushButton>("btnGroup")->text(), QStringLiteral("Без группы"));
        QCOMPARE(child<QPushButton>("btnLinks")->text(), QStringLiteral("Все объекты"));
        QVERIFY(!m_form->checkModified());
    }

    // A message without an id is never reported as modified, and checkModified then emits no
    // signal.
    void noIdIsNeverModified()
    {
        PBGeozone fresh;
        fresh.set_name("x");
        m_form->fillForm(cached(4));
        *m_form->geozone() = fresh;
        QSignalSpy checks(m_form, &GeozoneProperties::modifiedChecked);
        QVERIFY(!m_form->checkModified());
        QCOMPARE(checks.count(), 0);
    }

    // These are Russian plural forms: 1 and 21 take 'объект', 3 and 104 take 'объекта', and 5, 11
    // and 112 take 'объектов'. 11 and 112 check that the teens take the last form, and 0 means all
    // objects.
    void linksText_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("text");
        QTest::newRow("0") << 0 << QStringLiteral("Все объекты");
        QTest::newRow("1") << 1 << QStringLiteral("1 объект");
        QTest::newRow("21") << 21 << QStringLiteral("21 объект");
        QTest::newRow("3") << 3 << QStringLiteral("3 объекта");
        QTest::newRow("5") << 5 << QStringLiteral("5 объектов");
        QTest::newRow("11") << 11 << QStringLiteral("11 объектов");
        QTest::newRow("112") << 112 << QStringLiteral("112 объектов");
        QTest::newRow("104") << 104 << QStringLiteral("104 объекта");
    }
    void linksText()
    {
        QFETCH(int, count);
        QFETCH(QString, text);
        QCOMPARE(GeozoneProperties::linksText(count), text);
    }

    // The group dialog opens with the geozone's group selected. Choosing the root and pressing
    // Move sets group 0, updates the button text and closes the dialog, which is deleted later.
    void groupDialog()
    {
        m_form->fillForm(cached(3));
        child<QPushButton>("btnGroup")->click();
        QDialog* dialog = m_form->findChild<QDialog*>(QStringLiteral("dialogGroup"));
        QVERIFY(dialog);
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Выбор группы"));
        auto* tree = dialog->findChild<SimpleGeozonesTreeView*>();
        QCOMPARE(tree->currentIndex().data().toString(), QStringLiteral("Север"));
        // The root "Все геозоны" moves the geozone out of every group.
        tree->setCurrentIndex(tree->model.index(0, 0));
        QPointer<QDialog> guard(dialog);
        dialog->findChild<QPushButton*>(QStringLiteral("btnMove"))->click();
        QCOMPARE(m_form->geozone()->idgroup(), 0);
        QCOMPARE(child<QPushButton>("btnGroup")->text(), QStringLiteral("Все геозоны"));
        QVERIFY(m_form->checkModified());
        // The dialog is deleted later, so the guard is polled until it becomes null.
        QTRY_VERIFY(guard.isNull());
    }

    // Geozone 4 has no group, so no tree item is current. Move then shows an error box and leaves
    // both the dialog open and the message unchanged.
    void groupDialogWithoutPick()
    {
        m_form->fillForm(cached(4));
        child<QPushButton>("btnGroup")->click();
        QDialog* dialog = m_form->findChild<QDialog*>(QStringLiteral("dialogGroup"));
        auto* tree = dialog->findChild<SimpleGeozonesTreeView*>();
        QVERIFY(!tree->currentIndex().isValid()); // "Без группы" matches no item
        // Collects the texts and titles of the boxes shown while it exists, for the checks below.
        BoxAnswers boxes;
        dialog->findChild<QPushButton*>(QStringLiteral("btnMove"))->click();
        QCOMPARE(boxes.texts(), QStringList { QStringLiteral("Группа не выбрана") });
        QCOMPARE(boxes.titles(), QStringList { QStringLiteral("Ошибка") });
        QVERIFY(dialog->isVisible());
        QVERIFY(!m_form->checkModified());
    }

    // The links dialog starts with the stored links 5 and 6 checked. Reset clears the checks, and
    // Apply writes an empty links list, which the button shows as all objects.
    void linksDialog()
    {
        m_form->fillForm(cached(3));
        child<QPushButton>("btnLinks")->click();
        QDialog* dialog = m_form->findChild<QDialog*>(QStringLiteral("dialogLinks"));
        QVERIFY(dialog);
        auto* devices = dialog->findChild<SimpleDevicesListWidget*>();
        QCOMPARE(devices->checkedDevices(true), (QList<int> { 5, 6 }));
        auto* buttons = dialog->findChild<QDialogButtonBox*>();
        buttons->button(QDialogButtonBox::Reset)->click();
        QCOMPARE(devices->checkedDevices(true), QList<int>());
        QPointer<QDialog> guard(dialog);
        buttons->button(QDialogButtonBox::Apply)->click();
        QCOMPARE(m_form->geozone()->links_size(), 0);
        QCOMPARE(child<QPushButton>("btnLinks")->text(), QStringLiteral("Все объекты"));
        QVERIFY(m_form->checkModified());
        QTRY_VERIFY(guard.isNull());

        // Cancel leaves the links as they are.
        m_form->fillForm(cached(3));
        child<QPushButton>("btnLinks")->click();
        dialog = m_form->findChild<QDialog*>(QStringLiteral("dialogLinks"));
        dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Cancel)->click();
        // Cancel keeps both stored links.
        QCOMPARE(m_form->geozone()->links_size(), 2);
        QVERIFY(!m_form->checkModified());
    }
};

QTEST_MAIN(TestGeozoneProperties)
#include "tst_geozoneproperties.moc"
