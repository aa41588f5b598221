// The report program says what its report is about: the template's title,
// the object or objects and the period at the top of the PDF and of every
// sheet, the columns titled as the template names them; and when no desktop
// program opens the file, it says where the file is. Run as the program runs
// it, on a report database the program's own code writes from the local test
// server's report answers.
#include "demo_reports.h"
#include "demofleet.h"
#include "reports/reportdatabase.h"
#include "testfiles.h"

#include <JlCompress.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSqlDatabase>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <QtTest>

#include <functional>

namespace {

const QDateTime Afternoon(QDate(2026, 3, 10), QTime(15, 10, 20));

// The folder of the built reporter and of its templates folder, read from the environment on each
// call. run() uses it both as the working directory and as the location of the program.
QString binDir()
{
    return QString::fromLocal8Bit(qgetenv("TRASVIO_BIN_DIR"));
}

} // namespace

// Each test builds a report database with the program's own ReportDatabase, starts the reporter
// binary on it with a template and a format, then reads the result back. PDF text comes through
// pdftotext; workbook texts and cells come from unpacking the xlsx. m_dir holds every database and
// template of the run and is deleted with the test object.
class TestReporter : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // The clock lambda is pinned to Afternoon, so the demo answers and the object names the
    // heading check uses are the same on every run.
    DemoFleet m_fleet { 36, 6, 3, [] { return Afternoon.toSecsSinceEpoch(); } };

    // The report file the program hands over, for a template of the shipped
    // ones and the objects.
    QString writeReport(const QString& templateName, const QString& script, const QList<int>& ids)
    {
        // The request carries what the reports page would send: template name, script, object ids
        // and period. makeDemoReport answers it from m_fleet in place of the server.
        PBGetDeviceReportList request;
        request.set_name(templateName.toStdString());
        request.set_script(script.toStdString());
        for (int id : ids)
            request.add_iddevlist(id);
        const QDateTime from(Afternoon.date(), QTime(0, 0));
        const QDateTime to(Afternoon.date(), QTime(23, 59, 59));
        request.set_timestart(static_cast<uint>(from.toSecsSinceEpoch()));
        request.set_timeend(static_cast<uint>(to.toSecsSinceEpoch()));
        // The script name doubles as the folder, so reports of different scripts land in different
        // subfolders of m_dir.
        return writeDatabase(makeDemoReport(request, &m_fleet), templateName, script);
    }

    // The report file of a report list, as the program writes it.
    QString writeDatabase(
        const PBDeviceReportList& list, const QString& templateName, const QString& folder)
    {
        // Uses the same whole-day period as writeReport, so a database written straight from a
        // hand-built list gets the same heading period.
        const QDateTime from(Afternoon.date(), QTime(0, 0));
        const QDateTime to(Afternoon.date(), QTime(23, 59, 59));
        const QString file = ReportDatabase::chooseReportFile(m_dir.filePath(folder));
        {
            // A private in-memory SQLite connection named "report". The braces end db and report
            // before removeDatabase below, because Qt warns when a connection is removed while a
            // handle to it still lives.
            QSqlDatabase db
                = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("report"));
            db.setDatabaseName(QStringLiteral(":memory:"));
            db.open();
            ReportInfo info;
            info.name = templateName;
            info.reportFile = file;
            info.start = from;
            info.end = to;
            // 10800 s is an offset three hours east of UTC, stored with the report.
            info.timeZoneOffset = 10800;
            ReportDatabase report(&db);
            // build fills the in-memory database from the list and info; save then writes it to
            // file, the path the reporter is later given.
            report.build(list, info);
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
        // PATH is replaced by a folder under m_dir that nothing here creates, so no program can be
        // found by name. The rest of the environment is inherited.
        env.insert(QStringLiteral("PATH"), m_dir.filePath(QStringLiteral("no-programs")));
        reporter.setProcessEnvironment(env);
        // Templates are passed as relative paths such as "templates/trips.conf", which resolve
        // against this working directory.
        reporter.setWorkingDirectory(binDir());
        reporter.start(binDir() + QStringLiteral("/reporter"),
            { QStringLiteral("-db"), database, QStringLiteral("-f"), templateFile,
                QStringLiteral("-e"), format });
        // The program gets 60 s; on a timeout its output is not read and the call fails.
        if (!reporter.waitForFinished(60000))
            return false;
        *out = QString::fromUtf8(reporter.readAllStandardOutput());
        *err = QString::fromUtf8(reporter.readAllStandardError());
        // Success needs both a normal exit and exit code 0. A crash or a nonzero code fails, and
        // the caller then prints err.
        return reporter.exitStatus() == QProcess::NormalExit && reporter.exitCode() == 0;
    }

    // Gets the text of a PDF through pdftotext. -layout keeps the page's line order, which the
    // heading check depends on, and "-" sends the text to standard output. Whatever the tool
    // printed within 20 s is returned.
    static QString pdfText(const QString& pdf)
    {
        QProcess text;
        text.start(
            QStringLiteral("pdftotext"), { QStringLiteral("-layout"), pdf, QStringLiteral("-") });
        text.waitForFinished(20000);
        return QString::fromUtf8(text.readAllStandardOutput());
    }

    // An xlsx is a zip package whose xl/sharedStrings.xml holds the workbook's texts, so titles,
    // headings and column names can all be searched in one string. The heading check then relies
    // on the order they appear in that part.
    static QString sheetStrings(const QString& xlsx)
    {
        QTemporaryDir unpacked;
        JlCompress::extractDir(xlsx, unpacked.path());
        return QString::fromUtf8(
            readFile(unpacked.filePath(QStringLiteral("xl/sharedStrings.xml"))));
    }

    // A workbook read back from its parts; false when a part is missing or
    // is no well-formed XML.
    struct Workbook
    {
        // One cell as read from a sheet part; by its type, either number or text is filled.
        struct Cell
        {
            // True for cells of type "n" or with no type attribute; number then holds the value
            // and text stays empty.
            bool isNumber = false;
            double number = 0;
            // For type "s", a shared string looked up by index; for any other non-number type, the
            // raw value.
            QString text;
            QString format; // the number format, "General" when none
        };
        // Kept in xl/workbook.xml order; sheets.at(i) belongs to sheetNames.at(i).
        QStringList sheetNames;
        QList<QHash<QString, Cell>> sheets; // by cell reference ("C6")
    };
    // Unpacks the xlsx, then reads sheet names, shared strings and styles before the sheets,
    // because each cell is resolved through the last two. A part that is missing, empty or badly
    // formed makes the result false, but reading goes on, so book keeps what was read either way.
    static bool readWorkbook(const QString& xlsx, Workbook& book)
    {
        QTemporaryDir unpacked;
        // extractDir returns the list of extracted files; an empty list means nothing could be
        // unpacked.
        if (JlCompress::extractDir(xlsx, unpacked.path()).isEmpty())
            return false;
        bool wellFormed = true;
        // Reads one part and calls visit on each start element in document order. visit may
        // consume the element's children itself, as the sheet visitor does.
        const auto parse
            = [&](const QString& part, const std::function<void(QXmlStreamReader&)>& visit) {
                  const QByteArray xml = readFile(unpacked.filePath(part));
                  if (xml.isEmpty()) {
                      wellFormed = false;
                      return;
                  }
                  QXmlStreamReader reader(xml);
                  while (!reader.atEnd()) {
                      if (reader.readNext() == QXmlStreamReader::StartElement)
                          visit(reader);
                  }
                  if (reader.hasError()) {
                      qWarning() << part << reader.errorString();
                      wellFormed = false;
                  }
              };
        parse(QStringLiteral("xl/workbook.xml"), [&book](QXmlStreamReader& r) {
            if (r.name() == QLatin1String("sheet"))
                book.sheetNames << r.attributes().value(QStringLiteral("name")).toString();
        });
        QStringList shared;
        // Each t element, in document order, takes the next index, matching the numbers in the v
        // of type "s" cells.
        parse(QStringLiteral("xl/sharedStrings.xml"), [&shared](QXmlStreamReader& r) {
            if (r.name() == QLatin1String("t"))
                shared << r.readElementText();
        });
        // Built-in format ids 0, 1 and 2 are preset because styles.xml lists only custom formats.
        // Its numFmt entries add or replace formats by id.
        QHash<int, QString> formats { { 0, QStringLiteral("General") }, { 1, QStringLiteral("0") },
            { 2, QStringLiteral("0.00") } };
        QList<int> styles;
        // xf elements also occur under cellStyleXfs. Only those between cellXfs and cellStyles are
        // counted, so an index into styles equals a cell's s attribute.
        bool inCellStyles = false;
        parse(QStringLiteral("xl/styles.xml"), [&](QXmlStreamReader& r) {
            if (r.name() == QLatin1String("numFmt"))
                formats.insert(r.attributes().value(QStringLiteral("numFmtId")).toInt(),
                    r.attributes().value(QStringLiteral("formatCode")).toString());
            else if (r.name() == QLatin1String("cellXfs"))
                inCellStyles = true;
            else if (r.name() == QLatin1String("cellStyles"))
                inCellStyles = false;
            else if (inCellStyles && r.name() == QLatin1String("xf"))
                styles << r.attributes().value(QStringLiteral("numFmtId")).toInt();
        });
        for (int i = 0; i < book.sheetNames.size(); ++i) {
            QHash<QString, Workbook::Cell> cells;
            // Sheet i is read from sheet{i+1}.xml, so sheets and names pair by position.
            parse(QStringLiteral("xl/worksheets/sheet%1.xml").arg(i + 1), [&](QXmlStreamReader& r) {
                if (r.name() != QLatin1String("c"))
                    return;
                const QString ref = r.attributes().value(QStringLiteral("r")).toString();
                const QString type = r.attributes().value(QStringLiteral("t")).toString();
                const int style = r.attributes().value(QStringLiteral("s")).toInt();
                Workbook::Cell cell;
                // s indexes styles, whose numFmtId keys formats; a missing s reads as 0, the first
                // xf. For example, s="3" with styles[3] = 164 and a numFmt 164 of "0.0" gives
                // "0.0"; an id missing from formats gives "?".
                cell.format = formats.value(styles.value(style), QStringLiteral("?"));
                // Walks only this c element's children: v is read and any other element, such as
                // f, is skipped.
                while (r.readNextStartElement()) {
                    if (r.name() != QLatin1String("v")) {
                        r.skipCurrentElement();
                        continue;
                    }
                    const QString value = r.readElementText();
                    if (type == QLatin1String("s")) {
                        cell.text = shared.value(value.toInt());
                    } else if (type.isEmpty() || type == QLatin1String("n")) {
                        cell.isNumber = true;
                        cell.number = value.toDouble();
                    } else {
                        cell.text = value;
                    }
                }
                // Every c element is stored, with a value or without, so contains() tells whether
                // the writer emitted the cell at all.
                cells.insert(ref, cell);
            });
            book.sheets << cells;
        }
        return wellFormed;
    }

    // A minimal template: the name "Проверка" and, under "report", the tables array. Each entry
    // gives a title and optional columns, as the sheet and number tests write it.
    static QByteArray templateOf(const QJsonArray& tables)
    {
        return QJsonDocument(QJsonObject { { "name", "Проверка" },
                                 { "report", QJsonObject { { "tables", tables } } } })
            .toJson();
    }

private slots:
    void initTestCase() { QVERIFY(m_dir.isValid()); }

    void headingSaysWhatTheReportIsAbout_data()
    {
        // The template file is relative to the reporter's working directory, title is also the
        // report name stored in the database, and columns must appear after the heading.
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
        // The title goes in as the template name of the request and of the database; it is what
        // the heading's first line shows.
        const QString database = writeReport(title, script, ids);
        QString out, err;
        QVERIFY2(run(database, templateFile, format, &out, &err), qPrintable(err));
        // The reporter prints the path of the written file on standard output.
        const QString file = out.trimmed();
        QVERIFY2(QFileInfo(file).size() > 0, qPrintable(out + err));
        const QString text = format == QLatin1String("pdf") ? pdfText(file) : sheetStrings(file);
        QStringList names;
        for (int id : ids)
            names << m_fleet.name(id);
        // One id gives "Объект: <name>"; more give "Объекты (2): <a>, <b>" with the count written
        // as 2, matching the two-object rows. With ids {1004, 1007} the line is the two fleet
        // names joined by ", ".
        const QString objects = ids.size() == 1
            ? QStringLiteral("Объект: ") + names.first()
            : QStringLiteral("Объекты (2): ") + names.join(QStringLiteral(", "));
        const QStringList heading { title, objects,
            QStringLiteral("Период: 10.03.2026 00:00 – 10.03.2026 23:59") };
        // at is where the previous line was found. Starting at −1, the first line only has to be
        // present; each later line must be found further on, so a missing line (indexOf −1) or a
        // wrong order fails.
        int at = -1;
        for (const QString& line : heading) {
            const int next = text.indexOf(line);
            QVERIFY2(next > at, qPrintable(line + QStringLiteral("\n") + text));
            at = next;
        }
        // Columns are only checked to follow the period line, not to follow one another.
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
        // Standard output carries the path; standard error must carry the message with that path
        // in native separators.
        const QString file = out.trimmed();
        QVERIFY(QFileInfo::exists(file));
        QVERIFY2(err.contains(
                     QStringLiteral("Отчет сохранен в файл: ") + QDir::toNativeSeparators(file)),
            qPrintable(err));
    }

    // Titles the spreadsheet would refuse as sheet names as they are: the
    // workbook is still written, every sheet under a valid, distinct name.
    void sheetNamesTheSpreadsheetAccepts()
    {
        // Longer than 31 characters and holding :, /, [, ], *, ? and a trailing backslash.
        const QString longTitle = QStringLiteral("Поездки: 01/03 [все] * объекты? и их стоянки\\");
        // Titles that clash: names equal except for case, apostrophes around a name, "Таблица 5"
        // against the default name of the fifth table (whose title is empty), "History", the long
        // title twice, a lone apostrophe, blanks, and an inner apostrophe.
        const QStringList titles { "Trips", "TRIPS", "'Итоги'", "Таблица 5", "", "Стоянки",
            "СТОЯНКИ", "History", longTitle, longTitle, "'", "  ", "O'Нил" };
        // One report with one table per title, each with a single string field and a single row
        // "<title> строка", so every sheet can be matched to its table.
        PBDeviceReportList list;
        PBDeviceReport* report = list.add_reports();
        QJsonArray described;
        for (const QString& title : titles) {
            PBReportTable* table = report->add_tables();
            PBReportTableField* field = table->add_fields();
            field->set_name("name");
            field->set_type(RFTString);
            table->add_rows()->add_values(title.toStdString() + " строка");
            described.append(QJsonObject { { "title", title } });
        }
        const QString database = writeDatabase(list, QStringLiteral("Листы"), "sheets");
        const QString templateFile = m_dir.filePath(QStringLiteral("sheets.conf"));
        QVERIFY(writeFile(templateFile, templateOf(described)));
        QString out, err;
        QVERIFY2(run(database, templateFile, QStringLiteral("xls"), &out, &err), qPrintable(err));
        const QString file = out.trimmed();
        QVERIFY2(QFileInfo(file).size() > 0, qPrintable(out + err));
        Workbook book;
        QVERIFY(readWorkbook(file, book));
        QCOMPARE(book.sheetNames.size(), titles.size());
        QSet<QString> seen;
        // Rules checked for every name: 1 to 31 characters, no apostrophe at either end, none of
        // []:*?/\, not History in any case, and distinct ignoring case via toCaseFolded.
        for (const QString& name : qAsConst(book.sheetNames)) {
            QVERIFY2(!name.isEmpty() && name.size() <= 31, qPrintable(name));
            QVERIFY2(!name.startsWith('\'') && !name.endsWith('\''), qPrintable(name));
            for (const QChar bad : QStringLiteral("[]:*?/\\"))
                QVERIFY2(!name.contains(bad), qPrintable(name));
            QVERIFY2(
                name.compare(QLatin1String("History"), Qt::CaseInsensitive) != 0, qPrintable(name));
            QVERIFY2(!seen.contains(name.toCaseFolded()), qPrintable(name));
            seen.insert(name.toCaseFolded());
        }
        // Case-only duplicates get " (2)". The apostrophes around 'Итоги' are dropped. The empty
        // fifth title takes "Таблица 5" and so becomes "Таблица 5 (2)". History becomes "History
        // (2)".
        QCOMPARE(book.sheetNames.mid(0, 8),
            (QStringList { "Trips", "TRIPS (2)", "Итоги", "Таблица 5", "Таблица 5 (2)", "Стоянки",
                "СТОЯНКИ (2)", "History (2)" }));
        // Each forbidden character turns into a space, so "Поездки: 01/03 [все]" becomes "Поездки
        // 01 03  все", with two spaces where a space already followed.
        QVERIFY(book.sheetNames.at(8).startsWith(QStringLiteral("Поездки  01 03  все")));
        QVERIFY(book.sheetNames.at(9).endsWith(QStringLiteral(" (2)")));
        // A lone apostrophe and blanks leave nothing, so tables 11 and 12 take default names; an
        // inner apostrophe stays.
        QCOMPARE(book.sheetNames.mid(10), (QStringList { "Таблица 11", "Таблица 12", "O'Нил" }));
        // Each sheet holds its own table.
        for (int i = 0; i < titles.size(); ++i)
            QCOMPARE(book.sheets.at(i).value(QStringLiteral("A6")).text, titles.at(i) + " строка");
    }

    // Numbers, times and intervals are numbers in the workbook, formatted as
    // the template says; texts stay texts, even when they look like numbers.
    // The PDF shows the same as before.
    void numbersAreNumbers()
    {
        // The list is built by hand so the field types reach the reporter as declared: a time,
        // texts, a double, an int32 and an interval.
        PBDeviceReportList list;
        PBDeviceReport* report = list.add_reports();
        // Adds one table. Every value stays a string, as the list carries it, and the field type
        // decides how the reporter writes it.
        const auto addTable = [report](const QList<QPair<const char*, ReportFieldType>>& fields,
                                  const QList<QStringList>& rows) {
            PBReportTable* table = report->add_tables();
            for (const auto& f : fields) {
                PBReportTableField* field = table->add_fields();
                field->set_name(f.first);
                field->set_type(f.second);
            }
            for (const QStringList& values : rows) {
                PBReportTableRow* row = table->add_rows();
                for (const QString& value : values)
                    row->add_values(value.toStdString());
            }
        };
        const QDateTime started(QDate(2026, 3, 10), QTime(8, 15, 30));
        // Row 1 holds a real time, a text with quotes and angle brackets that must survive XML,
        // 12.46, 87, 3725 s, and a note "0012" that looks like a number. Row 2 holds time 0, zeros
        // and an empty note.
        addTable(
            { { "time_start", RFTUnixTime }, { "name", RFTString }, { "distance", RFTDouble },
                { "max_speed", RFTInt32 }, { "duration", RFTInterval }, { "note", RFTString } },
            { { QString::number(started.toSecsSinceEpoch()), "Грузовик \"Ока\" <1>", "12.46", "87",
                  "3725", "0012" },
                { "0", "Ока-2", "0", "0", "0", "" } });
        // A second table the template leaves out; its "%1" text must stay literal.
        addTable({ { "count", RFTInt32 }, { "label", RFTString } }, { { "5", "%1 штук" } });
        const QString database = writeDatabase(list, QStringLiteral("Числа"), "numbers");
        // Only the first table is described: time and interval are typed, distance is a number
        // with default decimals, and max_speed has 0 decimals.
        const QJsonArray tables {
            QJsonObject { { "title", "Поездки" },
                { "columns",
                    QJsonArray { QJsonObject { { "field", "time_start" }, { "type", "time" } },
                        QJsonObject { { "field", "name" } },
                        QJsonObject { { "field", "distance" }, { "type", "number" } },
                        QJsonObject {
                            { "field", "max_speed" }, { "type", "number" }, { "decimals", 0 } },
                        QJsonObject { { "field", "duration" }, { "type", "interval" } },
                        QJsonObject { { "field", "note" } } } } },
        };
        const QString templateFile = m_dir.filePath(QStringLiteral("numbers.conf"));
        QVERIFY(writeFile(templateFile, templateOf(tables)));
        QString out, err;
        QVERIFY2(run(database, templateFile, QStringLiteral("xls"), &out, &err), qPrintable(err));
        Workbook book;
        QVERIFY(readWorkbook(out.trimmed(), book));
        QCOMPARE(book.sheetNames, (QStringList { "Поездки", "Таблица 2" }));

        // Row 5 holds the column titles, the rows follow.
        const QHash<QString, Workbook::Cell>& trips = book.sheets.at(0);
        // The spreadsheet day serial is whole days since 1899-12-30 plus the time as a fraction of
        // a day. 08:15:30 is 29730 s, so the fraction is 29730 / 86400 ≈ 0.344097.
        const double day = QDate(1899, 12, 30).daysTo(started.date())
            + started.time().msecsSinceStartOfDay() / 86400000.0;
        QVERIFY(trips.value("A6").isNumber);
        QVERIFY2(qAbs(trips.value("A6").number - day) < 1e-6,
            qPrintable(QString::number(trips.value("A6").number, 'f', 8)));
        QCOMPARE(trips.value("A6").format, QStringLiteral("dd.mm.yyyy hh:mm:ss"));
        QVERIFY(!trips.value("B6").isNumber);
        QCOMPARE(trips.value("B6").text, QStringLiteral("Грузовик \"Ока\" <1>"));
        QVERIFY(trips.value("C6").isNumber);
        // The full 12.46 is stored and only the "0.0" format rounds it, which is why the PDF below
        // shows 12.5.
        QCOMPARE(trips.value("C6").number, 12.46);
        QCOMPARE(trips.value("C6").format, QStringLiteral("0.0"));
        QVERIFY(trips.value("D6").isNumber);
        QCOMPARE(trips.value("D6").number, 87.0);
        QCOMPARE(trips.value("D6").format, QStringLiteral("0"));
        QVERIFY(trips.value("E6").isNumber);
        // An interval is stored as a fraction of a day. 3725 s is 1 h 2 min 5 s, shown by
        // "[hh]:mm:ss" as 01:02:05; the brackets let hours go past 24.
        QCOMPARE(trips.value("E6").number, 3725 / 86400.0);
        QCOMPARE(trips.value("E6").format, QStringLiteral("[hh]:mm:ss"));
        QVERIFY(!trips.value("F6").isNumber);
        QCOMPARE(trips.value("F6").text, QStringLiteral("0012"));
        // No time is an empty cell; a zero distance is still a number.
        QVERIFY(!trips.contains("A7"));
        QVERIFY(trips.value("C7").isNumber);
        QCOMPARE(trips.value("C7").number, 0.0);
        // A table the template does not describe: the database's numbers.
        const QHash<QString, Workbook::Cell>& other = book.sheets.at(1);
        QVERIFY(other.value("A6").isNumber);
        QCOMPARE(other.value("A6").number, 5.0);
        // Without a template column the int32 field is still a number, in the General format.
        QCOMPARE(other.value("A6").format, QStringLiteral("General"));
        QCOMPARE(other.value("B6").text, QStringLiteral("%1 штук"));

        // The PDF shows the texts as before.
        QVERIFY2(run(database, templateFile, QStringLiteral("pdf"), &out, &err), qPrintable(err));
        // Same database and template, run a second time as PDF; out and err are overwritten.
        const QString text = pdfText(out.trimmed());
        // Expects the local time as dd.MM.yyyy HH:mm:ss, 12.46 rounded to 12.5, the interval as
        // 01:02:05, the note with its zeros, and 00:00:00 for row 2's zero interval.
        for (const QString& shown : { started.toString(QStringLiteral("dd.MM.yyyy HH:mm:ss")),
                 QStringLiteral("12.5"), QStringLiteral("87"), QStringLiteral("01:02:05"),
                 QStringLiteral("0012"), QStringLiteral("00:00:00") })
            QVERIFY2(text.contains(shown), qPrintable(shown + QStringLiteral("\n") + text));
    }
};

// A core application is enough: these tests only start processes and read files.
QTEST_GUILESS_MAIN(TestReporter)
#include "tst_reporter.moc"
