/*
 * Routes Qt log messages either to a debug file or to the console, chosen once by
 * installMessageHandler() from the Debug and WriteLog settings. The file handler opens the file
 * anew for each message under a mutex and rotates it once it reaches kMaxLogFileSize. The console
 * handler sends warnings and worse to the error stream. Both handlers drop libpng messages and
 * split long text into pieces, each written as its own line with one shared timestamp.
 */
#include "logging.h"
#include "applogging.h"

#include "ownerfile.h"
#include "settingskeys.h"

#include <QDateTime>
#include <QDebug>
#include <QFile>
#include <QMutex>
#include <QMutexLocker>
#include <QSettings>
#include <QStandardPaths>
#include <QTextCodec>

namespace {

// Guards the whole open, rotate and write of one message, so lines from different threads neither
// interleave nor meet a rotation halfway.
QMutex logMutex;

const char* levelFormat(QtMsgType type)
{
    switch (type) {
    case QtDebugMsg:
        return " Debug: ";
    case QtInfoMsg:
        return " Info: ";
    case QtWarningMsg:
        return " Warning: ";
    case QtCriticalMsg:
        return " Critical: ";
    case QtFatalMsg:
        return " Fatal: ";
    }
    // Reached only by a value outside the enum.
    return " Other: ";
}

// The Windows console of a Russian system shows windows-1251; elsewhere the
// terminal expects the locale's encoding.
QByteArray encodeForConsole(const QString& text)
{
#ifdef Q_OS_WIN
    static QTextCodec* codec = QTextCodec::codecForName("windows-1251");
    if (codec)
        return codec->fromUnicode(text);
#endif
    return text.toLocal8Bit();
}

} // namespace

bool isSuppressedLogText(const QString& text)
{
    return text.startsWith(QLatin1String("libpng"), Qt::CaseSensitive);
}

QString logFilePath()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)
        + QStringLiteral("/debug.log");
}

QString previousLogFilePath()
{
    return logFilePath() + QStringLiteral(".1");
}

bool openLogFile(QFile& file)
{
    if (!openOwnerOnly(file, QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text))
        return false;
    // The size is that of the file already on disk, since it was opened to append.
    if (file.size() < kMaxLogFileSize)
        return true;
    // Started afresh; the previous file is kept, one older than it is not.
    file.close();
    const QString previous = previousLogFilePath();
    // The older file is removed first because QFile::rename does not overwrite an existing target.
    QFile::remove(previous);
    QFile::rename(file.fileName(), previous);
    return openOwnerOnly(file, QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text);
}

QStringList logLinePieces(const QString& text)
{
    // Cuts text into pieces of at most kMaxLogLineChars. With a limit of 4, "abcdefghij" gives
    // "abcd", "efgh" and "ij". When a cut would fall after a high surrogate, that piece is one
    // shorter, and the correction of `at` below makes the next piece start one character earlier.
    if (text.size() <= kMaxLogLineChars)
        return { text };
    QStringList pieces;
    pieces.reserve(text.size() / kMaxLogLineChars + 1);
    for (int at = 0; at < text.size(); at += kMaxLogLineChars) {
        int length = kMaxLogLineChars;
        // A surrogate pair stays in one piece.
        if (at + length < text.size() && text.at(at + length - 1).isHighSurrogate())
            --length;
        pieces << text.mid(at, length);
        at -= kMaxLogLineChars - length;
    }
    return pieces;
}

QByteArray fileLogLine(const QDateTime& now, const QString& text)
{
    // File lines read "dd.MM.yy hh:mm:ss.zzz text" in the local 8-bit encoding.
    return (now.toString(QStringLiteral("dd.MM.yy ")) + now.toString(QStringLiteral("hh:mm:ss.zzz"))
        + QLatin1Char(' ') + text + QLatin1Char('\n'))
        .toLocal8Bit();
}

QByteArray consoleLogLine(QtMsgType type, const QDateTime& now, const QString& text)
{
    // Console lines put a colon before the milliseconds and carry the level; only the text goes
    // through the console encoding.
    return now.toString(QStringLiteral("hh:mm:ss:zzz")).toLatin1() + levelFormat(type)
        + encodeForConsole(text) + '\n';
}

bool isErrorStreamMessage(QtMsgType type)
{
    return type == QtWarningMsg || type == QtCriticalMsg || type == QtFatalMsg;
}

void writeConsoleMessage(
    FILE* out, FILE* err, QtMsgType type, const QDateTime& now, const QString& text)
{
    FILE* stream = isErrorStreamMessage(type) ? err : out;
    for (const QString& piece : logLinePieces(text)) {
        const QByteArray line = consoleLogLine(type, now, piece);
        fwrite(line.constData(), 1, size_t(line.size()), stream);
    }
    fflush(stream);
}

void fileMessageHandler(QtMsgType, const QMessageLogContext&, const QString& text)
{
    if (isSuppressedLogText(text))
        return;
    QMutexLocker locker(&logMutex);
    QFile file(logFilePath());
    if (!openLogFile(file))
        return;
    const QDateTime now = QDateTime::currentDateTime();
    for (const QString& piece : logLinePieces(text))
        file.write(fileLogLine(now, piece));
}

void consoleMessageHandler(QtMsgType type, const QMessageLogContext&, const QString& text)
{
    if (isSuppressedLogText(text))
        return;
    writeConsoleMessage(stdout, stderr, type, QDateTime::currentDateTime(), text);
}

bool installMessageHandler(const QSettings& settings)
{
    // Either key turns on the file; the return value tells the caller which handler was installed.
    const bool toFile = readSetting(settings, SettingsKeys::Debug, false).toBool()
        || readSetting(settings, SettingsKeys::WriteLog, false).toBool();
    if (toFile) {
        qInstallMessageHandler(fileMessageHandler);
        qCDebug(lcStartup) << "debug.log";
    } else {
        qInstallMessageHandler(consoleMessageHandler);
        qCDebug(lcStartup) << "console.log";
    }
    return toFile;
}
