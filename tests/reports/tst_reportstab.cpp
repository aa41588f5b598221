/*
 * Drives the reports page end to end. Templates are read from a temporary install folder and the
 * page's controls are set by object name. doWork sends the report request to a local packet
 * server, and the server's scripted answers become a report database in the application data
 * folder before the reporter is started. init gives every test a fresh install folder, server,
 * logged-in client, settings file, object tree and page; cleanup destroys them, page first.
 * Several tests put a shell script in place of the reporter that writes its arguments to args.txt,
 * so the command line can be checked, and geocoding tests add an HTTP server answering reverse
 * lookups.
 */
#include "httptestserver.h"
#include "map/geocoder.h"
#include "map/httpgeocoder.h"
#include "modalanswerer.h"
#include "packettestserver.h"
#include "qmltreemodel.h"
#include "reports.pb.h"
#include "reports/dutytableview.h"
#include "reports/reportstab.h"
#include "temporarycache.h"
#include "temporaryinstalldir.h"
#include "testfiles.h"
#include "websocketclient.h"
#include "commondata.h"

#include <JlCompress.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGroupBox>
#include <QPushButton>
#include <QRadioButton>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLineEdit>
#include <QProcess>
#include <QProgressDialog>
#include <QSettings>
#include <QSignalSpy>
#include <QSpinBox>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QtTest>

namespace {

// Indented JSON bytes, used for template files and for the HTTP server's answer bodies.
QByteArray json(const QJsonObject& object)
{
    return QJsonDocument(object).toJson();
}

// A report list with one table of trips and a coordinate pair.
PBDeviceReportList tripsAnswer(int rows)
{
    // Progress 10 of 10 marks this as the final answer of a run; streamAnswers sends a 5 of 10
    // answer before it.
    PBDeviceReportList list;
    list.mutable_progress()->set_current(10);
    list.mutable_progress()->set_total(10);
    PBDeviceReport* report = list.add_reports();
    report->set_tag(7);
    PBReportTable* table = report->add_tables();
    // lon_1 and lat_1 give each row a coordinate, and address is the column the geocoding tests
    // read back.
    const QList<QPair<const char*, ReportFieldType>> fields
        = { { "time", RFTUnixTime }, { "name", RFTString }, { "speed", RFTDouble },
              { "lon_1", RFTDouble }, { "lat_1", RFTDouble }, { "address", RFTString } };
    for (const auto& f : fields) {
        PBReportTableField* field = table->add_fields();
        field->set_name(f.first);
        field->set_type(f.second);
    }
    for (int r = 0; r < rows; ++r) {
        PBReportTableRow* row = table->add_rows();
        // Rows are 600 s apart from 1772312400, the time pdfReport reads back for the first row.
        row->add_values(QString::number(1772312400 + r * 600).toStdString());
        row->add_values(QStringLiteral("Строка%1").arg(r + 1).toStdString());
        row->add_values(QString::number(40.5 + r).toStdString());
        // Row index 1 gets longitude "0", which the geocoding tests expect to be skipped; rows 0
        // and 2 get "37.61" and "37.63".
        row->add_values(r == 1 ? "0" : QString::number(37.61 + r * 0.01, 'f', 2).toStdString());
        row->add_values("55.75");
        // Addresses start empty, so anything in them afterwards was written by the page.
        row->add_values("");
    }
    return list;
}

} // namespace

// The reports page: templates, settings, the request to the server, the
// report database with addresses and the start of the report program.
class TestReportsTab : public QObject
{
    Q_OBJECT

    std::unique_ptr<TemporaryInstallDir> install;
    std::unique_ptr<PacketTestServer> server;
    std::unique_ptr<WebSocketClient> client;
    std::unique_ptr<QSettings> settings;
    std::unique_ptr<QmlTreeModel> objects;
    std::unique_ptr<QWidget> dock;
    std::unique_ptr<ReportsTab> tab;
    // Its debug flag decides whether the reporter gets -debug, as reporterArguments checks.
    CommonData common;
    // Items of the tree built in init, used to make a group or a single object current.
    QmlTreeModelItem* group = nullptr;
    QmlTreeModelItem* object = nullptr;

    // Finds a page control by object name. qFatal ends the whole run when the control is missing,
    // so a renamed control shows at once instead of being dereferenced as null.
    template <typename T> T* w(const char* name) const
    {
        T* widget = tab->pageWidget()->findChild<T*>(QString::fromLatin1(name));
        if (!widget)
            qFatal("no widget %s", name);
        return widget;
    }
    // Writes under the install folder's templates/. QVERIFY here leaves only this helper, so a
    // failed write is recorded but the caller goes on.
    void writeTemplate(const QString& file, QJsonObject conf)
    {
        QVERIFY(writeFile(install->filePath(QStringLiteral("templates/") + file), json(conf)));
    }
    // init deletes this folder before each test, so no saved template or report file carries over;
    // report files go to its tmp subfolder.
    static QString dataDir()
    {
        return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    }
    // The old page is destroyed before the new one is built over the same settings, client and
    // tree; cacheDb and geocoder are optional. init() comes after setDevicesModel, and tests call
    // start() themselves afterwards.
    void makeTab(QSqlDatabase* cacheDb = nullptr, Geocoder* geocoder = nullptr)
    {
        tab.reset();
        FeatureContext context;
        context.database = cacheDb;
        context.settings = settings.get();
        context.client = client.get();
        context.commonData = &common;
        context.geocoder = geocoder;
        tab = std::make_unique<ReportsTab>(context, dock.get());
        tab->setDevicesModel(objects.get());
        tab->init();
    }
    // True only when authChanged arrives within 5 s and the client then reports being
    // authenticated. The spy exists before activation, so the signal cannot be missed.
    bool login()
    {
        client = std::make_unique<WebSocketClient>(server->url(), QStringLiteral("u"),
            QStringLiteral("p"), QStringLiteral("s0"), QString());
        client->setReconnectTimeout(0);
        QSignalSpy auth(client.get(), &WebSocketClient::authChanged);
        client->setIsActive(true);
        return auth.wait(5000) && client->isAuth();
    }
    // Any name other than "pdf" or "xls" checks the preview button.
    void selectFormat(const char* which)
    {
        QRadioButton* button = QByteArray(which) == "pdf" ? w<QRadioButton>("rBtnFormatPDF")
            : QByteArray(which) == "xls"                  ? w<QRadioButton>("rBtnFormatXLS")
                                                          : w<QRadioButton>("rBtnFormatLM");
        button->setChecked(true);
    }
    // Answers the report request with progress and then `final`.
    void streamAnswers(const PBDeviceReportList& final)
    {
        // Every report request gets a 5 of 10 progress answer at once and final 50 ms later, so
        // the page sees progress before the result. request and final are captured by value, so
        // they outlive this call.
        server->on(PTGetDeviceReportList, [this, final](QWebSocket* peer, const PBPacket& request) {
            PBDeviceReportList half;
            half.mutable_progress()->set_current(5);
            half.mutable_progress()->set_total(10);
            server->reply(peer, request, PTDeviceReportList, &half);
            // The server is the timer's context, so the late answer is dropped if the server is
            // gone first.
            QTimer::singleShot(50, server.get(), [this, peer, request, final] {
                server->reply(peer, request, PTDeviceReportList, &final);
            });
        });
    }
    PBGetDeviceReportList lastRequest()
    {
        PBGetDeviceReportList request;
        request.ParseFromString(server->lastOfType(PTGetDeviceReportList).data());
        return request;
    }
    QString reportFileOf(int n = 0) const
    {
        // init clears the data folder, so the tests expect a test's first run to write rpt0.db.
        return dataDir() + QStringLiteral("/tmp/rpt%1.db").arg(n);
    }
    QStringList addressesInReport()
    {
        // Reads tbl_0's address column in row order. The braces close db and q before
        // removeDatabase, and a file that cannot be opened gives an empty list.
        QStringList addresses;
        {
            QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "addr");
            db.setDatabaseName(reportFileOf(0));
            if (db.open()) {
                QSqlQuery q(db);
                q.exec("select address from tbl_0 order by rowid");
                while (q.next())
                    addresses << q.value(0).toString();
            }
        }
        QSqlDatabase::removeDatabase("addr");
        return addresses;
    }
    // A report program that only records its arguments.
    void useRecordingReporter()
    {
        // Replaces "reporter" in the working directory, the private install folder, with a shell
        // script that writes one argument per line to args.txt there. The script gets read, write
        // and execute rights for the owner only.
        QFile::remove(QStringLiteral("reporter"));
        QVERIFY(writeFile(QStringLiteral("reporter"),
            "#!/bin/sh\nfor a in \"$@\"; do echo \"$a\"; done > \"$PWD/args.txt\"\n"));
        QFile::setPermissions(
            QStringLiteral("reporter"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

private slots:
    void init()
    {
        // A fresh install folder holding the reporter, which tests address as "reporter" relative
        // to the working directory.
        install = std::make_unique<TemporaryInstallDir>(QStringList { QStringLiteral("reporter") });
        QVERIFY(install->isValid());
        // Removes saved report files, user templates and tmp left by a previous test.
        QDir(dataDir()).removeRecursively();
        server = std::make_unique<PacketTestServer>();
        server->acceptAnyLogin(1);
        QVERIFY(login());
        settings = std::make_unique<QSettings>(
            install->filePath(QStringLiteral("options.ini")), QSettings::IniFormat);
        objects = std::make_unique<QmlTreeModel>();
        // The tree: group −5 holds 11 and 12, subgroup −6 with 13, and 14 filtered out. A group
        // report asks for 11, 12 and 13, so nested objects count and filtered ones do not.
        group = new QmlTreeModelItem(-5, QStringLiteral("Группа"));
        objects->appendItem(group);
        object = new QmlTreeModelItem(11, QStringLiteral("Один"));
        objects->appendItem(object, group);
        objects->appendItem(new QmlTreeModelItem(12, QStringLiteral("Два")), group);
        auto* sub = new QmlTreeModelItem(-6, QStringLiteral("Подгруппа"));
        objects->appendItem(sub, group);
        objects->appendItem(new QmlTreeModelItem(13, QStringLiteral("Три")), sub);
        auto* hidden = new QmlTreeModelItem(14, QStringLiteral("Скрыт"));
        objects->appendItem(hidden, group);
        hidden->filteredOut = true;
        // Object 11 is current, so single-object templates run without further setup.
        objects->setCurrentItem(object, false);
        dock = std::make_unique<QWidget>();
        common.debug = false;

        // The default template, with name, script and all three formats, used by most tests.
        writeTemplate(QStringLiteral("trips.conf"),
            { { "name", "Поездки" }, { "script", "trips" },
                { "formats", QJsonArray { "lm", "pdf", "xls" } } });
        makeTab();
    }
    void cleanup()
    {
        // The page goes first, while the client, settings and tree it was given still exist; the
        // install folder goes last.
        tab.reset();
        client.reset();
        server.reset();
        settings.reset();
        objects.reset();
        dock.reset();
        install.reset();
    }

    void templatesNeedTheReportProgram()
    {
        // Without the reporter, the page reports once that reports are unavailable and lists no
        // template.
        QFile::remove(QStringLiteral("reporter"));
        QSignalSpy available(tab.get(), &ReportsTab::reportsAvailable);
        tab->loadTemplates();
        QCOMPARE(available.count(), 1);
        QCOMPARE(available.first().first().toBool(), false);
        QVERIFY(tab->templateList().isEmpty());
        QCOMPARE(w<QComboBox>("cmBoxReportTemplates")->count(), 0);
    }

    void templatesListedAndSorted()
    {
        // Sets up three templates titled "Поездки" (counting trips.conf), one in a nested folder,
        // one without a name, one that is not JSON, and one in the user's data folder.
        writeTemplate(QStringLiteral("a.conf"), { { "name", "Поездки" } });
        writeTemplate(QStringLiteral("sub/deep/b.conf"), { { "name", "Алфавит" } });
        writeTemplate(QStringLiteral("c.conf"), { { "name", "Поездки" } });
        writeTemplate(QStringLiteral("noname.conf"), { { "script", "x" } });
        QVERIFY(
            writeFile(install->filePath(QStringLiteral("templates/broken.conf")), "{ not json"));
        writeTemplate(QStringLiteral("user.conf"), { { "name", "Б" } });
        QVERIFY(writeFile(
            dataDir() + QStringLiteral("/templates/own.conf"), json({ { "name", "Свой" } })));
        QSignalSpy available(tab.get(), &ReportsTab::reportsAvailable);
        tab->loadTemplates();
        QCOMPARE(available.first().first().toBool(), true);
        QStringList names;
        for (int i = 0; i < w<QComboBox>("cmBoxReportTemplates")->count(); ++i)
            names << w<QComboBox>("cmBoxReportTemplates")->itemText(i);
        // Titles are sorted, the nameless and broken files are left out, and repeated titles after
        // the first show " (1)". The nested and user templates are found.
        QCOMPARE(names,
            (QStringList { "Алфавит", "Б", "Поездки", "Поездки (1)", "Поездки (1)", "Свой" }));
        // File names are kept relative, with a "./templates/" prefix.
        QCOMPARE(tab->templateList().at(0).value("fileName").toString(),
            QStringLiteral("./templates/sub/deep/b.conf"));
        // After loading alone the first title is current.
        QCOMPARE(tab->currentTemplateFile(), QStringLiteral("./templates/sub/deep/b.conf"));
        QCOMPARE(w<QComboBox>("cmBoxReportTemplates")->currentIndex(), 0);
    }

    void formatsFollowTheTemplate_data()
    {
        QTest::addColumn<QJsonObject>("conf");
        QTest::addColumn<QString>("enabled");
        // The "formats" array enables exactly the listed formats. An empty array with xlsExport
        // true enables all three. No key, or a key that is not an array, enables the preview and
        // PDF.
        QTest::newRow("pdf only") << QJsonObject { { "name", "T" },
            { "formats", QJsonArray { "pdf" } } }
                                  << "p";
        QTest::newRow("empty formats with xls")
            << QJsonObject { { "name", "T" }, { "formats", QJsonArray {} }, { "xlsExport", true } }
            << "lpx";
        QTest::newRow("neither key") << QJsonObject { { "name", "T" } } << "lp";
        QTest::newRow("formats not an array")
            << QJsonObject { { "name", "T" }, { "formats", "xls" } } << "lp";
    }
    void formatsFollowTheTemplate()
    {
        QFETCH(QJsonObject, conf);
        QFETCH(QString, enabled);
        // Only t.conf is left, so it becomes the current template.
        QFile::remove(install->filePath(QStringLiteral("templates/trips.conf")));
        writeTemplate(QStringLiteral("t.conf"), conf);
        tab->loadTemplates();
        QCOMPARE(w<QRadioButton>("rBtnFormatLM")->isEnabled(), enabled.contains('l'));
        QCOMPARE(w<QRadioButton>("rBtnFormatPDF")->isEnabled(), enabled.contains('p'));
        QCOMPARE(w<QRadioButton>("rBtnFormatXLS")->isEnabled(), enabled.contains('x'));
        QVERIFY(!w<QPushButton>("btnRepCreate")->isHidden());
    }

    void noTemplateHidesTheChoices()
    {
        QFile::remove(install->filePath(QStringLiteral("templates/trips.conf")));
        tab->loadTemplates();
        // With no template, the period box and create button are hidden and the formats disabled.
        // ModalAnswerer ignores the progress dialog, so the only box counted is the refusal.
        QVERIFY(tab->currentTemplateObject().isEmpty());
        QVERIFY(w<QGroupBox>("grBoxRepTimeOptions")->isHidden());
        QVERIFY(w<QPushButton>("btnRepCreate")->isHidden());
        QVERIFY(!w<QRadioButton>("rBtnFormatPDF")->isEnabled());
        ModalAnswerer answerer;
        answerer.setIgnoredClasses({ QStringLiteral("QProgressDialog") });
        tab->doWork();
        QCOMPARE(answerer.texts(), QStringList { "Шаблон отчета не выбран" });
    }

    void customControls()
    {
        // Values of the wrong JSON type are ignored. n1 gives numbers where strings are read, so
        // its min, max and value fall to 0, while n2 gives strings and gets 1, 10 and 5. c1's
        // boolean default leaves its box unchecked, while c2's string "true" checks it.
        const QJsonArray controls = {
            QJsonObject { { "type", "spinbox" }, { "name", "Числа" }, { "id", "n1" }, { "min", 1 },
                { "max", 10 }, { "default", "5" } },
            QJsonObject { { "type", "spinbox" }, { "name", "Строки" }, { "id", "n2" },
                { "min", "1" }, { "max", "10" }, { "default", "5" } },
            QJsonObject {
                { "type", "checkbox" }, { "name", "Логика" }, { "id", "c1" }, { "default", true } },
            QJsonObject { { "type", "checkbox" }, { "name", "Текст" }, { "id", "c2" },
                { "default", "true" } },
            QJsonObject {
                { "type", "spinboxd" }, { "name", "Дробь" }, { "id", "d1" }, { "default", "2.5" } },
            QJsonObject { { "type", "lineedit" }, { "name", "Строка" }, { "id", "t1" },
                { "default", "привет" } },
            QJsonObject {
                { "type", "lineedit" }, { "name", "Без id" }, { "default", "не сохраняется" } },
            QJsonObject { { "type", "slider" }, { "name", "Неизвестный" }, { "id", "s1" } },
        };
        writeTemplate(QStringLiteral("a.conf"), { { "name", "А" }, { "controls", controls } });
        tab->loadTemplates();
        QCOMPARE(tab->currentTemplateFile(), QStringLiteral("./templates/a.conf"));
        auto* form = w<QGroupBox>("grBoxExtraControls")->findChild<QFormLayout*>();
        QVERIFY(form);
        // Seven rows: the unknown slider type gets none, while the line edit without an id still
        // gets a row.
        QCOMPARE(form->rowCount(), 7);
        const auto field
            = [form](int row) { return form->itemAt(row, QFormLayout::FieldRole)->widget(); };
        auto* numbers = qobject_cast<QSpinBox*>(field(0));
        QCOMPARE(numbers->minimum(), 0);
        QCOMPARE(numbers->maximum(), 0);
        QCOMPARE(numbers->value(), 0);
        auto* strings = qobject_cast<QSpinBox*>(field(1));
        QCOMPARE(strings->minimum(), 1);
        QCOMPARE(strings->maximum(), 10);
        QCOMPARE(strings->value(), 5);
        QVERIFY(!qobject_cast<QCheckBox*>(field(2))->isChecked());
        QVERIFY(qobject_cast<QCheckBox*>(field(3))->isChecked());
        QCOMPARE(qobject_cast<QDoubleSpinBox*>(field(4))->value(), 2.5);

        // configValues lists only controls with an id, six here, each value as a string; the
        // double is written with six decimals.
        const QJsonArray expected = { QJsonObject { { "id", "n1" }, { "value", "0" } },
            QJsonObject { { "id", "n2" }, { "value", "5" } },
            QJsonObject { { "id", "c1" }, { "value", "false" } },
            QJsonObject { { "id", "c2" }, { "value", "true" } },
            QJsonObject { { "id", "d1" }, { "value", "2.500000" } },
            QJsonObject { { "id", "t1" }, { "value", "привет" } } };
        QCOMPARE(tab->configValues(), expected);

        // Values survive a change of template and back.
        strings->setValue(8);
        qobject_cast<QLineEdit*>(field(5))->setText(QString());
        // Leaving a.conf stores its control values under Reports/Configs, one entry per template
        // file, and the extra box hides for trips.conf.
        tab->selectTemplate(QStringLiteral("./templates/trips.conf"));
        QVERIFY(w<QGroupBox>("grBoxExtraControls")->isHidden());
        const QJsonArray saved
            = QJsonDocument::fromJson(settings->value("Reports/Configs").toString().toUtf8())
                  .array();
        QCOMPARE(saved.size(), 1);
        QCOMPARE(saved.at(0).toObject().value("fileName").toString(),
            QStringLiteral("./templates/a.conf"));
        tab->selectTemplate(QStringLiteral("./templates/a.conf"));
        form = w<QGroupBox>("grBoxExtraControls")->findChild<QFormLayout*>();
        QCOMPARE(
            qobject_cast<QSpinBox*>(form->itemAt(1, QFormLayout::FieldRole)->widget())->value(), 8);
        // An emptied text lost its saved value and shows its default again.
        QCOMPARE(
            qobject_cast<QLineEdit*>(form->itemAt(5, QFormLayout::FieldRole)->widget())->text(),
            QStringLiteral("привет"));
    }

    void periodPresets()
    {
        const QDate today = QDate::currentDate();
        QCOMPARE(w<QDateEdit>("deRepStart")->dateTime(), QDateTime(today, QTime(0, 0)));
        QCOMPARE(w<QDateEdit>("deRepEnd")->dateTime(), QDateTime(today, QTime(23, 59, 59)));
        const QDate monday = today.addDays(1 - today.dayOfWeek());
        const QDate first = today.addDays(1 - today.day());
        // Preset order: today, yesterday, the day before, this week from Monday, last week, this
        // month, last month. Index 7 is "Другое".
        const QList<QPair<QDate, QDate>> expected = { { today, today },
            { today.addDays(-1), today.addDays(-1) }, { today.addDays(-2), today.addDays(-2) },
            { monday, today }, { monday.addDays(-7), monday.addDays(-1) }, { first, today },
            { first.addMonths(-1), first.addDays(-1) } };
        // Walks backwards so that each setCurrentIndex, starting away from the current 0, is a
        // real change; setting the same index would emit nothing and test nothing.
        for (int i = expected.size() - 1; i >= 0; --i) {
            w<QComboBox>("cmBoxReportIntervals")->setCurrentIndex(i);
            QCOMPARE(w<QDateEdit>("deRepStart")->date(), expected.at(i).first);
            QCOMPARE(w<QDateEdit>("deRepEnd")->date(), expected.at(i).second);
            QCOMPARE(w<QDateEdit>("deRepEnd")->time(), QTime(23, 59, 59));
        }
        // "Другое" keeps the dates; editing a date switches to it.
        w<QComboBox>("cmBoxReportIntervals")->setCurrentIndex(7);
        QCOMPARE(w<QDateEdit>("deRepStart")->date(), expected.at(0).first);
        w<QComboBox>("cmBoxReportIntervals")->setCurrentIndex(1);
        emit w<QDateEdit>("deRepStart")->editingFinished();
        QCOMPARE(w<QComboBox>("cmBoxReportIntervals")->currentIndex(), 7);

        // A start after the end moves the end date and keeps its time.
        w<QDateEdit>("deRepStart")->setDate(today.addDays(3));
        // The end moves to the new start day and keeps 23:59:59; likewise, an end set before the
        // start moves the start.
        QCOMPARE(w<QDateEdit>("deRepEnd")->date(), today.addDays(3));
        QCOMPARE(w<QDateEdit>("deRepEnd")->time(), QTime(23, 59, 59));
        w<QDateEdit>("deRepEnd")->setDate(today.addDays(-4));
        QCOMPARE(w<QDateEdit>("deRepStart")->date(), today.addDays(-4));

        // 25 months: the current one and the 24 before it, each item holding its first day.
        QCOMPARE(w<QComboBox>("cmBoxReportMonth")->count(), 25);
        QCOMPARE(w<QComboBox>("cmBoxReportMonth")->itemData(0).toDate(), first);
        QCOMPARE(w<QComboBox>("cmBoxReportMonth")->itemData(24).toDate(), first.addMonths(-24));
        // Picking a month makes the period that month.
        emit w<QComboBox>("cmBoxReportMonth")->activated(2);
        QCOMPARE(
            w<QDateEdit>("deRepStart")->dateTime(), QDateTime(first.addMonths(-2), QTime(0, 0)));
        QCOMPARE(w<QDateEdit>("deRepEnd")->dateTime(),
            QDateTime(first.addMonths(-1).addDays(-1), QTime(23, 59, 59)));
        QCOMPARE(w<QComboBox>("cmBoxReportIntervals")->currentIndex(), 7);
        const QDate march(2026, 3, 1);
        // Month names are checked only when March 2026 is among the 25 listed.
        const int marchRow = w<QComboBox>("cmBoxReportMonth")->findData(march);
        if (marchRow >= 0)
            QCOMPARE(
                w<QComboBox>("cmBoxReportMonth")->itemText(marchRow), QStringLiteral("Март 2026"));
    }

    void partitionShowsShifts()
    {
        // Index 1 is the shift partition, which shows the duty table; index 2 hides it.
        w<QComboBox>("cmBoxDataPartition")->setCurrentIndex(1);
        QVERIFY(!tab->duties()->isHidden());
        w<QComboBox>("cmBoxDataPartition")->setCurrentIndex(2);
        QVERIFY(tab->duties()->isHidden());
    }

    void settingsRoundTrip_data()
    {
        QTest::addColumn<QJsonArray>("stored");
        QTest::addColumn<int>("loaded");
        // A lone whole-day duty counts as no shift and loads nothing. Beside another duty, both
        // are kept. Zero-length duties are dropped.
        QTest::newRow("whole day alone is no shift")
            << QJsonArray { QJsonObject { { "id", 3 }, { "time", 0 }, { "duration", 86400 } } }
            << 0;
        QTest::newRow("whole day with another")
            << QJsonArray { QJsonObject { { "time", 0 }, { "duration", 86400 } },
                   QJsonObject { { "time", 3600 }, { "duration", 600 } } }
            << 2;
        QTest::newRow("zero length dropped")
            << QJsonArray { QJsonObject { { "time", 0 }, { "duration", 0 } },
                   QJsonObject { { "time", 3600 }, { "duration", 600 } } }
            << 1;
    }
    void settingsRoundTrip()
    {
        QFETCH(QJsonArray, stored);
        QFETCH(int, loaded);
        writeTemplate(QStringLiteral("b.conf"),
            { { "name", "Б" }, { "formats", QJsonArray { "pdf", "xls" } } });
        // Settings are stored as compact JSON, and the unknown "other" key must survive a save.
        settings->setValue("Reports/jsonConf",
            QString::fromUtf8(
                QJsonDocument(QJsonObject { { "dataPartition", 1 }, { "dutyList", stored },
                                  { "currentReport", "./templates/trips.conf" },
                                  { "format", "xls" }, { "other", "kept" } })
                    .toJson(QJsonDocument::Compact)));
        // start() reads jsonConf back: template, format, partition and duties.
        tab->start();
        QCOMPARE(tab->currentTemplateFile(), QStringLiteral("./templates/trips.conf"));
        QVERIFY(w<QRadioButton>("rBtnFormatXLS")->isChecked());
        QCOMPARE(w<QComboBox>("cmBoxDataPartition")->currentIndex(), 1);
        QCOMPARE(tab->duties()->dutyItems.size(), loaded);

        // A lost connection saves the page's settings.
        w<QComboBox>("cmBoxDataPartition")->setCurrentIndex(2);
        // reset() stands for a lost connection and saves the page's settings.
        tab->reset();
        const QJsonObject saved
            = QJsonDocument::fromJson(settings->value("Reports/jsonConf").toString().toUtf8())
                  .object();
        QCOMPARE(saved.value("dataPartition").toInt(), 2);
        QCOMPARE(saved.value("format").toString(), QStringLiteral("xls"));
        QCOMPARE(saved.value("other").toString(), QStringLiteral("kept"));
        QCOMPARE(saved.value("dutyList").toArray().size(), loaded);
        QCOMPARE(saved.value("currentReport").toString(), QStringLiteral("./templates/trips.conf"));
    }

    void unreadableSettingsChangeNothing()
    {
        // With unparsable settings, no format is checked and the first template stays current.
        settings->setValue("Reports/jsonConf", "{broken");
        tab->start();
        QVERIFY(!w<QRadioButton>("rBtnFormatLM")->isChecked());
        QVERIFY(!w<QRadioButton>("rBtnFormatPDF")->isChecked());
        QCOMPARE(tab->currentTemplateFile(), QStringLiteral("./templates/trips.conf"));
        // No format checked: the stored format stays as it was.
        settings->setValue("Reports/jsonConf", "{\"format\":\"pdf\"}");
        tab->saveSettings();
        QCOMPARE(QJsonDocument::fromJson(settings->value("Reports/jsonConf").toString().toUtf8())
                     .object()
                     .value("format")
                     .toString(),
            QStringLiteral("pdf"));
    }

    void requestContents()
    {
        // The template asks for a group report with a duty list, options, geozones and one
        // control.
        writeTemplate(QStringLiteral("g.conf"),
            { { "name", "Группа" }, { "script", "summary" }, { "group", true },
                { "dutyList", true }, { "options", QJsonObject { { "a", 1 } } },
                { "geozones", true },
                { "controls",
                    QJsonArray { QJsonObject {
                        { "type", "lineedit" }, { "id", "x" }, { "default", "y" } } } } });
        tab->start();
        tab->selectTemplate(QStringLiteral("./templates/g.conf"));
        objects->setCurrentItem(group, false);
        // A handler that never answers keeps the run open.
        server->on(PTGetDeviceReportList, [](QWebSocket*, const PBPacket&) {});
        ModalAnswerer answerer;
        answerer.setIgnoredClasses({ QStringLiteral("QProgressDialog") });
        // Shift partition with no shifts: refused before anything is sent.
        w<QComboBox>("cmBoxDataPartition")->setCurrentIndex(1);
        tab->doWork();
        QCOMPARE(answerer.texts(),
            QStringList {
                "Добавьте хотя бы одну смену,\n либо выберите другой способ разбиения." });
        QVERIFY(!tab->isBusy());

        // Index 0 is the day partition: one whole-day duty starting at local midnight, given in
        // UTC seconds.
        w<QComboBox>("cmBoxDataPartition")->setCurrentIndex(0);
        tab->doWork();
        QVERIFY(tab->isBusy());
        QCOMPARE(w<QPushButton>("btnRepCreate")->text(), QStringLiteral("Загрузка.."));
        QVERIFY(!w<QPushButton>("btnRepCreate")->isEnabled());
        QVERIFY(server->waitForType(PTGetDeviceReportList));
        const PBGetDeviceReportList request = lastRequest();
        QCOMPARE(QString::fromStdString(request.name()), QStringLiteral("Группа"));
        QCOMPARE(QString::fromStdString(request.script()), QStringLiteral("summary"));
        // The group's ids, with the nested subgroup's object included and the filtered-out 14 left
        // out.
        QCOMPARE(QList<int>(request.iddevlist().begin(), request.iddevlist().end()),
            (QList<int> { 11, 12, 13 }));
        QCOMPARE(request.dutylist_size(), 1);
        QCOMPARE(request.dutylist(0).duration(), 86400u);
        QCOMPARE(request.dutylist(0).time(), 75600u); // TZ is Moscow, UTC+3
        QVERIFY(request.subscribeprogress());
        QCOMPARE(request.timezone(), 10800);
        QCOMPARE(
            qint64(request.timestart()), w<QDateEdit>("deRepStart")->dateTime().toSecsSinceEpoch());
        QVERIFY(
            !request.has_apiversion() && !request.has_templateconf() && !request.has_outformat());
        // optionsjson is the template's options plus a controls array of id and value pairs.
        const QJsonObject options
            = QJsonDocument::fromJson(QByteArray::fromStdString(request.optionsjson())).object();
        QCOMPARE(options,
            (QJsonObject { { "a", 1 },
                { "controls", QJsonArray { QJsonObject { { "id", "x" }, { "value", "y" } } } } }));

        // A second run while busy is refused.
        tab->doWork();
        QCOMPARE(answerer.texts().last(), QStringLiteral("Генератор отчета занят"));
        // Aborting frees the page and reports that no data came.
        tab->onAbortReport();
        QVERIFY(!tab->isBusy());
        QCOMPARE(w<QPushButton>("btnRepCreate")->text(), QStringLiteral("Создать"));
        QCOMPARE(answerer.texts().last(), QStringLiteral("Нет данных для создания отчета."));
    }

    void geozonesFilter()
    {
        // The working directory is the private install folder: the template
        // comes from the build's own.
        TemporaryCache cache(QStringLiteral("test_cache"),
            qEnvironmentVariable("TRASVIO_BIN_DIR") + "/data/mon.db2.ref");
        // Geozone group 1 with zones 101 to 103, in the copied cache database.
        QVERIFY(cache.exec("insert into geozones_groups (id, name) values (1, 'Склады')"));
        for (int id : { 101, 102, 103 })
            QVERIFY(cache.exec("insert into geozones (id, name, id_group) values (?, ?, 1)",
                { id, QStringLiteral("Зона %1").arg(id) }));
        writeTemplate(QStringLiteral("z.conf"),
            { { "name", "Зоны" }, { "geozones", true }, { "group", true } });
        makeTab(cache.database());
        tab->start();
        tab->selectTemplate(QStringLiteral("./templates/z.conf"));
        QVERIFY(!w<QGroupBox>("grBoxGeozones")->isHidden());
        // Checking two zones updates the box title with the count.
        tab->geozones()->view->model.setCheckedIds({ 101, 103 });
        QCOMPARE(w<QGroupBox>("grBoxGeozones")->title(), QStringLiteral("Геозоны: 2"));

        server->on(PTGetDeviceReportList, [](QWebSocket*, const PBPacket&) {});
        ModalAnswerer answerer;
        answerer.setIgnoredClasses({ QStringLiteral("QProgressDialog") });
        tab->doWork();
        QVERIFY(server->waitForType(PTGetDeviceReportList));
        const PBGetDeviceReportList request = lastRequest();
        QCOMPARE(QList<int>(request.idgeolist().begin(), request.idgeolist().end()),
            (QList<int> { 101, 103 }));
        tab->onAbortReport();

        // The checked geozones are kept with the page's settings and come back.
        tab->reset();
        // reset() stored the checked ids in jsonConf under "geozones", and a new page on the same
        // settings checks them again.
        const QJsonArray saved
            = QJsonDocument::fromJson(settings->value("Reports/jsonConf").toString().toUtf8())
                  .object()
                  .value("geozones")
                  .toArray();
        QCOMPARE(saved, (QJsonArray { 101, 103 }));
        makeTab(cache.database());
        tab->start();
        QCOMPARE(tab->geozones()->view->model.checkedIds(true), (QList<int> { 101, 103 }));
        // The page was given the cache's database, so it is destroyed before cache leaves scope.
        tab.reset();
    }

    void singleObjectTemplate()
    {
        tab->start();
        // trips.conf has no "group" key, so with a group as the current item the run is refused
        // with a message.
        server->on(PTGetDeviceReportList, [](QWebSocket*, const PBPacket&) {});
        ModalAnswerer answerer;
        answerer.setIgnoredClasses({ QStringLiteral("QProgressDialog") });
        objects->setCurrentItem(group, false);
        tab->doWork();
        QCOMPARE(answerer.texts(),
            QStringList { "Для создания данного отчета должен быть выбран один объект." });
        objects->setCurrentItem(object, false);
        tab->doWork();
        QVERIFY(server->waitForType(PTGetDeviceReportList));
        const PBGetDeviceReportList request = lastRequest();
        QCOMPARE(request.iddevlist_size(), 1);
        QCOMPARE(request.iddevlist(0), 11);
        QCOMPARE(request.dutylist_size(), 0); // the template wants no partition
        // trips.conf has no options or controls, so optionsjson stays unset.
        QVERIFY(!request.has_optionsjson());
        tab->onAbortReport();
    }

    // A run with the real report program: the report database holds what the
    // server sent, and the PDF holds the rows.
    void pdfReport()
    {
        tab->start();
        selectFormat("pdf");
        // Three rows, answered with progress first.
        streamAnswers(tripsAnswer(3));
        ModalAnswerer answerer;
        answerer.setIgnoredClasses({ QStringLiteral("QProgressDialog") });
        tab->doWork();
        QTRY_VERIFY(!tab->isBusy());
        // A good run shows no message box at all.
        QCOMPARE(answerer.count(), 0);
        const QString file = reportFileOf(0);
        // lastReportFile is the database path of the run.
        QCOMPARE(tab->lastReportFile(), file);
        {
            QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "check");
            db.setDatabaseName(file);
            QVERIFY(db.open());
            QSqlQuery q(db);
            // tbl_0 holds the first table with columns named as its fields; time is kept as
            // integer seconds.
            QVERIFY(q.exec("select name, speed, time from tbl_0 order by rowid"));
            QVERIFY(q.next());
            QCOMPARE(q.value(0).toString(), QStringLiteral("Строка1"));
            QCOMPARE(q.value(1).toDouble(), 40.5);
            QCOMPARE(q.value(2).toLongLong(), 1772312400LL);
            // The info row holds the report name, the table count, the period start and the time
            // zone offset.
            QVERIFY(q.exec("select name, tbl_count, time_start, timeZoneOffset from info"));
            QVERIFY(q.next());
            QCOMPARE(q.value(0).toString(), QStringLiteral("Поездки"));
            QCOMPARE(q.value(1).toInt(), 1);
            QCOMPARE(
                q.value(2).toLongLong(), w<QDateEdit>("deRepStart")->dateTime().toSecsSinceEpoch());
            QCOMPARE(q.value(3).toInt(), 10800);
            // The query is cleared and the database closed before removeDatabase, so no handle
            // remains.
            q.clear();
            db.close();
        }
        QSqlDatabase::removeDatabase("check");
        // The page's own connection is gone once the run has ended.
        QVERIFY(!QSqlDatabase::contains("reportsDB"));

        // The PDF is written next to the database under the same base name; the reporter may still
        // be running, so the file is awaited for up to 20 s.
        const QString pdf = dataDir() + QStringLiteral("/tmp/rpt0.pdf");
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(pdf).size() > 0, 20000);
        QProcess text;
        text.start("pdftotext", { "-layout", pdf, "-" });
        QVERIFY2(text.waitForFinished(20000), "pdftotext is needed (scripts/install-deps.sh)");
        const QString content = QString::fromUtf8(text.readAllStandardOutput());
        for (const char* row : { "Строка1", "Строка2", "Строка3", "Поездки" })
            QVERIFY2(content.contains(QString::fromUtf8(row)), qPrintable(content));
    }

    void xlsxReport()
    {
        tab->start();
        selectFormat("xls");
        streamAnswers(tripsAnswer(2));
        tab->doWork();
        QTRY_VERIFY(!tab->isBusy());
        // The xlsx has the same base name, and its shared strings hold the row names.
        const QString xlsx = dataDir() + QStringLiteral("/tmp/rpt0.xlsx");
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(xlsx).size() > 0, 20000);
        QTemporaryDir unpacked;
        const QStringList files = JlCompress::extractDir(xlsx, unpacked.path());
        QVERIFY(files.contains(unpacked.filePath("xl/worksheets/sheet1.xml")));
        const QString strings
            = QString::fromUtf8(readFile(unpacked.filePath("xl/sharedStrings.xml")));
        QVERIFY(strings.contains(QStringLiteral("Строка1")));
        QVERIFY(strings.contains(QStringLiteral("Строка2")));
    }

    void reporterArguments_data()
    {
        QTest::addColumn<QString>("checked");
        QTest::addColumn<bool>("debug");
        QTest::addColumn<QStringList>("tail");
        // After -db and -f come -e with the checked format and, with common.debug set, -debug.
        QTest::newRow("xls") << "xls" << false << QStringList { "-e", "xls" };
        QTest::newRow("pdf with debug") << "pdf" << true << QStringList { "-e", "pdf", "-debug" };
    }
    void reporterArguments()
    {
        QFETCH(QString, checked);
        QFETCH(bool, debug);
        QFETCH(QStringList, tail);
        useRecordingReporter();
        common.debug = debug;
        tab->start();
        selectFormat(checked.toLatin1().constData());
        streamAnswers(tripsAnswer(1));
        tab->doWork();
        QTRY_VERIFY(!tab->isBusy());
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists("args.txt"), 10000);
        // args.txt has one line per argument, and the split drops the trailing empty line.
        QTRY_COMPARE(QString::fromUtf8(readFile("args.txt")).split('\n', Qt::SkipEmptyParts),
            QStringList({ "-db", reportFileOf(0), "-f", "./templates/trips.conf" }) + tail);
    }

    void formatFallbacksAndErrors()
    {
        useRecordingReporter();
        // A template offering only the preview.
        writeTemplate(QStringLiteral("trips.conf"),
            { { "name", "Поездки" }, { "formats", QJsonArray { "lm" } } });
        tab->start();
        ModalAnswerer answerer;
        answerer.setIgnoredClasses({ QStringLiteral("QProgressDialog") });
        streamAnswers(tripsAnswer(1));

        // No format checked: the operator is asked for one, nothing starts.
        tab->doWork();
        QTRY_VERIFY(!tab->isBusy());
        QCOMPARE(answerer.titles(), QStringList { "Ошибка отчета" });
        QCOMPARE(answerer.texts(), QStringList { "Выберите формат вывода отчета." });
        QVERIFY(!QFile::exists("args.txt"));

        // Excel checked but not offered: the preview is taken.
        selectFormat("xls");
        // chooseReportFormat falls back from xls to lm, the one format enabled.
        tab->doWork();
        QTRY_VERIFY(!tab->isBusy());
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists("args.txt"), 10000);
        QTRY_VERIFY(QString::fromUtf8(readFile("args.txt")).endsWith("-e\nlm\n"));

        // The report program missing: one critical box, the tab is free again.
        QFile::remove("reporter");
        // Counted from here, exactly one more box must come: the missing program is reported under
        // "Ошибка" with its path.
        const int before = answerer.count();
        tab->doWork();
        QTRY_VERIFY(!tab->isBusy());
        QTRY_COMPARE(answerer.count(), before + 1);
        QCOMPARE(answerer.titles().last(), QStringLiteral("Ошибка"));
        QCOMPARE(answerer.texts().last(),
            tab->tr("Генератор отчетов не найден: ") + tab->reporterProgram());
    }

    void serverErrorAndProgress()
    {
        tab->start();
        selectFormat("pdf");
        ModalAnswerer answerer;
        answerer.setIgnoredClasses({ QStringLiteral("QProgressDialog") });
        // This handler answers only 5 of 10, so the dialog shows 50 and the run stays open.
        server->on(PTGetDeviceReportList, [this](QWebSocket* peer, const PBPacket& request) {
            PBDeviceReportList half;
            half.mutable_progress()->set_current(5);
            half.mutable_progress()->set_total(10);
            server->reply(peer, request, PTDeviceReportList, &half);
        });
        tab->doWork();
        QTRY_COMPARE(tab->progressDialog() ? tab->progressDialog()->value() : -1, 50);
        QVERIFY(tab->isBusy());

        // Total 0: the bar stays, no division, and the answer counts as finished.
        PBDeviceReportList zero;
        zero.mutable_progress()->set_current(0);
        zero.mutable_progress()->set_total(0);
        const PBPacket request = server->lastOfType(PTGetDeviceReportList);
        // Pushed under the request's uid so the page takes it as an answer; roundTrip makes sure
        // it was handled before the check.
        server->push(PTDeviceReportList, zero, static_cast<int>(request.uid()));
        QVERIFY(server->roundTrip());
        QCOMPARE(tab->progressDialog()->value(), 50);
        QVERIFY(tab->isBusy()); // no reports yet

        // An error answer ends the run with the server's text.
        PBPacket error;
        error.set_type(PTDeviceReportList);
        error.set_uid(request.uid());
        // An error code on an answer with that uid ends the run. Its error string is shown as it
        // is, and the progress dialog is gone.
        error.set_errorcode(PEDatabase);
        error.set_errorstring("Отчет не построен");
        server->sendPacket(error);
        QTRY_VERIFY(!tab->isBusy());
        QTRY_COMPARE(answerer.texts(), QStringList { "Отчет не построен" });
        QCOMPARE(answerer.titles(), QStringList { "Ошибка отчета" });
        QVERIFY(!tab->progressDialog());
    }

    void lostConnectionEndsTheRun()
    {
        tab->start();
        selectFormat("pdf");
        server->on(PTGetDeviceReportList, [](QWebSocket*, const PBPacket&) {});
        ModalAnswerer answerer;
        answerer.setIgnoredClasses({ QStringLiteral("QProgressDialog") });
        tab->doWork();
        QVERIFY(server->waitForType(PTGetDeviceReportList));
        QVERIFY(tab->isBusy());
        // Dropping the server's connections ends the open run.
        server->dropConnections();
        QTRY_VERIFY(!tab->isBusy());
        QTRY_COMPARE(answerer.titles(), QStringList { "Ошибка отчета" });
        QCOMPARE(answerer.texts(), QStringList { "Соединение с сервером потеряно." });

        // Not logged in: the client's own refusal ends the run at once.
        tab->doWork();
        // The second doWork is refused by the client itself, whose message starts with "Connection
        // error".
        QTRY_VERIFY(!tab->isBusy());
        QTRY_COMPARE(answerer.count(), 2);
        QVERIFY(answerer.texts().last().startsWith("Connection error"));
    }

    // Addresses come from the real geocoder, asking a scripted HTTP server.
    void addressesFilledIn()
    {
        useRecordingReporter();
        writeTemplate(QStringLiteral("trips.conf"),
            { { "name", "Поездки" }, { "geocoding", true }, { "formats", QJsonArray { "pdf" } } });
        HttpTestServer http;
        // Each lookup answers with a city, a street and the first five characters of lon as the
        // house number, so each address shows which row was asked: 37.61 gives "Москва, ул.
        // О'Нила, 37.61".
        http.route("/reverse/", [](const HttpTestServer::Request& request) {
            HttpTestServer::Response response;
            const QString lon = request.query().queryItemValue("lon");
            response.contentType = "application/json";
            response.body = json({ { "features",
                QJsonArray { QJsonObject { { "properties",
                    QJsonObject { { "geocoding",
                        QJsonObject { { "city", "Москва" }, { "street", "ул. О'Нила" },
                            { "housenumber", lon.left(5) } } } } } } } } });
            return response;
        });
        Geocoder geocoder(http.url("/reverse/").toString());
        makeTab(nullptr, &geocoder);
        tab->start();
        selectFormat("pdf");
        streamAnswers(tripsAnswer(3));
        tab->doWork();
        QTRY_VERIFY_WITH_TIMEOUT(!tab->isBusy(), 10000);
        QCOMPARE(http.requestCount("/reverse/"), 2); // the row without a longitude is not asked
        // Row 1, with longitude 0, keeps an empty address, and the apostrophe in the street
        // reaches the database unchanged.
        QCOMPARE(addressesInReport(),
            (QStringList { "Москва, ул. О'Нила, 37.61", "", "Москва, ул. О'Нила, 37.63" }));
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists("args.txt"), 10000);
    }

    void geocoderWithoutBackEnd()
    {
        useRecordingReporter();
        writeTemplate(QStringLiteral("trips.conf"),
            { { "name", "Поездки" }, { "geocoding", true }, { "formats", QJsonArray { "pdf" } } });
        // An empty back-end URL: no address is found, yet the report still starts.
        Geocoder geocoder { QString() };
        makeTab(nullptr, &geocoder);
        tab->start();
        selectFormat("pdf");
        streamAnswers(tripsAnswer(2));
        tab->doWork();
        QTRY_VERIFY(!tab->isBusy());
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists("args.txt"), 10000);
        QCOMPARE(addressesInReport(), (QStringList { "", "" }));
    }

    void cancelWhileLookingUpAddresses()
    {
        useRecordingReporter();
        writeTemplate(QStringLiteral("trips.conf"),
            { { "name", "Поездки" }, { "geocoding", true }, { "formats", QJsonArray { "pdf" } } });
        HttpTestServer http;
        http.route("/reverse/", [](const HttpTestServer::Request&) {
            HttpTestServer::Response response;
            response.body = json({ { "features",
                QJsonArray { QJsonObject { { "properties",
                    QJsonObject {
                        { "geocoding", QJsonObject { { "city", "Поздний" } } } } } } } } });
            return response;
        });
        // Each lookup waits 1.5 s, so the cancel comes while addresses are still being looked up.
        http.setDelay("/reverse/", 1500);
        Geocoder geocoder(http.url("/reverse/").toString());
        makeTab(nullptr, &geocoder);
        tab->start();
        selectFormat("pdf");
        streamAnswers(tripsAnswer(3));
        tab->doWork();
        QTRY_VERIFY(tab->progressDialog()
            && tab->progressDialog()->labelText() == QStringLiteral("Определение адресов.."));
        // Two lookups, for rows 0 and 2, since row 1 has longitude 0.
        QCOMPARE(tab->progressDialog()->maximum(), 2);
        QVERIFY(tab->isBusy());
        tab->progressDialog()->findChild<QPushButton*>()->click();
        QTRY_VERIFY(!tab->isBusy());
        // The report program gets the data found so far.
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists("args.txt"), 10000);
        // The late answers of the ended run change nothing.
        QTRY_COMPARE_WITH_TIMEOUT(http.requestCount("/reverse/"), 2, 5000);
        // Waits until the geocoder has no pending answer left, then checks that none was written.
        QTRY_COMPARE_WITH_TIMEOUT(geocoder.httpGeocoder()->pendingCount(), 0, 15000);
        QCOMPARE(addressesInReport(), (QStringList { "", "", "" }));
    }

    // The progress window hides when the server's part reaches 100 %, and
    // the page can be used while the addresses are looked up. A template or
    // format picked then is for the next run: this one ends with the template
    // and format it started with.
    void aRunKeepsWhatItStartedWith()
    {
        useRecordingReporter();
        writeTemplate(QStringLiteral("trips.conf"),
            { { "name", "Поездки" }, { "geocoding", true }, { "formats", QJsonArray { "pdf" } } });
        writeTemplate(QStringLiteral("other.conf"),
            { { "name", "Другой" }, { "formats", QJsonArray { "xls" } } });
        HttpTestServer http;
        http.route("/reverse/", [](const HttpTestServer::Request&) {
            HttpTestServer::Response response;
            response.body = json({ { "features",
                QJsonArray { QJsonObject { { "properties",
                    QJsonObject { { "geocoding", QJsonObject { { "city", "Тула" } } } } } } } } });
            return response;
        });
        // 700 ms per lookup leaves room to change template and format during the run.
        http.setDelay("/reverse/", 700);
        Geocoder geocoder(http.url("/reverse/").toString());
        makeTab(nullptr, &geocoder);
        tab->start();
        tab->selectTemplate(QStringLiteral("./templates/trips.conf"));
        selectFormat("pdf");
        streamAnswers(tripsAnswer(3));
        tab->doWork();
        QTRY_VERIFY(tab->progressDialog()
            && tab->progressDialog()->labelText() == QStringLiteral("Определение адресов.."));
        QVERIFY(tab->isBusy());
        // The operator picks another template and format meanwhile.
        auto* templates = w<QComboBox>("cmBoxReportTemplates");
        // Another template and xls are picked while the addresses are looked up.
        templates->setCurrentIndex(templates->findText(QStringLiteral("Другой")));
        QCOMPARE(tab->currentTemplateFile(), QStringLiteral("./templates/other.conf"));
        selectFormat("xls");
        QTRY_VERIFY_WITH_TIMEOUT(!tab->isBusy(), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists("args.txt"), 10000);
        // The reporter still gets trips.conf and pdf, the run's own choices, and rows 0 and 2 got
        // "Тула".
        QTRY_COMPARE(QString::fromUtf8(readFile("args.txt")).split('\n', Qt::SkipEmptyParts),
            QStringList({ "-db", reportFileOf(0), "-f", "./templates/trips.conf", "-e", "pdf" }));
        QCOMPARE(addressesInReport(), (QStringList { "Тула", "", "Тула" }));
    }

    // A report program that cannot do its work says why on its error stream
    // and by its exit code, or crashes: the operator is told either way.
    void failingReportProgramIsReported_data()
    {
        QTest::addColumn<QByteArray>("script");
        QTest::addColumn<QStringList>("said");
        // Exit code 1 with a line on standard error: the box shows the code line and then the
        // error text without the "reporter: " prefix.
        QTest::newRow("exit code")
            << QByteArray("echo 'reporter: Недопустимое имя листа: x' >&2\n"
                          "exit 1\n")
            << QStringList { "Генератор отчетов завершил работу с ошибкой (код 1).",
                   "Недопустимое имя листа: x" };
        // The script sends SIGSEGV to itself, which gives a crash exit.
        QTest::newRow("crash") << QByteArray("kill -SEGV $$\n")
                               << QStringList {
                                      "Генератор отчетов аварийно завершил работу, отчет не создан."
                                  };
        // With no script the file lacks the execute right, so it cannot be started, and its path
        // is named.
        QTest::newRow("cannot be run")
            << QByteArray() << QStringList { "Не удалось запустить генератор отчетов: ./reporter" };
    }
    void failingReportProgramIsReported()
    {
        QFETCH(QByteArray, script);
        QFETCH(QStringList, said);
        QFile::remove(QStringLiteral("reporter"));
        QVERIFY(writeFile(QStringLiteral("reporter"), "#!/bin/sh\n" + script));
        // Without a script the file is there but cannot be run.
        QFile::setPermissions(QStringLiteral("reporter"),
            QFile::ReadOwner | QFile::WriteOwner
                | (script.isEmpty() ? QFile::Permissions() : QFile::ExeOwner));
        tab->start();
        selectFormat("pdf");
        streamAnswers(tripsAnswer(1));
        ModalAnswerer answerer;
        answerer.setIgnoredClasses({ QStringLiteral("QProgressDialog") });
        tab->doWork();
        QTRY_VERIFY(!tab->isBusy());
        QTRY_COMPARE_WITH_TIMEOUT(answerer.count(), 1, 10000);
        QCOMPARE(answerer.titles(), QStringList { "Ошибка отчета" });
        // The box text is compared line by line.
        QCOMPARE(answerer.texts().first().split('\n'), said);
        // A report program that did its work says nothing.
        useRecordingReporter();
        tab->doWork();
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists("args.txt"), 10000);
        // 200 ms leaves time for a box to appear after a good run; none may come.
        QTest::qWait(200);
        QCOMPARE(answerer.count(), 1);
    }

    void unwritableReportFile()
    {
        useRecordingReporter();
        tab->start();
        selectFormat("pdf");
        streamAnswers(tripsAnswer(1));
        // The report folder is a file: no report file can be made there.
        QDir(dataDir()).removeRecursively();
        // tmp is made a plain file, so the report database cannot be written.
        QVERIFY(writeFile(dataDir() + QStringLiteral("/tmp"), "not a folder"));
        ModalAnswerer answerer;
        answerer.setIgnoredClasses({ QStringLiteral("QProgressDialog") });
        tab->doWork();
        QTRY_VERIFY(!tab->isBusy());
        QTRY_COMPARE(answerer.titles(), QStringList { "Ошибка отчета" });
        QVERIFY(
            answerer.texts().first().startsWith(QStringLiteral("Не удалось записать файл отчета")));
        // A report program started would have written its arguments by now.
        QTest::qWait(200);
        // No args.txt exists, so the reporter was never started.
        QVERIFY(!QFile::exists("args.txt"));
    }
};

// A full application, since the page builds widgets.
QTEST_MAIN(TestReportsTab)
#include "tst_reportstab.moc"
