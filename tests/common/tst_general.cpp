/*
 * Qt Test suite for the shared helpers: size and duration text, Russian date names, dotted version
 * comparison, distance between coordinates, UTC offset, OS product type, placing a popup beside an
 * anchor widget, and handing freed heap memory back to the system. Data-driven checks pair a
 * `_data` slot that adds named rows with a slot of the same name that reads them through QFETCH.
 * The memory check reads this process's resident size from /proc and is skipped where that file is
 * missing or the address sanitizer owns the allocator. QTEST_MAIN creates the QApplication that
 * the widget checks need.
 */
#include "general.h"
#include "placewidget.h"
#include "releasememory.h"

#include <QApplication>
#include <QLabel>
#include <QtTest>

#include <cstdlib>
#include <cstring>
#include <vector>

// Each private slot runs as one test function; a slot named X_data supplies the rows that slot X
// is run with, once per row.
class TestGeneral : public QObject
{
    Q_OBJECT
private slots:
    void fileSize_data()
    {
        // The rows pin down the format: always two decimals, a step of 1024 per unit, and the
        // lower unit kept until a full 1024 is reached, so 1536 gives 1536 / 1024 = 1.5, shown as
        // "1.50", and 1023 stays in bytes.
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<QString>("text");
        QTest::newRow("zero") << qint64(0) << QString::fromUtf8("0.00 байт");
        QTest::newRow("bytes") << qint64(512) << QString::fromUtf8("512.00 байт");
        QTest::newRow("kb") << qint64(1536) << QString::fromUtf8("1.50 Кб");
        QTest::newRow("mb") << qint64(1048576) << QString::fromUtf8("1.00 Мб");
        QTest::newRow("just below kb") << qint64(1023) << QString::fromUtf8("1023.00 байт");
        // A traffic counter past 2 GiB must stay positive.
        QTest::newRow("above 2 GiB")
            << qint64(3) * 1024 * 1024 * 1024 << QString::fromUtf8("3.00 Гб");
        // The largest unit keeps counting past 1024 instead of moving on. Because the first factor
        // is qint64, the whole product is computed in 64 bits; 2048 · 1024^4 = 2^51 would overflow
        // int.
        QTest::newRow("stays in Tb")
            << qint64(2048) * 1024 * 1024 * 1024 * 1024 << QString::fromUtf8("2048.00 Тб");
    }
    void fileSize()
    {
        QFETCH(qint64, bytes);
        QFETCH(QString, text);
        // formatFileSize must give exactly the row's text, unit suffix included.
        QCOMPARE(formatFileSize(bytes), text);
    }

    void duration_data()
    {
        QTest::addColumn<int>("seconds");
        QTest::addColumn<QString>("text");
        // 3725 = 3600 + 2·60 + 5 gives one hour and two minutes; the 5 seconds are dropped once a
        // larger unit is present, and zero units are left out, as the exact-day row shows.
        QTest::newRow("hour and minutes") << 3725 << QString::fromUtf8("1час 2мин");
        QTest::newRow("seconds only") << 59 << QString::fromUtf8("59сек");
        // Seconds are shown only when nothing larger is present, so zero still prints as "0" plus
        // the seconds unit.
        QTest::newRow("zero") << 0 << QString::fromUtf8("0сек");
        // 90061 = 86400 + 3600 + 60 + 1: day, hour and minute are shown, and the last second is
        // dropped.
        QTest::newRow("day hour minute, second dropped")
            << 90061 << QString::fromUtf8("1дн 1час 1мин");
        QTest::newRow("exact day") << 86400 << QString::fromUtf8("1дн");
    }
    void duration()
    {
        QFETCH(int, seconds);
        QFETCH(QString, text);
        // The unit names are passed in and appended directly after each number, with no space
        // between them.
        QCOMPARE(formatDuration(seconds, QString::fromUtf8("дн"), QString::fromUtf8("час"),
                     QString::fromUtf8("мин"), QString::fromUtf8("сек")),
            text);
    }

    // The machine's language here is not Russian; the names still are.
    void russianDateNames_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("text");
        // MMM gives the short month, MMMM the form that follows a day number, and ddd/dddd the
        // short and long week day, all in Russian whatever the system locale is.
        QTest::newRow("chart cursor") << "hh:mm [d MMM]" << QString::fromUtf8("07:36 [12 дек.]");
        QTest::newRow("long month") << "d MMMM yyyy" << QString::fromUtf8("12 декабря 2026");
        QTest::newRow("week day") << "dd.MM.yyyy, dddd" << QString::fromUtf8("12.12.2026, суббота");
        QTest::newRow("short week day") << "ddd" << QString::fromUtf8("сб");
    }
    void russianDateNames()
    {
        QFETCH(QString, format);
        QFETCH(QString, text);
        const QDateTime time(QDate(2026, 12, 12), QTime(7, 36));
        // If the system language were Russian, the check could pass without russianDateTimeText
        // doing anything special, so that case fails outright.
        QVERIFY(QLocale::system().language() != QLocale::Russian);
        QCOMPARE(russianDateTimeText(time, format), text);
        // A standalone month name is the form used without a day number, unlike the MMMM form in
        // the row above.
        QCOMPARE(russianLocale().standaloneMonthName(12), QString::fromUtf8("декабрь"));
    }

    void versions_data()
    {
        QTest::addColumn<QString>("current");
        QTest::addColumn<QString>("candidate");
        QTest::addColumn<bool>("greater");
        // Versions are compared part by part as numbers: 10 beats 9, a missing part counts as 0,
        // and a part that is not a number compares below 1.
        QTest::newRow("major") << "1.0.0"
                               << "2.0.8" << true;
        QTest::newRow("equal") << "2.1.3"
                               << "2.1.3" << false;
        QTest::newRow("missing part is zero") << "2.1"
                                              << "2.1.0" << false;
        QTest::newRow("numeric not text") << "2.1.10"
                                          << "2.1.9" << false;
        QTest::newRow("numeric greater") << "2.1.9"
                                         << "2.1.10" << true;
        QTest::newRow("longer candidate") << "2.1"
                                          << "2.1.1" << true;
        QTest::newRow("non-number part") << "2.x"
                                         << "2.1" << true;
        QTest::newRow("older") << "2.1.8"
                               << "2.0.9" << false;
    }
    void versions()
    {
        QFETCH(QString, current);
        QFETCH(QString, candidate);
        QFETCH(bool, greater);
        // The result is true only when the candidate is strictly newer than current; equal
        // versions give false.
        QCOMPARE(isVersionGreater(current, candidate), greater);
    }

    void distance()
    {
        // The two points share the first coordinate and differ by one degree in the other.
        // Rounding to one decimal through qRound(x * 10) / 10.0 keeps float noise out of the
        // comparison, and gives 111463.5 metres.
        QCOMPARE(qRound(geoDistance(37.0f, 55.0f, 37.0f, 56.0f) * 10) / 10.0, 111463.5);
        // Identical points must give exactly zero, not a tiny remainder.
        QCOMPARE(geoDistance(10.0f, 10.0f, 10.0f, 10.0f), 0.0);
    }

    // 3 · 3600 = 10800 seconds east of UTC.
    void utcOffset()
    {
        // The tests run with TZ pinned to Moscow, which has no daylight saving.
        QCOMPARE(utcOffsetSeconds(), 3 * 3600);
    }

    void osIdentity()
    {
        QVERIFY(!osProductType().isEmpty());
        // osProductType must match Qt's own product type string.
        QCOMPARE(osProductType(), QSysInfo::productType());
    }

    void placeNear()
    {
        QWidget base;
        // The anchor sits at (50, 40) inside the base window and is 100 × 20 in size; p below is
        // its top-left corner in global coordinates.
        base.setGeometry(100, 100, 400, 300);
        QLabel anchor(&base);
        anchor.setGeometry(50, 40, 100, 20);
        base.show();
        // The checks depend on the real frame size, and the frame is known only once the windows
        // are shown and exposed.
        QVERIFY(QTest::qWaitForWindowExposed(&base));
        QWidget popup;
        popup.resize(60, 30);

        const QPoint p = base.mapToGlobal(anchor.pos());
        popup.show();
        QVERIFY(QTest::qWaitForWindowExposed(&popup));
        // The frame size can be larger than 60 × 30 when the window system adds decorations, so
        // placement uses the frame size.
        const QSize f = popup.frameGeometry().size();

        // Left|Top puts the popup's top-left corner on the anchor's top-left corner.
        placeWidgetNear(Qt::AlignLeft | Qt::AlignTop, &base, &anchor, &popup);
        QCOMPARE(popup.pos(), p);

        placeWidgetNear(Qt::AlignRight | Qt::AlignBottom, &base, &anchor, &popup);
        // Right|Bottom puts the frame's bottom-right corner on the anchor's bottom-right corner:
        // p.x + 100 − frame width, p.y + 20 − frame height.
        QCOMPARE(popup.pos(), QPoint(p.x() + 100 - f.width(), p.y() + 20 - f.height()));

        placeWidgetNear(Qt::AlignHCenter | Qt::AlignVCenter, &base, &anchor, &popup);
        // Centre alignment matches the two centres: the anchor's half sizes are 50 and 10, minus
        // half the frame size.
        QCOMPARE(popup.pos(), QPoint(p.x() + 50 - f.width() / 2, p.y() + 10 - f.height() / 2));

        placeWidgetNear(Qt::AlignTop, &base, &anchor, &popup);
        // With a vertical flag but no horizontal one, the popup's x coordinate ends up at 0.
        QCOMPARE(popup.pos().x(), 0);
    }

    // Memory freed in small blocks below one still in use stays with the
    // allocator until it is handed back (the program does so after floods).
    void freedMemoryGoesBackToTheSystem()
    {
        // The second field of /proc/self/statm is the process's resident size, counted in pages.
        QFile statm(QStringLiteral("/proc/self/statm"));
        if (!statm.exists())
            QSKIP("no /proc on this system");
#if defined(__SANITIZE_ADDRESS__)
        // Its own allocator holds freed blocks in quarantine: nothing here
        // is the C library's to hand back.
        QSKIP("the address sanitizer's allocator in place of the C library's");
#endif
        // The lambda reopens the file on every call because readAll leaves it at its end. It takes
        // pages to be 4096 bytes and returns whole MiB.
        const auto residentMiB = [&statm] {
            statm.open(QIODevice::ReadOnly);
            const qint64 pages = statm.readAll().split(' ').value(1).toLongLong();
            statm.close();
            return pages * 4096 / (1024 * 1024);
        };
        // 48 · 1024 blocks of 2048 bytes make 96 MiB of small allocations.
        constexpr int kBlocks = 48 * 1024;
        constexpr int kBlock = 2048; // far below the size the allocator maps alone
        std::vector<char*> blocks;
        blocks.reserve(kBlocks);
        for (int i = 0; i < kBlocks; ++i) {
            blocks.push_back(static_cast<char*>(std::malloc(kBlock)));
            // Writing to every block makes its pages resident, so freeing them has something
            // measurable to give back.
            std::memset(blocks.back(), i, kBlock);
        }
        // Above them, larger than any hole the allocator has below them.
        char* pin = static_cast<char*>(std::malloc(16 * 1024));
        // Touching the pin keeps it resident while the blocks below it are freed.
        std::memset(pin, 1, 16 * 1024);
        for (char* block : blocks)
            std::free(block);
        // This is the resident size after free() but before the explicit release, with the freed
        // 96 MiB still held by the allocator.
        const qint64 held = residentMiB();
        releaseFreedMemory();
        const qint64 released = held - residentMiB();
        // The pin is freed only after the second measurement, so it is still in place while
        // releaseFreedMemory runs.
        std::free(pin);
        // At least half of the 96 MiB must have left the resident set; the message reports how
        // much did.
        QVERIFY2(released >= 48, qPrintable(QStringLiteral("%1 MiB released").arg(released)));
    }
};

QTEST_MAIN(TestGeneral)
#include "tst_general.moc"
