/*
 * Checks two helpers of the reports page through data tables. chooseReportFormat turns the checked
 * and enabled states of the preview, PDF and xls buttons into an outcome and the format argument
 * for the reporter. addDayPartition and addShiftPartition put duty items into a report request for
 * a time zone offset in seconds. Each test slot reads one row, builds a ReportFormats or a request
 * from it, and compares the result.
 */
#include "reports.pb.h"
#include "reports/dutyitem.h"
#include "reports/reportformat.h"

#include <QtTest>

// Needed so the Outcome enum can be a QTest column.
Q_DECLARE_METATYPE(FormatChoice::Outcome)

// The output format handed to the report program and the time partition of
// a report request.
class TestReportFormat : public QObject
{
    Q_OBJECT

private slots:
    void format_data()
    {
        QTest::addColumn<QString>("checked"); // l, p, x or empty
        // Uses the same letters as checked: l is the preview "lm", p is pdf, x is xls.
        QTest::addColumn<QString>("enabled");
        QTest::addColumn<FormatChoice::Outcome>("outcome");
        QTest::addColumn<QString>("format");
        QTest::newRow("xls offered") << "x"
                                     << "lpx" << FormatChoice::Chosen << "xls";
        // A checked format that is not enabled falls back in a fixed order: xls tries lm, then
        // pdf; pdf tries lm, then xls; the preview takes xls when pdf and xls are both enabled.
        QTest::newRow("xls falls back to preview") << "x"
                                                   << "lp" << FormatChoice::Chosen << "lm";
        QTest::newRow("xls falls back to pdf") << "x"
                                               << "p" << FormatChoice::Chosen << "pdf";
        QTest::newRow("pdf falls back to preview") << "p"
                                                   << "lx" << FormatChoice::Chosen << "lm";
        QTest::newRow("pdf falls back to xls") << "p"
                                               << "x" << FormatChoice::Chosen << "xls";
        QTest::newRow("preview falls back to xls") << "l"
                                                   << "px" << FormatChoice::Chosen << "xls";
        // In the three failing outcomes the format stays empty, and xls checked with nothing
        // offered has its own outcome.
        QTest::newRow("none checked") << ""
                                      << "lpx" << FormatChoice::NoneChecked << "";
        QTest::newRow("pdf none offered") << "p"
                                          << "" << FormatChoice::NoneAvailable << "";
        QTest::newRow("preview none offered") << "l"
                                              << "" << FormatChoice::NoneAvailable << "";
        QTest::newRow("xls none offered") << "x"
                                          << "" << FormatChoice::XlsNoneAvailable << "";
        // Two checked (a stored format checked beside the form's): Excel first.
        QTest::newRow("xls before pdf") << "px"
                                        << "lpx" << FormatChoice::Chosen << "xls";
    }
    void format()
    {
        QFETCH(QString, checked);
        QFETCH(QString, enabled);
        QFETCH(FormatChoice::Outcome, outcome);
        QFETCH(QString, format);
        ReportFormats f;
        f.lmChecked = checked.contains('l');
        f.pdfChecked = checked.contains('p');
        f.xlsChecked = checked.contains('x');
        f.lmEnabled = enabled.contains('l');
        f.pdfEnabled = enabled.contains('p');
        f.xlsEnabled = enabled.contains('x');
        const FormatChoice choice = chooseReportFormat(f);
        QCOMPARE(choice.outcome, outcome);
        QCOMPARE(choice.format, format);
    }

    void dayPartition_data()
    {
        QTest::addColumn<int>("offset");
        QTest::addColumn<uint>("time");
        // The duty starts at local midnight, written as UTC seconds of the day, which is (86400 −
        // offset) mod 86400. UTC+3 gives 86400 − 10800 = 75600 and UTC−5 gives 86400 + 18000,
        // wrapping to 18000.
        QTest::newRow("UTC+3") << 10800 << 75600u;
        QTest::newRow("UTC") << 0 << 0u;
        QTest::newRow("UTC-5") << -18000 << 18000u;
        QTest::newRow("UTC+14") << 50400 << 36000u;
    }
    void dayPartition()
    {
        QFETCH(int, offset);
        QFETCH(uint, time);
        PBGetDeviceReportList request;
        // Expects one whole-day duty with no id, whatever the offset.
        addDayPartition(request, offset);
        QCOMPARE(request.dutylist_size(), 1);
        QCOMPARE(request.dutylist(0).time(), time);
        QCOMPARE(request.dutylist(0).duration(), 86400u);
        QVERIFY(!request.dutylist(0).has_id());
    }

    void shiftPartition_data()
    {
        QTest::addColumn<int>("offset");
        QTest::addColumn<int>("start");
        QTest::addColumn<uint>("time");
        // A shift's local start becomes (start − offset) mod 86400. 01:00 at UTC+3 is 3600 − 10800
        // = −7200, which wraps to 79200. 22:00 at UTC−5 is 79200 + 18000 = 97200, which wraps to
        // 10800.
        QTest::newRow("01:00 at UTC+3 wraps to 22:00") << 10800 << 3600 << 79200u;
        QTest::newRow("08:00 at UTC+3") << 10800 << 28800 << 18000u;
        QTest::newRow("02:00 at UTC+3") << 10800 << 7200 << 82800u;
        QTest::newRow("22:00 at UTC-5 wraps to 03:00") << -18000 << 79200 << 10800u;
        QTest::newRow("midnight at UTC") << 0 << 0 << 0u;
    }
    void shiftPartition()
    {
        QFETCH(int, offset);
        QFETCH(int, start);
        QFETCH(uint, time);
        DutyItem shift;
        shift.start = start;
        shift.duration = 5400;
        PBGetDeviceReportList request;
        // Two identical shifts give two duty items, so duplicates are kept, and the duration of
        // 5400 passes through unchanged.
        addShiftPartition(request, { shift, shift }, offset);
        QCOMPARE(request.dutylist_size(), 2);
        QCOMPARE(request.dutylist(0).time(), time);
        QCOMPARE(request.dutylist(1).duration(), 5400u);
    }
};

QTEST_MAIN(TestReportFormat)
#include "tst_reportformat.moc"
