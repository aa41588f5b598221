// The report program says what its report is about: the template's title,
// the object or objects and the period at the top of the PDF and of every
// sheet, the columns titled as the template names them; and when no desktop
// program opens the file, it says where the file is. Run as the program runs
// it, on a report database the program's own code writes from the local test
// server's report answers.
#include "demo_reports.h"
#include "demofleet.h"
#include "reports/reportdatabase.h"

#include <JlCompress.h>

#include <QProcess>
#include <QSqlDatabase>
#include <QTemporaryDir>
#include <QtTest>

namespace {

const QDateTime Afternoon(QDate(2026, 3, 10), QTime(15, 10, 20));

QString binDir()
{
    return QString::fromLocal8Bit(qgetenv("TRASVIO_BIN_DIR"));
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class TestReporter : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    DemoFleet m_fleet { 36, 6, 3, [] { return Afternoon.toSecsSinceEpoch(); } };

    // The report file the program hands over, for a template of the shipped
    // ones and the objects.
    QString writeReport(const QString& templateName, const QString& script, const QList<int>& ids)
    {
        PBGetDeviceReportList request;
        request.set_name(templateName.toStdString());
        request.set_script(script.toStdString());
        for (int id : ids)
            request.add_iddevlist(id);
        const QDateTime from(Afternoon.date(), QTime(0, 0));
        const QDateTime to(Afternoon.date(), QTime(23, 59, 59));
        request.set_timestart(static_cast<uint>(from.toSecsSinceEpoch()));
        request.set_timeend(static_cast<uint>(to.toSecsSinceEpoch()));
        const QString file = ReportDatabase::chooseReportFile(m_dir.filePath(script));
        {
            QSqlDatabase db
                = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("report"));
            db.setDatabaseName(QStringLiteral(":memory:"));
            db.open();
            ReportInfo info;
            info.name = templateName;
            info.reportFile = file;
            info.start = from;
            info.end = to;
            info.timeZoneOffset = 10800;
            ReportDatabase report(&db);
            report.build(makeDemoReport(request, &m_fleet), info);
            report.save(file);
        }
        QSqlDatabase::removeDatabase(QStringLiteral("report"));
        return file;
    }

    // Runs the report program where no desktop program can open a file.
    bool run(const QString& database, const QString& templateFile, const QString& format,
        QString* out, QString* err)
    {
        QProcess reporter;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("PATH"), m_dir.filePath(QStringLiteral("no-programs")));
        reporter.setProcessEnvironment(env);
        reporter.setWorkingDirectory(binDir());
        reporter.start(binDir() + QStringLiteral("/reporter"),
            { QStringLiteral("-db"), database, QStringLiteral("-f"), templateFile,
                QStringLiteral("-e"), format });
        if (!reporter.waitForFinished(60000))
            return false;
        *out = QString::fromUtf8(reporter.readAllStandardOutput());
        *err = QString::fromUtf8(reporter.readAllStandardError());
        return reporter.exitStatus() == QProcess::NormalExit && reporter.exitCode() == 0;
    }

    static QString pdfText(const QString& pdf)
    {
        QProcess text;
        text.start(
            QStringLiteral("pdftotext"), { QStringLiteral("-layout"), pdf, QStringLiteral("-") });
        text.waitForFinished(20000);
        return QString::fromUtf8(text.readAllStandardOutput());
    }

    static QString sheetStrings(const QString& xlsx)
    {
        QTemporaryDir unpacked;
        JlCompress::extractDir(xlsx, unpacked.path());
        return QString::fromUtf8(
            readFile(unpacked.filePath(QStringLiteral("xl/sharedStrings.xml"))));
    }

private slots:
    void initTestCase() { QVERIFY(m_dir.isValid()); }

    void headingSaysWhatTheReportIsAbout_data()
    {
        QTest::addColumn<QString>("templateFile");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("script");
        QTest::addColumn<QList<int>>("ids");
        QTest::addColumn<QString>("format");
        QTest::addColumn<QStringList>("columns");
        QTest::newRow("one object, PDF") << "templates/trips.conf"
                                         << "Поездки объекта"
                                         << "trips" << QList<int> { 1004 } << "pdf"
                                         << QStringList { "Поездки", "Длительность", "Стоянки" };
        QTest::newRow("one object, sheet")
            << "templates/trips.conf"
            << "Поездки объекта"
            << "trips" << QList<int> { 1004 } << "xls"
            << QStringList { "Начало", "Длительность", "Макс. скорость, км/ч" };
        QTest::newRow("two objects, PDF") << "templates/summary.conf"
                                          << "Сводка по группе"
                                          << "summary" << QList<int> { 1004, 1007 } << "pdf"
                                          << QStringList { "Объект", "Пробег, км", "В движении" };
        QTest::newRow("two objects, sheet")
            << "templates/summary.conf"
            << "Сводка по группе"
            << "summary" << QList<int> { 1004, 1007 } << "xls" << QStringList { "Стоянки" };
    }
    void headingSaysWhatTheReportIsAbout()
    {
        QFETCH(QString, templateFile);
        QFETCH(QString, title);
        QFETCH(QString, script);
        QFETCH(QList<int>, ids);
        QFETCH(QString, format);
        QFETCH(QStringList, columns);
        const QString database = writeReport(title, script, ids);
        QString out, err;
        QVERIFY2(run(database, templateFile, format, &out, &err), qPrintable(err));
        const QString file = out.trimmed();
        QVERIFY2(QFileInfo(file).size() > 0, qPrintable(out + err));
        const QString text = format == QLatin1String("pdf") ? pdfText(file) : sheetStrings(file);
        QStringList names;
        for (int id : ids)
            names << m_fleet.name(id);
        const QString objects = ids.size() == 1
            ? QStringLiteral("Объект: ") + names.first()
            : QStringLiteral("Объекты (2): ") + names.join(QStringLiteral(", "));
        const QStringList heading { title, objects,
            QStringLiteral("Период: 10.03.2026 00:00 – 10.03.2026 23:59") };
        int at = -1;
        for (const QString& line : heading) {
            const int next = text.indexOf(line);
            QVERIFY2(next > at, qPrintable(line + QStringLiteral("\n") + text));
            at = next;
        }
        for (const QString& column : columns)
            QVERIFY2(
                text.indexOf(column, at) > at, qPrintable(column + QStringLiteral("\n") + text));
    }

    // Written, but nothing here opens it: the user is told where it is.
    void toldWhereTheFileIs()
    {
        const QString database
            = writeReport(QStringLiteral("Поездки объекта"), QStringLiteral("trips"), { 1004 });
        QString out, err;
        QVERIFY2(run(database, QStringLiteral("templates/trips.conf"), QStringLiteral("pdf"), &out,
                     &err),
            qPrintable(err));
        const QString file = out.trimmed();
        QVERIFY(QFileInfo::exists(file));
        QVERIFY2(err.contains(
                     QStringLiteral("Отчет сохранен в файл: ") + QDir::toNativeSeparators(file)),
            qPrintable(err));
    }
};

QTEST_GUILESS_MAIN(TestReporter)
#include "tst_reporter.moc"
