// The report program: reads the report database the main program wrote and
// the report template, and shows the report in a preview window ("-e lm") or
// writes it as a PDF ("-e pdf") or an Excel workbook ("-e xls") beside the
// database, then opens that file with the desktop's viewer; when no viewer
// takes it, the user is told where the file is. A failure is told on the
// error stream and by the exit code; the main program watches both and tells
// the user.
//
//   reporter -db <report database> -f <template file> [-e lm|pdf|xls] [-debug]
#include "reportcontent.h"
#include "reportrenderers.h"

#include <QApplication>
#include <QDebug>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QMessageBox>
#include <QProcess>
#include <QStandardPaths>
#include <QTextBrowser>
#include <QTextStream>
#include <QUrl>

#include <csignal>

namespace {

struct Arguments
{
    QString database;
    QString templateFile;
    QString format = QStringLiteral("lm");
    bool debug = false;
};

bool parseArguments(const QStringList& list, Arguments& args)
{
    for (int i = 1; i < list.size(); ++i) {
        const QString& a = list.at(i);
        const bool hasValue = i + 1 < list.size();
        if (a == QLatin1String("-db") && hasValue)
            args.database = list.at(++i);
        else if (a == QLatin1String("-f") && hasValue)
            args.templateFile = list.at(++i);
        else if (a == QLatin1String("-e") && hasValue)
            args.format = list.at(++i);
        else if (a == QLatin1String("-debug"))
            args.debug = true;
        else
            return false;
    }
    return !args.database.isEmpty() && !args.templateFile.isEmpty();
}

bool hasScreen()
{
    return QGuiApplication::platformName() != QLatin1String("offscreen");
}

// Told on the error stream; the main program shows it to the user.
int fail(const QString& text)
{
    QTextStream(stderr) << "reporter: " << text << '\n';
    return 1;
}

// Hands the file to the desktop's program for it; false when none took it.
bool openWithDesktop(const QString& path)
{
#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
    // The desktop opener reports whether a program took the file; asking
    // through QDesktopServices would only tell whether the opener started.
    const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (opener.isEmpty())
        return false;
    auto* process = new QProcess;
    process->start(opener, { path });
    if (!process->waitForStarted()) {
        delete process;
        return false;
    }
    // An opener still busy after a while has handed the file to a viewer
    // that keeps it waiting: it is left running.
    if (!process->waitForFinished(15000))
        return true;
    const bool opened = process->exitStatus() == QProcess::NormalExit && process->exitCode() == 0;
    delete process;
    return opened;
#else
    return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
#endif
}

// Where the file is, for a user whose desktop could not open it.
QString savedText(const QString& path)
{
    return QStringLiteral("Отчет сохранен в файл:\n%1\n\nПрограмма для его открытия не найдена.")
        .arg(QDir::toNativeSeparators(path));
}

} // namespace

int main(int argc, char* argv[])
{
#ifdef Q_OS_UNIX
    // A preview may stay open after the main program, which reads our error
    // stream, has ended: writing to it then must not end the preview.
    signal(SIGPIPE, SIG_IGN);
#endif
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("reporter"));

    Arguments args;
    if (!parseArguments(app.arguments(), args)) {
        QTextStream(stderr) << "usage: reporter -db <report database> -f <template> "
                               "[-e lm|pdf|xls] [-debug]\n";
        return 2;
    }
    if (args.debug)
        qDebug() << "[reporter]" << app.arguments();

    ReportContent content;
    ReportContentReader reader;
    if (!reader.read(args.database, args.templateFile, content))
        return fail(reader.error());

    const QFileInfo database(args.database);
    const QString base = database.absolutePath() + QLatin1Char('/') + database.completeBaseName();
    QString error;
    if (args.format == QLatin1String("pdf") || args.format == QLatin1String("xls")) {
        const bool pdf = args.format == QLatin1String("pdf");
        const QString output = base + (pdf ? QStringLiteral(".pdf") : QStringLiteral(".xlsx"));
        const bool written = pdf ? writePdfReport(content, output, error)
                                 : writeXlsxReport(content, output, error);
        if (!written)
            return fail(error);
        QTextStream(stdout) << output << '\n';
        if (!openWithDesktop(output)) {
            QTextStream(stderr) << "reporter: "
                                << savedText(output).replace(QLatin1Char('\n'), QLatin1Char(' '))
                                << '\n';
            if (hasScreen())
                QMessageBox::information(nullptr, content.title, savedText(output));
        }
        return 0;
    }
    if (args.format != QLatin1String("lm"))
        return fail(QStringLiteral("Неизвестный формат отчета: ") + args.format);

    QTextBrowser preview;
    preview.setWindowTitle(content.title);
    preview.setDocument(buildReportDocument(content));
    preview.document()->setParent(&preview);
    preview.resize(900, 640);
    preview.show();
    return app.exec();
}
