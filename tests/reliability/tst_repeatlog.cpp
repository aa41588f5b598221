/*
 * Tests RepeatLog, which prints the first message of each kind in full under a prefix and folds
 * later messages of that kind into a timed summary line. Each test captures the printed lines with
 * a LogCapture and feeds messages keyed by kind. It then compares the captured texts, waiting with
 * the QTRY macros or calling flush() when a summary is due. The cases cover summaries per
 * interval, a kind that falls quiet, the cap on tracked kinds, and logging from a worker thread.
 */
#include "logcapture.h"
#include "repeatlog.h"

#include <QtTest>

class TestRepeatLog : public QObject
{
    Q_OBJECT

    static int countContaining(const LogCapture& log, const QString& part)
    {
        // Counts the captured lines that hold part anywhere, so each summary line counts once
        // whatever number it carries.
        int n = 0;
        for (const QString& t : log.texts())
            n += t.contains(part) ? 1 : 0;
        return n;
    }

private slots:
    void firstInFullRepeatsSummarised()
    {
        LogCapture log;
        RepeatLog repeats(QStringLiteral("[Test]"), 50);
        for (int i = 0; i < 1000; ++i)
            repeats.log(QStringLiteral("bad frame"), QStringLiteral("bad frame #%1").arg(i));
        // Only two lines appear at once: the first "bad frame" and the first message of the new
        // kind. The 999 repeats wait for the summary.
        repeats.log(QStringLiteral("error 2"), QStringLiteral("error 2: no access"));
        QCOMPARE(log.texts(),
            QStringList({ QStringLiteral("[Test] bad frame #0"),
                QStringLiteral("[Test] error 2: no access") }));
        // One summary per kind after the interval, none for a kind without repeats.
        QTRY_COMPARE(countContaining(log, QStringLiteral("more in the last")), 1);
        // 1000 messages less the one printed in full give 999, and 50 is the interval passed to
        // the constructor.
        QVERIFY(log.contains(QStringLiteral("[Test] 999 more in the last 50 ms like: bad frame")));
    }

    void summariesAtMostOncePerInterval()
    {
        LogCapture log;
        RepeatLog repeats(QStringLiteral("[Test]"), 200);
        QElapsedTimer clock;
        clock.start();
        int sent = 0;
        // The loop runs for about 700 ms and pumps events, so that summaries due inside RepeatLog
        // can be emitted while messages keep arriving.
        while (clock.elapsed() < 700) {
            repeats.log(QStringLiteral("k"), QStringLiteral("k"));
            ++sent;
            QCoreApplication::processEvents();
        }
        // Emits the summary still pending for the last partial interval, so the totals below
        // include it.
        repeats.flush();
        const int summaries = countContaining(log, QStringLiteral("more in the last"));
        // A 200 ms interval over about 700 ms yields roughly three summaries, and the range 2 to 5
        // allows for timer jitter.
        QVERIFY2(summaries >= 2 && summaries <= 5, qPrintable(QString::number(summaries)));
        // Every repeat is accounted for in some summary.
        int counted = 0;
        for (const QString& t : log.texts()) {
            if (t.contains(QStringLiteral("more in the last")))
                counted += t.section(QLatin1Char(' '), 1, 1).toInt();
        }
        // Only the very first message was printed in full, so the summaries must add up to sent -
        // 1.
        QCOMPARE(counted, sent - 1);
    }

    void quietKindIsLoggedInFullAgain()
    {
        LogCapture log;
        RepeatLog repeats(QStringLiteral("[Test]"), 30);
        repeats.log(QStringLiteral("k"), QStringLiteral("first"));
        QTest::qWait(100); // longer than the 30 ms window: the time is the point
        repeats.log(QStringLiteral("k"), QStringLiteral("second"));
        QCOMPARE(log.texts(),
            QStringList({ QStringLiteral("[Test] first"), QStringLiteral("[Test] second") }));
    }

    void kindsAreBounded()
    {
        LogCapture log;
        RepeatLog repeats(QStringLiteral("[Test]"), 50);
        for (int i = 0; i < 500; ++i)
            repeats.log(QString::number(i), QStringLiteral("kind %1").arg(i));
        // All 500 kinds are new, but only kMaxKinds of them are printed in full.
        QCOMPARE(log.texts().size(), RepeatLog::kMaxKinds);
        repeats.flush();
        // The kinds beyond the cap are summed together under "(other kinds)", 500 - kMaxKinds of
        // them.
        QVERIFY(log.contains(QStringLiteral("%1 more in the last 50 ms like: (other kinds)")
                                 .arg(500 - RepeatLog::kMaxKinds)));
    }

    void loggedFromOtherThreads()
    {
        LogCapture log;
        RepeatLog repeats(QStringLiteral("[Test]"), 30);
        // The lambda holds repeats by reference, and the wait below ends the thread before the
        // RepeatLog goes out of scope.
        QThread* worker = QThread::create([&repeats] {
            for (int i = 0; i < 100; ++i)
                repeats.log(QStringLiteral("pool"), QStringLiteral("from a pool thread"));
        });
        worker->start();
        QVERIFY(worker->wait(5000));
        delete worker;
        // The summary comes after the worker has finished, so it is polled with QTRY_VERIFY. 100
        // messages less the first give 99.
        QTRY_VERIFY(log.contains(QStringLiteral("99 more in the last 30 ms like: pool")));
        QCOMPARE(countContaining(log, QStringLiteral("from a pool thread")), 1);
    }
};

QTEST_MAIN(TestRepeatLog)
#include "tst_repeatlog.moc"
