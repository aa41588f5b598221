/*
 * Checks readSetting and writeSetting against INI files written byte for byte, so a file can hold
 * spellings that QSettings itself would not produce. Each test and data row gets a fresh file name
 * from init, numbered within one temporary directory, so no case sees a file left by another. The
 * read cases show that a key is found whatever the letter case of its group or name. They also
 * show that the exact spelling wins when several are present, and that the default comes back when
 * none exists. The write case shows that writing removes every other spelling of the key and keeps
 * unrelated keys.
 */
#include "settingskeys.h"

#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

class TestSettingsKeys : public QObject
{
    Q_OBJECT
private slots:
    void init()
    {
        QVERIFY(m_dir.isValid());
        // init runs before every test function and every data row, so the names go options1.ini,
        // options2.ini and so on.
        m_file = m_dir.filePath(QStringLiteral("options%1.ini").arg(++m_counter));
    }

    void readsAnySpelling_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QVariant>("expected");
        QTest::newRow("canonical")
            << QByteArray("[Map]\nNo2GIS=true\n") << "Map/No2GIS" << QVariant(true);
        QTest::newRow("other capitals")
            << QByteArray("[Map]\nNo2Gis=true\n") << "Map/No2GIS" << QVariant(true);
        QTest::newRow("other group capitals")
            << QByteArray("[map]\nno2gis=true\n") << "Map/No2GIS" << QVariant(true);
        // Both spellings are present with different values; the canonical entry's false must be
        // returned, not the later true.
        QTest::newRow("canonical wins")
            << QByteArray("[Map]\nNo2GIS=false\nNo2Gis=true\n") << "Map/No2GIS" << QVariant(false);
        QTest::newRow("absent") << QByteArray("[Map]\nNoYandex=true\n") << "Map/No2GIS"
                                << QVariant(QStringLiteral("default"));
        // A key without a group lives in the General section, here in lower case, and is still
        // found under "Version".
        QTest::newRow("top level") << QByteArray("[General]\nversion=2.1.3\n") << "Version"
                                   << QVariant(QStringLiteral("2.1.3"));
    }
    void readsAnySpelling()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, key);
        QFETCH(QVariant, expected);
        writeFile(content);
        QSettings settings(m_file, QSettings::IniFormat);
        QCOMPARE(
            readSetting(settings, key, QStringLiteral("default")).toString(), expected.toString());
    }

    void writeLeavesOneSpelling()
    {
        writeFile("[Map]\nNo2Gis=true\nno2gis=true\nNoYandex=true\n");
        {
            QSettings settings(m_file, QSettings::IniFormat);
            writeSetting(settings, QStringLiteral("Map/No2GIS"), false);
        }
        QSettings settings(m_file, QSettings::IniFormat);
        // Both variant spellings are gone after the write; only the canonical key and the
        // untouched NoYandex key remain.
        QCOMPARE(settings.allKeys(), (QStringList { "Map/No2GIS", "Map/NoYandex" }));
        QCOMPARE(readSetting(settings, QStringLiteral("Map/No2GIS")).toBool(), false);
    }

private:
    void writeFile(const QByteArray& content)
    {
        QFile file(m_file);
        // A failing QVERIFY in a helper returns only from the helper, so the calling test goes on
        // with whatever file exists.
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
    }

    QTemporaryDir m_dir;
    QString m_file;
    int m_counter = 0;
};

QTEST_GUILESS_MAIN(TestSettingsKeys)
#include "tst_settingskeys.moc"
