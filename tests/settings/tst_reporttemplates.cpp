/*
 * Tests how report templates are found on disk, unpacked from zip packages, and added or deleted
 * through DialogSettings. init() makes a temporary directory the working directory, resolves the
 * data directory and empties its templates folder; cleanup() empties it again and restores the
 * working directory. Packages are built with writeZip() from ZipEntry lists and loose files with
 * writeFile(). Results are compared as sorted relative paths from filesUnder() and as the dialog's
 * list items.
 */
#include "modalanswerer.h"
#include "reports/templatefiles.h"
#include "settings/dialogsettings.h"
#include "settings/templatepackage.h"
#include "app/datadirectory.h"
#include "testfiles.h"
#include "zipbuilder.h"

#include <QFileDialog>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// A minimal template: a JSON object with the given name and a script.
QByteArray conf(const QByteArray& name)
{
    return "{\"name\":\"" + name + "\",\"script\":\"select 1\"}";
}

// Relative paths of every file, hidden ones included, in dir and its subfolders; sorted so
// comparisons do not depend on iteration order.
QStringList filesUnder(const QString& dir)
{
    QStringList files;
    QDirIterator it(dir, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << QDir(dir).relativeFilePath(it.next());
    files.sort();
    return files;
}

} // namespace

class TestReportTemplates : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void readsTemplateFolders();
    void unpacksPackages_data();
    void unpacksPackages();
    void addsPackagesThroughTheDialog();
    void deletesExactlyItsOwnFiles();

private:
    QString templatesDir() const { return m_data + "/templates"; }

    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_data;
    QString m_oldCwd;
};

void TestReportTemplates::initTestCase()
{
    QCoreApplication::setApplicationName(QStringLiteral("Trasvio"));
}

void TestReportTemplates::init()
{
    m_oldCwd = QDir::currentPath();
    m_dir.reset(new QTemporaryDir);
    QVERIFY(m_dir->isValid());
    QVERIFY(QDir::setCurrent(m_dir->path()));
    // Taken after the working directory changes; the templates folder is then emptied so each test
    // starts with no installed templates.
    m_data = dataDirectoryPath();
    QDir(templatesDir()).removeRecursively();
    // Ensures the data directory exists even if it was never created.
    QVERIFY(QDir().mkpath(m_data));
}

void TestReportTemplates::cleanup()
{
    QDir(templatesDir()).removeRecursively();
    QDir::setCurrent(m_oldCwd);
    m_dir.reset();
}

void TestReportTemplates::readsTemplateFolders()
{
    const QString dir = m_dir->filePath("tpl");
    QVERIFY(writeFile(dir + "/a.conf", conf("Рейсы")));
    QVERIFY(writeFile(dir + "/sub/b.conf", conf("Рейсы")));
    QVERIFY(writeFile(dir + "/bad.conf", "{not json"));
    QVERIFY(writeFile(dir + "/noname.conf", "{\"script\":\"x\"}"));
    QVERIFY(writeFile(dir + "/array.conf", "[1,2]"));
    QVERIFY(writeFile(dir + "/c.txt", conf("Не шаблон")));

    QList<QJsonObject> templates;
    // Only .conf files holding a JSON object with a name are kept, so bad.conf, noname.conf,
    // array.conf and c.txt add nothing. Subfolders are searched, and a missing folder appends
    // nothing to the same list.
    ReportTemplates::readDirectory(dir, templates);
    ReportTemplates::readDirectory(m_dir->filePath("missing"), templates);
    QCOMPARE(templates.size(), 2);
    QCOMPARE(templates.at(0).value("name").toString(), QString::fromUtf8("Рейсы"));
    QCOMPARE(templates.at(0).value("fileName").toString(), dir + "/a.conf");
    // A repeated name gets " (1)" appended; each entry also gains fileName with its full path and
    // keeps its other keys, such as script.
    QCOMPARE(templates.at(1).value("name").toString(), QString::fromUtf8("Рейсы (1)"));
    QCOMPARE(templates.at(1).value("fileName").toString(), dir + "/sub/b.conf");
    QCOMPARE(templates.at(1).value("script").toString(), QStringLiteral("select 1"));
}

void TestReportTemplates::unpacksPackages_data()
{
    // Each row gives the zip entries, what unpack() reports (one quoted name and a newline per
    // template added) and the files expected under the templates folder afterwards.
    QTest::addColumn<QList<ZipEntry>>("entries");
    QTest::addColumn<QStringList>("added");
    QTest::addColumn<QStringList>("files");
    // Files sharing the template's base name (.lrxml, .xlsx) come along; readme.txt does not.
    QTest::newRow("template with companions")
        << QList<ZipEntry> { { "t.conf", conf("T") }, { "t.lrxml", "<xml/>" }, { "t.xlsx", "xlsx" },
               { "readme.txt", "no" } }
        << QStringList { "'T'\n" } << QStringList { "t.conf", "t.lrxml", "t.xlsx" };
    QTest::newRow("in a folder") << QList<ZipEntry> { { "sub/", "" }, { "sub/t.conf", conf("T") },
        { "sub/t.xlsx", "x" } } << QStringList { "'T'\n" }
                                 << QStringList { "sub/t.conf", "sub/t.xlsx" };
    // Entries climbing out with .. or given as absolute paths are skipped, while the rest of the
    // package still unpacks.
    QTest::newRow("parent folder entry") << QList<ZipEntry> { { "../evil.conf", conf("E") },
        { "../evil.lrxml", "x" }, { "ok.conf", conf("OK") } }
                                         << QStringList { "'OK'\n" } << QStringList { "ok.conf" };
    QTest::newRow("parent inside a path")
        << QList<ZipEntry> { { "a/../../evil.conf", conf("E") } } << QStringList() << QStringList();
    QTest::newRow("absolute entry")
        << QList<ZipEntry> { { "/tmp/evil.conf", conf("E") } } << QStringList() << QStringList();
    // A .conf without a script key is not a template and its companion stays behind too; a script
    // key set to null still counts.
    QTest::newRow("no script") << QList<ZipEntry> { { "t.conf", "{\"name\":\"T\"}" },
        { "t.lrxml", "x" } } << QStringList()
                               << QStringList();
    QTest::newRow("null script counts")
        << QList<ZipEntry> { { "t.conf", "{\"name\":\"T\",\"script\":null}" } }
        << QStringList { "'T'\n" } << QStringList { "t.conf" };
    QTest::newRow("not JSON") << QList<ZipEntry> { { "t.conf", "{" } } << QStringList()
                              << QStringList();
    // The .conf suffix is matched case-sensitively.
    QTest::newRow("other case not a template")
        << QList<ZipEntry> { { "t.CONF", conf("T") } } << QStringList() << QStringList();
    QTest::newRow("two templates")
        << QList<ZipEntry> { { "a.conf", conf("A") }, { "b.conf", conf("B") }, { "b.xlsx", "x" } }
        << QStringList { "'A'\n", "'B'\n" } << QStringList { "a.conf", "b.conf", "b.xlsx" };
}

void TestReportTemplates::unpacksPackages()
{
    QFETCH(QList<ZipEntry>, entries);
    QFETCH(QStringList, added);
    QFETCH(QStringList, files);
    const QString package = m_dir->filePath("p.npkg");
    QVERIFY(writeZip(package, entries));
    // init() removed the templates folder, so unpack() must create it for rows that add files.
    QCOMPARE(TemplatePackage(package, templatesDir()).unpack(), added);
    QCOMPARE(filesUnder(templatesDir()), files);
    // Nothing lands beside the templates folder or at the root.
    QVERIFY(!QFile::exists(m_data + "/evil.conf"));
    QVERIFY(!QFile::exists(m_data + "/evil.lrxml"));
    QVERIFY(!QFile::exists("/tmp/evil.conf"));
}

void TestReportTemplates::addsPackagesThroughTheDialog()
{
    const QString first = m_dir->filePath("first.npkg");
    const QString second = m_dir->filePath("second.npkg");
    QVERIFY(writeZip(first, { { "t.conf", conf("Пробег") }, { "t.lrxml", "x" } }));
    QVERIFY(writeZip(second, { { "u.conf", conf("Стоянки") } }));
    DialogSettings dialog(nullptr);
    // Shown, but not modal: the test's own answerer closes modal dialogs.
    dialog.setWindowModality(Qt::NonModal);
    dialog.show();
    auto* list = dialog.findChild<QListWidget*>("listReportsTemplates");
    QCOMPARE(list->count(), 0);

    ModalAnswerer answerer;
    // The file dialog opened by btnReportsAdd is modal, so this timer runs inside its event loop.
    // Two quoted names select both packages, and accept() is reached through invokeMethod because
    // QFileDialog declares it protected.
    QTimer::singleShot(0, this, [&]() {
        auto* files = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        QVERIFY(files);
        QCOMPARE(files->windowTitle(), QString::fromUtf8("Добавление шаблонов"));
        files->selectFile("\"first.npkg\" \"second.npkg\"");
        QMetaObject::invokeMethod(files, "accept");
    });
    dialog.findChild<QPushButton*>("btnReportsAdd")->click();
    // Both packages are reported in one message, one quoted name per line, and each template gets
    // the installed .conf path as its tooltip.
    QCOMPARE(answerer.titles(), QStringList { QString::fromUtf8("Шаблоны отчетов") });
    QCOMPARE(answerer.texts(),
        QStringList { QString::fromUtf8("Добавлены шаблоны:\n'Пробег'\n'Стоянки'\n") });
    QCOMPARE(list->count(), 2);
    QCOMPARE(list->item(0)->text(), QString::fromUtf8("Пробег"));
    QCOMPARE(list->item(0)->toolTip(), templatesDir() + "/t.conf");
    QCOMPARE(list->item(1)->text(), QString::fromUtf8("Стоянки"));
}

void TestReportTemplates::deletesExactlyItsOwnFiles()
{
    // "a.b" and "a.c" share the prefix "a."; deleting one leaves the other.
    QVERIFY(writeFile(templatesDir() + "/a.b.conf", conf("AB")));
    QVERIFY(writeFile(templatesDir() + "/a.b.lrxml", "x"));
    QVERIFY(writeFile(templatesDir() + "/a.b.xlsx", "x"));
    QVERIFY(writeFile(templatesDir() + "/a.c.conf", conf("AC")));
    QVERIFY(writeFile(templatesDir() + "/a.txt", "x"));
    // Written relative to the working directory, not the data directory, so it stands for a
    // template shipped beside the program and is not among the files that
    // filesUnder(templatesDir()) counts.
    QVERIFY(writeFile("templates/shipped.conf", conf("Shipped")));
    DialogSettings dialog(nullptr);
    // Shown, but not modal: the test's own answerer closes modal dialogs.
    dialog.setWindowModality(Qt::NonModal);
    dialog.show();
    auto* list = dialog.findChild<QListWidget*>("listReportsTemplates");
    // The three entries are AB, AC and the shipped template.
    QCOMPARE(list->count(), 3);
    QCOMPARE(list->item(0)->text(), QStringLiteral("AB"));
    QCOMPARE(list->item(2)->toolTip(), QStringLiteral("./templates/shipped.conf"));

    ModalAnswerer answerer;
    // Answering No deletes nothing: all five files under the templates folder remain.
    answerer.setButtonText(QStringLiteral("&No"));
    list->setCurrentRow(0);
    dialog.findChild<QPushButton*>("btnReportsDelete")->click();
    QCOMPARE(answerer.texts(), QStringList { QString::fromUtf8("Удалить шаблон 'AB'?") });
    QCOMPARE(answerer.titles(), QStringList { QString::fromUtf8("Удаление шаблона") });
    QCOMPARE(filesUnder(templatesDir()).size(), 5);

    // Answering Yes removes a.b.conf with its .lrxml and .xlsx but leaves a.c.conf and a.txt.
    answerer.setButtonText(QStringLiteral("&Yes"));
    list->setCurrentRow(0);
    dialog.findChild<QPushButton*>("btnReportsDelete")->click();
    QCOMPARE(filesUnder(templatesDir()), (QStringList { "a.c.conf", "a.txt" }));
    QCOMPARE(list->count(), 2);
    QCOMPARE(list->item(0)->text(), QStringLiteral("AC"));

    // A template shipped beside the program goes the same way.
    list->setCurrentRow(1);
    // The answerer still says Yes; after AB went, row 1 is the shipped template.
    dialog.findChild<QPushButton*>("btnReportsDelete")->click();
    QVERIFY(!QFile::exists("templates/shipped.conf"));
    QCOMPARE(list->count(), 1);
}

QTEST_MAIN(TestReportTemplates)
#include "tst_reporttemplates.moc"
