/*
 * Tests SplashWhatNew, a QQuickWidget page built from a QML resource that shows six slides with a
 * timer, arrows, dots and a close button, and records in settings that it was seen. init deletes
 * options.ini in the app data location, then gives each test a fresh settings object and a fresh
 * page, so storedIssue starts invalid. A message handler collects every non-debug message
 * mentioning "qrc:" or "qml" while the page runs, and cleanup fails the test if any were caught,
 * after deleting the page and the settings. Items are found by objectName through the visual tree
 * and clicked at their centre in scene coordinates.
 */
#include "splash/splashwhatnew.h"

#include <QPointer>
#include <memory>
#include <QQmlProperty>
#include <QQuickItem>
#include <QSettings>
#include <QStandardPaths>
#include <QtTest>

namespace {

QStringList qmlMessages;
// Saved in initTestCase so every message is still passed on to the usual output.
QtMessageHandler previousHandler = nullptr;

// Collects whatever the QML engine complains about while the page runs.
void collectQmlMessages(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    // Debug messages are ignored; anything else naming a QML file or the engine counts as a
    // complaint.
    if (type != QtDebugMsg && (text.contains("qrc:") || text.contains("qml", Qt::CaseInsensitive)))
        qmlMessages << text;
    previousHandler(type, context, text);
}

QString optionsPath()
{
    // The directory depends on the application name, so initTestCase must set it before the first
    // call.
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + "/options.ini";
}

// Delegates made by views and repeaters hang in the visual tree only.
QQuickItem* findItem(QQuickItem* from, const QString& name)
{
    // Depth-first through childItems, returning the first item with the name.
    if (from->objectName() == name)
        return from;
    for (QQuickItem* child : from->childItems()) {
        if (QQuickItem* found = findItem(child, name))
            return found;
    }
    return nullptr;
}

void collectImages(QQuickItem* from, QList<QQuickItem*>* images)
{
    // Images are picked by class name prefix, walking the whole visual tree.
    if (QString(from->metaObject()->className()).startsWith("QQuickImage"))
        *images << from;
    for (QQuickItem* child : from->childItems())
        collectImages(child, images);
}

QVariant storedIssue()
{
    // Reads the file afresh on each call, so it sees what the page stored through its own settings
    // object.
    QSettings settings(optionsPath(), QSettings::IniFormat);
    return settings.value("WhatsNewIssue");
}

} // namespace

class TestWhatsNew : public QObject
{
    Q_OBJECT

    std::unique_ptr<QSettings> settings;
    // QPointer lets tests see the page delete itself, and deleting a null pointer in cleanup does
    // nothing.
    QPointer<SplashWhatNew> page;

    QQuickItem* item(const char* name) const
    {
        // qFatal stops the run with the missing name instead of handing back null.
        QQuickItem* found = findItem(page->rootObject(), name);
        if (!found)
            qFatal("no item %s on the page", name);
        return found;
    }
    QObject* slides() const { return item("slides"); }
    // The timer is not a visual item, so it is found among QObject children rather than through
    // findItem.
    QObject* timer() const { return page->rootObject()->findChild<QObject*>("slideTimer"); }
    int current() const { return slides()->property("currentIndex").toInt(); }

    void click(QQuickItem* target)
    {
        const QPointF centre
            = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
        // The click goes to the widget at the item's centre mapped to scene coordinates.
        QTest::mouseClick(page.data(), Qt::LeftButton, Qt::NoModifier, centre.toPoint());
    }

private slots:
    void initTestCase()
    {
        QCoreApplication::setApplicationName("Trasvio");
        previousHandler = qInstallMessageHandler(collectQmlMessages);
    }

    void init()
    {
        QFile::remove(optionsPath());
        qmlMessages.clear();
        // The settings object must outlive the page it is given to; cleanup resets it only after
        // deleting the page.
        settings = std::make_unique<QSettings>(optionsPath(), QSettings::IniFormat);
        page = new SplashWhatNew(settings.get(), nullptr);
        page->resize(771, 599);
        page->show();
        QVERIFY(QTest::qWaitForWindowExposed(page));
    }
    void cleanup()
    {
        delete page;
        settings.reset();
        // Checked after deletion, so messages raised while tearing down also fail the test.
        QVERIFY2(qmlMessages.isEmpty(), qPrintable(qmlMessages.join('\n')));
    }

    void loadsCleanly()
    {
        QCOMPARE(page->status(), QQuickWidget::Ready);
        QVERIFY(page->errors().isEmpty());
        QVERIFY(page->rootObject());
        QCOMPARE(page->source(), QUrl("qrc:/whatsnew/WhatsNew.qml"));
        QVERIFY(page->windowFlags() & Qt::SplashScreen);
        QCOMPARE(page->windowModality(), Qt::ApplicationModal);
        QCOMPARE(page->minimumSize(), QSize(771, 599));
        QCOMPARE(page->resizeMode(), QQuickWidget::SizeRootObjectToView);
        QCOMPARE(page->rootObject()->width(), page->width());

        QCOMPARE(item("headerText")->property("text").toString(),
            QString::fromUtf8("Что нового в Trasvio 2 ?"));
        QCOMPARE(item("header")->property("color").value<QColor>(), QColor("#0C457D"));
        QCOMPARE(slides()->property("count").toInt(), 6);
        for (const char* name :
            { "1.png", "2.png", "3.png", "4.png", "5.png", "6.png", "x-mark.png", "arrow.png" })
            QVERIFY2(QFile::exists(QString(":/whatsnew/") + name), name);
    }

    void picturesLoad()
    {
        QList<QQuickItem*> images;
        collectImages(item("slides"), &images);
        QVERIFY(!images.isEmpty());
        QCOMPARE(images.first()->property("source").toUrl(), QUrl("qrc:/whatsnew/1.png"));
        for (QQuickItem* image : images)
            QTRY_COMPARE(image->property("status").toInt(), 1); // Image.Ready
        QTRY_COMPARE(item("nextArrow")->property("status").toInt(), 1);
        QTRY_COMPARE(item("previousArrow")->property("status").toInt(), 1);
        // The previous arrow is the same picture turned 180 degrees.
        QCOMPARE(item("previousArrow")->rotation(), 180.0);
    }

    void slideShowAdvancesAndStopsAtTheLast()
    {
        QCOMPARE(timer()->property("interval").toInt(), 8000);
        QVERIFY(timer()->property("running").toBool());
        QVERIFY(timer()->property("repeat").toBool());
        timer()->setProperty("interval", 40); // the same show, faster
        // Six slides end at index 5.
        QTRY_COMPARE(current(), 5);
        // Once at the last slide the timer stops itself.
        QTRY_VERIFY(!timer()->property("running").toBool());
        QTest::qWait(200); // several of the fast intervals: it stays at the last
        QCOMPARE(current(), 5);
    }

    void arrowsAndDotsStopTheShow()
    {
        click(item("nextArrow"));
        QCOMPARE(current(), 1);
        // Any click on an arrow stops the automatic show.
        QVERIFY(!timer()->property("running").toBool());
        click(item("nextArrow"));
        QCOMPARE(current(), 2);
        click(item("previousArrow"));
        QCOMPARE(current(), 1);
        click(item("previousArrow"));
        // At the first slide a previous click leaves the index at 0.
        click(item("previousArrow")); // already on the first slide
        QCOMPARE(current(), 0);

        click(item("dot4"));
        QCOMPARE(current(), 4);
        // The current slide's dot is royalblue, the others white.
        QCOMPARE(item("dot4")->property("color").value<QColor>(), QColor("royalblue"));
        QCOMPARE(item("dot0")->property("color").value<QColor>(), QColor("white"));
        click(item("dot5"));
        click(item("nextArrow")); // already on the last slide
        QCOMPARE(current(), 5);
    }

    void closeButtonMarksItSeen()
    {
        QVERIFY(!storedIssue().isValid());
        QQuickItem* close = item("closeButton");
        // The close button sits flush in the top-right corner.
        QCOMPARE(close->x() + close->width(), page->rootObject()->width());
        QCOMPARE(close->y(), 0.0);
        click(close);
        // Closing deletes the page, which the QPointer shows by turning null.
        QTRY_VERIFY(page.isNull());
        // The close button stores 1 under WhatsNewIssue.
        QCOMPARE(storedIssue().toInt(), 1);
    }

    void neverClosedLeavesSettingAlone()
    {
        click(item("nextArrow"));
        delete page;
        // Deleting the page without the close button writes nothing, even after the slides were
        // used.
        QVERIFY(!storedIssue().isValid());
    }
};

// QTEST_MAIN builds the application and runs the slots, calling init before and cleanup after each
// test.
QTEST_MAIN(TestWhatsNew)
#include "tst_whatsnew.moc"
