// Every picture the program names must be there when it runs: the ":/..."
// ones in the resources that start-up registers (or in the plug-in that
// carries them), the relative ones beside the program in its installation
// directory. A missing one costs no error, only a button without an icon, so
// the sources are scanned for the names actually in use.

#include "startup/programresources.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QIcon>
#include <QImage>
#include <QImageReader>
#include <QMap>
#include <QPluginLoader>
#include <QRegularExpression>
#include <QTest>
#include <QXmlStreamReader>

namespace {

struct Reference
{
    QString path; // as written in the source
    QString where; // "file:line" of its first use
};

QString sourceDir()
{
    return QString::fromLocal8Bit(qgetenv("TRASVIO_SOURCE_DIR"));
}

QString binDir()
{
    return QString::fromLocal8Bit(qgetenv("TRASVIO_BIN_DIR"));
}

const QString PictureSuffix = QStringLiteral(R"(\.(?:png|ico|svg|jpe?g|gif|bmp))");

// ":/img/a.png", "://src_res/a.png", "qrc:/whatsnew/a.png" (not "http://...").
const QRegularExpression ResourcePattern(
    QStringLiteral(R"((?<![A-Za-z])(?:qrc)?:/{1,2}[A-Za-z0-9_./-]+)") + PictureSuffix);

// A quoted path below the working directory: "images/a.png", "./logo/a.ico".
// Absolute ones ("/images/devices/..." under the data directory) and bare
// names handed to the map page are not files of the installation.
const QRegularExpression ShippedPattern(
    QStringLiteral(R"("((?:\./)?[A-Za-z0-9_-]+/[A-Za-z0-9_./-]+)") + PictureSuffix
    + QStringLiteral(")\""));

// Every picture path in the program's and the plug-in's code, forms and QML
// views, keyed by the path.
struct Scan
{
    QMap<QString, Reference> resources;
    QMap<QString, Reference> shipped;
};

Scan scanSources()
{
    Scan scan;
    const QDir root(sourceDir());
    for (const QString& area : { QStringLiteral("src"), QStringLiteral("kelmora-common"),
             QStringLiteral("plugins"), QStringLiteral("qml") }) {
        QDirIterator it(root.filePath(area),
            { QStringLiteral("*.cpp"), QStringLiteral("*.h"), QStringLiteral("*.ui"),
                QStringLiteral("*.qml") },
            QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString file = it.next();
            QFile f(file);
            if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
                continue;
            int lineNo = 0;
            while (!f.atEnd()) {
                const QString line = QString::fromUtf8(f.readLine());
                ++lineNo;
                const QString where
                    = root.relativeFilePath(file) + QLatin1Char(':') + QString::number(lineNo);
                auto m = ResourcePattern.globalMatch(line);
                while (m.hasNext()) {
                    const QString path = m.next().captured(0);
                    if (!scan.resources.contains(path))
                        scan.resources.insert(path, { path, where });
                }
                m = ShippedPattern.globalMatch(line);
                while (m.hasNext()) {
                    const QString path = m.next().captured(1);
                    if (!scan.shipped.contains(path))
                        scan.shipped.insert(path, { path, where });
                }
            }
        }
    }
    return scan;
}

const Scan& sources()
{
    static const Scan scan = scanSources();
    return scan;
}

// The edge the name promises ("edit-12", "x-mark-4-16", "repair12"); 0 when
// the name promises none.
int sizeInName(const QString& path)
{
    static const QRegularExpression number(QStringLiteral(R"((\d+))"));
    static const QList<int> sizes = { 10, 12, 16, 24, 32, 48 };
    int size = 0;
    auto m = number.globalMatch(path.section(QLatin1Char('/'), -1));
    while (m.hasNext()) {
        const int n = m.next().captured(1).toInt();
        if (sizes.contains(n))
            size = n;
    }
    return size;
}

void verifyPicture(const QString& file, const QString& named)
{
    QImageReader reader(file);
    const QImage image = reader.read();
    QVERIFY2(!image.isNull(), qPrintable(QStringLiteral("%1: %2").arg(file, reader.errorString())));
    QVERIFY(!QIcon(file).isNull());
    if (const int size = sizeInName(named))
        QCOMPARE(image.size(), QSize(size, size));
}

// One row per path, named by where it is first used.
void addPathRows(const QMap<QString, Reference>& references)
{
    QTest::addColumn<QString>("path");
    for (const Reference& ref : references)
        QTest::newRow(qPrintable(ref.where + QLatin1Char(' ') + ref.path)) << ref.path;
}

} // namespace

class TestIcons : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void scanFindsBothKinds();
    void resourcePicture_data();
    void resourcePicture();
    void shippedPicture_data();
    void shippedPicture();
    void eachResourceNameOnce();
};

void TestIcons::initTestCase()
{
    QVERIFY2(QDir(sourceDir()).exists(QStringLiteral("src")),
        "TRASVIO_SOURCE_DIR is not the source tree");
    initProgramResources();
    // The logbook plug-in carries its own pictures; loading it registers them
    // as it does in the program.
    QPluginLoader plugin(binDir() + QStringLiteral("/plugins/Quendrix.so"));
    QVERIFY2(plugin.load(), qPrintable(plugin.errorString()));
}

// Guards the scan itself: a pattern that matched nothing would pass every row.
void TestIcons::scanFindsBothKinds()
{
    const Scan& scan = sources();
    QVERIFY2(scan.resources.size() >= 30, qPrintable(QString::number(scan.resources.size())));
    for (const char* known : { ":/img/search-16.png", ":/img/edit-12.png",
             "qrc:/whatsnew/arrow.png", "://src_res/clipboard-4-16.png" })
        QVERIFY2(scan.resources.contains(QString::fromLatin1(known)), known);
    for (const char* known : { "images/keys.png", "./images/repair.png", "./logo/splash.png",
             "./logo/logo.ico", "images/devices_list/engine_lock.png" })
        QVERIFY2(scan.shipped.contains(QString::fromLatin1(known)), known);
    for (const char* foreign : { "/images/devices/0.png", "start_flag.png" }) {
        QVERIFY2(!scan.shipped.contains(QString::fromLatin1(foreign)), foreign);
        QVERIFY2(!scan.resources.contains(QString::fromLatin1(foreign)), foreign);
    }
}

void TestIcons::resourcePicture_data()
{
    addPathRows(sources().resources);
}

void TestIcons::resourcePicture()
{
    QFETCH(QString, path);
    // QML names ":/x" as "qrc:/x".
    const QString file = path.startsWith(QLatin1String("qrc:")) ? path.mid(3) : path;
    QVERIFY2(
        QFile::exists(file), qPrintable(file + QStringLiteral(" is in no registered resource")));
    verifyPicture(file, path);
}

void TestIcons::shippedPicture_data()
{
    addPathRows(sources().shipped);
}

void TestIcons::shippedPicture()
{
    QFETCH(QString, path);
    const QString file = QDir(binDir()).filePath(path);
    QVERIFY2(QFile::exists(file),
        qPrintable(file + QStringLiteral(" is not shipped beside the program")));
    verifyPicture(file, path);
}

QTEST_MAIN(TestIcons)
#include "tst_icons.moc"

// Two resource files that give one name two pictures leave it to the order
// of registration which one every window shows.
void TestIcons::eachResourceNameOnce()
{
    QMap<QString, QString> owner; // resource path -> the .qrc giving it
    QStringList twice;
    for (const QString& top :
        { QStringLiteral("src"), QStringLiteral("kelmora-common"), QStringLiteral("plugins") }) {
        QDirIterator it(sourceDir() + QLatin1Char('/') + top, { QStringLiteral("*.qrc") },
            QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString qrc = it.next();
            QFile file(qrc);
            QVERIFY(file.open(QIODevice::ReadOnly));
            QXmlStreamReader xml(&file);
            QString prefix;
            while (!xml.atEnd()) {
                if (xml.readNext() != QXmlStreamReader::StartElement)
                    continue;
                if (xml.name() == QLatin1String("qresource")) {
                    prefix = xml.attributes().value(QStringLiteral("prefix")).toString();
                } else if (xml.name() == QLatin1String("file")) {
                    const QString alias
                        = xml.attributes().value(QStringLiteral("alias")).toString();
                    const QString name = xml.readElementText();
                    const QString path = QDir::cleanPath(QLatin1Char('/') + prefix
                        + QLatin1Char('/') + (alias.isEmpty() ? name : alias));
                    if (owner.contains(path))
                        twice << path + QStringLiteral(": ") + owner.value(path)
                                + QStringLiteral(" and ") + qrc;
                    else
                        owner.insert(path, qrc);
                }
            }
            QVERIFY2(!xml.hasError(), qPrintable(qrc + QStringLiteral(": ") + xml.errorString()));
        }
    }
    QVERIFY(owner.size() > 10);
    QVERIFY2(twice.isEmpty(), qPrintable(twice.join(QLatin1Char('\n'))));
}
