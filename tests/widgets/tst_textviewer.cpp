/*
 * Tests TextViewer, a read-only window that loads a file into a QTextEdit named "textEdit": its
 * form, how loadFile picks an encoding for HTML and for plain text, that a failed load keeps what
 * was shown, and that closing deletes the window. Each decoding case writes bytes to a fresh file
 * in a temporary directory, loads it and compares the edit's plain text with the expected string.
 * initTestCase sets the locale codec to UTF-8 before any test, which the plain-text cases depend
 * on.
 */
#include "textviewer/textviewer.h"

#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextCodec>
#include <QTextEdit>
#include <QtTest>

namespace {

// Stored as UTF-8 bytes; QString::fromUtf8 turns it into text wherever a QString is needed.
const char* const hello = "Привет, мир";

QByteArray encode(const char* codec, const QString& text)
{
    return QTextCodec::codecForName(codec)->fromUnicode(text);
}

QByteArray htmlWithCharset(const char* codec)
{
    // The meta charset names the same codec the bytes are encoded in, so a viewer that honours the
    // tag decodes it back to hello.
    return encode(codec,
        QString("<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; "
                "charset=%1\"></head><body><p>%2</p></body></html>")
            .arg(codec, QString::fromUtf8(hello)));
}

} // namespace

class TestTextViewer : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;

    QString write(const QByteArray& bytes)
    {
        // The static counter gives every call a new name (file1, file2, …) for the whole run, so
        // no test reads another's file.
        static int n = 0;
        const QString path = dir.filePath(QString("file%1").arg(++n));
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(bytes);
        return path;
    }

    static QTextEdit* textOf(TextViewer* viewer)
    {
        // Looks the editor up by its objectName rather than through a member.
        return viewer->findChild<QTextEdit*>("textEdit");
    }

private slots:
    void initTestCase()
    {
        // As the program sets it at start-up.
        QTextCodec::setCodecForLocale(QTextCodec::codecForName("UTF-8"));
        // The temporary directory is created with the test object; every written file lives in it.
        QVERIFY(dir.isValid());
    }

    void form()
    {
        TextViewer viewer(nullptr);
        QCOMPARE(viewer.windowTitle(), QString::fromUtf8("Информация"));
        QCOMPARE(viewer.size(), QSize(500, 260));
        auto* ok = viewer.findChild<QPushButton*>("btnOk");
        QVERIFY(ok);
        // Cyrillic letters, not Latin "OK".
        QCOMPARE(ok->text(), QString::fromUtf8("\xD0\x9E\xD0\x9A"));
        // Beyond the Cyrillic "ОК" checked above, the text cannot be edited and the window is not
        // modal.
        QVERIFY(textOf(&viewer)->isReadOnly());
        QVERIFY(!viewer.isModal());
    }

    void decoding_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("text");
        const QString helloText = QString::fromUtf8(hello);
        QTest::newRow("utf-8 html with charset") << htmlWithCharset("UTF-8") << helloText;
        QTest::newRow("windows-1251 html with charset")
            << htmlWithCharset("windows-1251") << helloText;
        QTest::newRow("koi8-r html with charset") << htmlWithCharset("KOI8-R") << helloText;
        // Without a charset the byte 0xE9 is read as Latin-1 é.
        QTest::newRow("html without charset is latin-1")
            << QByteArray("<html><body><b>caf\xe9</b></body></html>") << QString::fromUtf8("café");
        QTest::newRow("utf-16 html with byte-order mark")
            << encode("UTF-16", "<html><body><p>" + helloText + "</p></body></html>") << helloText;
        // The UTF-16 codec writes a byte-order mark in front, which tells the viewer the encoding.
        QTest::newRow("utf-16 plain text with byte-order mark")
            << encode("UTF-16", helloText + "\nвторая строка") << helloText + "\nвторая строка";
        // A lone "<" must not make plain text count as HTML.
        QTest::newRow("utf-8 plain text")
            << QByteArray(hello) + "\n<не тег" << helloText + "\n<не тег";
        // EF BB BF is the UTF-8 byte-order mark; it must not appear in the shown text.
        QTest::newRow("utf-8 plain text with byte-order mark")
            << QByteArray("\xEF\xBB\xBF") + hello << helloText;
        // Plain text without a mark is taken in the local 8-bit encoding,
        // whatever the HTML check guessed.
        const QByteArray cp1251 = encode("windows-1251", helloText);
        // With the locale set to UTF-8, these bytes decode however fromLocal8Bit does, and the
        // viewer must give the same string.
        QTest::newRow("windows-1251 plain text is local 8-bit")
            << cp1251 << QString::fromLocal8Bit(cp1251);
    }
    void decoding()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, text);
        TextViewer viewer(nullptr);
        // loadFile reports success, and the text is read back through the editor.
        QVERIFY(viewer.loadFile(write(bytes)));
        QCOMPARE(textOf(&viewer)->toPlainText(), text);
    }

    void htmlIsShownAsRichText()
    {
        TextViewer viewer(nullptr);
        QVERIFY(viewer.loadFile(write("<html><body><h1>Версия 2.1.8</h1><ul><li>пункт</li></ul>"
                                      "</body></html>")));
        const QTextDocument* doc = textOf(&viewer)->document();
        // The heading and the single list item make two blocks.
        QCOMPARE(doc->blockCount(), 2);
        // Either a bold first block or a level-1 heading shows the <h1> was taken as markup.
        QVERIFY(doc->begin().charFormat().fontWeight() > QFont::Normal
            || doc->begin().blockFormat().headingLevel() == 1);
        QVERIFY(!textOf(&viewer)->toPlainText().contains("<h1>"));
    }

    void failuresKeepTheText()
    {
        TextViewer viewer(nullptr);
        // Loading a file that does not exist fails and leaves the empty viewer empty.
        QVERIFY(!viewer.loadFile(dir.filePath("changelog.htm")));
        QCOMPARE(textOf(&viewer)->toPlainText(), QString());
        QVERIFY(viewer.loadFile(write("первое")));
        QVERIFY(!viewer.loadFile(dir.filePath("missing.htm")));
        // A directory path fails like a missing file, and neither failure clears "первое".
        QVERIFY(!viewer.loadFile(dir.path())); // a directory cannot be read as a file
        QCOMPARE(textOf(&viewer)->toPlainText(), QString::fromUtf8("первое"));
    }

    void emptyViewerForMissingChangeLog()
    {
        QWidget mainWindow;
        auto* viewer = new TextViewer(&mainWindow);
        // The result is ignored: the window must still open with its title and an empty text.
        viewer->loadFile("./changelog-that-is-not-there.htm");
        viewer->show();
        QVERIFY(QTest::qWaitForWindowExposed(viewer));
        QCOMPARE(viewer->windowTitle(), QString::fromUtf8("Информация"));
        QVERIFY(textOf(viewer)->toPlainText().isEmpty());
    }

    void closingDeletesIt_data()
    {
        QTest::addColumn<bool>("byButton");
        QTest::newRow("ok button") << true;
        QTest::newRow("escape") << false;
    }
    void closingDeletesIt()
    {
        QFETCH(bool, byButton);
        QWidget mainWindow;
        // QPointer becomes null when the viewer is deleted, which is what the test waits for.
        QPointer<TextViewer> viewer = new TextViewer(&mainWindow);
        QPointer<TextViewer> other = new TextViewer(&mainWindow);
        viewer->show();
        other->show();
        QVERIFY(QTest::qWaitForWindowExposed(viewer));
        if (byButton)
            QTest::mouseClick(viewer->findChild<QPushButton*>("btnOk"), Qt::LeftButton);
        else
            QTest::keyClick(viewer, Qt::Key_Escape);
        // Polls because the deletion may happen later in the event loop.
        QTRY_VERIFY(viewer.isNull());
        // Closing one viewer must not touch another of the same parent.
        QVERIFY(other); // several viewers live side by side
    }
};

// QTEST_MAIN builds the application and runs each private slot in turn.
QTEST_MAIN(TestTextViewer)
#include "tst_textviewer.moc"
