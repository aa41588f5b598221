/*
 * Tests the application's logging: the fixed formats of file and console lines, which stream each
 * message type goes to, size-based rotation of the debug log, owner-only permissions, filtering of
 * libpng messages and by category, splitting of long messages, logging from several threads, and
 * the choice between file and console handlers from settings. File-handler tests install
 * fileMessageHandler, log through the Qt macros, uninstall it and only then read the log back.
 * init deletes the log before each test, and cleanup uninstalls any handler left behind by a test
 * that stopped early.
 */
#include "applogging.h"
#include "settingskeys.h"
#include "startup/logging.h"
#include "testfiles.h"

#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QTextCodec>
#include <QtTest>

#include <cstdio>
#include <unistd.h>

namespace {

// Fixed moment used wherever whole formatted lines are compared; its 123 milliseconds appear as
// the .123 or :123 field in the expected lines.
const QDateTime SampleTime(QDate(2026, 12, 11), QTime(2, 15, 4, 123));

// Returns everything written to a stdio stream: flushing first pushes buffered output into the
// file, and rewinding makes the read start at offset zero, so a stream with no writes gives an
// empty array.
QByteArray readAll(FILE* stream)
{
    fflush(stream);
    rewind(stream);
    QByteArray content;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, stream)) > 0)
        content.append(buffer, int(n));
    return content;
}

// Points a standard stream's descriptor at a file for as long as it lives.
class StreamRedirect
{
public:
    StreamRedirect(FILE* stream, const QString& path)
        : m_stream(stream)
    {
        // Flushes output buffered before the redirect, so it still goes to the original
        // destination.
        fflush(m_stream);
        // Keeps a duplicate of the original descriptor so the destructor can restore it.
        m_saved = dup(fileno(m_stream));
        FILE* target = fopen(path.toLocal8Bit().constData(), "w");
        // After dup2 the stream's own descriptor refers to the opened file, so closing target only
        // drops the extra handle.
        dup2(fileno(target), fileno(m_stream));
        fclose(target);
    }
    ~StreamRedirect()
    {
        // Flushes first so everything written during the redirect lands in the file, not in the
        // restored stream.
        fflush(m_stream);
        dup2(m_saved, fileno(m_stream));
        close(m_saved);
    }

private:
    FILE* m_stream;
    int m_saved;
};

// Sends text through the Qt logging macro for the given type, so the installed handler sees a real
// message of that type.
void sendMessage(QtMsgType type, const char* text)
{
    switch (type) {
    case QtDebugMsg:
        qDebug("%s", text);
        break;
    case QtInfoMsg:
        qInfo("%s", text);
        break;
    case QtWarningMsg:
        qWarning("%s", text);
        break;
    case QtCriticalMsg:
        qCritical("%s", text);
        break;
    // Sends nothing for fatal, since qFatal would end the test process.
    case QtFatalMsg:
        break;
    }
}

} // namespace

class TestLogging : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // As main() does first.
        QTextCodec::setCodecForLocale(QTextCodec::codecForName("UTF-8"));
        QCoreApplication::setApplicationName(QStringLiteral("Trasvio"));
        QVERIFY(QDir().mkpath(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)));
    }
    // Each test starts without a log file, so line counts and rotation checks see only its own
    // writes.
    void init() { QFile::remove(logFilePath()); }
    // A failed check returns from the test before its own uninstall, so the handler is removed
    // here as well.
    void cleanup() { qInstallMessageHandler(nullptr); }

    void fileLine()
    {
        // File lines hold the date and time as dd.MM.yy hh:mm:ss.zzz, a space, the text and a
        // newline; non-ASCII text is written as UTF-8.
        QCOMPARE(fileLogLine(SampleTime, QStringLiteral("ok")),
            QByteArray("11.12.26 02:15:04.123 ok\n"));
        QCOMPARE(fileLogLine(SampleTime, QStringLiteral("Связь")),
            QByteArray("11.12.26 02:15:04.123 ") + QStringLiteral("Связь").toUtf8() + "\n");
    }

    void consoleLine_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<bool>("toError");
        // Console lines use hh:mm:ss:zzz with a colon before the milliseconds, then the type name;
        // warning, critical and fatal go to the error stream, debug and info to the output stream.
        QTest::newRow("debug") << int(QtDebugMsg) << QByteArray("02:15:04:123 Debug: ok\n")
                               << false;
        QTest::newRow("info") << int(QtInfoMsg) << QByteArray("02:15:04:123 Info: ok\n") << false;
        QTest::newRow("warning") << int(QtWarningMsg) << QByteArray("02:15:04:123 Warning: ok\n")
                                 << true;
        QTest::newRow("critical") << int(QtCriticalMsg) << QByteArray("02:15:04:123 Critical: ok\n")
                                  << true;
        QTest::newRow("fatal") << int(QtFatalMsg) << QByteArray("02:15:04:123 Fatal: ok\n") << true;
        // 17 is no QtMsgType value; an unknown type is named Other and written to the output
        // stream.
        QTest::newRow("other") << 17 << QByteArray("02:15:04:123 Other: ok\n") << false;
    }
    void consoleLine()
    {
        QFETCH(int, type);
        QFETCH(QByteArray, line);
        QFETCH(bool, toError);
        FILE* out = tmpfile();
        FILE* err = tmpfile();
        writeConsoleMessage(out, err, QtMsgType(type), SampleTime, QStringLiteral("ok"));
        QCOMPARE(readAll(toError ? err : out), line);
        // The other stream must stay empty, so each message goes to exactly one stream.
        QCOMPARE(readAll(toError ? out : err), QByteArray());
        fclose(out);
        fclose(err);
    }

    // A Linux terminal reads the locale's encoding (UTF-8), so Russian texts
    // must reach it as UTF-8 to be readable.
    void consoleLineInTheTerminalsEncoding()
    {
        const QString text = QStringLiteral("Связь отсутствует");
#ifdef Q_OS_WIN
        // On Windows the expected bytes are the windows-1251 form of the text instead of UTF-8.
        const QByteArray encoded = QTextCodec::codecForName("windows-1251")->fromUnicode(text);
#else
        const QByteArray encoded = text.toUtf8();
#endif
        QCOMPARE(consoleLogLine(QtDebugMsg, SampleTime, text),
            QByteArray("02:15:04:123 Debug: ") + encoded + "\n");
    }

    void debugLogIsOwnerOnly()
    {
        qInstallMessageHandler(fileMessageHandler);
        qDebug("first line creates the file");
        qInstallMessageHandler(nullptr);
        // Group and other bits together; none of them may be set on the newly created log.
        const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup
            | QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::WriteOther
            | QFileDevice::ExeOther;
        QCOMPARE(QFileInfo(logFilePath()).permissions() & others, QFileDevice::Permissions());
        QVERIFY(QFileInfo(logFilePath()).permissions() & QFileDevice::WriteOwner);
    }

    void fullDebugLogStartsAfresh()
    {
        QVERIFY(writeFile(previousLogFilePath(), "older\n"));
        // An existing log of exactly kMaxLogFileSize bytes, beginning with a recognisable first
        // line, sits beside an older previous log.
        QByteArray full(int(kMaxLogFileSize), 'x');
        full.replace(0, 4, "old\n");
        QVERIFY(writeFile(logFilePath(), full));
        qInstallMessageHandler(fileMessageHandler);
        qDebug("fresh");
        qDebug("second");
        qInstallMessageHandler(nullptr);

        const QByteArray log = readFile(logFilePath());
        // Only the two new lines remain, so the full log was moved aside rather than appended to.
        QCOMPARE(log.count('\n'), 2);
        QVERIFY(log.contains(" fresh\n") && log.contains(" second\n"));
        // One previous file: the full one; the older one is gone.
        const QByteArray previous = readFile(previousLogFilePath());
        QCOMPARE(previous.size(), full.size());
        QVERIFY(previous.startsWith("old\n"));
        QFile::remove(previousLogFilePath());
    }

    void logBelowTheLimitIsAppended()
    {
        // One byte under the limit: the new line is appended and no previous log appears, so
        // rotation starts at a size equal to the limit.
        QVERIFY(writeFile(logFilePath(), QByteArray(int(kMaxLogFileSize) - 1, 'x')));
        qInstallMessageHandler(fileMessageHandler);
        qDebug("appended");
        qInstallMessageHandler(nullptr);
        QVERIFY(readFile(logFilePath()).endsWith(" appended\n"));
        QVERIFY(!QFile::exists(previousLogFilePath()));
    }

    void fileHandlerWritesDebugLog()
    {
        qInstallMessageHandler(fileMessageHandler);
        qDebug("first");
        qWarning("%s", QStringLiteral("второй").toUtf8().constData());
        // Only lines starting with lowercase libpng are dropped; the next two, with other
        // capitals, must stay.
        qDebug("libpng warning: iCCP: known incorrect sRGB profile");
        qDebug("LIBPNG in capitals is kept");
        qDebug("libPNG in mixed case is kept");
        qInstallMessageHandler(nullptr);

        const QList<QByteArray> lines = readFile(logFilePath()).split('\n');
        // Four kept lines plus the empty piece after the final newline.
        QCOMPARE(lines.size(), 5);
        QCOMPARE(lines.last(), QByteArray());
        const QRegularExpression shape(
            QStringLiteral("^\\d\\d\\.\\d\\d\\.\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d\\d\\d (.*)$"));
        QStringList texts;
        for (int i = 0; i < 4; ++i) {
            const QRegularExpressionMatch match = shape.match(QString::fromUtf8(lines.at(i)));
            QVERIFY2(match.hasMatch(), lines.at(i).constData());
            texts << match.captured(1);
        }
        QCOMPARE(texts,
            (QStringList { "first", QStringLiteral("второй"), "LIBPNG in capitals is kept",
                "libPNG in mixed case is kept" }));
    }

    // A subsystem's messages carry its category, which the rules switch on
    // and off; the file shows the text alone, as for any other message.
    void categoryFollowsTheRulesAndKeepsTheLine()
    {
        qInstallMessageHandler(fileMessageHandler);
        qCDebug(lcReports) << "reports on";
        // Turns off only debug messages of the reports category; its warnings and other categories
        // still pass.
        QLoggingCategory::setFilterRules(QStringLiteral("trasvio.reports.debug=false"));
        qCDebug(lcReports) << "reports off";
        qCWarning(lcReports) << "reports warning";
        qCDebug(lcNetwork) << "network on";
        // An empty rule set removes the filter again, so later tests are not affected.
        QLoggingCategory::setFilterRules(QString());
        qInstallMessageHandler(nullptr);

        const QList<QByteArray> lines = readFile(logFilePath()).split('\n');
        QCOMPARE(lines.size(), 4);
        QStringList texts;
        for (int i = 0; i < 3; ++i) {
            // "dd.MM.yy hh:mm:ss.zzz " and the text.
            const QString line = QString::fromUtf8(lines.at(i));
            // The first 21 characters are the timestamp, character 21 is the separating space and
            // the text starts at index 22.
            QVERIFY2(QDateTime::fromString(line.left(21), QStringLiteral("dd.MM.yy hh:mm:ss.zzz"))
                         .isValid(),
                lines.at(i).constData());
            QCOMPARE(line.at(21), QLatin1Char(' '));
            texts << line.mid(22);
        }
        QCOMPARE(texts, (QStringList { "reports on", "reports warning", "network on" }));
    }

    // A message of any length is kept whole, in lines of bounded length.
    void longMessageInBoundedLines_data()
    {
        QTest::addColumn<QString>("text");
        // One character over kMaxLogLineChars must already give two lines.
        QTest::newRow("one over the limit") << QString(kMaxLogLineChars + 1, QLatin1Char('a'));
        // A ten-character phrase repeated 100000 times, a million characters in all.
        QTest::newRow("1 MB of words") << QStringLiteral("ошибка %1 ").repeated(100000);
        // A character outside the basic plane stays whole at a cut.
        QTest::newRow("surrogate at a cut") << QString(kMaxLogLineChars - 1, QLatin1Char('b'))
                + QString::fromUcs4(U"\U0001F600") + QStringLiteral("end");
    }
    void longMessageInBoundedLines()
    {
        QFETCH(QString, text);
        qInstallMessageHandler(fileMessageHandler);
        // noquote keeps the text free of added quotes, so the joined pieces can equal it exactly.
        qDebug().noquote() << text;
        qInstallMessageHandler(nullptr);

        QList<QByteArray> lines = readFile(logFilePath()).split('\n');
        QCOMPARE(lines.takeLast(), QByteArray());
        QVERIFY(lines.size() > 1);
        QString joined;
        for (const QByteArray& line : lines) {
            // Each line's 22-character timestamp prefix is dropped; what remains must fit the
            // limit, hold no replacement character from a split pair, and join back into the
            // original text.
            const QString piece = QString::fromUtf8(line).mid(22); // "dd.MM.yy hh:mm:ss.zzz "
            QVERIFY2(piece.size() <= kMaxLogLineChars, qPrintable(QString::number(piece.size())));
            QVERIFY(!piece.contains(QChar::ReplacementCharacter));
            joined += piece;
        }
        QCOMPARE(joined, text);
    }

    // Lines of many threads never mix.
    void fileHandlerFromManyThreads()
    {
        qInstallMessageHandler(fileMessageHandler);
        QVector<QThread*> threads;
        for (int t = 0; t < 4; ++t) {
            // Four threads log 150 lines each, 600 in all, through the same handler at once.
            threads << QThread::create([t] {
                for (int i = 0; i < 150; ++i)
                    qDebug("thread %d message %d with some length to it", t, i);
            });
            threads.last()->start();
        }
        for (QThread* thread : threads) {
            QVERIFY(thread->wait(30000));
            delete thread;
        }
        qInstallMessageHandler(nullptr);
        QList<QByteArray> lines = readFile(logFilePath()).split('\n');
        QCOMPARE(lines.takeLast(), QByteArray());
        // Any mixing inside a line would break the count or the pattern below.
        QCOMPARE(lines.size(), 600);
        const QRegularExpression shape(
            QStringLiteral("^\\d\\d\\.\\d\\d\\.\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d\\d\\d thread \\d "
                           "message \\d+ with some length to it$"));
        for (const QByteArray& line : lines)
            QVERIFY2(shape.match(QString::fromUtf8(line)).hasMatch(), line.constData());
    }

    void consoleHandlerUsesTheStandardStreams()
    {
        QTemporaryDir dir;
        const QString outPath = dir.filePath(QStringLiteral("out"));
        const QString errPath = dir.filePath(QStringLiteral("err"));
        {
            StreamRedirect out(stdout, outPath);
            StreamRedirect err(stderr, errPath);
            qInstallMessageHandler(consoleMessageHandler);
            sendMessage(QtDebugMsg, "to out");
            sendMessage(QtWarningMsg, "to err");
            // libpng messages are dropped by the console handler too, whatever their type, so each
            // file holds exactly one line.
            sendMessage(QtInfoMsg, "libpng dropped");
            sendMessage(QtCriticalMsg, "libpng dropped too");
            qInstallMessageHandler(nullptr);
        }
        const QRegularExpression outShape(
            QStringLiteral("^\\d\\d:\\d\\d:\\d\\d:\\d\\d\\d Debug: to out\\n$"));
        const QRegularExpression errShape(
            QStringLiteral("^\\d\\d:\\d\\d:\\d\\d:\\d\\d\\d Warning: to err\\n$"));
        QVERIFY2(outShape.match(QString::fromUtf8(readFile(outPath))).hasMatch(),
            readFile(outPath).constData());
        QVERIFY2(errShape.match(QString::fromUtf8(readFile(errPath))).hasMatch(),
            readFile(errPath).constData());
    }

    void handlerChoice_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("toFile");
        QTest::newRow("nothing set") << QByteArray() << false;
        QTest::newRow("Debug") << QByteArray("[General]\nDebug=true\n") << true;
        QTest::newRow("writeLog") << QByteArray("[General]\nwriteLog=true\n") << true;
        QTest::newRow("both false")
            << QByteArray("[General]\nDebug=false\nwriteLog=false\n") << false;
        // The key is matched regardless of case: WriteLog counts as writeLog.
        QTest::newRow("other capitals") << QByteArray("[General]\nWriteLog=true\n") << true;
    }
    void handlerChoice()
    {
        QFETCH(QByteArray, content);
        QFETCH(bool, toFile);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("options.ini"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
        file.close();
        QSettings settings(path, QSettings::IniFormat);
        // Declared outside the inner block so the directory outlives the redirect that writes into
        // it.
        QTemporaryDir streams;
        {
            StreamRedirect out(stdout, streams.filePath(QStringLiteral("out")));
            // installMessageHandler returns whether it chose the file handler, and its first
            // message names the chosen target: debug.log in the file, or console.log on standard
            // output.
            QCOMPARE(installMessageHandler(settings), toFile);
            qInstallMessageHandler(nullptr);
        }
        const QByteArray logged
            = toFile ? readFile(logFilePath()) : readFile(streams.filePath(QStringLiteral("out")));
        QVERIFY2(
            logged.endsWith(toFile ? " debug.log\n" : " Debug: console.log\n"), logged.constData());
    }
};

QTEST_GUILESS_MAIN(TestLogging)
#include "tst_logging.moc"
