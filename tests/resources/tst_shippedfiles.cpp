// The files the program opens from its installation directory are put there
// by the build. A missing one costs no error at run time, only a silent alarm,
// an empty change log or a look without the program's style.
#include <QFileInfo>
#include <QTest>

class TestShippedFiles : public QObject
{
    Q_OBJECT

private slots:
    void beside_data()
    {
        QTest::addColumn<QString>("file");
        for (const char* file : { "styles.css", "changelog.htm", "sms.ini", "UpdateSources.xml",
                 "qtbase_ru.qm", "data/mon.db2.ref", "sounds/error.wav", "sounds/siren.wav",
                 "sounds/notify.wav", "map/index.html", "qml/eventslist/List.qml",
                 "qml/notices/List.qml", "qml/common/CurrentRow.qml" })
            QTest::newRow(file) << QString::fromLatin1(file);
    }
    void beside()
    {
        QFETCH(QString, file);
        const QFileInfo info(qEnvironmentVariable("TRASVIO_BIN_DIR") + QLatin1Char('/') + file);
        QVERIFY2(info.isFile(), qPrintable(info.filePath()));
        QVERIFY(info.size() > 0);
    }
};

QTEST_GUILESS_MAIN(TestShippedFiles)
#include "tst_shippedfiles.moc"
