#ifndef TRASVIO_LOGGING_H
#define TRASVIO_LOGGING_H

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <cstdio>

class QDateTime;
class QFile;
class QSettings;

// Appends every message to "debug.log" in the per-user data directory as
// "dd.MM.yy hh:mm:ss.zzz text", serialised by the log mutex.
void fileMessageHandler(QtMsgType type, const QMessageLogContext& context, const QString& text);

// Writes every message to standard output (debug, info, other) or standard
// error (warning, critical, fatal) as "hh:mm:ss:zzz Level: text".
void consoleMessageHandler(QtMsgType type, const QMessageLogContext& context, const QString& text);

// Installs the file handler when "Debug" or "writeLog" is set, else the
// console handler, and logs which one. True for the file handler.
bool installMessageHandler(const QSettings& settings);

// Messages of the PNG library flood the log with harmless warnings.
bool isSuppressedLogText(const QString& text);

// A message longer than this is written as several lines of at most this
// many characters each, so that one huge message (a server's error text of
// megabytes, say) is kept whole without making a line no reader can take.
constexpr int kMaxLogLineChars = 8192;
QStringList logLinePieces(const QString& text);

// One line of "debug.log", line end included.
QByteArray fileLogLine(const QDateTime& now, const QString& text);

// One console line, line end included, and the stream it belongs to.
QByteArray consoleLogLine(QtMsgType type, const QDateTime& now, const QString& text);
bool isErrorStreamMessage(QtMsgType type);
void writeConsoleMessage(
    FILE* out, FILE* err, QtMsgType type, const QDateTime& now, const QString& text);

QString logFilePath();

// "debug.log" is started afresh once it has grown to this size; the full one
// is kept as "debug.log.1" (replacing an older one there).
constexpr qint64 kMaxLogFileSize = 10 * 1024 * 1024;
QString previousLogFilePath();
// Opens the log for appending (created owner-only), first moving a full one
// aside.
bool openLogFile(QFile& file);

#endif
